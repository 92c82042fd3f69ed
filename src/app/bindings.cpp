#include "app/bindings.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace app {

namespace {

// Qt delivers the second press of a quick pair as a double click instead; it is a press all
// the same, or a second right click would open no menu and a second press start no drag.
bool is_press(const QEvent* event) {
    return event->type() == QEvent::MouseButtonPress ||
           event->type() == QEvent::MouseButtonDblClick;
}

}  // namespace

bool matches(Trigger trigger, const QEvent* event) {
    const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
    switch (trigger) {
        case Trigger::enter:
            return event->type() == QEvent::Enter;
        case Trigger::leave:
            return event->type() == QEvent::Leave;
        case Trigger::left_press:
            return is_press(event) && mouse && mouse->button() == Qt::LeftButton;
        case Trigger::left_motion:
            return event->type() == QEvent::MouseMove && mouse &&
                   (mouse->buttons() & Qt::LeftButton);
        case Trigger::left_release:
            return event->type() == QEvent::MouseButtonRelease && mouse &&
                   mouse->button() == Qt::LeftButton;
        case Trigger::right_press:
            return is_press(event) && mouse && mouse->button() == Qt::RightButton;
        case Trigger::wheel:
            return event->type() == QEvent::Wheel;
    }
    return false;
}

void Bindings::bind(QWidget* widget, Trigger trigger, Handler handler) {
    const bool first = std::none_of(bindings_.begin(), bindings_.end(),
                                    [&](const Binding& b) { return b.widget == widget; });
    bindings_.push_back({widget, trigger, std::move(handler)});
    if (first) {
        widget->installEventFilter(this);
        QObject::connect(widget, &QObject::destroyed, this, [this, widget] {
            std::erase_if(bindings_, [&](const Binding& b) { return b.widget == widget; });
        });
    }
}

bool Bindings::eventFilter(QObject* watched, QEvent* event) {
    // Copy the matching handlers first: a handler may bind or destroy widgets.
    std::vector<Handler> due;
    for (const Binding& b : bindings_)
        if (b.widget == watched && matches(b.trigger, event)) due.push_back(b.handler);
    for (const Handler& h : due) h(event);
    return false;
}

}  // namespace app
