#include "overlay/sizing.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace overlay {

namespace {

// A label lays out plain text left-aligned with tabs expanded (it drops its vertical
// centring to measure), in a box wider and taller than any line; with no margin, indent or
// frame, as a new label has, its size is that layout's box.
constexpr int label_flags = Qt::AlignLeft | Qt::TextExpandTabs;
constexpr int label_room = 2000;

}  // namespace

LabelMeasure::LabelMeasure() = default;
LabelMeasure::~LabelMeasure() = default;

QSize LabelMeasure::operator()(const QString& text, const Font& font) {
    if (!device_) device_ = std::make_unique<QWidget>();
    // A font's size in pixels follows the screen's dots per inch, which differ from Qt's
    // default on some platforms (Wayland) and from one primary screen to another.
    const int dpi = device_->logicalDpiY();
    if (font_ != font || dpi != dpi_) {
        // Resolved as a label resolves the font it is given: what `font` leaves open comes
        // from the application's font for labels.
        metrics_.emplace(QFont(qfont(font).resolve(QApplication::font("QLabel")), device_.get()));
        font_ = font;
        dpi_ = dpi;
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

namespace overlay {

int pointer_margin(int points) {
    // The gap between two digits is about a 36th of the size; a 0's hole three times that.
    constexpr int gap_per_point = 36;
    return std::max(1, points / gap_per_point);
}

}  // namespace overlay
