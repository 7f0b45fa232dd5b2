/*
 * Keeps packets of every registered type in one list in arrival order, with a count per type
 * beside it. InsertPacket raises the count and RemoveAt lowers it, both under the lock, so
 * HoldsType can answer without a walk. Registration decides only what gets in; handler pointers
 * are compared, never called.
 */
#include "lib/transport/packet_queue.h"

#include "lib/common/trace.h"

namespace ombrix {

// A null entry marks a type as free, and the array has no initializer of its own.
DATPacketList::DATPacketList() { m_pRegisteredHwndList.fill(nullptr); }

bool DATPacketList::InsertPacket(const uint8_t* packet, size_t size) {
    static constexpr const char* kLabel = "DATPacketList::InsertPacket";
    if (!packet || size != kPacketSize) {
        trace("%s: bad packet size", kLabel);
        return false;
    }
    const uint8_t type = packet[1];
    trace("DATPacketList::InsertPacket byte = [0x%x]\n", type);
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Tested first because the type indexes both arrays below.
    if (type >= kRoutableTypes) {
        trace("DATPacketList::InsertPacket: invalid byte value\n");
    } else if (m_pRegisteredHwndList[type] == nullptr) {
        trace("%s: m_pRegisteredHwndList[ byte] == NULL byte = 0x%x\n", kLabel, type);
    } else {
        std::array<uint8_t, kPacketSize> bytes;
        std::copy(packet, packet + kPacketSize, bytes.begin());
        packets_.emplace_back(bytes);
        ++queued_[type];
    }
    return true;
}

DATPacketList::Position DATPacketList::FindFirstPacket(uint8_t type) {
    for (auto it = packets_.begin(); it != packets_.end(); ++it) {
        if (it->Type() == type) return it;
    }
    return packets_.end();
}

int DATPacketList::GetNext(DATPacket* out, Position& pos, uint8_t type) {
    if (!out) return kNextPacketNoOutput;
    if (pos == packets_.end()) return kNextPacketEnd;
    for (;;) {
        // The position moves on before the type is tested, so a caller that wants to remove the
        // match must keep its earlier position. With types 5, 7, 5 and `pos` at the 7, asking for
        // 5 copies both remaining packets and returns kNextPacketFound with `pos` at the end.
        const Position at = pos;
        ++pos;
        *out = *at;
        trace("%s: pos = %d %d %d\n", "DATPacketList::GetNext", out->Type(), out->Length(),
              out->PacketNumber());
        if (out->Type() == type) return kNextPacketFound;
        if (pos == packets_.end()) return kNextPacketEnd;
    }
}

void DATPacketList::RemoveAt(Position pos) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Read before the erase, which invalidates `pos`.
    const uint8_t type = pos->Type();
    if (type < kRoutableTypes) --queued_[type];
    packets_.erase(pos);
}

bool DATPacketList::RegisterDATNotification(uint8_t type, const void* handler) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (type >= kRoutableTypes || m_pRegisteredHwndList[type] != nullptr) return false;
    m_pRegisteredHwndList[type] = handler;
    return true;
}

bool DATPacketList::UnregisterDATNotification(uint8_t type, const void* handler) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (type >= kRoutableTypes || m_pRegisteredHwndList[type] == nullptr ||
        m_pRegisteredHwndList[type] != handler) {
        return false;
    }
    // Packets already queued stay; only later ones are dropped.
    m_pRegisteredHwndList[type] = nullptr;
    return true;
}

size_t DATPacketList::size_for_testing() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return packets_.size();
}

}  // namespace ombrix
