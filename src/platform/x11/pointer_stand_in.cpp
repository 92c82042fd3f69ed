// Without a compositor the window is shaped to its painted pixels, and X11 hands a window the
// pointer only inside its bounding shape: a child window, input-only or not, is clipped to it
// too. So a strip that shows nothing takes the pointer through an input-only window of its
// own, a sibling of the window's frame, override-redirect so that no window manager frames or
// moves it, stacked just above the frame and moved with it. It is on Qt's own connection, so a
// menu that opens from one of its presses takes the pointer grab over from it.
#include "platform/pointer_stand_in.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>

#include "platform/x11/connection.h"

namespace platform {

namespace {

constexpr std::uint16_t cursor_glyph = 116;  // the cursor font's vertical double arrow
constexpr std::uint32_t crossing_events =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

Qt::MouseButton button_of(xcb_button_t detail) {
    switch (detail) {
        case 1:
            return Qt::LeftButton;
        case 2:
            return Qt::MiddleButton;
        case 3:
            return Qt::RightButton;
        default:
            return Qt::NoButton;  // the wheel's buttons: the strip takes no wheel
    }
}

Qt::MouseButtons buttons_of(std::uint16_t state) {
    Qt::MouseButtons held;
    if (state & XCB_BUTTON_MASK_1) held |= Qt::LeftButton;
    if (state & XCB_BUTTON_MASK_2) held |= Qt::MiddleButton;
    if (state & XCB_BUTTON_MASK_3) held |= Qt::RightButton;
    return held;
}

Qt::KeyboardModifiers modifiers_of(std::uint16_t state) {
    Qt::KeyboardModifiers mods;
    if (state & XCB_MOD_MASK_SHIFT) mods |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL) mods |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1) mods |= Qt::AltModifier;
    if (state & XCB_MOD_MASK_4) mods |= Qt::MetaModifier;
    return mods;
}

// A request whose failure (a window gone meanwhile) is nobody's business but ours.
void quietly(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_discard_reply(c, cookie.sequence);
}

}  // namespace

struct PointerStandIn::Native final : QObject, QAbstractNativeEventFilter {
    Native(QWidget* part, xcb_connection_t* c) : part(part), window(part->window()), c(c) {
        window->installEventFilter(this);
        part->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~Native() override {
        if (id != XCB_NONE) {
            xcb_destroy_window(c, id);
            xcb_flush(c);
        }
    }

    void set_active(bool on) {
        active = on;
        follow();
    }

    xcb_window_t overlay() const {
        return window->testAttribute(Qt::WA_WState_Created) ? xcb_window_t(window->winId())
                                                            : xcb_window_t(XCB_NONE);
    }

    void create() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        const xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        const xcb_cursor_t cursor = xcb_generate_id(c);
        xcb_create_glyph_cursor(c, cursor, font, font, cursor_glyph, cursor_glyph + 1, 0, 0, 0,
                                0xffff, 0xffff, 0xffff);
        xcb_close_font(c, font);
        id = xcb_generate_id(c);
        const std::uint32_t values[] = {1, crossing_events, cursor};
        xcb_create_window(c, 0, id, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
        xcb_free_cursor(c, cursor);
    }

    // The overlay's ancestor among the root's children: its window manager's frame, or itself.
    xcb_window_t top_level_of(xcb_window_t w) {
        for (int depth = 0; depth < 16 && w != XCB_NONE; ++depth) {
            x11::Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &std::free);
            if (!tree) return XCB_NONE;
            if (tree->parent == tree->root) return w;
            w = tree->parent;
        }
        return XCB_NONE;
    }

