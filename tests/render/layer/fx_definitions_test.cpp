// Effects from object data: emitter rows becoming emitters, the rows the
// tables give (and refuse), the effect instructions, and timelines of loaded
// effect definitions.
#include "render/layer/fx_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "anim/event_list_format.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "datagen/padshock_writer.h"
#include "input/padshock.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/values/effect_value_types.h"
#include "instance/messages/instance_events.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/model_spread.h"
#include "render/layer/particle_system.h"

namespace {

using testing_fx::ArenaObject;
using testing_fx::FreeActiveEffects;

// Builds small objects in memory whose effect tables hold hand-made rows, sends them through the
// effect code and checks the emitters, spreads, timelines, pad rumble and global states that
// result. Row and Op make minimal rows and instructions, Spec wraps the rows in an object
// definition, ArenaObject turns that into an entry, and Emitter or Run passes the entry to the
// code under test. Effects collect in the global gActiveEffects list, which the tests share along
// with the pools and the blend state, so the fixture clears these around each test. Timelines and
// RumbleOps extend the fixture and put back the hooks or library they replace.
FxEmitterRow Row(float rate, int16_t life) {
    FxEmitterRow row{};
    row.flagsA = kFxRowEnabled;
    row.rate = rate;
    row.emitterLife = life;
    row.particleLife = 30;
    row.key0Size = 4.0f;
    row.lastKeySize = 2.0f;
    // A size of -1 leaves a middle key out. A row that then sets only key1Size gives an emitter
    // three keys, and one that sets both sizes gives four.
    row.key1Size = -1.0f;
    row.key2Size = -1.0f;
    row.key0Colour = 0xFF000000u;
    row.lastKeyColour = 0x00FF80FFu;
    row.segmentB = kEmitterSegmentNone;
    return row;
}

// The last two fields, a4 and a5, stay zero. A test that needs them, or a 32-bit value spread over
// a2 and a3, writes it into the returned copy.
FxEffectInstruction Op(uint16_t op, uint16_t a1 = 0, uint16_t a2 = 0, uint16_t a3 = 0) {
    return FxEffectInstruction{op, a1, a2, a3, 0, 0.0f};
}

// Gives each test one owner instance with eight bones and an empty set of effects. Global state
// beyond what SetUp resets, such as the weather levels or the particle system, is left to the test
// that touches it.
class EffectsFromData : public ::testing::Test {
protected:
    // Also called by hand inside a test to start afresh. It does not rebuild owner, so links and
    // flags set earlier would survive such a call.
    void SetUp() override {
        GetEmitterPool().Reset();
        GetEffectPool().Reset();
        // The list links effects that live in the pools, so its head has to be dropped along with
        // them or it would point at storage already taken back.
        gActiveEffects = nullptr;
        gFxEffectBlend = FxEffectBlend{};
        owner.serial = 9;
        owner.boneCountOverride = 8;
        owner.boneMatrices = bones;
        owner.prevBoneMatrices = bones;
        // Bone k lies at x = 100k, so neighbouring segments are 100 units apart. The distance-rate
        // test takes its viewing positions from this.
        for (int32_t k = 0; k < 8; ++k) qel::Matrix4SetTranslation(bones[k], qel::Vector3(100.0f * k, 0.0f, 0.0f));
    }
    void TearDown() override {
        // Comes before the pool resets because it walks the active list, whose nodes live in those
        // pools.
        FreeActiveEffects();
        GetEmitterPool().Reset();
        GetEffectPool().Reset();
        gFxEffectBlend = FxEffectBlend{};
    }
    static datagen::ObjectDefinitionSpec Spec(std::vector<FxEmitterRow> rows) {
        datagen::ObjectDefinitionSpec spec;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        // Engages the optional table block even when there are no rows. An object with no block at
        // all is a different case, and tests get it by calling reset() on effects.
        spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
        spec.effects->emitters = std::move(rows);
        return spec;
    }
    // Passes 0 for the enabled-only argument, so a row without its enable bit still makes an
    // emitter, and null for the instance to look from, so no distance scaling takes place. A null
    // result survives the cast as null.
    FXEmitter* Emitter(const ArenaObject& object, int32_t row, int32_t countdown = 0) {
        return static_cast<FXEmitter*>(FXInstance::CreateEmitterFromRow(&owner, &object.entry, nullptr, row, 0,
                                                                        countdown, 0, nullptr, 0, 0, nullptr));
    }
    // Segment 255 means no override, so the instruction's own segments count. The 1 and 41 after
    // it mark the effect as tagged and give the tag that tests look for.
    FXInstance* Run(const ArenaObject& object, const FxEffectInstruction& in, int32_t segment = 255) {
        return FX_RunObjectInstruction(&owner, &object.entry, nullptr, &in, nullptr, 0, segment, 1, 41, 0, nullptr);
    }
    // Compares the whole kind, so an emitter whose ending bit is set is no longer counted.
    int32_t LiveEmitters() const {
        int32_t n = 0;
        for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next) n += e->kind == FX_KIND_EMITTER ? 1 : 0;
        return n;
    }
    Instance owner;
    qel::Matrix4 bones[8];
};

// A positive rate is per tick and is halved for half-ticks, 3 becoming 1.5, except with life 0,
// where it is a particle count and stays 3. A negative rate is an interval: -4 means one particle
// in 4 ticks, or 8 half-ticks, which gives 1 / 8 = 0.125. Life goes into endCountdown unchanged,
// -1 included.
TEST_F(EffectsFromData, RowRatesBecomeHalfTickRatesBurstCountsOrIntervals) {
    const struct {
        float rate;
        int16_t life;
        float stored;
        int16_t countdown;
    } cases[] = {
        {3.0f, 60, 1.5f, 60},    // 1.5 particles a half-tick for two seconds
        {3.0f, 0, 3.0f, 0},      // a burst of 3, once
        {-4.0f, -1, 0.125f, -1}, // one every 4 ticks
    };
    for (const auto& c : cases) {
        ArenaObject object(Spec({Row(c.rate, c.life)}));
        FXEmitter* e = Emitter(object, 0);
        ASSERT_NE(e, nullptr) << c.rate;
        EXPECT_FLOAT_EQ(e->rate, c.stored) << c.rate << " " << c.life;
        EXPECT_EQ(e->endCountdown, c.countdown);
        EXPECT_EQ(e->kind, FX_KIND_EMITTER);
        EXPECT_EQ(e->owner, &owner);
        EXPECT_EQ(e->life, 30);
        EXPECT_EQ(gActiveEffects, e) << "linked active";
        // Frees the emitter while the object it was made from still exists, and leaves the active
        // list empty for the next case.
        FX_FreeInstance(e, nullptr);
    }
    // A countdown argument overrides the row's emitter life.
    ArenaObject object(Spec({Row(3.0f, 60)}));
    EXPECT_EQ(Emitter(object, 0, 12)->endCountdown, 12);
}

