// The message transport: local deliveries, the reliable ring's blocks, the
// unreliable batch, the receive dispatch over whole messages, and the retry
// list.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"
#include "net/level_load_packets.h"
#include "net/packet_kinds.h"

namespace {

// A kind that records who offered it what, built in the catalogue's place of
// kind 9 while a test runs: {tag, ...}.
class ProbePacket : public TPacket<Packet, TransitionData> {
public:
    // The same number has to appear in TearDown's TLeastKind<9>, which takes the slot back, and it
    // is the index the tests use into Statistics().packets.
    static constexpr uint8_t kWireId = 9;
    static constexpr int32_t kSize = kRecordSize;
    ProbePacket() : TPacket(kWireId) {}
    // The tag travels in the record's network id, so it survives serializing and identifies the
    // packet again on the receiving side.
    explicit ProbePacket(uint16_t tag) : TPacket(kWireId) { Record().networkId.Set(tag); }
    // The offer is logged before the answer is given, so refused offers show up too. Returning
    // false makes the manager keep the packet and offer it again on later updates.
    bool Receive(NetworkPlayer* player) override {
        s_offers.emplace_back(Record().networkId.Get(), player);
        return s_accept;
    }
    // Static because the manager builds the packets it receives, and a test has no handle on those
    // objects.
    static std::vector<std::pair<uint16_t, NetworkPlayer*>> s_offers;
    static bool s_accept;
};
std::vector<std::pair<uint16_t, NetworkPlayer*>> ProbePacket::s_offers;
bool ProbePacket::s_accept = true;

std::vector<uint16_t> OfferedTags() {
    std::vector<uint16_t> tags;
    for (const auto& [tag, player] : ProbePacket::s_offers) tags.push_back(tag);
    return tags;
}

// Wire forms joined into one message.
std::vector<uint8_t> Message(std::initializer_list<const Packet*> packets) {
    std::vector<uint8_t> bytes;
    for (const Packet* p : packets) {
        const size_t at = bytes.size();
        // Grow first and take data() afterwards, since resizing may move the storage. Packets lie
        // back to back with nothing between them, so each one's size alone tells where the next
        // begins.
        bytes.resize(at + static_cast<size_t>(p->GetSize()));
        p->Serialize(bytes.data() + at);
    }
    return bytes;
}

class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        PACKET_InstallKind<ProbePacket>();
        ProbePacket::s_offers.clear();
        ProbePacket::s_accept = true;
        net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        partner = net->GetRemotePlayer(0);
        self = net->GetLocalPlayer(0);
    }
    void TearDown() override {
        DestroyNetworkManager();
        PACKET_InstallKind<TLeastKind<9, Packet, TransitionData>>();
    }
    // The exact bytes on the heap, so a read past them is caught.
    void Deliver(const std::vector<uint8_t>& message, NetworkPlayer* from) {
        // A message shortened with resize keeps its old capacity, so passing it directly would
        // leave readable bytes behind its end; the copy is made from the current size.
        std::vector<uint8_t> exact(message);
        net->ReceivePackets(from, exact.data(), static_cast<uint32_t>(exact.size()));
    }

    NetworkManagerPC* net = nullptr;
    NetworkPlayer* partner = nullptr;
    NetworkPlayer* self = nullptr;
};

TEST_F(Transport, APacketForTheLocalPlayerIsReceivedBeforeTheSendReturns) {
    net->SendPacket(ProbePacket(7), self);
    ASSERT_EQ(ProbePacket::s_offers.size(), 1u);
    EXPECT_EQ(ProbePacket::s_offers[0], std::make_pair(uint16_t{7}, self));
    EXPECT_EQ(net->ReliableBlockBytes(0), 0u) << "nothing waits to go out";
    EXPECT_EQ(net->Statistics().packets[9].packetsSent, 0u) << "a local delivery is not counted as sent";
    EXPECT_EQ(net->Statistics().packets[9].packetsReceived, 1u);
    EXPECT_EQ(net->PacketsInUse(), 0u);

    // Sending to every player reaches the partner's ring and this machine.
    net->SendToAllPlayers(ProbePacket(8));
    // Tag 8 is logged once: the partner's copy only goes into the ring, where it accounts for the
    // bytes checked next.
    EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{7, 8}));
    EXPECT_EQ(net->ReliableBlockBytes(0), static_cast<uint32_t>(ProbePacket::kSize));
    // On the host the host is this machine.
    net->SendToHost(ProbePacket(9));
    EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{7, 8, 9}));
}

