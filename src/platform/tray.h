#pragma once

#include <QImage>
#include <QString>

#include <memory>

class QMenu;

// The system tray as the timer needs it; the program uses tray::QtTray, tests use a fake.
namespace platform {

// One icon in the system tray. Releasing it takes it out of the tray if it is still there.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // Puts the icon into the tray; from then on its menu works.
    virtual void show() = 0;
    // Takes the icon out of the tray at once.
    virtual void hide() = 0;
    // Whether a tray host has taken the shown icon, as far as is known now: a tray that said
    // yes to the icon may still drop it, and a host may take it a moment after show().
    virtual bool taken() const = 0;
};

class Tray {
  public:
    virtual ~Tray() = default;
    // Begins following the system's trays. Called once the window is shown, so that what it
    // asks the system does not hold back the first frame; nothing else is called before it.
    virtual void follow() {}
    // Whether a system tray is there now to take an icon, as far as is known now; never waits.
    virtual bool available() const = 0;
    // A new icon, not yet in the tray. It owns `menu`, and may be released from inside one of
    // that menu's own entries.
    virtual std::unique_ptr<TrayIcon> create(const QString& name, const QImage& image,
                                             const QString& title, std::unique_ptr<QMenu> menu) = 0;
};

}  // namespace platform
