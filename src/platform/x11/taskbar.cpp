#include "platform/taskbar.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/x11/connection.h"

namespace platform {

namespace {

void skip_taskbar(QWidget* window) {
    xcb_connection_t* c = x11::connection();
    if (!c || !window) return;
    const auto win = xcb_window_t(window->winId());
    const xcb_atom_t state = x11::atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    x11::Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, win, state, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        atoms.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = x11::atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    // Qt merges what it finds here with its own states when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
    xcb_flush(c);
}

// Qt sends Show just before it maps the window, while the property can still be set.
class TaskbarSkipper : public QObject {
    Q_OBJECT
  public:
    explicit TaskbarSkipper(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) skip_taskbar(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void keep_out_of_taskbar(QWidget* window) {
    new TaskbarSkipper(window);
}

}  // namespace platform

#include "taskbar.moc"
