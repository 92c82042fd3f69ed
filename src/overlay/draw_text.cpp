#include "overlay/draw_text.h"

#include <QWidget>

#include "app/timer.h"
#include "overlay/canvas.h"
#include "overlay/ring.h"
#include "overlay/sizing.h"

void FloatingTimer::_draw_text(const QString& text) {
    canvas->delete_all();
    const overlay::Font font{current_font, font_size, true};
    const QSize measured = canvas->measure(text, font);
    const int tw = measured.width() + overlay::pad_width;
    const int th = measured.height() + overlay::pad_height;
    canvas->set_requested_size({tw, th});
    canvas->set_pointer_margin(overlay::pointer_margin(font_size));
    const int cx = tw / 2, cy = th / 2;
    const QString ring = overlay::ring_fill(_current_fg, transparent_color);
    // In the painter's own order, so that it paints the whole ring from one rasterisation.
    for (const QPoint d : overlay::ring_offsets(outline_width))
        canvas->create_text(QPoint(cx, cy) + d, text, font, ring);
    canvas->create_text({cx, cy}, text, font, _current_fg, {overlay::main_tag});
    // Screen readers hear of a change only when the time itself changes, not at each flash; and
    // only once the window is up (its description is set then), as the first name waits too.
    if (!canvas->accessibleDescription().isEmpty() && canvas->accessibleName() != text)
        canvas->setAccessibleName(text);
    const QRect before = root->geometry();
    overlay::fit_window(canvas);
    _keep_growth_on_screen(before);
}
