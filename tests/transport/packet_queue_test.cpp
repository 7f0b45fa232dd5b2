/*
 * Checks the 65-byte packet layout and the list that queues packets by type. A type has to be
 * registered with a handler before its packets are kept; InsertPacket accepts but drops the rest,
 * and refuses input that is null or not 65 bytes long. A reader holds the list's lock, gets a
 * position from FindFirstPacket and steps it with GetNext, which copies packets out without
 * removing them. RemoveAt takes one out, and HoldsType turns false once the last of a type is
 * gone.
 */
#include "lib/transport/packet_queue.h"

#include <gtest/gtest.h>

#include "test_gauge.h"

namespace {

using ombrix::DATPacket;
using ombrix::DATPacketList;
using ombrix::testing::MakePacket;

// Handlers are told apart by address, not by value: both hold 0, yet they are two objects and so
// two different handlers.
const int kHandler = 0;
const int kOther = 0;

TEST(Packet, LayoutAndPayloadText) {
    static_assert(DATPacket::size() == 65);
    DATPacket p = MakePacket(0x04, 5, 0x1234, "hello world");
    EXPECT_EQ(p.Type(), 0x04);
    EXPECT_EQ(p.Length(), 5);
    EXPECT_EQ(p[3], 0x34) << "packet number is little-endian";
    EXPECT_EQ(p.PacketNumber(), 0x1234);

    struct Case {
        uint8_t length;
        std::string payload;
        std::string text;
    };
    // The text ends at the length byte, at the first NUL or at the end of the 60 payload bytes,
    // whichever comes first. The NUL case passes a size of 5, since the literal alone would stop
    // at "ab".
    const Case cases[] = {
        {5, "hello world", "hello"},
        {0, "hello", ""},
        {11, std::string("ab\0cd", 5), "ab"},
        {255, std::string(60, 'x'), std::string(60, 'x')},  // never beyond the payload
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakePacket(0x04, c.length, 0, c.payload).PayloadText(), c.text);
    }
}

TEST(DATPacketListTest, InsertKeepsOnlyRegisteredTypes) {
    // One list serves all the cases, so `queued` is a running total and the order of the cases
    // matters.
    DATPacketList list;
    ASSERT_TRUE(list.RegisterDATNotification(0x04, &kHandler));
    ASSERT_TRUE(list.RegisterDATNotification(74, &kHandler));
    struct Case {
        const char* name;
        uint8_t type;
        size_t size;
        bool result;
        size_t queued;  // afterwards
    };
    const Case cases[] = {
        {"registered", 0x04, 65, true, 1},
        {"highest routable type", 74, 65, true, 2},
        {"unregistered is dropped", 0x05, 65, true, 2},
        {"type 75 and up are dropped", 75, 65, true, 2},
        {"type 255", 255, 65, true, 2},
        {"short packet refused", 0x04, 64, false, 2},
        {"long packet refused", 0x04, 66, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.size, 0);
        bytes[1] = c.type;
        EXPECT_EQ(list.InsertPacket(bytes.data(), bytes.size()), c.result);
        EXPECT_EQ(list.size_for_testing(), c.queued);
    }
    EXPECT_FALSE(list.InsertPacket(nullptr, 65));
}

TEST(DATPacketListTest, Registration) {
    DATPacketList list;
    EXPECT_TRUE(list.RegisterDATNotification(0x03, &kHandler));
    EXPECT_FALSE(list.RegisterDATNotification(0x03, &kHandler)) << "already registered";
    EXPECT_FALSE(list.RegisterDATNotification(0x03, &kOther));
    EXPECT_FALSE(list.RegisterDATNotification(75, &kHandler));
    EXPECT_FALSE(list.UnregisterDATNotification(0x03, &kOther)) << "held by another handler";
    EXPECT_FALSE(list.UnregisterDATNotification(0x05, &kHandler)) << "not registered";
    EXPECT_TRUE(list.InsertPacket(MakePacket(0x03, 0, 0))) ;
    EXPECT_EQ(list.size_for_testing(), 1u) << "the entry was left as it was";
    EXPECT_TRUE(list.UnregisterDATNotification(0x03, &kHandler));
    EXPECT_FALSE(list.UnregisterDATNotification(0x03, &kHandler));
    // With the type unregistered this packet is dropped, while the one queued earlier stays, so
    // the size is still 1.
    list.InsertPacket(MakePacket(0x03, 0, 0));
    EXPECT_EQ(list.size_for_testing(), 1u);
}

