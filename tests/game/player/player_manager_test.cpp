// The player list, the player's start values and the player class's set-up
// and tear-down.
#include "game/player/player_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim_component.h"
#include "ai/sense.h"
#include "camera/camera_manager.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/global_player_block.h"
#include "game/player/player_setup.h"
#include "core/memory/allocator.h"
#include "game/player/player_object_data.h"
#include "instance/model/instance_model_parts.h"
#include "camera/camera_effect.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/markup/markup_item.h"
#include "physics/physics_attachment.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_system.h"
#include "test_player_object.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/geometry.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"

namespace {

// Gives each test an empty player list and three plain instances to put players on. The
// PlayerManager calls that the tests make are mostly static and work on the one global manager, so
// the fixture replaces that manager before a test and destroys it after.
class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A manager left by an earlier test would bring its players along, so it goes before the
        // new one is made.
        PlayerManager::Destroy();
        manager = PlayerManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        PlayerManager::Destroy();
        // Adding a player leaves an extra block on its instance that outlives the manager, so the
        // blocks are freed here, after the players are gone.
        for (Instance& i : bodies) ReleaseExtra(i);
        // The shared view is a global setting that one test switches off; it goes back on for the
        // tests that follow.
        PLAYER_SetSharedView(true);
    }
    // Does nothing for an instance without a block, and clears the pointer so that a second call
    // cannot free the block twice.
    static void ReleaseExtra(Instance& instance) {
        if (instance.extra == nullptr) return;
        qel::GetDefaultAllocator()->Free(instance.extra);
        instance.extra = nullptr;
    }
    // The three coordinates follow different rules, so a mixed-up axis shows: x = 5 gives (5, 10,
    // 3). Only the position is written; flags and pointers from earlier use stay.
    Instance* Body(int32_t i, float x) {
        bodies[i].position = qel::Vector3(x, 2.0f * x, 3.0f);
        return &bodies[i];
    }
    // What the instance code does when a set-up instance dies.
    static void TearDownInstance(Instance* instance) {
        // PLAYER_SetUp works in both directions, and this flag turns the call into a tear-down.
        // The flag stays up afterwards, so an instance that is to be set up again needs its flags
        // cleared first.
        instance->flags |= kInstanceFlagTearingDown;
        PLAYER_SetUp(instance, nullptr);
    }

    // Owned by PlayerManager itself: Destroy frees it, and the fixture only keeps the pointer for
    // the calls that are not static.
    PlayerManager* manager = nullptr;
    Instance bodies[3];
};

TEST_F(PlayerManagerTest, AnEmptyListHasNoPlayersNoControllerAndAZeroAverage) {
    // With no players there is nothing to divide by, so the average must come out as a plain zero
    // vector.
    const qel::Vector3 mean = PlayerManager::GetAveragePlayerPosition();
    EXPECT_EQ(mean.x, 0.0f);
    EXPECT_EQ(mean.y, 0.0f);
    EXPECT_EQ(mean.z, 0.0f);
    EXPECT_EQ(PlayerManager::FindPlayerController(), nullptr);
    // No player is treated like index -1, which goes through the same resolving step as any other
    // index.
    EXPECT_EQ(PLAYER_GetResolvedIndex(nullptr), ResolvePlayerIndex(-1));
    EXPECT_EQ(PlayerManager::GetPlayer(0), nullptr);
    EXPECT_EQ(PlayerManager::GetSessionPlayerCount(), 0);
}

TEST_F(PlayerManagerTest, ThePlayersInteractionObjectIsTheObjectItIsEngagedWith) {
    Player* player = manager->AddPlayer(Body(0, 1.0f), 0);
    ASSERT_NE(player, nullptr);
    Instance lever;
    EXPECT_EQ(PLAYER_InteractionObject(&bodies[0]), nullptr);
    player->engagedObject = &lever;
    EXPECT_EQ(PLAYER_InteractionObject(&bodies[0]), &lever);
    EXPECT_EQ(PLAYER_InteractionObject(&bodies[1]), nullptr) << "an instance without a player";
    // lever dies at the end of this body, before the fixture destroys the player, so the player
    // must let go of it here.
    player->engagedObject = nullptr;
}

