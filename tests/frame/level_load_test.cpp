// The level-load flows, the death reset and the pause on a small unit
// fixture, with the waits run against a driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <map>
#include <memory>

#include "ai/planner_obstacles.h"
#include "core/tracker/game_flow_state.h"
#include "core/fade/fade_channel.h"
#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "frame/death_reset.h"
#include "frame/gameplay_frame.h"
#include "frame/level_load.h"
#include "ui/modal_state.h"
#include "frame/pause.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/intro_deps_manager.h"
#include "datagen/archive_writer.h"
#include "game/player/player_manager.h"
#include "input/input_mode.h"
#include "net/level_sync_packets.h"
#include "net/network_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/instance_kill.h"
#include "datagen/res_writer.h"
#include "datagen/object_writer.h"
#include "datagen/object_list_writer.h"
#include "data/objects/object_tracker.h"
#include "data/objects/object_list.h"
#include "platform/os/clock.h"
#include "render/layer/area_blend.h"
#include "render/layer/environment_blend.h"
#include "render/layer/screen_colour.h"
#include "ui/ui_managers.h"
#include "../data/stream/stream_test_support.h"
#include "data/stream/stream_state.h"
#include "frame/timed_tables.h"
#include "net/session_state.h"
#include "render/backend/pc_render_device.h"
#include "sound/cinematic_text.h"
#include "sound/music.h"
#include "support/test_players.h"

namespace {

using streamtest::StreamTest;

datagen::LevelSpec Unit(int32_t id, const char* neighbour, int16_t neighbourId, uint16_t signalFlags) {
    datagen::LevelSpec spec;
    spec.unitId = id;
    spec.cells.push_back({});
    spec.signals = {datagen::SignalOf(static_cast<int16_t>(id), signalFlags)};
    if (neighbour != nullptr) {
        spec.portals = {{neighbour, neighbourId, neighbourId, static_cast<int16_t>(id), {0, 0, 0}}};
    }
    return spec;
}

class LevelLoad : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        qel::SetTestClockMicroseconds(1'000'000);
        gGT.requireImmediateAdjacentUnitLoad = 0;
    }
    void TearDown() override {
        qel::ClearTestClock();
        STREAM_SetDeferredAdjacency(false);
        STREAM_SetMinimumWait(false);
        STREAM_SetLevelLoading(false);
        StreamTest::TearDown();
    }
    static bool Resident(const char* name) {
        const StreamUnit* unit = STREAM_GetStreamUnitByName(name);
        return unit != nullptr && unit->InUse();
    }
};

TEST(ShaderUsage, TheFirstMatchingRowNamesTheUsage) {
    const struct {
        const char* level;
        const char* usage;
    } cases[] = {
        {"obn_5_ae_side_area", "side_area"},
        {"OBN_5_AE_other", "level_05"},
        {"obn_bossfight_fire_beast", "bossfight_fire_beast"},
        {"obn_bossfight_beast", "bossfight_beast"},
        {"obn_bossfight_gaxmor_arena", "bossfight_gaxmor"},
        {"obn_1_aa_beginning", "level_01"},
        {"obn_10_x", "level_10"},
        {"combat_05_b", "combat_05"},
        {"obn_7_zz", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* usage = SHADER_UsageNameForLevel(c.level);
        if (c.usage == nullptr) {
            EXPECT_EQ(usage, nullptr) << c.level;
        } else {
            ASSERT_NE(usage, nullptr) << c.level;
            EXPECT_STREQ(usage, c.usage) << c.level;
        }
    }
}

// The level's usage list is read from its usage name's file when the data
// has one; other levels and a missing file give none.
TEST_F(LevelLoad, TheShaderUsageFileOfTheLevelIsReadWhenPresent) {
    datagen::ArchiveWriter archive;
    archive.AddFile("\\zev\\game\\pc\\shaderlib\\ShaderUsage_level_01.bin", {1, 2, 3, 4, 5});
    m_stack.MountArchive(archive, 1);
    uint32_t size = 0;
    char* usage = SHADER_LoadLevelUsage("obn_1_aa_beginning", &size);
    ASSERT_NE(usage, nullptr);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(usage[4], 5);
    delete[] usage;
    for (const char* level : {"obn_2_ab_cave", "obn_7_zz"}) {
        EXPECT_EQ(SHADER_LoadLevelUsage(level, &size), nullptr) << level;
        EXPECT_EQ(size, 0u) << level;
    }
}

TEST_F(LevelLoad, TheMainUnitLoadsWithTheNeighboursItsSignalsLoad) {
    WriteUnit("a", Unit(1, "b", 2, kSignalFlagLoadWithUnit));
    WriteUnit("b", Unit(2, "a", 1, kSignalFlagLoadWithUnit));
    StreamUnit* unit = STREAM_LevelLoadAndInit("a", &gGT);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->loadState, kStreamUnitLoaded);
    EXPECT_NE(unit->flags & kStreamUnitLevelUnit, 0);
    EXPECT_EQ(gGT.currentUnitId, 1);
    EXPECT_TRUE(Resident("b"));
    EXPECT_FALSE(STREAM_IsDeferredAdjacency());
}

TEST_F(LevelLoad, AFastLoadDefersTheNeighboursButAResidentUnitAlwaysLoadsThem) {
    datagen::LevelSpec a = Unit(1, "b", 2, kSignalFlagLoadWithUnit);
    a.flags = kLevelFlagFastLoad;
    WriteUnit("a", a);
    WriteUnit("b", Unit(2, "a", 1, kSignalFlagLoadWithUnit));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    EXPECT_FALSE(Resident("b"));
    EXPECT_TRUE(STREAM_IsDeferredAdjacency());
    STREAM_SetDeferredAdjacency(false);
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    EXPECT_TRUE(Resident("b"));
}

