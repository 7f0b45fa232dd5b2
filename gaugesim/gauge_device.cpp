#include "gaugesim/gauge_device.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

#include "gaugesim/fault_injector.h"
#include "gaugesim/gauge_firmware.h"
#include "gaugesim/host_link.h"
#include "platform/posix/sim_protocol.h"

namespace ombrix::gaugesim {

namespace {

// How long a connection without room for a report is waited for: ample for a host that is busy
// with the report before, as a USB host that polls late still takes the next report. One that
// makes no room in that time is not waited for again until it reads.
constexpr int kFullConnectionGraceMs = 1000;

}  // namespace

struct GaugeDevice::Channel {
    UniqueFd socket;
    // Signalled when the inbox has room again, so that a channel not read for want of room reads
    // on; the socket itself can only tell the channel about data and hang-ups.
    UniqueFd room;
    std::uint64_t number = 0;  // for the log: the order of opening, from 1
    // Used by the firmware's thread only, which is the only one that sends.
    bool lagging = false;      // had no room at the last report and made none in the grace time
    std::uint64_t undelivered = 0;

    void signal_room() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(room.get(), &one, sizeof one);
    }
    // Both directions shut: the host reads end of file once it has read what was sent, and this
    // side's reader and any send blocked on the socket return.
    void hang_up() const { ::shutdown(socket.get(), SHUT_RDWR); }
    bool peer_closed() const {
        pollfd p{socket.get(), 0, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
};

// The firmware's link for one session; every call reports `ended` once that session is over.
class GaugeDevice::SessionLink final : public HostLink {
public:
    SessionLink(GaugeDevice& device, std::uint64_t session) : device_(device), session_(session) {}

    LinkStatus send(const Packet& packet) override {
        std::vector<std::shared_ptr<Channel>> channels;
        {
            std::lock_guard lock(device_.mutex_);
            if (!current()) return LinkStatus::ended;
            channels = device_.channels_;
        }
        const std::vector<std::uint8_t> message =
            input_report_message(packet, device_.config_.input_report_length);
        for (const auto& channel : channels) deliver(*channel, message);
        std::lock_guard lock(device_.mutex_);
        return current() ? LinkStatus::ok : LinkStatus::ended;
    }

    // Sends without blocking. A connection whose socket is full gets the grace time to make room;
    // what it still cannot take is dropped and counted, as a hidraw node drops reports for a
    // reader that falls behind, so that a connection that never reads cannot stop the gauge for
    // the others.
    void deliver(Channel& channel, const std::vector<std::uint8_t>& message) {
        bool waited = channel.lagging;
        for (;;) {
            const ssize_t n = ::send(channel.socket.get(), message.data(), message.size(),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                channel.lagging = false;
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // The host has gone: its reader notices the hang-up and removes the channel.
                channel.hang_up();
                return;
            }
            if (waited) break;
            waited = true;
            pollfd p{channel.socket.get(), POLLOUT, 0};
            ::poll(&p, 1, kFullConnectionGraceMs);
        }
        channel.lagging = true;
        ++channel.undelivered;
        device_.events_.record(EventKind::report_undelivered,
                               "connection " + std::to_string(channel.number) + ": " +
                                   std::to_string(channel.undelivered) + " so far");
    }

    Received receive(Deadline deadline) override {
        std::unique_lock lock(device_.mutex_);
        for (;;) {
            if (!current()) return Received{LinkStatus::ended, {}};
            if (!device_.inbox_.empty()) {
                const bool was_full = device_.inbox_.size() >= kInboxCapacity;
                Received r{LinkStatus::ok, device_.inbox_.front()};
                device_.inbox_.pop_front();
                if (was_full) {
                    for (const auto& channel : device_.channels_) channel->signal_room();
                }
                return r;
            }
            if (!deadline) {
                device_.changed_.wait(lock);
            } else if (device_.changed_.wait_until(lock, *deadline) == std::cv_status::timeout &&
                       device_.inbox_.empty() && current()) {
                return Received{LinkStatus::timed_out, {}};
            }
        }
    }

    void wait_until_ended() override {
        std::unique_lock lock(device_.mutex_);
        device_.changed_.wait(lock, [&] { return !current(); });
    }

    void disconnect() override { device_.disconnect(session_); }

private:
    bool current() const {
        return !device_.stopping_ && device_.active_ && device_.session_ == session_;
    }

    GaugeDevice& device_;
    const std::uint64_t session_;
};

GaugeDevice::GaugeDevice(GaugeConfig config)
    : config_(std::move(config)), plugged_(config_.attached_at_start()) {
    firmware_ = std::thread([this] { run_firmware(); });
}

GaugeDevice::~GaugeDevice() { stop(); }

void GaugeDevice::stop() {
    std::vector<std::thread> attached;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& channel : channels_) channel->hang_up();
        channels_.clear();
        active_ = false;
        attached.swap(attached_);
    }
    changed_.notify_all();
    if (firmware_.joinable()) firmware_.join();
    for (auto& t : attached) t.join();
}

