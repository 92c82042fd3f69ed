// On X11 a compositing manager owns the selection _NET_WM_CM_S<screen>: only then does
// per-pixel alpha show on screen. The owner is asked once; after that the X server reports
// each change (XFixes), since a compositor may come or go while nothing repaints the window.
#include "platform/compositor.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "platform/x11/connection.h"

namespace platform {

namespace {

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

// Hears XFixes' SelectionNotify for the selection among the events Qt reads from the server.
struct CompositorProbe::Watch final : QAbstractNativeEventFilter {
    Watch(CompositorProbe& probe, xcb_atom_t selection, int notify_event)
        : probe(probe), selection(selection), notify_event(notify_event) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events that another client sent; the server's own never have it.
        if (event->response_type != notify_event) return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != selection) return false;
        // Each event carries the owner as it became, so events drained late still end right.
        probe.set_running(notify->owner != XCB_NONE);
        return false;  // Qt's clipboard watches other selections through the same events
    }

    CompositorProbe& probe;
    xcb_atom_t selection;
    int notify_event;  // the response type of XFixes' SelectionNotify on this server
};

CompositorProbe::CompositorProbe(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = x11::connection();
    // Not on X11: a Wayland compositor always blends the alpha (and Qt's offscreen platform
    // shows nothing to blend).
    if (!c) return;
    running_ = false;
    const int screen_number = default_screen_number();
    const xcb_atom_t selection = x11::atom(c, "_NET_WM_CM_S" + std::to_string(screen_number));
    if (selection == XCB_ATOM_NONE) return;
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
            c, screens.data->root, selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        x11::Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, version, nullptr), &std::free);
        if (v) {
            watch_ = std::make_unique<Watch>(*this, selection,
                                             xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            QCoreApplication::instance()->installNativeEventFilter(watch_.get());
        }
    }
    x11::Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    running_ = r && r->owner != XCB_NONE;
}

// The filter takes itself out of the application's filters as it goes.
CompositorProbe::~CompositorProbe() = default;

}  // namespace platform