TEST_F(LevelLoad, ANeighbourWhoseSignalDoesNotLoadIsOnlyHookedWhenResident) {
    WriteUnit("a", Unit(1, "b", 2, 0));
    WriteUnit("b", Unit(2, "a", 1, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    EXPECT_FALSE(Resident("b"));
}

TEST_F(LevelLoad, ARestoreLoadsTheNeighboursTheLevelStateListsAsResident) {
    WriteUnit("a", Unit(1, "b", 2, 0));
    WriteUnit("b", Unit(2, "a", 1, 0));
    CreateSaveBuffers();
    const int32_t resident[] = {7, 2};
    ProfileStoreResidentUnits(SAVE_GetFirstLiveProfile(), resident, 2);
    // Listed, but no restore is running: the neighbour is only hooked.
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    EXPECT_FALSE(Resident("b"));
    STREAM_SetRestoring(true);
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    EXPECT_TRUE(Resident("b"));
    EXPECT_FALSE(STREAM_IsRestoring());   // one adjacency load uses it up
    DestroySaveBuffers();
}

// The area blend of the level left does not reach into the next one.
TEST_F(LevelLoad, PreparingALevelClearsTheAreaBlendOfTheLevelLeft) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    AreaBlend_GetSlots()[0].key = 5;
    AreaBlend_GetSlots()[0].weight = 1.0f;
    ASSERT_NE(Gameloop::PrepareAndLoadLevel("a", &gGT), nullptr);
    EXPECT_EQ(AreaBlend_GetSlots()[0].key, 0);
    EXPECT_EQ(AreaBlend_GetSlots()[0].weight, 0.0f);
}

TEST_F(LevelLoad, AMissingOrDamagedMainUnitGivesNoUnit) {
    EXPECT_EQ(STREAM_LevelLoadAndInit("nowhere", &gGT), nullptr);
    datagen::LevelSpec bad = Unit(1, nullptr, 0, 0);
    bad.version ^= 1;
    WriteUnit("bad", bad);
    EXPECT_EQ(STREAM_LevelLoadAndInit("bad", &gGT), nullptr);
    EXPECT_EQ(STREAM_GetStreamUnitByName("bad"), nullptr);
}

TEST_F(LevelLoad, TheMinimumWaitHoldsTheCompletionFifteenSeconds) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    uint64_t start = qel::GetTimeMilliseconds();
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_LT(qel::GetTimeMilliseconds() - start, 1000u);

    STREAM_SetMinimumWait(true);
    start = qel::GetTimeMilliseconds();
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_GE(qel::GetTimeMilliseconds() - start, 15000u);
    EXPECT_LT(qel::GetTimeMilliseconds() - start, 15100u);
    // The switch is one-shot.
    start = qel::GetTimeMilliseconds();
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_LT(qel::GetTimeMilliseconds() - start, 1000u);
}

// The scripts' "sound stopped for the exit" lasts until the next level is in:
// its load consumes the one-shot byte flag B set, and flag B with it; a load
// without the byte leaves flag B alone.
TEST_F(LevelLoad, TheNextLevelLoadEndsTheScriptsSoundStoppedFlag) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    GameFlow::ScriptFlagB() = 1;
    GameFlow::ScriptFlagBOneShot() = 1;
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_EQ(GameFlow::ScriptFlagBOneShot(), 0);
    EXPECT_EQ(GameFlow::ScriptFlagB(), 0);
    GameFlow::ScriptFlagB() = 1;
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_EQ(GameFlow::ScriptFlagB(), 1) << "no one-shot byte: the flag stays";
    GameFlow::ScriptFlagB() = 0;
}

TEST_F(LevelLoad, InGameLoadsTakeTheTableOrAName) {
    const LevelTableEntry table[] = {{"zero", 0.0f}, {"one", 1.0f}};
    InGame_SetLevelTable(table, 2);
    EXPECT_EQ(InGame_LoadLevel(5, nullptr), 0);
    SetGameOption(kGameOptionLevelValue, 3.0f, false);
    EXPECT_EQ(InGame_LoadLevel(1, nullptr), 1);
    EXPECT_STREQ(gGT.levelName, "one");
    EXPECT_EQ(GetGameOption(kGameOptionLevelValue), 0.0f);
    EXPECT_EQ(GetGameOption(kGameOptionLevelValueApplied), 1.0f);
    EXPECT_NE(gGT.levelFlags & kLevelFlagInGameLevelLoad, 0u);
    EXPECT_EQ(gGT.requireImmediateAdjacentUnitLoad, 1);
    EXPECT_EQ(InGame_LoadLevel(1, "named"), 1);
    EXPECT_STREQ(gGT.levelName, "named");
    EXPECT_EQ(gGT.levelFlags & kLevelFlagInGameLevelLoad, 0u);
    // A name longer than the tracker's buffer is cut and terminated.
    const std::string longName(400, 'x');
    EXPECT_EQ(InGame_LoadLevel(9, longName.c_str()), 1);
    EXPECT_EQ(std::strlen(gGT.levelName), sizeof gGT.levelName - 1);
    EXPECT_EQ(GetGameOption(kGameOptionLevelValueApplied), 0.0f) << "no entry 9 to read";
    InGame_SetLevelTable(nullptr, 0);
    gGT.levelFlags = 0;
    gGT.requireImmediateAdjacentUnitLoad = 0;
}

