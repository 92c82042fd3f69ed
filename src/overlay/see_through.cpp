#include "overlay/see_through.h"

#include <QEvent>
#include <QWidget>

#include "overlay/canvas.h"

namespace overlay {

SeeThrough::SeeThrough(QWidget* window, std::vector<Canvas*> surfaces)
    : QObject(window), window_(window), surfaces_(std::move(surfaces)) {
    window_->installEventFilter(this);
    // Nothing else may repaint the window for a long while: without a compositor its
    // transparent pixels show black until the shape covers them, and with one the strip
    // takes the pointer only once the shape is gone.
    connect(&compositor_, &platform::CompositorProbe::changed, this, [this] {
        reshape();
        window_->update();
    });
}

bool SeeThrough::eventFilter(QObject* watched, QEvent* event) {
    // The shape is settled just before the window repaints, once per batch of changes.
    if (watched == window_ && event->type() == QEvent::UpdateRequest) reshape();
    return false;
}

void SeeThrough::reshape() {
    if (compositor_.running()) {
        if (shaped_) window_->clearMask();
        shaped_ = false;
        mask_ = {};
        return;
    }
    QRegion region;
    for (Canvas* s : surfaces_)
        region += s->painted_region().translated(s->mapTo(window_, QPoint(0, 0)));
    if (!shaped_ || region != mask_) {
        // An empty mask would mean no shape at all; one pixel off-window keeps it empty.
        window_->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
        mask_ = region;
    }
    shaped_ = true;
}

}  // namespace overlay