// Only the first player owns the camera manager and the second borrows it, which makes the order
// of removal matter: the borrower goes first here and must not delete what it borrowed.
TEST_F(PlayerManagerTest, TheSecondPlayerSharesTheFirstCameraManagerAndLeavesItWhenRemovedFirst) {
    Player* first = manager->AddPlayer(Body(0, 1.0f), 0);
    Player* second = manager->AddPlayer(Body(1, 3.0f), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(INSTANCE_GetPlayer(&bodies[0]), first);
    EXPECT_EQ(INSTANCE_GetPlayer(&bodies[1]), second);
    EXPECT_EQ(PlayerManager::GetPlayer(1), second);
    EXPECT_EQ(PlayerManager::GetPlayer(2), nullptr);
    EXPECT_EQ(PlayerManager::IndexOf(second), 1);
    EXPECT_EQ(PLAYER_GetResolvedIndex(second), 1);
    ASSERT_NE(first->m_cameraManager, nullptr);
    EXPECT_EQ(first->m_ownsCameraManager, 1);
    EXPECT_EQ(second->m_cameraManager, first->m_cameraManager);
    EXPECT_EQ(second->m_ownsCameraManager, 0);
    // Asking by the second player's index leads to the shared manager as well.
    EXPECT_EQ(CAMERA_GetPlayerCameraManager(1), first->m_cameraManager);
    // The bodies stand at (1, 2, 3) and (3, 6, 3), so the average is (4/2, 8/2, 6/2) = (2, 4, 3).
    const qel::Vector3 mean = PlayerManager::GetAveragePlayerPosition();
    EXPECT_EQ(mean.x, 2.0f);
    EXPECT_EQ(mean.y, 4.0f);
    EXPECT_EQ(mean.z, 3.0f);

    // Removed in reverse order of creation: the second leaves the shared
    // manager alone (ASan would report a second delete or a read after it).
    manager->RemovePlayer(&bodies[1]);
    ASSERT_EQ(PlayerManager::GetPlayerCount(), 1);
    EXPECT_EQ(INSTANCE_GetPlayer(&bodies[1]), nullptr);
    // Reads through the shared manager after the second player has gone, which works only if that
    // removal left it alive.
    EXPECT_NE(first->m_cameraManager->GetCurrentCamera(), nullptr);
    manager->RemovePlayer(&bodies[0]);
    EXPECT_EQ(PlayerManager::GetPlayerCount(), 0);
}

TEST_F(PlayerManagerTest, RemovingTheFirstPlayerMovesTheOthersDownAndAnInstanceWithoutAPlayerChangesNothing) {
    manager->AddPlayer(Body(0, 0.0f), 0);
    Player* second = manager->AddPlayer(Body(1, 0.0f), 0);
    // bodies[2] never got a player and null is no instance at all; both calls must leave the count
    // at 2.
    manager->RemovePlayer(&bodies[2]);
    manager->RemovePlayer(nullptr);
    EXPECT_EQ(PlayerManager::GetPlayerCount(), 2);
    manager->RemovePlayer(&bodies[0]);
    ASSERT_EQ(PlayerManager::GetPlayerCount(), 1);
    // The list closes the gap: the second player moves from index 1 to index 0, so an index is not
    // a lasting name for a player.
    EXPECT_EQ(PlayerManager::GetPlayer(0), second);
    EXPECT_EQ(PlayerManager::GetPlayer(1), nullptr);
}

TEST_F(PlayerManagerTest, ACoopSessionCountsTwoPlayersWhateverTheLocalCount) {
    // Outside a session the count is simply the local one.
    manager->SetLocalPlayerCount(1);
    EXPECT_EQ(PlayerManager::GetSessionPlayerCount(), 1);
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    // The local count is still 1, so the 2 comes from the session alone.
    EXPECT_EQ(PlayerManager::GetSessionPlayerCount(), 2);
    // Once the session is off the local count applies again, which shows that the session did not
    // overwrite it.
    network->SetSession(false, false, 0);
    EXPECT_EQ(PlayerManager::GetSessionPlayerCount(), 1);
    // The network manager is not part of the fixture, so the test that made it takes it down.
    DestroyNetworkManager();
}

TEST_F(PlayerManagerTest, TheControllerSearchStopsAtTheFirstPlayerWithOneAndAnswersOnlyALocalOne) {
    InstanceNetworkController remote, local;
    // remote keeps its default flags; the locally controlled bit is the only thing that sets the
    // two controllers apart.
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    manager->AddPlayer(Body(0, 0.0f), 0);
    manager->AddPlayer(Body(1, 0.0f), 0);
    bodies[1].netController = &local;
    // The first player has no controller yet, so the search passes over it and reaches the second.
    EXPECT_EQ(PlayerManager::FindPlayerController(), &local);
    // Now the search ends at the first player. Its controller is not local and the answer is null,
    // although the second player still has a local one.
    bodies[0].netController = &remote;
    EXPECT_EQ(PlayerManager::FindPlayerController(), nullptr) << "the first player's controller is not local";
    // Both controllers are locals of this test, so the instances drop them before the fixture
    // cleans up.
    bodies[0].netController = bodies[1].netController = nullptr;
}

TEST_F(PlayerManagerTest, ANewPlayerStartsWithItsDocumentedValues) {
    Player* player = manager->AddPlayer(Body(0, 5.0f), 7);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_flags3, 0x2d9u);
    // -1 marks an attachment slot as empty; the tear-down relies on it to know which ids to skip.
    for (int32_t id : player->proxyAttachments) EXPECT_EQ(id, -1);
    EXPECT_EQ(player->m_strength, 1.0f);
    // The 7 is the second argument of AddPlayer. It is stored as given and does not become the
    // input slot, which stays 0.
    EXPECT_EQ(player->m_creationArg, 7);
    EXPECT_EQ(player->m_inputSlot, 0);
    EXPECT_EQ(player->velocityHistory.capacity, 15);
    EXPECT_EQ(player->secondHistory.capacity, 2);
    // The last entry of the ring already holds the body's x, so the history begins at the player's
    // position and not at the origin.
    EXPECT_EQ(player->positionRing[Player::kPositionRing - 1].x, 5.0f);
    // The stored heights are filled in the same way, from the body's z of 3.
    EXPECT_EQ(player->storedHeights[2], 3.0f);
    // The three markup records start alike: bound to the player's own instance, but with index -1
    // and no ground height probed.
    for (const MarkupAttachRecord* r : {&player->m_jumpTarget, &player->m_jumpTarget2, &player->m_attachRecord}) {
        EXPECT_EQ(r->instance, &bodies[0]);
        EXPECT_EQ(r->index, -1);
        EXPECT_EQ(r->scale, 1.0f);
        EXPECT_EQ(r->valid, 1);
        EXPECT_EQ(r->groundHeight, MarkupAttachRecord::kGroundNotProbed);
    }
    EXPECT_EQ(player->m_singlePlayerData.m_leader, 1);
    EXPECT_EQ(player->m_singlePlayerData.instance, &bodies[0]);
    ASSERT_NE(player->deathEffect, nullptr);
    EXPECT_EQ(player->deathEffect->value, 3);
    EXPECT_EQ(player->deathEffect->words[2], -1);
    EXPECT_NE(player->m_inventory, nullptr);
    EXPECT_NE(player->m_targeting, nullptr);
    EXPECT_NE(player->m_pointLists, nullptr);
    EXPECT_NE(player->m_stateControl, nullptr);
    ASSERT_NE(player->m_instanceBox, nullptr);
    // The box holds a pointer to the instance, so it takes one more step to reach the instance
    // than the other fields do.
    EXPECT_EQ(*player->m_instanceBox, &bodies[0]);
    EXPECT_NE(player->m_effectChannels, nullptr);
    EXPECT_NE(player->m_targetSlots, nullptr);
    EXPECT_NE(player->m_partRanges, nullptr);
    ASSERT_NE(player->m_engagement, nullptr);
    ASSERT_NE(player->m_engagement->GetSense(), nullptr);
    EXPECT_EQ(player->m_engagement->GetSense()->CallbackCount(), 6);
    EXPECT_EQ(player->m_engagement->GetSense()->StimulusCount(), 0) << "no object data, no stimuli";
}

