// Replicated instances under one name on both machines: the id counter, the
// two controller tables and what the local controllers send on their
// intervals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_id_packets.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"

namespace {

// Exercises the manager's controller tables on eight bare instances: how ids are handed out, how
// entries are found, removed and handed over, and what is sent as time passes. A test first sets
// the session's role, then makes controllers, and where timing matters it moves the game clock by
// hand, runs an update and takes the packets sent. The clock, the manager and the table hooks are
// global state, so the fixture sets up a new manager for each test and puts the rest back
// afterwards.
class ReplicationControllers : public ::testing::Test {
protected:
    void SetUp() override {
        network = CreateNetworkManager();
        gGT.gameTimeMs = 1000;
    }
    void TearDown() override {
        // The instances are members of the fixture and outlive this call, so they are taken out of
        // the tables before the manager goes.
        for (Instance& i : instances) network->RemoveInstance(&i, false);
        DestroyNetworkManager();
        // The hooks are static and survive the manager; left in place, one test's lambdas would
        // answer for the next test's instances.
        NetworkManager::s_tableHooks = NetworkManager::ControllerTableHooks{};
        gGT.gameTimeMs = 0;
    }
    // Counts by dynamic type, so a kind derived from T counts as well. Callers pass the taken log
    // straight in, and taking empties it, so one batch can be counted for one kind only.
    template <class T>
    int32_t Count(const std::vector<std::unique_ptr<Packet>>& sent) const {
        int32_t n = 0;
        for (const auto& p : sent)
            if (dynamic_cast<const T*>(p.get()) != nullptr) ++n;
        return n;
    }
    NetworkManagerPC* network = nullptr;
    std::vector<Instance> instances = std::vector<Instance>(8);
};

// No session is set here, so the manager has no local player; each way of making a local
// controller must then return null and leave the instance's slot empty.
TEST_F(ReplicationControllers, WithoutALocalPlayerNothingIsMadeOrSent) {
    network->KeepSentLog(true);
    EXPECT_EQ(network->CreateLocalController(&instances[0], ControllerCreationData{}), nullptr);
    EXPECT_EQ(network->CreatePlayerLocalController(&instances[0], ControllerCreationData{}), nullptr);
    EXPECT_EQ(network->CreateAILocalControllerForInstance(&instances[0], true), nullptr);
    EXPECT_EQ(instances[0].localController, nullptr);
    EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 0);
    EXPECT_TRUE(network->TakeSentPackets().empty());
}

TEST_F(ReplicationControllers, AWrappedCounterSkipsIdZeroAndABlockHoldingZeroIsRefused) {
    network->SetSession(true, true, 1);
    // The partner's block runs to the last id: the host's own counter wraps.
    network->ReceiveNetworkIDRequest(0xFFFF);
    // The counter starts at 1, and 1 + 65535 is 65536, which is 0 in sixteen bits. Zero is passed
    // over, so the host's controller gets 1.
    EXPECT_EQ(network->CreateLocalController(&instances[0], ControllerCreationData{})->networkId, 1);

    network->SetSession(true, false, 1);
    // A client without ids cannot name a controller at once: the call returns null, the instance
    // is put on the pending list and a request for a block goes out.
    EXPECT_EQ(network->CreateLocalController(&instances[1], ControllerCreationData{}), nullptr);
    ASSERT_TRUE(network->NetworkIDRequestOutstanding());
    network->ReceiveNetworkIDAllocation(0, 10);
    EXPECT_TRUE(network->NetworkIDRequestOutstanding()) << "a block from 0 is not taken";
    EXPECT_EQ(network->PendingControllerCount(), 1);
    // A valid block serves the waiting instance without a second create call: its controller gets
    // the block's first id and is put in its slot.
    network->ReceiveNetworkIDAllocation(20, 30);
    ASSERT_NE(instances[1].localController, nullptr);
    EXPECT_EQ(instances[1].localController->networkId, 20);
}

// The hook lambdas below capture nothing, so they reach the composite and its sections through
// these variables.
Instance* g_sections[2] = {nullptr, nullptr};
const Instance* g_composite = nullptr;

