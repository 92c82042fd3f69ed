#include "platform/tray_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <utility>

#include "platform/x11/connection.h"

namespace platform {

namespace {

// Qt goes inactive a tenth of a second after the focus has left its windows; past this the
// icon shows all the same, so that a window hidden into the tray never stays without one.
constexpr std::chrono::milliseconds give_up_after{1000};

bool active() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace

void title_tray_windows(const QString& title) {
    // Qt's xcb tray icon is a top-level widget of this name; other platforms have none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            widget->setWindowTitle(title);
}

void when_tray_menus_stay_open(QObject* owner, std::function<void()> show) {
    if (!x11::connection() || !active()) {
        show();
        return;
    }
    auto pending = std::make_shared<std::function<void()>>(std::move(show));
    auto run_once = [pending] {
        if (auto run = std::exchange(*pending, nullptr)) run();
    };
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner, [run_once] {
        if (!active()) run_once();
    });
    QTimer::singleShot(give_up_after, owner, run_once);
}

}  // namespace platform
