#include "platform/x11.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int default_screen_number() {
    // Qt keeps the screen number of DISPLAY; ":1.0" names screen 0 of display 1.
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const std::string d(display);
    const auto colon = d.rfind(':');
    const auto dot = d.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(d.c_str() + dot + 1);
}

}  // namespace

bool available() {
    return connection() != nullptr;
}

CompositorProbe::CompositorProbe(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const int screen_number = default_screen_number();
    selection_ = atom(c, "_NET_WM_CM_S" + std::to_string(screen_number));
    if (selection_ == XCB_ATOM_NONE) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem > 1; ++i) xcb_screen_next(&screens);
    if (xfixes && xfixes->present && screens.rem > 0) {
        // XFixes serves a client only once it has sent its version; Qt's clipboard does so on
        // this connection, but need not have. Selecting before asking the owner leaves no
        // gap for a change to fall into.
        auto version =
            xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION);
        xcb_xfixes_select_selection_input(
            c, screens.data->root, selection_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, version, nullptr), &std::free);
        if (v) {
            notify_event_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr),
        &std::free);
    running_ = r && r->owner != XCB_NONE;
}

bool CompositorProbe::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events that another client sent; the server's own never have it.
    if (event->response_type != notify_event_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    // Each event carries the owner as it became, so events drained late still end right.
    const bool running = notify->owner != XCB_NONE;
    if (running != running_) {
        running_ = running;
        emit changed(running_);
    }
    return false;  // Qt's clipboard watches other selections through the same events
}

namespace {
void skip_taskbar(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    const auto win = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, win, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        atoms.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    // Qt merges what it finds here with its own states when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
    xcb_flush(c);
}

// Qt sends Show just before it maps the window, while the property can still be set.
class TaskbarSkipper : public QObject {
  public:
    explicit TaskbarSkipper(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) skip_taskbar(static_cast<QWidget*>(watched));
        return false;
    }
};
}  // namespace

void keep_out_of_taskbar(QWidget* window) {
    new TaskbarSkipper(window);
}

}  // namespace platform::x11
