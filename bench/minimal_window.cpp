// The toolkit's floor: one frameless window with one painted frame, nothing else. With
// --text the frame also holds one line of text, so the floor includes loading the system's
// font configuration and one font, as any window with text pays. The whole-program figures
// set the timer beside both.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {

class Plain : public QWidget {
  public:
    explicit Plain(bool text) : text_(text) {}

  protected:
    // White, so the first frame is found on screen the same way as the timer's digits.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (text_) p.drawText(rect(), Qt::AlignCenter, "00:00");
    }

  private:
    bool text_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    Plain window(text);
    window.setWindowTitle("Timer");
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(160, 90);
    window.show();
    return app.exec();
}
