// The timer's window on a real X server without a compositor (the Xvfb of compositor_watch_test's
// main): where it shows and where it takes the pointer are on the native window before its
// first map, so that no frame shows the unshaped black rectangle, and an input-only window
// stands in for the strip, which shows nothing but its dots.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "app/timer.h"
#include "overlay/canvas.h"
#include "overlay/see_through.h"
#include "platform/x11/connection.h"
#include "virtual_scheduler.h"

namespace {

template <typename T>
using Reply = platform::x11::Reply<T>;

QRegion shape_of(xcb_connection_t* c, xcb_window_t w, xcb_shape_kind_t kind) {
    Reply<xcb_shape_get_rectangles_reply_t> r(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, kind), nullptr),
        &std::free);
    QRegion region;
    if (!r) return region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

bool mapped(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return a && a->map_state != XCB_MAP_STATE_UNMAPPED;
}

// What the X server holds of the window at its Show, the last moment before Qt maps it.
// Installed before the timer's own filters, it runs after them.
struct AtShow : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || seen) return false;
        auto* w = static_cast<QWidget*>(watched);
        xcb_connection_t* c = platform::x11::connection();
        const auto id = xcb_window_t(w->winId());
        was_mapped = mapped(c, id);
        bounding = shape_of(c, id, XCB_SHAPE_SK_BOUNDING);
        input = shape_of(c, id, XCB_SHAPE_SK_INPUT);
        seen = true;
        return false;
    }
    bool seen = false;
    bool was_mapped = true;
    QRegion bounding, input;
};

// The viewable input-only children of the root, with their geometry, bottom first.
std::vector<QRect> input_only_windows(xcb_connection_t* c, xcb_window_t root) {
    std::vector<QRect> found;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr),
                                       &std::free);
    if (!tree) return found;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr),
            &std::free);
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr), &std::free);
        if (a && g && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY &&
            a->map_state == XCB_MAP_STATE_VIEWABLE)
            found.push_back(QRect(g->x, g->y, g->width, g->height));
    }
    return found;
}

bool same(const QRegion& a, const QRegion& b) {
    return a.xored(b).isEmpty();
}

TEST(WindowShape, BothAreasAreOnTheWindowBeforeItsFirstMapAndTheStripHasAStandIn) {
    platform::VirtualScheduler scheduler;
    auto* root = new QWidget;
    AtShow at_show;
    root->installEventFilter(&at_show);
    {
        FloatingTimer timer(root, Services{scheduler});
        root->show();
        ASSERT_TRUE(at_show.seen);
        EXPECT_FALSE(at_show.was_mapped);
        // No compositor runs on this server: the window shows only its painted pixels, and
        // takes the pointer on the digits and the whole strip.
        ASSERT_TRUE(timer.see_through->shown());
        const QRegion painted = *timer.see_through->shown();
        EXPECT_FALSE(painted.isEmpty());
        EXPECT_TRUE(same(at_show.bounding, painted));
        EXPECT_TRUE(same(at_show.input, timer.see_through->pointer()));
        const QRect strip(timer.resize_dots->mapTo(root, QPoint(0, 0)), timer.resize_dots->size());
        EXPECT_TRUE(same(at_show.input.intersected(strip), strip));
        EXPECT_FALSE(painted.intersects(strip)) << "the strip shows without its dots";

        // Once mapped, an input-only window lies over the strip, where the window shows
        // nothing and so cannot take the pointer itself.
        xcb_connection_t* c = platform::x11::connection();
        const xcb_window_t screen_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const QRect on_screen(timer.resize_dots->mapToGlobal(QPoint(0, 0)),
                              timer.resize_dots->size());
        const QDeadlineTimer deadline(10000);
        std::vector<QRect> stand_ins;
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            stand_ins = input_only_windows(c, screen_root);
            if (std::find(stand_ins.begin(), stand_ins.end(), on_screen) != stand_ins.end()) break;
        }
        EXPECT_NE(std::find(stand_ins.begin(), stand_ins.end(), on_screen), stand_ins.end())
            << "no input-only window over the strip at " << on_screen.x() << "," << on_screen.y();
        EXPECT_TRUE(timer.see_through->stand_ins_active());

        // A drawing that changes the digits changes the shape on the window itself.
        timer._draw_text("12:34");
        QCoreApplication::processEvents();
        const auto id = xcb_window_t(root->winId());
        EXPECT_TRUE(same(shape_of(c, id, XCB_SHAPE_SK_BOUNDING), *timer.see_through->shown()));
        EXPECT_FALSE(same(*timer.see_through->shown(), painted));
        EXPECT_TRUE(root->mask().isEmpty()) << "the shape went through QWidget::setMask()";
    }
    delete root;
}

}  // namespace