TEST_F(ReplicationControllers, LookupsFindTheInstanceItsSectionsAndStopAtAForeignEntry) {
    network->SetSession(true, true, 1);
    g_composite = &instances[0];
    g_sections[0] = &instances[1];
    g_sections[1] = &instances[2];
    NetworkManager::s_tableHooks.sectionCount = [](const Instance* i) { return i == g_composite ? 2 : 0; };
    // An index outside 0 and 1, or any instance but the composite, gives null, which is what lets
    // the lookup of section 2 fail cleanly.
    NetworkManager::s_tableHooks.sectionInstance = [](const Instance* i, int32_t index) {
        return i == g_composite && index >= 0 && index < 2 ? g_sections[index] : nullptr;
    };
    InstanceNetworkController* composite = network->CreateLocalController(&instances[0], ControllerCreationData{});
    INSTANCE_SetLocalController(&instances[0], composite);
    for (int k = 1; k <= 2; ++k)
        INSTANCE_SetLocalController(&instances[k], network->CreateLocalController(&instances[k], ControllerCreationData{}));
    const uint16_t id = composite->networkId;
    // Section 255 stands for the instance itself; smaller numbers are indices from zero, so 1 is
    // the second section.
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 255), &instances[0]);
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 1), &instances[2]);
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 2), nullptr) << "a section the composite lacks";
    EXPECT_EQ(network->GetInstanceByNetworkId(999, 255), nullptr);

    // Removing the composite removes its sections' controllers too.
    const uint16_t sectionId = instances[2].localController->networkId;
    network->RemoveInstance(&instances[0], false);
    EXPECT_EQ(network->FindController(id), nullptr);
    EXPECT_EQ(network->FindController(sectionId), nullptr);
    EXPECT_EQ(instances[1].localController, nullptr);
    EXPECT_EQ(network->LocalControllerCount(), 0);

    // Ids 506 and 6 share bucket 6; the newer heads it. A head without the
    // table's flag ends the chain there.
    network->ReceiveNetworkIDRequest(2);   // the partner's 4 and 5
    InstanceNetworkController* older = network->CreateLocalController(&instances[3], ControllerCreationData{});
    // The composite and its sections took 1 to 3 and the partner's block 4 and 5, so the next is
    // 6.
    ASSERT_EQ(older->networkId, 6);
    // Another 499 ids cover 7 to 505, which makes the next one 506, exactly 500 above the older
    // entry.
    network->ReceiveNetworkIDRequest(499);
    InstanceNetworkController* newer = network->CreateLocalController(&instances[4], ControllerCreationData{});
    ASSERT_EQ(newer->networkId, 506);
    InstanceNetworkController* previous = nullptr;
    // The second argument receives the entry in front of the one found, which an unlink needs; it
    // is null when the entry found is the head.
    EXPECT_EQ(network->FindLocalController(6, &previous), older);
    EXPECT_EQ(previous, newer);
    // The older entry is still linked behind this one, but the search gives up at a head without
    // the flag and does not step over it.
    newer->flags &= ~InstanceNetworkController::kFlagLocal;
    EXPECT_EQ(network->FindLocalController(6), nullptr);
    // The flag goes back on so that the removal below works on an ordinary chain again.
    newer->flags |= InstanceNetworkController::kFlagLocal;
    network->RemoveLocalController(506);
    EXPECT_EQ(network->FindLocalController(6, &previous), older);
    EXPECT_EQ(previous, nullptr) << "the removed head's place is taken by the next entry";
    network->RemoveLocalController(12345);   // unknown: nothing
    // TearDown passes every instance to RemoveInstance, so this one must not still hold the
    // controller removed above.
    instances[4].localController = nullptr;
}

// An id names one instance: a remote controller may take it only from the
// same instance's local one (a hand-over); removing an entry by its id
// leaves no slot pointing at it.
TEST_F(ReplicationControllers, AnIdNamesOneInstanceAndARemovedEntryLeavesNoSlotBehind) {
    network->SetSession(true, true, 1);
    InstanceNetworkController* own = network->CreateLocalController(&instances[0], ControllerCreationData{});
    ASSERT_NE(own, nullptr);
    INSTANCE_SetLocalController(&instances[0], own);
    const uint16_t id = own->networkId;
    // The id belongs to another instance's local controller, so the call is refused and the slot
    // stays empty.
    EXPECT_EQ(network->CreateRemoteController(&instances[1], id, NetworkControllerKind::kPlain), nullptr);
    EXPECT_EQ(instances[1].netController, nullptr);
    // The same id is accepted here because the instance is the one that already bears it.
    InstanceNetworkController* taken = network->CreateRemoteController(&instances[0], id, NetworkControllerKind::kPlain);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(network->CreateRemoteController(&instances[2], id, NetworkControllerKind::kPlain), nullptr);
    network->RemoveNetworkObject(id);
    EXPECT_EQ(instances[0].netController, nullptr);
    EXPECT_EQ(network->RemoteControllerCount(), 0);
    network->RemoveLocalController(id);
    EXPECT_EQ(instances[0].localController, nullptr);
    // The lookup by id finds nothing only when neither the local nor the remote table still holds
    // an entry for it.
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 255), nullptr);
}

