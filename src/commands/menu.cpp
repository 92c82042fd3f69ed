#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <iterator>

#include "app/timer.h"
#include "commands/menu_table.h"
#include "platform/taskbar.h"

namespace commands {

// On XWayland the compositor gives the keyboard only to a window that it may focus, and tells
// X of a click only where an X window is: the grab of a menu, which no compositor focuses,
// hears neither Escape nor a click on the desktop, a panel or a Wayland window. So while the
// menu is open, two see-through windows are under it:
// - one pixel that takes the focus for it (where the compositor does not focus the menu
//   itself): the menu's grab then hears the keys, and the focus going elsewhere (Alt+Tab)
//   makes the program inactive, which closes its menus; when it goes, the compositor gives
//   the focus back as after any window that closes, so the timer's own window never takes it;
// - a cover of every screen, of no window manager's, so that a click anywhere outside the menu
//   reaches X, where the menu's grab closes the menu. As on X11, that click goes no further.
class MenuOutside : public QObject {
  public:
    explicit MenuOutside(QMenu* menu) : QObject(menu), menu_(menu) {
        keyboard_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        keyboard_.setAttribute(Qt::WA_TranslucentBackground);
        keyboard_.setFixedSize(1, 1);
        keyboard_.installEventFilter(this);
        platform::keep_out_of_taskbar(&keyboard_);
        // A tooltip's window type: no window manager takes it, and no taskbar lists it.
        cover_.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        cover_.setAttribute(Qt::WA_TranslucentBackground);
        QObject::connect(menu, &QMenu::aboutToHide, this, &MenuOutside::on_hide);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
            if (!w || w != keyboard_.windowHandle()) return;
            focused_ = true;
            if (waiting_) popup();
        });
        focus_wait_.setSingleShot(true);
        focus_wait_.setInterval(focus_wait);
        QObject::connect(&focus_wait_, &QTimer::timeout, this, [this] {
            if (waiting_) popup();
        });
    }

    // Opens the menu at `at` over the two windows, shown first: Qt closes the open menus when
    // another window shows.
    void open(QPoint at, bool take_focus) {
        at_ = at;
        take_focus_ = take_focus;
        focused_ = false;
        active_at_open_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
        opened_.start();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            cover_.setGeometry(screen->virtualGeometry());
        cover_.show();
        if (!take_focus) {
            popup();
            return;
        }
        keyboard_.move(at + QPoint(1, 1));
        keyboard_.show();
        keyboard_.activateWindow();
        // The menu shows once the pixel has the focus. An override-redirect menu maps at
        // once, the pixel only when the window manager maps it: shown together, the menu was
        // drawn before mutter had the pixel's surface, and it dropped the keys typed then.
        waiting_ = true;
        focus_wait_.start();
    }

  private:
    void popup() {
        waiting_ = false;
        focus_wait_.stop();
        menu_->popup(at_);
        if (!menu_->isVisible()) hide();
    }

    void hide() {
        waiting_ = false;
        focus_wait_.stop();
        cover_.hide();
        keyboard_.hide();
    }

    // Qt makes the program inactive a moment after the last menu's pixel lost the focus, and
    // that closes every menu then open: a menu opened in that moment, closed by it before its
    // own pixel had the focus, opens again.
    void on_hide() {
        hide();
        const bool stale = take_focus_ && !focused_ && active_at_open_ &&
                           opened_.elapsed() < stale_deactivation.count() &&
                           QGuiApplication::applicationState() != Qt::ApplicationActive;
        if (stale) QTimer::singleShot(0, this, [this] { open(at_, take_focus_); });
    }

  protected:
    // A close asked of the focused pixel (Alt+F4 while the menu is open) closes the menu only.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &keyboard_ || event->type() != QEvent::Close) return false;
        event->ignore();
        if (waiting_)
            hide();
        else
            menu_->hide();
        return true;
    }

    QMenu* menu_;
    QWidget keyboard_;
    QWidget cover_;
    QPoint at_;
    bool take_focus_ = false;
    bool focused_ = false;
    bool active_at_open_ = false;
    QElapsedTimer opened_;
    // Whether the menu waits for the pixel's focus, and how long at most: a compositor that
    // does not focus the pixel gets the menu all the same.
    bool waiting_ = false;
    QTimer focus_wait_;
    static constexpr std::chrono::milliseconds focus_wait{500};
    // A deactivation later than this after the opening is the user's (Alt+Tab).
    static constexpr std::chrono::milliseconds stale_deactivation{1000};
};

}  // namespace commands

