#include <QApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fonts.h"
#include "app/one_timer.h"
#include "app/timer.h"
#include "platform/heap.h"
#include "platform/instance.h"
#include "platform/scheduler.h"
#include "platform/session.h"
#include "tray/tray.h"

namespace {

constexpr int pixmap_cache_kb = 0;

// Until the window system is up, Qt's own complaints are held back: a failed start-up is
// reported as one line, and the process ends with status 1 instead of aborting.
std::string held_warning;

void start_up_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const std::string why = held_warning.empty() ? message.toStdString() : held_warning;
        std::fprintf(stderr, "floating-timer: cannot start: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type != QtDebugMsg && type != QtInfoMsg && held_warning.empty())
        held_warning = message.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    platform::keep_heap_steady();
    platform::choose_platform();
    const QtMessageHandler default_handler = qInstallMessageHandler(start_up_messages);
    // Arguments are ignored, Qt's own options (-platform, -geometry, ...) too: Qt hears only the
    // program's name. Qt's environment variables still choose for it.
    char fallback_name[] = "floating-timer";
    char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication app(qt_argc, qt_argv);
    // The desktop entry's name (the Wayland app id) and its clock face, also when the program
    // runs from the build tree: the dialog and any task entry show them.
    QGuiApplication::setDesktopFileName("floating-timer");
    QIcon clock_face;
    for (int px : {16, 24, 32, 48, 64, 128, 256})
        clock_face.addFile(QString(":/icons/clock-%1.png").arg(px), QSize(px, px));
    QGuiApplication::setWindowIcon(clock_face);
    app::install_font_stand_ins();
    qInstallMessageHandler(default_handler);
    held_warning.clear();
    // The program ends when its window is destroyed, not when a dialog is the last one left.
    QApplication::setQuitOnLastWindowClosed(false);
    // The style sheets give every painting of a menu new keys in Qt's pixmap cache, so no entry
    // is ever found again and any cache only fills (a bounded one still grew the heap by about
    // 1.5 KB an opening): with none, an afternoon of menus leaves the process as it was.
    QPixmapCache::setCacheLimit(pixmap_cache_kb);

    // One timer per user session: a second start shows the running one and ends.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    app::OneTimer one_timer(platform::meeting_point(app::user_part(env), app::session_place(env)));
    switch (one_timer.claim()) {
        case app::OneTimer::Start::first:
            break;
        case app::OneTimer::Start::handed_over:
            return 0;
        case app::OneTimer::Start::no_answer:
            std::fprintf(stderr, "floating-timer: a timer runs already but does not answer\n");
            return 1;
    }

    platform::EventLoopScheduler scheduler;
    tray::QtTray tray;
    auto* root = new QWidget;
    QObject::connect(root, &QObject::destroyed, &app, [&one_timer, &scheduler] {
        // A start from now on finds no timer and becomes the timer itself; nothing scheduled
        // for the window runs any more.
        one_timer.stop();
        scheduler.cancel_all();
        QCoreApplication::quit();
    });
    FloatingTimer timer(
        root, Services{.scheduler = scheduler,
                       .tray = &tray,
                       .wayland_session = platform::wayland_session(platform::read_session_env())});
    // Answered once the window shows: the answer waits behind the hand-over that shows it, and
    // a quit meanwhile drops both, so the later start looks again and becomes the timer.
    // An installer's request to end is the menu's quit, run from the event loop as a command
    // is; the installer is answered once main is done with the window.
    one_timer.serve(
        [&timer, &scheduler](std::function<void()> answer) {
            timer._on_second_start();
            scheduler.after(platform::Millis(0), std::move(answer));
        },
        [&timer, &scheduler] {
            scheduler.after(platform::Millis(0), [&timer] { timer._quit(); });
        });
    return app.exec();
}
