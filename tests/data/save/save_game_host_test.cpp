// The save code over the real instance pool and unit table: what a save walk
// writes for pool instances of a loaded unit, and how saved records come back
// through the instance model's births.
#include <gtest/gtest.h>

#include <cstdio>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "frame/gameplay_frame.h"
#include "frame/level_load.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "core/options/game_options.h"
#include "data/save/local_save.h"
#include "data/save/profile_record.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "game/player/player_respawn.h"
#include "instance/record/game_notifier.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_services.h"
#include "instance/birth/spline_player.h"
#include "core/tracker/game_tracker.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "instance/record/family_data.h"
#include "data/objects/object_data.h"
#include "sound/sound_system.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"
#include "data/stream/stream_state.h"
#include "../../instance/game_hooks_environment.h"
#include "support/test_players.h"

using qel::Vector3;

namespace {

// The unit number appears in the level record, in the slot and in each hand-written record, and
// the object id is the only one LookUp answers.
constexpr int32_t kUnit = 5;
constexpr uint16_t kObjectId = 3;

// Counts the save announcements, so a test can show that one walk over the instances announces
// itself exactly once.
struct CountingNotifier : IGameNotifier {
    int saving = 0;
    void OnGameSaving() override { ++saving; }
};

// The lookup hook takes a plain function, which cannot carry the fixture, so the fixture's entry
// is reached through this global. SetUp points it at the running test's entry, and an id other
// than kObjectId gives null.
ObjectTrackerEntry* g_object = nullptr;
ObjectTrackerEntry* LookUp(int32_t id) { return id == kObjectId ? g_object : nullptr; }

// Takes raw memory from the default allocator and assigns a default value to each element, so
// tests set only the fields they care about. The caller owns the block and hands it back with Free
// on the same allocator; no destructor is run.
template <class T>
T* ArenaNew(size_t count = 1) {
    auto* p = static_cast<T*>(qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc));
    for (size_t i = 0; i < count; ++i) p[i] = T{};
    return p;
}

// Builds the smallest world a save walk needs: one object, one intro and one loaded unit. Tests
// vary the saved result by changing data, entry, block or intro before they introduce an instance.
class SaveHost : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearBirthWatchers();
        SetGameNotifier(&notifier);
        CreateSaveBuffers();
        // Null means no fake host here. SAVE_GetGameHost still returns a host afterwards, and the
        // level counter test calls it directly.
        SAVE_SetGameHost(nullptr);

        def = ArenaNew<ObjectDefinition>();
        block = ArenaNew<ObjectDefinitionBlock>();
        data = ArenaNew<ObjectData>();
        models = ArenaNew<qel::Ref32<ObjectModelHeader>>(1);
        block->scale[0] = block->scale[1] = block->scale[2] = 1.0f;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        // The ObjectData stands in as the definition's family data, so a test that changes
        // data->flags changes how instances of this object are saved.
        def->familyData = qel::Ref32<ObjectFamilyHeader>(reinterpret_cast<ObjectFamilyHeader*>(data));
        def->models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(models);
        def->modelCount = 1;
        entry.objectId = kObjectId;
        entry.objectData = def;
        // The loaded state lets an instance be made at once. The test for waiting records sets it
        // back to loading.
        entry.state = kObjectStateLoaded;
        g_object = &entry;
        INSTANCE_SetObjectLookup(&LookUp);

        intro = ArenaNew<LevelIntro>();
        intro->uniqueId = 9;
        intro->objectId = kObjectId;
        // Intro positions are absolute, saved ones are relative to the unit's base. Here the base
        // is 100, so the unmoved intro would lie at 3 within its unit.
        intro->position[0] = 103.0f;
        level = ArenaNew<LevelRecord>();
        level->unitId = kUnit;
        level->basePosition[0] = 100.0f;
        level->intros.count = 1;
        level->intros.first = qel::Ref32<LevelIntro>(intro);
        // Filling slot 0 by hand makes the unit count as loaded without streaming. The record must
        // be complete first, since the slot refers to it from here on.
        StreamUnit* slot = STREAM_GetUnitSlot(0);
        slot->unitId = kUnit;
        slot->loadState = kStreamUnitLoaded;
        slot->level = level;
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(0) = StreamUnit{};
        INSTANCE_SetObjectLookup(nullptr);
        SetGameNotifier(nullptr);
        DestroySaveBuffers();
        INSTANCE_InitPool();
        // The memory goes last: the unit slot, the object lookup and the pool, which could still
        // refer to it, have been reset above.
        for (void* p : {static_cast<void*>(def), static_cast<void*>(block), static_cast<void*>(data),
                        static_cast<void*>(models), static_cast<void*>(intro), static_cast<void*>(level)})
            qel::GetDefaultAllocator()->Free(p);
    }
    // Takes an instance out of the game while its save record stays. The unique id must be
    // unregistered too, because a restore refuses an intro that still has a live instance.
    static void Forget(Instance* instance) {
        INSTANCE_UnregisterUniqueID(instance);
        INSTANCE_ReturnToPool(instance);
    }
    // Walks the current buffer from its start, stepping by each record's own size up to the used
    // byte count, and returns the last record it meets, or null when nothing is used. A record
    // just allocated or saved is found this way without knowing its offset.
    static uint8_t* LastRecord() {
        uint8_t* b = SAVE_GetCurrentBuffer();
        uint8_t* last = nullptr;
        const uint32_t used = SaveLoadU32(b + kSaveUsedOffset);
        for (uint32_t o = 0; o < used; o += SaveRecordSize(b + o)) last = b + o;
        return last;
    }

    CountingNotifier notifier;
    // Held by value, because g_object points at it for the length of a test.
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    ObjectData* data = nullptr;
    qel::Ref32<ObjectModelHeader>* models = nullptr;
    LevelIntro* intro = nullptr;
    LevelRecord* level = nullptr;
};

}  // namespace