// The players' move-input filters are chained while they live: a new stick
// for one recomputes the other's heading, and a removed player's filter
// leaves the chain.
// A new player's water surface is its unit's default (the level's water
// reflection base height); without a loaded unit it stays 0.
TEST_F(PlayerManagerTest, ANewPlayersWaterSurfaceIsItsLevelsDefault) {
    // The unit table is global, so the test borrows one slot and saves the three fields it
    // changes.
    StreamUnit* slot = STREAM_GetUnitSlot(31);
    ASSERT_NE(slot, nullptr);
    const auto savedState = slot->loadState;
    const int32_t savedId = slot->unitId;
    LevelRecord* savedLevel = slot->level;
    LevelRecord level{};
    level.reflectionHeight = 123.0f;
    slot->loadState = kStreamUnitLoaded;
    slot->unitId = 9177;
    slot->level = &level;
    Instance* in = Body(0, 1.0f);
    // The unit id links the instance to the borrowed slot, and through it to the level's height of
    // 123.
    in->birthUnitID = 9177;
    Player* player = manager->AddPlayer(in, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->waterSurface, 123.0f);
    Instance* elsewhere = Body(1, 2.0f);
    // No slot was given this id, so the lookup finds no loaded unit and the surface stays at 0.
    elsewhere->birthUnitID = 9178;
    EXPECT_FLOAT_EQ(manager->AddPlayer(elsewhere, 0)->waterSurface, 0.0f);
    // level lives on this test's stack; the slot must stop pointing at it before the test ends.
    slot->loadState = savedState;
    slot->unitId = savedId;
    slot->level = savedLevel;
}

TEST_F(PlayerManagerTest, ThePlayersFiltersAreChainedWhileTheyLive) {
    Player* first = manager->AddPlayer(Body(0, 1.0f), 0);
    Player* second = manager->AddPlayer(Body(1, 2.0f), 0);
    ASSERT_NE(first->MoveInput(), nullptr);
    ASSERT_NE(second->MoveInput(), nullptr);
    EXPECT_EQ(first->MoveInput()->modeWord, 0u);
    second->MoveInput()->SetStick(0.0f, -1.0f);
    // Written straight into the slot, the heading has no effect yet: the wanted heading changes
    // only when a filter recomputes it.
    second->MoveInput()->headingSlots[0][0] = 1.0f;
    first->MoveInput()->SetStick(1.0f, 0.0f);
    // Only the first player's stick was set since, so the 1.0 from the slot can have arrived only
    // through the chain.
    EXPECT_NEAR(second->MoveInput()->wantedHeading, 1.0f, 1e-5f);
    manager->RemovePlayer(&bodies[1]);
    first->MoveInput()->SetStick(0.0f, -1.0f);   // walks a chain without the removed filter
    EXPECT_NEAR(first->MoveInput()->wantedHeading, 0.0f, 1e-5f);
}