TEST_F(EffectsFromData, KeysTakeTheirTimesAndMixMissingColours) {
    FxEmitterRow row = Row(1.0f, -1);
    row.key0Colour = 0x80FF0000u;
    row.lastKeyColour = 0x000000FFu;
    row.key1Colour = 0x11223344u;
    row.key1Size = 6.0f;
    row.key1Time = 25;
    // Key 2 has a size but no colour: halfway between key 1 (1024) and the
    // last key (4096) lies 2560.
    row.key2Size = 3.0f;
    // 62 per cent of 4096 is 2539.52, which is cut to 2539, so the key lands just short of that
    // halfway point.
    row.key2Time = 62;
    ArenaObject object(Spec({row}));
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    // The first and last keys, at 0 and 4096, plus the two middle keys that were given sizes.
    ASSERT_EQ(e->keyCount, 4);
    EXPECT_EQ(e->keys[0].time, 0);
    EXPECT_EQ(e->keys[1].time, 1024) << "25 per cent of 4096";
    EXPECT_EQ(e->keys[2].time, 2539);
    EXPECT_EQ(e->keys[3].time, 4096);
    EXPECT_EQ(e->keys[1].size, 6);
    EXPECT_EQ(e->keys[0].size, 4);

    // A colourless key at 2048 between colours A (0) and B (4096): the even mix.
    FxEmitterRow mix = Row(1.0f, -1);
    mix.key0Colour = 0xFF0040C8u;
    mix.lastKeyColour = 0x01FFC008u;
    // key1Colour stays 0 from Row, and 0 counts as no colour, so the key takes a mix of its
    // neighbours.
    mix.key1Size = 5.0f;
    mix.key1Time = 50;
    ArenaObject even(Spec({mix}));
    FXEmitter* m = Emitter(even, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->keyCount, 3);
    EXPECT_EQ(m->keys[1].time, 2048);
    // Each byte is averaged by itself and rounded down: (FF + 01) / 2 = 80, (00 + FF) / 2 = 7F,
    // (40 + C0) / 2 = 80, (C8 + 08) / 2 = 68.
    EXPECT_EQ(m->keys[1].colour, 0x807F8068u);
}

TEST_F(EffectsFromData, MissingRowsCreateNothing) {
    ArenaObject object(Spec({Row(1.0f, -1), Row(2.0f, -1)}));
    EXPECT_EQ(Emitter(object, 2), nullptr) << "row = count";
    EXPECT_EQ(Emitter(object, -1), nullptr);
    // A table block that claims more rows than its data holds.
    object.Tables()->emitterCount = 1000;
    EXPECT_EQ(Emitter(object, 999), nullptr) << "a row past the object's data";
    // An object without effect tables, and no object at all.
    datagen::ObjectDefinitionSpec bare = Spec({});
    // Spec({}) alone would still give a table block with zero rows; this removes the block itself.
    bare.effects.reset();
    ArenaObject none(bare);
    EXPECT_EQ(Emitter(none, 0), nullptr);
    EXPECT_EQ(FXInstance::CreateEmitterFromRow(&owner, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0, nullptr),
              nullptr);
    // Enabled-only refuses a row without its enable bit.
    FxEmitterRow off = Row(1.0f, -1);
    off.flagsA = 0;
    ArenaObject disabled(Spec({off}));
    // The 1 before the last argument is enabled-only. The same row with 0 there, through Emitter
    // below, does make an emitter.
    EXPECT_EQ(FXInstance::CreateEmitterFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, 0, nullptr, 0, 1, nullptr),
              nullptr);
    EXPECT_NE(Emitter(disabled, 0), nullptr);
    // Only the one success is in the active list, so the refused calls left nothing behind.
    EXPECT_EQ(LiveEmitters(), 1);
}

TEST_F(EffectsFromData, UncountedTablesGiveOnlyRowsInsideTheData) {
    datagen::ObjectDefinitionSpec spec = Spec({});
    // rowTables has no place for kind 0, the emitter rows, so a kind's table sits at its number
    // minus one.
    spec.effects->rowTables[kFxRowGlow - 1] = std::vector<uint8_t>(2 * kFxGlowRowSize, 0);
    ArenaObject object(spec);
    const FxTableSource source = FX_ResolveTables(&object.entry, nullptr);
    ASSERT_NE(source.table, nullptr);
    EXPECT_NE(FX_TableRow(source, kFxRowGlow, 0), nullptr);
    EXPECT_NE(FX_TableRow(source, kFxRowGlow, 1), nullptr);
    // Rows are not counted: the first row whose bytes would run past the
    // object's data is missing.
    const uint8_t* first = FX_TableRow(source, kFxRowGlow, 0);
    // Bytes from the first glow row to the end of the object. Divided by the row size this is the
    // number of whole rows that fit, and so the index of the first that does not: with 100 bytes
    // left and 40-byte rows, rows 0 and 1 fit and row 2 would end at 120.
    const uint32_t left = object.size - static_cast<uint32_t>(first - object.bytes);
    EXPECT_EQ(FX_TableRow(source, kFxRowGlow, left / kFxGlowRowSize), nullptr);
    // Multiplied by the row size, an index this large overflows signed 32-bit arithmetic, yet the
    // answer must still be null.
    EXPECT_EQ(FX_TableRow(source, kFxRowGlow, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(FX_TableRow(source, kFxRowBeam, 0), nullptr) << "no beam table";
    EXPECT_EQ(FX_TableRow(source, kFxRowField, 0), nullptr) << "field rows are counted";
    // A given table that lies outside the object's data is no table.
    FxEffectTableBlock stray{};
    EXPECT_EQ(FX_ResolveTables(&object.entry, &stray).table, nullptr);
}

TEST_F(EffectsFromData, RowTargetsRedirectThroughTheLinkSlots) {
    Instance linked;
    linked.serial = 4;
    FxEmitterRow row = Row(1.0f, -1);
    row.target = 1;
    ArenaObject object(Spec({row}));
    EXPECT_EQ(Emitter(object, 0), nullptr) << "an empty link slot 2";
    // Link slots are counted from 1 in these tests, so link slot 2 is links[1], and a row target
    // of 1 selects it.
    owner.links[1] = &linked;
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, &linked);
    // With the attach flag the effect belongs to the instance and emits from
    // the target.
    object.Tables()->emitters.Get()[0].attachFlag = 1;
    e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, &owner);
    EXPECT_EQ(e->source, &linked);
    // Bit 0x80000 of the first flag word keeps effects on the instance.
    owner.flags |= 0x80000;
    EXPECT_EQ(FX_RedirectTarget(&owner, 1, false), &owner);
    // The bit has to go first, since with it set the redirect answers with the owner whatever the
    // links hold.
    owner.flags = 0;
    // links[1] is still filled here, so the null shows that 0x81 reads links[0], unlike plain 1.
    EXPECT_EQ(FX_RedirectTarget(&owner, 0x81, false), nullptr) << "link slot 1 is empty";
}

// Bit 0x2 of flagsE makes linkedRow count. The second emitter hangs only from the first one's
// linkedEmitter, and its own link is ignored; following it would never end here, since row 1 names
// itself.
TEST_F(EffectsFromData, LinkedRowsMakeOneUnlinkedSecondEmitter) {
    FxEmitterRow first = Row(1.0f, -1);
    first.flagsE = 0x2;
    first.linkedRow = 1;
    FxEmitterRow second = Row(5.0f, -1);
    second.flagsE = 0x2;   // links on to itself: not followed
    second.linkedRow = 1;
    ArenaObject object(Spec({first, second}));
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->linkedEmitter, nullptr);
    // Row 1's rate of 5 halved, which shows that the linked emitter was built from the linked row
    // and not from row 0.
    EXPECT_FLOAT_EQ(e->linkedEmitter->rate, 2.5f);
    EXPECT_EQ(e->linkedEmitter->linkedEmitter, nullptr);
    EXPECT_EQ(LiveEmitters(), 1) << "the linked emitter is not in the active list";
}