TEST_F(ReplicationControllers, AStillPlayerSendsItsStateEvery100msAndItsAimAfter60) {
    network->SetSession(true, true, 1);
    auto* player = static_cast<PlayerLocalController*>(
        network->CreatePlayerLocalController(&instances[0], ControllerCreationData{}));
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->flags & InstanceNetworkController::kFlagPlayerLocal, 0u) << "its input is forwarded";
    // Without an anchor the controller would send whole positions; with one, and the player
    // standing still, each state goes out as an offset.
    player->anchorState = 1;   // anchored where it stands
    // Drops whatever creating the controller sent, so that the loop sees only packets from its own
    // updates.
    network->TakeSentPackets();
    std::vector<uint32_t> states, aims;
    // The clock moves one millisecond per update, so the recorded times show the exact spacing of
    // the sends.
    for (int ms = 0; ms < 1000; ++ms) {
        ++gGT.gameTimeMs;
        // The qualified name runs the base class's update itself, whatever the derived manager may
        // override.
        network->NetworkManager::Update();
        for (const auto& p : network->TakeSentPackets()) {
            if (dynamic_cast<const PlayerOffsetPosPacket*>(p.get()) != nullptr) states.push_back(gGT.gameTimeMs);
            if (dynamic_cast<const AimingPacket*>(p.get()) != nullptr) aims.push_back(gGT.gameTimeMs);
            EXPECT_EQ(dynamic_cast<const PlayerAnchorPosPacket*>(p.get()), nullptr) << "it stays in its anchor box";
        }
    }
    // A second holds nine whole intervals of 101 ms, whatever the phase of the first send.
    ASSERT_GE(states.size(), 9u);
    // The interval must be exceeded and not just reached, so a limit of 100 gives sends 101 ms
    // apart; in the same way the aim's 60 gives 61.
    for (size_t i = 1; i < states.size(); ++i) EXPECT_EQ(states[i] - states[i - 1], 101u) << "no change test";
    ASSERT_GE(aims.size(), 15u);
    for (size_t i = 1; i < aims.size(); ++i) EXPECT_EQ(aims[i] - aims[i - 1], 61u);

    // Out of the anchor box the position itself goes and the anchor is dropped.
    player->sentPosition = qel::Vector3(40000.0f, 0.0f, 0.0f);
    // A jump of 200 ms is past the 100 ms interval, so this single update must send the state.
    gGT.gameTimeMs += 200;
    network->NetworkManager::Update();
    EXPECT_EQ(Count<PlayerAnchorPosPacket>(network->TakeSentPackets()), 1);
    EXPECT_EQ(player->anchorState, 0u);
}

TEST_F(ReplicationControllers, AFlaggedEnemySendsNothingButItsCountdownStillRestarts) {
    network->SetSession(true, true, 1);
    auto* enemy = static_cast<AILocalController*>(
        network->CreateAILocalController(&instances[0], ControllerCreationData{}));
    ASSERT_NE(enemy, nullptr);
    network->TakeSentPackets();
    // The clock has not moved since creation: a new enemy is due at once, and sending starts its
    // countdown at 200.
    network->NetworkManager::Update();
    EXPECT_EQ(Count<AIAnchorPosPacket>(network->TakeSentPackets()), 1) << "an unanchored enemy sends its position";
    EXPECT_EQ(enemy->sendCountdown, 200);
    // 150 of the 200 ms pass, so nothing is due and 50 are left.
    gGT.gameTimeMs += 150;
    network->NetworkManager::Update();
    EXPECT_TRUE(network->TakeSentPackets().empty());
    EXPECT_EQ(enemy->sendCountdown, 50);

    instances[0].flags |= AILocalController::kInstanceFlagNoSend;
    // The remaining 50 ms bring the countdown to zero. The flag suppresses only the packet, so an
    // enemy whose flag is cleared afterwards waits for its next turn.
    gGT.gameTimeMs += 50;
    network->NetworkManager::Update();
    EXPECT_TRUE(network->TakeSentPackets().empty());
    EXPECT_EQ(enemy->sendCountdown, 200) << "the countdown restarts";
    network->DisallowSends();
    gGT.gameTimeMs += 500;
    network->NetworkManager::Update();
    EXPECT_EQ(enemy->sendCountdown, 200) << "no update while sends are held";
}