// The mode picks which of the two stored records is tried first, the other is the fallback, and
// the level's name with checkpoint 0 is the last resort.
TEST(PlayerRespawnChoice, TheRecordOfTheModeFirstThenTheOtherThenTheLevel) {
    // none keeps its default values and stands for a record that was never stored.
    PlayerRespawnRecord a, b, none;
    std::strcpy(a.unitName, "unit_a");
    a.checkpointId = 1;
    std::strcpy(b.unitName, "unit_b");
    b.checkpointId = 2;
    struct Case {
        PlayerRespawnRecord first, second;
        uint32_t mode;
        const char* name;
        uint32_t id;
    } cases[] = {
        {a, b, 0, "unit_a", 1}, {a, b, 1, "unit_b", 2}, {none, b, 0, "unit_b", 2},
        {a, none, 1, "unit_a", 1}, {none, none, 0, "level", 0}, {none, none, 3, "level", 0},
    };
    for (const Case& c : cases) {
        // The position in the array is the mode: for mode 1 with {a, none}, entry 1 is empty, so
        // the choice falls back to entry 0 and gives unit_a.
        const PlayerRespawnRecord stored[2] = {c.first, c.second};
        const PlayerRespawnRecord got = PLAYER_ChooseRespawnRecord(stored, c.mode, "level");
        EXPECT_STREQ(got.unitName, c.name) << c.mode;
        EXPECT_EQ(got.checkpointId, c.id) << c.mode;
    }
}

// ---- The set-up and the tear-down ----

class PlayerSetUpTest : public PlayerManagerTest {
protected:
    // Adds an animation component to the body, because the set-up also configures the animation
    // processors. The fixture's TearDown destroys the component.
    Instance* Character(int32_t i) {
        Instance* instance = Body(i, 0.0f);
        instance->anim = AnimComponent::Create(5, instance);
        return instance;
    }
    void TearDown() override {
        for (Instance& i : bodies) {
            // Takes down just the instances that are still set up. Tests that tear down by
            // themselves zero the flags, which keeps this loop from doing it a second time.
            if (i.flags & kInstanceFlagSetupDone) TearDownInstance(&i);
            AnimComponent::Destroy(i.anim);
            i.anim = nullptr;
        }
        // The base fixture comes last because it destroys the manager, and the tear-downs above
        // still have to take their players off its list.
        PlayerManagerTest::TearDown();
    }
};

TEST_F(PlayerSetUpTest, TheSetUpLeavesTheFirstTwoProcessorsWithTwelveAndTwentyOneTracks) {
    Instance* instance = Character(0);
    PLAYER_SetUp(instance, nullptr);
    Player* player = INSTANCE_GetPlayer(instance);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(instance->anim->GetProcessor(0)->TrackCount(), 12);
    EXPECT_EQ(instance->anim->GetProcessor(1)->TrackCount(), 21);
    EXPECT_NE(instance->flags & kInstanceFlagPlayer, 0u);
    // Compares against the whole mask, since both bits must be set; a test for non-zero would pass
    // with just one of them.
    EXPECT_EQ(instance->flags & 0x2100u, 0x2100u);
    EXPECT_NE(instance->flags2 & 0x1u, 0u);
    EXPECT_EQ(instance->anim->GetProcessor(3)->blendCallback, &PLAYER_BlendCallback);
    ASSERT_NE(instance->physicsProxy, nullptr);
    EXPECT_EQ(instance->physicsProxy->config.filter, &PLAYER_ProxyGeometryFilter);
    EXPECT_TRUE(instance->physicsProxy->active);
    EXPECT_EQ(player->m_ammo.owner, player);
    // The bodies keep serial 0, so the camera manager's handle to the instance resolves to
    // nothing. The debug camera test gives its body a serial to see the binding.
    EXPECT_EQ(player->m_cameraManager->PlayerInstance(), nullptr) << "a record with serial 0 is not live";
}

TEST_F(PlayerSetUpTest, TheSharedViewDecidesWhoseViewTheSecondPlayerIsDrawnIn) {
    for (const bool shared : {true, false}) {
        PLAYER_SetSharedView(shared);
        PLAYER_SetUp(Character(0), nullptr);
        PLAYER_SetUp(Character(1), nullptr);
        Player* first = INSTANCE_GetPlayer(&bodies[0]);
        Player* second = INSTANCE_GetPlayer(&bodies[1]);
        ASSERT_NE(second, nullptr);
        // With a shared view the second player uses view 0 and is seen as the first player; with
        // separate views it gets view 1 and itself.
        EXPECT_EQ(second->view.viewIndex, shared ? 0 : 1) << shared;
        EXPECT_EQ(second->view.viewedPlayer, shared ? first : second) << shared;
        EXPECT_EQ(second->view.cameraManager, first->m_cameraManager) << "the camera manager is shared either way";
        TearDownInstance(&bodies[1]);
        TearDownInstance(&bodies[0]);
        // Clears the tearing-down flag as well; if it stayed up, the next round's PLAYER_SetUp
        // would tear down instead of setting up.
        bodies[0].flags = bodies[1].flags = 0;
        EXPECT_EQ(PlayerManager::GetPlayerCount(), 0);
    }
}

