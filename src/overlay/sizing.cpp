#include "overlay/sizing.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

namespace overlay {

namespace {

// A label lays out plain text left-aligned with tabs expanded (it drops its vertical
// centring to measure), in a box wider and taller than any line; with no margin, indent or
// frame, as a new label has, its size is that layout's box.
constexpr int label_flags = Qt::AlignLeft | Qt::TextExpandTabs;
constexpr int label_room = 2000;

}  // namespace

QSize LabelMeasure::operator()(const QString& text, const Font& font) {
    if (font_ != font) {
        // Resolved as a label resolves the font it is given: what `font` leaves open comes
        // from the application's font for labels.
        metrics_.emplace(qfont(font).resolve(QApplication::font("QLabel")));
        font_ = font;
        text_.clear();
        size_ = {};
    }
    if (size_.isEmpty() || text != text_) {
        size_ = metrics_->boundingRect(0, 0, label_room, label_room, label_flags, text).size();
        text_ = text;
    }
    return size_;
}

QSize label_measure(const QString& text, const Font& font) {
    return LabelMeasure{}(text, font);
}

void fit_window(QWidget* changed) {
    // The layouts hear of a new requested size only through a posted event; settle them now.
    QWidget* w = changed;
    for (; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
    if (w && w->layout()) w->layout()->activate();
}

}  // namespace overlay
