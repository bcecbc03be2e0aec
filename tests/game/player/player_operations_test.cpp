// The player's operations: the foot probes' events, the water depth bands,
// the blocked-view prompt, the regained amount, the contact material, the
// hit-reaction sets and a unit signal applied to the player.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera/camera_manager.h"
#include "core/fade/fade_channel.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "data/stream/stream_unit.h"
#include "game/combat/attack_hit_volumes.h"
#include "game/combat/damage.h"
#include "game/player/player_object_data.h"
#include "game/player/player_operations.h"
#include "game/player/player_signals.h"
#include "game/player/water_depth.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/values/instance_natives.h"
#include "physics/multibody_system.h"
#include "player_motion_fixture.h"
#include "sound/sound_system.h"
#include "ui/ui_managers.h"

namespace {

// The ray stub tells its callers apart by comparing the whole flag word, so both masks must equal
// the flags the player's code passes for those rays. A ray cast with any other value is reported
// as a miss.
constexpr uint32_t kFootMask = 0x30000001;
constexpr uint32_t kPromptMask = 0x302c5981;
bool s_footGround = false;
bool s_viewBlocked = false;
// Only the address matters: the stub hands it out as the face's material and the tests compare
// pointers. Static storage keeps that pointer valid after the stub returns.
const int s_faceMaterial = 0;

// Stands in for the collision ray query. A foot hit has to fill in the hit kind and material
// because the probe passes them on to the instance, while a blocked view ray is answered by the
// return value alone and leaves the record untouched.
bool StubRays(uint32_t flags, CollisionRayRecord& record, Instance*) {
    if (flags == kFootMask && s_footGround) {
        record.hitKind = CollisionRayRecord::kHitStaticFace;
        record.material = &s_faceMaterial;
        return true;
    }
    return flags == kPromptMask && s_viewBlocked;
}

// The expected values in the tests are worked out from these numbers, so changing one means
// redoing the sums there. Bone 0 opens both foot lists, and bones 1 and 2 fill the remaining
// entries of the first and the second foot.
datagen::PlayerDataSpec OperationsSpec() {
    datagen::PlayerDataSpec spec;
    spec.firstFootBones[0] = spec.secondFootBones[0] = 0;
    spec.firstFootBones[1] = spec.firstFootBones[2] = 1;
    spec.secondFootBones[1] = spec.secondFootBones[2] = 2;
    spec.blockedViewDelay = 0.1f;
    spec.blockedViewHeights[0] = 100.0f;
    spec.blockedViewHeights[1] = 60.0f;
    spec.recoveryTime = 100.0f;
    spec.regainDelay = 15.0f;
    spec.regainDuration = 60.0f;
    // The three sets differ in their third location value, 90, 120 and 140, so a test can tell
    // from that number alone which set was picked. Only this one lists damage types, 7 and 2.
    spec.hitReactionSets = {datagen::PlayerDataSpec::HitReactionSetSpec{{7, 2}, {0.0f, 0.0f, 90.0f}}};
    spec.genericHitReaction = {datagen::PlayerDataSpec::HitReactionSetSpec{{}, {0.0f, 0.0f, 120.0f}}};
    spec.directedHitReaction = {datagen::PlayerDataSpec::HitReactionSetSpec{{}, {0.0f, 0.0f, 140.0f}}};
    return spec;
}

class PlayerOperationsTest : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        UseData(OperationsSpec());
        data_ = PLAYER_GetObjectData(instance);
        SetCollisionRayQueryStub(&StubRays);
        // These switches are file statics and outlive a test, so a value left on by one test would
        // leak into the next.
        s_footGround = s_viewBlocked = false;
        // Fade channels and the prompt record are global too. A fade still running would hide the
        // prompt, and old counts would spoil the checks for exactly one showing.
        FadeChannel_ResetAll();
        HUD_PlayerPrompts() = HudPlayerPrompts{};
        // The knee above the position, the two ankles on the floor.
        qel::Matrix4SetTranslation(buffers[0][1], qel::Vector3(0.0f, 0.0f, 45.0f));
        qel::Matrix4SetTranslation(buffers[0][2], qel::Vector3(10.0f, 0.0f, 3.0f));
        qel::Matrix4SetTranslation(buffers[0][3], qel::Vector3(-10.0f, 0.0f, 3.0f));
        // Cleared last, so that Events() counts from zero whatever the base set-up raised.
        player->animEvents.Clear();
        // Set after the base set-up and taken off again before the base tear-down, so neither of
        // them runs with the flag that marks the instance as the player.
        instance->flags |= kInstanceFlagPlayer;
    }
    void TearDown() override {
        instance->flags &= ~kInstanceFlagPlayer;
        SetCollisionRayQueryStub(nullptr);
        // The prompt test points this at a CameraManager on its own stack, which is already
        // destroyed when TearDown runs. The pointer must be dropped before the base tear-down can
        // use the player.
        player->m_cameraManager = nullptr;
        instance->surfaceMaterial = 255;
        instance->groundContact = nullptr;
        PlayerMotionTest::TearDown();
    }
    // Animation events `event` raised with `key` since the last clear.
    int32_t Events(int32_t event, int32_t key) const {
        int32_t n = 0;
        // Reads the list without consuming it, so repeated checks keep seeing earlier events and
        // counts add up over a test until the list is cleared.
        for (int32_t i = 0; i < player->animEvents.Count(); ++i)
            n += player->animEvents[i].event == event && player->animEvents[i].a == key ? 1 : 0;
        return n;
    }
    const PlayerObjectData* data_ = nullptr;
};

