// The partner's creation and removal packets on a joining machine: the copy
// the packet names is found (or introduced) and follows the partner through a
// remote controller of its class; packets whose instance is not here yet
// wait, and give up after a minute.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instance/birth/instance_kill.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance_test_support.h"
#include "net/controller_announce_packets.h"
#include "net/creation_packets.h"
#include "net/network_manager.h"
#include "net/network_save_manager.h"
#include "net/packets.h"
#include "platform/os/clock.h"
#include "support/net_delivery.h"

namespace {

using qel::Vector3;

// A file-level pointer, because the lookup hook is a plain function and cannot reach the fixture.
// SetUp points it at the fixture's object; other ids look up to null.
ObjectTrackerEntry* g_creationObject = nullptr;
ObjectTrackerEntry* CreationLookUp(int32_t id) { return id == 1 ? g_creationObject : nullptr; }

// A joining machine with an empty instance pool, one object (id 1) and a network manager. Packets
// go in through NET_Deliver; what cannot be handled yet shows up in RetryCount and is tried again
// by Update.
class NetworkCreation : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock stands at ten seconds until a test advances it, so waiting times can be
        // checked exactly.
        qel::SetTestClockMicroseconds(10'000'000);
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        InstanceServiceHooks hooks;
        // Asks for the manager at call time instead of capturing it: the hooks are installed
        // before the manager is created, and the call is skipped when there is none.
        hooks.dropController = [](InstanceNetworkController* c) {
            if (NetworkManagerPC* m = GetNetworkManager()) m->DropController(c);
        };
        INSTANCE_SetServiceHooks(hooks);
        g_creationObject = &object.entry;
        object.entry.objectId = 1;
        INSTANCE_SetObjectLookup(&CreationLookUp);
        network = CreateNetworkManager();
        // The second flag is false for a joining machine; the host test calls this again with
        // true.
        network->SetSession(true, false, 1);
        // Recording, so the records the handlers make can be read.
        network->SaveManager().BeginSave();
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // Taken before the destroy, since the instance cannot be asked for its successor
            // afterwards.
            Instance* next = INSTANCE_NextActive(i);
            // The manager lets go of the instance while it still exists, so this loop has to run
            // before DestroyNetworkManager.
            network->RemoveInstance(i, false);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        // The slot belongs to the stream's own table and outlives the fixture. It is emptied
        // before the level it points to is freed below.
        if (unit != nullptr) *unit = StreamUnit{};
        DestroyNetworkManager();
        INSTANCE_SetObjectLookup(nullptr);
        INSTANCE_ClearServiceHooks();
        INSTANCE_InitPool();
        for (void* p : keep) qel::GetDefaultAllocator()->Free(p);
        qel::ClearTestClock();
    }
    // A loaded unit (slot 0, id 3) whose level holds intros of object 1.
    void LoadUnit(std::vector<int32_t> introIds) {
        auto* level = static_cast<LevelRecord*>(instance_test::ArenaZeroed(sizeof(LevelRecord)));
        auto* intros = static_cast<LevelIntro*>(instance_test::ArenaZeroed(sizeof(LevelIntro) * introIds.size()));
        // One intro per id, in the order given; the rest of each intro stays zero.
        for (size_t k = 0; k < introIds.size(); ++k) {
            intros[k].uniqueId = introIds[k];
            intros[k].initialAnim = 0xFFFF;
        }
        level->intros.count = static_cast<uint32_t>(introIds.size());
        // The level refers to its intros through a Ref32, so they come from the engine arena and
        // not from the test's own heap.
        level->intros.first = qel::Ref32<LevelIntro>(intros);
        // TearDown frees both blocks through the default allocator, after the unit has stopped
        // pointing at them.
        keep.push_back(level);
        keep.push_back(intros);
        unit = STREAM_GetUnitSlot(0);
        // The same unit number that Spawn gives to its instances.
        unit->unitId = 3;
        unit->loadState = kStreamUnitLoaded;
        unit->level = level;
    }
    // Births an instance of object 1 in unit 3 under the given intro id. Ids need not be unique:
    // two calls with the same id make two instances, which the announcement test relies on.
    Instance* Spawn(uint32_t uniqueId) {
        return INSTANCE_BirthObject(3, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, uniqueId);
    }
    // Walks the active list and leaves out instances already flagged as killed, so a count of 1
    // means one copy that is really alive.
    int32_t LiveWithIntro(uint32_t uniqueId) const {
        int32_t n = 0;
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
            if (i->introUniqueID == uniqueId && (i->flags & kInstanceFlagKilled) == 0) ++n;
        return n;
    }
    // Returns 0xFF when no controller has the id, so a missing controller shows up as a failed
    // comparison and not as a null access.
    NetworkControllerKind RemoteKind(uint16_t id) const {
        const InstanceNetworkController* c = network->FindNetworkObject(id);
        return c != nullptr ? c->kind : static_cast<NetworkControllerKind>(0xFF);
    }

    instance_test::TestObject object;
    NetworkManagerPC* network = nullptr;
    StreamUnit* unit = nullptr;
    std::vector<void*> keep;
};

}  // namespace