TEST_F(SaveHost, MovedIntroInstanceIsSavedRelativeToItsUnitAndComesBackWhereItWas) {
    data->flags = 0x04;   // not brought back by its intro alone
    Instance* placed = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(placed, nullptr);
    // The intro starts at x 103, so the instance stands at 110. Less the unit's base of 100, the
    // record must hold 10, and y must hold 2.
    INSTANCE_Translate(placed, Vector3(7.0f, 2.0f, 0.0f));
    SAVE_SaveAllInstances();
    EXPECT_EQ(notifier.saving, 1);
    uint8_t* record = LastRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(SaveRecordType(record), kSaveTypeMoved);
    // Two 16-bit switches at 24 and 26 tell which vectors follow from offset 28. With only the
    // position changed, x is at 28 and y at 32.
    EXPECT_EQ(SaveLoadU16(record + 24), 1);   // position changed
    EXPECT_EQ(SaveLoadU16(record + 26), 0);   // rotation did not
    EXPECT_EQ(SaveLoadF32(record + 28), 10.0f);
    EXPECT_EQ(SaveLoadF32(record + 32), 2.0f);

    // Without this the restore would find intro 9 alive and return null.
    Forget(placed);
    bool restored = false;
    Instance* back = INSTANCE_IntroduceSavedInstanceWithIntro(record, kUnit, &restored);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->introUniqueID, 9u);
    // The saved 10 plus the base of 100. The previous position must match as well, so the restored
    // instance does not appear to have moved from somewhere else.
    EXPECT_EQ(back->position.x, 110.0f);
    EXPECT_EQ(back->position.y, 2.0f);
    EXPECT_EQ(back->prevPosition.x, 110.0f);
    EXPECT_EQ(back->streamUnitID, kUnit);
    // Bit 0x20000 is set on an instance brought back from a record; full records are checked for
    // the same bit in the next test.
    EXPECT_NE(back->flags2 & 0x20000u, 0u);
    // A live intro is not introduced twice.
    EXPECT_EQ(INSTANCE_IntroduceSavedInstanceWithIntro(record, kUnit, &restored), nullptr);
    // The refused call returns null although the flag reads true after it, so the returned pointer
    // is what tells a caller that nothing new was made.
    EXPECT_TRUE(restored);
}