// Key 1 is the first foot and key 2 the second. Events follow a change of state, not the state
// itself: three frames on the ground give one event 4 per foot, two frames off it give one event 5
// per foot, and the next contact brings the first foot's count of event 4 to 2.
TEST_F(PlayerOperationsTest, AFootOnTheGroundRaisesEventFourOnceAndLiftingItRaisesFiveOnce) {
    s_footGround = true;
    for (int32_t i = 0; i < 3; ++i) player->UpdateGroundProbe();
    EXPECT_EQ(Events(4, 1), 1) << "first foot planted once";
    EXPECT_EQ(Events(4, 2), 1) << "second foot planted once";
    EXPECT_EQ(Events(5, 1) + Events(5, 2), 0);
    EXPECT_NE(player->groundProbeResult & Player::kGroundProbeFirstFoot, 0u);
    // The material pointer the stub wrote into the ray record arrives unchanged as the instance's
    // ground contact.
    EXPECT_EQ(instance->groundContact, &s_faceMaterial);
    s_footGround = false;
    for (int32_t i = 0; i < 2; ++i) player->UpdateGroundProbe();
    EXPECT_EQ(Events(5, 1), 1);
    EXPECT_EQ(Events(5, 2), 1);
    EXPECT_EQ(player->groundProbeResult & (Player::kGroundProbeFirstFoot | Player::kGroundProbeSecondFoot), 0u);
    s_footGround = true;
    player->UpdateGroundProbe();
    EXPECT_EQ(Events(4, 1), 2) << "planted again after the lift";
}

TEST_F(PlayerOperationsTest, OutsideTheGroundChecksTheFeetRaiseNothing) {
    s_footGround = true;
    // The stub would report ground under both feet, so an empty event list shows that clearing
    // this flag is what keeps the probe from raising anything.
    player->m_flags3 &= ~Player::kFlags3Event456;
    // Starts at a non-zero value so that the reset by the same call can be seen.
    player->movingSupport = 1;
    player->UpdateGroundProbe();
    EXPECT_EQ(player->animEvents.Count(), 0);
    EXPECT_EQ(player->movingSupport, 0);
}

