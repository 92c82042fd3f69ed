#pragma once

#include <QWidget>

// The window system's side of the look, apart from the pure rules of rules.h.
namespace appearance {

// The whole window's opacity, from a percentage (100 is opaque). The window is painted again:
// Wine, and any window system that blends the opacity into the pixels as they are handed over,
// shows a new opacity only with the next pixels (Qt's windows platform hands over none with
// it), and a drawing before it would otherwise keep the old one.
inline void set_opacity(QWidget* window, int percent) {
    window->setWindowOpacity(percent / 100.0);
    window->update();
}

}  // namespace appearance
