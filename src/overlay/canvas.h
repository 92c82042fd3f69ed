#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "overlay/items.h"
#include "overlay/paint.h"
#include "overlay/sizing.h"

namespace overlay {

// A drawing surface: a list of items that it paints on a see-through background.
class Canvas : public QWidget {
    Q_OBJECT

  public:
    explicit Canvas(QWidget* parent = nullptr);

    const std::vector<CanvasItem>& items() const { return items_; }
    void delete_all();
    void create_text(QPoint at, const QString& text, const Font& font, const QString& fill,
                     const QStringList& tags = {});
    void create_oval(QRect box, const QString& fill);

    // The size the surface asks its layout for (a width of 0 asks for none).
    void set_requested_size(QSize size);
    QSize requested_size() const { return requested_; }
    QSize sizeHint() const override { return requested_; }
    QSize minimumSizeHint() const override { return requested_; }

    // The box a plain label would ask for to show `text` in `font`.
    QSize measure(const QString& text, const Font& font) { return measure_(text, font); }

    void set_key_color(const QColor& key);
    // How opaque the surface paints its frame onto the window (1 is as painted).
    void set_opacity(double opacity);
    double opacity() const { return opacity_; }
    // The least alpha of the pixels where the surface takes the pointer: where the window
    // system hands the pointer only to pixels of some alpha, the see-through parts there are
    // painted at that alpha, which shows as nothing. The platform's by default.
    void set_least_alpha(int alpha);
    int least_alpha() const { return least_alpha_; }
    // Where the surface takes the pointer: its painted pixels grown by `margin` pixels each
    // way, so that the pointer does not drop through a gap between two strokes; or, with
    // `whole_surface`, all of it.
    static constexpr int whole_surface = -1;
    void set_pointer_margin(int margin);
    int pointer_margin() const { return pointer_margin_; }
    // The least alpha of a pixel that counts as painted where the window is shaped to its
    // painted pixels.
    void set_least_shown(int alpha);
    // The painted pixels at the widget's device pixel ratio, rendered when the items changed.
    const QImage& frame();
    // Where the frame is painted (of alpha at least the least shown), in widget coordinates.
    QRegion painted_region();
    // Where the surface takes the pointer, in widget coordinates.
    QRegion pointer_region();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void changed();
    std::vector<CanvasItem> items_;
    QSize requested_{0, 0};
    QColor key_{Qt::black};
    double opacity_ = 1.0;
    int least_alpha_ = 0;
    int pointer_margin_ = 0;
    int least_shown_ = default_least_shown;
    // The last drawings painted, newest first, so a drawing that comes back costs nothing;
    // each keeps its areas once they were asked for.
    struct Painted {
        std::vector<CanvasItem> items;
        QColor key;
        int least_alpha = 0;
        int pointer_margin = 0;
        QImage image;
        std::optional<QRegion> painted;
        std::optional<QRegion> pointer;
    };
    // Half-covered edge pixels count as painted, so the outline's soft edge stays whole.
    static constexpr int default_least_shown = 0x80;
    static constexpr std::size_t kept_frames = 2;
    std::vector<Painted> painted_;
    PaintScratch scratch_;
    LabelMeasure measure_;
    bool dirty_ = true;
};

}  // namespace overlay
