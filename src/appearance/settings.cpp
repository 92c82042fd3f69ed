#include <QWidget>

#include "app/timer.h"
#include "appearance/opacity.h"
#include "appearance/rules.h"
#include "overlay/canvas.h"

void FloatingTimer::_zoom(int delta) {
    // The rule runs in full even at a bound: the ring goes back to the size's own width.
    _apply_size(appearance::size_rule(font_size + delta, min_font, max_font));
    _redraw();
}

void FloatingTimer::_apply_size(const appearance::Size& size) {
    font_size = size.points;
    outline_width = size.outline;
}

void FloatingTimer::_set_font(int index) {
    // Only the font menu calls this, with its own positions; anything else is no font.
    if (index < 0 || index >= font_list.size()) return;
    current_font_index = index;
    current_font = font_list.at(index);
    _redraw();
}

void FloatingTimer::_set_outline(int width) {
    outline_width = width;
    _redraw();
}

void FloatingTimer::_set_color(const QString& color) {
    _custom_color = color;
    _current_fg = color;
    _redraw();
}

void FloatingTimer::_set_opacity(int percent) {
    if (!services.wayland_session) {
        appearance::set_opacity(root, percent);
        return;
    }
    // Left to the window property, a Wayland compositor either ignores the opacity or blends
    // it on top of the pixels' own: painted in, it looks the same everywhere.
    for (overlay::Canvas* surface : {canvas, resize_dots}) surface->set_opacity(percent / 100.0);
}
