// The active effect list: freeing the effects whose owner is gone and those
// of a dumped unit, kills and stops by id, the graceful ends by kind, the
// linking rule, the emitter pool and the reset.
#include "render/layer/fx_instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/loop_effect.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/backend/weather_vertex_buffer.h"
#include "instance/values/effect_value_types.h"

namespace {

// The active list and the pools are process-wide, so tests would see one another's records without
// the resets around them. An effect counts as the owner's while its serial equals the owner's 7;
// the tests add one with 6 to get an effect whose owner is gone.
class EffectRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        GetEffectPool().Reset();
        // The head is a separate global from the pool. Left pointing at an old record, it would
        // chain a test's effects behind a record that the pool is about to hand out again.
        gActiveEffects = nullptr;
        owner.serial = 7;
    }
    void TearDown() override {
        while (gActiveEffects) FX_FreeInstance(gActiveEffects, nullptr);
        // The pools are reset after the loop above, because freeing a record also lets go of what
        // it holds, such as a light or a linked emitter, and needs the record's contents for that.
        GetEffectPool().Reset();
        GetEmitterPool().Reset();
        DynamicLight_ResetAll();
    }
    // Appends a pool record to the end of the active list.
    FXInstance* Add(Instance* by, uint32_t serial) {
        // This goes around FXInstance::LinkActive and its ordering rule, so the list order in a
        // test is simply the order of the Add calls.
        FXInstance* effect = GetEffectPool().Alloc();
        effect->owner = by;
        effect->ownerSerial = serial;
        // The walk goes over the link fields themselves, beginning with the head. An empty list
        // therefore needs no case of its own: the first store then writes gActiveEffects.
        FXInstance** end = &gActiveEffects;
        while (*end) end = &(*end)->next;
        *end = effect;
        return effect;
    }
    // A snapshot of the pointers in list order, so one comparison checks both which effects
    // survived and that their order is unchanged.
    static std::vector<FXInstance*> Active() {
        std::vector<FXInstance*> list;
        for (FXInstance* e = gActiveEffects; e; e = e->next) list.push_back(e);
        return list;
    }
    Instance owner;
};

}  // namespace

TEST_F(EffectRemoval, OrphanedAndEndingEffectsAreFreedAndTheRestKeepTheirOrder) {
    FXInstance* live = Add(&owner, 7);
    FXInstance* ending = Add(&owner, 7);
    ending->kind = kFxEnding;
    // Serial 6 against the owner's 7: the owner pointer is still valid, yet the effect belongs to
    // an earlier holder of that instance and is treated as an orphan.
    FXInstance* orphan = Add(&owner, 6);
    orphan->kind = kFxKindLight;
    InstanceDynamicLight* light = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 255, 255, 100.0f, 3, -1, 0, nullptr);
    ASSERT_NE(light, nullptr);
    light->effectLight = true;   // the light effect's own, as its creator marks it
    // The effect knows its light by id rather than by pointer. Freeing the orphan has to look the
    // slot up through this id, and the slot must also carry the effectLight mark.
    orphan->lightId = light->lightId;
    // An effect without an owner has nothing to outlive, so a null owner must not be mistaken for
    // one that is gone.
    FXInstance* ownerless = Add(nullptr, 0);
    FXInstance* last = Add(&owner, 7);

    RemoveOrphanedEffects();
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{live, ownerless, last}));
    // Five records were added; the ending one and the orphan went back to the pool.
    EXPECT_EQ(GetEffectPool().InUseCount(), 3);
    EXPECT_EQ(light->instance, nullptr) << "the orphaned light effect's light goes with it";

    // Nothing left to free: a second pass changes nothing.
    RemoveOrphanedEffects();
    EXPECT_EQ(Active().size(), 3u);
}