// Writes a full record field by field and restores it with no intro involved: object, home unit,
// id, flags and placement must all come from the record.
TEST_F(SaveHost, FullRecordIsRebuiltFromItsObjectWithTheSavedFlags) {
    // The fixed fields take 56 bytes; the 4 bytes after them are where a full record keeps its
    // script data.
    uint8_t* r = SAVE_AllocRecord(kSaveTypeInstance, 56 + 4);
    SaveStoreU32(r + 4, kUnit);
    SaveStoreU32(r + 8, kObjectId);
    // The home unit differs on purpose from the unit the record is in (5), so birthUnitID can only
    // have come from this field.
    SaveStoreU32(r + 12, 2);              // home unit
    SaveStoreU32(r + 20, 0x5000);         // a spawned id
    // Of these four flags2 bits only 0x10 survives the restore. The other three are dropped, and
    // 0x20000 is added, which gives the exact value checked below.
    SaveStoreU32(r + 24, 0x20000000u | 0x400000u | 0x8000u | 0x10u);
    SaveStoreU32(r + 28, 0x40u);
    SaveStoreF32(r + 32, 1.0f);
    SaveStoreF32(r + 36, 2.0f);
    SaveStoreF32(r + 40, 3.0f);
    // The rotation starts at 44, so 52 is its z. Unlike the position it is taken over without
    // adding a base.
    SaveStoreF32(r + 52, 0.5f);
    bool restored = false;
    Instance* made = INSTANCE_IntroduceSavedInstance(r, kUnit, &restored);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x5000), made);
    EXPECT_EQ(made->position.x, 101.0f);
    EXPECT_EQ(made->position.z, 3.0f);
    EXPECT_EQ(made->rotation.z, 0.5f);
    EXPECT_EQ(made->birthUnitID, 2);
    EXPECT_EQ(made->flags2, 0x10u | 0x20000u);
    // Only two bits are tested: 0x40 came from the record, while 0x200000 was not stored and is
    // set by the restore itself. Other bits may differ.
    EXPECT_EQ(made->flags & (0x40u | 0x200000u), 0x40u | 0x200000u);
}

TEST_F(SaveHost, RecordsWaitForTheirObjectAndAreDroppedWithTheirUnit) {
    entry.state = kObjectStateLoading;
    uint8_t* r = SAVE_AllocRecord(kSaveTypeInstance, 56);
    SaveStoreU32(r + 4, kUnit);
    SaveStoreU32(r + 8, kObjectId);
    SaveStoreU32(r + 20, 0x5001);
    bool restored = false;
    // With the object still loading no instance can be made, so the call returns null and puts the
    // record in the pending list.
    EXPECT_EQ(INSTANCE_IntroduceSavedInstance(r, kUnit, &restored), nullptr);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 1);
    // A pass over the list while the object is still loading must leave the record queued;
    // dropping it here would lose the instance.
    EXPECT_EQ(SAVE_IntroducePendingInstances(), nullptr);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 1);

    entry.state = kObjectStateLoaded;
    Instance* made = SAVE_IntroducePendingInstances();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->introUniqueID, 0x5001u);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 0);

    SAVE_BufferIntro(r);
    // A unit that is gone is treated differently from an object that is late: the entry leaves the
    // list and no instance is made.
    STREAM_GetUnitSlot(0)->loadState = kStreamUnitFree;
    EXPECT_EQ(SAVE_IntroducePendingInstances(), nullptr);
    EXPECT_EQ(SAVE_GetPendingIntroCount(), 0);
}

