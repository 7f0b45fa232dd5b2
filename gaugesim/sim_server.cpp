/*
 * Answers clients of the simulated gauges: an accepting thread hands each connection to a thread
 * of its own, which reads one request and then lists the gauges, waits for a gauge's lock, reports
 * plugging, or passes the connection to the gauge itself. The threads block in poll on their
 * connection together with one shared stop event, which is how stop() reaches them. mutex_ guards
 * the connection list and the stopped flag, while watch_mutex_ covers plugging and the watchers.
 * Shutdown goes from the threads that create work to those that carry it out, so nothing new
 * starts behind it.
 */
#include "gaugesim/sim_server.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "platform/posix/sim_protocol.h"

namespace ombrix::gaugesim {

namespace {

// On a SOCK_SEQPACKET socket one send is one whole message, so there is no partly sent rest to
// loop for. Other errors are dropped: a client that has gone is noticed by the next poll or recv
// on its connection.
void send_message(int fd, std::string_view text) {
    ssize_t n;
    do {
        n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
}

// Sends without waiting: a watcher that does not read loses what its socket cannot hold, and
// holds nobody up.
void send_message_now(int fd, std::string_view text) {
    ssize_t n;
    do {
        n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
}

std::vector<protocol::GaugeListing> listing(const std::vector<std::unique_ptr<GaugeDevice>>& gauges) {
    std::vector<protocol::GaugeListing> out;
    for (std::size_t i = 0; i < gauges.size(); ++i) {
        // Unplugged gauges are left out but the others keep their own index: with gauge 1 of three
        // unplugged, the list holds 0 and 2, and those are the numbers OPEN and LOCK expect.
        if (!gauges[i]->plugged()) continue;
        const GaugeConfig& c = gauges[i]->config();
        out.push_back({c.vendor_id, c.product_id, c.input_report_length, c.output_report_length,
                       c.serial_text, i});
    }
    return out;
}

}  // namespace

// Gauges and locks are complete before the first thread starts and neither vector changes
// afterwards, so the threads index them without a lock.
SimServer::SimServer(ListeningSocket socket, std::vector<GaugeConfig> gauges, Log log)
    : socket_(std::move(socket)), log_(std::move(log)) {
    for (auto& config : gauges) {
        gauges_.push_back(std::make_unique<GaugeDevice>(std::move(config)));
        locks_.push_back(std::make_unique<GaugeLock>());
    }
    stop_event_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    acceptor_ = std::thread([this] { accept_loop(); });
    const bool scheduled = std::any_of(gauges_.begin(), gauges_.end(), [](const auto& g) {
        return !g->config().plug_schedule.empty();
    });
    if (scheduled) schedule_ = std::thread([this] { follow_schedule(); });
}

SimServer::~SimServer() { stop(); }

void SimServer::log(const std::string& text) const {
    if (log_) log_(text);
}

// The order matters. The schedule ends first, so that it plugs nothing during shutdown; then the
// acceptor, so that no connection is added after the list is taken; then the gauges and the
// connection threads. A call that finds stopped_ already set returns at once, without waiting for
// the first one to finish.
void SimServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    stopping_.notify_all();
    if (schedule_.joinable()) schedule_.join();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_event_.get(), &one, sizeof one);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& g : gauges_) g->stop();
    std::list<Connection> connections;
    {
        std::lock_guard lock(mutex_);
        // Swapping a std::list moves no element, so the reference each thread has to its
        // Connection stays valid. The joins then run without mutex_.
        connections.swap(connections_);
    }
    for (auto& c : connections) c.thread.join();
}

// Called by the acceptor before it counts connections, so that ended ones do not use up the limit.
// Finished threads are joined outside the lock; each has only its return left to do, since done is
// the last thing it sets.
void SimServer::reap_finished() {
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Taken before the splice, after which `it` belongs to the other list and would lead
            // the loop there.
            const auto next = std::next(it);
            if (it->done) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (auto& c : finished) c.thread.join();
}

void SimServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before accepting, so that a steady stream of clients cannot delay the stop.
        if (fds[1].revents) return;
        UniqueFd connection(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: give the connections that end time to free some.
                pollfd wait{stop_event_.get(), POLLIN, 0};
                ::poll(&wait, 1, 100);
            }
            continue;
        }
        reap_finished();
        std::lock_guard lock(mutex_);
        // Refused connections are answered and closed by this thread, without one of their own:
        // with 128 in the list, the 129th gets the error text.
        if (connections_.size() >= kMaxConnections) {
            send_message(connection.get(), std::string(protocol::kError) + "too many connections");
            continue;
        }
        // The thread keeps a reference to this list element. List elements stay where they are
        // when others are added or removed, and the element is destroyed only after its thread was
        // joined.
        Connection& c = connections_.emplace_back();
        c.thread = std::thread(
            [this, &c, fd = std::make_shared<UniqueFd>(std::move(connection))]() mutable {
                greet(std::move(*fd));
                c.done = true;
            });
    }
}