TEST_F(PlayerSetUpTest, ATearDownThatReleasesOnlyThePlayerStillTakesItOffTheList) {
    PLAYER_SetUp(Character(0), nullptr);
    PLAYER_SetUp(Character(1), nullptr);
    Player* second = INSTANCE_GetPlayer(&bodies[1]);
    // This flag limits the tear-down to the player: it leaves the list and the instance, while the
    // proxy stays where it is.
    bodies[0].flags2 |= kInstanceFlag2ReleasePlayerOnly;
    // Kept in a local because the limited tear-down does not free the proxy, so the test has to.
    PhysicsProxy* proxy = bodies[0].physicsProxy;
    TearDownInstance(&bodies[0]);
    ASSERT_EQ(PlayerManager::GetPlayerCount(), 1);
    EXPECT_EQ(PlayerManager::GetPlayer(0), second);
    EXPECT_EQ(INSTANCE_GetPlayer(&bodies[0]), nullptr);
    EXPECT_EQ(bodies[0].physicsProxy, proxy) << "the rest is left as it is";
    bodies[0].physicsProxy = nullptr;
    // The body goes first, as it is reached through the proxy that the next line deletes.
    delete proxy->body;   // the proxy's body is the set-up's
    delete proxy;
    bodies[0].flags = 0;
    // The normal path takes the proxy and the extra block too.
    TearDownInstance(&bodies[1]);
    EXPECT_EQ(PlayerManager::GetPlayerCount(), 0);
    EXPECT_EQ(bodies[1].physicsProxy, nullptr);
    EXPECT_EQ(bodies[1].extra, nullptr);
    bodies[1].flags = 0;
}

TEST_F(PlayerSetUpTest, TheTearDownRemovesTheProxyAttachmentsInReverseSkippingEmptyOnes) {
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    PhysicsProxy* proxy = bodies[0].physicsProxy;
    ASSERT_NE(proxy, nullptr);
    // The attachments are told apart by address and id, so plain storage of the right size and
    // alignment is enough here.
    alignas(Geometry) static uint8_t storage[2][sizeof(Geometry)];
    Geometry* a = reinterpret_cast<Geometry*>(storage[0]);
    Geometry* b = reinterpret_cast<Geometry*>(storage[1]);
    // The set-up has already attached its own collision prim, so the counts below are taken
    // relative to this number.
    const int32_t base = proxy->AttachmentCount();   // the set-up's own collision prim
    player->proxyAttachments[0] = proxy->AddAttachment(a);
    // Slot 1 is left at -1, which puts a gap between the two used slots for the tear-down to step
    // over.
    player->proxyAttachments[2] = proxy->AddAttachment(b);
    EXPECT_EQ(proxy->AttachmentCount(), base + 2);
    proxy->RemoveAttachment(99);
    EXPECT_EQ(proxy->AttachmentCount(), base + 2) << "an id no node has changes nothing";
    proxy->RemoveAttachment(player->proxyAttachments[2]);
    EXPECT_EQ(proxy->AttachmentCount(), base + 1);
    // The id was already removed by hand; with the slot back at -1 the tear-down does not try it
    // again.
    player->proxyAttachments[2] = -1;
    TearDownInstance(&bodies[0]);
    EXPECT_EQ(bodies[0].physicsProxy, nullptr);
    bodies[0].flags = 0;
}

// The proxy set-up makes the player's one collision prim, switched off until
// a held object's preset asks for it; a second set-up keeps it.
TEST_F(PlayerSetUpTest, TheProxySetUpMakesOneCollisionPrimThatStartsOff) {
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    ASSERT_NE(player, nullptr);
    PhysicsProxy* proxy = bodies[0].physicsProxy;
    ASSERT_NE(proxy, nullptr);
    // A handle of 0 or more means that the prim was made; a negative one would mean there is none
    // to look up.
    ASSERT_GE(player->collisionPrimHandle, 0);
    CollisionPrim* prim = proxy->FindCollisionPrim(player->collisionPrimHandle);
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(prim->disabled, 1);
    ASSERT_NE(prim->geometry, nullptr);
    // The prim shares the proxy's body, so it moves along with the proxy and has no body of its
    // own to free.
    EXPECT_EQ(prim->body, proxy->body);
    const int32_t handle = player->collisionPrimHandle;
    const int32_t count = proxy->AttachmentCount();
    // Calling the set-up step again must find the existing handle; a second prim would raise the
    // attachment count.
    player->SetUpPhysicsProxy();
    EXPECT_EQ(player->collisionPrimHandle, handle);
    EXPECT_EQ(proxy->AttachmentCount(), count);
    TearDownInstance(&bodies[0]);
    EXPECT_EQ(bodies[0].physicsProxy, nullptr);
    bodies[0].flags = 0;
}

// The set-up's resets outside the player: the sound layer's setting, the
// groups' mute bits 0x2 and 0x80 (others kept), the death muting, the view's
// viewport and the camera manager's view.
TEST_F(PlayerSetUpTest, TheSetUpResetsTheSoundAndTheView) {
    // Supplies a sound group table for the length of this test; the group count is read from it.
    ScopedSoundInfo soundInfo;
    const int32_t groups = static_cast<int32_t>(SOUND_GetSoundInfo()->groupCount);
    // The settings are first moved away from their reset values, since otherwise the checks would
    // pass without any reset.
    SOUND_SetReverb(3, 4.0f);
    SOUND_SetGroupMuteBits(0, 0x83u | 0x4u);
    // Using the last group shows that the reset runs to the end of the table and does not stop at
    // the first group.
    SOUND_SetGroupMuteBits(groups - 1, 0x80u);
    SOUND_MuteForPlayerDeath(true);
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    ASSERT_NE(player, nullptr);
    int preset = -1;
    float value = -1.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(value, 0.0f);
    // The group started with 0x83 | 0x4 = 0x87; taking out 0x2 and 0x80 leaves 0x5, so the other
    // bits survive.
    EXPECT_EQ(SOUND_GetGroupMuteBits(0), 0x5u);
    EXPECT_EQ(SOUND_GetGroupMuteBits(groups - 1), 0u);
    EXPECT_EQ(SOUND_GetGroupMuteBits(groups), 0u) << "no group past the table";
    EXPECT_FALSE(SOUND_IsMutedForPlayerDeath());
    EXPECT_EQ(player->deathSoundMuted, 0);
    // Group 0 still holds 0x5, and the mute bits are global, so they are cleared for later tests.
    SOUND_ClearGroupMuteBits(0xFFFFFFFFu);

    ASSERT_NE(player->m_cameraManager, nullptr);
    player->m_cameraManager->SetAimEffectFlag();
    // Fills the viewport with a value it never has after a reset, then calls PLAYER_ResetView
    // directly to see all four numbers replaced.
    for (float& v : player->view.desc.viewport) v = 9.0f;
    PLAYER_ResetView(player);
    EXPECT_FALSE(player->m_cameraManager->IsAimEffectFlag()) << "the camera manager's state is reset";
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(player->view.desc.viewport[i], full[i]) << i;
}