TEST_F(SaveHost, PlayerResultsGoIntoEachPlayersProgressAndTheLastLevelReached) {
    test_players::SetPlayers(2);
    // Option 35 holds the current level as an index. The last level reached is stored as index
    // plus one, which is why both live profiles must read 5 below.
    SetGameOption(35, 4.0f, true);
    Player* second = PlayerManager::GetPlayer(1);
    second->m_score.score = 7;
    PlayerManager::GetPlayer(0)->m_inventory->counterValue[3] = 9;
    // The second player's character has a quarter of its health left; the
    // first has no character and counts as whole.
    Instance* character = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(character, nullptr);
    qel::HealthComponent health;
    health.m_health = 30;
    health.m_maximum = 120;
    // The component is a local of this test. The pointer is taken back below, before the component
    // goes out of scope and the pool is reset.
    character->health = &health;
    test_players::Place(1, character);
    SAVE_StorePlayerResults();
    const PlayerProgressData* progress = PLAYER_GetProgressData(PLAYER_GetResolvedIndex(second));
    ASSERT_NE(progress, nullptr);
    // The score slots start at byte 560 and are 136 bytes apart, so a player with resolved index 1
    // would have the score at 696.
    EXPECT_EQ(ProfileLoadU32(SAVE_GetFixedRecord(nullptr, 0, 0), 560u + 136u * PLAYER_GetResolvedIndex(second)), 7u)
        << "the score in the player's score slot of the first profile";
    // 30 of 120 health points gives 0.25. Player 0 has no character to measure, and the stored
    // fraction is then 1.
    EXPECT_EQ(progress->GetPlayerStat1(), 0.25f);
    const PlayerProgressData* first = PLAYER_GetProgressData(PLAYER_GetResolvedIndex(PlayerManager::GetPlayer(0)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPlayerStat1(), 1.0f);
    EXPECT_EQ(PlayerProgressData::GetCounter(PLAYER_GetResolvedIndex(PlayerManager::GetPlayer(0)), 3), 9);
    test_players::Place(1, nullptr);
    character->health = nullptr;
    for (int32_t which : {0, 1}) {
        const uint8_t* live = SAVE_GetFixedRecord(nullptr, which, 0);
        EXPECT_EQ(ProfileLoadU8(live, profile::kLastLevelTwoPlayers), 5) << which;
    }
    PlayerManager::Destroy();
}

// The health fraction and the score state a checkpoint stores live in the
// score slots of the first profile, so the committed save brings them back
// after play went on and changed them.
TEST_F(SaveHost, TheStoredHealthFractionAndScoreComeBackWithTheCommittedSave) {
    test_players::SetPlayers(2);
    Player* second = PlayerManager::GetPlayer(1);
    const int32_t index = PLAYER_GetResolvedIndex(second);
    second->m_score.score = 77;
    second->m_score.multiplier = 3;
    Instance* character = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(character, nullptr);
    qel::HealthComponent health;
    health.m_health = 60;
    // 60 of 80 gives the fraction 0.75, which a later float comparison can expect without rounding
    // trouble.
    health.m_maximum = 80;
    character->health = &health;
    test_players::Place(1, character);
    SAVE_StorePlayerResults();
    EXPECT_FLOAT_EQ(PlayerProgressData::GetScoreSlotValue(index), 0.75f);
    // The commit has to follow the storing of the results, since the restore brings back only what
    // the committed copy holds.
    SAVE_CommitProgression(true);

    // Play on: a new level's start and a later score change the live words.
    PlayerProgressData::SetPlayerStat1(index, 1.0f);
    second->m_score.score = 500;
    // Writes the later score over the same slot. Without this the check for 77 would pass even if
    // the restore changed nothing.
    LevelResult::StoreToProgress(second->m_score, index);
    ASSERT_TRUE(SAVE_RestoreGame(true, false));
    const PlayerProgressData* progress = PLAYER_GetSlotProgressData(index);
    ASSERT_NE(progress, nullptr);
    EXPECT_FLOAT_EQ(progress->GetPlayerStat1(), 0.75f);
    EXPECT_FLOAT_EQ(PlayerProgressData::GetScoreSlotValue(index), 0.75f);
    PlayerScore restored;
    // The score is read back through a fresh PlayerScore, so the 77 and 3 can only come from the
    // progress data, not from the player's own m_score.
    restored.InitFromProgress(index);
    EXPECT_EQ(restored.score, 77u);
    EXPECT_EQ(restored.multiplier, 3u);
    test_players::Place(1, nullptr);
    character->health = nullptr;
    PlayerManager::Destroy();
}

// A running spline is saved as a type 5 record with the player's moving bit
// and frame, and an intro introduced again resumes from it.
TEST_F(SaveHost, RunningSplineIsSavedAndResumed) {
    // Keeps data, curve and keys in one block. Nothing in the curve is pointed at the keys; they
    // simply follow it, so the order of these members matters.
    struct Spline {
        LevelSplineData data;
        LevelSplineCurve curve;
        LevelSplineKey keys[3];
    };
    auto* spline = ArenaNew<Spline>();
    spline->curve.keyCount = 3;
    // Three keys at times 0, 1 and 2 with x values 0, 10 and 20, so each whole frame has its own
    // easily recognised position.
    for (int k = 0; k < 3; ++k) {
        spline->keys[k].value[0] = 10.0f * k;
        spline->keys[k].time = static_cast<float>(k);
        spline->keys[k].inverseDuration = 1.0f;
    }
    spline->data.curves[kSplineTranslation] = qel::Ref32<LevelSplineCurve>(&spline->curve);
    intro->spline = qel::Ref32<void>(&spline->data);
    intro->splineMode = 1;   // plays once
    Instance* placed = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(placed, nullptr);
    // One update with a frame time of 1 takes the player from frame 0 to frame 1, which is the
    // frame the record must hold.
    gGT.frameTime = 1.0f;
    INSTANCE_GetSplinePlayer(placed)->Update();
    SAVE_SaveAllInstances();
    uint8_t* record = SAVE_FindSplineRecord(9);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(SaveLoadU16(record + 12) & kSplineMoving, 0);
    EXPECT_EQ(SaveLoadU16(record + 14), 1);

    Forget(placed);
    // The last argument is true here, unlike in the other introductions, and the new instance
    // picks up the frame from its spline record.
    Instance* back = INSTANCE_Introduce(intro, kUnit, 0, true);
    ASSERT_NE(back, nullptr);
    const SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(back);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetFrame(), 1);
    EXPECT_NE(back->flags & kInstanceFlagMoving, 0u);
    // The x of 10 is the value of key 1. An instance that had started over would be at 0, and one
    // placed by its intro at 103.
    EXPECT_EQ(back->position.x, 10.0f);
    // The intro lives on until TearDown, so it must let go of the spline before the spline's
    // memory is freed.
    intro->spline = nullptr;
    qel::GetDefaultAllocator()->Free(spline);
}