// Op 4 makes one emitter for each neighbouring pair from a2 up to a3 and returns the last one
// made. The second segment of a pair may equal the bone count: from 6 with 8 bones the pairs are
// 6-7 and 7-8, so the last segmentA is 7. A start with its top bit set makes none.
TEST_F(EffectsFromData, RangeOpsEmitOnEachSegmentPairUpToTheBones) {
    const struct {
        uint8_t shape;
        uint16_t from, to;
        int32_t made;
        int16_t lastA;
    } cases[] = {
        {0, 3, 7, 4, 6},    // pairs 3-4 ... 6-7
        {7, 3, 7, 3, 5},    // shape 7 stops one early
        {0, 6, 0, 2, 7},    // 0: up to the instance's 8 bones
        {0, 6, 12, 2, 7},   // segments past the bones are absent
        {0, 0x8003, 7, 0, 0},
    };
    for (const auto& c : cases) {
        FxEmitterRow row = Row(1.0f, -1);
        row.shape = c.shape;
        ArenaObject object(Spec({row}));
        FXInstance* last = Run(object, Op(4, 0, c.from, c.to));
        EXPECT_EQ(LiveEmitters(), c.made) << c.from << "-" << c.to << " shape " << int{c.shape};
        if (c.made > 0) {
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(static_cast<FXEmitter*>(last)->segmentA, c.lastA);
            EXPECT_EQ(static_cast<FXEmitter*>(last)->segmentB, c.lastA + 1);
            EXPECT_EQ(last->tag, 41) << "tagged";
        } else {
            EXPECT_EQ(last, nullptr);
        }
        // Starts the next case with an empty list, so that LiveEmitters counts one case at a time,
        // and frees the emitters before their object goes. The fixture's own TearDown later finds
        // nothing left to do for them.
        TearDown();
        SetUp();
    }
}

// Op 3 takes the row in a1 and the two segments in a2 and a3. Op 29 takes the row in a1 and a
// countdown in a2, which here replaces the row's endless -1.
TEST_F(EffectsFromData, EmitterOpsTakeSegmentsCountdownsAndTags) {
    ArenaObject object(Spec({Row(1.0f, -1)}));
    auto* e = static_cast<FXEmitter*>(Run(object, Op(3, 0, 2, 5)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->segmentA, 2);
    EXPECT_EQ(e->segmentB, 5);
    EXPECT_EQ(e->tagged, 1);
    EXPECT_EQ(e->tag, 41);
    e = static_cast<FXEmitter*>(Run(object, Op(3, 0, 2, 5), 4));
    EXPECT_EQ(e->segmentA, 4) << "the segment override";
    e = static_cast<FXEmitter*>(Run(object, Op(29, 0, 90)));
    EXPECT_EQ(e->endCountdown, 90);
    EXPECT_EQ(Run(object, Op(3, 1)), nullptr) << "past the rows";
    EXPECT_EQ(Run(object, Op(53)), nullptr);
    EXPECT_EQ(Run(object, Op(9)), nullptr) << "beams create nothing yet";
}

TEST_F(EffectsFromData, MappedOpsFindTheirKey) {
    datagen::ObjectDefinitionSpec spec = Spec({Row(1.0f, -1), Row(4.0f, -1)});
    // An entry holds a key, a row kind and a row index. Key 7 leads to kind 0, the emitter rows,
    // at index 1, so the emitter found has half of that row's rate of 4.
    spec.effects->map = {FxInstructionMapEntry{7, 0, 1, 0}, FxInstructionMapEntry{8, kFxMapKindNone, 0, 0}};
    ArenaObject object(spec);
    auto* e = static_cast<FXEmitter*>(Run(object, Op(47, 0x107)));
    ASSERT_NE(e, nullptr) << "the low byte is the key";
    EXPECT_FLOAT_EQ(e->rate, 2.0f);
    EXPECT_EQ(Run(object, Op(47, 9)), nullptr) << "a missing key";
    EXPECT_EQ(Run(object, Op(47, 8)), nullptr) << "kind 255";
    datagen::ObjectDefinitionSpec bare = Spec({});
    bare.effects.reset();
    ArenaObject none(bare);
    EXPECT_EQ(Run(none, Op(47, 7)), nullptr) << "no table block";
    // A map that claims more entries than the data holds reads nothing.
    object.Tables()->mapCount = 60000;
    EXPECT_EQ(Run(object, Op(47, 9)), nullptr);
}

TEST_F(EffectsFromData, BlendAndWeatherOpsSetTheGlobalStates) {
    ArenaObject object(Spec({}));
    FxEffectInstruction blend = Op(52);
    const float zero = 0.0f;
    // The target value is a float whose four bytes fill a2 and a3 together; a4 is the number of
    // steps to reach it.
    std::memcpy(&blend.a2, &zero, 4);
    blend.a4 = 30;
    EXPECT_EQ(Run(object, blend), nullptr);
    // The change from 1 to 0 is spread over 30 steps. The op sets only the rate, and the value
    // moves when the blend is stepped.
    EXPECT_FLOAT_EQ(gFxEffectBlend.rate, -1.0f / 30.0f);
    EXPECT_FLOAT_EQ(gFxEffectBlend.value, 1.0f);
    // 15 steps of -1/30 take the value from 1 to 0.5. The 100 steps after that would bring it far
    // below 0 if it were not held at the target.
    FX_StepEffectBlend(15);
    EXPECT_NEAR(gFxEffectBlend.value, 0.5f, 1e-5f);
    FX_StepEffectBlend(100);
    EXPECT_FLOAT_EQ(gFxEffectBlend.value, 0.0f) << "not past its target";
    const float half = 0.5f;
    std::memcpy(&blend.a2, &half, 4);
    blend.a4 = 0;
    Run(object, blend);
    EXPECT_FLOAT_EQ(gFxEffectBlend.value, 0.5f) << "steps 0: at once";
    EXPECT_FLOAT_EQ(gFxEffectBlend.rate, 0.0f);

    // The fixture does not reset the weather, so the test clears it here and again at its end.
    gFxWeather = FxWeatherLevels{};
    SetGlobalByteVar(kFxWeatherBVariable, 0);
    Run(object, Op(8, 50));
    // The argument is a percentage of 1024: 50 gives 512 and 100 gives 1024. Op 8 also keeps a
    // global byte at 1 while the level is above 0.
    EXPECT_EQ(gFxWeather.levelB, 512);
    EXPECT_EQ(GetGlobalByteVar(kFxWeatherBVariable), 1);
    Run(object, Op(8, 0));
    EXPECT_EQ(gFxWeather.levelB, 0);
    EXPECT_EQ(GetGlobalByteVar(kFxWeatherBVariable), 0);
    // Makes the byte disagree with a level that is already 0, to show that the op writes the byte
    // even when the level does not change.
    SetGlobalByteVar(kFxWeatherBVariable, 1);
    Run(object, Op(8, 0));
    EXPECT_EQ(GetGlobalByteVar(kFxWeatherBVariable), 0) << "level 0 with weather B off still clears it";
    Run(object, Op(7, 100));
    EXPECT_EQ(gFxWeather.levelA, 1024);
    gFxWeather = FxWeatherLevels{};
}

TEST_F(EffectsFromData, StopAndKillOpsFindTheirTarget) {
    ArenaObject object(Spec({Row(1.0f, -1)}));
    FxEmitterRow& row = object.Tables()->emitters.Get()[0];
    // Ops 21 and 24 pick effects by this id, given in their a1. It has to be in the row before
    // Run, because the emitter is created from the row.
    row.effectId = 5;
    FXInstance* e = Run(object, Op(3));
    ASSERT_NE(e, nullptr);
    // a2 = 1 targets link slot 2, which is empty. With the same missing target op 21 gives up,
    // while op 24 widens to all instances.
    Run(object, Op(21, 5, 1));
    EXPECT_FALSE(e->kind & FX_KIND_ENDING) << "op 21 without link slot 2 does nothing";
    Run(object, Op(24, 5, 1));
    EXPECT_TRUE(e->kind & FX_KIND_ENDING) << "op 24 then applies to every instance";
}

// For beam rows, marked by the last argument, target 3 takes two steps: owner.links[1] and then
// that instance's links[2]. A gap at either step gives null and does not fall back to the instance
// reached so far.
TEST_F(EffectsFromData, BeamRowsReachLinkSlotThreeOfLinkSlotTwo) {
    Instance second, third;
    owner.links[1] = &second;
    second.links[2] = &third;
    EXPECT_EQ(FX_RedirectTarget(&owner, 3, true), &third);
    EXPECT_EQ(FX_RedirectTarget(&owner, 3, false), &second) << "other kinds take link slot 2";
    second.links[2] = nullptr;
    EXPECT_EQ(FX_RedirectTarget(&owner, 3, true), nullptr);
    owner.links[1] = nullptr;
    EXPECT_EQ(FX_RedirectTarget(&owner, 3, true), nullptr) << "no link slot 2";
}

// Angles go from degrees to 4096 units a turn: 90 becomes 1024 and -45 becomes -512. Model
// rotations are wrapped to within a turn, so 450 gives the same 1024 as 90.
TEST_F(EffectsFromData, RowsGiveModelSpinAndBoneSettingsAndOp32ItsBone) {
    FxEmitterRow row = Row(1.0f, -1);
    row.modelRotation[0] = 90.0f;
    row.modelRotation[1] = -45.0f;
    row.modelRotation[2] = 450.0f;   // a turn and a quarter: the quarter
    row.modelScales[0] = 0.5f;
    row.modelScales[1] = 2.0f;
    row.spin[0] = 45.0f;
    row.spin[1] = 90.0f;
    row.bone = 6;
    FxEmitterRow scaled = row;
    scaled.spin[2] = 1.0f;           // an axis mode: a fiftieth
    // The division by 50 uses the full 450 degrees. Wrapped to 90 first, the spin would be 1.8
    // degrees or 20 units instead of 102.
    scaled.spin[0] = 450.0f;
    ArenaObject object(Spec({row, scaled}));
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->modelRotation[0], 1024);
    EXPECT_EQ(e->modelRotation[1], -512);
    EXPECT_EQ(e->modelRotation[2], 1024);
    EXPECT_FLOAT_EQ(e->modelScales[0], 0.5f);
    EXPECT_FLOAT_EQ(e->modelScales[1], 2.0f);
    EXPECT_EQ(e->spin, 512);
    EXPECT_EQ(e->spinVariation, 1024);
    EXPECT_EQ(e->modelBone, 6);
    e = Emitter(object, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->spin, 102) << "450 / 50 = 9 degrees";
    // Op 32: the row's default segments, the bone from a2's low byte.
    e = static_cast<FXEmitter*>(Run(object, Op(32, 0, 0x1203)));
    ASSERT_NE(e, nullptr);
    // The low byte of 0x1203 replaces the bone 6 that the row itself asks for.
    EXPECT_EQ(e->modelBone, 3);
    EXPECT_EQ(Run(object, Op(32, 2, 0x1203)), nullptr) << "past the rows";
}