// With bounds of 10, 20, 40 and 80, measured heights of -5, -15 and -30 fall under the first,
// second and third bound. At a measured -100 the bone height decides: -30 is still within 40, -50
// lies between 40 and 80, and -90 is past the last bound.
TEST(WaterDepth, ANonPlayersBandFollowsItsMeasuredAndBoneHeights) {
    auto other = std::make_unique<Instance>();
    struct Case {
        float measured, bone;
        uint32_t band;
    };
    const Case cases[] = {{-5.0f, -5.0f, kWaterBandA},      {-15.0f, -15.0f, kWaterBandB},
                          {-30.0f, -30.0f, kWaterBandCMeasured}, {-100.0f, -30.0f, kWaterBandC},
                          {-100.0f, -50.0f, kWaterBandD},   {-100.0f, -90.0f, kWaterBandDeepest}};
    for (const Case& c : cases) {
        WaterStatusRecord record;
        record.bands[0] = 10;
        record.bands[1] = 20;
        record.bands[2] = 40;
        record.bands[3] = 80;
        // A surface far above the instance keeps the kWaterLeft bit out of the result, so the
        // whole value can be compared with the band.
        record.surfaceHeight = 1000.0f;
        record.measuredHeight = c.measured;
        record.boneHeight = c.bone;
        EXPECT_EQ(INSTANCE_ClassifyWaterDepth(other.get(), record), c.band) << c.measured << " " << c.bone;
    }
}

TEST_F(PlayerOperationsTest, WaterDepthMarksAPlayerOutOfTheWaterAndAnInstanceRisingThroughTheSurface) {
    WaterStatusRecord record;
    record.boneHeight = 10.0f;
    record.measuredHeight = -50.0f;
    record.surfaceHeight = 1000.0f;
    player->waterVolume = nullptr;
    EXPECT_EQ(INSTANCE_ClassifyWaterDepth(instance, record), kWaterBandOut) << "no water volume around it";
    auto other = std::make_unique<Instance>();
    // The instance passes from 10 below to 10 above a surface at height 0 within one frame. The
    // crossing alone is not enough: the vertical speed must be positive as well.
    other->prevPosition = qel::Vector3(0.0f, 0.0f, -10.0f);
    other->position = qel::Vector3(0.0f, 0.0f, 10.0f);
    record.surfaceHeight = 0.0f;
    record.verticalSpeed = 1.0f;
    // Masked, because the result carries a depth band along with this bit.
    EXPECT_NE(INSTANCE_ClassifyWaterDepth(other.get(), record) & kWaterLeft, 0u);
    record.verticalSpeed = 0.0f;
    EXPECT_EQ(INSTANCE_ClassifyWaterDepth(other.get(), record) & kWaterLeft, 0u) << "not moving up";
}

TEST_F(PlayerOperationsTest, ThePromptShowsOnlyAfterBothRaysStayBlockedForTheDelay) {
    CameraManager cameras;
    player->m_cameraManager = &cameras;
    ASSERT_NE(cameras.GetCurrentCamera(), nullptr);
    s_viewBlocked = true;
    // 0.033 a frame against a delay of 0.1: the fourth blocked frame.
    for (int32_t i = 0; i < 3; ++i) player->UpdateBlockedViewPrompt();
    // Three frames add up to 0.099, just short of the delay. The fourth reaches 0.132.
    EXPECT_EQ(HUD_PlayerPrompts().shown, 0);
    s_viewBlocked = false;
    player->UpdateBlockedViewPrompt();
    EXPECT_EQ(player->blockedViewTimer, 0.0f) << "one free frame starts the wait again";
    s_viewBlocked = true;
    // After the free frame these three again reach only 0.099. Had the earlier time been kept, the
    // prompt would have shown on the first of them.
    for (int32_t i = 0; i < 3; ++i) player->UpdateBlockedViewPrompt();
    EXPECT_EQ(HUD_PlayerPrompts().shown, 0);
    player->UpdateBlockedViewPrompt();
    EXPECT_EQ(HUD_PlayerPrompts().shown, 1);
    EXPECT_EQ(HUD_PlayerPrompts().lastShown, 0);
    // The view is still blocked and the timer is past the delay, yet the count of showings must
    // stay at 1.
    player->UpdateBlockedViewPrompt();
    EXPECT_EQ(HUD_PlayerPrompts().shown, 1) << "shown once";
    // A fade hides it and keeps the timer.
    FadeChannel_Start(1, 100, 30, 0);
    player->UpdateBlockedViewPrompt();
    EXPECT_EQ(HUD_PlayerPrompts().hidden, 1);
    EXPECT_GT(player->blockedViewTimer, 0.0f);
    FadeChannel_ResetAll();
}