TEST_F(Transport, ReliablePacketsFillBlocksOfAtMost1024BytesAndOneBlockLeavesPerFlush) {
    const uint8_t chunk[390] = {};
    // Each 390-byte chunk takes 400 bytes on the wire. Two fill block 0 to 800; a third would make
    // 1200, above 1024, so it opens block 1. The queued count leaves out the head block, which is
    // why it reads 1 and not 2.
    for (int i = 0; i < 3; ++i) net->SendPacket(CurrentBufferPacket(0, chunk, sizeof chunk, 0), partner);
    EXPECT_EQ(net->ReliableHead(), 0);
    EXPECT_EQ(net->ReliableQueued(), 1);
    EXPECT_EQ(net->ReliableBlockBytes(0), 800u);
    EXPECT_EQ(net->ReliableBlockBytes(1), 400u);
    EXPECT_EQ(net->Statistics().packets[54].bytesSent, 1200u);
    // The per-kind statistics already counted 1200 bytes when the packets were queued, while
    // BytesSent rises only as blocks leave: 800 with the first flush, then 400 more.
    net->FlushSendBuffers();
    EXPECT_EQ(net->BytesSent(), 800u);
    EXPECT_EQ(net->ReliableHead(), 1);
    net->FlushSendBuffers();
    EXPECT_EQ(net->BytesSent(), 1200u);
    net->FlushSendBuffers();
    EXPECT_EQ(net->BytesSent(), 1200u) << "an empty head sends nothing";
}

TEST_F(Transport, TheUnreliableBatchLeavesAtItsTenthPacketStampedByItsController) {
    Instance owner;
    // A controller announced to nobody: only the batch goes out.
    net->DisallowCreationPacketSends();
    InstanceNetworkController* local = net->CreateLocalControllerForInstance(&owner, false);
    ASSERT_NE(local, nullptr);
    owner.localController = local;
    // Each packet is 4 bytes, so nine wait as 36. The tenth sends the whole batch of 40 without a
    // flush, and the eleventh starts a new batch that needs one, giving 44.
    for (int i = 0; i < 9; ++i) net->SendPacket(BasicUnreliablePacket(local->networkId, 0), partner);
    EXPECT_EQ(net->UnreliableBytes(), 36u);
    EXPECT_EQ(net->BytesSent(), 0u);
    net->SendPacket(BasicUnreliablePacket(local->networkId, 0), partner);
    EXPECT_EQ(net->UnreliableBytes(), 0u);
    EXPECT_EQ(net->BytesSent(), 40u);
    net->SendPacket(BasicUnreliablePacket(local->networkId, 0), partner);
    EXPECT_EQ(net->UnreliablePackets(), 1);
    net->FlushSendBuffers();
    EXPECT_EQ(net->BytesSent(), 44u);
    EXPECT_EQ(net->UnreliableBytes(), 0u);
    const std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 11u);
    // The packets were all built alike, so the numbers 1 to 11 are stamped on sending, and they
    // run on across the batch boundary.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(static_cast<const BasicUnreliablePacket&>(*sent[i]).Sequence(), i + 1) << i;
    net->RemoveInstance(&owner, false);
    owner.localController = nullptr;
}

TEST_F(Transport, AMessageIsReadPacketByPacketUntilItsEndOrAnUnknownOrTruncatedPacket) {
    const ProbePacket a(1), b(2), c(3);
    Deliver(Message({&a, &b, &c}), partner);
    EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(ProbePacket::s_offers[2].second, partner);
    // Three probes of 6 bytes each.
    EXPECT_EQ(net->Statistics().packets[9].bytesReceived, 18u);

    for (const uint8_t unknown : {uint8_t{0}, uint8_t{31}, uint8_t{60}, uint8_t{115}, uint8_t{200}}) {
        ProbePacket::s_offers.clear();
        std::vector<uint8_t> first = Message({&a, &b});
        first.insert(first.begin(), unknown);
        Deliver(first, partner);
        EXPECT_TRUE(ProbePacket::s_offers.empty()) << "a message led by " << int{unknown} << " is discarded whole";
        std::vector<uint8_t> middle = Message({&a, &b});
        // Placed exactly where the first packet ends, so the reader meets it as the next kind. The
        // second probe behind it is intact but never reached, as an unknown kind gives no size to
        // skip by.
        middle.insert(middle.begin() + ProbePacket::kSize, unknown);
        Deliver(middle, partner);
        EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{1})) << "reading stops at " << int{unknown};
    }

    // A packet whose size runs past the message end is not read, nor a chunk
    // announcing more than the message holds.
    ProbePacket::s_offers.clear();
    const LevelLoadPacket level("obn_1_aa_beginning", false, true, true, false);
    std::vector<uint8_t> cut = Message({&a, &level});
    cut.resize(cut.size() - 1);
    Deliver(cut, partner);
    EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(net->Statistics().packets[28].packetsReceived, 0u);
    const uint8_t bytes[100] = {};
    const CurrentBufferPacket chunk(0, bytes, sizeof bytes, 0);
    std::vector<uint8_t> shortChunk = Message({&chunk, &b});
    // Sixty bytes still hold the chunk's leading fields but not the 100 data bytes they announce,
    // so checking the fixed part alone would let the read run past the end.
    shortChunk.resize(60);
    Deliver(shortChunk, partner);
    EXPECT_EQ(net->Statistics().packets[54].packetsReceived, 0u);
    EXPECT_EQ(net->PacketsInUse(), 0u);
}

