#pragma once

class QWidget;

// What the overlay needs from X11 beyond Qt's own window flags; every call does nothing when
// the program does not run on X11.
namespace platform::x11 {

bool available();

// A compositing manager owns the selection _NET_WM_CM_S<screen>: only then does per-pixel
// alpha show on screen. Asked at every repaint, so the atom is looked up once.
class CompositorProbe {
  public:
    CompositorProbe();
    bool running() const;

  private:
    unsigned selection_ = 0;
};
// Keeps the window out of taskbars and pagers, also after it is hidden and shown again (the
// window manager drops these states whenever the window is withdrawn).
void keep_out_of_taskbar(QWidget* window);

}  // namespace platform::x11
