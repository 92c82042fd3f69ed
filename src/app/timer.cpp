#include "app/timer.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "app/bindings.h"
#include "app/placement.h"
#include "appearance/rules.h"
#include "overlay/canvas.h"
#include "overlay/draw_text.h"
#include "overlay/see_through.h"
#include "overlay/sizing.h"
#include "platform/activation.h"
#include "platform/sticky.h"
#include "platform/taskbar.h"

namespace {
constexpr const char* window_title = "Timer";
constexpr int start_opacity = 85;
constexpr const char* window_background = "black";
// A screen change comes as several signals; the window moves once they are all in.
constexpr platform::Millis screens_settle{0};
// After the tray's hand-off that shows the window, which it follows.
constexpr platform::Millis raise_after_show{0};

// Where the window can be: every screen's area, less the panels and docks.
std::vector<QRect> screen_areas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

// A native Wayland window can neither know nor choose where it is: the compositor does both.
bool places_itself() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

void move_to(QWidget* window, QPoint to) {
    if (to != window->pos()) window->move(to);
}

// Whether the rules put the window at `at` since the user last put it somewhere.
bool placed_here(const FloatingTimer& timer, QPoint at) {
    const std::vector<QPoint>& placed = timer.placed_since_home;
    return timer.home.isValid() && std::find(placed.begin(), placed.end(), at) != placed.end();
}

void set_home(FloatingTimer& timer, const QRect& window, std::vector<QRect> areas) {
    timer.home = window;
    timer.home_areas = std::move(areas);
    timer.placed_since_home = {window.topLeft()};
}

// Where its corner, its size and the screens of now put the window.
void place_from_home(FloatingTimer& timer, const std::vector<QRect>& areas) {
    const QPoint to = app::from_home(timer.home, timer.root->size(), timer.home_areas, areas);
    if (!placed_here(timer, to)) timer.placed_since_home.push_back(to);
    move_to(timer.root, to);
}

}  // namespace

FloatingTimer::FloatingTimer(QWidget* root_window, Services services_)
    : root(root_window), services(services_) {
    root->setWindowTitle(window_title);
    // It never takes the keyboard focus: the user types on in the window they were in, and a
    // close key meant for that window cannot end the timer.
    root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus);
    root->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(window_background));
    root->setPalette(palette);
    // The key colour is see-through: nothing is painted behind the digits.
    root->setAttribute(Qt::WA_TranslucentBackground);
    // A close from the window manager ends the program, as the menu's quit does.
    root->setAttribute(Qt::WA_DeleteOnClose);
    platform::keep_out_of_taskbar(root);
    // Nor does the system hand it the foreground when a window above it closes: the timer
    // would then take the keys meant for the user's window, and Alt+F4 would end it.
    platform::never_activate(root);
    // An always-on-top timer is on every virtual desktop, so no desktop switch hides it.
    platform::keep_on_every_desktop(root);

    _build_timer_display();
    _set_opacity(start_opacity);
    _center_window();
    root->show();
    // None of these is in the first frame: they are built while the window manager maps the
    // window, and still before the event loop can hand them any input or question.
    _build_menu();
    if (services.tray) services.tray->follow();
    canvas->setAccessibleDescription(QString::fromUtf8(overlay::accessible_description));
    for (const overlay::CanvasItem& item : canvas->items())
        if (item.tags.contains(overlay::main_tag)) canvas->setAccessibleName(item.text);

    // A smaller screen, a monitor removed or a new primary must not leave the window out of
    // sight.
    const auto follow = [this] {
        services.scheduler.cancel(screens_check);
        screens_check = services.scheduler.after(screens_settle, [this] {
            screens_check = 0;
            _follow_screens();
        });
    };
    const auto watch = [this, follow](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, root, follow);
        QObject::connect(screen, &QScreen::availableGeometryChanged, root, follow);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    auto* app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, root, [watch, follow](QScreen* screen) {
        watch(screen);
        follow();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, root, follow);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, root, follow);
}

