// Gauges plugged in and pulled out: the attach= and detach= schedule of --gauge, what LIST and OPEN
// answer for a detached gauge, and the WATCH connection that hears of each change in order.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "gaugesim/gauge_option.h"
#include "gaugesim/sim_server.h"
#include "gaugesim/socket_path.h"
#include "platform/posix/sim_protocol.h"
#include "test_host.h"

namespace ombrix::gaugesim::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A schedule is written in seconds and kept in milliseconds, so 0.25 becomes 250 and 4.125 becomes
// 4125. How the gauge starts follows from the first step: a first attach means it starts out
// detached, while a first detach or an empty schedule means it starts attached.
TEST(PlugSchedule, AttachAndDetachTakeTurnsInTimeOrder) {
    struct Accepted {
        std::string spec;
        std::vector<PlugStep> steps;
        bool attached_at_start;
    };
    const std::vector<Accepted> accepted = {
        {"pid=17,sn=1", {}, true},
        {"pid=17,sn=1,attach=2", {{milliseconds(2000), true}}, false},
        {"pid=17,sn=1,detach=0.25", {{milliseconds(250), false}}, true},
        // A second attach after a detach: the gauge comes back.
        {"pid=17,sn=1,attach=1.5,detach=3,attach=4.125",
         {{milliseconds(1500), true}, {milliseconds(3000), false}, {milliseconds(4125), true}},
         false},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.spec);
        GaugeConfig config;
        std::string error;
        ASSERT_TRUE(parse_gauge_option(c.spec, config, error)) << error;
        EXPECT_EQ(config.plug_schedule, c.steps);
        EXPECT_EQ(config.attached_at_start(), c.attached_at_start);
    }
    struct Refused {
        std::string spec;
        const char* error;
    };
    // The first four specs fail on the value: empty, four decimals, negative, and 86401, one more
    // than the 86400 that the server test below uses. The last three fail on order: two attaches
    // in a row, a detach earlier than its attach, and an attach at the same second as the detach,
    // so times have to rise strictly.
    const std::vector<Refused> refused = {
        {"pid=17,sn=1,attach=", "bad value for attach"},
        {"pid=17,sn=1,attach=1.2345", "bad value for attach"},
        {"pid=17,sn=1,attach=-1", "bad value for attach"},
        {"pid=17,sn=1,detach=86401", "bad value for detach"},
        {"pid=17,sn=1,attach=1,attach=2", "take turns"},
        {"pid=17,sn=1,attach=2,detach=1", "take turns"},
        {"pid=17,sn=1,detach=1,attach=1", "take turns"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.spec);
        GaugeConfig config;
        std::string error;
        EXPECT_FALSE(parse_gauge_option(c.spec, config, error));
        // Matching a part of the message leaves its other wording free to change.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// One client connection, closed when the object goes. The socket type keeps message boundaries, so
// one recv() yields one whole message and nothing has to be split at line ends.
class Connection {
public:
    explicit Connection(const std::string& path)
        : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void send(std::string_view text) {
        // With MSG_NOSIGNAL, sending to a server that has already closed fails this check; without
        // it SIGPIPE would end the whole test program.
        EXPECT_EQ(::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // The next message; "<end>" when the server closed the connection.
    std::string next() {
        pollfd p{fd_.get(), POLLIN, 0};
        // poll() also reports a closed connection as readable, so an end reaches recv() and gives
        // "<end>", while "<no answer>" means that the time ran out.
        if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) return "<no answer>";
        // What does not fit the buffer of a SOCK_SEQPACKET recv() is lost, so the buffer has room
        // for the longest list.
        std::string message(protocol::kMaxListLength, '\0');
        const ssize_t n = ::recv(fd_.get(), message.data(), message.size(), 0);
        if (n <= 0) return "<end>";
        message.resize(static_cast<std::size_t>(n));
        return message;
    }
    std::string ask(std::string_view request) {
        send(request);
        return next();
    }

private:
    UniqueFd fd_;
};

struct Served {
    std::string dir;
    std::unique_ptr<SimServer> server;

    explicit Served(std::vector<GaugeConfig> gauges) {
        std::string pattern = (fs::temp_directory_path() / "gaugesim-plug-XXXXXX").string();
        // mkdtemp() replaces the X's in place, so `pattern` holds the directory's real name
        // afterwards.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::string error;
        auto socket = ListeningSocket::open(dir + "/sim.sock", error);
        EXPECT_TRUE(socket) << error;
        server = std::make_unique<SimServer>(std::move(*socket), std::move(gauges));
    }
    ~Served() {
        // The server goes before its directory, since it still owns the socket in there. The
        // error_code form of remove_all() below keeps a failed removal from throwing out of a
        // destructor.
        server.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A fresh connection for each list, because the server closes one after answering LIST.
    std::string list() { return Connection(server->path()).ask(protocol::kList); }
};

TEST(PlugServer, ADetachedGaugeIsNeitherListedNorOpenedAndWatchersHearOfEachChange) {
    // The first attach lies far ahead: the gauge starts detached and this test plugs it.
    Served served({gauge("memory=" + data_path("px-a.dat")),
                   gauge("pid=17,sn=1001,memory=" + data_path("short.xml") + ",attach=86400")});
    SimServer& server = *served.server;
    // The product ID is given in decimal and listed in hexadecimal: pid=17 is 0x0011 once gauge 1
    // shows up below.
    EXPECT_EQ(served.list(), "GAUGES 1\n0 0x2a17 0x0002 65 65 812\n");
    EXPECT_EQ(Connection(server.path()).ask("OPEN 1"), "ERR gauge 1 is not attached");

    Connection watcher(server.path());
    // The "OK" is awaited before the first change, so the watch is in place when attach(1) runs.
    ASSERT_EQ(watcher.ask(protocol::kWatch), "OK");
    server.attach(1);
    EXPECT_EQ(watcher.next(), "ATTACHED 1");
    EXPECT_EQ(served.list(),
              "GAUGES 2\n0 0x2a17 0x0002 65 65 812\n1 0x2a17 0x0011 65 65 1001\n");

    // Pulled out while open: the report channel ends, as a pulled cable ends a hidraw node.
    Connection channel(server.path());
    ASSERT_EQ(channel.ask("OPEN 0"), "OK");
    server.detach(0);
    EXPECT_EQ(watcher.next(), "DETACHED 0");
    // Nothing was requested on this channel, so the first thing to arrive after the "OK" is its
    // end.
    EXPECT_EQ(channel.next(), "<end>");
    EXPECT_EQ(served.list(), "GAUGES 1\n1 0x2a17 0x0011 65 65 1001\n");
    EXPECT_EQ(server.gauge(0).events().count(EventKind::detached), 1u);

    // What is so already changes nothing and tells nothing; the next change is told next.
    server.detach(0);
    server.attach(1);
    server.attach(0);
    // Had the repeated detach of gauge 0 or attach of gauge 1 been told, "DETACHED 0" or "ATTACHED
    // 1" would be read here instead.
    EXPECT_EQ(watcher.next(), "ATTACHED 0");
    EXPECT_EQ(Connection(server.path()).ask("OPEN 0"), "OK");
}

TEST(PlugServer, TheScheduleAttachesDetachesAndAttachesAgainInOrder) {
    Served served({gauge("pid=17,sn=1001,memory=" + data_path("short.xml") +
                         ",attach=0.05,detach=0.1,attach=0.15"),
                   gauge("pid=21,sn=2002,detach=0.12")});
    Connection watcher(served.server->path());
    ASSERT_EQ(watcher.ask(protocol::kWatch), "OK");
    // The two schedules merge by time: gauge 0 at 50 and 100 ms, gauge 1 at 120 ms, gauge 0 again
    // at 150 ms. Gauge 1 starts attached, as its first step is a detach, so no "ATTACHED 1" is
    // expected.
    for (const char* expected : {"ATTACHED 0", "DETACHED 0", "DETACHED 1", "ATTACHED 0"}) {
        EXPECT_EQ(watcher.next(), expected);
    }
    EXPECT_EQ(served.list(), "GAUGES 1\n0 0x2a17 0x0011 65 65 1001\n");
}

}  // namespace
}  // namespace ombrix::gaugesim::test
