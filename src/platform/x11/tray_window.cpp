#include "platform/tray_window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/x11/connection.h"

namespace platform {

namespace {

// Qt goes inactive a tenth of a second after the focus has left its windows; past this the
// icon shows all the same, so that a window hidden into the tray never stays without one.
constexpr std::chrono::milliseconds give_up_after{1000};

bool active() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Runs `show` once the program is inactive as of every focus change that the X server has sent
// it: a program gone inactive on time can still have the focus events of the hide before it,
// which make it active again and inactive a tenth of a second later. A marker that the server
// returns to Qt's connection behind them tells when Qt has handled them all.
class InactiveWait final : public QObject, public QAbstractNativeEventFilter {
  public:
    InactiveWait(QObject* owner, xcb_connection_t* c, std::function<void()> show)
        : QObject(owner), c_(c), show_(std::move(show)) {
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_,
                          xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        QCoreApplication::instance()->installNativeEventFilter(this);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] {
            if (!active()) mark();
        });
        QTimer::singleShot(give_up_after, this, [this] { finish(); });
        mark();
    }

    ~InactiveWait() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* marker = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (marker->window != window_) return false;
        // Shown from the event loop, not from inside Qt's handling of an X event.
        if (marker->data.data32[0] == marks_ && !active())
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
        return true;
    }

  private:
    void mark() {
        xcb_client_message_event_t marker{};
        marker.response_type = XCB_CLIENT_MESSAGE;
        marker.format = 32;
        marker.window = window_;
        marker.type = XCB_ATOM_INTEGER;
        marker.data.data32[0] = ++marks_;
        // With no event mask the server sends it to the window's creator: Qt's connection.
        xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&marker));
        xcb_flush(c_);
    }

    void finish() {
        if (auto show = std::exchange(show_, nullptr)) {
            deleteLater();
            show();
        }
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    std::uint32_t marks_ = 0;
    std::function<void()> show_;
};

}  // namespace

void title_tray_windows(const QString& title) {
    // Qt's xcb tray icon is a top-level widget of this name; other platforms have none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            widget->setWindowTitle(title);
}

void when_tray_menus_stay_open(QObject* owner, std::function<void()> show) {
    if (xcb_connection_t* c = x11::connection())
        new InactiveWait(owner, c, std::move(show));
    else
        show();
}

}  // namespace platform