    // Over the part, just above the window's frame, while the window shows and it is needed.
    void follow() {
        const bool wanted = active && window->isVisible() && overlay_mapped;
        if (!wanted) {
            if (shown) quietly(c, xcb_unmap_window_checked(c, id));
            shown = false;
            xcb_flush(c);
            return;
        }
        if (id == XCB_NONE) create();
        if (frame == XCB_NONE || reparented) {
            reparented = false;
            frame = top_level_of(overlay());
            // Its restacking by the window manager comes as its ConfigureNotify.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            if (frame != overlay() && frame != XCB_NONE)
                quietly(c,
                        xcb_change_window_attributes_checked(c, frame, XCB_CW_EVENT_MASK, &mask));
        }
        const qreal scale = part->devicePixelRatioF();
        const QPoint at = part->mapToGlobal(QPoint(0, 0));
        const auto x = std::int32_t(std::floor(at.x() * scale));
        const auto y = std::int32_t(std::floor(at.y() * scale));
        const auto w = std::uint32_t(std::max(1, int(std::ceil(part->width() * scale))));
        const auto h = std::uint32_t(std::max(1, int(std::ceil(part->height() * scale))));
        if (frame != XCB_NONE) {
            const std::uint32_t values[] = {std::uint32_t(x),    std::uint32_t(y), w, h, frame,
                                            XCB_STACK_MODE_ABOVE};
            quietly(c, xcb_configure_window_checked(
                           c, id,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                               XCB_CONFIG_WINDOW_STACK_MODE,
                           values));
        }
        if (!shown) xcb_map_window(c, id);
        shown = true;
        xcb_flush(c);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                follow();
                break;
            default:
                break;
        }
        return false;
    }

    void send_mouse(QEvent::Type type, Qt::MouseButton button, std::int16_t event_x,
                    std::int16_t event_y, std::int16_t root_x, std::int16_t root_y,
                    std::uint16_t state, xcb_timestamp_t time) {
        if (!part) return;
        const qreal scale = part->devicePixelRatioF();
        const QPointF local(event_x / scale, event_y / scale);
        const QPointF global(root_x / scale, root_y / scale);
        Qt::MouseButtons held = buttons_of(state);
        // X reports the state before the event: the press adds its button, the release ends it.
        if (type == QEvent::MouseButtonPress) held |= button;
        if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
        QMouseEvent mouse(type, local, part->mapTo(window, local), global, button, held,
                          modifiers_of(state));
        mouse.setTimestamp(time);
        QCoreApplication::sendEvent(part, &mouse);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
                if (e->event != id) return false;
                const Qt::MouseButton button = button_of(e->detail);
                // A press but the left one may open a menu, whose own grab of the pointer
                // (through XInput 2) fails while the press's grab holds it: that ends here.
                // The left one keeps it, so that a drag of the strip goes on past its edge.
                if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS && button != Qt::LeftButton) {
                    xcb_ungrab_pointer(c, e->time);
                    xcb_flush(c);
                }
                if (button != Qt::NoButton)
                    send_mouse((event->response_type & 0x7f) == XCB_BUTTON_PRESS
                                   ? QEvent::MouseButtonPress
                                   : QEvent::MouseButtonRelease,
                               button, e->event_x, e->event_y, e->root_x, e->root_y, e->state,
                               e->time);
                return true;
            }
            case XCB_MOTION_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
                if (e->event != id) return false;
                send_mouse(QEvent::MouseMove, Qt::NoButton, e->event_x, e->event_y, e->root_x,
                           e->root_y, e->state, e->time);
                return true;
            }
            case XCB_ENTER_NOTIFY:
            case XCB_LEAVE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
                if (e->event != id) return false;
                const bool enter = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY;
                // A grab that takes the pointer away (a menu opening) is a leave; its end
                // over the strip is an enter again.
                const bool counts =
                    enter ? e->mode != XCB_NOTIFY_MODE_GRAB : e->mode != XCB_NOTIFY_MODE_UNGRAB;
                if (counts && window) {
                    const qreal scale = window->devicePixelRatioF();
                    const QPointF global(e->root_x / scale, e->root_y / scale);
                    if (enter) {
                        const QPointF local = window->mapFromGlobal(global);
                        QEnterEvent crossing(local, local, global);
                        QCoreApplication::sendEvent(window, &crossing);
                    } else {
                        QEvent crossing(QEvent::Leave);
                        QCoreApplication::sendEvent(window, &crossing);
                    }
                }
                return true;
            }
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (e->window != overlay()) return false;
                overlay_mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                reparented = true;
                follow();
                return false;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                if (e->window == overlay()) {
                    reparented = true;
                    follow();
                }
                return false;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                // The frame restacked or moved: back above it.
                if (shown && (e->window == frame || e->window == overlay())) follow();
                return false;
            }
            default:
                return false;
        }
    }

    QPointer<QWidget> part;
    QPointer<QWidget> window;
    xcb_connection_t* c;
    xcb_window_t root = XCB_NONE;
    xcb_window_t id = XCB_NONE;
    xcb_window_t frame = XCB_NONE;
    bool active = false;
    bool shown = false;
    bool overlay_mapped = false;
    bool reparented = false;  // the frame is to be looked up again
};

PointerStandIn::PointerStandIn(QWidget* part) : QObject(part) {
    if (xcb_connection_t* c = x11::connection()) native_ = std::make_unique<Native>(part, c);
}

PointerStandIn::~PointerStandIn() = default;

void PointerStandIn::set_active(bool active) {
    active_ = active;
    if (native_) native_->set_active(active);
}

}  // namespace platform