void FloatingTimer::_build_timer_display() {
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    // The window always takes the size its contents ask for.
    root_layout->setSizeConstraint(QLayout::SetFixedSize);

    main_frame = new QWidget(root);
    root_layout->addWidget(main_frame);
    auto* frame_layout = new QVBoxLayout(main_frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->setSpacing(0);

    canvas = new overlay::Canvas(main_frame);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->set_key_color(QColor(transparent_color));
    frame_layout->addWidget(canvas, 1);
    _draw_text("00:00");

    resize_bar = new QWidget(main_frame);
    resize_bar->setFixedHeight(appearance::strip_height);
    resize_bar->setCursor(Qt::SizeVerCursor);
    resize_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame_layout->addWidget(resize_bar, 0);
    auto* bar_layout = new QHBoxLayout(resize_bar);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->setSpacing(0);

    resize_dots = new overlay::Canvas(resize_bar);
    resize_dots->set_requested_size({0, appearance::strip_height});
    resize_dots->setFixedHeight(appearance::strip_height);
    resize_dots->setCursor(Qt::SizeVerCursor);
    resize_dots->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize_dots->set_key_color(QColor(transparent_color));
    // The whole strip takes the pointer, and the dots show whole even where the window is
    // shaped to its painted pixels.
    resize_dots->set_pointer_margin(overlay::Canvas::whole_surface);
    resize_dots->set_least_shown(1);
    bar_layout->addWidget(resize_dots);

    see_through = new overlay::SeeThrough(root, {canvas, resize_dots});
    bindings = new app::Bindings(root);
    overlay::fit_window(resize_dots);

    // -- Gestures: hover dots, resize strip, window drag, wheel. --
    // The top-level window hears an enter when the pointer comes into any part of it and a
    // leave only when it leaves the whole window; crossings between its widgets send it none.
    using app::Trigger;
    bindings->bind(root, Trigger::enter, [this](QEvent* e) { _on_enter(e); });
    bindings->bind(root, Trigger::leave, [this](QEvent* e) { _on_leave(e); });
    for (QWidget* strip : {resize_bar, static_cast<QWidget*>(resize_dots)}) {
        bindings->bind(strip, Trigger::left_press,
                       [this](QEvent* e) { _resize_start(static_cast<QMouseEvent*>(e)); });
        bindings->bind(strip, Trigger::left_motion,
                       [this](QEvent* e) { _resize_drag(static_cast<QMouseEvent*>(e)); });
        bindings->bind(strip, Trigger::left_release,
                       [this](QEvent* e) { _resize_end(static_cast<QMouseEvent*>(e)); });
    }
    bindings->bind(canvas, Trigger::left_press,
                   [this](QEvent* e) { _on_drag_start(static_cast<QMouseEvent*>(e)); });
    bindings->bind(canvas, Trigger::left_motion,
                   [this](QEvent* e) { _on_drag_move(static_cast<QMouseEvent*>(e)); });
    bindings->bind(canvas, Trigger::left_release,
                   [this](QEvent* e) { _on_drag_end(static_cast<QMouseEvent*>(e)); });
    // Qt turns X11's wheel buttons 4 and 5 into wheel events too: one handler serves both.
    bindings->bind(canvas, Trigger::wheel,
                   [this](QEvent* e) { _on_scroll(static_cast<QWheelEvent*>(e)); });
    // An event is handled by the widget it happens on, never again by the ones beneath it
    // (a press on the dots would otherwise reach the bar under them as well).
    for (QWidget* w :
         {static_cast<QWidget*>(canvas), resize_bar, static_cast<QWidget*>(resize_dots)})
        w->setAttribute(Qt::WA_NoMousePropagation);
    // -- end of gestures. --
    // A right-button press on the digits or the strip opens the context menu at the pointer.
    for (QWidget* w :
         {static_cast<QWidget*>(canvas), resize_bar, static_cast<QWidget*>(resize_dots)})
        bindings->bind(w, Trigger::right_press,
                       [this](QEvent* e) { _show_menu(static_cast<QMouseEvent*>(e)); });
}

void FloatingTimer::_center_window() {
    overlay::fit_window(canvas);
    // The primary screen: before the window is shown, its own screen is the one at (0, 0).
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    root->move(area.topLeft() + app::top_centre(area.size(), root->width()));
    set_home(*this, root->geometry(), screen_areas());
}

void FloatingTimer::_keep_growth_on_screen(const QRect& before) {
    if (!places_itself() || root->size() == before.size()) return;
    const std::vector<QRect> areas = screen_areas();
    if (areas.empty()) return;
    if (!placed_here(*this, before.topLeft())) set_home(*this, before, areas);
    place_from_home(*this, areas);
}

void FloatingTimer::_bring_within_reach() {
    if (!places_itself()) return;
    const std::vector<QRect> areas = screen_areas();
    if (areas.empty()) return;
    // Dropped by a drag: where it lands, with half of it on a screen, is its new corner.
    if (!placed_here(*this, root->pos())) {
        move_to(root, app::within_reach(root->geometry(), areas));
        set_home(*this, root->geometry(), areas);
    }
    place_from_home(*this, areas);
}

void FloatingTimer::_follow_screens() {
    if (!places_itself()) return;
    const std::vector<QRect> areas = screen_areas();
    if (areas.empty()) return;
    // A window manager may have moved the window onto the new screens already (openbox keeps a
    // corner of it on a smaller one): no choice of the user's, so it still goes by its home.
    if (!home.isValid()) set_home(*this, root->geometry(), {});
    place_from_home(*this, areas);
}

void FloatingTimer::_bring_back_if_lost() {
    if (places_itself() && app::out_of_reach(root->geometry(), screen_areas())) _center_window();
}

void FloatingTimer::_on_second_start() {
    // Back from the tray if it is hidden there, back in sight if it is lost, and above the rest.
    _show_from_tray();
    // Raised once the show has run: a raise of a window that is still hidden reaches the window
    // manager just as it takes the window in again, and Qt, reading the place only when it
    // handles the answer, keeps (0, 0) as the window's place, where the next resize throws it.
    services.scheduler.after(raise_after_show, [this] { root->raise(); });
}

void FloatingTimer::_quit() {
    // Nothing still pending (a tick, a flash step, the alarm) may run after this.
    services.scheduler.cancel_all();
    root->hide();
    // Deferred: the command may be running inside one of the window's own menus.
    root->deleteLater();
}
