#include "platform/interrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace ombrix::platform {

namespace {

// The write end of the pipe of the watch that is installed; -1 when none is. A signal handler may
// read a lock-free atomic.
std::atomic<int> g_signal_pipe{-1};

constexpr char kSignalByte = 's';
constexpr char kStopByte = 'q';

extern "C" void forward_signal(int) {
    const int saved = errno;
    const int fd = g_signal_pipe.load();
    if (fd >= 0) {
        // A full pipe already holds requests enough; the byte may be dropped.
        [[maybe_unused]] const ssize_t n = write(fd, &kSignalByte, 1);
    }
    errno = saved;
}

class PosixInterruptWatch final : public InterruptWatch {
public:
    PosixInterruptWatch(int read_fd, int write_fd)
        : read_fd_(read_fd), write_fd_(write_fd),
          requested_(Event::create(ResetMode::Manual)) {}

    bool start() {
        if (!requested_) return false;
        g_signal_pipe.store(write_fd_);
        struct sigaction action {};
        action.sa_handler = &forward_signal;
        sigemptyset(&action.sa_mask);
        // Restarted system calls: the library's threads and ours go on as if nothing happened.
        action.sa_flags = SA_RESTART;
        if (sigaction(SIGINT, &action, &previous_int_) != 0) return false;
        installed_int_ = true;
        if (sigaction(SIGTERM, &action, &previous_term_) != 0) return false;
        installed_term_ = true;
        // The terminal closed: nobody is there to see the run end, but it must still end clean.
        if (sigaction(SIGHUP, &action, &previous_hup_) != 0) return false;
        installed_hup_ = true;
        reader_ = std::thread([this] { Read(); });
        return true;
    }

    ~PosixInterruptWatch() override {
        if (installed_int_) sigaction(SIGINT, &previous_int_, nullptr);
        if (installed_term_) sigaction(SIGTERM, &previous_term_, nullptr);
        if (installed_hup_) sigaction(SIGHUP, &previous_hup_, nullptr);
        g_signal_pipe.store(-1);
        if (reader_.joinable()) {
            while (write(write_fd_, &kStopByte, 1) < 0 && errno == EINTR) {
            }
            reader_.join();
        }
        close(read_fd_);
        close(write_fd_);
    }

    const Event& requested() const override { return requested_; }
    int count() const override { return count_.load(); }
    void cleanup_done() override {}

private:
    void Read() {
        for (;;) {
            char byte = 0;
            const ssize_t n = read(read_fd_, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kStopByte) return;
            ++count_;
            requested_.set();
        }
    }

    int read_fd_;
    int write_fd_;
    Event requested_;
    std::atomic<int> count_{0};
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
    struct sigaction previous_hup_ {};
    bool installed_int_ = false;
    bool installed_term_ = false;
    bool installed_hup_ = false;
    std::thread reader_;
};

}  // namespace

std::unique_ptr<InterruptWatch> InterruptWatch::install() {
    if (g_signal_pipe.load() >= 0) return nullptr;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    // The handler must never block; the reader may.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    auto watch = std::make_unique<PosixInterruptWatch>(fds[0], fds[1]);
    if (!watch->start()) return nullptr;
    return watch;
}

}  // namespace ombrix::platform