TEST_F(LevelLoad, APendingLevelLoadStartsOnceWhenTheStateTurnsSix) {
    const LevelTableEntry table[] = {{"zero", 0.0f}, {"one", 1.0f}};
    InGame_SetLevelTable(table, 2);
    gGT.pendingLevelIndex = 1;
    gGT.levelName[0] = '\0';
    PollPendingLevelLoad_SetState(6);
    EXPECT_EQ(PollPendingLevelLoad(), 1);
    EXPECT_STREQ(gGT.levelName, "one");
    EXPECT_EQ(PollPendingLevelLoad(), 6);   // still 6: not started again
    PollPendingLevelLoad_SetState(1);
    EXPECT_EQ(PollPendingLevelLoad(), 1);

    // An open modal dialog is confirmed by the load it asked for, once.
    int confirms = 0;
    ModalDialog_SetCallbacks([](void* n) { ++*static_cast<int*>(n); }, &confirms, nullptr, nullptr);
    ModalDialog_SetState(kModalDialogOpen);
    PollPendingLevelLoad_SetState(6);
    EXPECT_EQ(PollPendingLevelLoad(), 1);
    EXPECT_EQ(PollPendingLevelLoad(), 6);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(GetModalState().dialogMode, kModalDialogIdle);
    PollPendingLevelLoad_SetState(1);
    EXPECT_EQ(PollPendingLevelLoad(), 1);
    InGame_SetLevelTable(nullptr, 0);
    gGT.levelFlags = 0;
    gGT.requireImmediateAdjacentUnitLoad = 0;
}

class DeathReset : public LevelLoad {
protected:
    void SetUp() override {
        LevelLoad::SetUp();
        test_players::SetPlayers(2);
    }
    void TearDown() override {
        PlayerManager::Destroy();
        LevelLoad::TearDown();
    }
};

TEST_F(DeathReset, ReloadsTheLevelBehindThreeSecondsAndChargesThePenalty) {
    WriteUnit("a", Unit(1, "b", 2, kSignalFlagLoadWithUnit));
    datagen::LevelSpec b = Unit(2, "a", 1, kSignalFlagLoadWithUnit);
    b.pointGroups.push_back({{0, 0, 0}, {{0, 0, 0}, {4, 0, 0}}, 0, 1.0f});
    LevelPlannerObstacle obstacle{};
    obstacle.flags = kLevelPlannerObstacleActive;
    b.plannerObstacles = {obstacle};
    WriteUnit("b", b);
    WriteUnit("c", Unit(3, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    m_stack.Drain();
    LoadNeighbour("c", 3);   // not reached from a's portals: dumped by the reset
    ASSERT_TRUE(Resident("c"));

    const int32_t increment = 10;
    Player* first = PlayerManager::GetPlayer(0);
    first->m_score = PlayerScore{100, 0, 30, 2.5f, 1, &increment};
    Player* second = PlayerManager::GetPlayer(1);
    second->m_score = PlayerScore{15, 0, 30, 0.0f, 0, &increment};

    // The effect groups of a unit the reset keeps are computed again.
    LevelPointGroup& group = STREAM_GetStreamUnitByName("b")->level->pointGroups.first.Get()[0];
    group.radius = 0.0f;
    group.unitId = 0;
    SetRemoteInputShared(true);

    // The kept unit's obstacle, switched off before the reset.
    StreamUnit* kept = STREAM_GetStreamUnitByName("b");
    const float offset[3] = {0.0f, 0.0f, 0.0f};
    PLANNER_RegisterUnitObstacles(kept, offset);
    PLANNER_SwitchObstacle(kept->level->plannerObstacles.first.Get(), false);
    ASSERT_EQ(PLANNER_KitObstacleCount(), 0);

    const uint64_t start = qel::GetTimeMilliseconds();
    Gameloop::ResetAfterPlayerDeath(&gGT);
    EXPECT_GE(qel::GetTimeMilliseconds() - start, kDeathResetMinimumMs);
    EXPECT_FLOAT_EQ(group.radius, 3.0f);
    EXPECT_EQ(group.unitId, 2);
    // The kept unit's obstacle is made again.
    EXPECT_EQ(PLANNER_KitObstacleCount(), 1);
    PLANNER_UnregisterUnitObstacles(kept);
    EXPECT_FALSE(IsRemoteInputShared());
    EXPECT_FALSE(PlayerDeathResetRunning());
    EXPECT_EQ(UI_GetDeathResetByte(), 0);
    EXPECT_TRUE(Resident("a"));
    EXPECT_TRUE(Resident("b"));
    EXPECT_FALSE(Resident("c"));
    EXPECT_EQ(first->m_score.penalty, 40u);
    EXPECT_EQ(first->m_score.score, 60u);
    EXPECT_EQ(first->m_score.changed, 1);
    EXPECT_EQ(first->m_score.value, 0.0f);
    EXPECT_EQ(second->m_score.score, 0u);   // never below 0
}

// The interface starts again with the level: the counters go to 0, the message
// and loading states are reset, and the death-reset byte is up while the
// waiting frames run. (What the HUD's script hears of the reset is the HUD
// screen's test.)
TEST_F(DeathReset, TheInterfaceStartsAgainWithTheLevel) {
    struct ByteWatch : IShellServices {
        uint8_t seen = 0;
        void UpdateWhileWaiting(bool) override { seen |= UI_GetDeathResetByte(); }
        bool ServiceFileSystem() override { return false; }
        bool FrameUpdate(float) override { return true; }
    } shell;
    SetShellServices(&shell);
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    m_stack.Drain();
    InitUiManagers();
    *UI_GetCounter(8) = UiCounter{5.0f, 7.0f};
    const int32_t messages = UI_MessageStateResets();
    const int32_t loading = UI_LoadingStateResets();

    Gameloop::ResetAfterPlayerDeath(&gGT);
    EXPECT_EQ(UI_GetCounter(8)->current, 0.0f);
    EXPECT_EQ(UI_GetCounter(8)->target, 0.0f);
    EXPECT_EQ(UI_MessageStateResets() - messages, 1);
    EXPECT_EQ(UI_LoadingStateResets() - loading, 1);
    EXPECT_EQ(shell.seen, 1);
    EXPECT_EQ(UI_GetDeathResetByte(), 0);
    ReleaseUiManagerSingletons();
    SetShellServices(nullptr);
}

// After a checkpoint the reset reloads the checkpoint's unit, not the level's
// main unit, and keeps the units the checkpoint found resident.
TEST_F(DeathReset, RestartsInTheCheckpointsUnitWithTheUnitsResidentThere) {
    WriteUnit("a", Unit(1, "b", 2, 0));
    WriteUnit("b", Unit(2, "a", 1, 0));
    WriteUnit("c", Unit(3, nullptr, 0, 0));
    CreateSaveBuffers();
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "c");
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    LoadNeighbour("b", 2);
    uint8_t* live = SAVE_GetFirstLiveProfile();
    std::memcpy(live + profile::kContinueUnitName.offset, "a", 2);
    ProfileStoreU32(live, profile::kRestartWord, 1);
    const int32_t resident[] = {1, 2};
    ProfileStoreResidentUnits(live, resident, 2);
    SAVE_CommitProgression(true);
    // Played on past the checkpoint: the reset brings its state back.
    ProfileStoreU32(live, profile::kRestartWord, 0);
    ProfileStoreResidentUnits(live, nullptr, 0);

    Gameloop::ResetAfterPlayerDeath(&gGT);
    EXPECT_FALSE(Resident("c"));
    EXPECT_TRUE(Resident("a"));
    EXPECT_TRUE(Resident("b"));   // its portal does not load it: the list kept it
    EXPECT_EQ(gGT.currentUnitId, 1);
    EXPECT_FALSE(STREAM_IsRestoring());
    gGT.levelName[0] = '\0';
    DestroySaveBuffers();
}

// The level object comes from the level the player is in: objects from a small
// object list, born into the instance pool.
class LevelSettingsTest : public DeathReset {
protected:
    void SetUp() override {
        DeathReset::SetUp();
        RegisterObjectSection();
        ObjectTracker_Clear();
        OBJLIST_SetFolderName("PCENGLISH");
        const std::map<int32_t, datagen::ObjectListEntry> objects = {{5, {"lamp", {}}}, {6, {"torch", {}}},
                                                                     {7, {"absent", {}}}};
        datagen::ArchiveWriter archive;
        archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(objects));
        m_stack.MountArchive(archive, 1);
        for (const int32_t id : {5, 6}) {   // "absent" has no file
            datagen::ResFileSpec file;
            file.sections = {datagen::BuildObjectSection(static_cast<uint32_t>(id), datagen::ObjectDefinitionSpec{})};
            m_stack.Write(objects.at(id).name + ".res", datagen::BuildResFile(file));
        }
        ReadObjectListText();
        INSTANCE_InitPool();
    }
    void TearDown() override {
        STREAM_ResetLevelObject();
        INSTANCE_InitPool();
        m_stack.Drain();
        ObjectTracker_Clear();
        OBJLIST_Clear();
        UnregisterObjectSection();
        DeathReset::TearDown();
    }
    static datagen::LevelSpec WithObject(int32_t id, LevelObjectSettings settings) {
        datagen::LevelSpec spec = Unit(id, nullptr, 0, 0);
        spec.settingBytes[kLevelSettingsModeByte] = static_cast<uint8_t>(id + 10);
        spec.levelObject = settings;
        return spec;
    }
};