TEST_F(EffectRemoval, ADumpedUnitLosesItsEffectsButNotKeptOnesOrOtherUnits) {
    FXInstance* other = Add(&owner, 7);
    other->unitId = 2;
    FXInstance* first = Add(&owner, 7);
    first->unitId = 1;
    FXInstance* kept = Add(&owner, 7);
    kept->unitId = 1;
    // Same unit as first and table, so the flag alone is what saves this one from the removal.
    kept->flags = kFxFlagKept;
    FXInstance* table = Add(&owner, 7);
    table->unitId = 1;
    table->kind = kFxKindTable;
    // The effect table holds a second pointer to this record. Unless the removal clears it, slot 2
    // would go on pointing at a record returned to the pool.
    gEffectTable[2] = table;
    FXInstance* none = Add(&owner, 7);

    // -1 stands for no unit and is not matched like an ordinary id. Otherwise dumping unit -1
    // would sweep away effects that were never tied to a unit.
    FX_RemoveUnitEffects(-1);
    EXPECT_EQ(Active().size(), 5u) << "effects of no unit belong to no dumped unit";
    FX_RemoveUnitEffects(1);
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{other, kept, none}));
    EXPECT_EQ(gEffectTable[2], nullptr) << "a table effect leaves the effect table";
    EXPECT_EQ(GetEffectPool().InUseCount(), 3);
}

// Three ways of matching are told apart. With 5, the group bits are ignored, so 5, 0x2005 and
// 0x4005 match while 0x2007 has low bits 7. With 0x2000, the group bit decides, so 0x2005 and
// 0x2007 match and 0x4005 does not. With -1, the id is not looked at.
TEST_F(EffectRemoval, KillsMatchIdsByTheirLowBitsOrTheirGroupBits) {
    struct Case {
        const char* name;
        bool anyOwner;
        int32_t id;
        std::vector<bool> stopped;   // ids 5, 0x2005, 0x2007, 0x4005, 7, then 5 of another owner
    } const cases[] = {
        {"-1: every effect of the owner", false, -1, {true, true, true, true, true, false}},
        {"0x2000: the group, whatever the low bits", false, 0x2000, {false, true, true, false, false, false}},
        {"5: the low bits, group bits or not", false, 5, {true, true, false, true, false, false}},
        {"no instance: any owner", true, 5, {true, true, false, true, false, true}},
    };
    // The effects added for this instance point at a stack object, so they have to be freed before
    // the test returns. The loop at the end of each case does that.
    Instance other;
    other.serial = 3;
    for (const Case& c : cases) {
        std::vector<FXInstance*> effects;
        for (uint16_t id : {5, 0x2005, 0x2007, 0x4005, 7}) {
            effects.push_back(Add(&owner, 7));
            effects.back()->id = id;
        }
        effects.push_back(Add(&other, 3));
        effects.back()->id = 5;
        // A null instance lifts the owner test, which is why the last effect, id 5 of the other
        // owner, is stopped in the fourth case and spared in the third.
        FX_KillInstanceEffects(c.anyOwner ? nullptr : &owner, c.id);
        for (size_t k = 0; k < effects.size(); ++k)
            EXPECT_EQ((effects[k]->kind & FX_KIND_ENDING) != 0, c.stopped[k]) << c.name << ", effect " << k;
        EXPECT_EQ(Active().size(), effects.size()) << c.name << ": a kill frees nothing itself";
        // The sweep frees the effects that the kill marked, and the loop after it frees those that
        // did not match, so the next case begins with an empty list.
        RemoveOrphanedEffects();
        while (gActiveEffects) FX_FreeInstance(gActiveEffects, nullptr);
    }
}

// No effect record exists here. The kill must therefore go through the instance's lights on its
// own, matching their effectId, and not merely reach them through the effects it stops.
TEST_F(EffectRemoval, AKillTakesTheInstancesLightsOfThatEffectIdAlong) {
    InstanceDynamicLight* match = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 255, 255, 100.0f, 3, -1, 0, nullptr);
    InstanceDynamicLight* other = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 255, 255, 100.0f, 3, -1, 0, nullptr);
    ASSERT_NE(match, nullptr);
    ASSERT_NE(other, nullptr);
    match->effectId = 9;
    other->effectId = 4;
    FX_KillInstanceEffects(&owner, 9);
    EXPECT_EQ(match->instance, nullptr);
    EXPECT_EQ(other->instance, &owner);
    FX_KillInstanceEffects(&owner, -1);
    EXPECT_EQ(other->instance, nullptr) << "-1 takes every light of the instance";
}