// A row with model particles takes its model from the object's model list;
// a slot past the list, or a row without model particles, takes none.
TEST_F(EffectsFromData, ModelParticleRowsTakeTheModelOfTheirSlot) {
    const struct {
        uint8_t flagsA;
        uint8_t slot;
        int32_t model;   // index into the object's list; -1 none
    } cases[] = {
        {kFxRowEnabled | 0x80, 1, 1},
        {kFxRowEnabled | 0x80, 0, 0},
        {kFxRowEnabled | 0x80, 2, -1},     // past the two models
        {kFxRowEnabled | 0x80, 255, -1},
        {kFxRowEnabled, 1, -1},            // no model particles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.slot));
        FxEmitterRow row = Row(1.0f, -1);
        row.flagsA = c.flagsA;
        row.modelSlot = c.slot;
        datagen::ObjectDefinitionSpec spec = Spec({row});
        spec.modelRecords = {datagen::ObjectModelSpec{}, datagen::ObjectModelSpec{}};
        spec.modelSlots = {0, 1};
        ArenaObject object(spec);
        FXEmitter* e = Emitter(object, 0);
        ASSERT_NE(e, nullptr);
        // The flag follows the row alone. A row with a slot past the list still makes an emitter
        // marked for model particles, only with a null model.
        EXPECT_EQ((e->particleFlags & kEmitterModelParticles) != 0, (c.flagsA & 0x80) != 0);
        // Compares addresses within the object's own model list, so a copy of the right model
        // would not pass.
        const void* expected = c.model < 0 ? nullptr : object.Definition()->models.Get()[c.model].Get();
        EXPECT_EQ(e->model, expected);
        if (c.model >= 0) EXPECT_NE(e->model, nullptr);
        FX_FreeInstance(e, nullptr);
    }
}

// Records the latest hook call. The starting values of null and -1 differ from what the test
// expects, so a hook that never ran cannot look like a match.
struct ChildCall {
    Instance* owner = nullptr;
    int32_t slot = -1;
    int32_t animation = -1;
    int32_t count = 0;
};
ChildCall g_childCall;

// Op 35 hands its slot and animation to the object layer's hook, unless the
// owner takes no effects from rows (first flag word bit 0x80000).
TEST_F(EffectsFromData, ChildObjectOpsGoToTheObjectLayer) {
    ArenaObject object(Spec({Row(1.0f, -1)}));
    EXPECT_EQ(Run(object, Op(35, 2, 7)), nullptr) << "no hook: nothing";
    // The hook is a lambda without captures, so it reports through a global. It overwrites the
    // arguments but carries the count on, which lets the last check see that no second call came.
    FX_SetChildObjectHook([](Instance* owner, int32_t slot, int32_t animation) -> Instance* {
        g_childCall = ChildCall{owner, slot, animation, g_childCall.count + 1};
        return nullptr;
    });
    g_childCall = ChildCall{};
    EXPECT_EQ(Run(object, Op(35, 2, 7)), nullptr) << "the child is no effect";
    EXPECT_EQ(g_childCall.count, 1);
    EXPECT_EQ(g_childCall.owner, &owner);
    EXPECT_EQ(g_childCall.slot, 2);
    EXPECT_EQ(g_childCall.animation, 7);
    owner.flags |= kInstanceFlagIgnoreFade;
    Run(object, Op(35, 1, 1));
    EXPECT_EQ(g_childCall.count, 1) << "bit 0x80000: no child";
    owner.flags &= ~kInstanceFlagIgnoreFade;
    // The hook is global and would otherwise go on into later tests.
    FX_SetChildObjectHook(nullptr);
}

