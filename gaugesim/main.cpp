// gaugesim: simulated gauges served on a local socket until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "gaugesim/command_line.h"
#include "gaugesim/sim_server.h"
#include "gaugesim/socket_path.h"
#include "ombrix_version.h"

namespace {

// Log lines to stderr from any thread, each line whole.
class Log {
public:
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "gaugesim: %s\n", text.c_str());
    }

private:
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace ombrix::gaugesim;
    // Declared before the server and so destroyed after it: the server's log function and the
    // gauges' listeners refer to this object and may call it from other threads until the server
    // has stopped.
    Log log;
    // With argc 0 there is no program name to skip, and the range is simply empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine cmd;
    std::string error;
    if (!parse_command_line(args, cmd, error)) {
        std::fprintf(stderr, "gaugesim: %s\n(gaugesim --help tells how to use it)\n",
                     error.c_str());
        return 2;
    }
    if (cmd.help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (cmd.version) {
        std::fputs("gaugesim " OMBRIX_VERSION_TEXT "\n", stdout);
        return 0;
    }

    // The signals are taken by sigwait below; every thread started from here on inherits the
    // mask, so none of them is interrupted by them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Comes before the server starts its threads, because open changes the process-wide umask for
    // a moment.
    std::optional<ListeningSocket> socket = ListeningSocket::open(cmd.socket_path, error);
    if (!socket) {
        std::fprintf(stderr, "gaugesim: %s\n", error.c_str());
        return 1;
    }
    // The path and the gauge descriptions are taken now, since the socket and cmd.gauges are moved
    // into the server before these lines are printed.
    const std::string path = socket->path();
    std::vector<std::string> descriptions;
    for (std::size_t i = 0; i < cmd.gauges.size(); ++i) {
        for (const std::string& note : cmd.gauges[i].memory.notes) {
            log.line("gauge " + std::to_string(i) + ": note: " + note);
        }
        descriptions.push_back(describe(cmd.gauges[i]));
    }

    // Without --verbose the server gets an empty function, which SimServer::log tests for before
    // each call.
    SimServer server(std::move(*socket), std::move(cmd.gauges),
                     cmd.verbose ? SimServer::Log([&log](const std::string& text) { log.line(text); })
                                 : SimServer::Log());
    if (cmd.verbose) {
        for (std::size_t i = 0; i < server.gauge_count(); ++i) {
            server.gauge(i).events().set_listener([i, &log](const GaugeEvent& e) {
                log.line("gauge " + std::to_string(i) + ": " + event_kind_name(e.kind) +
                         (e.detail.empty() ? "" : " " + e.detail));
            });
        }
    }
    std::printf("listening on %s\n", path.c_str());
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        std::printf("gauge %zu: %s\n", i, descriptions[i].c_str());
    }
    // When stdout is a pipe or a file it is fully buffered, so without the flush a program waiting
    // for these lines would not see them while the simulator runs. The server accepts connections
    // already.
    std::fflush(stdout);

    int signal_number = 0;
    // A nonzero result is an error number and means no signal was taken, so the wait starts again.
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    // Stopped explicitly rather than by the destructor, so that the line about the signal follows
    // the end of all connections.
    server.stop();
    if (cmd.verbose) log.line("stopped by signal " + std::to_string(signal_number));
    return 0;
}
