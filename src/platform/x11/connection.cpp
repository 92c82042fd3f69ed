/*
 * Shares Qt's own X connection and lets callers set window properties just before a map. A
 * callback given to before_each_map runs at each Show event of the window; in it, callers can
 * fetch the connection, look up atoms and merge in window-manager states. The last property change
 * stays queued, so the caller must flush.
 */
#include "platform/x11/connection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform::x11 {

namespace {

// Qt sends Show just before it maps the window, while the properties can still be set.
class BeforeMap : public QObject {
  public:
    // The window is the parent and deletes this filter with itself, so the bare new in
    // before_each_map needs no matching delete.
    BeforeMap(QWidget* window, std::function<void(QWidget*)> set_up)
        : QObject(window), set_up_(std::move(set_up)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) set_up_(static_cast<QWidget*>(watched));
        // False lets Show go on to the window; true would swallow it.
        return false;
    }

  private:
    std::function<void(QWidget*)> set_up_;
};

}  // namespace

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void add_wm_states(xcb_connection_t* c, xcb_window_t window,
                   std::initializer_list<const char*> states) {
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    // The length counts 4-byte units, so at most 1024 atoms are read.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        // The value's length is in bytes: 12 bytes hold 3 atoms.
        atoms.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    for (const char* name : states) {
        const xcb_atom_t a = atom(c, name);
        // Skipping states already present keeps repeated maps from piling up duplicates.
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
}

void before_each_map(QWidget* window, std::function<void(QWidget*)> set_up) {
    new BeforeMap(window, std::move(set_up));
}

}  // namespace platform::x11
