#pragma once

#include <QObject>
#include <QRegion>

#include <vector>

#include "platform/compositor.h"

class QWidget;

namespace overlay {

class Canvas;

// Keeps the window see-through wherever nothing is painted. A compositor blends the
// per-pixel alpha; without one the window is shaped to its painted pixels instead, which
// also lets the pointer through the see-through parts. It follows a compositor that starts
// or stops while the window shows.
class SeeThrough : public QObject {
    Q_OBJECT
  public:
    SeeThrough(QWidget* window, std::vector<Canvas*> surfaces);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reshape();
    QWidget* window_;
    std::vector<Canvas*> surfaces_;
    platform::CompositorProbe compositor_;
    bool shaped_ = false;
    QRegion mask_;
};

}  // namespace overlay
