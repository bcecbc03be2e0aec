// The partner's warps, player events, level-stream signals and front-end
// level choice: what each moves, stores or hands on, and when a packet waits,
// is consumed without effect or is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"

namespace {

class LevelSessionPackets : public ::testing::Test {
protected:
    void SetUp() override {
        network = CreateNetworkManager();
        network->SetSession(true, false, 1);
        saved = *STREAM_GetUnitSlot(0);
        // Unit 7 is loaded here; unit 9 is not.
        StreamUnit* slot = STREAM_GetUnitSlot(0);
        slot->unitId = 7;
        slot->loadState = kStreamUnitLoaded;
        slot->level = nullptr;
    }
    void TearDown() override {
        for (Instance& i : instances) network->RemoveInstance(&i, false);
        DestroyNetworkManager();
        *STREAM_GetUnitSlot(0) = saved;
        WarpPacket::s_hooks = WarpPacket::Hooks{};
        EventPacket::s_playerEvent = nullptr;
    }
    static WarpPacket Warp(uint16_t id, int32_t unit, uint8_t section = 255) {
        WarpPacketPayload p;
        p.networkId = id;
        p.subPart = section;
        p.unitId = unit;
        p.from = qel::Vector3(1, 2, 3);
        p.to = qel::Vector3(10, 20, 30);
        p.rotation = qel::Vector3(0, 0, 1.5f);
        return WarpPacket(p);
    }
    NetworkManagerPC* network = nullptr;
    std::vector<Instance> instances = std::vector<Instance>(4);
    StreamUnit saved;
};

int s_transitions = 0;

// A warp into a unit loaded here moves the instance to the second position,
// into the unit and to the rotation, and starts the screen transition; a unit
// id of 0, a unit not loaded, or a position that is not a number is consumed
// with nothing moved; an id nobody holds yet, or a section the instance does
// not have, waits.
TEST_F(LevelSessionPackets, AWarpMovesOnlyIntoALoadedUnitAndWaitsForItsController) {
    Instance& crate = instances[0];
    crate.position = qel::Vector3(-5, -5, -5);
    crate.streamUnitID = 3;
    ASSERT_NE(network->CreateRemoteController(&crate, 300, NetworkControllerKind::kPlain), nullptr);
    s_transitions = 0;
    WarpPacket::s_hooks.screenTransition = [] { ++s_transitions; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        uint16_t id;
        int32_t unit;
        uint8_t section;
        float toX;
        bool consumed;
        bool moves;
    };
    for (const Row& row : {Row{"unit 0", 300, 0, 255, 10, true, false}, Row{"unit not loaded", 300, 9, 255, 10, true, false},
                           Row{"not a number", 300, 7, 255, nan, true, false},
                           Row{"no controller yet", 301, 7, 255, 10, false, false},
                           Row{"no such section", 300, 7, 4, 10, false, false},
                           Row{"loaded unit", 300, 7, 255, 10, true, true}}) {
        SCOPED_TRACE(row.name);
        WarpPacketPayload p = Warp(row.id, row.unit, row.section).Payload();
        p.to.x = row.toX;
        EXPECT_EQ(WarpPacket(p).Receive(nullptr), row.consumed);
        EXPECT_EQ(crate.position.x, row.moves ? 10.0f : -5.0f);
        EXPECT_EQ(crate.streamUnitID, row.moves ? 7 : 3);
        EXPECT_EQ(s_transitions, row.moves ? 1 : 0);
    }
    EXPECT_EQ(crate.rotation.z, 1.5f);
}

// A player character's warp is the player code's (it stands at the first
// position and walks to the second); the packet still sets its unit and
// rotation.
TEST_F(LevelSessionPackets, APlayersWarpGoesToThePlayerCode) {
    Instance& player = instances[0];
    ASSERT_NE(network->CreateRemoteController(&player, 310, NetworkControllerKind::kPlayer), nullptr);
    WarpPacket::s_hooks.playerWarp = [](Instance* instance, const qel::Vector3& from, const qel::Vector3&) {
        instance->position = from;
        return true;
    };
    EXPECT_TRUE(Warp(310, 7).Receive(nullptr));
    EXPECT_EQ(player.position.x, 1.0f) << "the first position, not the second";
    EXPECT_EQ(player.streamUnitID, 7);
}

Instance* s_eventPlayer = nullptr;
int32_t s_eventId = 0;

// A player event reaches the partner's mirrored player; an id of another kind
// of controller, or of none, drops the packet.
TEST_F(LevelSessionPackets, APlayerEventReachesOnlyAMirroredPlayer) {
    ASSERT_NE(network->CreateRemoteController(&instances[0], 320, NetworkControllerKind::kPlayer), nullptr);
    ASSERT_NE(network->CreateRemoteController(&instances[1], 321, NetworkControllerKind::kPlain), nullptr);
    EventPacket::s_playerEvent = [](Instance* instance, int32_t id) {
        s_eventPlayer = instance;
        s_eventId = id;
    };
    for (const auto& [id, reaches] : {std::pair{321, false}, {999, false}, {320, true}}) {
        s_eventPlayer = nullptr;
        EXPECT_TRUE(EventPacket(static_cast<uint16_t>(id), 0x40000055).Receive(nullptr)) << id;
        EXPECT_EQ(s_eventPlayer, reaches ? &instances[0] : nullptr) << id;
    }
    EXPECT_EQ(s_eventId, 0x40000055) << "the event id travels whole";
}

// A signal for an id nobody holds is dropped; one the instance's unit does
// not hold (the unit is not loaded here) waits.
TEST_F(LevelSessionPackets, ALevelSignalOfAnUnknownIdIsDroppedAndOneNotHereWaits) {
    EXPECT_TRUE(StreamLevelSignalPacket(330, 5).Receive(nullptr));
    instances[0].streamUnitID = 9;
    ASSERT_NE(network->CreateRemoteController(&instances[0], 330, NetworkControllerKind::kPlain), nullptr);
    EXPECT_FALSE(StreamLevelSignalPacket(330, 5).Receive(nullptr));
    const StreamLevelSignalPacket packet(330, 0x01020304);
    EXPECT_EQ(packet.Bytes()[3], 0x01) << "the signal id in network byte order";
}

// The host's level choice is kept by the partner (the level's low 16 bits)
// and not sent back; the host keeps a client's and tells it again.
TEST_F(LevelSessionPackets, TheLevelChoiceIsKeptAndOnlyTheHostPassesItOn) {
    network->KeepSentLog(true);
    EXPECT_TRUE(LevelSelectionPacket(0x00030002, 1, -7).Receive(nullptr));
    EXPECT_EQ(network->SelectedLevel(), 2);
    EXPECT_EQ(network->LevelSelectionByte(), 1);
    EXPECT_EQ(network->LevelSelectionValue(), -7);
    EXPECT_TRUE(network->TakeSentPackets().empty()) << "a client sends nothing back";
    DestroyNetworkManager();
    network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    network->KeepSentLog(true);
    EXPECT_TRUE(LevelSelectionPacket(4, 0, 9).Receive(nullptr));
    std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* again = dynamic_cast<const LevelSelectionPacket*>(sent[0].get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Level(), 4);
    EXPECT_EQ(again->Value(), 9);
}

}  // namespace
