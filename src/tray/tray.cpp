#include "tray/tray.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/timer.h"
#include "platform/status_notifier.h"
#include "platform/tray_window.h"

namespace {

constexpr const char* icon_name = "타이머";
constexpr const char* icon_title = "플로팅 타이머";
constexpr const char* open_text = "타이머 열기";
constexpr const char* quit_text = "종료";

constexpr int image_size = 64;
constexpr const char* image_background = "#1a1a2e";
constexpr const char* image_ink = "white";
constexpr QPointF ring_from{8, 8};
constexpr QPointF ring_to{56, 56};
constexpr int ring_width = 3;
constexpr QPointF centre{32, 32};
constexpr QPointF upright_hand_tip{32, 18};
constexpr int upright_hand_width = 3;
constexpr QPointF slanted_hand_tip{44, 38};
constexpr int slanted_hand_width = 2;

constexpr platform::Millis hand_off{0};
// While hidden, how often the timer checks that a tray still shows its icon.
constexpr platform::Millis tray_check_every{500};
// How long an icon may go untaken, after a hide or after a host dropped it, before the window
// comes back: a host takes a new icon within this, also a busy one (Plasma's panel took more
// than 2 s on a loaded machine), and one that restarts re-takes it.
constexpr platform::Millis take_within{5000};

// A window hidden into a tray that does not show its icon could never be brought back: so
// while hidden the timer keeps looking at what the tray knows, which costs no wait.
void watch_tray(FloatingTimer& timer) {
    timer.tray_watch = timer.services.scheduler.after(tray_check_every, [&timer] {
        timer.tray_watch = 0;
        if (!timer.tray_icon) return;
        const platform::TimePoint now = timer.services.scheduler.now();
        if (timer.tray_icon->taken()) timer.tray_taken_at = now;
        const bool tray_there = timer.services.tray && timer.services.tray->available();
        if (tray_there && now - timer.tray_taken_at < take_within)
            watch_tray(timer);
        else
            timer._show_from_tray();
    });
}

void stop_icon(FloatingTimer& timer) {
    timer.services.scheduler.cancel(timer.tray_watch);
    timer.tray_watch = 0;
    if (!timer.tray_icon) return;
    timer.tray_icon->hide();
    timer.tray_icon.reset();
}

}  // namespace

QImage FloatingTimer::_create_tray_icon() {
    QImage image(image_size, image_size, QImage::Format_RGB32);
    image.fill(QColor(image_background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole coordinates name pixel centres, so a line on x = 32 covers whole pixels.
    painter.translate(0.5, 0.5);
    const QColor ink(image_ink);

    // The outline stays inside its box.
    const double inset = ring_width / 2.0;
    painter.setPen(QPen(ink, ring_width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(ring_from, ring_to).adjusted(inset, inset, -inset, -inset));

    // Round ends join the two hands cleanly at the centre.
    painter.setPen(QPen(ink, upright_hand_width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(upright_hand_tip, centre);
    painter.setPen(QPen(ink, slanted_hand_width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, slanted_hand_tip);
    return image;
}

void FloatingTimer::_hide_to_tray() {
    if (tray_icon) return;  // one icon at most
    // Never hide where there is no tray to bring the window back from.
    if (!services.tray || !services.tray->available()) return;

    root->hide();

    auto tray_menu = std::make_unique<QMenu>();
    QAction* open = tray_menu->addAction(open_text);
    QAction* quit = tray_menu->addAction(quit_text);
    QObject::connect(open, &QAction::triggered, open,
                     [this, open] { _show_from_tray(tray_icon.get(), open); });
    QObject::connect(quit, &QAction::triggered, quit,
                     [this, quit] { _quit_from_tray(tray_icon.get(), quit); });

    tray_icon =
        services.tray->create(icon_name, _create_tray_icon(), icon_title, std::move(tray_menu));
    tray_icon->show();
    tray_taken_at = services.scheduler.now();  // the time a host has to take it runs from here
    watch_tray(*this);
}

void FloatingTimer::_show_from_tray(platform::TrayIcon*, QAction*) {
    // The icon leaves the tray before the window is back.
    stop_icon(*this);
    services.scheduler.after(hand_off, [this] {
        // A window that the screens left out of sight comes back where it started.
        _bring_back_if_lost();
        root->show();
    });
}

void FloatingTimer::_quit_from_tray(platform::TrayIcon*, QAction*) {
    stop_icon(*this);
    services.scheduler.after(hand_off, [this] { _quit(); });
}

namespace tray {

namespace {

class QtTrayIcon final : public platform::TrayIcon {
  public:
    QtTrayIcon(const QString& name, const QImage& image, const QString& title,
               std::unique_ptr<QMenu> menu)
        : name_(name),
          icon_(new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)))),
          menu_(menu.release()) {
        icon_->setToolTip(title);
        icon_->setContextMenu(menu_);
    }

    ~QtTrayIcon() override {
        // Deleted later: this may run inside one of the menu's own entries.
        if (icon_) {
            icon_->hide();
            icon_->deleteLater();
        }
        if (menu_) menu_->deleteLater();
    }

    void show() override {
        // Shown only once its menu would stay open: a right click that comes as the icon
        // appears must not lose the menu.
        showing_ = std::make_unique<QObject>();
        platform::when_tray_menus_stay_open(showing_.get(), [this] {
            icon_->show();
            platform::title_tray_windows(name_);
        });
    }

    void hide() override {
        showing_.reset();
        icon_->hide();
    }

    // The XEmbed tray embeds every icon it is sent while it owns its selection.
    bool taken() const override { return true; }

  private:
    QString name_;
    QPointer<QSystemTrayIcon> icon_;
    QPointer<QMenu> menu_;
    std::unique_ptr<QObject> showing_;  // while it lives, the icon is still to be shown
};

}  // namespace

QtTray::QtTray() = default;

void QtTray::follow() {
    if (!hosts_) hosts_ = platform::follow_status_notifier_hosts();
}

QtTray::~QtTray() = default;

// Known afresh each time, so that a tray host that starts late is found. Qt is asked about its
// own (XEmbed) tray only while no StatusNotifier watcher is on the bus: Qt then never uses its
// D-Bus item, which it would rule out for good if asked before any host was up, and its one
// question to the bus finds no watcher to wait on.
bool QtTray::available() const {
    if (hosts_ && hosts_->host()) return true;
    if (hosts_ && hosts_->watcher()) return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<platform::TrayIcon> QtTray::create(const QString& name, const QImage& image,
                                                   const QString& title,
                                                   std::unique_ptr<QMenu> menu) {
    if (hosts_ && hosts_->host())
        return platform::make_status_notifier_icon(name, image, title, std::move(menu));
    return std::make_unique<QtTrayIcon>(name, image, title, std::move(menu));
}

}  // namespace tray
