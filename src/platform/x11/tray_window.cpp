#include "platform/tray_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <utility>

#include "platform/x11/connection.h"

namespace platform {

namespace {

// Qt goes inactive a tenth of a second after the focus has left its windows; past this the
// icon shows all the same, so that a window hidden into the tray never stays without one.
constexpr std::chrono::milliseconds give_up_after{1000};

// Whether Qt may still make the program inactive, and so close every open menu: only while it
// is active with a window of its own that it holds focused. A window that takes no focus (the
// overlay) never is one, so hiding it leaves nothing pending.
bool may_go_inactive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive &&
           QGuiApplication::focusWindow();
}

// Runs `show` once the program can no longer go inactive, as of every focus change that the X
// server has sent it. Going inactive on time is not enough: on a busy machine the focus events
// of the hide can still wait in the queue, and they make the program active again, and inactive
// a tenth of a second later.
class InactiveWait final : public QObject {
  public:
    InactiveWait(QObject* owner, std::function<void()> show)
        : QObject(owner), show_(std::move(show)) {
        // Checked from the event loop, never inside Qt's handling of an event.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &InactiveWait::check,
                Qt::QueuedConnection);
        QTimer::singleShot(give_up_after, this, [this] { finish(); });
        QMetaObject::invokeMethod(this, &InactiveWait::check, Qt::QueuedConnection);
    }

  private:
    void check() {
        if (!show_ || checking_) return;
        checking_ = true;
        QPointer<InactiveWait> alive(this);
        // A round trip to the X server, then every event before its reply handled.
        QGuiApplication::sync();
        if (!alive) return;  // the icon went meanwhile
        checking_ = false;
        if (!may_go_inactive()) finish();
    }

    void finish() {
        if (auto show = std::exchange(show_, nullptr)) {
            deleteLater();
            show();
        }
    }

    std::function<void()> show_;
    bool checking_ = false;
};

}  // namespace

void title_tray_windows(const QString& title) {
    // Qt's xcb tray icon is a top-level widget of this name; other platforms have none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            widget->setWindowTitle(title);
}

void when_tray_menus_stay_open(QObject* owner, std::function<void()> show) {
    if (x11::connection())
        new InactiveWait(owner, std::move(show));
    else
        show();
}

}  // namespace platform
