/*
 * Tests the portal colour scheme parser on hand-built messages, and the watcher against a
 * dbus-daemon started for each of its tests. FakePortal answers Read and sends SettingChanged on
 * that private bus, while Watched collects the watcher's reports through a queue. The test thread
 * drives both through pumpUntil, which runs a queued report or else lets the portal handle its
 * messages, so the portal and the collected reports stay on one thread. Each test declares the bus
 * first, because portal and watcher connect to it and have to be gone before it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DesktopColorScheme.hpp"
#include "PortalColorScheme.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/HangBound.hpp"

// POSIX leaves this declaration to the program; PrivateBus hands the environment on to the daemon.
extern char** environ;

namespace {

using Platform::ColorScheme;

// A started bus on one end of a socket pair, no daemon behind it: enough to build and
// seal messages for the parser.
class MessageFactory {
  public:
    MessageFactory() {
        int ends[2];
        // A bus needs a connected descriptor to start. The other end stays open in m_peer, so the
        // bus does not see a hang-up.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0)
            throw std::runtime_error("socketpair");
        m_peer = ends[1];
        // sd_bus_set_fd hands ends[0] over to the bus, so only m_peer is left for the destructor
        // to close.
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_fd(m_bus, ends[0], ends[0]) < 0 || sd_bus_start(m_bus) < 0)
            throw std::runtime_error("sd_bus_start");
    }
    ~MessageFactory() {
        sd_bus_close_unref(m_bus);
        ::close(m_peer);
    }

    /// A sealed signal whose body `append` wrote, ready to be read from its start.
    template <class Append>
    sd_bus_message* make(Append append) {
        sd_bus_message* message = nullptr;
        // sd-bus demands a well-formed path, interface and member; these are short ones that meet
        // its rules.
        if (sd_bus_message_new_signal(m_bus, &message, "/t", "t.T", "S") < 0)
            throw std::runtime_error("new signal");
        // A message can be read only once it is sealed. D-Bus serial numbers must not be zero, so
        // the cookie is raised before its first use. Rewinding with 1 goes back to the start of
        // the whole body, not just of the current container.
        if (append(message) < 0 || sd_bus_message_seal(message, ++m_cookie, 0) < 0 ||
            sd_bus_message_rewind(message, 1) < 0)
            throw std::runtime_error("message body");
        // The caller owns this reference and has to release it.
        return message;
    }

  private:
    sd_bus* m_bus = nullptr;
    int m_peer = -1;
    std::uint64_t m_cookie = 0;
};

TEST(PortalColorScheme, ValuesAndTheVariantShapesThePortalSends) {
    MessageFactory factory;
    struct Case {
        const char* shape;
        // Writes the body; a negative result makes the factory throw.
        std::function<int(sd_bus_message*)> append;
        ColorScheme expected;
    };
    // In sd_bus_message_append each "v" is followed by the signature of its content, so "v", "v",
    // "u", 1u is a number inside two variants. The table expects 1 to be dark and other unsigned
    // numbers light, at whatever width; 2^32+1 would pass for 1 if it were cut to 32 bits. Signed
    // numbers, booleans, strings, arrays, bare numbers and five nested variants are expected to be
    // unknown.
    const std::vector<Case> cases = {
        {"v(u) 1", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "u", 1u); },
         ColorScheme::dark},
        {"v(u) 0", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "u", 0u); },
         ColorScheme::light},
        {"v(u) 2", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "u", 2u); },
         ColorScheme::light},
        {"v(v(u)) 1", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "v", "u", 1u); },
         ColorScheme::dark},
        {"v(v(u)) 2", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "v", "u", 2u); },
         ColorScheme::light},
        {"v(y) 1", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "y", std::uint8_t{1}); },
         ColorScheme::dark},
        {"v(t) 1", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "t", std::uint64_t{1}); },
         ColorScheme::dark},
        {"v(t) 2^32+1",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "t", (std::uint64_t{1} << 32) + 1); },
         ColorScheme::light},
        {"v(s)", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "s", "dark"); },
         ColorScheme::unknown},
        {"v(i) 1", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "i", 1); },
         ColorScheme::unknown},
        {"v(b) true", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "b", 1); },
         ColorScheme::unknown},
        {"v(v(s))", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "v", "s", "1"); },
         ColorScheme::unknown},
        {"u 1 outside a variant", [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 1u); },
         ColorScheme::unknown},
        {"v(au) [1]", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "au", 1, 1u); },
         ColorScheme::unknown},
        {"v(v(v(v(v(u))))) 1, deeper than any portal",
         [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "v", "v", "v", "v", "u", 1u); },
         ColorScheme::unknown},
        {"no value", [](sd_bus_message*) { return 0; }, ColorScheme::unknown},
    };
    for (const auto& c : cases) {
        sd_bus_message* message = factory.make(c.append);
        EXPECT_EQ(Platform::parsePortalColorScheme(message), c.expected) << c.shape;
        sd_bus_message_unref(message);
    }
}

// A dbus-daemon of the test's own, with no service to activate: a name is on it only
// while the test serves it.
class PrivateBus {
  public:
    PrivateBus() {
        const std::string config = (m_dir.path() / "bus.conf").string();
        // The stream is a temporary, closed at the end of the statement, so the configuration is
        // written out before the daemon reads it.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << (m_dir.path() / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        // Close-on-exec keeps both original ends out of the daemon.
        if (::pipe2(out, O_CLOEXEC) < 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Makes the write end descriptor 3, the one --print-address=3 names. A copy made by dup2
        // lacks the close-on-exec flag, so it survives into the daemon.
        posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        const std::string configArg = "--config-file=" + config;
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
        // posix_spawnp returns the error number itself instead of setting errno.
        const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ);
        // The parent's write end is closed next as well. Left open, it would keep the reading loop
        // below from seeing end of file when the daemon fails.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("dbus-daemon does not start");
        }
        // The daemon prints its address once it listens; end of file means it failed.
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
        ::close(out[0]);
        if (m_address.empty()) throw std::runtime_error("dbus-daemon gave no address");
    }
    // Waits for the daemon to exit, so it neither outlives the test nor stays behind as a zombie.
    ~PrivateBus() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& address() const { return m_address; }

  private:
    PlatformTest::TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_address;
};

// The desktop portal's Settings interface, served on the test's thread: the test pumps
// it while it waits.
class FakePortal {
  public:
    // How Read is answered: with the scheme, with the portal's NotFound error, or not at all.
    enum class Answer { value, notFound, never };

    FakePortal(const std::string& address, std::uint32_t scheme, Answer answer = Answer::value)
        : m_scheme(scheme), m_answer(answer) {
        // Being a bus client makes sd-bus send the Hello call that a daemon expects before
        // anything else.
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0)
            throw std::runtime_error("the fake portal reaches no bus");
        // The object is registered before the name is requested, so Read is in place by the time
        // anyone can address the portal by name.
        if (sd_bus_add_object_vtable(m_bus, &m_slot, "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.Settings", kVtable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", 0) < 0)
            throw std::runtime_error("the fake portal cannot take its name");
    }
    ~FakePortal() {
        sd_bus_slot_unref(m_slot);
        // Sends what is still queued before the connection closes.
        sd_bus_flush_close_unref(m_bus);
    }

    /// Handles what has arrived, waiting up to `wait` for more.
    void pump(std::chrono::milliseconds wait) {
        // sd_bus_process does one step per call and returns 0 when nothing is left to handle.
        while (sd_bus_process(m_bus, nullptr) > 0) {
        }
        // sd_bus_wait counts in microseconds: 10 ms becomes 10000.
        sd_bus_wait(m_bus, static_cast<std::uint64_t>(wait.count()) * 1000);
    }

    template <class... Value>
    void announce(const char* group, const char* key, const char* type, Value... value) {
        // The ASSERT macros return from the function they stand in, so announce has to return
        // void, and a failure here ends announce but not the calling test.
        sd_bus_message* signal = nullptr;
        ASSERT_GE(sd_bus_message_new_signal(m_bus, &signal, "/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.Settings", "SettingChanged"),
                  0);
        // The "v" in "ssv" takes type as the signature of its content, then the value.
        ASSERT_GE(sd_bus_message_append(signal, "ssv", group, key, type, value...), 0);
        ASSERT_GE(sd_bus_send(m_bus, signal, nullptr), 0);
        sd_bus_message_unref(signal);
        // Sends the signal now, without waiting for the next pump.
        sd_bus_flush(m_bus);
    }

    bool asked() const { return m_asked; }

  private:
    // sd-bus takes a plain function pointer, hence static; userdata is the this pointer given to
    // sd_bus_add_object_vtable.
    static int read(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakePortal*>(userdata);
        // Set before any answer is chosen, so asked() turns true even when Read is left
        // unanswered.
        self->m_asked = true;
        const char* group = nullptr;
        const char* key = nullptr;
        // Checks that the call carries two strings. The answer does not depend on what they say.
        if (sd_bus_message_read(call, "ss", &group, &key) < 0) return -EINVAL;
        switch (self->m_answer) {
            case Answer::value:
                // The portal wraps the setting's own variant in the variant Read returns.
                return sd_bus_reply_method_return(call, "v", "v", "u", self->m_scheme);
            case Answer::notFound:
                return sd_bus_reply_method_errorf(call, "org.freedesktop.portal.Error.NotFound",
                                                  "Requested setting not found");
            case Answer::never:
                return 1;  // handled, and left unanswered
        }
        return 0;
    }

    // sd-bus keeps referring to this table after registration, so it needs static storage. The
    // unprivileged flag lets any client call Read; without it sd-bus would check the caller's
    // credentials first.
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Read", "ss", "v", &FakePortal::read, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    std::uint32_t m_scheme;
    Answer m_answer;
    bool m_asked = false;
};

struct Report {
    ColorScheme scheme;
    // Expected to be empty when the portal gave the scheme, and to hold the reason when the scheme
    // is unknown.
    std::string why;
};

// Runs the watcher's posted reports on the test thread, pumping the portal (if any)
// until `done` holds. The limit only turns a hang into a failure.
template <class Done>
bool pumpUntil(ZelkorTest::QueueExecutor& executor, FakePortal* portal, Done done) {
    const auto limit = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Returns to done after each report, so the loop stops at the first one that satisfies it
        // and leaves later ones in the queue.
        if (executor.runOne()) continue;
        // The portal lives on this thread, so it can answer only while it is pumped; pumping also
        // waits, which keeps the loop from spinning.
        if (portal)
            portal->pump(std::chrono::milliseconds(10));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A watcher on `address` whose reports the test collects on its own thread.
struct Watched {
    // The callback captures this, so a Watched has to stay where it was built.
    explicit Watched(const std::string& address)
        : watcher(
              std::in_place, executor,
              [this](ColorScheme scheme, const std::string& why) {
                  reports.push_back({scheme, why});
              },
              address) {}

    bool waitFor(FakePortal* portal, const std::function<bool()>& done) {
        return pumpUntil(executor, portal, done);
    }
    /// Stops the watcher, then runs whatever it posted before it stopped.
    void stop() {
        watcher.reset();
        while (executor.runOne()) {
        }
    }
    std::vector<ColorScheme> schemes() const {
        std::vector<ColorScheme> out;
        for (const auto& r : reports) out.push_back(r.scheme);
        return out;
    }

    // The order matters: watcher comes last, so it is built when executor and reports exist and
    // destroyed while they still do.
    ZelkorTest::QueueExecutor executor;
    std::vector<Report> reports;
    std::optional<Platform::DesktopColorSchemeWatcher> watcher;
};

TEST(DesktopColorSchemeWatcher, ReportsThePortalsAnswerThenEachChangeOfTheColorScheme) {
    PrivateBus bus;
    FakePortal portal(bus.address(), 1);
    Watched watched(bus.address());
    const auto& reports = watched.reports;

    ASSERT_TRUE(watched.waitFor(&portal, [&] { return !reports.empty(); }));
    EXPECT_EQ(reports.front().scheme, ColorScheme::dark);
    EXPECT_EQ(reports.front().why, "");

    // Only a change of this very setting counts, and only as a number; the same scheme
    // again is no change.
    portal.announce("org.freedesktop.appearance", "accent-color", "u", 0u);
    portal.announce("org.gnome.desktop.interface", "color-scheme", "u", 0u);
    portal.announce("org.freedesktop.appearance", "color-scheme", "s", "prefer-light");
    portal.announce("org.freedesktop.appearance", "color-scheme", "u", 1u);
    // Signals from one sender arrive in order, so this is the first that should add a report. Had
    // one of the four before it counted, the final comparison would show an extra entry.
    portal.announce("org.freedesktop.appearance", "color-scheme", "u", 2u);
    ASSERT_TRUE(watched.waitFor(&portal, [&] { return reports.size() >= 2; }));
    // 0 means light just as 2 does, so it should add nothing; the 1 after it brings the third
    // report.
    portal.announce("org.freedesktop.appearance", "color-scheme", "u", 0u);
    portal.announce("org.freedesktop.appearance", "color-scheme", "u", 1u);
    ASSERT_TRUE(watched.waitFor(&portal, [&] { return reports.size() >= 3; }));
    EXPECT_EQ(watched.schemes(), (std::vector{ColorScheme::dark, ColorScheme::light, ColorScheme::dark}));
}

TEST(DesktopColorSchemeWatcher, UnknownWithTheReasonWhenNoPortalAnswers) {
    PrivateBus bus;
    struct Case {
        const char* what;
        bool portal;
        std::string address;
    };
    for (const Case& c : {Case{"no portal on the bus", false, bus.address()},
                          Case{"a portal without the setting", true, bus.address()},
                          Case{"no bus at all", false, "unix:path=/nonexistent/bus"}}) {
        // Declared before watched, so the portal is still there while the watcher shuts down.
        std::optional<FakePortal> portal;
        // The name is on the bus, but Read is answered with NotFound, unlike the first case, where
        // nobody owns the name.
        if (c.portal) portal.emplace(bus.address(), 1, FakePortal::Answer::notFound);
        Watched watched(c.address);
        ASSERT_TRUE(watched.waitFor(portal ? &*portal : nullptr, [&] { return !watched.reports.empty(); }))
            << c.what;
        // Stopping runs what is still queued, so a second report would show in the count below.
        watched.stop();
        ASSERT_EQ(watched.reports.size(), 1u) << c.what;
        EXPECT_EQ(watched.reports[0].scheme, ColorScheme::unknown) << c.what;
        EXPECT_NE(watched.reports[0].why, "") << c.what;
    }
}

TEST(DesktopColorSchemeWatcher, StopsWhileTheReadIsUnansweredAndReportsNothingThen) {
    PrivateBus bus;
    FakePortal portal(bus.address(), 1, FakePortal::Answer::never);
    Watched watched(bus.address());
    // Waits until Read has reached the portal, so the stop falls in the middle of a call without
    // an answer.
    ASSERT_TRUE(watched.waitFor(&portal, [&] { return portal.asked(); }));
    watched.stop();
    // The streamed text is evaluated only when the check fails, so reports[0] exists whenever it
    // is read.
    EXPECT_TRUE(watched.reports.empty()) << "stopping is no answer: " << watched.reports[0].why;
}

}  // namespace