// The value reaches the owner's live effects of the id, not an ending one
// nor another owner's.
TEST_F(EffectRemoval, AValueReachesTheOwnersLiveEffectsOfTheId) {
    // This instance is local and foreign points at it, so the test empties the list itself before
    // returning instead of leaving that to TearDown.
    Instance other;
    other.serial = 3;
    FXInstance* five = Add(&owner, 7);
    five->id = 5;
    FXInstance* seven = Add(&owner, 7);
    seven->id = 7;
    FXInstance* ending = Add(&owner, 7);
    ending->id = 5;
    // Its id is 5 as well, so the ending bit is the one thing that keeps the value 40 away from
    // it.
    ending->kind |= FX_KIND_ENDING;
    FXInstance* foreign = Add(&other, 3);
    foreign->id = 5;
    // The value comes before the id: 40 is stored in effects with id 5. Swapped arguments would
    // compile just as well.
    FX_SetInstanceEffectsValue(&owner, 40, 5);
    EXPECT_EQ(five->value, 40);
    EXPECT_EQ(seven->value, 0);
    EXPECT_EQ(ending->value, 0);
    EXPECT_EQ(foreign->value, 0);
    FX_SetInstanceEffectsValue(&owner, 9, -1);
    EXPECT_EQ(seven->value, 9) << "-1: every effect of the owner";
    while (gActiveEffects) FX_FreeInstance(gActiveEffects, nullptr);
}

// A stop is the gentler request: the ring ignores it and keeps its kind unchanged, while the
// trail, which has no way to run out gradually, gets the ending bit. The kill that follows marks
// the ring too.
TEST_F(EffectRemoval, StoppingSkipsRingsWhileKillingTakesThem) {
    FXInstance* ring = Add(&owner, 7);
    ring->kind = FX_KIND_RING;
    FXInstance* trail = Add(&owner, 7);
    trail->kind = FX_KIND_SEGMENT_TRAIL;
    FX_StopInstanceEffects(&owner, -1);
    EXPECT_EQ(ring->kind, FX_KIND_RING);
    EXPECT_TRUE(trail->kind & FX_KIND_ENDING) << "kinds without a graceful end are stopped";
    FX_KillInstanceEffects(&owner, -1);
    EXPECT_TRUE(ring->kind & FX_KIND_ENDING);
}

TEST_F(EffectRemoval, FinishingEndsEachKindItsOwnWay) {
    // A countdown of -1 means endless. Finishing gives an endless emitter its fade-out length, but
    // a countdown already running is not lengthened: with a fade of 10 and 4 left, 4 stays. A
    // chain emitter with no fade-out gets 0 and is not marked as ending, unlike a plain emitter.
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t fadeOut;
        int16_t countdown;
        int16_t expectedCountdown;
        bool ending;
    } const cases[] = {
        {"emitter without a fade-out is stopped", FX_KIND_EMITTER, 0, -1, -1, true},
        {"emitter fading 10 with 4 left keeps 4", FX_KIND_EMITTER, 10, 4, 4, false},
        {"endless emitter fading 10 gets 10", FX_KIND_EMITTER, 10, -1, 10, false},
        {"chain emitter without a fade-out waits at 0", FX_KIND_CHAIN_EMITTER, 0, -1, 0, false},
        {"a field is stopped", FX_KIND_FIELD, 10, -1, -1, true},
    };
    for (const Case& c : cases) {
        // The record comes from the emitter pool in every case, even for the field; the kind
        // written below is what selects the behaviour under test.
        FXInstance* e = FXInstance::CreateEmitter(&owner, 0);
        ASSERT_NE(e, nullptr);
        e->kind = c.kind;
        e->fadeOutCount = c.fadeOut;
        e->endCountdown = c.countdown;
        FXInstance::LinkActive(e);
        e->Finish();
        EXPECT_EQ(e->endCountdown, c.expectedCountdown) << c.name;
        EXPECT_EQ((e->kind & FX_KIND_ENDING) != 0, c.ending) << c.name;
        // The record must go back to the emitter pool, so its kind is made a plain emitter again
        // before the free. This also clears the ending bit. The pool count after the loop shows
        // that no record was lost.
        e->kind = FX_KIND_EMITTER;
        FX_FreeInstance(e, nullptr);
    }
    EXPECT_EQ(GetEmitterPool().inUse, 0);
}

