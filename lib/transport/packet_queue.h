// DATPacketList: the packets received in a download, waiting for the handler of their type.
//
// Worker thread 1 inserts; worker thread 2 walks the list type by type and takes packets out. A
// packet is kept only when its type has been registered. The lock is recursive because worker
// thread 2 holds it for a whole pass and takes it again for every removal.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <mutex>

#include "lib/transport/packet.h"

namespace ombrix {

class DATPacketList {
public:
    using Position = std::list<DATPacket>::iterator;

    DATPacketList();
    DATPacketList(const DATPacketList&) = delete;
    DATPacketList& operator=(const DATPacketList&) = delete;

    // Appends a copy of a packet of a registered type. False only for a packet that is not 65
    // bytes long (`size`); packets of other types are dropped, and that is still true.
    bool InsertPacket(const uint8_t* packet, size_t size);
    bool InsertPacket(const DATPacket& packet) { return InsertPacket(packet.data(), packet.size()); }

    // The caller holds Lock() for the calls below.
    Position FindFirstPacket(uint8_t type);
    // Copies the packet at `pos` into `out` and moves `pos` on, until it has copied one of
    // `type`: kNextPacketFound then; kNextPacketEnd when the end was reached (`out` holds the last
    // packet examined, or is unchanged when `pos` was at the end); kNextPacketNoOutput when `out`
    // is null.
    int GetNext(DATPacket* out, Position& pos, uint8_t type);
    static constexpr int kNextPacketFound = 0;
    static constexpr int kNextPacketEnd = 1;
    static constexpr int kNextPacketNoOutput = -1;
    // Takes the packet at `pos` out of the list; `pos` must not be End().
    void RemoveAt(Position pos);
    Position End() { return packets_.end(); }
    // Whether a packet of `type` is queued: a pass over the queue skips the types that have none
    // without walking the list for them.
    bool HoldsType(uint8_t type) const { return type < kRoutableTypes && queued_[type] != 0; }

    // Registers `handler` for `type`: false when the type is out of range or already held.
    bool RegisterDATNotification(uint8_t type, const void* handler);
    // False when the type is not held by `handler`; the entry is left as it was.
    bool UnregisterDATNotification(uint8_t type, const void* handler);

    std::recursive_mutex& Lock() { return lock_; }
    size_t size_for_testing();

private:
    std::recursive_mutex lock_;
    std::list<DATPacket> packets_;
    std::array<uint32_t, kRoutableTypes> queued_{};  // packets_ counted by type
    std::array<const void*, kRoutableTypes> m_pRegisteredHwndList;
};

}  // namespace ombrix