TEST_F(EffectsFromData, RowsWithARigKeyShareTheRigOfTheirTargetAndKey) {
    ParticleSystem& system = GetParticleSystem();
    // This particle system is shared by the process and the fixture does not reset it, so rigs
    // taken earlier could upset the use counts.
    system.Reset();
    FxEmitterRow keyed = Row(1.0f, -1);
    keyed.lightRigKey = 7;
    FxEmitterRow other = keyed;
    other.lightRigKey = 8;
    ArenaObject object(Spec({keyed, other, Row(1.0f, -1)}));
    FXEmitter* a = Emitter(object, 0);
    FXEmitter* b = Emitter(object, 0);
    FXEmitter* c = Emitter(object, 1);
    ASSERT_TRUE(a && b && c);
    ASSERT_NE(a->lightingRig, kParticleNoRig);
    EXPECT_EQ(a->lightingRig, b->lightingRig) << "one rig for one owner and key";
    EXPECT_NE(c->lightingRig, a->lightingRig);
    // One use for each of a and b. The rig of c, with key 8, is counted separately.
    EXPECT_EQ(system.chainNodes[a->lightingRig].useCount, 2);
    EXPECT_EQ(system.chainNodes[c->lightingRig].useCount, 1);
    EXPECT_EQ(Emitter(object, 2)->lightingRig, kParticleNoRig) << "key 0: no rig";
    // Another owner with the same key has a rig of its own.
    Instance second;
    second.serial = 3;
    second.boneCountOverride = 8;
    second.boneMatrices = second.prevBoneMatrices = bones;
    auto* d = static_cast<FXEmitter*>(
        FXInstance::CreateEmitterFromRow(&second, &object.entry, nullptr, 0, 0, 0, 0, nullptr, 0, 0, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->lightingRig, a->lightingRig);
    // Freeing a holder gives its use back.
    const uint8_t rig = a->lightingRig;
    FX_FreeInstance(a, nullptr);
    EXPECT_EQ(system.chainNodes[rig].useCount, 1);
    // With every rig taken, none is left: 255.
    system.Reset();
    // free refers to the list head itself, so each step takes the first node off the list, and the
    // loop ends with the head null and no rig to hand out.
    for (FxNode*& free = system.freeChainNodes; free != nullptr;) free = free->next;
    EXPECT_EQ(Emitter(object, 1)->lightingRig, kParticleNoRig);
    FreeActiveEffects();
    // Brings back the free rigs drained above, for later users of the shared system.
    system.Reset();
}

// Segments 1 and 2 lie at x = 100 and 200. From (-1000, 0, 0) they are in line with the viewer and
// seem to have no length, so the floor applies: 1.5 * 1/4 = 0.375. From (150, 1000, 0) they are
// seen side on, at full length, and the rate stays 1.5.
TEST_F(EffectsFromData, ADistanceRateRowScalesItsStartRateOnceByHowLongItsSegmentsLook) {
    FxEmitterRow row = Row(3.0f, -1);   // 1.5 a half-tick
    row.shape = 7;
    row.segmentA = 1;
    row.segmentB = 2;                   // 100 units apart along x
    row.distanceUnit = 0.2f;            // 51 / 255
    // A negative floor is stored in an unsigned byte and stands for a fraction, so -4 means 1/4.
    row.distanceFloor = static_cast<uint8_t>(-4);   // a quarter at least
    row.distanceRateMode = 1;
    FxEmitterRow plain = row;
    plain.distanceRateMode = 0;
    ArenaObject object(Spec({row, plain}));
    Instance viewer;
    // Does what Emitter does, but fills the last argument, the instance that the segments are
    // looked at from.
    auto make = [&](int32_t r, const Instance* other) {
        return static_cast<FXEmitter*>(
            FXInstance::CreateEmitterFromRow(&owner, &object.entry, nullptr, r, 0, 0, 0, nullptr, 0, 0, other));
    };
    const struct {
        qel::Vector3 at;
        int32_t row;
        float rate;
        const char* what;
    } cases[] = {
        {qel::Vector3(-1000.0f, 0.0f, 0.0f), 0, 0.375f, "seen end on: the floor"},
        {qel::Vector3(150.0f, 1000.0f, 0.0f), 0, 1.5f, "seen across: the full rate"},
        {qel::Vector3(-1000.0f, 0.0f, 0.0f), 1, 1.5f, "no distance-rate mode"},
    };
    for (const auto& c : cases) {
        viewer.position = c.at;
        FXEmitter* e = make(c.row, &viewer);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_FLOAT_EQ(e->rate, c.rate) << c.what;
    }
    EXPECT_FLOAT_EQ(make(0, nullptr)->rate, 1.5f) << "no other instance to look from";
}

TEST_F(EffectsFromData, TextureListsAreTakenOnlyInsideTheObjectsData) {
    FxEmitterRow row = Row(1.0f, -1);
    row.textureFrames = 3;
    row.textureAnim145[0] = 1;          // from the second frame
    row.textureAnim176[0] = 4;          // ticks a frame
    row.textureAnim176[1] = 0;          // every particle (0 as 1)
    row.textureAnim176[2] = 2;          // two sequences
    datagen::ObjectDefinitionSpec spec = Spec({row});
    auto words = [](std::vector<uint32_t> w) {
        std::vector<uint8_t> out(w.size() * 4);
        std::memcpy(out.data(), w.data(), out.size());
        return out;
    };
    datagen::ObjectDefinitionSpec::EffectTables::RowList frames;
    // Names the field of the row that is to refer to this list; the object writer stores the bytes
    // and makes the reference.
    frames.at = offsetof(FxEmitterRow, frameList);
    frames.bytes = words({10, 11, 12, 13});
    spec.effects->emitterLists.push_back(frames);
    ArenaObject object(spec);
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->frameList, nullptr);
    EXPECT_EQ(e->frameList[1], 11u);
    EXPECT_EQ(e->startFrame, 1);
    EXPECT_EQ(e->frameCount, 3);
    EXPECT_EQ(e->frameRate, 4);
    // The row's interval of 0 comes out as 1.
    EXPECT_EQ(e->frameInterval, 1);
    EXPECT_EQ(e->sequences, nullptr) << "no sequence table";
    // A list whose frames would run past the object's data is none.
    FxEmitterRow& stored = object.Tables()->emitters.Get()[0];
    // References are arena offsets, so the object's end is turned into one as well, and the lists
    // below are placed by their distance from it.
    const uint32_t end = qel::ArenaOffsetOf(object.bytes + object.size);
    // Leaves room for 8 bytes, or two frame numbers, while the row's three frames need 12.
    stored.frameList = qel::Ref32<uint32_t>::FromOffset(end - 8);
    EXPECT_EQ(Emitter(object, 0)->frameList, nullptr);
    stored.frameList = qel::Ref32<uint32_t>::FromOffset(end + 64);
    EXPECT_EQ(Emitter(object, 0)->frameList, nullptr);
    // Sequence records inside the data whose own frames lie outside it are
    // refused as a whole table.
    stored.sequenceTable = qel::Ref32<FxFrameSequence>::FromOffset(end - 16);
    // Borrows the object's last 16 bytes for two 8-byte records. Their old contents are saved and
    // put back at the end of the test.
    auto* records = reinterpret_cast<FxFrameSequence*>(object.bytes + object.size - 16);
    const FxFrameSequence saved[2] = {records[0], records[1]};
    records[0] = FxFrameSequence{qel::Ref32<uint32_t>::FromOffset(end - 16), 1, 2, 0, 0};
    // Two frames of 4 bytes starting 4 bytes before the end run 4 bytes over. Cutting frameCount
    // to 1 makes the list end exactly at the data's end, which is accepted.
    records[1] = FxFrameSequence{qel::Ref32<uint32_t>::FromOffset(end - 4), 2, 2, 0, 0};
    e = Emitter(object, 0);
    EXPECT_EQ(e->sequences, nullptr) << "the second sequence runs past the data";
    records[1].frameCount = 1;
    e = Emitter(object, 0);
    EXPECT_EQ(e->sequences, &records[0]);
    EXPECT_EQ(e->sequenceCount, 2);
    stored.sequenceTable = qel::Ref32<FxFrameSequence>::FromOffset(end - 8);
    EXPECT_EQ(Emitter(object, 0)->sequences, nullptr) << "two records do not fit in 8 bytes";
    // Emitters hold pointers to the records, so they are freed before the old bytes return.
    FreeActiveEffects();
    records[0] = saved[0];
    records[1] = saved[1];
}