void GaugeDevice::run_firmware() {
    for (;;) {
        std::uint64_t session = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || active_; });
            if (stopping_) return;
            session = session_;
        }
        SessionLink link(*this, session);
        FaultInjector faults(link, config_.faults, events_);
        GaugeFirmware firmware(config_, events_);
        firmware.run(faults);
        // run() returns only once the session is over; the next one starts afresh.
        link.wait_until_ended();
    }
}

std::shared_ptr<GaugeDevice::Channel> GaugeDevice::open_channel(UniqueFd socket) {
    auto channel = std::make_shared<Channel>();
    channel->socket = std::move(socket);
    channel->room = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!channel->room) return nullptr;
    std::lock_guard lock(mutex_);
    if (stopping_ || !plugged_) return nullptr;
    channel->number = ++opened_channels_;
    drop_closed_channels();
    if (!active_) {
        active_ = true;
        ++session_;
        inbox_.clear();
        events_.record(EventKind::opened, "session " + std::to_string(session_));
    }
    channels_.push_back(channel);
    changed_.notify_all();
    return channel;
}

// Called with mutex_ held.
void GaugeDevice::drop_closed_channels() {
    const auto closed = std::remove_if(channels_.begin(), channels_.end(),
                                       [](const auto& c) { return c->peer_closed(); });
    if (closed == channels_.end()) return;
    channels_.erase(closed, channels_.end());
    if (channels_.empty() && active_) end_session();
}

// Called with mutex_ held.
void GaugeDevice::end_session() {
    active_ = false;
    events_.record(EventKind::closed, "session " + std::to_string(session_));
    changed_.notify_all();
}

void GaugeDevice::remove(const std::shared_ptr<Channel>& channel) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(channels_.begin(), channels_.end(), channel);
    if (it == channels_.end()) return;  // already dropped with its session
    channels_.erase(it);
    if (channels_.empty() && active_) end_session();
}

void GaugeDevice::disconnect(std::uint64_t session) {
    std::lock_guard lock(mutex_);
    if (!active_ || session != session_) return;
    for (const auto& channel : channels_) channel->hang_up();
    channels_.clear();
    end_session();
}

void GaugeDevice::plug() {
    {
        std::lock_guard lock(mutex_);
        if (plugged_ || stopping_) return;
        plugged_ = true;
    }
    events_.record(EventKind::attached);
}

void GaugeDevice::unplug() {
    {
        std::lock_guard lock(mutex_);
        if (!plugged_ || stopping_) return;
        plugged_ = false;
        for (const auto& channel : channels_) channel->hang_up();
        channels_.clear();
        if (active_) end_session();
    }
    events_.record(EventKind::detached);
}

bool GaugeDevice::plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

bool GaugeDevice::has_room() {
    std::lock_guard lock(mutex_);
    return inbox_.size() < kInboxCapacity;
}

void GaugeDevice::take_report(std::span<const std::uint8_t> message) {
    const std::optional<Packet> packet =
        packet_from_output_report(message, config_.output_report_length);
    if (!packet) {
        events_.record(EventKind::report_ignored,
                       "output report of " + std::to_string(message.size()) + " bytes" +
                           (message.empty() ? "" : ", report ID " + std::to_string(message[0])));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(*packet);
    }
    changed_.notify_all();
}

bool GaugeDevice::serve(UniqueFd socket, const std::function<void()>& opened) {
    const std::shared_ptr<Channel> channel = open_channel(std::move(socket));
    if (!channel) return false;
    if (opened) opened();
    read_channel(channel);
    return true;
}

void GaugeDevice::read_channel(const std::shared_ptr<Channel>& channel) {
    // A gauge that never accepts a write leaves its channels unread, so that the host's writes
    // back up and stop completing; it still notices when the host closes.
    const bool accepting = !config_.has_fault(FaultKind::never_accept);
    std::vector<std::uint8_t> buffer(protocol::kMaxReportLength + 1);
    for (;;) {
        const bool want = accepting && has_room();
        pollfd fds[2] = {{channel->socket.get(), static_cast<short>(want ? POLLIN : 0), 0},
                         {channel->room.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(channel->room.get(), &count, sizeof count);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::recv(channel->socket.get(), buffer.data(), buffer.size(), MSG_TRUNC);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                break;
            }
            // MSG_TRUNC gives the message's real length, so that an oversized report is told
            // apart from one that fills the buffer.
            const auto length = static_cast<std::size_t>(n);
            if (length > buffer.size()) {
                events_.record(EventKind::report_ignored,
                               "output report of " + std::to_string(length) + " bytes");
            } else {
                take_report(std::span(buffer.data(), length));
            }
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    remove(channel);
}

void GaugeDevice::attach(UniqueFd socket) {
    std::shared_ptr<Channel> channel = open_channel(std::move(socket));
    if (!channel) return;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    attached_.emplace_back([this, channel] { read_channel(channel); });
}

}  // namespace ombrix::gaugesim
