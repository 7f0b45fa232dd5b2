#include "platform/posix/hid_simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/fd_device.h"
#include "platform/posix/hidraw.h"
#include "platform/posix/readable_source.h"
#include "platform/utf8.h"

namespace ombrix::platform::posix {

namespace {

namespace protocol = gaugesim::protocol;

// A simulator that accepts but never answers must not hold discovery up for ever; a live one
// answers within milliseconds.
constexpr time_t kAnswerBoundSeconds = 10;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A connection to the simulator with the first message sent; -1 when that fails, with the
// system's words in `error`. Blocking, with the answer bound on every send and receive (and on
// connect, which waits while the simulator's backlog is full).
int connect_and_ask(const std::string& socket_path, std::string_view request, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path ||
        socket_path.find('\0') != std::string::npos) {
        error = "the path is too long for a socket";
        return -1;
    }
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());

    Socket s(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (s.get() < 0) {
        error = system_words(errno);
        return -1;
    }
    const timeval bound{kAnswerBoundSeconds, 0};
    if (setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0 ||
        setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) {
        error = system_words(errno);
        return -1;
    }
    int rc;
    do {
        rc = connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        struct stat st {};
        // A plain file or a folder refuses a connection just as a socket nobody listens on does;
        // say what it is instead.
        if (e == ECONNREFUSED && stat(socket_path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            error = "it is no socket";
        } else if (e == EPROTOTYPE) {
            error = "it is not a gauge simulator's socket";
        } else {
            error = system_words(e);
        }
        return -1;
    }
    ssize_t n;
    do {
        n = send(s.get(), request.data(), request.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(request.size())) {
        error = n < 0 ? system_words(errno) : std::string("the request was cut short");
        return -1;
    }
    return s.release();
}

int connect_and_ask(const std::string& socket_path, std::string_view request) {
    std::string error;
    return connect_and_ask(socket_path, request, error);
}

// The next whole message; no value on a failure, the end of the connection or a message longer
// than `limit`.
std::optional<std::string> receive_message(int fd, size_t limit) {
    std::string message(limit, '\0');
    ssize_t n;
    do {
        n = recv(fd, message.data(), message.size(), MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || static_cast<size_t>(n) > limit) return std::nullopt;
    message.resize(static_cast<size_t>(n));
    return message;
}

// Waits for the answer to OPEN. The gauge may already be open on other connections and sending:
// the simulator joins the new connection to the gauge before it answers, so reports of the
// running session (input reports of the gauge's length, less the report ID) can come first.
// They were sent before this host asked for anything and are passed over.
bool await_ok(int fd, uint32_t input_report_length) {
    const size_t report = input_report_length > 0 ? input_report_length - 1 : 0;
    for (;;) {
        const auto answer = receive_message(fd, protocol::kMaxReportLength);
        if (!answer) return false;
        if (*answer == protocol::kOk) return true;
        if (answer->size() != report || answer->rfind(protocol::kError, 0) == 0) return false;
    }
}

// Holds gauge `index` for one download: a LOCK connection, answered "OK" once no other holds the
// gauge, waited for within `limit`; the connection's descriptor, or -1 with `status` saying why.
// A wait given up closes the connection, which gives up its place in the simulator's queue.
int lock_simulated_gauge(const std::string& socket_path, size_t index, const LockWaitLimit& limit,
                         LockWaitStatus& status) {
    status = LockWaitStatus::Failed;
    Socket s(connect_and_ask(socket_path, protocol::format_lock(index)));
    if (s.get() < 0) return -1;
    std::vector<Waitable> wakers{std::make_shared<ReadableSource>(s.get())};
    if (limit.cancel) wakers.push_back(limit.cancel.waitable());
    char answer[protocol::kMaxRequestLength];
    for (;;) {
        const WaitResult woken = wait_any(wakers, remaining_ms(limit));
        if (woken.status == WaitStatus::Timeout) {
            status = LockWaitStatus::TimedOut;
            return -1;
        }
        if (woken.status != WaitStatus::Signalled) return -1;
        if (woken.index != 0) {
            status = LockWaitStatus::Cancelled;
            return -1;
        }
        const ssize_t n = recv(s.get(), answer, sizeof answer, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0 || static_cast<size_t>(n) > sizeof answer) return -1;
        if (std::string_view(answer, static_cast<size_t>(n)) != protocol::kOk) return -1;
        status = LockWaitStatus::Held;
        return s.release();
    }
}

// A report length that the fd device can carry: the 65-byte packet with its report ID is what
// the transport reads and writes; the simulator itself accepts other lengths.
uint16_t report_length(uint32_t length) {
    return static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
}

}  // namespace

std::optional<std::vector<protocol::GaugeListing>> list_simulated_gauges(
    const std::string& socket_path, std::string& error) {
    const Socket s(connect_and_ask(socket_path, protocol::kList, error));
    if (s.get() < 0) return std::nullopt;
    const auto answer = receive_message(s.get(), protocol::kMaxListLength);
    if (!answer) {
        error = "it does not answer";
        return std::nullopt;
    }
    auto list = protocol::parse_list(*answer);
    if (!list) error = "its answer is no list of gauges";
    return list;
}

std::optional<std::vector<protocol::GaugeListing>> list_simulated_gauges(
    const std::string& socket_path) {
    std::string error;
    return list_simulated_gauges(socket_path, error);
}

std::unique_ptr<HidDevice> open_simulated_gauge(const std::string& socket_path, int index) {
    if (index < 0) return nullptr;
    // The identity comes from the list. A gauge may be detached and another attached between
    // the list and the opening: the opening names the gauge's own index, so it reaches that
    // gauge or nothing, and the location tells which one it was.
    const auto gauges = list_simulated_gauges(socket_path);
    if (!gauges || static_cast<size_t>(index) >= gauges->size()) return nullptr;
    const protocol::GaugeListing& gauge = (*gauges)[static_cast<size_t>(index)];
    const size_t number = gauge.index;

    Socket s(connect_and_ask(socket_path, protocol::format_open(number)));
    if (s.get() < 0) return nullptr;
    if (!await_ok(s.get(), gauge.input_report_length)) return nullptr;

    // From here on the connection is the device: the transport waits on it with poll() and
    // never blocks in a read or a write.
    const int flags = fcntl(s.get(), F_GETFL);
    if (flags < 0 || fcntl(s.get(), F_SETFL, flags | O_NONBLOCK) != 0) return nullptr;

    FdDeviceIdentity identity;
    identity.vendor_id = gauge.vendor_id;
    identity.product_id = gauge.product_id;
    identity.serial = utf16_from_utf8(gauge.serial_text);
    identity.caps = HidCapabilities{report_length(gauge.input_report_length),
                                    report_length(gauge.output_report_length)};
    identity.numbered_reports = false;
    identity.location = simulated_gauge_location(socket_path, number);
    identity.open_lock = [socket_path, number](const LockWaitLimit& limit, LockWaitStatus& status) {
        return lock_simulated_gauge(socket_path, number, limit, status);
    };
    return std::make_unique<FdHidDevice>(s.release(), std::move(identity));
}

std::string simulated_gauge_location(const std::string& socket_path, size_t index) {
    return socket_path + " gauge " + std::to_string(index);
}

SimulatorBackend::SimulatorBackend(std::string socket_path) : socket_path_(std::move(socket_path)) {}

int SimulatorBackend::count_interfaces() {
    const auto gauges = list_simulated_gauges(socket_path_);
    return gauges ? static_cast<int>(gauges->size()) : 0;
}

std::unique_ptr<HidDevice> SimulatorBackend::open_interface(int index) {
    return open_simulated_gauge(socket_path_, index);
}

std::unique_ptr<HidDevice> SimulatorBackend::try_open_interface(int index, OpenFailure& failure,
                                                                std::string& reason) {
    auto device = open_simulated_gauge(socket_path_, index);
    failure = device ? OpenFailure::None : OpenFailure::Other;
    reason = device ? std::string() : "the gauge simulator at " + socket_path_ + " refused it";
    return device;
}

bool SimulatorBackend::describe_interfaces(std::optional<uint16_t> vendor_probed,
                                           std::vector<InterfaceDescription>& out,
                                           std::string& error) {
    (void)vendor_probed;  // opening a simulated gauge joins its session: the list is the answer
    out.clear();
    std::string why;
    const auto gauges = list_simulated_gauges(socket_path_, why);
    if (!gauges) {
        error = "cannot connect to the gauge simulator at " + socket_path_ + ": " + why;
        return false;
    }
    for (size_t i = 0; i < gauges->size(); ++i) {
        const protocol::GaugeListing& g = (*gauges)[i];
        InterfaceDescription d;
        d.index = static_cast<int>(i);
        d.identified = true;
        d.vendor_id = g.vendor_id;
        d.product_id = g.product_id;
        d.serial = utf16_from_utf8(g.serial_text);
        d.location = simulated_gauge_location(socket_path_, g.index);
        out.push_back(std::move(d));
    }
    return true;
}

namespace {

// The simulator's WATCH connection. Its messages are small and few; the socket's buffer holds
// thousands of them, so a watcher busy with a download loses none.
class SimulatorMonitor final : public DeviceMonitor {
public:
    SimulatorMonitor(std::string socket_path, int fd, uint16_t vendor_id)
        : socket_path_(std::move(socket_path)),
          socket_(fd),
          vendor_id_(vendor_id),
          ready_(std::make_shared<ReadableSource>(fd)) {}

    Waitable ready() override { return ready_; }

    bool take_events(std::vector<DeviceEvent>& out, std::string& error) override {
        for (;;) {
            char message[protocol::kMaxRequestLength];
            const ssize_t n = recv(socket_.get(), message, sizeof message, MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n <= 0) {
                error = "the gauge simulator at " + socket_path_ + " has gone" +
                        (n < 0 ? ": " + system_words(errno) : std::string());
                return false;
            }
            const std::string_view text(message, std::min(static_cast<size_t>(n), sizeof message));
            DeviceEvent event;
            std::optional<size_t> index = protocol::parse_indexed(text, protocol::kAttached);
            if (!index) {
                index = protocol::parse_indexed(text, protocol::kDetached);
                event.change = DeviceChange::Detached;
            }
            if (!index) continue;  // nothing this client knows of
            event.location = simulated_gauge_location(socket_path_, *index);
            if (event.change == DeviceChange::Attached) {
                // The identity is the list's. A gauge gone again before it could be listed is
                // not told: its detach follows.
                if (!identify(*index, event)) continue;
                if (event.vendor_id != vendor_id_) continue;
            }
            out.push_back(std::move(event));
        }
    }

private:
    bool identify(size_t index, DeviceEvent& event) const {
        const auto gauges = list_simulated_gauges(socket_path_);
        if (!gauges) return false;
        for (const protocol::GaugeListing& g : *gauges) {
            if (g.index != index) continue;
            event.identified = true;
            event.vendor_id = g.vendor_id;
            event.product_id = g.product_id;
            event.serial = g.serial_text;
            return true;
        }
        return false;
    }

    std::string socket_path_;
    Socket socket_;
    uint16_t vendor_id_;
    Waitable ready_;
};

}  // namespace

std::unique_ptr<DeviceMonitor> open_simulator_monitor(const std::string& socket_path,
                                                      uint16_t vendor_id, std::string& error) {
    const std::string prefix = "cannot watch the gauge simulator at " + socket_path + ": ";
    Socket s(connect_and_ask(socket_path, protocol::kWatch, error));
    if (s.get() < 0) {
        error = prefix + error;
        return nullptr;
    }
    const auto answer = receive_message(s.get(), protocol::kMaxRequestLength);
    if (!answer || *answer != protocol::kOk) {
        error = prefix + (answer ? "it refused: " + *answer : std::string("it does not answer"));
        return nullptr;
    }
    const int fd = s.release();
    return std::make_unique<SimulatorMonitor>(socket_path, fd, vendor_id);
}

namespace {

// Reads the variable at every call, so that a host (or a test) that sets it later is served by
// the simulator it names then.
class EnvironmentSimulatorBackend final : public HidBackend {
public:
    int count_interfaces() override { return SimulatorBackend(socket_path()).count_interfaces(); }
    std::unique_ptr<HidDevice> open_interface(int index) override {
        return SimulatorBackend(socket_path()).open_interface(index);
    }
    std::unique_ptr<HidDevice> try_open_interface(int index, OpenFailure& failure,
                                                  std::string& reason) override {
        return SimulatorBackend(socket_path()).try_open_interface(index, failure, reason);
    }
    bool describe_interfaces(std::optional<uint16_t> vendor_probed,
                             std::vector<InterfaceDescription>& out, std::string& error) override {
        return SimulatorBackend(socket_path()).describe_interfaces(vendor_probed, out, error);
    }

    static std::string socket_path() {
        const char* path = getenv(protocol::kSocketEnvironmentVariable);
        return path ? std::string(path) : std::string();
    }
};

}  // namespace

HidBackend* simulator_backend_from_environment() {
    if (EnvironmentSimulatorBackend::socket_path().empty()) return nullptr;
    static EnvironmentSimulatorBackend backend;
    return &backend;
}

}  // namespace ombrix::platform::posix

namespace ombrix::platform::posix {

std::string simulator_socket_from_environment() {
    const char* path = getenv(protocol::kSocketEnvironmentVariable);
    return path ? std::string(path) : std::string();
}

}  // namespace ombrix::platform::posix
