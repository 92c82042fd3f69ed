#include "overlay/see_through.h"

#include <QEvent>
#include <QWidget>

#include "overlay/canvas.h"
#include "platform/window_shape.h"

namespace overlay {

SeeThrough::SeeThrough(QWidget* window, std::vector<Canvas*> surfaces)
    : QObject(window), window_(window), surfaces_(std::move(surfaces)) {
    window_->installEventFilter(this);
    // Nothing else may repaint the window for a long while: without a compositor its
    // transparent pixels show black until the shape covers them.
    connect(&compositor_, &platform::CompositorProbe::changed, this, [this] {
        reshape();
        window_->update();
    });
}

bool SeeThrough::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    // Show comes once the native window exists and before Qt maps it: the first frame on
    // screen is already shaped. Later, the shape is settled just before the window repaints.
    if (event->type() == QEvent::Show || event->type() == QEvent::UpdateRequest) reshape();
    return false;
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
    if (!set_ || pointer != pointer_) platform::set_pointer_area(window_, pointer);
    shown_ = std::move(shown);
    pointer_ = std::move(pointer);
    set_ = true;
}

}  // namespace overlay
