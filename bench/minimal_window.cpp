// The toolkit's floors for the whole-program figures. Without arguments: one frameless
// window with one painted white frame and no text, so it never loads a font. With --fair: what
// any window that shows the timer's digits pays, and nothing more: frameless, on top, taking
// no focus, see-through at 85 %, painting "00:00" in the timer's family (through the same
// stand-in) and size. Both place themselves where the timer does, at the top centre.
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cstring>

namespace {

constexpr const char* digits = "00:00";
constexpr const char* family = "Arial Black";
constexpr const char* family_stand_in = "Roboto Black";
constexpr int points = 52;
constexpr double opacity = 0.85;

class Plain : public QWidget {
  public:
    explicit Plain(bool fair) : fair_(fair) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!fair_) {
            // White, so the frame is told apart from the desktop as the timer's digits are.
            p.fillRect(rect(), Qt::white);
            return;
        }
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, digits);
    }

  private:
    bool fair_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool fair = argc > 1 && std::strcmp(argv[1], "--fair") == 0;
    Plain window(fair);
    window.setWindowTitle("Timer");
    if (fair) {
        QFont::insertSubstitution(family, family_stand_in);
        QFont font(family);
        font.setPointSize(points);
        font.setWeight(QFont::Bold);
        window.setFont(font);
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.setWindowOpacity(opacity);
        window.resize(window.fontMetrics().size(0, digits) + QSize(30, 34));
    } else {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.resize(160, 90);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window.move(area.x() + (area.width() - window.width()) / 2,
                    area.y() + area.height() * 15 / 100);
    }
    window.show();
    return app.exec();
}