TEST_F(LevelSettingsTest, TheLevelObjectIsMadeKeptReplacedOrKilledAsEachLevelNamesIt) {
    WriteUnit("lit", WithObject(1, {5, 6, {0, 0}, {0, 0}, 0, 0, 1, 0, {0.5f, 0.25f}}));
    WriteUnit("same", WithObject(2, {5, 0, {0, 0}, {0, 0}, 0, 0, 0, 0, {0, 0}}));
    WriteUnit("keeps", WithObject(3, {0, 0, {0, 0}, {0, 0}, 0, 1, 0, 0, {0, 0}}));
    WriteUnit("swaps", WithObject(4, {5, 6, {0, 0}, {0, 0}, 1, 0, 0, 0, {0, 0}}));
    WriteUnit("missing", WithObject(5, {7, 0, {0, 0}, {0, 0}, 0, 0, 0, 0, {0, 0}}));
    WriteUnit("plain", Unit(6, nullptr, 0, 0));
    const char* names[] = {"lit", "same", "keeps", "swaps", "missing", "plain"};
    for (int16_t id = 1; id <= 6; ++id) LoadNeighbour(names[id - 1], id);

    test_players::SetPlayers(0);
    EXPECT_EQ(STREAM_ApplyLevelSettings(1), 0) << "no player 0";
    EXPECT_EQ(STREAM_GetLevelObject(), nullptr);
    Instance body;
    body.serial = 900;
    body.streamUnitID = 1;
    body.position = qel::Vector3(3.0f, 4.0f, 5.0f);
    test_players::SetPlayers(2);
    test_players::Place(0, &body);

    EXPECT_EQ(STREAM_ApplyLevelSettings(1), 11);
    EXPECT_EQ(STREAM_GetCurrentLevelByte(), 11);
    EXPECT_FLOAT_EQ(STREAM_GetLevelValue(0), 0.5f);
    EXPECT_FLOAT_EQ(STREAM_GetLevelValue(1), 0.25f);
    Instance* lamp = STREAM_GetLevelObject();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->object->objectId, 5);
    EXPECT_NE(lamp->flags & kInstanceFlagHidden, 0u);
    EXPECT_FLOAT_EQ(lamp->position.x, 3.0f);

    // The same object, then no object with the keep byte: the lamp stays.
    STREAM_ApplyLevelSettings(2);
    STREAM_ApplyLevelSettings(3);
    EXPECT_EQ(STREAM_GetLevelObject(), lamp);
    EXPECT_EQ(lamp->flags & kInstanceFlagKilled, 0u);
    EXPECT_FLOAT_EQ(STREAM_GetLevelValue(0), kLevelValueDefault);

    // The alternative replaces it.
    STREAM_ApplyLevelSettings(4);
    Instance* torch = STREAM_GetLevelObject();
    ASSERT_NE(torch, nullptr);
    EXPECT_NE(torch, lamp);
    EXPECT_EQ(torch->object->objectId, 6);
    EXPECT_NE(lamp->flags & kInstanceFlagKilled, 0u);

    // An object that cannot load gives no level object (and no wait forever);
    // a level without settings and without the keep byte kills it.
    STREAM_ApplyLevelSettings(5);
    EXPECT_EQ(STREAM_GetLevelObject(), nullptr);
    EXPECT_NE(torch->flags & kInstanceFlagKilled, 0u);
    STREAM_ApplyLevelSettings(4);
    torch = STREAM_GetLevelObject();
    ASSERT_NE(torch, nullptr);
    STREAM_ApplyLevelSettings(6);
    EXPECT_NE(torch->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(STREAM_GetLevelObject(), nullptr);
    EXPECT_EQ(STREAM_GetCurrentLevelByte(), 0);
    EXPECT_EQ(STREAM_ApplyLevelSettings(40), 0) << "no such loaded level";
    test_players::Place(0, nullptr);
}