namespace {

// What the service hooks answer. The hooks capture nothing and read this global at each call, so a
// case changes the session without installing them again.
struct Session {
    bool online;
    bool host;
    bool replicated;   // the object counts as a replicated kind
};
Session g_session{false, false, false};

void InstallSessionHooks() {
    InstanceServiceHooks hooks;
    hooks.isOnline = [] { return g_session.online; };
    hooks.isHost = [] { return g_session.host; };
    hooks.isNetworkedKind = [](const Instance*) { return g_session.replicated; };
    // Runs when an instance is destroyed, and hands the removal to the network manager if one
    // exists. The test relies on it to find no controllers left after each case.
    hooks.dropControllers = [](Instance* i, bool broadcast) {
        if (NetworkManagerPC* manager = GetNetworkManager()) manager->RemoveInstance(i, broadcast);
    };
    INSTANCE_SetServiceHooks(hooks);
}

}  // namespace

// A replicated saved instance takes its network role from the session; only
// the host makes its controller (the AI kind for definition first byte bit
// 2), carrying
// the checkpoint creation packet with both ids unset and the intro unique id.
// Both rebuilds do so; a kind that is not replicated and an offline game make
// none.
TEST_F(SaveHost, ReplicatedSavedInstancesGetTheHostsControllerWithTheCheckpointPacket) {
    NetworkManagerPC* network = CreateNetworkManager();
    InstallSessionHooks();
    // The expected role is 1 on the host, 2 on a client and 0 when the game is offline or the kind
    // is not replicated. Where no controller is expected, the kind column is not read.
    struct Case {
        const char* label;
        bool online, host, replicated;
        uint32_t definitionFlags;
        bool fromIntro;
        int32_t role;
        bool controller;
        NetworkControllerKind kind;
    } cases[] = {
        {"host, full record", true, true, true, 0x0, false, 1, true, NetworkControllerKind::kPlain},
        {"host, AI kind, full record", true, true, true, 0x4, false, 1, true, NetworkControllerKind::kAI},
        {"host, moved record", true, true, true, 0x0, true, 1, true, NetworkControllerKind::kPlain},
        {"client", true, false, true, 0x0, false, 2, false, NetworkControllerKind::kPlain},
        {"host, not replicated", true, true, false, 0x0, true, 0, false, NetworkControllerKind::kPlain},
        {"offline", false, false, true, 0x0, false, 0, false, NetworkControllerKind::kPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_session = {c.online, c.host, c.replicated};
        network->SetSession(c.online, c.host, c.online ? 1 : 0);
        // Set before the instance is made, because the controller's kind is chosen from these
        // flags during the restore.
        block->flags = static_cast<decltype(block->flags)>(c.definitionFlags);
        uint8_t* r = nullptr;
        if (c.fromIntro) {
            // A moved record of just 28 bytes has no room for vectors or script data; its unit and
            // intro id are enough to name the intro to rebuild.
            r = SAVE_AllocRecord(kSaveTypeMoved, 28);
            SaveStoreU32(r + 4, kUnit);
            SaveStoreU32(r + 20, 9);
        } else {
            r = SAVE_AllocRecord(kSaveTypeInstance, 56);
            SaveStoreU32(r + 4, kUnit);
            SaveStoreU32(r + 8, kObjectId);
            SaveStoreU32(r + 20, 0x5002);
        }
        const uint32_t id = c.fromIntro ? 9u : 0x5002u;
        bool restored = false;
        Instance* made = c.fromIntro ? INSTANCE_IntroduceSavedInstanceWithIntro(r, kUnit, &restored)
                                     : INSTANCE_IntroduceSavedInstance(r, kUnit, &restored);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->netOrigin, c.role);
        const InstanceNetworkController* controller = made->localController;
        if (!c.controller) {
            EXPECT_EQ(controller, nullptr);
            EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 0);
        } else {
            ASSERT_NE(controller, nullptr);
            EXPECT_EQ(controller->kind, c.kind);
            EXPECT_EQ(controller->creation.introUniqueId, id);
            EXPECT_EQ(controller->creation.objectId, kObjectId);
            // The controller must also be registered, so looking up its network id has to lead
            // back to the restored instance.
            EXPECT_EQ(network->GetInstanceByNetworkId(controller->networkId, 255), made);
            const auto* packet = dynamic_cast<const InstanceCreationCheckpointPacket*>(controller->creation.packet.get());
            ASSERT_NE(packet, nullptr);
            // 0xFFFF is the unset value for both ids, so on the receiving side the intro unique id
            // is what identifies the instance.
            EXPECT_EQ(packet->NetworkId(), 0xFFFF);
            EXPECT_EQ(packet->RecordId(), 0xFFFF);
            EXPECT_EQ(packet->IntroUniqueId(), id);
        }
        // Destroyed rather than taken out with Forget, since only the destroy path calls the hook
        // that removes the controller. The next case uses the same intro ids again.
        INSTANCE_Destroy(made, true);
        EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), 0) << "the controller goes with its instance";
        SAVE_DeleteRecord(r);
    }
    g_session = {false, false, false};
    // The hooks are global and one of them asks for the network manager, so they are put back to
    // their defaults before the manager goes.
    INSTANCE_SetServiceHooks(InstanceServiceHooks{});
    DestroyNetworkManager();
}