TEST_F(Transport, APacketThatCannotActYetIsOfferedAgainAtEveryStepInArrivalOrder) {
    ProbePacket::s_accept = false;
    const ProbePacket a(1), b(2), c(3);
    Deliver(Message({&a, &b}), partner);
    // A different sender for the last one, so the retry list must remember the player for each
    // packet and not one for the whole list.
    Deliver(Message({&c}), self);
    EXPECT_EQ(net->RetryCount(), 3);
    EXPECT_EQ(net->PacketsInUse(), 3u);
    for (int step = 0; step < 2; ++step) {
        // Cleared on each pass so that one step's offers are compared alone; a refused packet must
        // keep its place, or the second pass would show another order.
        ProbePacket::s_offers.clear();
        net->Update();
        EXPECT_EQ(OfferedTags(), (std::vector<uint16_t>{1, 2, 3})) << step;
        EXPECT_EQ(ProbePacket::s_offers[2].second, self) << "with the player it came from";
    }
    EXPECT_EQ(net->RetryPacket(1)->Id(), 9);
    ProbePacket::s_accept = true;
    // A single update drains the whole list and gives the packets back, so removing accepted
    // entries while walking it must not skip any.
    net->Update();
    EXPECT_EQ(net->RetryCount(), 0);
    EXPECT_EQ(net->PacketsInUse(), 0u);

    // A partner who leaves is no longer named as the sender of what waits.
    ProbePacket::s_accept = false;
    Deliver(Message({&a}), partner);
    // The waiting packet stays in the list and only its sender is cleared, so a Receive that is
    // retried can be handed a null player.
    net->RemoveRemotePlayer(0);
    ProbePacket::s_offers.clear();
    net->Update();
    ASSERT_EQ(ProbePacket::s_offers.size(), 1u);
    EXPECT_EQ(ProbePacket::s_offers[0].second, nullptr);
}

// The ring never overwrites its head: with every block queued the next block's
// packet is refused, and the error watch hears the connection cannot keep up.
TEST_F(Transport, AFullReliableRingRefusesTheNextBlockAndTheErrorWatchIsTold) {
    // Large enough that two chunks cannot share a 1024-byte block, so every send below takes a
    // block of its own.
    const uint8_t chunk[630] = {1};
    for (int i = 0; i < NetworkManager::kReliableBlocks; ++i)
        net->SendPacket(CurrentBufferPacket(static_cast<uint32_t>(i), chunk, sizeof chunk, 0), partner);
    // One less than the number of sends, because the first chunk went into the head block, which
    // is not counted as queued.
    EXPECT_EQ(net->ReliableQueued(), NetworkManager::kReliableBlocks - 1);
    EXPECT_EQ(net->ErrorState(), 0);
    // Empties the record of sent packets, so that the check after the refused send speaks for that
    // packet alone.
    net->TakeSentPackets();
    // The offset 9999 marks this chunk: had it overwritten the head, the offset read from block 0
    // below would be 9999 and not 0.
    net->SendPacket(CurrentBufferPacket(9999, chunk, sizeof chunk, 0), partner);
    EXPECT_EQ(net->ReliableQueued(), NetworkManager::kReliableBlocks - 1);
    EXPECT_EQ(net->ErrorManager().Kind(), NetworkErrorManager::kKindOperationTooLong);
    EXPECT_TRUE(net->TakeSentPackets().empty());
    const auto* head = reinterpret_cast<const SaveBufferChunkData*>(net->ReliableBlock(0));
    EXPECT_EQ(head->offset.Get(), 0u) << "the head block is the first chunk still";
    // Once a block has left there is room again.
    net->FlushSendBuffers();
    // The flush freed block 0 and moved the head on, so this chunk wraps round into block 0 and
    // the queued count is back at its maximum.
    net->SendPacket(CurrentBufferPacket(9999, chunk, sizeof chunk, 0), partner);
    EXPECT_EQ(net->ReliableQueued(), NetworkManager::kReliableBlocks - 1);
    EXPECT_EQ(net->TakeSentPackets().size(), 1u);
    // A partner who leaves takes what waited for it.
    net->RemoveRemotePlayer(0);
    EXPECT_EQ(net->ReliableQueued(), 0);
    EXPECT_EQ(net->ReliableBlockBytes(0), 0u);
}

}  // namespace