// The partner's side of the gameplay-start handshake, played from the waiting
// frames of this machine; counts the frames and the loading screen's events.
class HandshakeShell : public IShellServices {
public:
    int32_t frames = 0;
    int32_t startAtFrame = -1;     // joining machine: the host's start arrives
    int32_t partnerAtFrame = -1;   // host: the partner reports, then answers the clock
    int32_t waitingFrames = 0;
    uint64_t startArrivedAt = 0;
    void UpdateWhileWaiting(bool) override {
        ++frames;
        waitingFrames += PlayerDeathResetWaitingForGameplayTimer() ? 1 : 0;
        NetworkManagerPC* network = GetNetworkManager();
        if (network == nullptr) return;
        // The partner is ready for the level whenever this machine waits for it.
        if (NET_IsWaitingForPlayers() && !network->AreAllPlayersReady()) LevelLoadSyncPacket(1).Receive(nullptr);
        if (frames == startAtFrame) {
            GamePlayHandshakePacket(GamePlayHandshakePacket::kKindStart, 3000, 0, 0).Receive(nullptr);
            startArrivedAt = qel::GetTimeMilliseconds();
        }
        if (frames == partnerAtFrame) GamePlayHandshakePacket(GamePlayHandshakePacket::kKindLoaded, 0, 0, 0).Receive(nullptr);
        for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
            Note(packet.get());
            const auto* h = dynamic_cast<const GamePlayHandshakePacket*>(packet.get());
            if (h == nullptr) continue;
            sentKinds.push_back(h->Kind());
            if (h->Kind() == GamePlayHandshakePacket::kKindTime) {
                GamePlayHandshakePacket(GamePlayHandshakePacket::kKindTimeAnswer, h->First(), h->Second(), 0).Receive(nullptr);
                startArrivedAt = qel::GetTimeMilliseconds();
            }
        }
    }
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return true; }
    // Every packet this machine sent, in order, by its wire id.
    void Note(const Packet* packet) {
        if (dynamic_cast<const GamePlayHandshakePacket*>(packet) != nullptr) sentIds.push_back(GamePlayHandshakePacket::kWireId);
        if (dynamic_cast<const RequestSaveDataPacket*>(packet) != nullptr) sentIds.push_back(RequestSaveDataPacket::kWireId);
        if (dynamic_cast<const RemoveWaitOnPlayersScreenPacket*>(packet) != nullptr) {
            sentIds.push_back(RemoveWaitOnPlayersScreenPacket::kWireId);
        }
    }
    std::vector<uint8_t> sentIds;
    std::vector<uint8_t> sentKinds;
    static int32_t& LoadScreenEvents() {
        static int32_t n = 0;
        return n;
    }
};

class SessionStart : public DeathReset {
protected:
    void SetUp() override {
        DeathReset::SetUp();
        SetShellServices(&shell);
        HandshakeShell::LoadScreenEvents() = 0;
        LevelFlowHooks hooks;
        hooks.raiseLoadScreenEvent = [] { ++HandshakeShell::LoadScreenEvents(); };
        hooks.requestState = [](int32_t id) { RequestedState() = id; };
        SetLevelFlowHooks(hooks);
        RequestedState() = 0;
    }
    void TearDown() override {
        SetLevelFlowHooks(LevelFlowHooks{});
        SetShellServices(nullptr);
        DestroyNetworkManager();
        DeathReset::TearDown();
    }
    static int32_t& RequestedState() {
        static int32_t id = 0;
        return id;
    }
    NetworkManagerPC* Session(bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        // The partner is ready for the level already.
        LevelLoadSyncPacket(1).Receive(nullptr);
        return network;
    }
    HandshakeShell shell;
};

