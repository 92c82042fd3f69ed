#include "overlay/sizing.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace overlay {

QSize label_measure(const QString& text, const Font& font) {
    QLabel label(text);
    label.setFont(qfont(font));
    return label.sizeHint();
}

void fit_window(QWidget* changed) {
    // The layouts hear of a new requested size only through a posted event; settle them now.
    QWidget* w = changed;
    for (; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
    if (w && w->layout()) w->layout()->activate();
}

}  // namespace overlay

namespace overlay {

int pointer_margin(int points) {
    // The gap between two digits is about a 36th of the size; a 0's hole three times that.
    constexpr int gap_per_point = 36;
    return std::max(1, points / gap_per_point);
}

}  // namespace overlay
