// The listening socket, the connection protocol and the program.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "gaugesim/gauge_device.h"
#include "gaugesim/sim_server.h"
#include "gaugesim/socket_path.h"
#include "platform/posix/hid_simulator.h"
#include "platform/posix/sim_protocol.h"
#include "test_host.h"

// Passed to posix_spawn() so that the program inherits this process's environment. POSIX leaves
// the declaration to the user.
extern char** environ;

namespace ombrix::gaugesim::test {
namespace {

namespace fs = std::filesystem;

// A private directory for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "gaugesim-test-XXXXXX").string();
        // mkdtemp() writes the unique name into `pattern`, so tests running side by side do not
        // meet in one directory.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// On failure the test is marked failed and an empty UniqueFd comes back, so the caller runs on and
// its next send fails too.
UniqueFd connect_to(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf() cuts a path that is too long for sun_path and keeps the final zero, instead of
    // writing past the field.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to " << path << ": " << strerror(errno);
        return UniqueFd();
    }
    return fd;
}

// Sends `request` and returns the answer; "<end>" when the server closed without one.
std::string ask(int fd, std::string_view request) {
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    pollfd p{fd, POLLIN, 0};
    // A closed connection counts as readable too, so "<no answer>" means a timeout, and the end is
    // told by recv() below.
    if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) return "<no answer>";
    std::string answer(protocol::kMaxListLength, '\0');
    const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
    if (n <= 0) return "<end>";
    answer.resize(static_cast<std::size_t>(n));
    return answer;
}

// True when the other side has closed and nothing is left unread. A message still waiting makes
// recv() return 1 and the result false, so this also checks that nothing more was sent.
bool at_end(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, static_cast<int>(kGenerous.count())) == 1 && ::recv(fd, &c, 1, 0) == 0;
}

// The position in the vector is the gauge's index. progress=0 keeps progress reports out of gauge
// 1's response, so that a test can expect an exact sequence of types.
std::vector<GaugeConfig> two_gauges() {
    return {gauge("memory=" + data_path("px-a.dat")),
            gauge("pid=17,sn=1001,progress=0,memory=" + data_path("short.xml"))};
}

TEST(SimServer, ListOpenAndRefusals) {
    TempDir dir;
    std::string error;
    auto socket = ListeningSocket::open((dir.path() / "sim.sock").string(), error);
    ASSERT_TRUE(socket) << error;
    // The server takes over the listening socket and answers from here on; no separate start is
    // needed.
    SimServer server(std::move(*socket), two_gauges());

    UniqueFd list = connect_to(server.path());
    const std::string listing = ask(list.get(), protocol::kList);
    EXPECT_EQ(listing,
              "GAUGES 2\n0 0x2a17 0x0002 65 65 812\n1 0x2a17 0x0011 65 65 1001\n");
    EXPECT_TRUE(at_end(list.get()));

    struct Case {
        const char* request;
        const char* answer;
    };
    // Each request gets a connection of its own, because the server closes after a refusal. "OPEN
    // 2" is well formed but the indexes end at 1, whereas "OPEN x" does not parse and counts as
    // unknown. The long one would name gauge 1 if its digits were read, yet its length is what
    // gets it refused.
    for (const Case& c : {
             Case{"OPEN 2", "ERR no gauge 2"},
             Case{"OPEN x", "ERR unknown request"},
             Case{"HELLO", "ERR unknown request"},
             Case{"OPEN 000000000000000000000000000000000000000000000000000000000000000001",
                  "ERR request too long"},
         }) {
        UniqueFd fd = connect_to(server.path());
        EXPECT_EQ(ask(fd.get(), c.request), c.answer);
        EXPECT_TRUE(at_end(fd.get()));
    }

    // An opened gauge is a report channel.
    UniqueFd tester = connect_to(server.path());
    // After this "OK" the connection carries reports in both directions and no more text requests.
    ASSERT_EQ(ask(tester.get(), "OPEN 0"), "OK");
    const Packet request = make_packet(KR41_PxData, 0, {});
    // Out go 65 bytes with the report ID in front; back come 64 without it.
    ASSERT_EQ(::send(tester.get(), request.bytes.data(), 65, 0), 65);
    // Larger than a report, so a message that is too long would show as a wrong size and not be
    // cut to the expected one.
    std::uint8_t report[128];
    pollfd p{tester.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(kGenerous.count())), 1);
    ASSERT_EQ(::recv(tester.get(), report, sizeof report, 0), 64);
    // Without the report ID each offset is one lower than in Packet::bytes: report[1] is bytes[2],
    // the index within the response, and report[3] is bytes[4].
    EXPECT_EQ(report[0], KR41_PxData);
    EXPECT_EQ(report[1], 0);  // the header packet
    EXPECT_EQ(report[3], 8);  // PX-A unit size
}

