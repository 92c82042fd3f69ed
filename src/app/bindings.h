#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QEvent;
class QWidget;

namespace app {

// The pointer events a handler can be bound to.
enum class Trigger {
    enter,         // the pointer enters the widget
    leave,         // the pointer leaves the widget
    left_press,    // left button pressed on the widget
    left_motion,   // motion while the left button, pressed on the widget, is held
    left_release,  // the left button, pressed on the widget, released
    right_press,   // right button pressed on the widget
    wheel,         // a wheel event over the widget
};

using Handler = std::function<void(QEvent*)>;

// Connects pointer events of widgets to handlers, in the order they were bound; a widget's
// own behaviour for the event still runs.
class Bindings : public QObject {
    Q_OBJECT
  public:
    explicit Bindings(QObject* parent) : QObject(parent) {}
    void bind(QWidget* widget, Trigger trigger, Handler handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Binding {
        QObject* widget;
        Trigger trigger;
        Handler handler;
    };
    std::vector<Binding> bindings_;
};

// Whether `event` is the event that `trigger` names.
bool matches(Trigger trigger, const QEvent* event);

}  // namespace app
