#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/scheduler.h"
#include "platform/tray.h"
#include "sound/alarm.h"

class QAction;
class QEvent;
class QImage;
class QMenu;
class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace commands {
class MenuOutside;
}

namespace appearance {
struct Size;
}
namespace overlay {
class Canvas;
class SeeThrough;
}  // namespace overlay
namespace app {
class Bindings;
}

// What the application object needs from the world around it; tests pass fakes.
struct Services {
    platform::Scheduler& scheduler;

    // Countdown and alarm.
    sound::Seams alarm = sound::system_seams();

    // Tray.
    platform::Tray* tray = nullptr;  // none: there is no tray to hide into

    // A Wayland session, native or through XWayland: the compositor moves the window, and the
    // opacity goes into the window's own pixels.
    bool wayland_session = false;
};

// The one application object: every piece of the timer's state and every operation on it.
// Its operations are defined in the source folder of the subsystem that owns them.
class FloatingTimer {
  public:
    FloatingTimer(QWidget* root, Services services);
    FloatingTimer(const FloatingTimer&) = delete;
    FloatingTimer& operator=(const FloatingTimer&) = delete;

    void _build_timer_display();
    void _draw_text(const QString& text);
    void _on_enter(QEvent* event);
    void _on_leave(QEvent* event);
    void _resize_start(QMouseEvent* event);
    void _resize_drag(QMouseEvent* event);
    void _build_menu();
    void _show_menu(QMouseEvent* event);
    void _open_custom_input();
    void _on_drag_start(QMouseEvent* event);
    void _on_drag_move(QMouseEvent* event);
    void _on_drag_end(QMouseEvent* event);
    void _resize_end(QMouseEvent* event);
    void _on_scroll(QWheelEvent* event);
    void _zoom(int delta);
    // Takes a size that the size rule gave, points and ring together; the caller redraws.
    void _apply_size(const appearance::Size& size);
    void _set_font(int index);
    void _set_outline(int width);
    void _set_color(const QString& color);
    void _set_opacity(int percent);
    void _redraw();
    void _start(std::int64_t seconds);
    void _tick();
    void _update_display();
    void _pause();
    void _resume();
    void _reset();
    void _flash(int count);
    void _play_alarm();
    QImage _create_tray_icon();
    void _hide_to_tray();
    void _show_from_tray(platform::TrayIcon* icon = nullptr, QAction* item = nullptr);
    void _quit_from_tray(platform::TrayIcon* icon = nullptr, QAction* item = nullptr);
    void _quit();
    void _center_window();
    void _keep_growth_on_screen(const QRect& before);
    void _bring_within_reach();
    void _follow_screens();
    void _bring_back_if_lost();
    void _on_second_start();

    // State, in the order it is set at start-up.
    QWidget* root;
    QString transparent_color = "black";
    std::int64_t remaining = 0;
    std::int64_t total_time = 0;
    bool running = false;
    bool paused = false;
    int _drag_x = 0;
    int _drag_y = 0;
    bool _system_move = false;  // the compositor moves the window for the drag under way
    int font_size = 52;
    int min_font = 16;
    int max_font = 300;
    int _resize_start_y = 0;
    int _resize_start_font = 0;
    std::optional<QString> _custom_color;
    QString _current_fg = "white";
    std::unique_ptr<platform::TrayIcon> tray_icon;
    QStringList font_list = {"Arial Black",           "Impact",     "Consolas",
                             "Segoe UI Black",        "Verdana",    "Tahoma",
                             "Franklin Gothic Heavy", "Bahnschrift"};
    int current_font_index = 0;
    QString current_font = font_list.at(0);
    int outline_width = 2;
    std::vector<std::pair<QString, int>> presets = {{"1분", 60},    {"3분", 180},   {"5분", 300},
                                                    {"10분", 600},  {"15분", 900},  {"25분", 1500},
                                                    {"30분", 1800}, {"45분", 2700}, {"60분", 3600}};

    // Widgets, each created once; the window owns them.
    QWidget* main_frame = nullptr;
    overlay::Canvas* canvas = nullptr;
    QWidget* resize_bar = nullptr;
    overlay::Canvas* resize_dots = nullptr;
    QMenu* menu = nullptr;
    QMenu* preset_menu = nullptr;
    QMenu* font_menu = nullptr;
    QMenu* outline_menu = nullptr;
    QMenu* color_menu = nullptr;
    QMenu* alpha_menu = nullptr;
    // On XWayland, what lets the open menu hear the keys and a click outside it (made at its
    // first open; the menu owns it).
    commands::MenuOutside* menu_outside = nullptr;

    // Plumbing that the operations share.
    Services services;
    app::Bindings* bindings = nullptr;
    overlay::SeeThrough* see_through = nullptr;

    // Countdown driver.
    std::optional<platform::TimerId> pending_tick;
    std::optional<platform::TimerId> pending_flash;
    // When the next tick is due: one second apart from the last start or resume on the
    // monotonic clock, so the time a drawing takes is never added to the countdown.
    platform::TimePoint next_tick_due{};

    // Gestures.
    int wheel_rest = 0;  // angle delta short of a whole notch, carried to the next wheel event

    // Tray.
    platform::TimerId tray_watch = 0;     // the next check that the tray is still there
    platform::TimePoint tray_taken_at{};  // the hide, or the last check that saw the icon taken

    // Screens.
    platform::TimerId screens_check = 0;  // the look at the screens after they changed

    // Placement: where the user put the window (its corner and its size there, none before the
    // first placement) and the screens' areas then; the rules move it from there only as far as
    // its size and the screens of now need, so it comes back when they allow.
    QRect home;
    std::vector<QRect> home_areas;
    // Every place the rules chose since: a window found anywhere else was moved by a drag, the
    // window manager or the compositor, and is where the user wants it. The window system may
    // still report one of these a moment after the next is chosen.
    std::vector<QPoint> placed_since_home;
};
