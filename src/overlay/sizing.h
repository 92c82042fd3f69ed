#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

#include "overlay/items.h"

class QWidget;

// How big the digits' surface and the window around it are.
namespace overlay {

// The box that a plain label asks for to show `text` in `font`, found as the label finds it
// but without making one: it keeps the metrics of the last font it measured in, so a new text
// in the same font costs one layout of the line and the same text again costs nothing.
class LabelMeasure {
  public:
    LabelMeasure();
    ~LabelMeasure();
    LabelMeasure(const LabelMeasure&) = delete;
    LabelMeasure& operator=(const LabelMeasure&) = delete;
    QSize operator()(const QString& text, const Font& font);

  private:
    // A widget that is never shown, as a new label is, so the fonts are sized for its screen.
    std::unique_ptr<QWidget> device_;
    int dpi_ = 0;
    std::optional<Font> font_;
    std::optional<QFontMetrics> metrics_;
    QString text_;
    QSize size_;
};

// The same, once.
QSize label_measure(const QString& text, const Font& font);

// Lets the window take the size its contents now ask for, at once; its top-left corner stays.
void fit_window(QWidget* changed);

}  // namespace overlay

namespace overlay {

// How far around the strokes of digits of `points` the surface takes the pointer, in pixels:
// enough to bridge the gap between two digits, too little to close the hole of a "0".
int pointer_margin(int points);

}  // namespace overlay
