// The compositor watch on a real X server: an Xvfb of the test's own, where the test itself
// claims and releases _NET_WM_CM_S0 as a compositing manager would, and the probe must follow.
// A program of its own, since the other unit tests run on Qt's offscreen platform.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/compositor.h"

namespace {

std::string display_name;

// Xvfb on a display number that it finds free itself, heard only on its local socket.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
};

std::optional<Xvfb> start_xvfb() {
    int ready[2];
    if (pipe(ready) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "320x240x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return std::nullopt;
    }
    // Xvfb writes its display number once it takes clients.
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return Xvfb{pid, ":" + number};
}

// A compositing manager as far as the probe can tell: a client of its own that owns the
// selection through a window of its own.
class Claimant {
  public:
    Claimant() : c_(xcb_connect(display_name.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        selection_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(atom);
    }
    ~Claimant() { disconnect(); }

    bool connected() const { return c_ && !xcb_connection_has_error(c_); }
    void claim() { set_owner(window_); }
    void release() { set_owner(XCB_NONE); }
    void destroy_window() {
        xcb_destroy_window(c_, window_);
        sync();
    }
    void disconnect() {
        if (c_) xcb_disconnect(c_);
        c_ = nullptr;
    }

  private:
    void set_owner(xcb_window_t owner) {
        xcb_set_selection_owner(c_, owner, selection_, XCB_CURRENT_TIME);
        sync();
    }
    // A round trip: the server has done everything asked before it answers.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
};

// What the probe has told, in order.
struct Heard {
    explicit Heard(platform::CompositorProbe& probe) : probe(probe) {
        QObject::connect(&probe, &platform::CompositorProbe::changed,
                         [this](bool running) { changes.push_back(running); });
    }
    // Runs the event loop until the probe says `running`, for a few seconds at most.
    bool wait_for(bool running) {
        const QDeadlineTimer deadline(10000);
        while (probe.running() != running && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return probe.running() == running;
    }
    platform::CompositorProbe& probe;
    std::vector<bool> changes;
};

TEST(CompositorWatch, FollowsAClaimOfTheSelectionAndEachWayOfLettingItGo) {
    // A compositing manager may give the selection up, lose its window, or end.
    struct Release {
        const char* name;
        void (Claimant::*let_go)();
    };
    for (const Release& way : {Release{"owner set to none", &Claimant::release},
                               Release{"window destroyed", &Claimant::destroy_window},
                               Release{"client gone", &Claimant::disconnect}}) {
        platform::CompositorProbe probe;
        Heard heard(probe);
        EXPECT_FALSE(probe.running()) << way.name;
        Claimant compositor;
        ASSERT_TRUE(compositor.connected()) << way.name;
        compositor.claim();
        EXPECT_TRUE(heard.wait_for(true)) << way.name;
        (compositor.*way.let_go)();
        EXPECT_TRUE(heard.wait_for(false)) << way.name;
        EXPECT_EQ(heard.changes, (std::vector<bool>{true, false})) << way.name;
    }
}

TEST(CompositorWatch, AProbeMadeWhileTheSelectionIsOwnedKnowsAtOnce) {
    Claimant compositor;
    ASSERT_TRUE(compositor.connected());
    compositor.claim();
    platform::CompositorProbe probe;
    Heard heard(probe);
    EXPECT_TRUE(probe.running());
    // And it still follows: the compositor that it found ends.
    compositor.disconnect();
    EXPECT_TRUE(heard.wait_for(false));
    EXPECT_EQ(heard.changes, (std::vector<bool>{false}));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const std::optional<Xvfb> server = start_xvfb();
    if (!server) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    display_name = server->display;
    setenv("DISPLAY", display_name.c_str(), 1);
    int status = 1;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    kill(server->pid, SIGTERM);
    waitpid(server->pid, nullptr, 0);
    return status;
}
