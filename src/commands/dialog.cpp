#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/timer.h"
#include "commands/conversion.h"
#include "commands/dialog_style.h"
#include "platform/taskbar.h"

namespace commands {

namespace {

// The dialog's keys, pressed anywhere in it: Return starts, Escape closes as the close
// control does.
class DialogKeys : public QObject {
    Q_OBJECT
  public:
    DialogKeys(QWidget* dialog, std::function<void()> start)
        : QObject(dialog), dialog_(dialog), start_(std::move(start)) {
        dialog->installEventFilter(this);
        for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                start_();
                return true;
            case Qt::Key_Escape:
                dialog_->close();
                return true;
            default:
                return false;
        }
    }

  private:
    QWidget* dialog_;
    std::function<void()> start_;
};

QFont font_of(const char* family, int points, bool bold) {
    QFont f(family);
    f.setPointSize(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QLabel* unit_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("unit");
    label->setFont(font_of(dialog_style::unit_family, dialog_style::unit_points, false));
    return label;
}

QLineEdit* field(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(font_of(dialog_style::field_family, dialog_style::field_points, true));
    e->setFrame(false);  // flat
    e->setAlignment(Qt::AlignCenter);
    e->setText(dialog_style::initial_text);
    // Three average characters wide, as a display width only: any length can be typed.
    const QFontMetrics fm(e->font());
    const QMargins m = e->textMargins();
    e->setFixedWidth(fm.averageCharWidth() * dialog_style::field_chars + m.left() + m.right() + 4);
    return e;
}

QLabel* colon(QWidget* parent) {
    auto* label = new QLabel(":", parent);
    label->setObjectName("colon");
    label->setFont(font_of(dialog_style::field_family, dialog_style::field_points, false));
    return label;
}

}  // namespace

}  // namespace commands

void FloatingTimer::_open_custom_input() {
    using namespace commands;
    // A window of its own that belongs to the overlay (it goes when the overlay goes), but is
    // neither transient for it nor modal: it stays on screen while the overlay is hidden.
    // Its size is fixed, so the title bar offers no maximize button; nor a minimize button
    // where the minimised dialog would have no taskbar button to come back from.
    Qt::WindowFlags flags = Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (platform::owned_windows_can_minimise()) flags |= Qt::WindowMinimizeButtonHint;
    auto* popup = new QWidget(root, flags);
    popup->setObjectName("custom_input");
    popup->setWindowTitle(dialog_style::title);
    popup->setFixedSize(dialog_style::width, dialog_style::height);
    popup->setStyleSheet(dialog_style::sheet);
    popup->setAttribute(Qt::WA_StyledBackground);
    // The window itself holds the focus at first, so no field is focused or selected.
    popup->setFocusPolicy(Qt::StrongFocus);
    // Closed by its close control, the dialog is gone; hidden only, every one would stay.
    popup->setAttribute(Qt::WA_DeleteOnClose);

    auto* outer = new QGridLayout(popup);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget(popup);
    box->setObjectName("box");
    outer->addWidget(box, 0, 0, Qt::AlignCenter);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const auto padded = [](QWidget* w, int left, int right) {
        w->setContentsMargins(0, 0, 0, 0);
        auto* cell = new QWidget(w->parentWidget());
        cell->setObjectName("cell");
        auto* l = new QHBoxLayout(cell);
        l->setContentsMargins(left, 0, right, 0);
        l->addWidget(w);
        return cell;
    };

    // Column by column, each field filled right after it is made.
    grid->addWidget(unit_label("시", box), 0, 0, Qt::AlignCenter);
    QLineEdit* e_h = field("e_h", box);
    grid->addWidget(padded(e_h, 3, 3), 1, 0, Qt::AlignCenter);
    grid->addWidget(colon(box), 1, 1, Qt::AlignCenter);
    grid->addWidget(unit_label("분", box), 0, 2, Qt::AlignCenter);
    QLineEdit* e_m = field("e_m", box);
    grid->addWidget(padded(e_m, 3, 3), 1, 2, Qt::AlignCenter);
    grid->addWidget(colon(box), 1, 3, Qt::AlignCenter);
    grid->addWidget(unit_label("초", box), 0, 4, Qt::AlignCenter);
    QLineEdit* e_s = field("e_s", box);
    grid->addWidget(padded(e_s, 3, 3), 1, 4, Qt::AlignCenter);
    auto* start = new QPushButton(dialog_style::start_text, box);
    start->setObjectName("start");
    start->setFont(font_of(dialog_style::unit_family, dialog_style::button_points, true));
    start->setFlat(true);
    start->setCursor(Qt::PointingHandCursor);
    start->setFixedWidth(
        QFontMetrics(start->font()).averageCharWidth() * dialog_style::button_chars + 16);
    grid->addWidget(padded(start, 10, 0), 1, 5, Qt::AlignCenter);
    e_h->setAccessibleName("시");
    e_m->setAccessibleName("분");
    e_s->setAccessibleName("초");

    QWidget::setTabOrder(e_h, e_m);
    QWidget::setTabOrder(e_m, e_s);
    QWidget::setTabOrder(e_s, start);

    QPointer<QWidget> dialog(popup);
    const auto on_start = [this, dialog, e_h, e_m, e_s] {
        if (!dialog) return;
        // A field is read only when every field before it converted.
        const auto hours = field_value(e_h->text());
        if (!hours) return;
        const auto minutes = field_value(e_m->text());
        if (!minutes) return;
        const auto seconds = field_value(e_s->text());
        if (!seconds) return;
        const auto total = total_seconds(*hours, *minutes, *seconds);
        if (!total || *total <= 0) return;
        // The dialog goes first (its deletion waits until its own event is done), then the
        // countdown starts.
        dialog->hide();
        dialog->deleteLater();
        _start(*total);
    };
    QObject::connect(start, &QPushButton::clicked, popup, on_start);
    new DialogKeys(popup, on_start);

    popup->setFocus();
    popup->show();
}

#include "dialog.moc"
