// The checkpoint family: which players take a checkpoint, that taking one
// saves the game once, and that the old checkpoint is told it is no longer
// the current one.
#include "objects/small/checkpoint_family.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_respawn.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/network_save_manager.h"
#include "instance/record/family_data.h"
#include "support/test_players.h"

namespace {

constexpr int32_t kUnit = 7;

// Delivers the save code's messages to the test's checkpoints and counts
// level-progress commits (one per save).
struct Host : ISaveGameHost {
    std::vector<Instance*> checkpoints;
    int32_t commits = 0;
    void ForEachSavableInstance(InstanceVisitor, void*) override {}
    void ForEachLoadedUnit(UnitVisitor, void*) override {}
    void PostMessage(uint32_t id, int32_t message) override {
        for (Instance* c : checkpoints)
            if (c->introUniqueID == id && c->messageHandler != nullptr) c->messageHandler(c, message, 0);
    }
    void CommitLevelProgress(int32_t, int32_t mode, int32_t, int32_t) override { commits += mode == 0 ? 1 : 0; }
    int32_t GameFlowState() override { return 1; }
};

class CheckpointFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateSaveBuffers();
        SAVE_SetGameHost(&host);
        PLAYER_ResetRespawnRecords();
        test_players::SetPlayers(1);
        character.serial = 1;
        character.streamUnitID = kUnit;
        test_players::Place(0, &character);
        record.familyId = kObjectFamilyCheckpoint;
        record.tag = kObjectFamilyTag;
        record.kind = 11;
        record.radius = 10;
        record.idleAnimation = 2;
        record.activatedAnimation = 5;
        object.objectData = &record;
        object.dataSize = sizeof record;
        StreamUnit* slot = STREAM_GetUnitSlot(0);
        slot->unitId = kUnit;
        slot->loadState = kStreamUnitLoaded;
        std::snprintf(slot->name, sizeof slot->name, "%s", "obn_7_yard");
    }
    void TearDown() override {
        for (Instance* c : {&first, &second}) {
            CHECKPOINT_Destroy(c);
            AnimComponent::Destroy(c->anim);
        }
        *STREAM_GetUnitSlot(0) = StreamUnit{};
        PlayerManager::Destroy();
        PLAYER_ResetRespawnRecords();
        SAVE_SetGameHost(nullptr);
        DestroySaveBuffers();
    }
    void Place(Instance& c, uint32_t id, float x) {
        c.serial = 1;
        c.introUniqueID = id;
        c.streamUnitID = kUnit;
        c.position = qel::Vector3(x, 0.0f, 0.0f);
        c.object = &object;
        c.objectData = &record;
        c.anim = AnimComponent::Create(1);
        CHECKPOINT_Init(&c, &gGT);
        host.checkpoints.push_back(&c);
    }
    static uint32_t Current() {
        return ProfileLoadU32(SAVE_GetFixedRecord(nullptr, 0, 0), profile::kContinueCheckpointId);
    }
    static CheckpointFamilyData* Data(Instance& c) { return static_cast<CheckpointFamilyData*>(c.familyData); }
    static int32_t PlayingAnim(Instance& c) { return c.anim->processors[0].GetSection(0)->animIndex; }

    Host host;
    CheckpointFamilyRecord record{};
    ObjectTrackerEntry object;
    Instance character;
    Instance first;
    Instance second;
};

}  // namespace

