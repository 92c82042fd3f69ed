#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// What the overlay needs from X11 beyond Qt's own window flags; every call does nothing when
// the program does not run on X11.
namespace platform::x11 {

bool available();

// A compositing manager owns the selection _NET_WM_CM_S<screen>: only then does per-pixel
// alpha show on screen. The owner is asked once; after that the X server reports each change
// (XFixes), since a compositor may come or go while nothing repaints the window.
class CompositorProbe : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    explicit CompositorProbe(QObject* parent = nullptr);
    bool running() const { return running_; }

  signals:
    void changed(bool running);

  private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    unsigned selection_ = 0;
    int notify_event_ = -1;  // the response type of XFixes' SelectionNotify on this server
    bool running_ = false;
};
// Keeps the window out of taskbars and pagers, also after it is hidden and shown again (the
// window manager drops these states whenever the window is withdrawn).
void keep_out_of_taskbar(QWidget* window);

}  // namespace platform::x11