// The result is a share of the maximum, kept between 0 and the maximum less the second argument. A
// start of 0 is counted without the delay: 1000 ms is 30 frames, and 30 of 60 gives 50, where
// taking off the 15 would give 25. From a start of 10, 666 ms is about frame 20, before frame 25,
// so the negative share becomes 0. The cap gives 100 - 80 = 20 and 100 - 30 = 70.
TEST_F(PlayerOperationsTest, TheRegainedAmountIsNeverNegativeAndADurationOfZeroGivesItWhole) {
    struct Case {
        float duration, start, used;
        uint32_t ms;
        float expected;
    };
    // The clock in frames is ms x 0.03; maximum 100, delay 15.
    const Case cases[] = {
        {60.0f, 0.0f, 0.0f, 1000, 50.0f},     // from frame 0: 30 of 60 frames
        {60.0f, 0.0f, 0.0f, 0, 0.0f},         // nothing yet
        {60.0f, 10.0f, 0.0f, 666, 0.0f},      // before its start plus delay: not negative
        {60.0f, 0.0f, 80.0f, 2000, 20.0f},    // at most what was used
        {0.0f, 0.0f, 30.0f, 0, 70.0f},        // no duration: whole once started
        {0.0f, 100.0f, 30.0f, 1000, 0.0f},    // no duration, not started yet
        {-5.0f, 0.0f, 0.0f, 1000, 100.0f},    // a negative duration too
    };
    for (const Case& c : cases) {
        // The duration lives in the object data, so each case builds and installs a full data set
        // before asking.
        datagen::PlayerDataSpec spec = OperationsSpec();
        spec.regainDuration = c.duration;
        UseData(spec);
        // The global game clock is set by hand, so the result doesn't depend on how long the test
        // has been running.
        gGT.gameTimeMs = c.ms;
        const float got = player->GetRegainedAmount(c.start, c.used);
        EXPECT_FLOAT_EQ(got, c.expected) << c.duration << " " << c.start << " " << c.used << " " << c.ms;
    }
}

TEST_F(PlayerOperationsTest, AFootContactAboveThePlayerGivesMaterialTwoWhateverTheSurfaceKind) {
    for (const uint8_t kind : {9, 10}) {
        instance->surfaceMaterial = kind;
        // The previous pass leaves a contact behind. Without this reset the second kind would be
        // tested with a foot contact from the start.
        instance->groundContact = nullptr;
        EXPECT_EQ(player->GetContactMaterial(0, 0), kind) << "no foot contact";
        instance->groundContact = &s_faceMaterial;
        // The contact point lies 40 above the floor height, which is what turns the answer from
        // the surface kind into 2. The result is also stored on the instance.
        instance->groundContactPoint = qel::Vector3(0.0f, 0.0f, 40.0f);
        // The cast makes a failure print the number; a uint8_t would be printed as a character.
        EXPECT_EQ(player->GetContactMaterial(0, 0), 2) << static_cast<int>(kind);
        EXPECT_EQ(instance->contactMaterial, 2);
    }
}