// A restore that loads the level, or one that keeps the flag, raises the
// switch by which the adjacency pass loads the units the save lists as
// resident; a plain restore leaves it alone.
TEST_F(SaveHost, RestoresRaiseTheAdjacencyPassRestoreSwitchAndALoadForgetsTheRespawnPoint) {
    uint8_t* live = SAVE_GetFirstLiveProfile();
    ASSERT_NE(live, nullptr);
    // Gives the restore a valid committed record to work from.
    SAVE_CommitProgression(true);
    // Loading the level from the save also forgets the checkpoint the player
    // reached before; a death reset's restore keeps it.
    struct Case {
        bool loadLevel, keepFlag, raised, respawnKept;
    } cases[] = {{true, false, true, false}, {false, true, true, true}, {false, false, false, true}};
    for (const Case& c : cases) {
        // Both the switch and the respawn record are set anew for each case, so a result left by
        // the case before cannot count as this one's.
        STREAM_ClearRestoring();
        PLAYER_GetRespawnRecord(0)->checkpointId = 40;
        ASSERT_TRUE(SAVE_RestoreGame(c.loadLevel, c.keepFlag));
        EXPECT_EQ(STREAM_IsRestoring(), c.raised) << c.loadLevel << c.keepFlag;
        EXPECT_EQ(PLAYER_GetRespawnRecord(0)->checkpointId, c.respawnKept ? 40u : 0u) << c.loadLevel << c.keepFlag;
    }
    STREAM_ClearRestoring();
    PLAYER_ResetRespawnRecords();
}

