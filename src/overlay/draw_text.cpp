#include "overlay/draw_text.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "app/timer.h"
#include "overlay/ring.h"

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

QString ring_fill(const QString& current_fg, const QString& key) {
    return parse_color(current_fg) == parse_color(key) ? key : QString(ring_color);
}

}  // namespace overlay

void FloatingTimer::_draw_text(const QString& text) {
    canvas->delete_all();
    const overlay::Font font{current_font, font_size, true};
    const QSize measured = overlay::label_measure(text, font);
    const int tw = measured.width() + overlay::pad_width;
    const int th = measured.height() + overlay::pad_height;
    canvas->set_requested_size({tw, th});
    const int cx = tw / 2, cy = th / 2;
    const QString ring = overlay::ring_fill(_current_fg, transparent_color);
    // In the painter's own order, so that it paints the whole ring from one rasterisation.
    for (const QPoint d : overlay::ring_offsets(outline_width))
        canvas->create_text(QPoint(cx, cy) + d, text, font, ring);
    canvas->create_text({cx, cy}, text, font, _current_fg, {overlay::main_tag});
    // Screen readers hear of a change only when the time itself changes, not at each flash.
    if (canvas->accessibleName() != text) canvas->setAccessibleName(text);
    const QRect before = root->geometry();
    overlay::fit_window(canvas);
    _keep_growth_on_screen(before);
}
