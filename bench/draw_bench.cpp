// Cost of one drawing of the digits: measuring, rebuilding the items and painting them,
// with the product's painter and with the literal one-item-at-a-time reference.
//
//   draw_bench [Google Benchmark flags, e.g. --benchmark_format=json]
//   draw_bench --rules    prints the sizes and gestures' figures the whole-program
//                         benchmark drives the real window by, as one JSON object
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/fonts.h"
#include "app/timer.h"
#include "appearance/rules.h"
#include "countdown/display.h"
#include "drawn_face.h"
#include "overlay/canvas.h"
#include "reference_painter.h"
#include "virtual_scheduler.h"

namespace {

struct Overlay {
    platform::VirtualScheduler scheduler;
    QWidget* root = new QWidget;
    std::unique_ptr<FloatingTimer> timer;
    Overlay() {
        timer = std::make_unique<FloatingTimer>(root, Services{scheduler});
        root->show();
    }
    ~Overlay() { delete root; }
    // The size and its ring as the wheel and the strip set them, clamped to the bounds.
    void set_size(int candidate) {
        timer->_apply_size(appearance::size_rule(candidate, timer->min_font, timer->max_font));
    }
};

// Made on first use and ended in main, while the application still exists.
std::unique_ptr<Overlay> shared_overlay;

Overlay& overlay_instance() {
    if (!shared_overlay) shared_overlay = std::make_unique<Overlay>();
    return *shared_overlay;
}

// The digits at zero in their two forms: minutes and seconds, and with hours for a countdown
// set to an hour or more.
QString text_of(int hours) {
    return countdown::display_text(0, hours ? countdown::hour_form_from : 0);
}

// The text drawn as the label, and the size (for the resize drag, the largest it reaches) and
// its ring as counters, which the JSON output carries as numbers.
void label(benchmark::State& state) {
    const int points = int(state.range(0));
    state.SetLabel(text_of(int(state.range(1))).toStdString());
    state.counters["points"] = points;
    state.counters["ring"] = appearance::outline_for(points);
}

// The same drawing again, as the flash and every unchanged redraw make it.
void BM_draw_text_product(benchmark::State& state) {
    Overlay& o = overlay_instance();
    o.set_size(int(state.range(0)));
    const QString text = text_of(int(state.range(1)));
    for (auto _ : state) {
        o.timer->_draw_text(text);
        benchmark::DoNotOptimize(o.timer->canvas->frame().constBits());
    }
    label(state);
}

// A new text at every drawing, as a running countdown makes it: nothing painted before helps.
void BM_draw_text_product_tick(benchmark::State& state) {
    Overlay& o = overlay_instance();
    o.set_size(int(state.range(0)));
    // Down from 59:59, the longest countdown still shown without hours, or from 9:59:59 of a
    // ten-hour one.
    const std::int64_t total =
        state.range(1) ? 10 * countdown::hour_form_from : countdown::hour_form_from - 1;
    const std::int64_t first = state.range(1) ? total - 1 : total;
    std::int64_t left = first;
    for (auto _ : state) {
        o.timer->_draw_text(countdown::display_text(left, total));
        benchmark::DoNotOptimize(o.timer->canvas->frame().constBits());
        if (--left < 1) left = first;
    }
    label(state);
}

// A new size at every drawing, as a resize drag makes it: nothing outlined before helps.
void BM_draw_text_product_resize(benchmark::State& state) {
    Overlay& o = overlay_instance();
    const int top = int(state.range(0));
    const QString text = text_of(int(state.range(1)));
    int step = 0;
    for (auto _ : state) {
        // Down by 1 point at a time over 20 sizes and back up, as a drag going to and fro;
        // the smallest size stops it at its bound.
        const int k = step++ % 40;
        o.set_size(top - (k < 20 ? k : 40 - k));
        o.timer->_draw_text(text);
        benchmark::DoNotOptimize(o.timer->canvas->frame().constBits());
    }
    label(state);
}

void BM_draw_text_reference(benchmark::State& state) {
    Overlay& o = overlay_instance();
    o.set_size(int(state.range(0)));
    const QString text = text_of(int(state.range(1)));
    for (auto _ : state) {
        o.timer->_draw_text(text);
        const qreal dpr = o.timer->canvas->devicePixelRatioF();
        QImage image((QSizeF(o.timer->canvas->size()) * dpr).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        reference::paint_items(image, o.timer->canvas->items(), QColor(o.timer->transparent_color));
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

// Every drawing at the smallest, the start-up and the largest size and at one in between,
// in both forms of the text.
benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* b,
                                      const std::vector<int>& sizes) {
    for (int size : sizes)
        for (int text : {0, 1}) b->Args({size, text});
    b->Unit(benchmark::kMillisecond);
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    return b;
}

void register_benchmarks(const FloatingTimer& t) {
    const std::vector<int> sizes{t.min_font, t.font_size, 150, t.max_font};
    for (auto [name, fn] : {std::pair{"BM_draw_text_product", &BM_draw_text_product},
                            std::pair{"BM_draw_text_product_tick", &BM_draw_text_product_tick},
                            std::pair{"BM_draw_text_product_resize", &BM_draw_text_product_resize}})
        sized(benchmark::RegisterBenchmark(name, fn), sizes)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    sized(benchmark::RegisterBenchmark("BM_draw_text_reference", BM_draw_text_reference), sizes)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.2);
}

// What a fresh window and the product's rules give: the bounds and the start-up size, the
// strip's height, the window at the largest size, how far down a strip drag from the start-up
// size reaches the largest, and the size that a strip drag from the largest asks for at each
// pointer row from 100 above the press down to the press.
QJsonObject rules(Overlay& o) {
    FloatingTimer& t = *o.timer;
    const int start = t.font_size;
    QJsonObject out{{"default_points", start},
                    {"min_points", t.min_font},
                    {"max_points", t.max_font},
                    {"strip_height", t.resize_bar->height()}};
    auto dragged = [&t](int from, int dy) {
        return appearance::size_rule(appearance::resize_candidate(from, dy), t.min_font, t.max_font)
            .points;
    };
    int reach = 0;
    while (dragged(start, reach) < t.max_font && reach < 100000) ++reach;
    out["drag_to_largest_px"] = reach;
    QJsonArray dys, points;
    for (int dy = -100; dy <= 0; ++dy) {
        dys.append(dy);
        points.append(dragged(t.max_font, dy));
    }
    out["drag_from_largest"] = QJsonObject{{"dy", dys}, {"points", points}};
    o.set_size(t.max_font);
    t._redraw();
    out["window_at_largest"] =
        QJsonObject{{"width", t.root->width()}, {"height", t.root->height()}};
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool print_rules = argc == 2 && std::strcmp(argv[1], "--rules") == 0;
    // The face the program draws: a missing Windows family is drawn with its stand-in, not
    // with fontconfig's fallback, and both the window's size and a drawing's cost depend on it.
    app::install_font_stand_ins();
    Overlay& o = overlay_instance();
    if (print_rules) {
        std::fputs(QJsonDocument(rules(o)).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        shared_overlay.reset();
        return 0;
    }
    register_benchmarks(*o.timer);
    benchmark::AddCustomContext("face", drawn_face(*o.timer).toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared_overlay.reset();
    return 0;
}