// LinkActive returns the neighbour used for placing: the record in front of an endless effect, the
// former head for one with a countdown, and null when the list was empty.
TEST_F(EffectRemoval, EndlessEffectsGoBehindTheirKindAndCountdownsGoFirst) {
    FXInstance* first = FXInstance::CreateEmitter(&owner, 0);
    EXPECT_EQ(FXInstance::LinkActive(first), nullptr) << "an empty list: the new head, behind nothing";
    // Appended at the tail, so the list is first, light. The second emitter must land between the
    // two, directly behind the first record of its kind, and not at the end.
    FXInstance* light = Add(&owner, 7);
    light->kind = FX_KIND_LIGHT;
    FXInstance* second = FXInstance::CreateEmitter(&owner, 0);
    EXPECT_EQ(FXInstance::LinkActive(second), first) << "behind the head of its own kind";
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{first, second, light}));
    FXInstance* timed = FXInstance::CreateEmitter(&owner, 0);
    timed->endCountdown = 5;
    EXPECT_EQ(FXInstance::LinkActive(timed), first) << "a countdown always goes to the head";
    EXPECT_EQ(gActiveEffects, timed);
    // There is no other glow on the list. An endless effect of a new kind goes right behind the
    // head, here timed, and leaves the head where it is.
    FXInstance* glow = GetEffectPool().Alloc();
    glow->kind = FX_KIND_GLOW;
    EXPECT_EQ(FXInstance::LinkActive(glow), timed);
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{timed, glow, first, second, light}));
}

TEST_F(EffectRemoval, EmittersBeyondThePoolComeFromTheHeapAndGoBackThere) {
    std::vector<FXInstance*> made;
    // One more than the pool holds. None of these are linked into the active list, so TearDown
    // would not find them and the test has to free them itself.
    for (int32_t k = 0; k < FXEmitterPool::kCount + 1; ++k) made.push_back(FXInstance::CreateEmitter(&owner, 2));
    FXEmitterPool& pool = GetEmitterPool();
    EXPECT_EQ(pool.inUse, 224);
    ASSERT_NE(made.back(), nullptr);
    EXPECT_FALSE(pool.Contains(made.back())) << "the 225th is a heap record";
    EXPECT_EQ(made.back()->kind, FX_KIND_EMITTER);
    // The second argument of CreateEmitter ends up as the emitter's first segment.
    EXPECT_EQ(static_cast<FXEmitter*>(made.back())->segmentA, 2);
    EXPECT_EQ(made.back()->update, &FX_UpdateEmitter);
    // Creating an emitter also marks its owner as having effects.
    EXPECT_TRUE(owner.markerBits & kInstanceMarkerEffects);
    FXInstance::FreeEmitterRecord(made.back());
    EXPECT_EQ(pool.inUse, 224) << "a heap record never counts";
    // The free list is last in, first out.
    FXInstance* freed = made[100];
    FXInstance::FreeEmitterRecord(freed);
    EXPECT_EQ(FXInstance::CreateEmitter(&owner, 0), freed);
    // The heap record made[224] is already freed and is left out by the bound. made[100] was freed
    // and then handed out again at the same address, so this loop frees it exactly once more.
    for (int32_t k = 0; k < FXEmitterPool::kCount; ++k) FXInstance::FreeEmitterRecord(made[k]);
    EXPECT_EQ(pool.inUse, 0);
}

TEST_F(EffectRemoval, AnEmitterGoesWithItsLinkedEmitterAndItsLightRigCountsOneHolderFewer) {
    ParticleSystem& system = GetParticleSystem();
    // This count stands for the hold that e has on the node, since e->lightingRig is set by hand
    // further down. Freeing e must bring it from 1 to 0.
    system.chainNodes[3].useCount = 1;
    auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&owner, 0));
    // The linked emitter is not put on the active list, so it can be reached through e alone. If
    // freeing e passed it over, the pool would still count one record in use.
    e->linkedEmitter = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&owner, 0));
    e->lightingRig = 3;
    FXInstance::LinkActive(e);
    EXPECT_EQ(GetEmitterPool().inUse, 2);
    e->Stop();
    RemoveOrphanedEffects();
    EXPECT_EQ(gActiveEffects, nullptr);
    EXPECT_EQ(GetEmitterPool().inUse, 0);
    EXPECT_EQ(system.chainNodes[3].useCount, 0);
}

