#include "platform/tray_window.h"

#include <QApplication>
#include <QString>
#include <QWidget>

namespace platform {

void title_tray_windows(const QString& title) {
    // Qt's xcb tray icon is a top-level widget of this name; other platforms have none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            widget->setWindowTitle(title);
}

}  // namespace platform
