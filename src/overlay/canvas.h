#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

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
    // The least alpha of every pixel of the frame: where the window system hands the pointer
    // only to pixels of some alpha, the see-through parts are painted at that alpha, which
    // shows as nothing, so that the whole surface takes the pointer. The platform's by default.
    void set_least_alpha(int alpha);
    int least_alpha() const { return least_alpha_; }
    // The painted pixels at the widget's device pixel ratio, rendered when the items changed.
    const QImage& frame();
    // Where the frame is not see-through, in widget coordinates.
    QRegion painted_region();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void changed();
    std::vector<CanvasItem> items_;
    QSize requested_{0, 0};
    QColor key_{Qt::black};
    double opacity_ = 1.0;
    int least_alpha_ = 0;
    // The last drawings painted, newest first, so a drawing that comes back costs nothing.
    struct Painted {
        std::vector<CanvasItem> items;
        QColor key;
        int least_alpha = 0;
        QImage image;
    };
    static constexpr std::size_t kept_frames = 2;
    std::vector<Painted> painted_;
    PaintScratch scratch_;
    LabelMeasure measure_;
    bool dirty_ = true;
};

}  // namespace overlay
