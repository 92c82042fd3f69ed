// Cost of one drawing of the digits: measuring, rebuilding the items and painting them,
// with the product's painter and with the literal one-item-at-a-time reference.
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "app/timer.h"
#include "countdown/display.h"
#include "overlay/canvas.h"
#include "reference_painter.h"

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
    void set_size(int size) {
        timer->font_size = size;
        timer->outline_width = std::max(2, size / 25);
    }
};

// Made on first use and ended in main, while the application still exists.
std::unique_ptr<Overlay> shared_overlay;

Overlay& overlay_instance() {
    if (!shared_overlay) shared_overlay = std::make_unique<Overlay>();
    return *shared_overlay;
}

const char* text_of(int which) {
    return which == 0 ? "00:00" : "00:00:00";
}

void label(benchmark::State& state) {
    state.SetLabel(std::string(text_of(int(state.range(1)))) + " at " +
                   std::to_string(state.range(0)) + " pt, ring " +
                   std::to_string(std::max<long>(2, state.range(0) / 25)));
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
    const bool hours = state.range(1) != 0;
    std::int64_t left = hours ? 35999 : 3599;
    for (auto _ : state) {
        o.timer->_draw_text(countdown::display_text(left, hours ? 36000 : 3599));
        benchmark::DoNotOptimize(o.timer->canvas->frame().constBits());
        if (--left < 1) left = hours ? 35999 : 3599;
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
        // Down by 1 point at a time over 20 sizes and back up, as a drag going to and fro.
        const int k = step++ % 40;
        o.set_size(std::max(16, top - (k < 20 ? k : 40 - k)));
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
        reference::paint_items(image, o.timer->canvas->items(), QColor("black"));
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int size : {16, 52, 150, 300})
        for (int text : {0, 1}) b->Args({size, text});
    b->Unit(benchmark::kMillisecond);
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_draw_text_product)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_draw_text_product_tick)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_draw_text_product_resize)->Apply(sizes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_draw_text_reference)
    ->Apply(sizes)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared_overlay.reset();
    return 0;
}
