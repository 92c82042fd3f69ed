// Windows brings a window to the foreground when the foreground window above it closes or is
// minimised, unless it has WS_EX_NOACTIVATE; Qt sets that style on no window. It is added to
// the native window whenever there is a new one, and at each show, since Qt recomputes the
// extended style when it applies changed window flags.
#include "platform/activation.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

namespace {

void add_no_activate(QWidget* window) {
    // internalWinId(), unlike winId(), never makes the native window before Qt would.
    const auto hwnd = reinterpret_cast<HWND>(window->internalWinId());
    if (!hwnd) return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (!(style & WS_EX_NOACTIVATE)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | WS_EX_NOACTIVATE);
}

class NoActivate : public QObject {
  public:
    explicit NoActivate(QWidget* window) : QObject(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            add_no_activate(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void never_activate(QWidget* window) {
    if (!window) return;
    window->installEventFilter(new NoActivate(window));
    add_no_activate(window);
}

}  // namespace platform