// The first override serves ordinary bones and the second the feet. Bone 0 opens both foot lists
// but still counts as an ordinary bone, so it gives 5, while bone 2 gives 6. A first override of 0
// means none is set, and bone 0 then falls back to the second. The forced material is taken ahead
// of both.
TEST_F(PlayerOperationsTest, OverrideMaterialsTellTheFeetFromOtherBonesAndAForcedOneWins) {
    player->materialOverride = 1;
    player->overrideMaterials[0] = 5;
    player->overrideMaterials[1] = 6;
    EXPECT_EQ(player->GetContactMaterial(0, 0), 5) << "not a foot bone";
    EXPECT_EQ(player->GetContactMaterial(0, 2), 6) << "the second foot's end bone";
    player->overrideMaterials[0] = 0;
    EXPECT_EQ(player->GetContactMaterial(0, 0), 6) << "no first override";
    player->forcedMaterial = 11;
    EXPECT_EQ(player->GetContactMaterial(0, 2), 11);
}

TEST_F(PlayerOperationsTest, TheHitReactionSetIsTheDirectedOneTheTypesOneOrTheGenericOne) {
    qel::DamageCallbackData hit;
    // Type 2 is the second entry of the listed pair, so the search has to go past the first one to
    // find it.
    hit.damageType = 2;
    EXPECT_FLOAT_EQ(player->GetHitReactionSet(hit)->location[2], 90.0f) << "listed type";
    hit.damageType = 3;
    EXPECT_FLOAT_EQ(player->GetHitReactionSet(hit)->location[2], 120.0f) << "generic";
    // The damage type is still 3, which gave the generic set a moment ago, so the force vector
    // alone moves the choice to the directed set.
    hit.force = qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(player->GetHitReactionSet(hit)->location[2], 140.0f) << "explicit hit vector";
}

TEST_F(PlayerOperationsTest, TheHitDirectionComesFromTheContactPointElseTheSource) {
    instance->position = qel::Vector3(10.0f, 0.0f, 0.0f);
    qel::DamageCallbackData hit;
    qel::Vector4 out;
    EXPECT_FALSE(player->GetHitDirection(hit, &out)) << "no point and no source";
    // A null output is passed on purpose: with no direction to give, the call must return false
    // without needing somewhere to write.
    EXPECT_FALSE(player->GetHitDirection(hit, nullptr));
    // The direction runs from the contact point to the player and is not normalised: (10, 0) less
    // (0, 4) gives (10, -4).
    hit.hit = qel::Vector3(0.0f, 4.0f, 0.0f);
    ASSERT_TRUE(player->GetHitDirection(hit, &out));
    EXPECT_FLOAT_EQ(out.x, 10.0f);
    EXPECT_FLOAT_EQ(out.y, -4.0f);
    Player::PostHitReaction(player, player->GetHitReactionSet(hit), hit);
    EXPECT_EQ(Count(kMessageHitReaction), 1);
}

// One signal carries several effects at once, and the test checks that each takes hold: the reverb
// pair, the byte variable and one message for each of the two flag bits.
TEST_F(PlayerOperationsTest, AUnitSignalSetsThePlayersReverbByteVariableAndMessages) {
    LevelUnitSignal signal{};
    signal.unitLink = -1;
    signal.reverbPreset = 2;
    signal.reverbValue = 0.5f;
    signal.byteVarIndex = 40;
    signal.byteVarValue = 7;
    signal.flags = kUnitSignalPostMessage57 | kUnitSignalPostMessage29;
    // Zeroed first, so a 7 read back later can only have come from the signal.
    SetGlobalByteVar(40, 0);
    // The counter keeps running across tests, so only its growth means anything.
    const int32_t before = STREAM_UnitSignalsApplied();
    STREAM_ApplyUnitSignal(instance, nullptr, &signal, 0);
    int preset = -1;
    float value = 0.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 2);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(GetGlobalByteVar(40), 7);
    EXPECT_EQ(Count(57), 1);
    EXPECT_EQ(Count(29), 1);
    EXPECT_EQ(STREAM_UnitSignalsApplied(), before + 1);
    // The byte variable and the reverb are global, so both are put back for the tests that follow.
    SetGlobalByteVar(40, 0);
    SOUND_SetReverb(0, 0.0f);
}

