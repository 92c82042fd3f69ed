#pragma once

#include <QObject>

#include <memory>

// Whether the window system blends a window's per-pixel alpha, and when that changes.
// Defined by the window system's folder: x11/compositor.cpp, or none/compositor.cpp where
// every window is composited.
namespace platform {

class CompositorProbe : public QObject {
    Q_OBJECT
  public:
    explicit CompositorProbe(QObject* parent = nullptr);
    ~CompositorProbe() override;
    // Whether a compositor blends the alpha now; where it does not, the see-through parts
    // of a window show as they were painted. Answered without asking the window system.
    bool running() const { return running_; }

  signals:
    void changed(bool running);

  private:
    // What the window system's implementation keeps to hear of changes.
    struct Watch;
    void set_running(bool running) {
        if (running == running_) return;
        running_ = running;
        emit changed(running_);
    }
    std::unique_ptr<Watch> watch_;
    bool running_ = true;
};

}  // namespace platform