TEST_F(EffectRemoval, StoppingAChainEmitterReturnsItsParticles) {
    ParticleSystem& system = GetParticleSystem();
    // Other tests share this particle system; the reset makes the later LiveCount of 0 depend on
    // this test's two particles.
    system.Reset();
    FXInstance* chain = FXInstance::CreateEmitter(&owner, 0);
    chain->kind = FX_KIND_CHAIN_EMITTER;
    Particle* a = system.NewParticle();
    Particle* b = system.NewParticle();
    // An effect's particles form a chain through nextInEffect, starting at particleList. Stopping
    // has to walk the chain, since the effect itself names just the first particle.
    a->nextInEffect = b;
    chain->particleList = a;
    FXInstance::LinkActive(chain);
    chain->Stop();
    // Stop returns the particles at once, without waiting for the sweep, and drops the list. That
    // is why the second Stop below cannot return the same particles twice.
    EXPECT_EQ(chain->particleList, nullptr);
    EXPECT_EQ(system.LiveCount(), 0);
    chain->Stop();   // twice is harmless
    RemoveOrphanedEffects();
    EXPECT_EQ(GetEmitterPool().inUse, 0);
}

TEST_F(EffectRemoval, LightFadeOutsSetOrCapTheRemainingLife) {
    // The slot starts with a fade of 6, and a life of -1 means endless. A length of 0 keeps that
    // fade and caps the life at it: 50 becomes 6, 3 stays 3. Endless needs its own case, because
    // the smaller of -1 and 6 would be -1 and the light would go on forever.
    struct Case {
        const char* name;
        int32_t length;
        int32_t id;
        int32_t life;
        int32_t expectedLife;
        int16_t expectedFade;
    } const cases[] = {
        {"a length is the fade and the life", 12, -1, -1, 12, 12},
        {"0 caps an endless life at the fade", 0, -1, -1, 6, 6},
        {"0 caps a longer life", 0, 4, 50, 6, 6},
        {"0 keeps a shorter life", 0, 4, 3, 3, 6},
        {"another id is left alone", 12, 5, -1, -1, 6},
    };
    for (const Case& c : cases) {
        DynamicLight_ResetAll();
        InstanceDynamicLight* slot = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 255, 255, 100.0f, 3, -1, 0, nullptr);
        ASSERT_NE(slot, nullptr);
        slot->effectId = 4;
        slot->fadeOut = 6;
        slot->life = c.life;
        FX_SetLightFadeOut(&owner, c.length, c.id);
        EXPECT_EQ(slot->life, c.expectedLife) << c.name;
        EXPECT_EQ(slot->fadeOut, c.expectedFade) << c.name;
    }
}

TEST_F(EffectRemoval, AfterTheResetNoEffectRunsTheBlendIsFullAndNoAttachmentIsInUse) {
    ParticleSystem& system = GetParticleSystem();
    // Taken from the node free list and given an owner, so the reset must both clear the owner and
    // put the node back.
    FxNode* attachment = system.NewNode(0);
    ASSERT_NE(attachment, nullptr);
    attachment->owner = &owner;
    system.NewParticle();
    Add(&owner, 7);
    FXInstance::LinkActive(FXInstance::CreateEmitter(&owner, 0));
    // Values away from the rest state of 1, 1 and 0, so the checks below cannot pass by chance.
    gFxEffectBlend = FxEffectBlend{0.25f, 0.5f, 0.1f};
    gFxWeather.levelA = 300;
    gFxWeather.levelB = 400;

    FX_ResetAll();
    EXPECT_EQ(gActiveEffects, nullptr);
    EXPECT_EQ(gFxWeather.levelA, 0);
    EXPECT_EQ(gFxWeather.levelB, 0);
    EXPECT_EQ(GetEmitterPool().inUse, 0);
    EXPECT_EQ(GetEffectPool().InUseCount(), 0);
    EXPECT_EQ(system.LiveCount(), 0);
    EXPECT_FLOAT_EQ(gFxEffectBlend.value, 1.0f);
    EXPECT_FLOAT_EQ(gFxEffectBlend.target, 1.0f);
    EXPECT_FLOAT_EQ(gFxEffectBlend.rate, 0.0f);
    // The free nodes are counted by walking the list. Reaching the full kEmitterNodeCount shows
    // that the attachment is back on it.
    int32_t free = 0;
    for (FxNode* n = system.freeEmitters; n; n = n->next) ++free;
    EXPECT_EQ(free, kEmitterNodeCount);
    EXPECT_EQ(attachment->owner, nullptr);
}

