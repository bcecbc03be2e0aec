// The per-frame animation pass: who is processed in the paused menu, falling
// out of the world, the removal list, fades and the pose pass's paused rule.
#include "frame/instance_anim_pass.h"

#include <gtest/gtest.h>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/timed_area_effect.h"

namespace {

// An object definition in the engine arena with the given flag words.
struct PassObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    // The links run from entry to def to block, and a test gives an instance the address of entry,
    // so the PassObject has to stay alive for as long as a pass may process that instance.
    PassObject(uint32_t flags, uint32_t flags2) {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        // Alloc returns raw memory, so both records are assigned from value-initialised
        // temporaries before the two flag words are written. Whatever a test does not set is
        // therefore at its default.
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        block->flags = flags;
        block->flags2 = flags2;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
        entry.state = kObjectStateLoaded;
    }
    ~PassObject() {
        // A test body's locals are destroyed before TearDown runs. Pool instances may still point
        // at entry by then, so TearDown should not run a pass.
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
};

class InstanceAnimPass : public ::testing::Test {
protected:
    // The stream slot points at this member, so TearDown puts the slot's old contents back before
    // the fixture, and the level with it, goes away.
    LevelRecord level{};
    StreamUnit saved;
    void SetUp() override {
        INSTANCE_InitPool();
        PlayerManager::Destroy();
        // The tracker is reset before any of its fields are filled in; a reset further down would
        // wipe the frame time and the current unit. The two frame times keep a ratio of 4096.
        gGT = GameTracker{};
        gGT.frameTime = 1.0f;
        gGT.frameTime4096 = 4096.0f;
        level.version = kLevelRecordVersion;
        level.unitId = 21;
        // Heights are z values here: the tests put instances at -60, below this limit, and at -40,
        // above it.
        level.killHeight = -50.0f;
        // Slot 5, the level record and the tracker's current unit all carry the id 21, so the
        // three agree on which level is current.
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        saved = *slot;
        slot->unitId = 21;
        slot->loadState = kStreamUnitLoaded;
        slot->level = &level;
        gGT.currentUnitId = 21;
        INSTANCE_SetPoseHooks(InstancePoseHooks{});
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(5) = saved;
        INSTANCE_SetPoseHooks(InstancePoseHooks{});
        PlayerManager::Destroy();
        gGT = GameTracker{};
    }
    // The instance gets no object, family data or animation. A test adds just the parts its case
    // depends on.
    static Instance* Active(uint32_t id, const qel::Vector3& at) {
        Instance* i = INSTANCE_Alloc();
        i->introUniqueID = id;
        i->position = at;
        return i;
    }
    static bool Removed(const Instance* i) { return (i->flags & kInstanceFlagKilled) != 0; }
};

// No player exists, and the expected distances are measured from the origin: 3² + 4² = 25 and 6² +
// 8² = 100.
TEST_F(InstanceAnimPass, PausedMenuProcessesOnlyMenuObjectsButEveryDistanceIsRefreshed) {
    PassObject menuObject(0, kObjectFlag2PosedWhilePaused);
    Instance* plain = Active(1, qel::Vector3(3, 4, 0));
    Instance* menu = Active(2, qel::Vector3(0, 6, 8));
    menu->object = &menuObject.entry;
    // -1 occurs in neither position, so a previous position that the pass wrote can be told from
    // one it left alone.
    for (Instance* i : {plain, menu}) i->prevPosition = qel::Vector3(-1, -1, -1);
    gGT.gameMode = kGameModePausedMenu;
    UpdateInstanceAnimations();
    EXPECT_FLOAT_EQ(plain->prevPosition.x, -1.0f) << "not processed: no placement history";
    EXPECT_FLOAT_EQ(menu->prevPosition.y, 6.0f) << "its object runs in the menu";
    EXPECT_FLOAT_EQ(plain->playerDistanceSquared, 25.0f);
    EXPECT_FLOAT_EQ(menu->playerDistanceSquared, 100.0f);

    gGT.gameMode = kGameModeRunning;
    UpdateInstanceAnimations();
    EXPECT_FLOAT_EQ(plain->prevPosition.x, 3.0f);
}

TEST_F(InstanceAnimPass, BelowTheKillHeightOnlyFamily29StaysAndTheRemovalListIsHonoured) {
    ObjectData family29;
    family29.familyId = 29;
    Instance* falls = Active(1, qel::Vector3(0, 0, -60));
    Instance* kept = Active(2, qel::Vector3(0, 0, -60));
    // Same height as the first instance, so the family id is the only thing that can save it.
    kept->objectData = &family29;
    Instance* above = Active(3, qel::Vector3(0, 0, -40));
    Instance* listed = Active(4, qel::Vector3(0, 0, 0));
    Instance* player = Active(5, qel::Vector3(0, 0, -60));
    player->flags |= kInstanceFlagPlayer;   // never falls out
    // Id 9 belongs to no instance and comes first, so the pass has to get past an entry without a
    // match to reach id 4.
    const GameRemovalEntry removals[] = {{{0, 0}, 9}, {{0, 0}, 4}};
    gGT.removalList = removals;
    gGT.removalCount = 2;
    UpdateInstanceAnimations();
    EXPECT_TRUE(Removed(falls));
    EXPECT_FALSE(Removed(kept));
    EXPECT_FALSE(Removed(above));
    EXPECT_TRUE(Removed(listed));
    EXPECT_FALSE(Removed(player));
}

TEST_F(InstanceAnimPass, FadesReachTheirTargetAndPartFadesSetTheirBit) {
    Instance* whole = Active(1, qel::Vector3());
    Instance* child = Active(2, qel::Vector3());
    whole->attachment.firstChild = child;
    whole->flags |= kInstanceFlagFading;
    whole->fadeTarget = 1.0f;
    // With a frame time of 1 each pass adds 0.5, so the fade goes from 0 to 0.5 to 1. The flag has
    // to survive the first pass and go with the second.
    whole->fadeRate = 0.5f;
    UpdateInstanceAnimations();
    EXPECT_FLOAT_EQ(whole->fade, 0.5f);
    EXPECT_FLOAT_EQ(child->fade, 0.5f) << "children take the fade";
    EXPECT_TRUE(whole->flags & kInstanceFlagFading);
    UpdateInstanceAnimations();
    EXPECT_FLOAT_EQ(whole->fade, 1.0f);
    EXPECT_FALSE(whole->flags & kInstanceFlagFading) << "two frames";

    Instance* part = Active(3, qel::Vector3());
    part->flags |= kInstanceFlagFading;
    // A mode of 128 plus a part number fades that single part. It runs on partFade instead of the
    // instance's own fade.
    part->fadeMode = 128 + 37;
    // 0.75 + 0.5 would overshoot the target of 1, so this fade ends in a single pass. Ending it
    // resets the mode and partFade and sets the part's bit in the masks.
    part->partFade = 0.75f;
    part->fadeTarget = 1.0f;
    part->fadeRate = 0.5f;
    part->fade = 0.25f;
    UpdateInstanceAnimations();
    // The masks hold 32 parts a word: 37 = 32 + 5, which is bit 5 of word 1.
    EXPECT_EQ(part->partMasks[1], 1u << 5) << "part 37";
    EXPECT_EQ(part->fadeMode, 0);
    EXPECT_FLOAT_EQ(part->partFade, 0.0f);
    EXPECT_FLOAT_EQ(part->fade, 0.25f) << "the whole fade is left alone";
    EXPECT_FALSE(part->flags & kInstanceFlagFading);
}

TEST_F(InstanceAnimPass, ProcessorsStepEveryFrameAndClearTheirPerFrameBits) {
    Instance* i = Active(1, qel::Vector3());
    i->anim = AnimComponent::Create(2, i);
    // Three bits go in and only the track-advanced one may come out, so the pass must clear
    // selected bits and not the whole word.
    i->anim->processors[0].flags |= kAnimProcessorPoseEvaluated | 0x8u | kAnimProcessorTrackAdvanced;
    i->anim->processors[1].queueAdvancePending = true;
    gGT.gameMode = kGameModePausedMenu;   // processors run even when the instance is not processed
    UpdateInstanceAnimations();
    EXPECT_EQ(i->anim->processors[0].flags, kAnimProcessorTrackAdvanced);
    EXPECT_FALSE(i->anim->processors[1].queueAdvancePending);
    AnimComponent::Destroy(i->anim);
    // The instance stays in the pool after the component is destroyed, so its pointer is cleared
    // as well.
    i->anim = nullptr;
}

// The hook's lambda captures nothing, so its count lives at namespace scope and the test zeroes it
// before use.
int g_postPose = 0;

TEST_F(InstanceAnimPass, WhilePausedThePosePassRunsOnlyBuiltOrPausedPosedInstances) {
    PassObject posed(0, kObjectFlag2PosedWhilePaused);
    Instance* unbuilt = Active(1, qel::Vector3());
    Instance* built = Active(2, qel::Vector3());
    built->flags |= kInstanceFlagMatricesBuilt;
    Instance* always = Active(3, qel::Vector3());
    always->object = &posed.entry;
    (void)unbuilt;
    InstancePoseHooks hooks;
    hooks.postPose = [](Instance*) { ++g_postPose; };
    INSTANCE_SetPoseHooks(hooks);
    g_postPose = 0;
    gGT.gameMode = kGameModePausedMenu;
    INSTANCE_UpdatePoseComponents(1.0f);
    // The built instance and the one whose object is posed while paused.
    EXPECT_EQ(g_postPose, 2);
    gGT.gameMode = kGameModeRunning;
    INSTANCE_UpdatePoseComponents(1.0f);
    // The count runs on from the paused pass: 2 + all three instances = 5.
    EXPECT_EQ(g_postPose, 5);
}

// An effect of rate 1, threshold 2 and 10 damage a second with the given fuel.
TimedAreaEffect BurningEffect(float fuel) {
    TimedAreaEffect e;
    // State 1 is waiting to ignite; the test below sees it become 2 when lit and 4 when burnt out.
    e.state = 1;
    e.rate = 1.0f;
    e.noticeInterval = 1.0f;
    e.lowThreshold = 2.0f;
    e.damagePerSecond = 10.0f;
    e.radius = 4.0f;
    e.fuel = fuel;
    return e;
}

TEST_F(InstanceAnimPass, TimedAreaEffectsBurnOnlyOnObjectsWithTheirFlagAndCountTheFrameAsUnsigned) {
    PassObject flagged(0x80, 0);
    // 0x7F sets every bit below 0x80, so a pass that only checked for a nonzero flag word would
    // light this one too.
    PassObject plain(0x7F, 0);
    TimedAreaEffect lit = BurningEffect(10.0f);
    TimedAreaEffect unflagged = BurningEffect(10.0f);
    TimedAreaEffect paused = BurningEffect(10.0f);
    Instance* fire = Active(1, qel::Vector3());
    fire->object = &flagged.entry;
    fire->timedAreaEffect = &lit;
    Instance* other = Active(2, qel::Vector3());
    other->object = &plain.entry;
    other->timedAreaEffect = &unflagged;
    Instance* none = Active(3, qel::Vector3());
    none->object = &flagged.entry;   // the flag without a record does nothing
    // 100 ms at a rate of 1 burns 0.1 fuel. The igniting frame takes half of that, 10 - 0.05 =
    // 9.95, and the next takes it all, 9.95 - 0.1 = 9.85.
    gGT.frameMilliseconds = 100;
    UpdateInstanceAnimations();
    EXPECT_EQ(lit.state, 2) << "ignited";
    EXPECT_NEAR(lit.fuel, 9.95f, 1e-5f) << "ignition burns half the frame";
    EXPECT_EQ(unflagged.state, 1);
    EXPECT_FLOAT_EQ(unflagged.fuel, 10.0f);
    UpdateInstanceAnimations();
    EXPECT_NEAR(lit.fuel, 9.85f, 1e-5f) << "then the whole frame";

    // Not processed in the paused menu (the object does not run there).
    Instance* menuFire = Active(4, qel::Vector3());
    menuFire->object = &flagged.entry;
    menuFire->timedAreaEffect = &paused;
    gGT.gameMode = kGameModePausedMenu;
    UpdateInstanceAnimations();
    EXPECT_EQ(paused.state, 1);
    gGT.gameMode = kGameModeRunning;

    // A negative reading is a frame of over 49 days: every drop burns at once.
    gGT.frameMilliseconds = -1;
    UpdateInstanceAnimations();
    EXPECT_EQ(lit.state, 4) << "burnt out";
    EXPECT_FLOAT_EQ(lit.fuel, 0.0f);
    EXPECT_EQ(paused.state, 4) << "out on ignition";
}

}  // namespace
