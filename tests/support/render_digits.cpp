// Paints the digits as the overlay would for given settings and writes the canvas's
// premultiplied pixels, so a desktop test can tell which text the screen shows.
// Usage: render_digits TEXT FAMILY POINTS OUTLINE COLOUR OUT.pam
#include <QApplication>
#include <QWidget>

#include <cstdio>

#include "app/fonts.h"
#include "app/timer.h"
#include "overlay/canvas.h"
#include "pam.h"
#include "virtual_scheduler.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s TEXT FAMILY POINTS OUTLINE COLOUR OUT\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The same stand-ins for missing families as the program.
    app::install_font_stand_ins();
    platform::VirtualScheduler scheduler;
    auto* root = new QWidget;
    FloatingTimer timer(root, Services{scheduler});
    timer.current_font = QString::fromUtf8(argv[2]);
    timer.font_size = std::atoi(argv[3]);
    timer.outline_width = std::atoi(argv[4]);
    timer._current_fg = QString::fromUtf8(argv[5]);
    timer._draw_text(QString::fromUtf8(argv[1]));
    timer.canvas->resize(timer.canvas->requested_size());
    const QImage& frame = timer.canvas->frame();
    if (!write_pam(QString::fromUtf8(argv[6]), frame)) return 1;
    delete root;
    return 0;
}