// Only a living player strictly inside the radius and in the checkpoint's own
// unit takes it; taking it fills his respawn record and saves the game.
TEST_F(CheckpointFamilyTest, OnlyALivingPlayerInsideTheRadiusAndUnitTakesIt) {
    struct Case {
        const char* what;
        float distance;
        int32_t unit;
        int32_t health;   // -1: no health component
        uint32_t playerFlags;
        bool taken;
    };
    const Case cases[] = {
        {"inside", 9.5f, kUnit, -1, 0, true},
        {"exactly at the radius", 10.0f, kUnit, -1, 0, false},
        {"outside", 11.0f, kUnit, -1, 0, false},
        {"another unit, close by", 0.0f, kUnit + 1, -1, 0, false},
        {"alive", 1.0f, kUnit, 5, 0, true},
        {"dead", 1.0f, kUnit, 0, 0, false},
        {"downed", 1.0f, kUnit, 5, 0x40, false},
        {"lying dead", 1.0f, kUnit, 5, 0x200, false},
        {"other player state bits", 1.0f, kUnit, 5, 0x10, true},
    };
    Place(first, 40, 100.0f);
    qel::HealthComponent health;
    for (const Case& c : cases) {
        PLAYER_ResetRespawnRecords();
        ProfileStoreU32(SAVE_GetFixedRecord(nullptr, 0, 0), profile::kContinueCheckpointId, 0);
        host.commits = 0;
        character.position = qel::Vector3(100.0f, c.distance, 0.0f);
        character.streamUnitID = c.unit;
        health.m_health = c.health;
        character.health = c.health >= 0 ? &health : nullptr;
        PlayerManager::GetPlayer(0)->m_flags = c.playerFlags;
        CHECKPOINT_Process(&first, &gGT);
        const PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(0);
        EXPECT_EQ(respawn->checkpointId, c.taken ? 40u : 0u) << c.what;
        EXPECT_EQ(std::string(respawn->unitName), c.taken ? "obn_7_yard" : "") << c.what;
        EXPECT_EQ(Current(), c.taken ? 40u : 0u) << c.what;
        EXPECT_EQ(host.commits, c.taken ? 1 : 0) << c.what;
    }
    character.health = nullptr;
    PlayerManager::GetPlayer(0)->m_flags = 0;
}

// A unit whose name fills the unit's whole name field: the respawn record
// keeps all of it, so the player's intro still finds the checkpoint's unit.
TEST_F(CheckpointFamilyTest, TheRespawnRecordKeepsTheLongestUnitNameWhole) {
    StreamUnit* slot = STREAM_GetUnitSlot(0);
    const std::string name = "obn_7_" + std::string(sizeof slot->name - 7, 'y');
    std::snprintf(slot->name, sizeof slot->name, "%s", name.c_str());
    ASSERT_EQ(std::string(slot->name), name);
    Place(first, 40, 0.0f);
    character.position = qel::Vector3(1.0f, 0.0f, 0.0f);
    CHECKPOINT_Process(&first, &gGT);
    const PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(0);
    EXPECT_EQ(respawn->checkpointId, 40u);
    EXPECT_EQ(std::string(respawn->unitName), name);
}

// A checkpoint saves once: staying inside it, or coming back to the current
// one, saves nothing more. Taking another deactivates the old one, which goes
// back to its idle animation while the new one plays its activated animation.
TEST_F(CheckpointFamilyTest, TakingAnotherCheckpointDeactivatesTheOldOneAndEachSavesOnce) {
    Place(first, 40, 0.0f);
    Place(second, 41, 500.0f);
    EXPECT_EQ(PlayingAnim(first), 2);
    character.position = qel::Vector3(1.0f, 0.0f, 0.0f);
    CHECKPOINT_Process(&first, &gGT);
    CHECKPOINT_Process(&first, &gGT);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(PlayingAnim(first), 5);
    EXPECT_NE(Data(first)->flags & kCheckpointFamilyActive, 0u);

    character.position = qel::Vector3(501.0f, 0.0f, 0.0f);
    CHECKPOINT_Process(&second, &gGT);
    EXPECT_EQ(host.commits, 2);
    EXPECT_EQ(Current(), 41u);
    EXPECT_EQ(Data(first)->flags & kCheckpointFamilyActive, 0u);
    EXPECT_EQ(PlayingAnim(first), 2);
    EXPECT_NE(Data(second)->flags & kCheckpointFamilyActive, 0u);

    // Still standing there: the player's record names it, nothing more.
    CHECKPOINT_Process(&second, &gGT);
    EXPECT_EQ(host.commits, 2);
    // Back at the first one: no longer the current checkpoint, so it saves.
    character.position = qel::Vector3(1.0f, 0.0f, 0.0f);
    CHECKPOINT_Process(&first, &gGT);
    EXPECT_EQ(host.commits, 3);
    EXPECT_EQ(Current(), 40u);
}