// The joining machine reports its level loaded to the host and keeps the
// loading screen up (its event raised every frame) until the host's start
// arrives and its countdown has run out.
TEST_F(SessionStart, TheLevelCompletionWaitsForTheHostsStartAndItsCountdown) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    NetworkManagerPC* network = Session(false);
    shell.startAtFrame = 4;
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_EQ(shell.sentKinds, std::vector<uint8_t>{GamePlayHandshakePacket::kKindLoaded});
    ASSERT_GT(shell.startArrivedAt, 0u);
    EXPECT_GE(qel::GetTimeMilliseconds() - shell.startArrivedAt, 3000u);
    EXPECT_LT(qel::GetTimeMilliseconds() - shell.startArrivedAt, 3100u);
    EXPECT_GT(HandshakeShell::LoadScreenEvents(), 600);
    EXPECT_FALSE(network->WaitsForGameplayStart());
    EXPECT_FALSE(STREAM_IsLevelLoading());
}

// The joining machine asks the host for its save data before it reports its
// level loaded (once for each level load) and, once its level is open, lets
// the host take its waiting screen down; the host sends neither. Both count
// their game as in progress and leave the error watch's session inactive.
TEST_F(SessionStart, TheJoiningMachineAsksForTheSaveDataOnceAndEndsTheHostsWait) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    NetworkManagerPC* network = Session(false);
    network->ErrorManager().SetSessionActive(true);
    shell.startAtFrame = 4;
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) shell.Note(packet.get());
    EXPECT_EQ(shell.sentIds, (std::vector<uint8_t>{RequestSaveDataPacket::kWireId, GamePlayHandshakePacket::kWireId,
                                                   RemoveWaitOnPlayersScreenPacket::kWireId}));
    EXPECT_TRUE(network->GameInProgress());
    EXPECT_FALSE(network->ErrorManager().SessionActive());

    // The same level completed again does not ask again; the next level does.
    shell.sentIds.clear();
    shell.frames = 0;
    shell.startAtFrame = 10;   // the ready wait runs first this time
    network->ResetReadyStateAndRetryList();   // as before every level load
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) shell.Note(packet.get());
    EXPECT_EQ(shell.sentIds,
              (std::vector<uint8_t>{GamePlayHandshakePacket::kWireId, RemoveWaitOnPlayersScreenPacket::kWireId}));
    ASSERT_NE(Gameloop::PrepareAndLoadLevel("a", &gGT), nullptr);
    EXPECT_FALSE(network->SaveDataRequested());
    STREAM_SetLevelLoading(false);

    DestroyNetworkManager();
    NET_SetWaitingForPlayers(false);   // the joining machine's ready wait left it up
    network = Session(true);
    shell.sentIds.clear();
    shell.frames = 0;
    shell.startAtFrame = -1;
    shell.partnerAtFrame = 2;
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) shell.Note(packet.get());
    EXPECT_EQ(std::count(shell.sentIds.begin(), shell.sentIds.end(), RequestSaveDataPacket::kWireId), 0);
    EXPECT_EQ(std::count(shell.sentIds.begin(), shell.sentIds.end(), RemoveWaitOnPlayersScreenPacket::kWireId), 0);
    EXPECT_TRUE(network->GameInProgress());
    NET_SetWaitingForPlayers(false);
}

// A reset in a session: the host waits for its partner's report, times the
// round trip and counts down with the reset's waiting byte up; a host with a
// partner pays no death penalty; the post-load state follows.
TEST_F(SessionStart, TheDeathResetWaitsForTheStartAndTheHostWithAPartnerPaysNoPenalty) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    m_stack.Drain();
    NetworkManagerPC* network = Session(true);
    const int32_t increment = 10;
    Player* first = PlayerManager::GetPlayer(0);
    first->m_score = PlayerScore{100, 0, 30, 0.0f, 0, &increment};

    shell.partnerAtFrame = 700;   // after the reset's own three seconds
    Gameloop::ResetAfterPlayerDeath(&gGT);
    EXPECT_EQ(shell.sentKinds, (std::vector<uint8_t>{GamePlayHandshakePacket::kKindTime, GamePlayHandshakePacket::kKindStart}));
    ASSERT_GT(shell.startArrivedAt, 0u);
    EXPECT_GE(qel::GetTimeMilliseconds() - shell.startArrivedAt, 3000u);
    EXPECT_GT(shell.waitingFrames, 600);
    EXPECT_FALSE(PlayerDeathResetWaitingForGameplayTimer());
    EXPECT_TRUE(network->ReceivingSaveBuffers());
    EXPECT_EQ(first->m_score.score, 100u);
    EXPECT_EQ(RequestedState(), 3);
}

// The player's environment blend starts again towards the unit the player
// stands in, from the environment it was blending to before.
TEST_F(LevelLoad, TheEnvironmentBlendTargetsThePlayersUnitFromTheOldTarget) {
    datagen::LevelSpec a = Unit(1, nullptr, 0, 0);
    a.environmentKey = 7;
    a.environmentMode = 3;
    datagen::LevelSpec b = Unit(2, nullptr, 0, 0);
    b.environmentKey = 9;
    b.environmentMode = 1;
    WriteUnit("a", a);
    WriteUnit("b", b);
    WriteUnit("c", Unit(3, nullptr, 0, 0));
    LoadMain("a");
    LoadNeighbour("b", 2);
    LoadNeighbour("c", 3);
    EnvironmentBlend_GetRecord() = EnvironmentBlendRecord{};
    EnvironmentBlend_GetCompanion().weight = 0.25f;

    Instance player;
    player.streamUnitID = 1;
    player.position = qel::Vector3(0.0f, 0.0f, 12.0f);
    EnvironmentBlend_Reset(&player);
    const EnvironmentBlendRecord& record = EnvironmentBlend_GetRecord();
    EXPECT_EQ(record.instance, &player);
    EXPECT_EQ(record.state, -1);
    EXPECT_FLOAT_EQ(record.height, 12.0f);
    EXPECT_EQ(record.target.key, 7);
    EXPECT_EQ(record.target.mode, 3);
    EXPECT_EQ(record.source.key, 0);
    EXPECT_FLOAT_EQ(EnvironmentBlend_GetCompanion().weight, 1.0f);

    player.streamUnitID = 2;
    EnvironmentBlend_GetRecord().progress = 0.5f;
    EnvironmentBlend_Reset(&player);
    EXPECT_EQ(record.source.key, 7);
    EXPECT_EQ(record.source.mode, 3);
    EXPECT_EQ(record.target.key, 9);
    EXPECT_EQ(record.target.mode, 1);
    EXPECT_EQ(record.progress, 0.0f);

    player.streamUnitID = 3;   // a unit without an environment of its own
    EnvironmentBlend_Reset(&player);
    EXPECT_EQ(record.source.key, 9);
    EXPECT_EQ(record.target.key, 0);
    EnvironmentBlend_Reset(nullptr);   // no player: the record stays
    EXPECT_EQ(record.instance, &player);
    EnvironmentBlend_GetRecord() = EnvironmentBlendRecord{};
}

