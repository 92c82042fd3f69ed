#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <optional>
#include <vector>

#include "platform/compositor.h"
#include "platform/pointer_stand_in.h"

class QWidget;
class QWindow;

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
    // Whether the surfaces that take the pointer all over have an input-only window standing
    // in for them, as where the window takes it only where it shows.
    bool stand_ins_active() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reshape();
    QWidget* window_;
    std::vector<Canvas*> surfaces_;
    platform::CompositorProbe compositor_;
    bool set_ = false;           // whether the window's native areas are ours yet
    QPointer<QWindow> exposed_;  // the native window, heard of when it shows
    bool set_again_ = false;     // once it shows after a Show
    std::optional<QRegion> shown_;
    QRegion pointer_;
    std::vector<QPointer<platform::PointerStandIn>> stand_ins_;  // each its surface's own
};

}  // namespace overlay