// A checkpoint that is the game's current one when it is born (a restored
// game) starts in its activated animation; one whose object data is too short
// or of another family gets no family data.
TEST_F(CheckpointFamilyTest, BirthPicksTheAnimationAndRefusesForeignOrShortData) {
    ProfileStoreU32(SAVE_GetFixedRecord(nullptr, 0, 0), profile::kContinueCheckpointId, 41);
    Place(first, 40, 0.0f);
    Place(second, 41, 0.0f);
    EXPECT_EQ(PlayingAnim(first), 2);
    EXPECT_EQ(PlayingAnim(second), 5);
    // The message handler is the state function: 407 with data 1 activates.
    first.messageHandler(&first, kCheckpointMessageActivate, 1);
    EXPECT_EQ(Current(), 40u);

    Instance shortData;
    object.dataSize = sizeof record - 1;
    shortData.object = &object;
    shortData.objectData = &record;
    CHECKPOINT_Init(&shortData, &gGT);
    EXPECT_EQ(shortData.familyData, nullptr);
    object.dataSize = sizeof record;
    record.familyId = kObjectFamilyCheckpoint + 1;
    CHECKPOINT_Init(&shortData, &gGT);
    EXPECT_EQ(shortData.familyData, nullptr);
}

// A frozen checkpoint checks no players, but still plays out an ended
// animation: the state function hears 21, which marks the activation done
// and settles an active checkpoint into its settled animation.
TEST_F(CheckpointFamilyTest, AFrozenCheckpointFinishesItsAnimationButChecksNoPlayers) {
    record.settledAnimation = 7;
    Place(first, 40, 0.0f);
    character.position = qel::Vector3(1.0f, 0.0f, 0.0f);
    first.messageHandler(&first, kCheckpointMessageFreeze, 0);
    EXPECT_NE(first.flags & kCheckpointInstanceFrozen, 0u);
    CHECKPOINT_Process(&first, &gGT);
    EXPECT_EQ(PLAYER_GetRespawnRecord(0)->checkpointId, 0u);
    EXPECT_EQ(host.commits, 0);

    Data(first)->flags |= kCheckpointFamilyActive | kCheckpointFlagAnimEnded;
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryActivationDone), 0u);
    CHECKPOINT_Process(&first, &gGT);
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryActivationDone), 1u);
    EXPECT_EQ(PlayingAnim(first), 7);
    EXPECT_EQ(Data(first)->flags & kCheckpointFlagAnimEnded, 0u);
    Data(first)->flags &= ~kCheckpointFamilyActive;

    first.messageHandler(&first, kCheckpointMessageUnfreeze, 0);
    EXPECT_EQ(first.flags & kCheckpointInstanceFrozen, 0u);
    CHECKPOINT_Process(&first, &gGT);
    EXPECT_EQ(PLAYER_GetRespawnRecord(0)->checkpointId, 40u);
    EXPECT_EQ(host.commits, 1);
}

