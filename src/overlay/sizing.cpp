#include "overlay/sizing.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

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
