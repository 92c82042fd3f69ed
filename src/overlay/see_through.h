#pragma once

#include <QObject>
#include <QRegion>

#include <optional>
#include <vector>

#include "platform/compositor.h"

class QWidget;

namespace overlay {

class Canvas;

// Keeps the window see-through wherever nothing is painted, and lets the pointer through
// there. A compositor blends the per-pixel alpha; without one the window is shaped to its
// painted pixels instead. Either way only the surfaces' pointer regions take the pointer. Both
// areas are set before the window is first mapped, so that no frame shows the unshaped
// rectangle, and then again just before a repaint that changes them, once per batch of
// changes. It follows a compositor that starts or stops while the window shows.
class SeeThrough : public QObject {
    Q_OBJECT
  public:
    SeeThrough(QWidget* window, std::vector<Canvas*> surfaces);

    // The areas last set on the window, in its coordinates: where it shows (none: all of it,
    // blended) and where it takes the pointer.
    const std::optional<QRegion>& shown() const { return shown_; }
    const QRegion& pointer() const { return pointer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reshape();
    QWidget* window_;
    std::vector<Canvas*> surfaces_;
    platform::CompositorProbe compositor_;
    bool set_ = false;  // whether the window's native areas are ours yet
    std::optional<QRegion> shown_;
    QRegion pointer_;
};

}  // namespace overlay
