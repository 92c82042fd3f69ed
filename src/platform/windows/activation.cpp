// Windows brings a window to the foreground when the foreground window above it closes or is
// minimised, unless it has WS_EX_NOACTIVATE; Qt sets that style on no window. It is added to
// the native window whenever there is a new one, and at each show, since Qt recomputes the
// extended style when it applies changed window flags.
//
// Not every system honours the style when it picks the next window: an owned window's owner
// is activated first (the dialog's is the timer), and Wine 8 skips no window for it. So the
// timer also hands an activation on, as the system would have done had it skipped the timer.
#include "platform/activation.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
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

// The window that the system activates when it skips `skipped`: the first top-level window in
// the z-order that can be activated, else the shell's desktop, else the desktop itself (Wine's
// has no shell window).
HWND next_to_activate(HWND skipped) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == skipped || !IsWindowVisible(w) || !IsWindowEnabled(w) || IsIconic(w)) continue;
        if (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_NOACTIVATE) continue;
        return w;
    }
    if (const HWND shell = GetShellWindow()) return shell;
    return GetDesktopWindow();
}

class NoActivate : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit NoActivate(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~NoActivate() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ACTIVATE || LOWORD(msg->wParam) == WA_INACTIVE || !window_ ||
            msg->hwnd != reinterpret_cast<HWND>(window_->internalWinId()))
            return false;
        // Passed on once the activation is done: activating another window inside it would
        // nest one activation in the other. The thread's active window says whether it still
        // holds: the foreground may be told to the system later (under Wine, once the X server
        // has moved the focus), so it can still name the closed window's predecessor then.
        const HWND timer = msg->hwnd;
        QMetaObject::invokeMethod(
            this,
            [timer] {
                if (GetActiveWindow() != timer) return;
                if (const HWND next = next_to_activate(timer)) SetForegroundWindow(next);
            },
            Qt::QueuedConnection);
        return false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            add_no_activate(static_cast<QWidget*>(watched));
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

}  // namespace

void never_activate(QWidget* window) {
    if (!window || !QCoreApplication::instance()) return;
    new NoActivate(window);
    add_no_activate(window);
}

}  // namespace platform