TEST(SimServer, GaugeOpenedTwiceServesBoth) {
    TempDir dir;
    std::string error;
    auto socket = ListeningSocket::open((dir.path() / "sim.sock").string(), error);
    ASSERT_TRUE(socket) << error;
    SimServer server(std::move(*socket), two_gauges());
    UniqueFd a = connect_to(server.path());
    UniqueFd b = connect_to(server.path());
    ASSERT_EQ(ask(a.get(), "OPEN 1"), "OK");
    ASSERT_EQ(ask(b.get(), "OPEN 1"), "OK");
    const Packet request = make_packet(KR41_BatchDataReq, 0, {});
    // Only `a` asks, yet both connections have to receive the full response: a report goes to
    // everyone who has the gauge open.
    ASSERT_EQ(::send(a.get(), request.bytes.data(), 65, 0), 65);
    for (int fd : {a.get(), b.get()}) {
        std::vector<std::uint8_t> types;
        // The empty() test comes first because back() on an empty vector is undefined. A missing
        // report ends the loop through the assertion on poll().
        while (types.empty() || types.back() != KR41_BatchDataRespEnd) {
            std::uint8_t report[64];
            pollfd p{fd, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, static_cast<int>(kGenerous.count())), 1);
            ASSERT_EQ(::recv(fd, report, sizeof report, 0), 64);
            types.push_back(report[0]);
        }
        // One start, three chunks, one end.
        EXPECT_EQ(types, (std::vector<std::uint8_t>{3, 4, 4, 4, 5}));
    }
    server.stop();
    // Both responses were read to their last report above; a report left over would make at_end()
    // return false.
    EXPECT_TRUE(at_end(a.get()));
    EXPECT_TRUE(at_end(b.get()));
}

