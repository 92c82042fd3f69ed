#pragma once

#include <QWidget>

// The window system's side of the look, apart from the pure rules of rules.h.
namespace appearance {

// The whole window's opacity, from a percentage (100 is opaque).
inline void set_opacity(QWidget* window, int percent) {
    window->setWindowOpacity(percent / 100.0);
}

}  // namespace appearance