// A checkpoint touched in the game applies the reverb of its intro's sound
// setting and commits its continue point: its intro and the unit it is in.
TEST_F(SaveHost, ACheckpointInTheGameAppliesItsReverbAndCommitsItsContinuePoint) {
    // The unit's name is what the checkpoint stores as its continue unit, so it must be set before
    // the save.
    std::snprintf(STREAM_GetUnitSlot(0)->name, sizeof STREAM_GetUnitSlot(0)->name, "%s", "obn_5_gate");
    Instance* checkpoint = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(checkpoint, nullptr);
    CheckpointFamilyData family;
    family.dataKind = 12;
    family.hasSoundSetting = true;
    family.reverbPreset = 4;
    family.reverbValue = 0.5f;
    // The pool instance gets a local family record for this test. Its own pointer is put back at
    // the end, before the local goes out of scope.
    void* own = checkpoint->familyData;
    checkpoint->familyData = &family;
    // Clears the reverb first, so the 4 and 0.5 read back below must have come from the
    // checkpoint.
    SOUND_SetReverb(0, 0.0f);
    CHECKPOINT_Save(checkpoint, true);
    int preset = -1;
    float value = -1.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 4);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(family.flags, kCheckpointFamilyActive);
    const uint8_t* committed = SAVE_GetCommittedBuffer() + kSaveProgressOffset;
    EXPECT_EQ(ProfileLoadU32(committed, profile::kContinueCheckpointId), 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(committed + profile::kContinueUnitName.offset), "obn_5_gate");
    checkpoint->familyData = own;
    SOUND_SetReverb(0, 0.0f);
}

// A checkpoint runs its active animation on and, deactivated, restarts its
// idle one; what it committed goes into the next save file's first area (one
// player), so a file saved after a checkpoint holds that checkpoint.
TEST_F(SaveHost, ACheckpointPlaysItsAnimationsAndItsProgressGoesIntoTheNextSaveFile) {
    Instance* checkpoint = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(checkpoint, nullptr);
    AnimComponent* ownAnim = checkpoint->anim;
    // One processor is enough, as the checks read only processor 0. The instance's own component
    // is kept aside and put back at the end.
    checkpoint->anim = AnimComponent::Create(1);
    CheckpointFamilyData family;
    family.dataKind = 11;
    family.idleAnimation = 3;
    family.activeAnimation = 6;
    void* own = checkpoint->familyData;
    checkpoint->familyData = &family;

    CHECKPOINT_Save(checkpoint, true);
    AnimProcessor& processor = checkpoint->anim->processors[0];
    EXPECT_EQ(processor.GetSection(0)->animIndex, 6);
    EXPECT_EQ(processor.GetTrack(0)->playMode, 1);
    const uint8_t* committed = SAVE_GetCommittedBuffer() + kSaveProgressOffset;
    // The slot byte is 2 for one player and 3 for two. It decides which area of the save file the
    // progression goes into.
    EXPECT_EQ(committed[kProgressSlotByteOffset], 2);
    SAVE_WriteLocalSaveFile();
    const uint8_t* part = SAVE_GetFileRequest().partData[0];
    EXPECT_EQ(ProfileLoadU32(part + kLocalSaveAreaOffset[0], profile::kContinueCheckpointId), 9u);
    EXPECT_EQ(part[profile::kSaveAreasPresent.offset] & kSaveAreaOnePresent, kSaveAreaOnePresent);

    CHECKPOINT_Save(checkpoint, false);
    EXPECT_EQ(processor.GetSection(0)->animIndex, 3);
    EXPECT_EQ(processor.GetTrack(0)->playMode, 2);
    EXPECT_EQ(family.flags & kCheckpointFamilyActive, 0u);

    // The test made this component, so it destroys it, and then gives the instance its own one
    // back.
    AnimComponent::Destroy(checkpoint->anim);
    checkpoint->anim = ownAnim;
    checkpoint->familyData = own;
}