// While the debug camera runs, its manager (the global one) is told the
// player instance instead of the player's own.
TEST_F(PlayerSetUpTest, TheDebugCameraTakesTheCameraBindingWhileItRuns) {
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    ASSERT_NE(player, nullptr);
    bodies[0].serial = 7;   // live, so handles to it resolve
    CameraManager* saved = GetCameraManager();
    // This manager is a local that becomes the global one for a while, so the saved pointer has to
    // be put back before the test returns.
    CameraManager debug;
    SetCameraManager(&debug);
    const uint32_t savedFlags = gGT.stateFlags;
    gGT.stateFlags |= kStateFlagDebugCamera;
    PLAYER_BindCameras(&bodies[0]);
    EXPECT_EQ(debug.PlayerInstance(), &bodies[0]);
    EXPECT_EQ(debug.Game().GetTargetInstance(), &bodies[0]) << "every camera follows it";
    // The player's own manager is passed over while the flag is up, and the check after the flag
    // is cleared shows the same call reaching it.
    EXPECT_EQ(player->m_cameraManager->PlayerInstance(), nullptr);
    gGT.stateFlags &= ~kStateFlagDebugCamera;
    PLAYER_BindCameras(&bodies[0]);
    EXPECT_EQ(player->m_cameraManager->PlayerInstance(), &bodies[0]);
    gGT.stateFlags = savedFlags;
    SetCameraManager(saved);
    bodies[0].serial = 0;
}

// The tear-down releases the camera record (every effect slot free) and the
// physics attachment with what it holds.
TEST_F(PlayerSetUpTest, TheTearDownReleasesTheCameraRecordAndThePhysicsAttachment) {
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    ASSERT_NE(player, nullptr);
    // The effect slot refers to the definition by pointer, so the definition must stay alive for
    // as long as the slot uses it.
    static const int32_t definition = 1;
    ASSERT_NE(PlayerCamera::StartEffect(player, &definition, 2.0f), nullptr);
    // Called directly and not through the tear-down, because after a full tear-down there would be
    // no player left whose slots could be read.
    player->ReleaseCameraRecord();
    for (const CameraEffectSlot& slot : player->camera.effects) EXPECT_EQ(slot.definition, nullptr);

    // Counts its own destructions through a pointer, so the test can tell after the tear-down
    // whether the object was deleted, and how often.
    struct Attached : PhysicsAttachedObject {
        explicit Attached(int32_t* n) : deleted(n) {}
        ~Attached() override { ++*deleted; }
        int32_t* deleted;
    };
    int32_t deleted = 0;
    // The record, the attached object and the buffer are all handed over to the instance; the
    // tear-down frees them, and the test must not.
    auto* record = new PhysicsAttachment;
    record->attached = new Attached(&deleted);
    record->buffer = qel::GetDefaultAllocator()->Alloc(32, qel::kMemTagMisc);
    record->count = 2;
    bodies[0].physicsAttachment = record;
    TearDownInstance(&bodies[0]);
    EXPECT_EQ(bodies[0].physicsAttachment, nullptr);
    // Exactly 1: a value of 0 would be a leak and 2 a double delete.
    EXPECT_EQ(deleted, 1);
    bodies[0].flags = 0;
    // An instance without one tears down the same way.
    PLAYER_SetUp(Character(1), nullptr);
    TearDownInstance(&bodies[1]);
    EXPECT_EQ(PlayerManager::GetPlayerCount(), 0);
    bodies[1].flags = 0;
}

// The set-up's collision prim is a capsule attachment of the proxy's size;
// the strength factor starts at 1 and takes what it is set to.
TEST_F(PlayerSetUpTest, TheCollisionPrimIsACapsuleAttachmentAndTheStrengthIsSet) {
    PLAYER_SetUp(Character(0), nullptr);
    Player* player = INSTANCE_GetPlayer(&bodies[0]);
    ASSERT_NE(player, nullptr);
    const CollisionPrim* prim = bodies[0].physicsProxy->FindCollisionPrim(player->collisionPrimHandle);
    ASSERT_NE(prim, nullptr);
    // The prim names the player's instance as its owner, which is how a contact with this geometry
    // leads back to the player.
    EXPECT_EQ(prim->owner.owner, &bodies[0]);
    // Class 12 is also the first class that the proxy filter test below expects to be refused.
    EXPECT_EQ(prim->geometry->GetCollisionClass(), 12);
    EXPECT_FLOAT_EQ(player->m_strength, 1.0f);
    player->SetStrength(0.25f);
    EXPECT_FLOAT_EQ(player->m_strength, 0.25f);
}