namespace {

QMenu* styled_menu(QWidget* parent, const QString& extra = {}) {
    auto* m = new QMenu(parent);
    QFont f;
    f.setFamilies({std::begin(commands::menu_table::font_families),
                   std::end(commands::menu_table::font_families)});
    f.setPointSize(commands::menu_table::font_points);
    m->setFont(f);
    m->setStyleSheet(QString(commands::menu_table::sheet) + extra);
    m->setTearOffEnabled(false);
    return m;
}

QString entry(const QString& text) {
    return commands::menu_table::entry_indent + text;
}

// Where the compositor routes the input itself and the menu is an X window.
bool menu_is_on_xwayland(bool wayland_session) {
    return wayland_session && QGuiApplication::platformName() == QLatin1String("xcb");
}

// sway gives an X menu the keyboard itself, and would frame a pixel that takes the focus as a
// floating window of its smallest size.
bool compositor_focuses_x_menus() {
    return qEnvironmentVariableIsSet("SWAYSOCK");
}

}  // namespace

void FloatingTimer::_build_menu() {
    namespace t = commands::menu_table;
    menu = styled_menu(root, t::top_sheet);

    // addMenu does not take ownership: the parent given here is what deletes the submenu along
    // with the top menu.
    preset_menu = styled_menu(menu);
    // The seconds are copied into the handler, which runs long after the loop variables are gone.
    for (const auto& [label, seconds] : presets)
        preset_menu->addAction(entry(label), [this, s = seconds] { _start(s); });
    preset_menu->setTitle(t::quick_start);
    menu->addMenu(preset_menu);
    menu->addSeparator();
    menu->addAction(t::custom_input, [this] { _open_custom_input(); });
    menu->addSeparator();
    menu->addAction(t::pause, [this] { _pause(); });
    menu->addAction(t::resume, [this] { _resume(); });
    menu->addAction(t::reset, [this] { _reset(); });
    menu->addSeparator();

    font_menu = styled_menu(menu);
    // The handler keeps the position, not the name, so font_list must keep its order while this
    // menu is in use.
    for (int i = 0; i < font_list.size(); ++i)
        font_menu->addAction(entry(font_list.at(i)), [this, i] { _set_font(i); });
    font_menu->setTitle(t::font);
    menu->addMenu(font_menu);

    outline_menu = styled_menu(menu);
    for (const auto& option : t::outline_options)
        outline_menu->addAction(entry(option.text), [this, w = option.width] { _set_outline(w); });
    outline_menu->setTitle(t::outline);
    menu->addMenu(outline_menu);

    color_menu = styled_menu(menu);
    for (const auto& option : t::colors)
        color_menu->addAction(entry(option.text),
                              [this, c = QString(option.color)] { _set_color(c); });
    color_menu->setTitle(t::color);
    menu->addMenu(color_menu);

    alpha_menu = styled_menu(menu);
    for (int percent : t::opacities)
        alpha_menu->addAction(entry(QString::number(percent) + "%"),
                              [this, percent] { _set_opacity(percent); });
    alpha_menu->setTitle(t::opacity);
    menu->addMenu(alpha_menu);
    menu->addSeparator();

    menu->addAction(t::hide_to_tray, [this] { _hide_to_tray(); });
    menu->addAction(t::quit, [this] { _quit(); });
}

void FloatingTimer::_show_menu(QMouseEvent* event) {
    const QPoint at = event->globalPosition().toPoint();
    if (!menu_is_on_xwayland(services.wayland_session)) {
        menu->popup(at);
        return;
    }
    if (!menu_outside) menu_outside = new commands::MenuOutside(menu);
    menu_outside->open(at, !compositor_focuses_x_menus());
}