// A restore whose progression names no continue unit goes on in the start
// level and shows the level set's number of the saved level; the counters it
// hands the level come back into the record the next checkpoint saves (the
// level's best record once it was completed), kept within 16 bits.
TEST_F(SaveHost, LevelCountersGoRoundTheRestoreAndTheNextCheckpoint) {
    auto* levels = ArenaNew<LevelInfoRecord>(3);
    // Index 2 and display number 12 differ on purpose: the record stores the index, while option
    // 36 must show the number.
    levels[2].number = 12;
    auto* set = ArenaNew<LevelSetRecord>();
    set->count = 3;
    set->levels = qel::Ref32<LevelInfoRecord>(levels);
    LevelSet_Install(0, set);
    ContentPack_SetCurrent(0);
    STREAM_SetStartLevelName("obn_start");

    uint8_t* live = SAVE_GetFirstLiveProfile();
    ASSERT_NE(live, nullptr);
    ProfileStoreU32(live, profile::kSavedLevelIndex, 2);
    ProfileStoreU32(live, profile::kSessionCounter, 5);
    // Slot i holds i + 1 and belongs to counter i + 1, so after the restore each counter must
    // equal its own number. An error of one place would show in every one.
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i)
        SaveStoreU16(live + profile::kLevelCounters.offset + 2 * i, static_cast<uint16_t>(i + 1));
    SAVE_CommitProgression(true);
    ASSERT_TRUE(SAVE_RestoreGame(true, false));
    STREAM_ClearRestoring();
    EXPECT_STREQ(gGT.levelName, "obn_start");
    EXPECT_EQ(GameOptionToInt(GetGameOption(36)), 12);
    EXPECT_EQ(gGT.sessionCounter, 5);
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i) EXPECT_EQ(LEVEL_GetCounter(i + 1), i + 1) << i;

    Instance* checkpoint = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(checkpoint, nullptr);
    CheckpointFamilyData family;
    family.dataKind = 11;
    void* own = checkpoint->familyData;
    checkpoint->familyData = &family;
    // Saved counters have 16 bits. 40000 is above the largest signed value and must be kept as
    // 32767, while -7 fits and must come back unchanged.
    LEVEL_SetCounter(3, 40000);
    LEVEL_SetCounter(4, -7);
    CHECKPOINT_Save(checkpoint, true);
    const uint8_t* committed = SAVE_GetCommittedBuffer() + kSaveProgressOffset;
    const uint8_t* counters = committed + profile::kLevelCounters.offset;
    EXPECT_EQ(SaveLoadU16(counters + 0), 1u);
    // Counter 3 is the third entry of 2 bytes, so it is at offset 4, and counter 4 at 6.
    EXPECT_EQ(static_cast<int16_t>(SaveLoadU16(counters + 4)), INT16_MAX);
    EXPECT_EQ(static_cast<int16_t>(SaveLoadU16(counters + 6)), -7);

    // A completed level keeps its counters in its best record instead.
    live[profile::kLevelCompleted.offset + 2] = 1;
    LEVEL_SetCounter(1, 99);
    SAVE_GetGameHost().RefreshPlayerProgress(2);
    // Level index 2, times the counters per level, times 2 bytes each, leads to the first counter
    // of that level's best record.
    const uint32_t best = profile::kBestLevelCounters.offset + 2 * kProfileLevelCounterCount * 2;
    EXPECT_EQ(SaveLoadU16(live + best), 99u);
    // The current attempt keeps its old 1 once the level is completed; the 99 went only to the
    // best record.
    EXPECT_EQ(SaveLoadU16(live + profile::kLevelCounters.offset), 1u);
    SAVE_RestoreLevelCounters();
    EXPECT_EQ(LEVEL_GetCounter(1), 99);

    checkpoint->familyData = own;
    LevelSet_Install(0, nullptr);
    STREAM_SetStartLevelName("");
    // Counters, options and the game tracker are global, so they are cleared by hand for the tests
    // that follow.
    for (int32_t i = 0; i < kLevelCounterEntries; ++i) LEVEL_SetCounter(i, 0);
    for (int32_t option : {35, 36, 38, 110}) SetGameOption(option, 0.0f, true);
    gGT = GameTracker{};
    qel::GetDefaultAllocator()->Free(levels);
    qel::GetDefaultAllocator()->Free(set);
}

// The save dialog's do-not-save answer holds a checkpoint: nothing is
// committed and the checkpoint does not turn active.
TEST_F(SaveHost, TheDoNotSaveAnswerHoldsACheckpoint) {
    Instance* checkpoint = INSTANCE_Introduce(intro, kUnit, 0, false);
    ASSERT_NE(checkpoint, nullptr);
    CheckpointFamilyData family;
    family.dataKind = 12;
    void* own = checkpoint->familyData;
    checkpoint->familyData = &family;
    // While this flag is 1 the checkpoint call must leave no trace. The same call after clearing
    // it does commit, so the flag alone was holding it.
    GameFlow::ScriptFlagE() = 1;
    CHECKPOINT_Save(checkpoint, true);
    EXPECT_EQ(family.flags & kCheckpointFamilyActive, 0u);
    EXPECT_EQ(ProfileLoadU32(SAVE_GetFirstLiveProfile(), profile::kContinueCheckpointId), 0u);
    GameFlow::ScriptFlagE() = 0;
    CHECKPOINT_Save(checkpoint, true);
    EXPECT_EQ(ProfileLoadU32(SAVE_GetFirstLiveProfile(), profile::kContinueCheckpointId), 9u);
    checkpoint->familyData = own;
}