// Every collision primitive of the character's current model takes the
// player's collision bits at set-up, whatever it had.
TEST_F(PlayerSetUpTest, EveryCollisionPrimitiveOfTheModelTakesThePlayersBits) {
    SCTestData data;
    // The object's data are locals here, so the instance must be torn down and its pointers
    // cleared before this test ends.
    ObjectTrackerEntry object;
    PlaceTestPlayerObject(data, object, "setup_player");
    Instance* instance = Character(0);
    instance->object = &object;
    auto* definition = const_cast<ObjectDefinition*>(INSTANCE_GetDefinition(instance));
    ASSERT_NE(definition, nullptr);
    // With one model in the definition, model index 0 is within range and the set-up has a current
    // model to walk.
    definition->modelCount = 1;
    instance->modelIndex = 0;
    InstancePrimitive primitives[2] = {{3, 0, kPrimitiveSphere, 0, nullptr}, {3, 0, kPrimitiveBox, 0, nullptr}};
    // The second primitive starts with other bits, so the check shows that the set-up replaces the
    // bits and does not just fill in empty ones.
    primitives[1].bits = kPrimitiveBitsLoose;
    InstanceModelState states[1];
    states[0].primitives = primitives;
    states[0].primitiveCount = 2;
    instance->modelState = states;
    PLAYER_SetUp(instance, nullptr);
    ASSERT_NE(INSTANCE_GetPlayer(instance), nullptr);
    for (const InstancePrimitive& p : primitives) EXPECT_EQ(p.bits, kPrimitiveBitsPlayer);
    // Done here and not left to the fixture, whose TearDown runs after object, states and
    // primitives are gone.
    TearDownInstance(instance);
    instance->flags = 0;
    instance->modelState = nullptr;
    instance->object = nullptr;
    instance->objectData = nullptr;
}

// The equipment's model parts, named by three keys of the object data, start
// hidden; the rest of the model stays on.
TEST_F(PlayerSetUpTest, TheSetUpHidesTheEquipmentsModelParts) {
    SCTestData data;
    ObjectTrackerEntry object;
    PlaceTestPlayerObject(data, object, "setup_player");
    Instance* instance = Character(0);
    instance->object = &object;
    auto* definition = const_cast<ObjectDefinition*>(INSTANCE_GetDefinition(instance));
    ASSERT_NE(definition, nullptr);
    definition->modelCount = 1;
    auto* keys = static_cast<PlayerEquipmentPartKeys*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(PlayerEquipmentPartKeys), qel::kMemTagMisc));
    *keys = PlayerEquipmentPartKeys{{4, 6, 9}};
    auto* playerData = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    ASSERT_NE(playerData, nullptr);
    playerData->equipmentPartKeys = qel::Ref32<PlayerEquipmentPartKeys>(keys);
    // The fourth value is the bone compared with the keys: 4 and 9 match and are hidden, 5 does
    // not. Key 6 matches no part and has no effect.
    InstancePrimitive primitives[3] = {{3, 0, kPrimitiveSphere, 4, nullptr}, {3, 0, kPrimitiveBox, 5, nullptr},
                                       {3, 0, kPrimitiveBox, 9, nullptr}};
    InstanceModelState states[1];
    states[0].primitives = primitives;
    states[0].primitiveCount = 3;
    instance->modelState = states;
    PLAYER_SetUp(instance, nullptr);
    EXPECT_TRUE(primitives[0].disabled);
    EXPECT_FALSE(primitives[1].disabled) << "bone 5 is no equipment";
    EXPECT_TRUE(primitives[2].disabled);
    // One part is still visible, so the flag that says no part is visible must stay down even
    // though two were hidden.
    EXPECT_EQ(instance->flags3 & kInstanceFlag3NoPartVisible, 0u);
    TearDownInstance(instance);
    // The reference is emptied before the keys are freed, so the object data never points at
    // released memory.
    playerData->equipmentPartKeys = qel::Ref32<PlayerEquipmentPartKeys>();
    qel::GetDefaultAllocator()->Free(keys);
    instance->flags = instance->flags3 = 0;
    instance->modelState = nullptr;
    instance->object = nullptr;
    instance->objectData = nullptr;
}

// A player character's own items of types 7 and 9 are carried, not offered;
// its other items and another owner's items stay as registered.
TEST(PlayerCarriedMarkup, TypesSevenAndNineOfThePlayersOwnMarkupAreCarried) {
    Instance character, other;
    MarkupRecord records[4] = {};
    const int8_t types[4] = {7, 9, 3, 7};
    MarkupItem items[4];
    MarkupList* list = MARKUP_GetOrCreateList(&character);
    ASSERT_NE(list, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
        records[i].type = types[i];
        items[i].shape = &records[i];
        // The last item has a carried type, 7, but another owner; it shows that the type alone
        // does not decide.
        items[i].owner = i == 3 ? &other : &character;
        list->Append(&items[i]);
    }
    INSTANCE_MarkPlayerCarriedMarkup(&character);
    EXPECT_EQ(items[0].entryBits, kMarkupEntryCarried);
    EXPECT_EQ(items[1].entryBits, kMarkupEntryCarried);
    EXPECT_EQ(items[2].entryBits, kMarkupEntryOffered);
    EXPECT_EQ(items[3].entryBits, kMarkupEntryOffered) << "not the character's own";
    INSTANCE_MarkPlayerCarriedMarkup(&character);
    EXPECT_EQ(items[0].entryBits, kMarkupEntryCarried) << "marking twice changes nothing";
    INSTANCE_MarkPlayerCarriedMarkup(&other);   // no list: nothing
    // The list holds pointers to the local items, so it is freed before they go out of scope.
    MARKUP_FreeList(&character);
}

