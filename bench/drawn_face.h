#pragma once

#include <QFont>
#include <QFontInfo>
#include <QString>

#include "app/timer.h"

// The face that the digits are drawn with: the family the menu names may be drawn with a
// stand-in or, without one, with fontconfig's fallback, and the benchmarks say which.
inline QString drawn_face(const FloatingTimer& timer) {
    QFont font(timer.current_font);
    font.setBold(true);
    const QFontInfo info(font);
    // "Roboto Black" is a family of its own, whose style is "Black" again.
    if (info.styleName().isEmpty() || info.family().endsWith(info.styleName()))
        return info.family();
    return info.family() + u' ' + info.styleName();
}
