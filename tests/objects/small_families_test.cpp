// The collectable holder, the animated prop, the reaper, the steered object,
// the timed fade object and the navigation mover on their family rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "../instance/instance_test_support.h"
#include "objects/small/collectable_holder.h"
#include "objects/small/nav_mover.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "objects/small/small_families.h"
#include "objects/small/spawner.h"
#include "objects/small/spring_object.h"
#include "instance/model/bone_motion.h"
#include "anim/anim_component.h"
#include "objects/family/object_anim.h"

namespace {

// Whatever a family record refers to lies inside this one allocation, because entry.objectData and
// entry.dataSize describe the whole block. Tests that shrink dataSize or enlarge a count rely on
// that to put rows outside the object. It is cleared with memset, so a field a test does not set
// reads as zero.
struct Layout {
    ObjectDefinition def;
    ObjectDefinitionBlock block;
    alignas(8) uint8_t data[128];
    HolderStage stages[4];
    FadeKindRow kinds[2];
    // Holds either ObjectModels for the animated fixtures or SpringLayout for the springs, never
    // both in one test. A static_assert at each use checks that the structure fits.
    alignas(8) uint8_t extra[320];   // further arrays a family's record names
};

// One instance of a family born through the family setup from a small
// object whose family record is `data`.
class SmallFamilyTest : public ::testing::Test {
protected:
    Layout* l = nullptr;
    ObjectTrackerEntry entry;
    Instance instance;
    uint32_t savedClock = 0;

    void SetUp() override {
        // The instance points into this block from here on, so the block has to stay allocated
        // until the family has been torn down.
        l = static_cast<Layout*>(qel::GetDefaultAllocator()->Alloc(sizeof(Layout), qel::kMemTagMisc));
        std::memset(static_cast<void*>(l), 0, sizeof(Layout));
        l->def.block = qel::Ref32<ObjectDefinitionBlock>(&l->block);
        l->block.flags2 = 0x800;   // no animation
        entry.name = "holder";
        entry.objectData = l;
        entry.dataSize = sizeof(Layout);
        instance.serial = 9;
        instance.object = &entry;
        instance.objectData = l->data;
        savedClock = gGT.gameTimeMs;
        // A clock that is not zero lets a test tell a time stamped at birth from a field that was
        // merely left cleared.
        gGT.gameTimeMs = 10000;
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        // The family goes first, while the object data and the block it lies in still exist; the
        // memory is released after that.
        TearDownInstance();
        if (instance.extra != nullptr) qel::GetDefaultAllocator()->Free(instance.extra);
        qel::GetDefaultAllocator()->Free(l);
        gGT.gameTimeMs = savedClock;
    }
    // Tears down through the same setup call that made the family, told apart by the tearing-down
    // flag. The early return makes a second call harmless, which the derived fixtures need because
    // they call it before the base TearDown does. Clearing the marks and the flag leaves the
    // instance ready for another birth in the same test.
    void TearDownInstance() {
        if (!(instance.familyMarks & kFamilyMarkSetup)) return;
        instance.flags |= kInstanceFlagTearingDown;
        PHYSOBJ_SetupFamily(&instance, nullptr);
        instance.flags &= ~kInstanceFlagTearingDown;
        instance.familyMarks = 0;
    }
    template <class T>
    T& Data() {
        // Views the 128 data bytes as the record of the family being born. The type has to match
        // the id later given to Birth, since nothing here checks it.
        return *reinterpret_cast<T*>(l->data);
    }
    // Writes the family id and tag into the header at the start of the data, then runs the setup.
    // The other record fields have to be filled in before this call, because the birth works from
    // them.
    void Birth(uint16_t family) {
        auto& header = *reinterpret_cast<ObjectFamilyHeader*>(l->data);
        header.familyId = family;
        header.tag = kObjectFamilyTag;
        PHYSOBJ_SetupFamily(&instance, nullptr);
    }
    // Calls the handler directly, with no queue between, so a payload on the caller's stack lives
    // long enough. Depending on the message, the data is an address or a plain number.
    uintptr_t Post(int32_t id, uintptr_t data = 0) { return instance.messageHandler(&instance, id, data); }
};

// ---- collectable holder ----------------------------------------------------------------

// A holder attacker: families 15 and 28 always qualify.
struct Attacker {
    ObjectData data;
    Instance instance;
    // The instance points at this object's own data member, so a copied Attacker would still refer
    // to the record of the one it was copied from.
    Attacker() {
        data.familyId = 28;
        instance.objectData = &data;
    }
};

class HolderTest : public SmallFamilyTest {
protected:
    Attacker attacker;
    int32_t nextId = 100;

