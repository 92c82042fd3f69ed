#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

#include "appearance/opacity.h"
#include "appearance/rules.h"
#include "fixture.h"

namespace {

TEST(SizeRule, ClampsAndSetsTheRingAtItsBorders) {
    struct Case {
        int candidate, points, outline;
    };
    const Case cases[] = {
        {-40, 16, 2},   {15, 16, 2},    {16, 16, 2},     {74, 74, 2},   {75, 75, 3},
        {99, 99, 3},    {100, 100, 4},  {124, 124, 4},   {125, 125, 5}, {299, 299, 11},
        {300, 300, 12}, {301, 300, 12}, {1000, 300, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appearance::size_rule(c.candidate, 16, 300),
                  (appearance::Size{c.points, c.outline}))
            << c.candidate;
}

using Settings = TimerTest;

// The ring drawn around the digits, read from the drawing: (2r + 1)² copies in all.
int drawn_ring(const overlay::Canvas* canvas) {
    const auto n = int(canvas->items().size());
    int r = 0;
    while ((2 * r + 1) * (2 * r + 1) < n) ++r;
    EXPECT_EQ((2 * r + 1) * (2 * r + 1), n) << "not a square ring of copies";
    return r;
}

TEST_F(Settings, ZoomAppliesTheWholeRuleEvenAtTheBounds) {
    struct Case {
        int start, chosen_outline, delta, points, outline;
    };
    const Case cases[] = {
        {52, 2, +4, 56, 2}, {76, 3, +4, 80, 3}, {300, 4, +4, 300, 12}, {300, 4, -4, 296, 11},
        {18, 0, -4, 16, 2}, {16, 0, -4, 16, 2}, {16, 4, +4, 20, 2},    {298, 0, +4, 300, 12},
    };
    for (const auto& c : cases) {
        timer->font_size = c.start;
        timer->_set_outline(c.chosen_outline);
        ASSERT_EQ(drawn_ring(timer->canvas), c.chosen_outline);
        timer->_zoom(c.delta);
        EXPECT_EQ(timer->font_size, c.points) << c.start << " by " << c.delta;
        EXPECT_EQ(timer->outline_width, c.outline) << c.start << " by " << c.delta;
        // Redrawn at once, in the new size and ring.
        EXPECT_EQ(main_item().font.points, c.points);
        EXPECT_EQ(drawn_ring(timer->canvas), c.outline) << c.start << " by " << c.delta;
    }
}

TEST_F(Settings, SevenWheelStepsFromTheStart) {
    timer->_zoom(+4);
    EXPECT_EQ(timer->font_size, 56);
    EXPECT_EQ(timer->outline_width, 2);
    for (int i = 0; i < 6; ++i) timer->_zoom(+4);
    EXPECT_EQ(timer->font_size, 80);
    EXPECT_EQ(timer->outline_width, 3);
}

TEST_F(Settings, OutlineHoldsUntilTheNextSizeChange) {
    timer->_set_outline(0);
    EXPECT_EQ(timer->canvas->items().size(), 1u);  // the digits alone, no ring
    EXPECT_EQ(timer->font_size, 52);
    timer->_zoom(+4);
    EXPECT_EQ(drawn_ring(timer->canvas), 2);

    timer->_set_outline(4);
    EXPECT_EQ(drawn_ring(timer->canvas), 4);
    EXPECT_EQ(timer->font_size, 56);
}

TEST_F(Settings, FontChangesTheFamilyOnly) {
    timer->_zoom(+40);
    timer->_set_outline(3);
    timer->_set_font(7);
    EXPECT_EQ(timer->current_font_index, 7);
    EXPECT_EQ(timer->current_font, "Bahnschrift");
    EXPECT_EQ(main_item().font.family, "Bahnschrift");
    EXPECT_EQ(main_item().font.points, 92);
    EXPECT_EQ(timer->outline_width, 3);
    EXPECT_EQ(drawn_ring(timer->canvas), 3);
    timer->_set_font(1);
    EXPECT_EQ(main_item().font.family, "Impact");
    // No entry of the font menu is outside the list; such an index changes nothing.
    for (int index : {-1, 8, 100}) {
        timer->_set_font(index);
        EXPECT_EQ(timer->current_font, "Impact") << index;
        EXPECT_EQ(timer->current_font_index, 1) << index;
    }
}

TEST_F(Settings, ColourShowsAtOnceAndStaysTheUsersColour) {
    timer->_set_color("#00ff88");
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_EQ(shown_color(), "#00ff88");
    EXPECT_EQ(timer->_custom_color, "#00ff88");

    // A countdown then runs in it until the last 30 seconds (each tick redraws this way).
    timer->total_time = 300;
    for (auto [left, colour] :
         {std::pair{300, "#00ff88"}, {31, "#00ff88"}, {30, "#ffaa00"}, {10, "#ff4444"}}) {
        timer->remaining = left;
        timer->_update_display();
        EXPECT_EQ(shown_color(), colour) << left;
    }

    // Chosen within the last 30 seconds: shown until the next tick, then amber again.
    timer->remaining = 20;
    timer->_update_display();
    timer->_set_color("#ff88cc");
    EXPECT_EQ(shown_text(), "00:20");
    EXPECT_EQ(shown_color(), "#ff88cc");
    timer->remaining = 19;
    timer->_update_display();
    EXPECT_EQ(shown_color(), "#ffaa00");
    EXPECT_EQ(timer->_custom_color, "#ff88cc");

    // Choosing white is a choice too: there is no way back to no colour.
    timer->_set_color("#ffffff");
    EXPECT_EQ(timer->_custom_color, "#ffffff");
}

TEST_F(Settings, EachSettingRedrawsTheStateItFinds) {
    struct Setting {
        const char* name;
        void (*apply)(FloatingTimer&);
    };
    const Setting settings[] = {
        {"zoom", [](FloatingTimer& t) { t._zoom(+4); }},
        {"font", [](FloatingTimer& t) { t._set_font(4); }},
        {"outline", [](FloatingTimer& t) { t._set_outline(1); }},
        {"colour", [](FloatingTimer& t) { t._set_color("#88ccff"); }},
    };
    for (const auto& s : settings) {
        // Paused at 2:05: the paused time is redrawn and the countdown stays paused.
        timer->total_time = 300;
        timer->remaining = 125;
        timer->running = true;
        timer->paused = true;
        timer->_current_fg = "white";
        s.apply(*timer);
        EXPECT_EQ(shown_text(), "02:05") << s.name;
        EXPECT_TRUE(timer->paused) << s.name;
        EXPECT_EQ(scheduler.pending(), 0u) << s.name << " scheduled a tick";

        // An expired countdown of an hour: the zero in the hour form, red unless recoloured.
        timer->total_time = 3600;
        timer->remaining = 0;
        timer->running = false;
        timer->paused = false;
        timer->_current_fg = "#ff4444";
        s.apply(*timer);
        EXPECT_EQ(shown_text(), "00:00:00") << s.name;
        EXPECT_EQ(shown_color(), s.name == std::string("colour") ? "#88ccff" : "#ff4444") << s.name;
    }
}

TEST_F(Settings, OpacityIsTheWholeWindowsFraction) {
    for (int percent : {100, 90, 80, 70, 60, 50, 40, 30}) {
        appearance::set_opacity(root, percent);
        EXPECT_NEAR(root->windowOpacity(), percent / 100.0, 1.0 / 255) << percent;
    }
    // Nothing of the digits changes with it.
    EXPECT_EQ(shown_text(), "00:00");
    EXPECT_EQ(timer->font_size, 52);
}

// The opacity menu in a Wayland session: the window property stays opaque and the digits'
// own pixels carry the opacity, the strip's dots too.
class WaylandOpacity : public TimerTest {
  protected:
    void SetUp() override {
        root = new QWidget;
        timer = std::make_unique<FloatingTimer>(
            root.data(), Services{.scheduler = scheduler, .wayland_session = true});
        timer->services.alarm.play_in_background = nullptr;
        root->show();
    }

    // How far the painted surface's alpha is from `opacity` times the frame's, at worst (Qt
    // blends with integer steps of 1/256).
    static int alpha_error(overlay::Canvas* surface, double opacity) {
        const QImage frame = surface->frame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage shown =
            surface->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown.size(), frame.size());
        int worst = 0, painted = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const int a = qAlpha(frame.pixel(x, y));
                if (a > 0) ++painted;
                worst =
                    std::max(worst, std::abs(qAlpha(shown.pixel(x, y)) - int(a * opacity + 0.5)));
            }
        EXPECT_GT(painted, 0) << "nothing painted to compare";
        return worst;
    }
};

TEST_F(WaylandOpacity, TheMenuPaintsTheOpacityIntoThePixels) {
    EXPECT_EQ(root->windowOpacity(), 1.0);
    EXPECT_LE(alpha_error(timer->canvas, 0.85), 2);  // the start opacity
    timer->_on_enter(nullptr);                       // the dots show while hovered
    const int percents[] = {100, 90, 80, 70, 60, 50, 40, 30};
    for (int i = 0; i < 8; ++i) {
        timer->alpha_menu->actions().at(i)->trigger();
        EXPECT_EQ(root->windowOpacity(), 1.0) << percents[i];
        EXPECT_LE(alpha_error(timer->canvas, percents[i] / 100.0), 2) << percents[i];
        EXPECT_LE(alpha_error(timer->resize_dots, percents[i] / 100.0), 2) << percents[i];
    }
}

TEST_F(Settings, OutsideWaylandTheSurfacesPaintAsDrawn) {
    appearance::set_opacity(root, 100);
    timer->alpha_menu->actions().last()->trigger();  // 30 %
    EXPECT_NEAR(root->windowOpacity(), 0.30, 1.0 / 255);
    const QImage frame =
        timer->canvas->frame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(timer->canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              frame);
}

}  // namespace