TEST_F(PlayerOperationsTest, ASignalLinkedToAUnitThatIsNotLoadedLeavesTheInstanceInItsUnit) {
    LevelUnitSignal signal{};
    signal.unitLink = 77;
    // Starts in a unit other than 77, so a move that went ahead in spite of the failed lookup
    // would show. Both the direct move and the full signal are tried.
    instance->streamUnitID = 1;
    EXPECT_FALSE(INSTANCE_MoveToSignalUnit(instance, &signal));
    STREAM_ApplyUnitSignal(instance, nullptr, &signal, 0);
    EXPECT_EQ(instance->streamUnitID, 1);
}

// A unit's switch record is applied as the unit signal it is: the player
// entering the demo corridor takes its reverb through the game's handler,
// and the unit notes that a player entered it; a level record written
// before the switch index, or one without a record, runs nothing.
TEST_F(PlayerOperationsTest, AUnitsSwitchRecordIsAppliedAsItsSignal) {
    StreamUnit bare;
    LevelUnitSignal signal{};
    signal.unitLink = -1;
    signal.reverbPreset = -1;
    signal.flags = kUnitSignalPostMessage29;
    const int32_t before = STREAM_UnitSignalsApplied();
    INSTANCE_EnterUnitLink(instance, &bare, &signal, 0);
    EXPECT_EQ(STREAM_UnitSignalsApplied(), before + 1);
    EXPECT_EQ(Count(29), 1);
    // A null signal returns 0 and is not counted as applied; the total of before + 2 further down
    // depends on that.
    EXPECT_EQ(INSTANCE_EnterUnitLink(instance, &bare, nullptr, 0), 0);
    EXPECT_EQ(STREAM_GetUnitSwitchRecord(&bare), nullptr) << "no level";

    LoadedSection loaded(datagen::BuildLevelSection(datagen::DemoCorridorLevel()));
    StreamUnit corridor;
    // The unit points into the loaded section, so `loaded` must outlive `corridor`, and the edits
    // made through `corridor.level` below change that section in place.
    corridor.level = loaded.As<LevelRecord>();
    corridor.levelSize = loaded.Size();
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(corridor.level, corridor.levelSize, &why)) << why;
    const LevelUnitSignal* record = STREAM_GetUnitSwitchRecord(&corridor);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->signalId, datagen::kDemoSwitchSignalId);
    // Starts from a reverb other than the expected preset 1 at 1.0, so the handler must have set
    // it.
    SOUND_SetReverb(0, 0.0f);
    PLAYER_HandleUnitSwitch(instance, &corridor, corridor.level);
    int preset = -1;
    float value = 0.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 1);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(STREAM_UnitSignalsApplied(), before + 2);

    // One byte short of the end of the switch index. The getter goes by the record's size and must
    // return null without reading the field.
    corridor.levelSize = kLevelRecordSwitchEnd - 1;
    EXPECT_EQ(STREAM_GetUnitSwitchRecord(&corridor), nullptr) << "a record written before the index";
    corridor.levelSize = loaded.Size();
    // The index counts from 1 because 0 stands for no record, so count + 1 is the first value past
    // the end.
    corridor.level->switchSignal = corridor.level->unitSignals.count + 1;
    EXPECT_FALSE(LevelRecord_Check(corridor.level, corridor.levelSize, &why)) << "an index past the signals";
    corridor.level->switchSignal = 0;
    EXPECT_EQ(STREAM_GetUnitSwitchRecord(&corridor), nullptr);
    // With the index at 0 the handler still runs but applies nothing, so the count stays where the
    // first switch left it.
    PLAYER_HandleUnitSwitch(instance, &corridor, corridor.level);
    EXPECT_EQ(STREAM_UnitSignalsApplied(), before + 2);
    SOUND_SetReverb(0, 0.0f);
}