    // Fills the record so that nothing is shown or played unless a test asks for it: 255 stands
    // for no model and no animation. The stage count may be 0 to 4, the number of stages the
    // layout has room for. Fields not set here, such as the regeneration rate, keep what the test
    // last wrote, even over a second birth.
    void BirthHolder(uint16_t maxHealth, uint8_t holderFlags = 0, uint8_t stageCount = 2) {
        auto& d = Data<HolderObjectData>();
        d.maxHealth = maxHealth;
        d.holderFlags = holderFlags;
        d.openModel = d.closedModel = 255;
        d.openAnim = d.closeAnim = 255;
        for (HolderStage& s : l->stages) std::memset(&s, 255, sizeof s);
        d.stages = qel::Ref32<HolderStage>(l->stages);
        d.stageCount = stageCount;
        d.retaliationAmount = 5;
        Birth(kFamilyHolder);
        ASSERT_NE(HOLDER_Get(&instance), nullptr);
    }
    // Looks the record up at each use, so after a teardown and a new birth it reaches the new
    // record.
    HolderRecord& R() { return *HOLDER_Get(&instance); }
    // The id travels in one of the further words of the payload and is what marks a repeated hit;
    // -1 stands for no id.
    DamageMessageData Hit(float amount, int32_t id) {
        DamageMessageData d{};
        d.source = &attacker.instance;
        d.amount = amount;
        d.moreWords[kDamageEventIdWord] = id;
        return d;
    }
    void Damage(float amount, int32_t id) {
        DamageMessageData d = Hit(amount, id);
        Post(285, reinterpret_cast<uintptr_t>(&d));
    }
};

TEST_F(HolderTest, BornActiveAtFullHealthOnItsRow) {
    BirthHolder(10);
    EXPECT_EQ(R().state, kHolderActive);
    EXPECT_EQ(R().health, 10.0f);
    EXPECT_EQ(R().flags, kObjStateFlagsAtBirth);
    EXPECT_EQ(R().lastHitId, -1);
    EXPECT_EQ(R().lastHitCode1, -1);
    EXPECT_EQ(R().lastHitCode2, -1);
    EXPECT_EQ(instance.queryHandler(&instance, 1), 32u);
    // Maximum and current health are both 10 at this point, and the 5 that query 120 gives is the
    // retaliation amount set by BirthHolder.
    EXPECT_EQ(instance.queryHandler(&instance, 132), 10u);
    EXPECT_EQ(instance.queryHandler(&instance, 120), 5u);
    EXPECT_EQ(instance.queryHandler(&instance, 190), 1u);
    // Every hit counting one: the stage count (one fewer with the kept
    // broken model) less 0.01.
    TearDownInstance();
    // Three stages less the kept broken one give a maximum of 2 and a health of 1.99. Two hits of
    // one then reach -0.01 and break it; starting from a flat 2 they would stop at exactly 0,
    // which leaves a holder active.
    BirthHolder(10, kHolderCountHits | kHolderKeepBroken, 3);
    EXPECT_EQ(R().maxHealth, 2.0f);
    EXPECT_FLOAT_EQ(R().health, 1.99f);
    EXPECT_EQ(Data<HolderObjectData>().maxHealth, 10) << "the object data stays as loaded";
}

TEST_F(HolderTest, TheSameDamageIdAppliesOnce) {
    BirthHolder(10);
    Damage(3.0f, 7);
    // Had the repeat counted, the health would be 4 here; with id 7 dropped it is 10 - 3 = 7, and
    // the new id 8 then brings it to 4.
    Damage(3.0f, 7);
    EXPECT_EQ(R().health, 7.0f);
    Damage(3.0f, 8);
    EXPECT_EQ(R().health, 4.0f);
    // Hits without an id (-1) are never taken for repeats.
    Damage(1.0f, -1);
    // Two hits of 1 without an id both count: 4 - 2 = 2. This also shows that the -1 a holder is
    // born with in lastHitId does not swallow them.
    Damage(1.0f, -1);
    EXPECT_EQ(R().health, 2.0f);
    // A payload built without further words carries no id.
    DamageMessageData* built = DamageMessageData_Create(nullptr, nullptr, nullptr, &attacker.instance, nullptr, 0,
                                                        nullptr, nullptr, 1.0f, nullptr, nullptr);
    EXPECT_EQ(built->moreWords[kDamageEventIdWord], -1);
}

TEST_F(HolderTest, AHitEqualToTheHealthLeavesZeroAndTheNextBreaks) {
    BirthHolder(10);
    // Breaking needs health below zero, not at zero: 10 - 10 leaves 0 and an active holder, and
    // the next hit of 0.5 reaches -0.5 and breaks it.
    Damage(10.0f, 1);
    EXPECT_EQ(R().health, 0.0f);
    EXPECT_EQ(R().state, kHolderActive);
    EXPECT_EQ(R().hitFlags & kHolderHitBroken, 0u);
    Damage(0.5f, 2);
    EXPECT_EQ(R().state, kHolderBreaking);
    EXPECT_NE(R().hitFlags & kHolderHitBroken, 0u);
    EXPECT_EQ(instance.queryHandler(&instance, 204), 1u);
    // The break animation's end settles it broken; out of play without the
    // kept broken model.
    Post(21);
    EXPECT_EQ(R().state, kHolderBroken);
    HOLDER_Process(&instance);
    // Comparing the masked value with the mask itself demands both bits; a test for non-zero would
    // be content with one of them.
    EXPECT_EQ(instance.flags & 0x80000200u, 0x80000200u);
    EXPECT_NE(instance.flags2 & 0x200000u, 0u);
    EXPECT_EQ(instance.queryHandler(&instance, 98), 1u);
}

TEST_F(HolderTest, AttackersThatDoNotQualifyAreRefused) {
    BirthHolder(10);
    Attacker stranger;
    stranger.data.familyId = 3;
    DamageMessageData d = Hit(4.0f, 5);
    d.source = &stranger.instance;
    // A refused hit leaves the health alone but is still recorded in the hit flags, so a refusal
    // can be told from no hit at all.
    Post(285, reinterpret_cast<uintptr_t>(&d));
    EXPECT_EQ(R().health, 10.0f);
    EXPECT_NE(R().hitFlags & kHolderHitRejected, 0u);
    // A missing attacker is refused even with every mask bit set, and family 28 is accepted even
    // with none. The stranger of family 3 fails under the players mask as well as under the
    // holder's own cleared data.
    EXPECT_FALSE(HOLDER_AttackerQualifies(nullptr, -1));
    EXPECT_TRUE(HOLDER_AttackerQualifies(&attacker.instance, 0));
    EXPECT_FALSE(HOLDER_AttackerQualifies(&stranger.instance, kHolderAttackerPlayers));
}

TEST_F(HolderTest, AClosedHolderIgnoresDamageAndDoesNotRegenerate) {
    BirthHolder(10);
    // The holder reads its rate from the object data while running, so setting it after the birth
    // takes effect.
    Data<HolderObjectData>().regenPerSecond = 2;
    Damage(4.0f, 1);
    Post(307);
    EXPECT_EQ(R().state, kHolderClosed);
    EXPECT_EQ(instance.queryHandler(&instance, 194), 1u);
    // Were either rule broken the 6 would change: the hit would take 3 away, and one second at 2
    // per second would add 2.
    Damage(3.0f, 2);
    gGT.gameTimeMs += 1000;
    HOLDER_Process(&instance);
    EXPECT_EQ(R().health, 6.0f);
    // Open again it takes hits and heals at its rate.
    Post(306);
    EXPECT_EQ(R().state, kHolderActive);
    R().health = 6.0f;
    // Moving the regeneration time to now keeps the closed second out of the sum, so the next 500
    // ms alone account for the heal of 2 * 0.5 = 1.
    R().lastRegenTime = gGT.gameTimeMs;
    gGT.gameTimeMs += 500;
    HOLDER_Process(&instance);
    EXPECT_FLOAT_EQ(R().health, 7.0f);
    // Five seconds would add 10 to the 7; the result is held at the maximum of 10.
    gGT.gameTimeMs += 5000;
    HOLDER_Process(&instance);
    EXPECT_EQ(R().health, 10.0f) << "never past its maximum";
}

TEST_F(HolderTest, AChainedHitIsAnsweredOnceWhileItsBitsMoveUp) {
    BirthHolder(100);
    // The handler is a plain function pointer, so its lambda can capture nothing and has to record
    // into a static. Clearing it first keeps answers from an earlier run of this test out of the
    // counts.
    static std::vector<float> s_answers;
    s_answers.clear();
    Instance source;
    source.messageHandler = [](Instance*, int32_t id, uintptr_t data) -> uintptr_t {
        if (id == 285) s_answers.push_back(reinterpret_cast<const DamageMessageData*>(data)->amount);
        return 0;
    };
    // With the id -1 the repeat check on ids cannot be what drops the second and third post; the
    // bits in hitFlags have to do it.
    DamageMessageData chained = Hit(10.0f, -1);
    chained.source = &source;
    chained.moreWords[kDamageMarkerWord] = kDamageMarkerChained;
    const auto post = [&] { Post(285, reinterpret_cast<uintptr_t>(&chained)); };
    post();
    EXPECT_EQ(R().health, 90.0f);
    ASSERT_EQ(s_answers.size(), 1u);
    // The answer carries the holder's retaliation amount of 5, not the 10 that came in.
    EXPECT_EQ(s_answers[0], 5.0f);
    // The posts here and after one Process are both refused: the mark set by the hit is still
    // there, first in its own place and then one place up. Two more Process calls without a hit
    // push it out, and the next chained hit counts again, 90 to 80.
    post();   // same frame
    HOLDER_Process(&instance);
    post();   // the bit one place up
    EXPECT_EQ(R().health, 90.0f);
    EXPECT_EQ(s_answers.size(), 1u);
    HOLDER_Process(&instance);
    HOLDER_Process(&instance);
    EXPECT_EQ(R().hitFlags, 0u) << "both bits gone two frames later";
    post();
    EXPECT_EQ(R().health, 80.0f);
    EXPECT_EQ(s_answers.size(), 2u);
    // A chained hit (310) copies the payload with the chain amount and the
    // marker; the holder's own object name is left out.
    Data<HolderObjectData>().chainAmount = 3;
    // Two frames clear the marks of the last hit, so the message below is not refused as its
    // repeat.
    HOLDER_Process(&instance);
    HOLDER_Process(&instance);
    DamageMessageData plain = Hit(50.0f, 9);
    plain.source = &source;
    Post(310, reinterpret_cast<uintptr_t>(&plain));
    // The chain amount of 3 replaces the 50 of the payload: 80 - 3 = 77. The answer sent back
    // shows that the copy bears the chained marker.
    EXPECT_EQ(R().health, 77.0f);
    EXPECT_EQ(s_answers.size(), 3u);
    entry.name = "CollectableHolder";
    // The marks are cleared again first, so leftover bits cannot be the reason the health stays at
    // 77.
    HOLDER_Process(&instance);
    HOLDER_Process(&instance);
    Post(310, reinterpret_cast<uintptr_t>(&plain));
    EXPECT_EQ(R().health, 77.0f);
}

// Message 309 restores a holder only once its break has finished. Active, it keeps its 6 health;
// breaking, it stays breaking; after message 21 has settled it as broken, it returns active with
// full health at stage 0.
TEST_F(HolderTest, ResetOnlyOutsideBrokenStatesDoesNothing) {
    BirthHolder(10);
    Damage(4.0f, 1);
    Post(309);
    EXPECT_EQ(R().health, 6.0f);
    EXPECT_EQ(R().state, kHolderActive);
    Post(44);
    EXPECT_EQ(R().state, kHolderBreaking);
    Post(309);
    EXPECT_EQ(R().state, kHolderBreaking);
    Post(21);
    Post(309);
    EXPECT_EQ(R().state, kHolderActive);
    EXPECT_EQ(R().health, 10.0f);
    EXPECT_EQ(R().stage, 0);
}

TEST_F(HolderTest, SaveBlockRoundTripsClosedAndBroken) {
    BirthHolder(10);
    Damage(3.0f, 1);
    Post(307);
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(instance.queryHandler(&instance, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, 8);
    uint8_t copy[8];
    // The record that answered the query is torn down before the restore, so its bytes are copied
    // out first.
    std::memcpy(copy, saved->data, sizeof copy);
    uint32_t kind;
    float health;
    std::memcpy(&kind, copy, 4);
    std::memcpy(&health, copy + 4, 4);
    // The block is a 32-bit kind followed by a float health. Kind 2 comes back as closed, and kind
    // 1, written further down, as broken.
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(health, 7.0f);
    TearDownInstance();
    BirthHolder(10);
    // The block refers to copy and does not hold the bytes itself, so changing copy later changes
    // what the same block restores.
    const InstanceScriptData block{8, copy};
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(R().state, kHolderClosed);
    EXPECT_EQ(R().health, 7.0f);
    // A broken one without the kept model goes out of play.
    kind = 1;
    std::memcpy(copy, &kind, 4);
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(R().state, kHolderBroken);
    EXPECT_EQ(instance.flags & 0x80000200u, 0x80000200u);
    // A short block changes nothing.
    const InstanceScriptData shorter{4, copy};
    R().state = kHolderActive;
    Post(35, reinterpret_cast<uintptr_t>(&shorter));
    EXPECT_EQ(R().state, kHolderActive);
}

TEST_F(HolderTest, StagesOutsideTheDataPlayNothing) {
    // No stages with every hit counting one and the kept broken model: the
    // "last stage" is -2, the maximum below 0; nothing is read or played.
    BirthHolder(10, kHolderCountHits | kHolderKeepBroken, 0);
    // The maximum is 0 - 1 = -1 and the health just under it, so the first hit leaves it below
    // zero and breaks it at once.
    Damage(1.0f, 1);
    EXPECT_EQ(R().state, kHolderBreaking);
    Post(21);
    HOLDER_Process(&instance);
    // With the kept broken model the end of the break leads to the settled state, where a holder
    // without it ends as broken and out of play.
    EXPECT_EQ(R().state, kHolderSettled);
    // Stages that leave the object's data are not followed.
    TearDownInstance();
    BirthHolder(10, 0, 4);
    // The record still claims four stages, but the object now ends after the first, so rows 1 to 3
    // lie outside it.
    entry.dataSize = static_cast<uint32_t>(offsetof(Layout, stages) + sizeof(HolderStage));
    Damage(6.0f, 2);
    HOLDER_Process(&instance);
    // The stage number comes from the health alone, 4 of 10 over four stages, so it reaches 2
    // although row 2 cannot be read. Breaking still works from there.
    EXPECT_EQ(R().stage, 2);
    Post(44);
    EXPECT_EQ(R().state, kHolderBreaking);
}

TEST(HolderStages, StageForHealth) {
    // The expected stages follow the lost share of the health times the number of stages, rounded
    // down and capped at the last one: 7.4 of 10 over four gives 0.26 * 4 = 1.04, stage 1. With
    // oneFewer the count drops by one first: 5 of 10 gives 0.5 * 3 = 1.5, also stage 1.
    struct Case {
        int32_t count;
        float health, maximum;
        bool oneFewer;
        int32_t stage;
    };
    // The last rows hold the edges: no stages left, a maximum of 0, and health above the maximum
    // all give stage 0 rather than a division by zero or a negative stage.
    const Case cases[] = {
        {4, 10.0f, 10.0f, false, 0}, {4, 7.4f, 10.0f, false, 1}, {4, 2.0f, 10.0f, false, 3},
        {4, 0.0f, 10.0f, false, 3},  {4, 10.0f, 10.0f, true, 0}, {4, 5.0f, 10.0f, true, 1},
        {4, 0.0f, 10.0f, true, 2},   {1, 0.0f, 10.0f, true, 0},  {0, 5.0f, 10.0f, false, 0},
        {4, 5.0f, 0.0f, false, 0},   {4, 20.0f, 10.0f, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HOLDER_StageFor(c.count, c.health, c.maximum, c.oneFewer), c.stage)
            << c.count << " " << c.health << "/" << c.maximum << " " << c.oneFewer;
}

// ---- timed fade object ------------------------------------------------------------

class FadeObjectTest : public SmallFamilyTest {
protected:
    // The two rows get different values, so query 217 tells which kind the object has. The cleared
    // record starts it at kind 0, whose flags the test chooses.
    void BirthFade(float seconds, uint32_t kindFlags = 0) {
        auto& d = Data<FadeObjectData>();
        d.duration = seconds;
        l->kinds[0].flags = kindFlags;
        l->kinds[0].value = 44;
        l->kinds[1].value = 55;
        d.kinds = qel::Ref32<FadeKindRow>(l->kinds);
        d.kindCount = 2;
        Birth(kFamilyFadeObject);
    }
    const FadeObjectRecord* R() { return static_cast<const FadeObjectRecord*>(OBJSTATE_Get(&instance)); }
};

TEST_F(FadeObjectTest, FadesFromItsBirthAndGoesAtExactlyItsEnd) {
    InstanceModelSet set;
    instance.modelSet = &set;
    BirthFade(2.0f);
    ASSERT_NE(R(), nullptr);
    EXPECT_EQ(R()->flags, kFadeObjectFlags);
    EXPECT_EQ(R()->startTime, 10000u) << "the clock at its birth, not 0";
    // 500 of 2000 ms have gone, so the value is 1 - 0.25 = 0.75, and the same number reaches the
    // model set's first parameter.
    gGT.gameTimeMs += 500;
    FADEOBJ_Process(&instance);
    EXPECT_FLOAT_EQ(R()->value, 0.75f);
    EXPECT_FLOAT_EQ(set.parameters[0].x, 0.75f);
    // This brings the age to 1999 ms, one short of the end; the single millisecond after it makes
    // the kill due.
    gGT.gameTimeMs += 1499;
    FADEOBJ_Process(&instance);
    EXPECT_EQ(instance.flags & kInstanceFlagKilled, 0u);
    gGT.gameTimeMs += 1;
    FADEOBJ_Process(&instance);
    EXPECT_NE(instance.flags & kInstanceFlagKilled, 0u);
    // The model set is a local of this test, and the fixture's teardown runs after it has gone, so
    // the instance must let go of it here.
    instance.modelSet = nullptr;
}

TEST_F(FadeObjectTest, AKindThatKeepsTheInstanceOnlyLosesItsPhysics) {
    BirthFade(1.0f, kFadeKindKeepsInstance);
    gGT.gameTimeMs += 1000;
    FADEOBJ_Process(&instance);
    EXPECT_EQ(instance.flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(instance.queryHandler(&instance, 217), 44u);
    // Restored kinds past the rows keep the kind the object had.
    int32_t kind = 1;
    // The block points at the variable kind, so assigning to kind is enough to change what the
    // next restore reads.
    InstanceScriptData block{4, reinterpret_cast<const uint8_t*>(&kind)};
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(instance.queryHandler(&instance, 217), 55u);
    // With two rows, 2 is the first index past the end and -1 lies before the start. Both leave
    // kind 1 and its value 55, so a restore is held to the rows on both sides.
    kind = 2;
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(instance.queryHandler(&instance, 217), 55u);
    kind = -1;
    Post(35, reinterpret_cast<uintptr_t>(&block));
    EXPECT_EQ(instance.queryHandler(&instance, 217), 55u);
    EXPECT_EQ(R()->restored, 1);
}

// ---- reaper -------------------------------------------------------------------------

class ReaperTest : public SmallFamilyTest {};

TEST_F(ReaperTest, AnEmptyReaperDoesNotCountDown) {
    Birth(kFamilyReaper);
    ReaperRecord* r = REAPER_Get(&instance);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(instance.flags & kReaperInstanceFlag, 0u);
    // A hundred frames with nothing watched leave the countdown at its first value, while the
    // second timer runs down regardless.
    for (int i = 0; i < 100; ++i) REAPER_Process(&instance);
    EXPECT_FLOAT_EQ(r->countdown, kReaperFirstCountdown);
    EXPECT_LT(r->timer, kReaperSecondTimer);
    // Paused, the second timer holds.
    Post(497);
    EXPECT_NE(instance.flags & kReaperPausedFlag, 0u);
    // Taken after the pause, so the comparison shows that a whole Process call leaves the timer
    // untouched.
    const float held = r->timer;
    REAPER_Process(&instance);
    EXPECT_EQ(r->timer, held);
    Post(499);
    EXPECT_EQ(instance.flags & kReaperPausedFlag, 0u);
}

TEST_F(ReaperTest, PruneDropsGoneAndDistantEntriesWithoutSkipping) {
    // Watched entries are handles that have to find their instances again, so the births below go
    // through a freshly set up pool.
    INSTANCE_InitPool();
    Birth(kFamilyReaper);
    ReaperRecord* r = REAPER_Get(&instance);
    ASSERT_NE(r, nullptr);
    std::vector<Instance*> watched;
    instance_test::TestObject object;
    for (int i = 0; i < 5; ++i) {
        Instance* w = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0,
                                           static_cast<uint32_t>(700 + i));
        ASSERT_NE(w, nullptr);
        // Without the near-range flag the far range applies. At a distance of 50 the squared 2500
        // is below 100 * 100 = 10000, so by default these entries stay.
        w->flags &= ~kInstanceFlagNearRange;
        w->farRange = 100;
        w->cameraDistanceSquared = 50.0f * 50.0f;
        watched.push_back(w);
    }
    // Two far ones in a row, one whose range is 0 (never despawned).
    watched[1]->cameraDistanceSquared = watched[2]->cameraDistanceSquared = 200.0f * 200.0f;
    // A range of 0 switches the distance check off; this entry stays although it is farther away
    // than the ones that are dropped.
    watched[4]->farRange = 0;
    watched[4]->cameraDistanceSquared = 1.0e9f;
    // Here the near range of 10 counts, and the default distance of 50 exceeds it. Entries 1, 2
    // and 3 therefore go one after another, the case in which a loop that removes an entry and
    // steps on would miss the next.
    watched[3]->flags = kInstanceFlagNearRange;
    watched[3]->nearRange = 10;
    for (Instance* w : watched) {
        qel::InstanceHandle h;
        h.Set(w);
        r->watched.Append(h);
    }
    EXPECT_EQ(instance.queryHandler(&instance, 364), 5u);
    REAPER_Prune(r);
    ASSERT_EQ(r->watched.Count(), 2);
    // The two that stay keep their order, with entry 4 moved up to index 1.
    EXPECT_EQ(r->watched[0].Get(), watched[0]);
    EXPECT_EQ(r->watched[1].Get(), watched[4]);
    for (int i : {1, 2, 3}) EXPECT_NE(watched[static_cast<size_t>(i)]->flags & kInstanceFlagKilled, 0u) << i;
    // An entry whose instance is gone goes without a kill.
    INSTANCE_Destroy(watched[4], true);
    REAPER_Prune(r);
    EXPECT_EQ(r->watched.Count(), 1);
    // Pruning marked three of these as killed but did not destroy them, so the test destroys
    // whatever is left before it resets the pool.
    for (Instance* w : watched)
        if (w != watched[4]) INSTANCE_Destroy(w, true);
    INSTANCE_InitPool();
}

// ---- holder stage animations ----------------------------------------------------------

// What a birth gives an animated small object: one one-segment model, four
// animation rows and the animation component (nothing loaded, so a row
// ends on its first step unless a test gives its section time to run).
struct ObjectModels {
    qel::Ref32<ObjectModelHeader> models[1];
    ObjectModelHeader one;
};

// Undoes the no-animation flag of the base SetUp and gives the definition its model and rows 0 to
// 3. The definition has to be complete before the model is set and the component created, since
// both calls work from the instance's object.
void GiveAnimation(Layout* l, Instance& instance) {
    static_assert(sizeof(ObjectModels) <= sizeof(Layout::extra));
    auto* m = reinterpret_cast<ObjectModels*>(l->extra);
    m->one.segmentCount = 1;
    m->models[0] = qel::Ref32<ObjectModelHeader>(&m->one);
    l->def.modelCount = 1;
    l->def.models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(m->models);
    l->def.animCount = 4;
    l->block.flags2 = 0;   // animated
    INSTANCE_SetModel(&instance, 0);
    INSTANCE_CreateAnimComponent(&instance, 0);
}

// Releases the animation component and the bone block of the instance and clears both pointers.
// Call it after the family's teardown, because the family may still use the animation until then.
void TakeAnimation(Instance& instance) {
    AnimComponent::Destroy(instance.anim);
    instance.anim = nullptr;
    if (instance.boneBlock != nullptr) qel::GetDefaultAllocator()->Free(instance.boneBlock);
    instance.boneBlock = nullptr;
}

// The upper half of the returned word is masked off; the tests compare the lower 16 bits with the
// animation row.
uint32_t CurrentAnim(Instance& instance) { return INSTANCE_GetCurrentAnim(&instance, 0) & 0xFFFFu; }


class AnimatedHolderTest : public HolderTest {
protected:
    void SetUp() override {
        // The base SetUp allocates the layout and binds the instance to it, so it has to come
        // before the animation is added.
        HolderTest::SetUp();
        GiveAnimation(l, instance);
        ASSERT_NE(instance.anim, nullptr);
    }
    void TearDown() override {
        // Family, animation, layout: each step needs what the next one releases. The base TearDown
        // calls TearDownInstance again, which then returns at once because the marks are already
        // clear.
        TearDownInstance();
        TakeAnimation(instance);
        HolderTest::TearDown();
    }
    // Two stages of a holder of health 20 whose stages name their
    // animations: stage 0 is hit with 1 and left by damage with 2, stage 1
    // is healed out of with 3; both settle with `settled` (255: none, so
    // what a change played stays current when it ends at once).
    void BirthWithStageAnims(uint8_t settled) {
        auto& d = Data<HolderObjectData>();
        d.maxHealth = 20;
        d.openModel = d.closedModel = 255;
        d.openAnim = d.closeAnim = 255;
        // BirthHolder cannot be used for this, as it would set the stage rows back to 255. The
        // rows are filled in before the birth because a holder with a settled animation starts
        // playing it right then.
        for (HolderStage& s : l->stages) std::memset(&s, 255, sizeof s);
        l->stages[0].settled = l->stages[1].settled = settled;
        l->stages[0].hit = 1;
        l->stages[0].enterByDamage = 2;
        l->stages[1].heal = 3;
        d.stages = qel::Ref32<HolderStage>(l->stages);
        d.stageCount = 2;
        Birth(kFamilyHolder);
        ASSERT_NE(HOLDER_Get(&instance), nullptr);
    }
};

TEST_F(AnimatedHolderTest, EachStageChangePlaysTheAnimationOfTheStageItLeaves) {
    BirthWithStageAnims(255);
    // A hit that keeps stage 0 plays its hit animation.
    Damage(5.0f, 1);
    // The health is 15 of 20, a lost share of 0.25 * 2 = 0.5, so it remains in stage 0. The
    // animation follows in Process, not in the damage message.
    HOLDER_Process(&instance);
    EXPECT_EQ(R().stage, 0);
    EXPECT_EQ(CurrentAnim(instance), 1u) << "stage 0's hit";
    // Down to 9 of 20: into stage 1 by damage, with stage 0's animation for it.
    Damage(6.0f, 2);
    // At 9 of 20 the lost share is 0.55 * 2 = 1.1, which is stage 1.
    HOLDER_Process(&instance);
    EXPECT_EQ(R().stage, 1);
    EXPECT_EQ(CurrentAnim(instance), 2u) << "stage 0's enter by damage";
    // Healed back to full: stage 1's heal, and stage 0 again.
    R().health = 20.0f;
    HOLDER_Process(&instance);
    EXPECT_EQ(R().stage, 0);
    EXPECT_EQ(CurrentAnim(instance), 3u) << "stage 1's heal";
    // With a settled animation the holder is born playing it, and each
    // played animation's end gives it back.
    TearDownInstance();
    // Row 0 is now the settled animation of both stages. The hit animation ends on its first step,
    // so one Process both plays it and returns to row 0.
    BirthWithStageAnims(0);
    EXPECT_EQ(CurrentAnim(instance), 0u) << "born settled";
    Damage(5.0f, 3);
    HOLDER_Process(&instance);
    EXPECT_EQ(CurrentAnim(instance), 0u) << "the hit ended at once and it settled again";
}

// ---- animated prop ------------------------------------------------------------------

TEST_F(SmallFamilyTest, APropWithoutAnimationDoesNothingInItsProcess) {
    auto& d = Data<PropObjectData>();
    d.playType = 3;   // would kill it at an animation's end
    d.startAnim = d.endRow = d.configuredRow = 255;
    Birth(kFamilyAnimatedProp);
    ObjState* state = OBJSTATE_Get(&instance);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->flags, kObjStateFlagsAtBirth);
    // The end is reported by hand. With play type 3 that would kill an animated prop, so surviving
    // shows that a prop without animation never gets as far as looking at the flag.
    state->flags |= kObjStateAnimEnded;
    PROP_Process(&instance);
    EXPECT_EQ(instance.flags & kInstanceFlagKilled, 0u);
    // Its damage note answers for this frame only.
    DamageMessageData damage{};
    damage.value = 12;
    damage.bytes[0] = 3;
    // The prop keeps a note of the hit: query 247 gives back the payload's value and 249 its first
    // byte, while 246 says whether the note still holds.
    Post(285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(instance.queryHandler(&instance, 246), 1u);
    EXPECT_EQ(instance.queryHandler(&instance, 247), 12u);
    EXPECT_EQ(static_cast<int32_t>(instance.queryHandler(&instance, 248)), -1);
    EXPECT_EQ(instance.queryHandler(&instance, 249), 3u);
    // Advancing the frame counter is enough to make the note stale; no Process call has to clear
    // it.
    ++gGT.gameplayFrameCounter;
    EXPECT_EQ(instance.queryHandler(&instance, 246), 0u);
    Post(47);
    EXPECT_NE(state->flags & kObjStateFrozen, 0u);
    EXPECT_EQ(instance.queryHandler(&instance, 95), 1u);
}

class AnimatedPropTest : public SmallFamilyTest {
protected:
    void SetUp() override {
        SmallFamilyTest::SetUp();
        GiveAnimation(l, instance);
        ASSERT_NE(instance.anim, nullptr);
    }
    void TearDown() override {
        TearDownInstance();
        TakeAnimation(instance);
        SmallFamilyTest::TearDown();
    }
    // For the rows as for the start animation, 255 stands for none. The start animation is the
    // last parameter because the tests of the configured row leave it out.
    void BirthProp(uint8_t playType, uint8_t endRow, uint8_t configuredRow, uint8_t startAnim = 255) {
        auto& d = Data<PropObjectData>();
        d.playType = playType;
        d.startAnim = startAnim;
        d.endRow = endRow;
        d.configuredRow = configuredRow;
        Birth(kFamilyAnimatedProp);
        ASSERT_NE(OBJSTATE_Get(&instance), nullptr);
    }
    ObjState& State() { return *OBJSTATE_Get(&instance); }
    uint32_t Current() { return CurrentAnim(instance); }
};

TEST_F(AnimatedPropTest, PlayTypeThreeKillsThePropWhenItsAnimationEnds) {
    BirthProp(3, 255, 255, 2);
    EXPECT_EQ(Current(), 2u) << "its start animation";
    // Nothing is loaded: give the section ten frames to run.
    instance.anim->GetProcessor(0)->GetSection(0)->endTime = 1000.0f;
    PROP_Process(&instance);
    EXPECT_EQ(instance.flags & kInstanceFlagKilled, 0u) << "not before the end";
    State().flags |= kObjStateAnimEnded;
    PROP_Process(&instance);
    EXPECT_NE(instance.flags & kInstanceFlagKilled, 0u);
    // Another play type only reports the end.
    TearDownInstance();
    // The teardown does not take the killed mark away, so it is cleared by hand; otherwise the
    // last check would see the mark of the first prop.
    instance.flags &= ~kInstanceFlagKilled;
    BirthProp(1, 255, 255, 2);
    State().flags |= kObjStateAnimEnded;
    PROP_Process(&instance);
    EXPECT_EQ(instance.flags & kInstanceFlagKilled, 0u);
}

TEST_F(AnimatedPropTest, TheConfiguredRowPlaysThenItsEndRowOnceAtTheEnd) {
    BirthProp(1, 3, 1);
    Post(kMsgPropPlayConfigured);
    auto* record = static_cast<PropRecord*>(instance.familyData);
    EXPECT_EQ(Current(), 1u);
    // The pending bit records that an end row is still owed once the configured row has ended.
    EXPECT_NE(record->pending & kPropPendingRow, 0);
    EXPECT_EQ(State().flags & kObjStateAnimEnded, 0u);
    // Nothing is loaded, so the row ends on its first step: the end row follows.
    PROP_Process(&instance);
    EXPECT_EQ(Current(), 3u) << "the end row follows";
    // The bit is dropped as the end row starts, and the ended flag is cleared along with it. That
    // is why the end row's own end is left reported and does not start the row once more.
    EXPECT_EQ(record->pending & kPropPendingRow, 0);
    EXPECT_EQ(State().flags & kObjStateAnimEnded, 0u);
    // The end row's own end plays nothing further and stays reported.
    PROP_Process(&instance);
    EXPECT_EQ(Current(), 3u);
    EXPECT_NE(State().flags & kObjStateAnimEnded, 0u);
    // Without a configured row 298 plays nothing.
    TearDownInstance();
    // The start animation 2 is still the current one after the message, so nothing was played, and
    // no end row is left pending.
    BirthProp(1, 3, 255, 2);
    Post(kMsgPropPlayConfigured);
    EXPECT_EQ(Current(), 2u);
    EXPECT_EQ(static_cast<PropRecord*>(instance.familyData)->pending, 0);
}

TEST_F(AnimatedPropTest, TheSaveBlockRestoresFlagsAnimationAndPlayState) {
    BirthProp(1, 255, 255, 2);
    Post(47);   // frozen
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(instance.queryHandler(&instance, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, 12);
    // The bytes are copied so that the test can alter them and offer them again after the prop has
    // moved on.
    std::vector<uint8_t> block(saved->data, saved->data + saved->size);
    uint16_t animation;
    // The animation row sits at offset 4 as a 16-bit number, and the word at offset 8 tells
    // whether the animation was running: writing 0 there brings it back held.
    std::memcpy(&animation, block.data() + 4, 2);
    EXPECT_EQ(animation, 2u);
    // Another animation and no flags; the restore puts both back.
    INSTANCE_PlayObjectAnim(&instance, 0);
    // Flags and animation are both changed first, so finding the old ones afterwards can only be
    // the work of the restore.
    State().flags = 0;
    InstanceScriptData restore{};
    restore.size = static_cast<int32_t>(block.size());
    restore.data = block.data();
    Post(35, reinterpret_cast<uintptr_t>(&restore));
    EXPECT_EQ(Current(), 2u);
    EXPECT_NE(State().flags & kObjStateFrozen, 0u);
    // A held animation comes back held.
    const uint32_t hold = 0;
    std::memcpy(block.data() + 8, &hold, 4);
    Post(35, reinterpret_cast<uintptr_t>(&restore));
    ASSERT_NE(OBJANIM_FirstSection(&instance), nullptr);
    EXPECT_NE(OBJANIM_FirstSection(&instance)->playFlags & kAnimSectionHold, 0);
    // A block too short for the record changes nothing.
    State().flags = 0;
    // The first 8 of the 12 bytes still carry the saved state, so flags that stay 0 show that a
    // short block is refused whole and not applied in part.
    restore.size = 8;
    Post(35, reinterpret_cast<uintptr_t>(&restore));
    EXPECT_EQ(State().flags, 0u);
}

// ---- plain state object -------------------------------------------------------------

TEST_F(SmallFamilyTest, AnUnansweredFadeNeverFades) {
    Birth(4);
    ObjState* state = OBJSTATE_Get(&instance);
    ASSERT_NE(state, nullptr);
    state->flags |= 0x8000;   // fading, but query 75 gives no fade record
    // With no fade record to give a rate, ten frames neither move the fade value nor drop the
    // fading flag: the fade stays waiting.
    for (int i = 0; i < 10; ++i) instance.processHandler(&instance);
    EXPECT_NE(state->flags & 0x8000, 0u);
    EXPECT_EQ(instance.fadeValue, 0);
}

TEST_F(SmallFamilyTest, TheCountdownTellsEveryFrameOnceFadedOut) {
    static int32_t s_told = 0;
    // A static outlives the test, so the count is set back here in case the test runs more than
    // once in the same process.
    s_told = 0;
    Birth(4);
    ObjState* state = OBJSTATE_Get(&instance);
    ASSERT_NE(state, nullptr);
    InstanceMessageHandler forward = instance.messageHandler;
    static InstanceMessageHandler s_forward = nullptr;
    s_forward = forward;
    // Counts message 349 and passes every message on to the family's own handler, so the object
    // behaves as before. The handler to pass to is kept in a static because the lambda can capture
    // nothing.
    instance.messageHandler = [](Instance* i, int32_t id, uintptr_t data) -> uintptr_t {
        if (id == 349) ++s_told;
        return s_forward(i, id, data);
    };
    state->flags |= 0x2000000;
    state->timer = 1.0f;
    int32_t frames = 0;
    // 4096 is the fully faded value. The limit of 100 frames ends the loop if the fade should
    // stall, and the count below then fails instead of the test hanging.
    while (instance.fadeValue < 4096 && frames < 100) {
        instance.processHandler(&instance);
        ++frames;
    }
    // The message goes out in the very frame in which the fade completes, and two more frames make
    // it three.
    EXPECT_EQ(s_told, 1);
    instance.processHandler(&instance);
    instance.processHandler(&instance);
    EXPECT_EQ(s_told, 3) << "and again every frame after";
}

// ---- steered object -----------------------------------------------------------------

TEST_F(SmallFamilyTest, TheSteeredObjectHasNoMessagesAndFreezesThroughItsQuery) {
    Birth(kFamilySteered);
    ASSERT_NE(instance.familyData, nullptr);
    // Elsewhere in this family of objects 47 is the message that freezes; here the message handler
    // answers 0 and leaves the flags as they were.
    EXPECT_EQ(Post(47), 0u);
    EXPECT_EQ(instance.flags & 0x80000000u, 0u) << "messages change nothing";
    // These queries have effects: 47 freezes the object in both the instance flags and its state,
    // and 49 releases it again. Calling them to look something up would change the object.
    instance.queryHandler(&instance, 47);
    EXPECT_NE(instance.flags & 0x80000000u, 0u);
    EXPECT_NE(OBJSTATE_Get(&instance)->flags & 0x2000u, 0u);
    instance.queryHandler(&instance, 49);
    EXPECT_EQ(instance.flags & 0x80000000u, 0u);
    EXPECT_EQ(instance.queryHandler(&instance, 1), 32u);
}

// ---- navigation mover ----------------------------------------------------------------

class NavMoverTest : public SmallFamilyTest {
protected:
    // Starts from the kit's default settings and replaces the first word with the bits of the
    // speed. The settings go into the record before the birth that makes the mover.
    void BirthMover(float speed) {
        auto& d = Data<NavMoverObjectData>();
        const NavMoverSettings defaults = NAVKIT_DefaultMoverSettings();
        std::memcpy(d.settings, defaults.words, sizeof d.settings);
        std::memcpy(&d.settings[0], &speed, sizeof speed);
        Birth(kFamilyNavMover);
        ASSERT_NE(NAVMOVER_Get(&instance), nullptr);
    }
    // Gives the mover of an already born instance a new path. Each point becomes a row of four
    // floats with 1 in the last place, and the identity matrix leaves the points where they are.
    void Path(int32_t mode, std::initializer_list<qel::Vector3> points) {
        std::vector<float> raw;
        for (const qel::Vector3& p : points) raw.insert(raw.end(), {p.x, p.y, p.z, 1.0f});
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EnemyPatrolPath& path = NAVMOVER_Get(&instance)->patrolPath;
        path.Build(identity, reinterpret_cast<const float(*)[4]>(raw.data()), static_cast<uint32_t>(points.size()),
                   qel::Vector3(), 0);
        path.SetMode(mode);
    }
};

TEST_F(NavMoverTest, AOneWayPathStopsAtTheLastPoint) {
    BirthMover(300.0f);   // 10 units a step
    Path(EnemyPatrolPath::kModeOneWay, {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
    // The two legs are 40 units long, so at 10 units a step about four steps suffice; the rest
    // show that it stays at the end.
    for (int i = 0; i < 30; ++i) NAVMOVER_Process(&instance);
    EXPECT_NEAR(instance.position.x, 20.0f, 1e-3f);
    EXPECT_NEAR(instance.position.y, 20.0f, 1e-3f);
    // Having no current point together with an idle mover is how a finished one-way path looks; a
    // cyclic one would head for its first point again.
    EXPECT_EQ(NAVMOVER_Get(&instance)->patrolPath.CurrentPoint(), EnemyPatrolPath::kNone);
    EXPECT_TRUE(NAVMOVER_Get(&instance)->mover->IsIdle());
    // Facing its last leg (+y, kit yaw a quarter turn): the instance's yaw is
    // the kit's turned on by a quarter turn, a half turn.
    EXPECT_NEAR(std::fabs(instance.rotation.z), 3.14159265f, 1e-3f);
}

TEST_F(NavMoverTest, AHiddenMoverKeepsMoving) {
    BirthMover(300.0f);
    Path(EnemyPatrolPath::kModeCyclic, {{0, 0, 0}, {100, 0, 0}});
    NAVMOVER_Process(&instance);
    NAVMOVER_Process(&instance);
    // A payload of 1 hides the mover and 0 shows it again; the masks check that the hiding bits
    // come and go together in both flag words.
    Post(7, 1);
    EXPECT_EQ(instance.flags & 0x8200u, 0x8200u);
    EXPECT_EQ(instance.flags2 & 0x300000u, 0x300000u);
    const float before = instance.position.x;
    // Five steps in all cover at most 50 of the 100 units, so the mover cannot have turned back
    // yet and its x has to grow.
    for (int i = 0; i < 3; ++i) NAVMOVER_Process(&instance);
    EXPECT_GT(instance.position.x, before);
    Post(7, 0);
    EXPECT_EQ(instance.flags & 0x8200u, 0u);
    EXPECT_EQ(instance.flags2 & 0x300000u, 0u);
}

TEST_F(NavMoverTest, TearDownLeavesNoMoverAndNoPatrolRegistration) {
    // The counts are taken first and compared as differences, so movers or paths that already
    // exist do not disturb the test.
    const int32_t movers = NAVKIT_MoverCount();
    const int32_t paths = EnemyPatrolPath::RegisteredCount();
    BirthMover(100.0f);
    EXPECT_EQ(NAVKIT_MoverCount(), movers + 1);
    EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), paths + 1);
    Path(EnemyPatrolPath::kModeCyclic, {{0, 0, 0}, {100, 0, 0}});
    NAVMOVER_Process(&instance);
    // A claim has to exist before the teardown, or finding none afterwards would prove nothing.
    EXPECT_EQ(FindPatrolPointClaimant(EnemyPatrolPath::kNone, 0, 0), &instance) << "heading for point 0";
    TearDownInstance();
    EXPECT_EQ(NAVKIT_MoverCount(), movers);
    EXPECT_EQ(EnemyPatrolPath::RegisteredCount(), paths);
    EXPECT_EQ(FindPatrolPointClaimant(EnemyPatrolPath::kNone, 0, 0), nullptr) << "no claim outlives the mover";
    EXPECT_EQ(instance.familyData, nullptr);
}

}  // namespace

namespace {

// Shared by the hook lambdas, which can capture nothing, and the fixture. Adding 100 to the input
// ids keeps them apart from the event ids 11 to 15 in the same list.
std::vector<std::pair<int32_t, float>> g_graph;   // events (value 0) and inputs (id + 100)

class SteerTest : public SmallFamilyTest {
protected:
    InputController pad{nullptr};
    InputController* saved = nullptr;

    void SetUp() override {
        SmallFamilyTest::SetUp();
        saved = gInputControllers[0];
        // The object reads its stick and buttons through this global slot, so the test's own pad
        // stands in it until TearDown puts the former one back.
        gInputControllers[0] = &pad;
        g_graph.clear();
        SteerGraphHooks hooks;
        hooks.event = [](Instance*, int32_t event) { g_graph.emplace_back(event, 0.0f); };
        hooks.input = [](Instance*, int32_t input, float value) { g_graph.emplace_back(100 + input, value); };
        STEER_SetGraphHooks(hooks);
        auto& d = Data<SteerObjectData>();
        // The five event ids differ, so an entry in the list names exactly one of them.
        d.moveEvent = 11;
        d.idleEvent = 12;
        d.toggleOnEvent = 13;
        d.toggleOffEvent = 14;
        d.secondEvent = 15;
        Birth(kFamilySteered);
    }
    void TearDown() override {
        // Hooks and pad slot are put back before the fixture is destroyed; the slot would
        // otherwise keep pointing at a pad that no longer exists.
        STEER_SetGraphHooks(SteerGraphHooks{});
        gInputControllers[0] = saved;
        SmallFamilyTest::TearDown();
    }
    void Stick(float x, float y) {
        pad.axes[0].value = x;
        pad.axes[1].value = y;
    }
    // A new press is a button that is down now and was not before. Down with the previous value
    // also set is a button being held.
    void Press(uint32_t button, bool down, bool before) {
        pad.buttons[button].value = down ? 1.0f : 0.0f;
        pad.buttons[button].previous = before ? 1.0f : 0.0f;
    }
    float Input(int32_t id) const {
        // Searches from the newest entry backwards, so it gives the last value sent for the input.
        // The -99 for an input that was never sent lies outside the values tested here.
        for (auto it = g_graph.rbegin(); it != g_graph.rend(); ++it)
            if (it->first == 100 + id) return it->second;
        return -99.0f;
    }
    // Looks through everything recorded since the list was last cleared, so tests clear it before
    // asking about a later frame.
    bool Sent(int32_t event) const {
        for (const auto& e : g_graph)
            if (e.first == event) return true;
        return false;
    }
};

TEST_F(SteerTest, TheStickTurnsItAtItsRateAndDrivesTheGraph) {
    // Stick straight along +x: the target yaw is pi/2; at most 0.2 a frame.
    Stick(1.0f, 0.0f);
    STEER_Process(&instance);
    EXPECT_NEAR(instance.rotation.z, 0.2f, 1e-5f);
    EXPECT_TRUE(Sent(11));
    EXPECT_FALSE(Sent(12));
    // The turn input is what remains after this frame's step, as a share of half a turn: (0.2 -
    // 1.5708) / 3.1416 is about -0.436.
    EXPECT_NEAR(Input(kSteerInputTurn), (0.2f - 1.5707963f) / 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(Input(kSteerInputMagnitude), 1.0f);
    // At 0.2 a frame the quarter turn takes eight frames, the last one shorter; the remaining
    // frames would show any overshoot or swing.
    for (int i = 0; i < 20; ++i) STEER_Process(&instance);
    EXPECT_NEAR(instance.rotation.z, 1.5707963f, 1e-5f) << "it stops at the target";
    // Inside the dead zone: idle, no turn, magnitude as read.
    g_graph.clear();
    Stick(0.05f, 0.05f);
    STEER_Process(&instance);
    // The magnitude sqrt(0.05² + 0.05²) = 0.0707 counts as idle, yet it is sent on unchanged
    // rather than as 0, and the object keeps facing where it did.
    EXPECT_TRUE(Sent(12));
    EXPECT_NEAR(instance.rotation.z, 1.5707963f, 1e-5f);
    EXPECT_NEAR(Input(kSteerInputMagnitude), 0.0707107f, 1e-5f);
}

TEST_F(SteerTest, TheToggleAlternatesItsEventsAndTheSecondButtonSendsItsOwn) {
    Press(kSteerToggleButton, true, false);
    STEER_Process(&instance);
    EXPECT_TRUE(Sent(13));
    g_graph.clear();
    // Processing does not move the button's current value into its previous one, so the unchanged
    // record counts as a second press and sends the other event of the pair.
    STEER_Process(&instance);   // still the same press record
    EXPECT_TRUE(Sent(14));
    g_graph.clear();
    // With the previous value set the toggle stays silent, while the second button's new press
    // still sends its own event in the same frame.
    Press(kSteerToggleButton, true, true);   // held: no new press
    Press(kSteerSecondButton, true, false);
    STEER_Process(&instance);
    EXPECT_FALSE(Sent(13));
    EXPECT_FALSE(Sent(14));
    EXPECT_TRUE(Sent(15));
}

}  // namespace

// ---- spring-bone object ---------------------------------------------------------------

namespace {

// The springs' definitions, and their animation model with its spring entries.
struct SpringLayout {
    // Two raw definitions of 72 bytes, written by field offset in BirthSprings, so a test can ask
    // for two springs at most.
    uint8_t definitions[2][72];
    qel::Ref32<ObjectModelHeader> models[1];
    ObjectModelHeader model;
    // No pointer leads from the model to this table; the model's flag announces it and its place
    // right behind the header ties the two together. Keep these members in this order.
    ObjectModelSpringEntries table;
    SpringModelEntry entries[2];
};

class SpringObjectTest : public SmallFamilyTest {
protected:
    SpringLayout* s = nullptr;
    void SetUp() override {
        SmallFamilyTest::SetUp();
        static_assert(sizeof(SpringLayout) <= sizeof(Layout::extra));
        s = reinterpret_cast<SpringLayout*>(l->extra);
        // Gives the instance bones 0 to 3 without a skeleton; a spring on bone 9 is therefore out
        // of range.
        instance.boneCountOverride = 4;
    }
    // Springs on `bones` (each with the impulse scale 2 and a spring entry
    // unless `entryFor` leaves it out).
    void BirthSprings(std::initializer_list<int16_t> bones, int32_t withoutEntry = -1, float gustStrength = 0.0f) {
        auto& d = Data<SpringObjectData>();
        // The definitions and the entries are counted separately. A bone left out still uses up a
        // definition, so from there on an entry's index can differ from that of its spring.
        int32_t i = 0, entries = 0;
        for (int16_t bone : bones) {
            const float scale = 2.0f, frequency = 6.0f, damping = 0.5f, gustRate = 0.1f;
            std::memcpy(s->definitions[i] + kSpringDefinitionImpulseScale, &scale, 4);
            std::memcpy(s->definitions[i] + kSpringDefinitionBone, &bone, 2);
            std::memcpy(s->definitions[i] + offsetof(SwayBoneParams, frequency), &frequency, 4);
            std::memcpy(s->definitions[i] + offsetof(SwayBoneParams, damping), &damping, 4);
            std::memcpy(s->definitions[i] + offsetof(SwayBoneParams, gustRate), &gustRate, 4);
            std::memcpy(s->definitions[i] + offsetof(SwayBoneParams, gustStrength), &gustStrength, 4);
            if (bone != withoutEntry) {
                SpringModelEntry& e = s->entries[entries++];
                e.bone = static_cast<uint8_t>(bone);
                e.mass[0] = e.mass[1] = 1.0f;
                e.axisWeights[0] = e.axisWeights[1] = e.axisWeights[2] = 1.0f;
            }
            ++i;
        }
        d.definitions = qel::Ref32<uint8_t>(&s->definitions[0][0]);
        d.count = static_cast<uint32_t>(i);
        GiveModel(entries);
        // The damage comes after the model is complete and before the birth, so the setup sees the
        // altered state and not the whole one.
        if (damageModel != nullptr) damageModel(*s, instance);
        d.enabled = 1;
        // A negative value on purpose: a later test checks that it is read as an unsigned 16-bit
        // number.
        d.values[0] = -2;
        Birth(kFamilySpringObject);
    }
    // Run on the model and instance before the birth, when set.
    void (*damageModel)(SpringLayout&, Instance&) = nullptr;
    // The object's one model, carrying the first `entries` spring entries.
    void GiveModel(int32_t entries) {
        // Everything here is written anew for each birth, because a damageModel of the case before
        // may have cleared the flags, raised the count or moved the model index.
        s->model = ObjectModelHeader{};
        s->model.flags = kObjectModelFlagSpringEntries;
        s->table.count = static_cast<uint32_t>(entries);
        s->table.entries = qel::Ref32<SpringModelEntry>(s->entries);
        s->models[0] = qel::Ref32<ObjectModelHeader>(&s->model);
        l->def.models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(s->models);
        l->def.modelCount = 1;
        instance.animModelIndex = 0;
    }
    BoneSpringSet* Set() { return static_cast<BoneSpringSet*>(instance.boneSprings); }
    // The message takes effect on the spring whose bone has this number, not on the spring with
    // this index in the set.
    void Impulse(float x, float y, float z, int32_t bone) {
        SpringImpulseMessage m{{x, y, z, 0.0f}, bone};
        Post(kMsgSpringImpulse, reinterpret_cast<uintptr_t>(&m));
    }
};

TEST_F(SpringObjectTest, ABoneWithoutASpringEntryDisablesTheSet) {
    struct Case {
        std::initializer_list<int16_t> bones;
        int32_t withoutEntry;
        bool disabled;
    };
    // In turn: both bones complete, bone 2 without an entry, bone 9 beyond the four bones, and
    // bone -1, which also equals withoutEntry and so gets no entry either. One bad spring disables
    // the whole set.
    const Case cases[] = {{{1, 2}, -1, false}, {{1, 2}, 2, true}, {{1, 9}, -1, true}, {{-1}, -1, true}};
    for (const Case& c : cases) {
        BirthSprings(c.bones, c.withoutEntry);
        ASSERT_NE(Set(), nullptr);
        EXPECT_EQ(Set()->familyDisabled != 0, c.disabled) << *c.bones.begin() << " " << c.withoutEntry;
        // A disabled set is still built in full, one spring for each definition and one vector for
        // each bone, so code that indexes it by bone finds its place.
        EXPECT_EQ(Set()->familySprings.size(), c.bones.size());
        EXPECT_EQ(Set()->boneVectors.size(), 4u);
        TearDownInstance();
        EXPECT_EQ(instance.boneSprings, nullptr);
    }
}

// The entries are the animation model's own, read only inside the object.
TEST_F(SpringObjectTest, TheEntriesAreTheAnimationModelsAndOnlyInsideTheObject) {
    struct Case {
        const char* label;
        void (*damage)(SpringLayout&, Instance&);
        bool disabled;
    };
    // A count of 100000 would run past the end of the object, and index 3 lies beyond the
    // definition's single model. In both cases the set is disabled instead of reading there.
    const Case cases[] = {
        {"whole", nullptr, false},
        {"a model without a table", [](SpringLayout& m, Instance&) { m.model.flags = 0; }, true},
        {"entries past the object", [](SpringLayout& m, Instance&) { m.table.count = 100000; }, true},
        {"no animation model", [](SpringLayout&, Instance& i) { i.animModelIndex = 3; }, true},
    };
    for (const Case& c : cases) {
        damageModel = c.damage;
        BirthSprings({1, 2});
        ASSERT_NE(Set(), nullptr) << c.label;
        EXPECT_EQ(Set()->familyDisabled != 0, c.disabled) << c.label;
        // The spring on bone 2 refers to the model's own second entry and not to a copy, so the
        // object data has to outlive the springs.
        if (!c.disabled) EXPECT_EQ(Set()->familySprings[1].source, &s->entries[1]) << c.label;
        TearDownInstance();
    }
}

TEST_F(SpringObjectTest, AnImpulseMovesOnlyTheSpringOfItsBone) {
    BirthSprings({1, 2});
    ASSERT_FALSE(Set()->familyDisabled);
    EXPECT_TRUE(Set()->familyActive);
    // The -2 becomes 65534, and its square 4294705156 still fits an unsigned 32-bit number.
    EXPECT_EQ(Set()->firstSquared, 0xFFFEu * 0xFFFEu) << "the first value taken unsigned";
    for (const auto& spring : Set()->familySprings) {
        // Each spring starts with a phase that is a direction of length 1, whichever way it
        // points.
        const float length = std::hypot(spring.phase[0], spring.phase[1]);
        EXPECT_NEAR(length, 1.0f, 1e-5f);
    }
    Impulse(1.0f, 2.0f, 3.0f, 3);   // no spring on bone 3
    for (const auto& spring : Set()->familySprings) EXPECT_EQ(spring.velocity.x, 0.0f);
    Impulse(1.0f, 2.0f, 3.0f, 2);
    const auto& hit = Set()->familySprings[1];
    // The impulse is multiplied by the definition's scale of 2, so 1 and 2 become 2 and 4, while
    // the 3 along z is left out.
    EXPECT_FLOAT_EQ(hit.velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(hit.velocity.y, 4.0f);
    EXPECT_EQ(hit.velocity.z, 0.0f) << "the vertical part is dropped";
    EXPECT_EQ(Set()->familySprings[0].velocity.x, 0.0f);
    // The spring swings it out and back through the bone's vector.
    SPRINGOBJ_Process(&instance);
    EXPECT_GT(Set()->boneVectors[2].y, 0.0f);
    EXPECT_EQ(Set()->boneVectors[1].y, 0.0f);
}

// Bone 1 moves 10 along x (and bone 2 with it, up by 5): the tips keep
// their places, lag behind and swing back to rest.
TEST_F(SpringObjectTest, ATipLagsBehindItsMovingBoneAndSwingsBackWithinItsBounds) {
    qel::Matrix4 bones[5];
    // Starting one matrix in puts a valid matrix before bone 0 as well; bone 1 is bones[2] and
    // bone 2 is bones[3]. The matrices are set before the birth so that the springs start from
    // these places.
    instance.boneMatrices = bones + 1;
    BirthSprings({1, 2});
    ASSERT_FALSE(Set()->familyDisabled);
    Set()->familySprings[1].grounded = 1;
    qel::Matrix4SetTranslation(bones[2], qel::Vector3(10, 0, 0));
    qel::Matrix4SetTranslation(bones[3], qel::Vector3(0, 0, 5));
    SPRINGOBJ_Process(&instance);
    const auto& moved = Set()->familySprings[0];
    // The rest position follows the bone to 10 at once, while the tip stays near 0. The offset,
    // tip minus rest, therefore starts close to -10 and has been pulled back only slightly.
    EXPECT_FLOAT_EQ(moved.rest.x, 10.0f);
    EXPECT_GT(moved.offset.x, -10.0f);
    EXPECT_LT(moved.offset.x, -9.0f) << "the tip stays nearly where it stood";
    EXPECT_EQ(Set()->boneVectors[1].x, moved.offset.x);
    EXPECT_NEAR(moved.boundsMin.x, moved.rest.x + moved.offset.x, 1e-4f) << "the bounds start at the first reach";
    // The grounded spring's tip cannot sink below its rest as the bone rises.
    const auto& grounded = Set()->familySprings[1];
    EXPECT_FLOAT_EQ(grounded.rest.z, 5.0f);
    // Lagging behind a bone that rose by 5 would give an offset of about -5; the grounded spring
    // stops at 0 and keeps no downward speed.
    EXPECT_EQ(grounded.offset.z, 0.0f);
    EXPECT_GE(grounded.velocity.z, 0.0f);
    for (int32_t i = 0; i < 150; ++i) SPRINGOBJ_Process(&instance);
    EXPECT_NEAR(moved.offset.x, 0.0f, 1e-2f) << "back at rest";
    // The bounds gather the reach of the whole swing: the minimum remains near the old place below
    // 1, and the maximum has gone past the rest at 10.
    EXPECT_GT(moved.boundsMax.x, 10.0f) << "the swing overshot the rest";
    EXPECT_LT(moved.boundsMin.x, 1.0f);
    EXPECT_GE(grounded.boundsMin.z, 5.0f);
}

TEST_F(SpringObjectTest, AGustPushesAStillTipAlongItsPhaseAndTurnsEachHalfTurn) {
    BirthSprings({1}, -1, 30.0f);
    auto& spring = Set()->familySprings[0];
    // Timer and direction are set by hand because a birth may leave them anywhere. With the phase
    // along +y the push can be told from the x axis, which has to stay at 0.
    spring.timers[0] = 0.0f;
    spring.phase[0] = 0.0f;
    spring.phase[1] = 1.0f;
    for (int32_t i = 0; i < 5; ++i) SPRINGOBJ_Process(&instance);
    EXPECT_GT(spring.offset.y, 0.0f);
    EXPECT_NEAR(spring.offset.x, 0.0f, 1e-6f);
    EXPECT_EQ(spring.offset.z, 0.0f);
    // Five frames at a gust rate of 0.1 bring the timer from 0 to 0.5.
    EXPECT_NEAR(spring.timers[0], 0.5f, 1e-5f);
    // Past half a turn the gust takes a new direction and starts again.
    spring.timers[0] = 3.2f;
    SPRINGOBJ_Process(&instance);
    // 3.2 is past pi, so the timer starts again from 0 and takes one step of 0.1; without the
    // restart it would read 3.3.
    EXPECT_NEAR(spring.timers[0], 0.1f, 1e-6f);
    EXPECT_NEAR(std::hypot(spring.phase[0], spring.phase[1]), 1.0f, 1e-5f);
    // Without a gust strength a still tip stays at rest.
    TearDownInstance();
    BirthSprings({1});
    for (int32_t i = 0; i < 5; ++i) SPRINGOBJ_Process(&instance);
    EXPECT_EQ(Set()->familySprings[0].offset.x, 0.0f);
    EXPECT_EQ(Set()->familySprings[0].offset.y, 0.0f);
}

}  // namespace

namespace {

TEST_F(HolderTest, OpenAndBrokenSwitchTheCollisionPrimitivesBySubKind) {
    // Records long enough for each kind's sub-identifier.
    alignas(4) static uint8_t records[4][80];
    // Each kind of primitive keeps its sub-identifier at its own offset within the record, so it
    // is written by offset rather than through a type.
    const auto subKind = [](uint8_t* record, uint32_t at, uint16_t sub) { std::memcpy(record + at, &sub, 2); };
    std::memset(records, 0, sizeof records);
    subKind(records[0], kObjectSphereSubIdOffset, 9);
    subKind(records[1], kObjectSphereSubIdOffset, 8);
    subKind(records[2], kObjectBoxSubIdOffset, 3);
    subKind(records[3], kObjectCapsuleSubIdOffset, 5);
    InstancePrimitive primitives[4] = {
        {1, 2, kPrimitiveSphere, 0, records[0]},
        {0, 2, kPrimitiveSphere, 0, records[1]},
        {0, 2, kPrimitiveBox, 0, records[2]},
        {1, 2, kPrimitiveCapsule, 0, records[3]},   // sub-kind 5: left alone
    };
    InstanceModelState state;
    state.primitives = primitives;
    state.primitiveCount = 4;
    l->def.modelCount = 1;
    instance.modelState = &state;
    BirthHolder(10);
    struct Expect {
        uint8_t classOn, maskOn, classOff, maskOff;
    };
    // While the holder is active, sphere 9 is off and sphere 8 and box 3 are on, as class 1 and
    // mask 0. Once broken, all three are off, and the capsule keeps the 1 and 2 it began with.
    const Expect expect[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 2, 1, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(primitives[i].collisionClass, expect[i].classOn) << "on " << i;
        EXPECT_EQ(primitives[i].collisionMask, expect[i].maskOn) << "on " << i;
    }
    Post(44);   // broken: switched off
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(primitives[i].collisionClass, expect[i].classOff) << "off " << i;
        EXPECT_EQ(primitives[i].collisionMask, expect[i].maskOff) << "off " << i;
    }
    // The model state is a local, so the family is torn down while it still exists, and the
    // pointer is cleared before the test ends.
    TearDownInstance();
    instance.modelState = nullptr;
}

}  // namespace

namespace {

TEST_F(HolderTest, KeysOpenCloseSetHealthAndFlagBits) {
    BirthHolder(10);
    static uint32_t s_key = 0;
    Instance keyHolder;
    // A holder asks the instance in the payload for its key through query 188; any other query
    // gets 0 here.
    keyHolder.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 188 ? s_key : 0; };
    Post(307);   // closed
    R().requiredKey = 42;
    s_key = 41;
    Post(300, reinterpret_cast<uintptr_t>(&keyHolder));
    EXPECT_EQ(R().state, kHolderClosed) << "the wrong key opens nothing";
    // The right key posts the open (303) to itself.
    static std::vector<int32_t> s_posted;
    s_posted.clear();
    static InstanceMessageHandler s_forward = nullptr;
    // Installed after the wrong key was tried, so the list holds just what the right key sets off.
    // That 303 appears in it shows that the holder posts through its own handler and does not open
    // directly.
    s_forward = instance.messageHandler;
    instance.messageHandler = [](Instance* i, int32_t id, uintptr_t data) -> uintptr_t {
        s_posted.push_back(id);
        return s_forward(i, id, data);
    };
    s_key = 42;
    Post(300, reinterpret_cast<uintptr_t>(&keyHolder));
    EXPECT_EQ(s_posted, (std::vector<int32_t>{300, 303}));
    // 303 and 304 go through an opening or closing state that message 21 ends, whereas 306 and 307
    // switch to active or closed at once.
    EXPECT_EQ(R().state, kHolderOpening);
    Post(21);   // the opening animation ended
    EXPECT_EQ(R().state, kHolderActive);
    Post(304);
    EXPECT_EQ(R().state, kHolderClosing);
    Post(21);
    EXPECT_EQ(R().state, kHolderClosed);
    // Health set directly; at or below 0 it breaks.
    Post(306);
    Post(305, 4);
    EXPECT_EQ(R().health, 4.0f);
    Post(305, 0);
    // A payload of 0 counts as no data, so this message cannot set the health to exactly 0; a
    // negative value is what breaks the holder.
    EXPECT_EQ(R().health, 4.0f) << "no data, no change";
    // Widening through the signed type keeps all upper bits set, so the handler can read the
    // number back as -1.
    Post(305, static_cast<uintptr_t>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(R().state, kHolderBreaking);
    // Third-word bits 0..6 only.
    Post(334, 3);
    // The payload is a bit number, not a mask: 3 sets 1 << 3 = 0x8 with message 334, and 333
    // clears it. Number 7 is past the last allowed bit and changes nothing.
    EXPECT_EQ(instance.flags3 & 0x8u, 0x8u);
    Post(333, 3);
    EXPECT_EQ(instance.flags3 & 0x8u, 0u);
    Post(334, 7);
    EXPECT_EQ(instance.flags3, 0u);
}

}  // namespace

namespace {

// At namespace level because the lookup below is a lambda that can capture nothing.
ReaperSettings* g_reaperSettings = nullptr;

TEST_F(ReaperTest, ItsSettingsComeFromItsUnitAndLimitAndTimeItsPrunes) {
    INSTANCE_InitPool();
    g_reaperSettings = static_cast<ReaperSettings*>(qel::GetDefaultAllocator()->Alloc(sizeof(ReaperSettings), qel::kMemTagMisc));
    std::memset(static_cast<void*>(g_reaperSettings), 0, sizeof(ReaperSettings));
    g_reaperSettings->interval = 2.0f;
    g_reaperSettings->limit = 2;
    // The lookup reports the span that holds the settings, and the overrides pointer lies inside
    // it; the check on r->settings shows that the birth took them from there.
    INSTANCE_SetUnitDataLookup([](int32_t) { return SectionSpan(g_reaperSettings, sizeof(ReaperSettings)); });
    instance.overrides = g_reaperSettings;
    Birth(kFamilyReaper);
    ReaperRecord* r = REAPER_Get(&instance);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->settings, g_reaperSettings);
    instance_test::TestObject object;
    Instance* gone = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 731);
    qel::InstanceHandle h;
    h.Set(gone);
    r->watched.Append(h);
    // Destroyed after its handle was stored, so the list holds an entry that any prune would drop.
    // Whether it is still there tells whether a prune ran.
    INSTANCE_Destroy(gone, true);
    Post(496);
    EXPECT_EQ(r->watched.Count(), 1) << "below the limit: no prune";
    // The same handle twice is enough to bring the count to the limit of 2, and message 496 then
    // prunes both.
    r->watched.Append(h);
    Post(496);
    EXPECT_EQ(r->watched.Count(), 0);
    // The countdown runs while something is watched and restarts at the interval.
    r->watched.Append(h);
    gGT.frameTime = 30.0f;   // about a second a frame
    REAPER_Process(&instance);
    REAPER_Process(&instance);
    // The second frame runs the countdown out, which prunes the gone entry and sets the countdown
    // to the interval of 2 again.
    EXPECT_EQ(r->watched.Count(), 0);
    EXPECT_FLOAT_EQ(r->countdown, 2.0f);
    gGT.frameTime = 1.0f;
    INSTANCE_SetUnitDataLookup(nullptr);
    // The reaper's record points at the settings, so it is torn down before they are freed.
    TearDownInstance();
    instance.overrides = nullptr;
    qel::GetDefaultAllocator()->Free(g_reaperSettings);
    INSTANCE_InitPool();
}

}  // namespace

namespace {

// The kit's orientation is the instance's turned back a quarter turn about z,
// in (w, x, y, z) order; coming back, the instance's angles are the same.
TEST_F(NavMoverTest, OrientationGoesToTheKitAQuarterTurnBackAndReturnsUnchanged) {
    // Rotation and position are set before the birth, as that is when the mover takes them over
    // from the instance.
    instance.rotation = qel::Vector3(0.0f, 0.0f, 0.3f);
    instance.position = qel::Vector3(5.0f, 6.0f, 7.0f);
    BirthMover(100.0f);
    float wxyz[4];
    NAVMOVER_Get(&instance)->mover->GetOrientation(wxyz);
    // A turn about z by an angle has w = cos(angle / 2) and z = sin(angle / 2). For 0.3 less a
    // quarter turn the half angle is about -0.635, giving roughly 0.805 and -0.593.
    const float half = (0.3f - 1.5707963f) * 0.5f;
    EXPECT_NEAR(wxyz[0], std::cos(half), 1e-5f);
    EXPECT_NEAR(wxyz[1], 0.0f, 1e-5f);
    EXPECT_NEAR(wxyz[2], 0.0f, 1e-5f);
    EXPECT_NEAR(wxyz[3], std::sin(half), 1e-5f);
    NAVMOVER_Process(&instance);   // no patrol points: it stays where it is
    // Process writes the kit's orientation back with the quarter turn added, so a missing or
    // doubled turn would show here as an error of pi / 2.
    EXPECT_NEAR(instance.rotation.z, 0.3f, 1e-5f);
    EXPECT_NEAR(instance.rotation.x, 0.0f, 1e-5f);
    EXPECT_EQ(instance.position.x, 5.0f);
    EXPECT_EQ(instance.position.z, 7.0f);
}

}  // namespace

namespace {

// Wobbling (state 4, which no holder code enters by itself) moves it about
// its base; the no-wobble bit keeps it still.
TEST_F(HolderTest, AWobblingHolderCirclesItsBaseUnlessItMayNotWobble) {
    BirthHolder(10);
    auto& d = Data<HolderObjectData>();
    d.wobbleAmplitude = 10.0f;
    d.wobbleFrequency = 1.5707963f;   // a full swing out after one second
    d.wobbleSpin = 0.0f;
    // State, base and start time are set by hand, because the position is worked out from these
    // three and the clock.
    R().state = kHolderWobbling;
    R().wobbleBase = qel::Vector3(100.0f, 200.0f, 30.0f);
    R().wobbleStart = gGT.gameTimeMs;
    gGT.gameTimeMs += 1000;
    Post(179);
    // After one second the angle is 1.5708, whose sine is 1, so x is 100 + 10 * 1 = 110. With no
    // spin the swing stays along x and y keeps its 200.
    EXPECT_NEAR(instance.position.x, 110.0f, 1e-3f);
    EXPECT_NEAR(instance.position.y, 200.0f, 1e-3f);
    EXPECT_EQ(instance.position.z, 30.0f);
    EXPECT_EQ(instance.queryHandler(&instance, 45), 1u);
    d.holderFlags = kHolderNoWobble;
    // Moved away from the base on purpose: had the wobble still run, the position would have
    // jumped back near x = 110.
    instance.position = qel::Vector3();
    Post(179);
    EXPECT_EQ(instance.position.x, 0.0f);
}

}  // namespace
