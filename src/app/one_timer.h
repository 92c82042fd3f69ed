#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/instance.h"

// One timer per user session: a second start hands over to the running timer and ends.
namespace app {

// Text from the environment as a part of a file's or a local server's name: ASCII letters,
// digits, '.', '_' and '-' as they are, every other byte as '%' and two hex digits; a long one
// as its hash. Never empty, and never holds a '/'.
QString name_part(const QString& text);

// The display or session that the timer shows on: the Wayland display in a Wayland session
// (its X display belongs to it), else the X display without its screen number, else the
// Windows session.
QString session_place(const QProcessEnvironment& env);

// The user, as far as a name needs one where the folder is not the user's own.
QString user_part(const QProcessEnvironment& env);

class OneTimer {
  public:
    enum class Start {
        first,        // no timer runs: this one is the timer
        handed_over,  // the running timer shows itself; this start ends
        no_answer,    // a timer runs but does not answer; this start ends
    };
    // Called for each later start with what to send it back once the timer has shown itself.
    using Show = std::function<void(std::function<void()> answer)>;
    // Called when an installer or uninstaller asks the timer to end. Those that asked are
    // answered once the timer has ended: when this object goes, after the event loop.
    using Quit = std::function<void()>;

    explicit OneTimer(std::optional<platform::MeetingPoint> point);
    ~OneTimer();
    OneTimer(const OneTimer&) = delete;
    OneTimer& operator=(const OneTimer&) = delete;

    // Decides, before the window is built, whether this start is the timer. As the timer it
    // listens from then on, and later starts wait until `serve` answers them.
    Start claim();
    // The timer answers each later start with `show`, and a request to end with `quit`.
    void serve(Show show, Quit quit);
    // Stops answering: later starts no longer find this timer. Those that asked it to end are
    // still answered when this object goes.
    void stop();

    bool listening() const;

  private:
    void listen();
    void request(const QByteArray& line, std::unique_ptr<platform::Reply> reply);

    std::optional<platform::MeetingPoint> point_;
    std::unique_ptr<platform::MeetingServer> server_;
    Show show_;
    Quit quit_;
    std::vector<std::unique_ptr<platform::Reply>> enders_;
};

}  // namespace app