TEST_F(NetworkCreation, APlayersCreationWaitsUntilTheCharacterIsBornAndThenAttachesItsController) {
    NET_Deliver(CreationPacket(40, 1));
    EXPECT_EQ(network->RetryCount(), 1) << "nothing of object 1 lives yet";
    network->Update();
    EXPECT_EQ(network->RetryCount(), 1) << "retried, still waiting";

    Instance* character = Spawn(7);
    ASSERT_NE(character, nullptr);
    // Set before the next Update, because that is when the waiting packet looks for its character
    // again.
    character->flags |= kInstanceFlagPlayer;
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(network->FindNetworkObject(40), character->netController);
    EXPECT_EQ(RemoteKind(40), NetworkControllerKind::kPlayer);
    // The packet was tried three times, on delivery and in two updates, yet left one record: the
    // tries that found nothing recorded nothing.
    EXPECT_EQ(network->SaveManager().RecordCount(), 1u);
}

// The host places the partner's character where its copy of it stands.
TEST_F(NetworkCreation, TheHostAnswersAPartnersCharacterWithAWarpToWhereItsCopyStands) {
    network->SetSession(true, true, 1);
    // Switched on before the delivery, so the answer sent while the packet is handled is kept for
    // inspection.
    network->KeepSentLog(true);
    Instance* copy = Spawn(8);
    copy->flags |= kInstanceFlagPlayer;
    copy->streamUnitID = 3;
    // Three different coordinates, set before the packet arrives, because the warp reports where
    // the copy stands at that moment.
    copy->position = Vector3(5.0f, 6.0f, 7.0f);
    NET_Deliver(CreationPacket(40, 1));
    ASSERT_EQ(RemoteKind(40), NetworkControllerKind::kPlayer);
    const WarpPacket* warp = nullptr;
    // Owns the packets that warp points into, so it has to live until the payload has been read.
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    for (const auto& p : sent)
        if (const auto* w = dynamic_cast<const WarpPacket*>(p.get())) warp = w;
    ASSERT_NE(warp, nullptr);
    const WarpPacketPayload to = warp->Payload();
    EXPECT_EQ(to.networkId, 40);
    EXPECT_EQ(to.subPart, 255);
    EXPECT_EQ(to.unitId, 3);
    EXPECT_EQ(to.to.y, 6.0f);
}

TEST_F(NetworkCreation, AnInstanceCreationForALivingInstanceAttachesWithoutASecondIntroduction) {
    // Intro 55 is in the loaded unit as well as alive, so a handler that went to the intros first
    // would make a second copy. Intro 56 exists only as an intro.
    LoadUnit({55, 56});
    Instance* living = Spawn(55);
    ASSERT_NE(living, nullptr);
    NET_Deliver(InstanceCreationPacket(41, 1, 55));
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(LiveWithIntro(55), 1) << "not introduced again";
    EXPECT_EQ(living->netController, network->FindNetworkObject(41));
    EXPECT_EQ(RemoteKind(41), NetworkControllerKind::kPlain);

    // An intro of a loaded unit that does not live yet is introduced here.
    NET_Deliver(InstanceCreationPacket(42, 1, 56));
    EXPECT_EQ(LiveWithIntro(56), 1);
    ASSERT_NE(network->GetInstanceByNetworkId(42, 255), nullptr);
    EXPECT_EQ(network->GetInstanceByNetworkId(42, 255)->introUniqueID, 56u);
    // One record for id 41, which found a living instance, and one for id 42, which had to
    // introduce its own.
    EXPECT_EQ(network->SaveManager().RecordCount(), 2u);

    // An intro no loaded unit holds: the packet waits.
    NET_Deliver(InstanceCreationPacket(43, 1, 99));
    EXPECT_EQ(network->RetryCount(), 1);
}

