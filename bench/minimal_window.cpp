// The toolkit's floor: one frameless window with one painted frame, nothing else. The
// whole-program figures set the timer beside it.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Plain : public QWidget {
  protected:
    // White, so the first frame is found on screen the same way as the timer's digits.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Plain window;
    window.setWindowTitle("Timer");
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(160, 90);
    window.show();
    return app.exec();
}