TEST_F(EffectRemoval, OnceObjectsWereReleasedTheirParticlesGoWithTheOrphans) {
    ParticleSystem& system = GetParticleSystem();
    system.Reset();
    // Object 78 is still tracked; object 77 is gone.
    ObjectTrackerEntry* tracked = ObjectTracker_GetEntry(kObjectTrackerSize - 1);
    ASSERT_NE(tracked, nullptr);
    // The tracker is shared with other tests, so its last entry is borrowed for object 78 and
    // written back at the end.
    const ObjectTrackerEntry saved = *tracked;
    tracked->state = kObjectStateLoaded;
    tracked->objectId = 78;
    Particle* gone = system.NewParticle();
    gone->objectIndex = 77;
    Particle* kept = system.NewParticle();
    kept->objectIndex = 78;
    Particle* free = system.NewParticle();   // from no object
    // With the flag off the sweep leaves particles alone, even the one whose object 77 is not
    // tracked. With it on, that one goes and 3 live particles become 2.
    ObjectTracker_SetObjectsReleased(false);
    RemoveOrphanedEffects();
    EXPECT_EQ(system.LiveCount(), 3) << "nothing released: particles stay";
    ObjectTracker_SetObjectsReleased(true);
    RemoveOrphanedEffects();
    EXPECT_EQ(system.LiveCount(), 2);
    EXPECT_FALSE(system.live[gone->reference]);
    EXPECT_TRUE(system.live[kept->reference]);
    EXPECT_TRUE(system.live[free->reference]);
    ObjectTracker_SetObjectsReleased(false);
    *tracked = saved;
    system.Reset();
}

namespace {

// Just the address matters: it serves as the definition pointer that the record is expected to
// carry.
int g_loopSource = 0;

// A loop effect is a handle on one record of the active list: stopping the
// handle ends the record, and a record ended any other way takes its handle
// (and every weak reference to it) along.
TEST_F(EffectRemoval, ALoopEffectIsAHandleOnOneEffectRecordAndDiesWithIt) {
    const int32_t liveBefore = LoopEffect::LiveCount();
    EXPECT_EQ(LoopEffect::Create(nullptr), nullptr);
    LoopEffect* stopped = LoopEffect::Create(&g_loopSource);
    ASSERT_NE(stopped, nullptr);
    FXInstance* record = stopped->Effect();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, FX_KIND_LOOP);
    EXPECT_EQ(record->definition, &g_loopSource);
    EXPECT_EQ(Active(), std::vector<FXInstance*>{record}) << "linked active";
    EXPECT_EQ(LoopEffect::OfEffect(record), stopped);
    // A weak reference is enough to keep a handle from being ended by the next Create, as the last
    // part of this test shows, and it reads null once the handle is gone.
    qel::WeakRef held(stopped);
    stopped->Stop(4);
    EXPECT_EQ(held.Get<LoopEffect>(), nullptr) << "the handle goes at once";
    EXPECT_TRUE(record->kind & FX_KIND_ENDING) << "its record ends with it";
    RemoveOrphanedEffects();
    EXPECT_TRUE(Active().empty());

    // Ended from the effect side: a kill of every effect, then the pass.
    LoopEffect* killed = LoopEffect::Create(&g_loopSource);
    qel::WeakRef weak(killed);
    FX_KillInstanceEffects(nullptr, -1);
    RemoveOrphanedEffects();
    EXPECT_EQ(weak.Get<LoopEffect>(), nullptr);
    EXPECT_EQ(LoopEffect::LiveCount(), liveBefore);