TEST(DATPacketListTest, FindFirstAndGetNext) {
    DATPacketList list;
    for (uint8_t t : {0x03, 0x04, 0x05, 0x29}) list.RegisterDATNotification(t, &kHandler);
    // Held to the end of the test because positions in the list are used across calls. The mutex
    // is recursive, so this thread may lock it again meanwhile.
    std::lock_guard<std::recursive_mutex> lock(list.Lock());

    // Type 0x77 is not registered here, so finding it in `out` later shows that nothing was
    // written.
    DATPacket out = MakePacket(0x77, 0, 77);
    EXPECT_EQ(list.FindFirstPacket(0x04), list.End()) << "empty queue";
    auto pos = list.End();
    EXPECT_EQ(list.GetNext(&out, pos, 0x04), 1);
    EXPECT_EQ(out.Type(), 0x77) << "out is left alone at the end";
    EXPECT_EQ(list.GetNext(nullptr, pos, 0x04), -1);

    // Queue: 03#0, 04#1, 29#2, 04#3, 05#4
    const uint8_t types[] = {0x03, 0x04, 0x29, 0x04, 0x05};
    for (uint16_t i = 0; i < 5; ++i) list.InsertPacket(MakePacket(types[i], 0, i));
    // The types held are counted, so that a pass skips the others without a walk.
    for (uint8_t t : {0x03, 0x04, 0x05, 0x29}) EXPECT_TRUE(list.HoldsType(t)) << int(t);
    EXPECT_FALSE(list.HoldsType(0x06));
    EXPECT_FALSE(list.HoldsType(200)) << "out of range";

    struct Case {
        const char* name;
        uint16_t start;  // packet number to start at
        uint8_t type;
        int result;
        uint16_t out;       // number of the packet in `out`
        int next;           // number at `pos` afterwards, -1 for the end
    };
    // For example, starting at 29#2 for type 0x04, GetNext passes 29#2, copies 04#3, returns 0 and
    // leaves the position on 05#4. Without a match it returns 1 with the position at the end.
    const Case cases[] = {
        {"starting on the type", 1, 0x04, 0, 1, 2},
        {"skips other types", 2, 0x04, 0, 3, 4},
        {"from the head", 0, 0x05, 0, 4, -1},
        {"end reached: out holds the last examined", 4, 0x04, 1, 4, -1},
        {"end reached from further back", 2, 0x03, 1, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto at = list.FindFirstPacket(types[c.start]);
        while (at != list.End() && at->PacketNumber() != c.start) ++at;
        ASSERT_NE(at, list.End());
        DATPacket got;
        EXPECT_EQ(list.GetNext(&got, at, c.type), c.result);
        EXPECT_EQ(got.PacketNumber(), c.out);
        if (c.next < 0) {
            EXPECT_EQ(at, list.End());
        } else {
            ASSERT_NE(at, list.End());
            EXPECT_EQ(at->PacketNumber(), c.next);
        }
    }
    // Still number 1: the passes above copied packets and removed none.
    EXPECT_EQ(list.FindFirstPacket(0x04)->PacketNumber(), 1);
    list.RemoveAt(list.FindFirstPacket(0x04));
    EXPECT_EQ(list.FindFirstPacket(0x04)->PacketNumber(), 3);
    EXPECT_EQ(list.FindFirstPacket(0x36), list.End());
    EXPECT_TRUE(list.HoldsType(0x04)) << "one of two taken out";
    list.RemoveAt(list.FindFirstPacket(0x04));
    EXPECT_FALSE(list.HoldsType(0x04)) << "both taken out";
    EXPECT_TRUE(list.HoldsType(0x05));
}

}  // namespace
