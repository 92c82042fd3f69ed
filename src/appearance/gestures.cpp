#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "app/timer.h"
#include "appearance/rules.h"
#include "overlay/canvas.h"

namespace {

int screen_y(const QMouseEvent* event) {
    return event->globalPosition().toPoint().y();
}

// Touchpads scroll in small deltas that only add up to notches.
bool smooth_scroll(const QWheelEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return (device && device->type() == QInputDevice::DeviceType::TouchPad) ||
           event->phase() != Qt::NoScrollPhase;
}

}  // namespace

void FloatingTimer::_on_enter(QEvent*) {
    resize_dots->delete_all();
    for (int x : appearance::dot_centres(resize_dots->width()))
        resize_dots->create_oval(appearance::dot_box(x), appearance::dot_fill);
}

void FloatingTimer::_on_leave(QEvent*) {
    resize_dots->delete_all();
}

void FloatingTimer::_resize_start(QMouseEvent* event) {
    _resize_start_y = screen_y(event);
    _resize_start_font = font_size;
}

void FloatingTimer::_resize_drag(QMouseEvent* event) {
    const appearance::Size size = appearance::size_rule(
        appearance::resize_candidate(_resize_start_font, screen_y(event) - _resize_start_y),
        min_font, max_font);
    if (size.points == font_size) return;
    _apply_size(size);
    _redraw();
}

void FloatingTimer::_resize_end(QMouseEvent*) {
    _bring_within_reach();
}

void FloatingTimer::_on_drag_start(QMouseEvent* event) {
    // A Wayland compositor ignores a window's own moves; handed the press, it moves the window
    // itself, keeping the pressed point under the pointer. Where it will not, the drag is ours.
    QWindow* window = root->windowHandle();
    _system_move = services.wayland_session && window && window->startSystemMove();
    if (_system_move) return;
    const QPoint at = event->position().toPoint();
    _drag_x = at.x();
    _drag_y = at.y();
}

void FloatingTimer::_on_drag_move(QMouseEvent* event) {
    if (_system_move) return;
    // From the global position: the local one trails the window while a move is still on
    // its way through the window manager, and the window would shake.
    const QPoint pointer = canvas->mapFromGlobal(event->globalPosition().toPoint());
    root->move(appearance::dragged_to(root->pos(), pointer, {_drag_x, _drag_y}));
}

void FloatingTimer::_on_drag_end(QMouseEvent*) {
    // The compositor keeps a window that it moved within reach itself.
    if (!_system_move) _bring_within_reach();
}

void FloatingTimer::_on_scroll(QWheelEvent* event) {
    const int steps =
        appearance::wheel_steps(wheel_rest, event->angleDelta().y(), smooth_scroll(event));
    for (int i = 0; i < std::abs(steps); ++i)
        _zoom(steps > 0 ? appearance::zoom_step : -appearance::zoom_step);
    if (steps != 0) _bring_within_reach();
}
