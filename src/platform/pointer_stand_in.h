#pragma once

#include <QObject>

#include <memory>

class QWidget;

// A part of a window that must take the pointer where the window shows nothing, on a window
// system that hands a window the pointer only where it shows: X11 without a compositor, where
// the input shape cannot reach past the bounding shape. An input-only window stands in over
// the part, just above the window, and hands the part its presses, motions and releases, and
// the window its crossings, as Qt's own events. Defined by x11/pointer_stand_in.cpp, or
// none/pointer_stand_in.cpp where a window takes the pointer wherever its input area says.
namespace platform {

class PointerStandIn : public QObject {
    Q_OBJECT
  public:
    // Follows `part` (a widget inside a top-level window) wherever it goes.
    explicit PointerStandIn(QWidget* part);
    ~PointerStandIn() override;

    // Whether the part needs it now: only while the window is shaped to what it shows.
    void set_active(bool active);
    bool active() const { return active_; }

  private:
    struct Native;
    std::unique_ptr<Native> native_;
    bool active_ = false;
};

}  // namespace platform