class GamePause : public ::testing::Test {
protected:
    void SetUp() override {
        gGT.gameMode = kGameModeRunning;
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "level");
        FadeChannel_ResetAll();
        Pause_SetCooldown(0);
    }
    void TearDown() override {
        Gameloop::Resume();
        FadeChannel_ResetAll();
        gGT = GameTracker{};
    }
};

// The loading screen opens over black without the level's fog.
TEST_F(GamePause, TheLoadingScreenOpensOverBlackWithoutFog) {
    const uint8_t grey[3] = {90, 90, 90};
    RENDER_SetEnvironmentColor(grey);
    RENDER_SetFogOverride(grey, 10.0f, 20.0f);
    BeginLoadingScreen("level");
    EXPECT_TRUE(IsLoadingScreenShown());
    EXPECT_EQ(gGT.loadingDisplayMode, 2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(RENDER_GetEnvironmentColor()[k], 0);
    EXPECT_FALSE(RENDER_GetFogOverride().on);
}

TEST_F(GamePause, AStartPressPausesAndResumeRestoresTheKeptAllowedValue) {
    Pause_SetAllowedValue(7);
    Pause_RequestStart();
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModePausedMenu);
    EXPECT_EQ(GetRenderPaused(), 1);
    EXPECT_EQ(Pause_GetAllowedValue(), 0);
    EXPECT_NE(gGT.stateFlags & kStateFlagPaused, 0u);
    // No menu is open: the next check resumes and puts the value back.
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModeRunning);
    EXPECT_EQ(GetRenderPaused(), 0);
    EXPECT_EQ(Pause_GetAllowedValue(), 7);
    EXPECT_EQ(gGT.stateFlags & kStateFlagPaused, 0u);
}

TEST_F(GamePause, LeavingTheMenuClearsTheLeaveGameplayMarks) {
    Pause_RequestStart();
    Gameloop::CheckPause();
    ASSERT_EQ(gGT.gameMode, kGameModePausedMenu);
    const int companion = 0;
    GameTracker_MarkLeaveGameplay(gGT, &companion);
    EXPECT_NE(gGT.stateFlags & kStateFlagLeaveWithCompanion, 0u);
    Gameloop::CheckPause();   // no menu open: resumes
    EXPECT_EQ(gGT.gameMode, kGameModeRunning);
    EXPECT_EQ(gGT.stateFlags & (kStateFlagLeaveGameplay | kStateFlagLeaveWithCompanion), 0u);
}

TEST_F(GamePause, AFadeCoveringTheScreenBlocksThePause) {
    FadeChannel_Start(0, 100, 30, 0);
    Pause_RequestStart();
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModeRunning);
    FadeChannel_ResetAll();
    Pause_RequestStart();
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModePausedMenu);
}

TEST_F(GamePause, PauseForMenuRefusesTwiceAndWhenTheInterfaceForbidsIt) {
    EXPECT_TRUE(Gameloop::PauseForMenu());
    EXPECT_FALSE(Gameloop::PauseForMenu());
    Gameloop::Resume();
    SetPauseDisabledByUI(true);
    EXPECT_FALSE(Gameloop::PauseForMenu());
    SetPauseDisabledByUI(false);
}

bool& LoadingSaveGame() {
    static bool on = false;
    return on;
}

// A fresh level starts the session counters of the tracker and both profiles
// again (a save game being loaded keeps them), and every level empties the
// timed tables (stopping their objects) and the screen texts.
TEST_F(LevelLoad, PreparingALevelStartsItsCountersTimedTablesAndTextsAgain) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    CreateSaveBuffers();
    struct Counted : ITimedObject {
        int32_t stops = 0;
        void Stop() override { ++stops; }
    } object;
    LevelFlowHooks hooks;
    hooks.loadingSaveGame = [] { return LoadingSaveGame(); };
    SetLevelFlowHooks(hooks);
    for (const bool loadingSave : {true, false}) {
        LoadingSaveGame() = loadingSave;
        gGT.sessionCounter = 5;
        for (int32_t p = 0; p < 2; ++p) ProfileStoreU32(SAVE_GetFixedRecord(nullptr, p, 0), profile::kSessionCounter, 7);
        GetTimedSlots().bytes[kTimedSlotTableBytes - 1] = 9;
        GetTimedSlots().count = 3;
        *GetTimedObject(4) = TimedObjectEntry{0, &object};
        CINE_SetTextSlot(0, "a line", 2.0f);

        ASSERT_NE(Gameloop::PrepareAndLoadLevel("a", &gGT), nullptr);
        STREAM_SetLevelLoading(false);
        EXPECT_EQ(gGT.sessionCounter, loadingSave ? 5 : 0);
        for (int32_t p = 0; p < 2; ++p) {
            EXPECT_EQ(ProfileLoadU32(SAVE_GetFixedRecord(nullptr, p, 0), profile::kSessionCounter), loadingSave ? 7u : 0u)
                << "profile " << p;
        }
        EXPECT_EQ(GetTimedSlots().bytes[kTimedSlotTableBytes - 1], 0);
        EXPECT_EQ(GetTimedSlots().count, 0);
        EXPECT_EQ(GetTimedObject(4)->index, 4);
        EXPECT_EQ(GetTimedObject(4)->object, nullptr);
        EXPECT_EQ(CINE_GetTextSlots().text[0][0], '\0');
        EXPECT_EQ(CINE_GetTextSlots().shown[0], 0);
    }
    EXPECT_EQ(object.stops, 2);
    SetLevelFlowHooks(LevelFlowHooks{});
    DestroySaveBuffers();
}