TEST_F(EffectsFromData, ModelPartAndWeatherEventOpsSetTheirStates) {
    ArenaObject object(Spec({}));
    owner.partMasks[0] = 0x1;
    // Op 23 counts parts from 1, so a1 = 3 means bit 2, or 0x4, and 0x1 becomes 0x5.
    EXPECT_EQ(Run(object, Op(23, 3, 0)), nullptr);
    EXPECT_EQ(owner.partMasks[0], 0x5u) << "a2 0 sets bit a1 - 1";
    Run(object, Op(23, 1, 1));
    EXPECT_EQ(owner.partMasks[0], 0x4u) << "a2 nonzero clears it";
    Run(object, Op(23, 40, 0));
    // Part 40 is bit 39, which falls in the second 32-bit word as bit 7, or 0x80.
    EXPECT_EQ(owner.partMasks[1], 0x80u);
    Run(object, Op(23, 0, 0));
    Run(object, Op(23, 200, 0));
    EXPECT_EQ(owner.partMasks[0], 0x4u) << "a1 0 and bits past the mask change nothing";
    EXPECT_EQ(owner.partMasks[3], 0u);

    // Static so that the captureless hook can reach it, and set to 0 separately so that running
    // the test again in one process starts from 0.
    static int32_t restarts = 0;
    restarts = 0;
    const GlobalEffectAmbienceHooks saved = GLOBALEFFECT_GetAmbienceHooks();
    // Starts from a copy of the current hooks, so the others stay in place while one is swapped.
    GlobalEffectAmbienceHooks hooks = saved;
    hooks.restartFlash = [] { ++restarts; };
    GLOBALEFFECT_SetAmbienceHooks(hooks);
    const FxEffectInstruction in = Op(30);
    EXPECT_EQ(Run(object, in), nullptr);
    EXPECT_EQ(restarts, 1);
    // Called directly because Run passes 0 for enabled-only, the sixth argument, and this check
    // needs 1.
    FX_RunObjectInstruction(&owner, &object.entry, nullptr, &in, nullptr, 1, 255, 0, 0, 0, nullptr);
    EXPECT_EQ(restarts, 1) << "not with enabled-only";
    GLOBALEFFECT_SetAmbienceHooks(saved);
}

// ---- Timelines ----

class Timelines : public EffectsFromData {
protected:
    static constexpr uint32_t kId = 0x321;
    void SetUp() override {
        EffectsFromData::SetUp();
        // Has to come before the install call below, which replaces these hooks.
        saved = INSTANCE_GetEventHooks();
        FX_InstallInstructionHooks();
        system = std::make_unique<ParticleSystem>();
        // Each Pass moves a timeline on by ten steps, so events at 0 and 5 play in the first pass
        // and one at 15 in the second.
        system->wholeSteps = 10;
    }
    void TearDown() override {
        // Effects go first, because a timeline reads its events from the data that the store is
        // about to release.
        EffectsFromData::TearDown();
        DTP_ClearStore();
        INSTANCE_SetEventHooks(saved);
    }
    // A loaded effect definition with an event list running op 3 (emitter
    // row 0) at each of `times`, with or without its end word.
    void Load(const std::vector<int16_t>& times, bool ended = true) {
        std::vector<uint16_t> words = {0, 0, 0, 0};   // the definition: no tables of its own
        for (int16_t t : times) {
            const std::vector<uint16_t> entry = datagen::BirthEffectEvent(Op(3));
            words.insert(words.end(), entry.begin(), entry.end());
            // The second word of an entry is its time. The index is that of the entry just added
            // plus 1, which is word 5 for the first entry after the four header words.
            words[words.size() - entry.size() + 1] = static_cast<uint16_t>(t);
        }
        if (ended) words.push_back(kEventListEnd);
        const uint32_t size = static_cast<uint32_t>(words.size() * 2);
        DTPDataSection section;
        bool skip = false;
        ASSERT_EQ(section.StartTypedResource(kId, 0x30, 0, size, &skip), static_cast<int32_t>(kId));
        section.HandleResourceData(kId, words.data(), size, 0);
        auto* data = static_cast<uint8_t*>(DTP_GetLoadedData(kId));
        // The data may not be visible until its section is reported as loaded, so that step is
        // made here when needed.
        if (data == nullptr) {
            section.HandleResourceLoaded(kId, ResSectionRecord{});
            data = static_cast<uint8_t*>(DTP_GetLoadedData(kId));
        }
        ASSERT_NE(data, nullptr);
        // The reference in bytes 4 to 7 is an arena offset and depends on where the data was
        // placed, so it can only be written after loading.
        const uint32_t events = qel::ArenaOffsetOf(data + 8);
        std::memcpy(data + 4, &events, 4);
    }
    void Pass() {
        // The exact comparison passes over emitters that the events add to this list, and over
        // timelines already marked as ending.
        for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
            if (e->kind == FX_KIND_TIMELINE) FX_UpdateTimeline(e, system.get(), nullptr);
    }
    InstanceEventHooks saved;
    std::unique_ptr<ParticleSystem> system;
};

TEST_F(Timelines, LoopsOnePlaysTwiceThenEnds) {
    ArenaObject object(Spec({Row(1.0f, 5)}));
    Load({0, 15});
    // The last argument counts repeats, so 1 means two plays; -1, in the tests below, repeats
    // without end.
    FXInstance* t = FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, kId, 0, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, FX_KIND_TIMELINE);
    EXPECT_EQ(t->endCountdown, -1);
    int32_t passes = 0;
    // The limit of 20 keeps a timeline that never ends from hanging the test. Pass updates
    // timelines only, so the emitters do not age and all four are still there to count.
    while (!(t->kind & FX_KIND_ENDING) && passes < 20) {
        Pass();
        ++passes;
    }
    EXPECT_EQ(LiveEmitters(), 4) << "two events in each of two plays";
    EXPECT_TRUE(t->kind & FX_KIND_ENDING);
    EXPECT_LT(passes, 20);
}

