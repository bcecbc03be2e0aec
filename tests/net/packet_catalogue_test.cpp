// The packet catalogue: every kind is built from its identifier, has its
// record size and delivery, and survives its own wire form; sequence numbers
// wrap and order as the unreliable streams need.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"
#include "net/packet_kinds.h"

namespace {

// Checks the packet kinds against a hand-written table by building each one in a raw block,
// reading patterned bytes into it and comparing what it writes back. The second test feeds the
// lookup and the size function with identifiers and lengths they must refuse. The last two cover
// the one-byte sequence numbers, first the bare comparison and then the same rule applied through
// a remote controller. That last test needs a live manager, because a packet finds its controller
// by network id.
struct KindRow {
    uint8_t id;
    int32_t size;   // for the two chunk kinds: their head
    bool reliable;
};

// The table the two machines speak: identifier, size with the identifier,
// delivery.
constexpr KindRow kKinds[] = {
    {1, 4, false},    {2, 16, false},   {3, 10, false},  {4, 15, true},    {5, 23, false},   {6, 17, false},
    {7, 17, false},   {8, 11, false},   {9, 6, true},    {10, 10, true},   {11, 15, true},   {12, 12, true},
    {13, 19, true},   {14, 9, true},    {15, 30, true},  {16, 5, true},    {17, 9, true},    {18, 31, false},
    {19, 23, true},   {20, 7, true},    {21, 11, true},  {22, 9, true},    {23, 30, true},   {24, 22, true},
    {25, 25, true},   {26, 9, true},    {27, 11, true},  {28, 133, true},  {29, 9, true},    {30, 7, true},
    {32, 9, true},    {33, 3, true},    {34, 5, true},   {35, 7, true},    {36, 44, true},   {37, 3, true},
    {38, 11, true},   {39, 3, true},    {40, 3, true},   {41, 3, true},    {42, 2, true},    {43, 2, true},
    {44, 6, true},    {45, 2, true},    {46, 4, true},   {47, 10, true},   {48, 5, true},    {49, 5, true},
    {50, 246, true},  {51, 2, true},    {52, 10, true},  {53, 146, true},  {54, 10, true},   {55, 2, true},
    {56, 2, true},    {57, 7, true},    {58, 2, true},   {59, 2, true},    {61, 6, true},    {62, 6, false},
    {63, 38, true},   {64, 34, true},   {65, 34, true},  {66, 4, true},    {67, 21, true},   {68, 14, true},
    {69, 14, true},   {70, 7, true},    {71, 3, true},   {72, 81, true},   {73, 33, true},   {74, 3, true},
    {75, 3, true},    {76, 12, true},   {77, 23, true},  {78, 6, true},    {79, 4, true},    {80, 6, true},
    {81, 6, true},    {82, 33, true},   {83, 129, true}, {84, 8, true},    {85, 2, true},    {86, 12, true},
    {87, 12, true},   {88, 7, true},    {89, 2, true},   {90, 7, true},    {91, 11, true},   {92, 4, true},
    {93, 6, true},    {94, 2, true},    {95, 5, true},   {96, 2, true},    {97, 7, true},    {98, 9, true},
    {99, 5, true},    {100, 23, true},  {101, 4, true},  {102, 15, true},  {103, 11, true},  {104, 16, true},
    {105, 3, true},   {106, 12, true},  {107, 2, true},  {108, 2, true},   {109, 2, true},   {110, 2, true},
    {111, 6, true},   {112, 16, true},  {113, 625, false}, {114, 33, true},
};
// Identifiers 1 to 114 without 31 and 60 make 112 rows, so a row lost or added by accident stops
// the build instead of quietly changing what the loop covers.
static_assert(sizeof kKinds / sizeof kKinds[0] == 112);

TEST(PacketCatalogue, EveryKindIsBuiltFromItsIdWithItsSizeAndDeliveryAndReadsBackItsOwnBytes) {
    // One block serves every row: each packet is built in place here and must be destroyed before
    // the next takes its storage.
    alignas(16) uint8_t block[kPacketBlockSize];
    for (size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i) {
        const KindRow& row = kKinds[i];
        SCOPED_TRACE(testing::Message() << "id " << int{row.id});
        // The row index is also the index into the catalogue's own list, so the table must keep
        // the catalogue's order and not merely hold the same identifiers.
        EXPECT_EQ(PACKET_CatalogueIds()[i], row.id);
        const PacketKindInfo* kind = PACKET_Kind(row.id);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->size, row.size);
        Packet* packet = PACKET_Construct(row.id, block);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->Id(), row.id);
        EXPECT_EQ(packet->GetSize(), row.size);
        EXPECT_EQ(packet->IsReliable(), row.reliable);
        // A record of patterned bytes (a chunk kind with no chunk) goes out and
        // back unchanged.
        std::vector<uint8_t> wire(static_cast<size_t>(row.size));
        // Steps of 7 give 256 different values before repeating (0x37, 0x3E, 0x45 and so on from
        // byte 1), so a field that is swapped, shifted or skipped shows up in the comparison.
        for (size_t b = 0; b < wire.size(); ++b) wire[b] = static_cast<uint8_t>(0x30 + b * 7);
        wire[0] = row.id;
        // Bytes 5 to 8 of a chunk kind hold the chunk's length. The pattern would leave 0x535A6168
        // there, far more than the buffer holds, and the size check would answer 0; zero makes the
        // record its head alone.
        if (kind->variable) std::memset(wire.data() + 5, 0, 4);
        EXPECT_EQ(PACKET_WireSize(wire.data(), wire.size()), row.size);
        EXPECT_EQ(packet->Deserialize(wire.data()), row.size);
        // The extra 0xEE byte is a guard that shows a write past the record; it is cut off again
        // before the comparison.
        std::vector<uint8_t> out(static_cast<size_t>(row.size) + 1, 0xEE);
        EXPECT_EQ(packet->Serialize(out.data()), row.size);
        EXPECT_EQ(out[static_cast<size_t>(row.size)], 0xEE) << "nothing past the record";
        out.resize(static_cast<size_t>(row.size));
        // The two name fields are terminated where a sender left none.
        if (row.id == 28 || row.id == 53) wire[128] = 0;
        // Kind 28 writes its last four bytes back as 1 whatever nonzero value came in. The pattern
        // puts 183, 190, 197 and 204 there, so the expected record is changed to match.
        if (row.id == 28)
            for (size_t o = 129; o < 133; ++o) wire[o] = 1;
        EXPECT_EQ(out, wire);
        // The packet lives in the block and not on the heap, so its destructor is called by hand
        // and nothing is deleted.
        packet->~Packet();
    }
}