TEST_F(ReplicationControllers, TheHostTakesOverWhatADepartedPartnerControlled) {
    network->SetSession(true, true, 1);
    // The two hooks sort the instances by their unique id: 1 is an enemy, 3 keeps its owner, and 2
    // is neither and so gets an ordinary local controller.
    NetworkManager::s_tableHooks.isEnemy = [](const Instance* i) { return i->introUniqueID == 1; };
    NetworkManager::s_tableHooks.keepsOwner = [](const Instance* i) { return i->introUniqueID == 3; };
    for (int k = 1; k <= 3; ++k) {
        instances[k].introUniqueID = static_cast<uint32_t>(k);
        ASSERT_NE(network->CreateRemoteController(&instances[k], static_cast<uint16_t>(600 + k),
                                                  NetworkControllerKind::kPlain),
                  nullptr);
    }
    EXPECT_EQ(network->RemoteControllerCount(), 3);
    network->RemoveRemotePlayer(0);
    EXPECT_EQ(network->RemoteControllerCount(), 0);
    ASSERT_NE(instances[1].localController, nullptr);
    // The new controller's sort comes from the hook and not from the old entry, since all three
    // remote controllers were made as plain ones.
    EXPECT_NE(instances[1].localController->flags & InstanceNetworkController::kFlagEnemyLocal, 0u);
    ASSERT_NE(instances[2].localController, nullptr);
    EXPECT_EQ(instances[2].localController->flags & InstanceNetworkController::kFlagEnemyLocal, 0u);
    EXPECT_EQ(instances[2].netController, nullptr);
    EXPECT_EQ(instances[3].localController, nullptr) << "a player character is only dropped";
    EXPECT_EQ(instances[3].netController, nullptr);
}

TEST_F(ReplicationControllers, AClientBecomingHostMakesThePartnersEntriesItsOwn) {
    network->SetSession(true, false, 1);
    // No hook is installed in this test, so only the kind given here can tell that the entry is an
    // enemy's.
    ASSERT_NE(network->CreateRemoteController(&instances[1], 700, NetworkControllerKind::kAI), nullptr);
    network->ReceiveNetworkIDAllocation(1, 100);
    network->BecomeHost();
    EXPECT_EQ(network->HostPlayer(), network->GetLocalPlayer(0));
    ASSERT_NE(instances[1].localController, nullptr);
    EXPECT_NE(instances[1].localController->flags & InstanceNetworkController::kFlagEnemyLocal, 0u)
        << "an enemy's entry gives an enemy controller";
    // The partner's old id no longer finds a remote entry: the instance has changed tables and is
    // not listed in both.
    EXPECT_EQ(network->FindNetworkObject(700), nullptr);
}

TEST_F(ReplicationControllers, AWarpAckLetsThePlayersControllerSendAgainAndWaitsForAnUnknownId) {
    network->SetSession(true, true, 1);
    auto* player = static_cast<PlayerLocalController*>(
        network->CreatePlayerLocalController(&instances[0], ControllerCreationData{}));
    ASSERT_NE(player, nullptr);
    player->enabled = 0;   // the warp disabled it
    EXPECT_TRUE(WarpAckPacket(player->networkId).Receive(nullptr));
    EXPECT_EQ(player->enabled, 1);
    // The cast is checked before use, because the replication state belongs to the player's sort
    // of remote controller.
    auto* replica = PlayerRemoteController::Cast(network->CreateRemoteController(&instances[1], 900, NetworkControllerKind::kPlayer));
    ASSERT_NE(replica, nullptr);
    EXPECT_TRUE(WarpAckPacket(900).Receive(nullptr));
    // For a replica the same packet leaves it waiting, the state that the first anchor position
    // received ends.
    EXPECT_EQ(replica->replicationState, PlayerRemoteController::kReplicationWaiting);
    // False tells the caller to keep the packet and try it again later; true would use it up.
    EXPECT_FALSE(WarpAckPacket(4321).Receive(nullptr)) << "no controller yet: it waits";
}

// An enemy's remote controller tells the objects it was made (a composite
// marks itself followed); other kinds do not.
TEST_F(ReplicationControllers, AnEnemyRemoteControllerMarksItsInstanceFollowed) {
    // The hook's lambda captures nothing, so the list has to be static, and it is cleared because
    // a static keeps its contents if the test is run again in the same process.
    static std::vector<const Instance*> marked;
    marked.clear();
    NetworkManager::s_tableHooks.enemyRemoteMade = [](Instance* i) { marked.push_back(i); };
    ASSERT_NE(network->CreateAIRemoteController(&instances[0], 610), nullptr);
    ASSERT_NE(network->CreateRemoteController(&instances[1], 611, NetworkControllerKind::kPlain), nullptr);
    ASSERT_NE(network->CreateRemoteController(&instances[2], 612, NetworkControllerKind::kSpawn), nullptr);
    // The spawn kind is reported as well as the enemy, in the order they were made; the plain one
    // is left out.
    EXPECT_EQ(marked, (std::vector<const Instance*>{&instances[0], &instances[2]}));
}

}  // namespace