namespace {
// An anchor at a fixed place in unit 1.
class FixedAnchor final : public qel::IAnchor {
public:
    // Returns a new heap copy, which the caller has to delete.
    qel::IAnchor* Clone() const override { return new FixedAnchor(*this); }
    void GetPosition(qel::Vector3& out) const override { out = qel::Vector3(300.0f, -40.0f, 12.0f); }
    void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(0.0f, 0.0f, 1.0f); }
    int32_t GetStreamUnitID() const override { return 1; }
    // Attaching does nothing here, so the player's final place comes from the anchor's position
    // alone.
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}
};
}  // namespace

// A script's warp of the player places it by the player's own placement: it
// lands on the anchor with its pending movement point dropped, in the
// anchor's unit.
TEST_F(PlayerOperationsTest, AWarpedPlayerIsPlacedWithItsMovementReset) {
    // The hooks are global, so the whole set is copied, changed in two places and put back at the
    // end.
    const InstanceGameHooks saved = INSTANCE_GetGameHooks();
    InstanceGameHooks hooks = saved;
    hooks.beforeWarp = nullptr;
    hooks.placePlayer = &PLAYER_PlaceByWarp;
    INSTANCE_SetGameHooks(hooks);
    // Non-zero movement and a unit other than the anchor's 1 are set beforehand, so that both
    // changes made by the warp can be seen.
    player->moveVector = qel::Vector4(5.0f, 6.0f, 7.0f, 0.0f);
    instance->streamUnitID = 0;
    const AnchorRef anchor(new FixedAnchor);
    NsInstance_WarpTo(instance, &anchor);
    EXPECT_FLOAT_EQ(instance->position.x, 300.0f);
    EXPECT_FLOAT_EQ(instance->position.y, -40.0f);
    EXPECT_FLOAT_EQ(instance->position.z, 12.0f);
    EXPECT_EQ(player->moveVector.x, 0.0f) << "the placement reset the movement";
    EXPECT_EQ(instance->streamUnitID, 1);
    // The checks above are EXPECTs, which carry on after a failure, so this restore is reached
    // even when one of them fails.
    INSTANCE_SetGameHooks(saved);
}

TEST_F(PlayerOperationsTest, TheRepeatTimerRaisesEvent150OnItsTriggerAndCountsDownItsRepeats) {
    // The timer reads the frame time through a pointer, so this variable must outlive it. Steps of
    // 0.5 are exact in binary, which allows the plain comparisons with 0 below.
    float frame = 0.5f;
    RepeatTimer timer;
    timer.frameTime = &frame;
    timer.trigger = 1;
    timer.time = 3.0f;
    // The trigger branch starts the timer afresh: the 3.0 left in time becomes 0, count becomes 1
    // and the trigger clears itself, so later updates only count down.
    timer.Update(player);
    EXPECT_EQ(Events(150, 255), 1);
    EXPECT_EQ(timer.count, 1);
    EXPECT_EQ(timer.time, 0.0f);
    EXPECT_EQ(timer.trigger, 0);
    timer.count = 3;
    timer.Update(player);   // -0.5: one repeat used, a second back
    EXPECT_EQ(timer.count, 2);
    EXPECT_FLOAT_EQ(timer.time, 0.5f);
    timer.Update(player);   // 0: not below
    EXPECT_EQ(timer.count, 2);
    // Time goes from 0 to below 0 here, which uses up a repeat and takes count from 2 to 1. The
    // next update uses none.
    timer.Update(player);
    timer.Update(player);
    EXPECT_EQ(timer.count, 1) << "the last repeat";
    timer.Update(player);
    timer.Update(player);
    EXPECT_EQ(timer.count, 1) << "never below 1";
    EXPECT_EQ(timer.time, 0.0f);
    EXPECT_EQ(Events(150, 255), 1) << "only the trigger raises the event";
}