void SimServer::greet(UniqueFd connection) {
    char request[protocol::kMaxRequestLength + 1];
    ssize_t n = 0;
    for (;;) {
        pollfd fds[2] = {{connection.get(), POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        // MSG_TRUNC makes recv return the message's real length even when the buffer held less of
        // it. The length is therefore checked before `request` is read as text, as n may be larger
        // than the buffer.
        n = ::recv(connection.get(), request, sizeof request, MSG_TRUNC);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    // Zero means the client closed without asking for anything; there is nobody to answer.
    if (n <= 0) return;
    if (static_cast<std::size_t>(n) > protocol::kMaxRequestLength) {
        send_message(connection.get(), std::string(protocol::kError) + "request too long");
        return;
    }
    const std::string_view text(request, static_cast<std::size_t>(n));
    if (text == protocol::kList) {
        log("LIST");
        send_message(connection.get(), protocol::format_list(listing(gauges_)));
        return;
    }
    if (const std::optional<std::size_t> lock = protocol::parse_lock(text)) {
        if (*lock >= gauges_.size()) {
            send_message(connection.get(),
                         std::string(protocol::kError) + "no gauge " + std::to_string(*lock));
            return;
        }
        hold_lock(connection.get(), *lock);
        return;
    }
    if (text == protocol::kWatch) {
        log("WATCH");
        watch(connection.get());
        return;
    }
    const std::optional<std::size_t> index = protocol::parse_open(text);
    if (!index) {
        log("refused an unknown request");
        send_message(connection.get(), std::string(protocol::kError) + "unknown request");
        return;
    }
    if (*index >= gauges_.size()) {
        log("refused OPEN " + std::to_string(*index) + ": no such gauge");
        send_message(connection.get(),
                     std::string(protocol::kError) + "no gauge " + std::to_string(*index));
        return;
    }
    if (!gauges_[*index]->plugged()) {
        log("refused OPEN " + std::to_string(*index) + ": not attached");
        send_message(connection.get(),
                     std::string(protocol::kError) + "gauge " + std::to_string(*index) +
                         " is not attached");
        return;
    }
    log("OPEN " + std::to_string(*index));
    // OK goes out once the channel is open, so that the client misses no report after it.
    const int fd = connection.get();
    // The raw descriptor is taken before the move because `connection` is empty afterwards. This
    // thread stays inside serve for as long as the channel is in use.
    if (gauges_[*index]->serve(std::move(connection), [fd] { send_message(fd, protocol::kOk); })) {
        log("closed gauge " + std::to_string(*index));
    }
}

void SimServer::attach(std::size_t index) {
    // Held from the check through the last message, so that two callers cannot both plug the gauge
    // in and watchers get the messages in the order of the changes.
    std::lock_guard lock(watch_mutex_);
    if (index >= gauges_.size() || gauges_[index]->plugged()) return;
    gauges_[index]->plug();
    for (const int watcher : watchers_) send_message_now(watcher, protocol::format_attached(index));
}

void SimServer::detach(std::size_t index) {
    std::lock_guard lock(watch_mutex_);
    if (index >= gauges_.size() || !gauges_[index]->plugged()) return;
    gauges_[index]->unplug();
    for (const int watcher : watchers_) send_message_now(watcher, protocol::format_detached(index));
}

void SimServer::watch(int connection) {
    {
        std::lock_guard lock(watch_mutex_);
        watchers_.push_back(connection);
        // Sent under the lock, so OK comes before any attach or detach message on this connection.
        send_message(connection, protocol::kOk);
    }
    wait_for_end(connection);
    std::lock_guard lock(watch_mutex_);
    // Removed before greet closes the descriptor. Otherwise an attach could write to a number that
    // by then belongs to another connection.
    watchers_.erase(std::find(watchers_.begin(), watchers_.end(), connection));
}

void SimServer::wait_for_end(int connection) {
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
        // Only an interrupted poll is repeated. Data from the client counts as its end too, and so
        // does any other poll error.
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        return;
    }
}

void SimServer::follow_schedule() {
    struct Step {
        std::chrono::milliseconds at;
        std::size_t gauge;
        bool attach;
    };
    std::vector<Step> steps;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        for (const PlugStep& p : gauges_[i]->config().plug_schedule) steps.push_back({p.at, i, p.attach});
    }
    // Stable, so steps due at the same time keep the order they were collected in: by gauge index,
    // then as listed in the gauge's schedule.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    const auto start = std::chrono::steady_clock::now();
    for (const Step& step : steps) {
        {
            std::unique_lock lock(mutex_);
            // Each time counts from the common start, so delays do not add up: steps at 100 ms and
            // 250 ms are 150 ms apart even if the first took 20 ms. The result is true only when
            // the server is stopping.
            if (stopping_.wait_until(lock, start + step.at, [&] { return stopped_; })) return;
        }
        if (step.attach) {
            attach(step.gauge);
        } else {
            detach(step.gauge);
        }
    }
}

void SimServer::hold_lock(int connection, std::size_t index) {
    GaugeLock& lock = *locks_[index];
    // Private to this connection; its number also identifies the waiter to the lock in try_take
    // and forget.
    const UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return;
    // Any sign from the client (it sends nothing more, so that is its end) or the server's stop
    // ends the wait or the hold.
    const auto client_or_stop = [&](bool waiting) {
        for (;;) {
            pollfd fds[3] = {{connection, POLLIN, 0},
                             {stop_event_.get(), POLLIN, 0},
                             {wake.get(), POLLIN, 0}};
            // While waiting, the wake event is polled as well. While holding, only the client and
            // the stop are, so the call can then return nothing but true.
            if (::poll(fds, waiting ? 3 : 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;
            }
            if (fds[0].revents || fds[1].revents) return true;
            std::uint64_t count = 0;
            // Resets the counter, as otherwise the next poll would return at once. The loop then
            // tries the lock again instead of assuming it is free.
            [[maybe_unused]] const ssize_t n = ::read(wake.get(), &count, sizeof count);
            return false;
        }
    };
    while (!lock.try_take(wake.get())) {
        if (client_or_stop(true)) {
            // Has to happen before `wake` is closed on return, so that the lock keeps no
            // descriptor number that may be reused.
            lock.forget(wake.get());
            return;
        }
    }
    log("LOCK " + std::to_string(index));
    send_message(connection, protocol::kOk);
    client_or_stop(false);
    lock.release();
    log("unlocked gauge " + std::to_string(index));
}

}  // namespace ombrix::gaugesim
