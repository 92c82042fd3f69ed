#include "overlay/see_through.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "overlay/canvas.h"
#include "platform/window_shape.h"

namespace overlay {

SeeThrough::SeeThrough(QWidget* window, std::vector<Canvas*> surfaces)
    : QObject(window), window_(window), surfaces_(std::move(surfaces)) {
    window_->installEventFilter(this);
    // A surface that takes the pointer where it shows nothing needs a stand-in where the
    // window takes the pointer only where it shows.
    for (Canvas* s : surfaces_)
        if (s->pointer_margin() == Canvas::whole_surface)
            stand_ins_.push_back(new platform::PointerStandIn(s));
    // Nothing else may repaint the window for a long while: without a compositor its
    // transparent pixels show black until the shape covers them.
    connect(&compositor_, &platform::CompositorProbe::changed, this, [this] {
        reshape();
        window_->update();
    });
}

bool SeeThrough::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        // Show comes once the native window exists and before Qt maps it: the first frame on
        // screen is already shaped. Later, the shape is settled just before the window
        // repaints.
        if (event->type() == QEvent::Show) {
            reshape();
            QWindow* native = window_->windowHandle();
            if (native && native != exposed_) {
                native->installEventFilter(this);
                exposed_ = native;
            }
            set_again_ = true;
        } else if (event->type() == QEvent::UpdateRequest) {
            reshape();
        }
    } else if (watched == exposed_ && event->type() == QEvent::Expose && set_again_ &&
               exposed_->isExposed()) {
        // A window manager that frames the window may read its input shape only when told of
        // a change (openbox copies it to the frame then): once it shows, both are set again.
        set_again_ = false;
        set_ = false;
        reshape();
    }
    return false;
}

bool SeeThrough::stand_ins_active() const {
    if (stand_ins_.empty()) return false;
    for (const auto& stand_in : stand_ins_)
        if (!stand_in || !stand_in->active()) return false;
    return true;
}

void SeeThrough::reshape() {
    // Before the native window exists there is nothing to shape; Show comes once it does.
    if (!window_->testAttribute(Qt::WA_WState_Created)) return;
    QRegion painted, pointer;
    for (Canvas* s : surfaces_) {
        const QPoint at = s->mapTo(window_, QPoint(0, 0));
        pointer += s->pointer_region().translated(at);
        if (!compositor_.running()) painted += s->painted_region().translated(at);
    }
    std::optional<QRegion> shown;
    if (!compositor_.running()) shown = painted;
    if (!set_ || shown != shown_) platform::set_shown_area(window_, shown);
    if (!set_ || pointer != pointer_) platform::set_pointer_area(window_, pointer, !set_);
    for (const auto& stand_in : stand_ins_)
        if (stand_in) stand_in->set_active(shown.has_value());
    shown_ = std::move(shown);
    pointer_ = std::move(pointer);
    set_ = true;
}

}  // namespace overlay