TEST_F(Timelines, EndlessTimelinesEndOnceFinished) {
    ArenaObject object(Spec({Row(1.0f, 5)}));
    Load({0});
    FXInstance* t = FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, kId, 0, 0, -1);
    ASSERT_NE(t, nullptr);
    for (int32_t k = 0; k < 10; ++k) Pass();
    EXPECT_FALSE(t->kind & FX_KIND_ENDING);
    // Finish lets the timeline stop instead of repeating; the end is only expected within the next
    // three passes, not at once.
    t->Finish();
    for (int32_t k = 0; k < 3; ++k) Pass();
    EXPECT_TRUE(t->kind & FX_KIND_ENDING);
}

TEST_F(Timelines, AStoppedOwnerEndsItsTimeline) {
    ArenaObject object(Spec({Row(1.0f, 5)}));
    Load({0, 500});
    FXInstance* t = FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, kId, 0, 0, -1);
    ASSERT_NE(t, nullptr);
    // Comes before the first Pass. The ending bit then makes Pass skip the timeline, so not even
    // the event at time 0 plays.
    StopObjectEffects(&owner);
    EXPECT_TRUE(t->kind & FX_KIND_ENDING);
    Pass();
    EXPECT_EQ(LiveEmitters(), 0) << "an ending timeline plays nothing";
}

TEST_F(Timelines, AListWithoutItsEndStopsAtTheEndOfItsData) {
    ArenaObject object(Spec({Row(1.0f, 5)}));
    Load({0, 5}, false);
    FXInstance* t = FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, kId);
    ASSERT_NE(t, nullptr);
    Pass();
    EXPECT_EQ(LiveEmitters(), 2);
    // The first pass played both events. This one meets the end of the data where the end word
    // would be, and ends the timeline there.
    Pass();
    EXPECT_TRUE(t->kind & FX_KIND_ENDING);
}

TEST_F(Timelines, NothingStartsWithoutALoadedDefinitionOrTables) {
    ArenaObject object(Spec({Row(1.0f, 5)}));
    EXPECT_EQ(FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, kId), nullptr) << "not loaded";
    Load({0});
    EXPECT_EQ(FXInstance::CreateFromDtp(&owner, &object.entry, nullptr, 0), nullptr) << "id 0";
    // The loaded definition has no tables of its own, so without an object entry there are no rows
    // for its events to use.
    EXPECT_EQ(FXInstance::CreateFromDtp(&owner, nullptr, nullptr, kId), nullptr) << "no tables";
    // Op 50 takes the definition id in a1. The instruction is static because its address has to
    // stay valid after the lambda returns.
    FXInstance* t = FX_RunObjectInstruction(&owner, &object.entry, nullptr, [] {
        static FxEffectInstruction in{50, 0, 0, 0, 0, 0.0f};
        in.a1 = static_cast<uint16_t>(kId);
        return &in;
    }(), nullptr, 0, 255, 0, 0, 0, nullptr);
    ASSERT_NE(t, nullptr) << "op 50 starts it";
    EXPECT_EQ(t->definitionId, kId);
}

TEST_F(Timelines, ObjectEventListsRunTheirEffectInstructions) {
    datagen::ObjectDefinitionSpec spec = Spec({Row(1.0f, -1)});
    spec.events = datagen::BirthEffectEvent(Op(3, 0, 2));
    // A short class-1 entry (one extra word): its missing arguments read 0.
    const std::vector<uint16_t> shortEntry = {static_cast<uint16_t>(0x1000 | kEventClassEffect), 0, 0, 0, 3, 0};
    spec.events.insert(spec.events.end(), shortEntry.begin(), shortEntry.end());
    ArenaObject object(spec);
    owner.object = &object.entry;
    INSTANCE_RunEventInstructions(&owner, &object.entry, 0, 0, nullptr, nullptr);
    ASSERT_EQ(LiveEmitters(), 2);
    std::vector<int16_t> segments;
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        segments.push_back(static_cast<FXEmitter*>(e)->segmentA);
    // Sorted so that the check does not depend on the order in which effects are linked into the
    // list.
    std::sort(segments.begin(), segments.end());
    EXPECT_EQ(segments, (std::vector<int16_t>{0, 2}));
    // The object is destroyed at the end of this test while owner lives on in the fixture, so the
    // pointer is dropped.
    owner.object = nullptr;
}

// Sets up two pads with one player in range and one out of it, and a parsed effect library as the
// default.
class RumbleOps : public EffectsFromData {
protected:
    void SetUp() override {
        EffectsFromData::SetUp();
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
        std::string why;
        ASSERT_TRUE(padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &library.effects, &why));
        savedLibrary = gDefaultPadshockLibrary;
        gDefaultPadshockLibrary = &library;
        near.position = qel::Vector3(1000.0f, 0.0f, 0.0f);   // fall-off 1 - 1e6 / 9988760
        far.position = qel::Vector3(5000.0f, 0.0f, 0.0f);    // out of range
        s_players = {FxRumblePlayer{&near, 0}, FxRumblePlayer{&far, 1}};
        // This hook is a plain function without captures, which is why the player list it copies
        // from is static.
        gFxActivePlayers = [](FxRumblePlayer out[kFxRumblePlayers]) {
            for (size_t i = 0; i < s_players.size(); ++i) out[i] = s_players[i];
            return static_cast<int32_t>(s_players.size());
        };
    }
    void TearDown() override {
        gFxActivePlayers = nullptr;
        // The library is a member of the fixture and dies with it, so the global pointer must not
        // be left on it.
        gDefaultPadshockLibrary = savedLibrary;
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        EffectsFromData::TearDown();
    }
    // Counts the slots in use on one pad. A slot playing at scale 0 counts as well, which is why a
    // far player still shows an effect.
    static int32_t Playing(int32_t pad) {
        int32_t n = 0;
        for (const PadshockSlot& slot : gRumble[pad].slots) n += slot.active ? 1 : 0;
        return n;
    }
    static inline std::vector<FxRumblePlayer> s_players;
    PadshockLibrary library;
    PadshockLibrary* savedLibrary = nullptr;
    Instance near, far;
};