TEST(PacketCatalogue, UnknownIdentifiersAndShortOrOverlongPacketsAreNotRead) {
    // Zero, the two gaps inside the table and values past its end.
    for (const int id : {0, 31, 60, 115, 117, 200, 255}) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(id), 0, 0, 0};
        EXPECT_EQ(PACKET_Kind(static_cast<uint8_t>(id)), nullptr) << id;
        EXPECT_EQ(PACKET_WireSize(bytes, sizeof bytes), 0) << id;
    }
    ASSERT_NE(PACKET_Kind(kPacketIdFlight), nullptr) << "the partner's flight is the one id past the table";
    const uint8_t level[40] = {28};
    EXPECT_EQ(PACKET_WireSize(level, sizeof level), 0) << "a level load needs its 133 bytes";
    // Thirty bytes of payload behind a head of 10 give the 40 bytes expected below; the source
    // array has 40, so the read stays inside it.
    const CurrentBufferPacket chunk(0, level, 30, 0);
    std::vector<uint8_t> wire(static_cast<size_t>(chunk.GetSize()));
    chunk.Serialize(wire.data());
    EXPECT_EQ(PACKET_WireSize(wire.data(), wire.size()), 40);
    EXPECT_EQ(PACKET_WireSize(wire.data(), wire.size() - 1), 0) << "10 + n past the message";
    EXPECT_EQ(PACKET_WireSize(wire.data(), 9), 0) << "not even the head";
    // The length is overwritten in the finished message. Growing the buffer to 700 makes room for
    // 10 + 631 = 641 bytes, so the refusal comes from the kind's own limit and not from a short
    // message.
    net_wire::StoreBE32(wire.data() + 5, 631);
    wire.resize(700);
    EXPECT_EQ(PACKET_WireSize(wire.data(), wire.size()), 0) << "a chunk longer than the kind holds";
}

TEST(SequenceNumbers, WrapAfter255AndOrderAcrossTheWrap) {
    SequenceNumber s(254);
    s.Advance();
    EXPECT_EQ(s.Value(), 255);
    s.Advance();
    EXPECT_EQ(s.Value(), 0);
    // What counts is the distance from stored to received modulo 256: 0 after 255 is 1 ahead and 3
    // after 250 is 9 ahead, so both are newer. 200 against 10 is 190 ahead, which reads as older,
    // and an equal number is not newer.
    const struct {
        uint8_t received, stored;
        bool newer;
    } cases[] = {{0, 255, true}, {3, 250, true}, {130, 100, true}, {200, 10, false},
                 {7, 7, false},  {11, 10, true}, {10, 11, false},  {255, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(SequenceNumber::IsNewer(c.received, c.stored), c.newer) << int{c.received} << " vs " << int{c.stored};
}

// A remote controller accepts its stream's first packet whatever its number,
// then only newer ones; a stream with no controller here is dropped.
TEST(SequenceNumbers, AControllersFirstPacketIsTakenByItsSeenFlagAndStaleOnesAreDropped) {
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, false, 1);
    Instance replica;
    InstanceNetworkController* remote = net->CreateRemoteController(&replica, 40, NetworkControllerKind::kPlain);
    ASSERT_NE(remote, nullptr);
    // The rows depend on their order, since each number taken becomes the one the next is measured
    // against. 100 after 201 is 155 ahead modulo 256 and so stale; 41 has no controller here.
    const struct {
        uint16_t id;
        uint8_t sequence;
        bool taken;
    } arrivals[] = {{40, 200, true}, {40, 199, false}, {40, 200, false}, {40, 201, true},
                    {40, 100, false}, {41, 9, false},  {40, 202, true}};
    for (const auto& a : arrivals) {
        const BasicUnreliablePacket packet(a.id, a.sequence);
        EXPECT_EQ(packet.IsNewer(), a.taken) << int{a.sequence};
        EXPECT_TRUE(BasicUnreliablePacket(packet).Receive(nullptr)) << "never retried";
    }
    EXPECT_TRUE(remote->receivedSeen);
    EXPECT_EQ(remote->receivedSequence.Value(), 202);
    // The replica is a local variable, so it leaves the manager's tables while the manager still
    // exists.
    net->RemoveInstance(&replica, false);
    replica.netController = nullptr;
    DestroyNetworkManager();
}

}  // namespace