// Ahead is the negative y axis. A cone of 90 degrees allows 45 to each side: 40 across at 50 ahead
// is about 39 degrees and inside, 60 across is about 50 and outside. Pitch has separate limits, 30
// up and 10 down, which is why 12 below at 50 ahead already falls out.
TEST(SensorZone, AShapedZoneTakesPointsAheadWithinItsRangeConeAndPitch) {
    SensorZoneShape cone{100.0f, 90.0f, 0, 30.0f, 10.0f};
    SensorZone zone;
    zone.enabled = 1;
    zone.shape = &cone;
    const float range = 100.0f * kSensorZoneUnit;
    struct Case {
        qel::Vector3 point;
        bool inside;
        const char* what;
    };
    const Case cases[] = {
        {qel::Vector3(0.0f, -50.0f, 0.0f), true, "straight ahead"},
        {qel::Vector3(0.0f, 50.0f, 0.0f), false, "behind"},
        {qel::Vector3(0.0f, -(range + 1.0f), 0.0f), false, "past the range"},
        {qel::Vector3(40.0f, -50.0f, 0.0f), true, "inside half the cone (45 degrees)"},
        {qel::Vector3(60.0f, -50.0f, 0.0f), false, "outside the cone"},
        {qel::Vector3(0.0f, -50.0f, 25.0f), true, "27 degrees up"},
        {qel::Vector3(0.0f, -50.0f, 35.0f), false, "35 degrees up"},
        {qel::Vector3(0.0f, -50.0f, -12.0f), false, "13 degrees down"},
    };
    // The shaped test gets by without an instance, so both pointers may be null and the point is
    // taken relative to the zone itself.
    for (const Case& c : cases) EXPECT_EQ(SensorZone_Contains(zone, nullptr, nullptr, c.point), c.inside) << c.what;
    // For kind 1 the fourth value is a height in sensor units rather than an angle. A height of 31
    // is inside and 33 outside, so ten units end between them, and a point level with the zone is
    // not taken.
    SensorZoneShape slab{100.0f, 90.0f, 1, 10.0f, 0.0f};
    zone.shape = &slab;
    EXPECT_TRUE(SensorZone_Contains(zone, nullptr, nullptr, qel::Vector3(0.0f, -50.0f, 31.0f))) << "kind 1: within 10 units";
    EXPECT_FALSE(SensorZone_Contains(zone, nullptr, nullptr, qel::Vector3(0.0f, -50.0f, 33.0f)));
    EXPECT_FALSE(SensorZone_Contains(zone, nullptr, nullptr, qel::Vector3(0.0f, -50.0f, 0.0f))) << "kind 1: above only";
    // The same point was inside a moment ago, so only the enabled flag can turn it away.
    zone.enabled = 0;
    EXPECT_FALSE(SensorZone_Contains(zone, nullptr, nullptr, qel::Vector3(0.0f, -50.0f, 31.0f)));
    // Without a shape: the squared range about the instance.
    auto owner = std::make_unique<Instance>();
    zone.enabled = 1;
    zone.shape = nullptr;
    // The limit is inclusive: 36 + 64 is exactly 100 and inside, while 8.1 gives 101.61 and is
    // outside. Facing plays no part, since both points have a positive y, which the cone above
    // treats as behind.
    zone.rangeSquared = 100.0f;
    EXPECT_TRUE(SensorZone_Contains(zone, owner.get(), nullptr, qel::Vector3(6.0f, 8.0f, 0.0f)));
    EXPECT_FALSE(SensorZone_Contains(zone, owner.get(), nullptr, qel::Vector3(6.0f, 8.1f, 0.0f)));
}

}  // namespace