TEST_F(RumbleOps, NamedEffectsAndShocksReachThePadsByDistanceOrTheTargetPlayer) {
    // The effect's name lies in the object's data (in an uncounted table).
    datagen::ObjectDefinitionSpec spec = Spec({});
    // Borrows the spread table to hold the text, terminator included. Its reference then gives the
    // arena offset of the name.
    spec.effects->rowTables[kFxRowSpread - 1] = {'H', 'i', 't', 0};
    ArenaObject object(spec);
    const uint32_t name = object.Tables()->spreads.Offset();
    // The 32-bit offset is split, low half in a2 and high half in a3. The rate goes into a4 as raw
    // float bits and the strength into a5.
    FxEffectInstruction play = Op(13, 0, static_cast<uint16_t>(name), static_cast<uint16_t>(name >> 16));
    const float rate = 2.0f, strength = 0.5f;
    std::memcpy(&play.a4, &rate, 4);
    play.a5 = strength;
    EXPECT_EQ(Run(object, play), nullptr);
    ASSERT_EQ(Playing(0), 1);
    EXPECT_EQ(Playing(1), 1) << "every active player, scaled by the fall-off";
    EXPECT_FLOAT_EQ(gRumble[0].slots[0].rate, 2.0f);
    // The near player is 1000 units away, so the fall-off is about 0.9 and the scale about 0.45.
    EXPECT_NEAR(gRumble[0].slots[0].scale, 0.5f * (1.0f - 1e6f / kFxRumbleRangeSq), 1e-5f);
    EXPECT_FLOAT_EQ(gRumble[1].slots[0].scale, 0.0f);
    // A name outside the object's data plays nothing.
    FxEffectInstruction stray = play;
    // Offset 4 lies outside this object, so the name is refused and the slot count on pad 0 stays
    // as it was.
    stray.a2 = 4;
    stray.a3 = 0;
    Run(object, stray);
    EXPECT_EQ(Playing(0), 1);
    // With a1 and a live target player (link slot 1): that player's pad only.
    owner.links[0] = &far;
    play.a1 = 1;
    Run(object, play);
    EXPECT_EQ(Playing(1), 2);
    EXPECT_EQ(Playing(0), 1);
    // The second slot of the pad: the first still holds the effect played earlier at scale 0.
    EXPECT_FLOAT_EQ(gRumble[1].slots[1].scale, 0.5f) << "no fall-off on the target";

    // Shock 0 for 60 frames: within range only, or on the target.
    Run(object, Op(14, 1, 60, 0));
    // 60 frames come out as 2 seconds, so durations are counted at 30 frames a second. For ops 14
    // to 16 it is a3 that selects the target player.
    EXPECT_FLOAT_EQ(gRumble[0].shock0Duration, 2.0f);
    EXPECT_FLOAT_EQ(gRumble[0].shock0On, 1.0f);
    EXPECT_FLOAT_EQ(gRumble[1].shock0Duration, 0.0f);
    Run(object, Op(14, 0, 30, 1));
    EXPECT_FLOAT_EQ(gRumble[1].shock0Duration, 1.0f);
    // Shock 1: strength by the fall-off, skipped at 0; op 16 fades the target too.
    Run(object, Op(15, 200, 30, 0));
    EXPECT_GT(gRumble[0].shock1Strength, 0.0f);
    EXPECT_FLOAT_EQ(gRumble[1].shock1Duration, 0.0f) << "out of range: skipped";
    Run(object, Op(15, 200, 30, 1));
    EXPECT_FLOAT_EQ(gRumble[1].shock1Duration, 1.0f) << "the target at full strength";
    // Clears the 1.0 left by the previous op, so that the zero below can only mean that op 16
    // skipped this pad.
    gRumble[1] = RumbleRecord{};
    Run(object, Op(16, 200, 30, 1));
    EXPECT_FLOAT_EQ(gRumble[1].shock1Duration, 0.0f) << "op 16's fall-off leaves nothing for a far target";
}

// The emitter keeps the object's entry and a slot number rather than a model pointer. The model is
// looked up from the two when needed, and a null entry or a slot past the list gives null.
TEST_F(EffectsFromData, SurfaceShapeRowsFindTheirModelInTheObjectsList) {
    FxEmitterRow row = Row(1.0f, -1);
    row.shape = 5;
    row.surfaceModel = 0xF1;   // the high bits are not the slot's
    datagen::ObjectDefinitionSpec spec = Spec({row});
    spec.modelRecords = {datagen::ObjectModelSpec{}, datagen::ObjectModelSpec{}};
    spec.modelSlots = {0, 1};
    ArenaObject object(spec);
    FXEmitter* e = Emitter(object, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->effectData, &object.entry);
    EXPECT_EQ(e->shapeModel, 1);
    EXPECT_EQ(FX_ObjectModelOfSlot(e->effectData, e->shapeModel), object.Definition()->models.Get()[1].Get());
    EXPECT_EQ(FX_ObjectModelOfSlot(e->effectData, 2), nullptr) << "past the list";
    EXPECT_EQ(FX_ObjectModelOfSlot(nullptr, 0), nullptr);
    FX_FreeInstance(e, nullptr);
}

TEST_F(EffectsFromData, MappedFadeAndSpreadRowsFadeTheInstanceAndStartASpread) {
    // Lays out the bytes of one fade row in order, so that it can be copied into the table as it
    // stands.
    struct FadeRowBytes {
        int16_t start, target, ticks, partBit;
        uint8_t tint[3];
        int8_t state;
    };
    const FadeRowBytes fade = {0, 2048, 4, 0, {1, 2, 3}, 3};
    FxSpreadRow spread;
    std::memset(&spread, 0, sizeof spread);
    spread.decrement = 64;
    spread.startVertex = 0;
    spread.spreadType = 16;
    std::memset(spread.endBits, 255, sizeof spread.endBits);
    datagen::ObjectDefinitionSpec spec = Spec({Row(1.0f, -1)});
    auto& tables = spec.effects->rowTables;
    tables[kFxRowFade - 1].resize(sizeof fade);
    std::memcpy(tables[kFxRowFade - 1].data(), &fade, sizeof fade);
    tables[kFxRowSpread - 1].resize(sizeof spread);
    std::memcpy(tables[kFxRowSpread - 1].data(), &spread, sizeof spread);
    // Keys 3 and 4 lead to row 0 of the fade and spread tables. Key 5 names fade row 255, which is
    // not there.
    spec.effects->map = {FxInstructionMapEntry{3, kFxRowFade, 0, 0}, FxInstructionMapEntry{4, kFxRowSpread, 0, 0},
                         FxInstructionMapEntry{5, kFxRowFade, 255, 0}};
    ArenaObject object(spec);

    EXPECT_EQ(Run(object, Op(47, 3)), nullptr) << "a fade makes no effect";
    EXPECT_FLOAT_EQ(owner.fadeTarget, 0.5f);
    // 2048 out of 4096 is a target of 0.5, and reaching it from 0 in 4 ticks takes 0.125 a tick.
    EXPECT_FLOAT_EQ(owner.fadeRate, 0.125f);
    // Set to a value that no successful fade here would leave, so the next two checks can see
    // whether one ran.
    owner.fadeTarget = 0.0f;
    Run(object, Op(47, 5));
    EXPECT_FLOAT_EQ(owner.fadeTarget, 0.0f) << "a row past the table fades nothing";
    owner.flags |= kInstanceFlagIgnoreFade;
    Run(object, Op(47, 3));
    EXPECT_FLOAT_EQ(owner.fadeTarget, 0.0f) << "an instance that ignores fades keeps its own";

    // A spread needs the owner's vertex data.
    EXPECT_EQ(Run(object, Op(47, 4)), nullptr) << "no vertex data";
    // A single triangle is enough to start a spread. The data is static because the source below
    // hands out a pointer to it and cannot capture.
    static const SpreadVertex vertices[3] = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 10, 0, 0, 0}};
    static const SpreadTriangle triangle = {0, 1, 2, 0};
    static SpreadMesh mesh;
    mesh.vertexCount = 3;
    mesh.vertices = vertices;
    mesh.triangleCount = 1;
    mesh.triangles = &triangle;
    FX_SetSpreadMeshSource([](const Instance*) -> const SpreadMesh* { return &mesh; });
    FXInstance* made = Run(object, Op(47, 4));
    // Taken out before the ASSERT, which would otherwise leave the test early with the global
    // source still set.
    FX_SetSpreadMeshSource(nullptr);
    ASSERT_NE(made, nullptr);
    // The ending bit is masked out, so the check holds whether or not the spread is already marked
    // as ending.
    EXPECT_EQ(made->kind & ~FX_KIND_ENDING, FX_KIND_MODEL_SPREAD);
    EXPECT_EQ(owner.spreadType, 16);
}

}  // namespace
