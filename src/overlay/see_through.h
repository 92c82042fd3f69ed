#pragma once

#include <QObject>
#include <QRegion>

#include <vector>

#include "platform/x11.h"

class QWidget;

namespace overlay {

class Canvas;

// Keeps the window see-through wherever nothing is painted. A compositor blends the
// per-pixel alpha; without one the window is shaped to its painted pixels instead, which
// also lets the pointer through the see-through parts. It follows a compositor that starts
// or stops while the window shows.
class SeeThrough : public QObject {
  public:
    SeeThrough(QWidget* window, std::vector<Canvas*> surfaces);
    // Whether the window is shaped (no compositor runs).
    bool shaped() const { return shaped_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reshape();
    QWidget* window_;
    std::vector<Canvas*> surfaces_;
    platform::x11::CompositorProbe compositor_;
    bool shaped_ = false;
    QRegion mask_;
};

}  // namespace overlay