    // One no reference names ends when the next is made; its record ends too.
    LoopEffect* orphan = LoopEffect::Create(&g_loopSource);
    // The record is fetched while the handle is still alive, because the next Create destroys the
    // handle. The record itself is merely marked as ending and stays readable until a sweep.
    FXInstance* orphanRecord = orphan->Effect();
    LoopEffect* next = LoopEffect::Create(&g_loopSource);
    qel::WeakRef kept(next);
    EXPECT_EQ(LoopEffect::OfEffect(orphanRecord), nullptr);
    EXPECT_TRUE(orphanRecord->kind & FX_KIND_ENDING);
    EXPECT_EQ(LoopEffect::LiveCount(), liveBefore + 1);
    FX_ResetAll();
    EXPECT_EQ(kept.Get<LoopEffect>(), nullptr) << "the reset of every effect takes it";
    EXPECT_EQ(LoopEffect::LiveCount(), liveBefore);
}

}  // namespace

namespace {
// The hooks below are lambdas without captures, so what they record has to live in globals.
std::vector<qel::MultiplexStream*> g_closedStreams;
int32_t g_flashRestarts = 0;
}  // namespace

TEST_F(EffectRemoval, TheResetClosesTheEffectMediaStreamOnceAndRestartsTheStormFlash) {
    // Stand-ins for a stream: the close routine only records what it is handed.
    int32_t streams[2];
    // Two distinct addresses are sufficient, as the recording hook never looks behind the pointer.
    auto* first = reinterpret_cast<qel::MultiplexStream*>(&streams[0]);
    auto* second = reinterpret_cast<qel::MultiplexStream*>(&streams[1]);
    g_closedStreams.clear();
    g_flashRestarts = 0;
    // The ambience hooks are global; this copy is put back on the last line. The changed set
    // starts from it, so that restartFlash is the one hook replaced.
    const GlobalEffectAmbienceHooks kept = GLOBALEFFECT_GetAmbienceHooks();
    GlobalEffectAmbienceHooks hooks = kept;
    hooks.restartFlash = [] { ++g_flashRestarts; };
    GLOBALEFFECT_SetAmbienceHooks(hooks);
    FX_SetMediaStreamCloseHook([](qel::MultiplexStream* stream) { g_closedStreams.push_back(stream); });
    // A nonzero number of draws, so the reset has something to cancel.
    GetParticleSystem().writer->drawCount.store(12);

    FX_SetMediaStream(first);
    FX_ResetAll();
    EXPECT_EQ(g_closedStreams, (std::vector<qel::MultiplexStream*>{first}));
    EXPECT_EQ(FX_GetMediaStream(), nullptr) << "forgotten once closed";
    EXPECT_EQ(g_flashRestarts, 1);
    EXPECT_EQ(GetParticleSystem().writer->drawCount.load(), 0) << "no particle draw is left pending";
    FX_ResetAll();
    EXPECT_EQ(g_closedStreams.size(), 1u) << "nothing open: nothing closed";

    // Without the sound layer's routine the stream is only forgotten.
    FX_SetMediaStreamCloseHook(nullptr);
    FX_SetMediaStream(second);
    FX_ResetAll();
    EXPECT_EQ(g_closedStreams.size(), 1u);
    EXPECT_EQ(FX_GetMediaStream(), nullptr);
    GLOBALEFFECT_SetAmbienceHooks(kept);
}

TEST_F(EffectRemoval, TheResetGivesTheWorkBufferBack) {
    qel::WeatherVertexBuffer& buffer = qel::GetWeatherVertexBuffer();
    // A lock is what makes the buffer take its memory. It is unlocked again before the reset gives
    // that memory back.
    ASSERT_NE(buffer.Lock(qel::WeatherVertexBuffer::kBytes, 0), nullptr);
    buffer.Unlock();
    ASSERT_TRUE(buffer.HoldsMemory());

    FX_ResetAll();
    EXPECT_FALSE(buffer.HoldsMemory());
    // Drawing after the reset must return 0 rather than read from memory that has been given up.
    EXPECT_EQ(buffer.DrawQuadList(nullptr, 0, 1, nullptr, 0, 0), 0) << "nothing is left to draw";
    FX_ResetAll();
    EXPECT_FALSE(buffer.HoldsMemory()) << "a second reset finds nothing to give back";
    EXPECT_NE(buffer.Lock(64, 0), nullptr) << "the next lock makes the memory again";
    buffer.Unlock();
}