// Classes 12 and 13 are refused whatever they belong to. In class 9 only the player who is
// finishing a grab is refused, and the same player in class 1 still collides, so the grab rule
// depends on the class.
TEST(PlayerProxyFilter, WhichGeometriesThePlayersProxyCollidesWith) {
    Instance grabber, plain;
    alignas(Geometry) static uint8_t storage[2][sizeof(Geometry)];
    Geometry* a = reinterpret_cast<Geometry*>(storage[0]);
    Geometry* b = reinterpret_cast<Geometry*>(storage[1]);
    a->Init();
    b->Init();
    // This test has no fixture, so it replaces the manager itself and frees the grabber's extra
    // block at the end.
    PlayerManager::Destroy();
    PlayerManager* manager = PlayerManager::Create();
    grabber.flags |= kInstanceFlagPlayer;
    Player* player = manager->AddPlayer(&grabber, 0);
    GeometryOwner owner;
    b->SetUserData(&owner);
    struct Case {
        int32_t cls;
        Instance* other;
        bool grabbing;
        bool collides;
    } cases[] = {
        {12, nullptr, false, false}, {13, &plain, false, false}, {1, &grabber, true, true},
        {9, nullptr, false, true},   {9, &plain, false, true},   {9, &grabber, false, true},
        {9, &grabber, true, false},
    };
    for (const Case& c : cases) {
        a->SetCollisionClass(c.cls);
        // The filter finds the other instance through the user data of b, so changing the owner is
        // enough to change the pair.
        owner.owner = c.other;
        // Written for every case, both on and off, so no case inherits the grab state of the one
        // before.
        player->m_targeting->SetFlag(kTargetingFlagFinishingGrab, c.grabbing);
        EXPECT_EQ(PLAYER_ProxyGeometryFilter(a, b), c.collides) << c.cls << " " << c.grabbing;
    }
    // A missing geometry gives the filter nothing to refuse, so the pair collides.
    EXPECT_TRUE(PLAYER_ProxyGeometryFilter(nullptr, b));
    EXPECT_TRUE(PLAYER_ProxyGeometryFilter(a, nullptr));
    PlayerManager::Destroy();
    qel::GetDefaultAllocator()->Free(grabber.extra);
}

TEST(GlobalPlayerBlockReset, ClearsItsPairsSetsTheDefaultVectorAndLeavesTheTableZero) {
    static GlobalPlayerBlock block;
    // Fills the block with a pattern first, so a field that Reset does not write still reads 0xAB
    // and cannot pass for a cleared one.
    std::memset(static_cast<void*>(&block), 0xAB, sizeof(block));
    block.Reset();
    for (int32_t i = 0; i < GlobalPlayerBlock::kPairs; ++i) {
        EXPECT_EQ(block.first[i], 0.0f) << i;
        EXPECT_EQ(block.second[i], 0.0f) << i;
    }
    // The three masks joined by OR give 0 only when each of them is 0.
    EXPECT_EQ(block.firstMask | block.tintMask | block.thirdMask, 0u);
    for (const GlobalPlayerBlock::BoneShade& b : block.bones) ASSERT_EQ(b.first, 0.0f);
    // Here the leftover pattern is the expected result: Reset must not touch this flag.
    EXPECT_EQ(block.flag, 0xAB) << "the scripts' flag stays";
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(block.defaultVector[i], kGlobalPlayerBlockDefault[i]);
        EXPECT_EQ(block.tint[i], kGlobalPlayerBlockDefault[i]);
    }
    // The words held the fill pattern before, so a zero means that Reset wrote them.
    for (uint32_t w : block.table) ASSERT_EQ(w, 0u);
}

TEST(PlayerInputCurves, TheResetGivesTheFiveDefaultPointLists) {
    // The curves are shared state, so the reset is called first and the result does not depend on
    // what earlier tests left in them.
    PLAYER_ResetInputCurves();
    const PlayerInputCurveSet& set = PLAYER_GetInputCurves();
    const int32_t counts[5] = {4, 4, 6, 4, 4};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(set.curves[i].count, counts[i]) << i;
    // One sample from most of the lists guards against lists being swapped, which the counts
    // cannot show because four of them are 4.
    EXPECT_EQ(set.curves[0].points[1], 0.0625f);
    EXPECT_EQ(set.curves[1].points[2], 0.9375f);
    EXPECT_EQ(set.curves[2].points[4], 0.9f);
    EXPECT_EQ(set.curves[4].points[3], 1.0f);
    EXPECT_EQ(set.header.scale, 1.0f);
}

}  // namespace
