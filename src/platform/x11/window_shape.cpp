// On X11 (and XWayland) the Shape extension holds both areas: the bounding shape where the
// window shows, the input shape where it takes the pointer. They are set on the native window
// in one request each, never through QWidget::setMask(), which would make Qt clip every
// repaint and flush to the shape, one request per rectangle. On native Wayland the surface's
// input region is the window's mask in Qt's Wayland plugin.
#include "platform/window_shape.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>

#include <cmath>
#include <vector>

#include "platform/x11/connection.h"

namespace platform {

namespace {

// The region in the native window's pixels, in the region's own y-x banded order.
std::vector<xcb_rectangle_t> native_rectangles(const QRegion& region, qreal scale) {
    std::vector<xcb_rectangle_t> out;
    out.reserve(std::size_t(region.rectCount()));
    for (const QRect& r : region) {
        const int left = int(std::floor(r.left() * scale));
        const int top = int(std::floor(r.top() * scale));
        const int right = int(std::ceil((r.right() + 1) * scale));
        const int bottom = int(std::ceil((r.bottom() + 1) * scale));
        out.push_back({std::int16_t(left), std::int16_t(top), std::uint16_t(right - left),
                       std::uint16_t(bottom - top)});
    }
    return out;
}

void set_shape(xcb_connection_t* c, QWidget* window, xcb_shape_kind_t kind, const QRegion& region) {
    const qreal scale = window->devicePixelRatioF();
    const std::vector<xcb_rectangle_t> rects = native_rectangles(region, scale);
    // Scaled rectangles of a fractional scale may overlap, and then are no longer banded.
    const auto ordering =
        scale == std::floor(scale) ? XCB_CLIP_ORDERING_YX_BANDED : XCB_CLIP_ORDERING_UNSORTED;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, ordering, xcb_window_t(window->winId()), 0, 0,
                         std::uint32_t(rects.size()), rects.data());
}

bool native_wayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

}  // namespace

void set_shown_area(QWidget* window, const std::optional<QRegion>& shown) {
    xcb_connection_t* c = x11::connection();
    // A Wayland compositor always blends the alpha.
    if (!c) return;
    if (shown)
        set_shape(c, window, XCB_SHAPE_SK_BOUNDING, *shown);
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window->winId()), 0,
                       0, XCB_PIXMAP_NONE);
}

void set_pointer_area(QWidget* window, const QRegion& pointer, bool anew) {
    if (xcb_connection_t* c = x11::connection()) {
        set_shape(c, window, XCB_SHAPE_SK_INPUT, pointer);
        return;
    }
    QWindow* native = window->windowHandle();
    // An empty mask would give the surface back its whole rectangle.
    if (!native_wayland() || !native || pointer.isEmpty()) return;
    // Qt's Wayland window drops a mask equal to the one it holds, even one that it was given
    // before its surface existed and never passed on.
    if (anew) native->setMask(QRegion());
    native->setMask(pointer);
}

}  // namespace platform