// One gauge, one download: the simulator's lock has one holder at a time, as flock() on a hidraw
// node has, whoever asks; a holder that closes lets go, and each gauge has a lock of its own.
TEST(SimServer, GaugeLockHasOneHolderAtATime) {
    TempDir dir;
    std::string error;
    auto socket = ListeningSocket::open((dir.path() / "sim.sock").string(), error);
    ASSERT_TRUE(socket) << error;
    SimServer server(std::move(*socket), two_gauges());
    UniqueFd refused = connect_to(server.path());
    // The refusal is checked with a raw request; the locks below go through the client code in
    // platform/posix.
    EXPECT_EQ(ask(refused.get(), "LOCK 2"), "ERR no gauge 2");

    // `a` and `b` compete for gauge 1 although they live in one process, since the lock belongs to
    // the connection and not to the process.
    auto a = platform::posix::open_simulated_gauge(server.path(), 1);
    auto b = platform::posix::open_simulated_gauge(server.path(), 1);
    auto other = platform::posix::open_simulated_gauge(server.path(), 0);
    ASSERT_TRUE(a && b && other);
    ASSERT_TRUE(a->lock_exclusive());
    EXPECT_TRUE(other->lock_exclusive()) << "another gauge's lock is its own";
    // lock_exclusive() blocks while another holds the lock, so it runs on its own thread. Without
    // launch::async the call might be deferred, and wait_for() would then report neither timeout
    // nor ready. The future is declared after `a` and `b` and so is destroyed first, and its
    // destructor waits for the thread that uses them.
    std::future<bool> waiting = std::async(std::launch::async, [&] { return b->lock_exclusive(); });
    // Still waiting after 300 ms is taken as proof that `b` is held up.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    a->unlock_exclusive();
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    // `a` asks again through the same object: giving up the lock did not close its connection.
    waiting = std::async(std::launch::async, [&] { return a->lock_exclusive(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // `b` is destroyed while it holds the lock and without unlocking, so closing alone has to hand
    // it on to `a`.
    b.reset();
    ASSERT_EQ(waiting.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

// A connection that opens the gauge and never reads (a host waiting for the session lock, say)
// holds nobody up: the one that reads gets the whole response, and what the other cannot take is
// dropped and counted, as a hidraw node drops reports for a reader that falls behind.
TEST(SimServer, AConnectionThatNeverReadsHoldsNobodyUp) {
    // Far more reports than a socket holds.
    const std::string memory = "<download>" + std::string(200 * 1024, 'x') + "</download>";
    GaugeConfig config = gauge("pid=17,sn=1,progress=0");
    // The document is set directly, since memory= in a spec names a file. With its tags it has
    // 204821 bytes, which at 60 bytes a payload takes at least 3414 chunks.
    config.memory.document = memory;
    GaugeDevice device(std::move(config));
    // Both hosts are attached before the request, so each is due the whole response. `idle` must
    // stay alive up to the end, or the device would have a closed channel in place of a full one.
    TestHost idle(device);
    TestHost reader(device);
    reader.request(KR41_BatchDataReq);
    // `false` means that no packet is acknowledged.
    const BatchText batch = read_batch(reader, false);
    EXPECT_TRUE(batch.ended);
    EXPECT_EQ(batch.text, memory);
    // No gap and no repeat for `reader`, so the undelivered reports counted below were meant for
    // `idle`.
    EXPECT_EQ(batch.gaps + batch.repeats, 0);
    EXPECT_GT(device.events().count(EventKind::report_undelivered), 0u);
}

TEST(ListeningSocketPath, RefusesToReplaceWhatIsNotAStaleSocket) {
    TempDir dir;
    const fs::path file = dir.path() / "file";
    std::ofstream(file) << "keep me";
    const fs::path target = dir.path() / "target.sock";
    const fs::path link = dir.path() / "link";
    // The link dangles on purpose: if it were followed, a socket could be created at `target`.
    fs::create_symlink(target, link);
    const fs::path subdir = dir.path() / "dir";
    fs::create_directory(subdir);
    std::string error;
    // `live` stays in scope to the end of the test; it is what makes live.sock a socket in use and
    // not a stale one.
    auto live = ListeningSocket::open((dir.path() / "live.sock").string(), error);
    ASSERT_TRUE(live) << error;

    struct Case {
        fs::path path;
        const char* error;
    };
    // sun_path has 108 bytes including the final zero, which leaves 107 for the path; the name of
    // 120 characters alone is past that.
    for (const Case& c : {
             Case{file, "exists and is not a socket of this user"},
             Case{link, "exists and is not a socket of this user"},
             Case{subdir, "exists and is not a socket of this user"},
             Case{dir.path() / "live.sock", "a server is already listening"},
             Case{dir.path() / std::string(120, 'n'), "longer than 107 bytes"},
         }) {
        SCOPED_TRACE(c.path.string());
        EXPECT_FALSE(ListeningSocket::open(c.path.string(), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // All still there, untouched; the link's target was never made.
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
    // is_symlink() looks at the link itself, while the check on `target` shows that nothing was
    // made through it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(subdir));
    EXPECT_TRUE(fs::is_socket(dir.path() / "live.sock"));
}

TEST(ListeningSocketPath, ReplacesAStaleSocketAndCleansUp) {
    TempDir dir;
    const std::string path = (dir.path() / "sim.sock").string();
    {
        // A socket file nobody listens at, as a killed simulator leaves it.
        UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    std::string error;
    {
        auto socket = ListeningSocket::open(path, error);
        ASSERT_TRUE(socket) << error;
        struct stat st {};
        // lstat() does not follow links, so the mode is that of the file at the path itself. The
        // mask drops the file type bits, and 0600 leaves access to the owner.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The socket object went out of scope and took its file with it.
    EXPECT_FALSE(fs::exists(path));

    // Something else put at the path meanwhile is left alone.
    {
        auto socket = ListeningSocket::open(path, error);
        ASSERT_TRUE(socket) << error;
        // The name now belongs to another file while the socket is still open. The destructor has
        // to notice this, or it would delete a file it did not make.
        fs::remove(path);
        std::ofstream(path) << "other";
    }
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(ListeningSocketPath, PrivateDirectoryWhenNoPathIsGiven) {
    TempDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv(), which may invalidate the pointer that getenv() returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    std::string error;
    std::string path;
    {
        // An empty path asks for a new directory below TMPDIR. Pointing TMPDIR at this test's
        // directory makes its place known and keeps it away from other users of the temporary
        // directory.
        auto socket = ListeningSocket::open("", error);
        ASSERT_TRUE(socket) << error;
        path = socket->path();
        const fs::path parent = fs::path(path).parent_path();
        // Exactly one level is added: TMPDIR, the new directory, the socket.
        EXPECT_EQ(parent.parent_path(), dir.path());
        struct stat st {};
        ASSERT_EQ(::lstat(parent.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::is_socket(path));
    }
    // TMPDIR is put back because temp_directory_path() reads it in later tests of this process. A
    // variable that was not set is removed again, which is not the same as setting it to an empty
    // string.
    if (old) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    // Here the directory has to go as well as the socket, unlike a directory the caller chose.
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path()));
}

// Runs the program; its standard output comes back through `out`.
pid_t spawn(const std::vector<std::string>& args, UniqueFd& out) {
    int pipe_fds[2];
    // With O_CLOEXEC the program inherits neither end of the pipe as such. The copy that dup2
    // makes at descriptor 1 does not carry the flag and survives the exec.
    EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which outlive the call. The list ends with a
    // null pointer, as exec requires.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] has to be a path to the program; posix_spawn() does not search PATH.
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    // Next, this process closes its own write end. If it kept it, read_line() would wait out its
    // time instead of seeing the end of output when the program exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    out = UniqueFd(pipe_fds[0]);
    return pid;
}

// Reads a byte at a time, so nothing beyond the line end is taken and the next call starts at the
// next line. A timeout or the end of output returns what has come so far, possibly an empty
// string.
std::string read_line(int fd) {
    std::string line;
    char c;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) break;
        if (::read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

// Also reaps the process. Death by a signal gives -1, which no exit status can be, as those lie
// between 0 and 255.
int wait_exit(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GaugesimProgram, ServesUntilTerminatedThenRemovesItsSocket) {
    TempDir dir;
    const std::string path = (dir.path() / "sim.sock").string();
    // Both rounds use the same path, so the second also depends on the first having removed its
    // socket.
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        UniqueFd out;
        const pid_t pid = spawn({GAUGESIM_PROGRAM, "--socket", path, "--gauge",
                                 "memory=" + data_path("vx.dat")},
                                out);
        // Waiting for this line first ensures that the socket exists before connect_to() tries it.
        ASSERT_EQ(read_line(out.get()), "listening on " + path);
        EXPECT_EQ(read_line(out.get()),
                  "gauge 0: vid 0x2a17 pid 0x0003 sn \"3003\": VX tester, 7 records; "
                  "handshake no");
        UniqueFd client = connect_to(path);
        EXPECT_EQ(ask(client.get(), "LIST"), "GAUGES 1\n0 0x2a17 0x0003 65 65 3003\n");
        ::kill(pid, signal_number);
        // Status 0 shows that the program caught the signal and left by itself; otherwise
        // wait_exit() would return -1.
        EXPECT_EQ(wait_exit(pid), 0);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(GaugesimProgram, HelpAndBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* first_line;
    };
    // For the two bad command lines standard output stays empty and the status is 2. read_line()
    // then returns "" at the end of output.
    for (const Case& c : {
             Case{{"--help"}, 0, "usage: gaugesim [--socket PATH] [--verbose] [--gauge SPEC]..."},
             Case{{"--gauge", "pid=17"}, 2, ""},
             Case{{"--bogus"}, 2, ""},
         }) {
        std::vector<std::string> args = {GAUGESIM_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        UniqueFd out;
        const pid_t pid = spawn(args, out);
        EXPECT_EQ(read_line(out.get()), c.first_line);
        // `out` is still open during the wait, so the program can write the rest of its help
        // without meeting a closed pipe.
        EXPECT_EQ(wait_exit(pid), c.status);
    }
}

}  // namespace
}  // namespace ombrix::gaugesim::test