// The intro's kind-7 override gives the radius and the second value (not
// when 0, held within 16 bits); the queries answer them and the save block a
// restored checkpoint gets back through message 35, which takes only a whole
// block.
TEST_F(CheckpointFamilyTest, OverridesQueriesAndTheSaveBlockRoundTrip) {
    struct Case {
        int32_t kind;
        float value1, value2;
        uintptr_t radius, value2Answer;
    };
    const Case cases[] = {
        {7, 25.0f, 300.0f, 25, 300},
        {7, 0.0f, 0.0f, 10, 1000},
        {7, 1.0e9f, -5.0f, 32767, static_cast<uintptr_t>(intptr_t{-5})},
        {12, 25.0f, 300.0f, 10, 1000},
    };
    for (const Case& c : cases) {
        IntroOverrides overrides{};
        overrides.kind = c.kind;
        overrides.payload.value1 = c.value1;
        overrides.payload.value2 = c.value2;
        Instance checkpoint;
        checkpoint.object = &object;
        checkpoint.objectData = &record;
        checkpoint.overrides = &overrides;
        CHECKPOINT_Init(&checkpoint, &gGT);
        EXPECT_EQ(checkpoint.queryHandler(&checkpoint, kCheckpointQueryRadius), c.radius) << c.kind << " " << c.value1;
        EXPECT_EQ(checkpoint.queryHandler(&checkpoint, kCheckpointQueryValue2), c.value2Answer) << c.kind;
        CHECKPOINT_Destroy(&checkpoint);
    }

    Place(first, 40, 0.0f);
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryWantsSave), 1u);
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryActivated), 0u);   // a saving kind
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryObjectData), reinterpret_cast<uintptr_t>(&record));
    Data(first)->flags |= kCheckpointFamilyActive;
    EXPECT_EQ(CHECKPOINT_Query(&first, kCheckpointQueryObjectData), 0u);

    const auto* saved = reinterpret_cast<const InstanceScriptData*>(CHECKPOINT_Query(&first, kCheckpointQuerySaveBlock));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, static_cast<int32_t>(sizeof(CheckpointSaveBlock)));
    CheckpointSaveBlock block;
    std::memcpy(&block, saved->data, sizeof block);
    EXPECT_EQ(block.flags, kCheckpointFlagsAtBirth | kCheckpointFamilyActive);
    EXPECT_EQ(block.animation, 2);
    EXPECT_EQ(block.playState, 2u);   // the idle animation restarted at birth

    Place(second, 41, 0.0f);
    block.savedByte = 9;
    InstanceScriptData whole{static_cast<int32_t>(sizeof block), reinterpret_cast<const uint8_t*>(&block)};
    InstanceScriptData cut{static_cast<int32_t>(sizeof block) - 1, reinterpret_cast<const uint8_t*>(&block)};
    second.messageHandler(&second, kCheckpointMessageRestore, reinterpret_cast<uintptr_t>(&cut));
    EXPECT_EQ(Data(second)->flags, kCheckpointFlagsAtBirth);
    second.messageHandler(&second, kCheckpointMessageRestore, reinterpret_cast<uintptr_t>(&whole));
    EXPECT_EQ(Data(second)->flags, kCheckpointFlagsAtBirth | kCheckpointFamilyActive);
    const auto* again = reinterpret_cast<const InstanceScriptData*>(CHECKPOINT_Query(&second, kCheckpointQuerySaveBlock));
    EXPECT_EQ(again->data[offsetof(CheckpointSaveBlock, savedByte)], 9);
}

// On the host of a session, taking a checkpoint also confirms the save to the
// partner (and to the host itself); a player who stays saves nothing more.
TEST_F(CheckpointFamilyTest, OnTheSessionHostTakingACheckpointConfirmsTheSave) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    Place(first, 40, 0.0f);
    character.position = qel::Vector3(1.0f, 0.0f, 0.0f);
    CHECKPOINT_Process(&first, &gGT);
    CHECKPOINT_Process(&first, &gGT);
    int32_t sent = 0;
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
        const auto* save = dynamic_cast<const SaveGamePacket*>(packet.get());
        if (save != nullptr && save->CheckpointIntroId() == 40u) ++sent;
    }
    EXPECT_EQ(sent, 1);
    // The host's own copy came back at once and closed the save.
    EXPECT_EQ(network->SaveManager().State(), NetworkSaveManager::kStateIdle);
    DestroyNetworkManager();
}