// The completion of a new level fills each player's pool counter from what the
// character brings (held to the counter's maximum) once, and starts the music
// the first profile names on channel 0.
TEST_F(LevelLoad, TheCompletionOfANewLevelRefillsThePoolsAndStartsTheProfilesMusic) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    CreateSaveBuffers();
    test_players::SetPlayers(2);
    // What a character brings is its pool units: one level of ammunition
    // type 1 worth the amount.
    const int32_t brings[2] = {25, 3};
    static PlayerAmmoTypeRow rows[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        player->m_inventory->counterMax[0] = 10;
        player->m_inventory->counterValue[0] = 4;
        rows[i].type = 1;
        rows[i].capacity = 1;
        rows[i].paramInt = brings[i];
        player->m_ammo.SetTypeTable(&rows[i], 1);
        player->m_ammo.base[1] = 1;
    }
    uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    std::memcpy(live + profile::kMusicNameFirst.offset, "theme_a", 7);
    std::memcpy(live + profile::kMusicNameSecond.offset, "theme_b", 7);
    ProfileStoreU8(live, profile::kMusicSelector, 1);
    PlayerManager::SetNewLevel(true);

    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_inventory->counterValue[0], 10);
    EXPECT_EQ(PlayerManager::GetPlayer(1)->m_inventory->counterValue[0], 3);
    EXPECT_FALSE(PlayerManager::IsNewLevel());
    const MusicSlotRequest* music = MUSIC_GetRequest(0);
    EXPECT_STREQ(music->name, "theme_b");
    EXPECT_EQ(music->fadeOut, 60);
    EXPECT_EQ(music->fadeIn, 60);
    EXPECT_TRUE(music->play);

    // A reload of the same level leaves the pools as play left them.
    PlayerManager::GetPlayer(0)->m_inventory->counterValue[0] = 1;
    ProfileStoreU8(live, profile::kMusicSelector, 0);
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_inventory->counterValue[0], 1);
    EXPECT_STREQ(MUSIC_GetRequest(0)->name, "theme_a");
    // "dummy" plays the default track, none while the music data names none.
    std::memcpy(live + profile::kMusicNameFirst.offset, "DUMMY", 6);
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_STREQ(MUSIC_GetRequest(0)->name, MUSIC_GetDefaultTrack());
    PlayerManager::Destroy();
    DestroySaveBuffers();
}

// The completion waits while the render device is loading.
TEST_F(LevelLoad, TheCompletionWaitsUntilTheRenderDeviceIsNotLoading) {
    WriteUnit("a", Unit(1, nullptr, 0, 0));
    ASSERT_NE(STREAM_LevelLoadAndInit("a", &gGT), nullptr);
    struct Shell : IShellServices {
        int32_t frames = 0;
        void UpdateWhileWaiting(bool) override {
            if (++frames == 5) qel::GetRenderDevice().SetLoading(false);
        }
        bool ServiceFileSystem() override { return false; }
        bool FrameUpdate(float) override { return true; }
    } shell;
    SetShellServices(&shell);
    qel::GetRenderDevice().SetLoading(true);
    Gameloop::CompleteLevelLoadAndInit("a", &gGT);
    EXPECT_FALSE(qel::GetRenderDevice().IsLoading());
    EXPECT_GE(shell.frames, 5);
    SetShellServices(nullptr);
}

// An in-game level change lets go of every held stream handle, the last held
// first, and drops the pending co-op save info.
TEST_F(LevelLoad, AnInGameLevelChangeReleasesTheHeldStreamsAndThePendingSaveInfo) {
    static std::vector<intptr_t> released;
    released.clear();
    for (intptr_t h = 1; h <= kHeldStreamHandleCapacity; ++h) {
        ASSERT_TRUE(STREAM_HoldHandle(reinterpret_cast<void*>(h), [](void* handle) {
            released.push_back(reinterpret_cast<intptr_t>(handle));
        }));
    }
    EXPECT_FALSE(STREAM_HoldHandle(reinterpret_cast<void*>(intptr_t{7}), nullptr));
    SessionState_SetSaveInfoPending(true);
    const LevelTableEntry table[] = {{"zero", 0.0f}, {"one", 1.0f}};
    InGame_SetLevelTable(table, 2);
    ASSERT_EQ(InGame_LoadLevel(1, nullptr), 1);
    EXPECT_EQ(released, (std::vector<intptr_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(STREAM_GetHeldHandleCount(), 0);
    EXPECT_FALSE(SessionState_SaveInfoPending());
    InGame_SetLevelTable(nullptr, 0);
}

}  // namespace
