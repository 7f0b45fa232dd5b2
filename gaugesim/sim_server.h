// Serves simulated gauges on a listening socket with the connection protocol of sim_protocol.h.
//
// One thread accepts connections; each connection gets a thread that reads its first message and,
// for OPEN, goes on serving the gauge's report channel on it. Gauges with a plugging schedule are
// attached and detached by a thread of their own; the owner may attach and detach any gauge too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_device.h"
#include "gaugesim/gauge_lock.h"
#include "gaugesim/socket_path.h"
#include "gaugesim/unique_fd.h"

namespace ombrix::gaugesim {

class SimServer {
public:
    // Connections beyond this many at once are refused, so that a client cannot exhaust the
    // simulator's threads or descriptors.
    static constexpr std::size_t kMaxConnections = 128;

    using Log = std::function<void(const std::string&)>;

    // Starts serving at once. `log` (may be empty) hears of connections and their requests.
    SimServer(ListeningSocket socket, std::vector<GaugeConfig> gauges, Log log = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    const std::string& path() const { return socket_.path(); }
    std::size_t gauge_count() const { return gauges_.size(); }
    GaugeDevice& gauge(std::size_t index) { return *gauges_[index]; }

    // Plugs gauge `index` in, or pulls it out, and tells every WATCH connection. Nothing happens
    // to a gauge already so.
    void attach(std::size_t index);
    void detach(std::size_t index);

    // Stops accepting, closes every connection and waits for every thread. Idempotent.
    void stop();

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void greet(UniqueFd connection);
    // Serves a LOCK connection: waits for the gauge's lock, answers OK, holds it until the client
    // closes the connection.
    void hold_lock(int connection, std::size_t index);
    // Serves a WATCH connection: answers OK, then tells it every attach and detach until the
    // client closes it.
    void watch(int connection);
    // Waits for the client to close `connection` or the server to stop.
    void wait_for_end(int connection);
    void follow_schedule();
    void reap_finished();
    void log(const std::string& text) const;

    ListeningSocket socket_;
    std::vector<std::unique_ptr<GaugeDevice>> gauges_;
    std::vector<std::unique_ptr<GaugeLock>> locks_;  // one per gauge
    Log log_;
    // Signalled once, at stop; never read, so every poller sees it.
    UniqueFd stop_event_;
    std::mutex mutex_;
    std::list<Connection> connections_;  // guarded by mutex_
    bool stopped_ = false;               // guarded by mutex_
    std::condition_variable stopping_;   // with mutex_: wakes the schedule's thread
    // Attaching and detaching, and telling of it, one at a time, so that every WATCH connection
    // hears of them in the order they happened.
    std::mutex watch_mutex_;
    std::vector<int> watchers_;  // guarded by watch_mutex_; each owned by its connection's thread
    std::thread acceptor_;
    std::thread schedule_;
};

}  // namespace ombrix::gaugesim