TEST_F(NetworkCreation, AnAIObjectsCopyTakesAnAIRemoteControllerAndLosesItsLocalOne) {
    // Marks the definition block with the bit that the isEnemy hook below tests.
    object.block->flags |= 0x4;
    // The table hooks are static and shared by all managers, so they are put back at the end for
    // the tests that follow.
    NetworkManager::ControllerTableHooks saved = NetworkManager::s_tableHooks;
    NetworkManager::s_tableHooks.isEnemy = [](const Instance* i) {
        return (static_cast<uint8_t>(INSTANCE_GetDefinitionBlock(i)->flags) & 0x4u) != 0;
    };
    Instance* restored = Spawn(60);
    ASSERT_NE(restored, nullptr);
    // Gives the instance a local controller first, so the test can see the remote one displace it.
    INSTANCE_SetLocalController(restored, network->CreateLocalControllerForInstance(restored, false));
    // No unit is loaded here, so there is no intro to introduce from; the packet has to match the
    // instance spawned with id 60.
    NET_Deliver(InstanceCreationCheckpointPacket(44, 0xFFFF, 60));
    EXPECT_EQ(restored->localController, nullptr) << "the partner drives it now";
    EXPECT_EQ(RemoteKind(44), NetworkControllerKind::kAI);
    NetworkManager::s_tableHooks = saved;
}

// An intro's announcement finds the partner's copy, never the character this
// machine drives that came from the same intro.
TEST_F(NetworkCreation, AnAnnouncementForAnIntroLeavesTheOwnCharacterAlone) {
    Instance* own = Spawn(9);
    InstanceNetworkController* mine = network->CreateLocalControllerForInstance(own, false);
    // The local controller is what sets this instance apart from the copy spawned later with the
    // same intro id.
    INSTANCE_SetLocalController(own, mine);
    NET_Deliver(CreateRemoteControllerPacket(48, 9));
    EXPECT_EQ(own->localController, mine);
    EXPECT_EQ(network->RetryCount(), 1) << "no copy of the partner's yet: it waits";
    // The second instance of intro 9 has no local controller, so the waiting announcement takes it
    // on the next Update.
    Instance* copy = Spawn(9);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(copy->netController, network->FindNetworkObject(48));
}

TEST_F(NetworkCreation, ASecondRemovalOfTheSameIdWaitsForAControllerThatNeverComes) {
    Instance* crate = Spawn(70);
    // Attached directly, without a creation packet, so that the removal is the first packet this
    // test delivers.
    ASSERT_NE(network->CreateRemoteController(crate, 45, NetworkControllerKind::kPlain), nullptr);
    NET_Deliver(InstanceRemovePacket(45));
    // The removal marks the instance as killed but does not free it yet, so its flags can still be
    // read here.
    EXPECT_NE(crate->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(network->FindController(45), nullptr) << "its controllers went with it";
    EXPECT_EQ(network->RetryCount(), 0);
    // Id 45 has no controller any more, so the same packet is now queued where the first one was
    // carried out.
    NET_Deliver(InstanceRemovePacket(45));
    EXPECT_EQ(network->RetryCount(), 1);
}

TEST_F(NetworkCreation, CreationAndRemovalPacketsWaitAMinuteAtMost) {
    NET_Deliver(CreateRemoteControllerPacket(46, 80));
    NET_Deliver(InstanceRemovePacket(47));
    ASSERT_EQ(network->RetryCount(), 2);
    // 59 seconds after delivery both packets still wait; the further second below makes exactly
    // 60, and at that point they are given up.
    qel::AdvanceTestClockMicroseconds(59'000'000);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 2);
    qel::AdvanceTestClockMicroseconds(1'000'000);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0) << "dropped with a line";
}

TEST_F(NetworkCreation, ASpawnOrChildOfAnUnknownParentIsDropped) {
    InstanceSpawnPacket spawn;
    // No instance has id 90 or 91. Unlike the packets above, these two do not wait for their
    // parent, so the retry count stays at 0.
    spawn.Record().spawnerId.Set(90);
    NET_Deliver(spawn);
    ChildCreationPacket child;
    child.Record().parentId.Set(91);
    NET_Deliver(child);
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(INSTANCE_GetLiveCount(), 0);
}
