#include "frame/particle_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/fields/vector_field.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "objects/family/object_class.h"
#include "physics/collision_mesh.h"
#include "physics/multibody_system.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_instance.h"
#include "render/layer/render_layer.h"
#include "render/layer/particle_system.h"
#include "support/collision_mesh_fixture.h"
#include "support/worker_scope.h"

using namespace qel;

namespace {

struct ParticleFrameTest : ::testing::Test {
    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    void SetUp() override {
        gGT.frameTime = 1.0f;
        GetMultibodySystem().Reset();
        ClearCollisionRayQueryLog();
        DynamicLight_ResetAll();
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
    }
    void TearDown() override {
        system.reset();
        GetMultibodySystem().Reset();
        DynamicLight_ResetAll();
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
        SetObjectClassCreator(nullptr);
        SetCollisionRayQueryStub(nullptr);
    }
    Particle& Live(int32_t index) {
        system->live[index] = 1;
        Particle& p = system->particles[index];
        p.life = -1;
        return p;
    }
    // The render-chain link of a particle.
    int32_t NextInChain(int32_t index) const { return system->writer->chainNext[index]; }
};

TEST_F(ParticleFrameTest, ParticleUpdateFrame_NoLiveParticlesQueuesNoJobAndSkipsPostUpdate) {
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->jobsQueued, 0);
    EXPECT_EQ(system->postUpdates, 0);
}

// The jobs get the current unit's height plane; the unit id in the record's
// second word must not be read in its place.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_LevelHeightIsTheCurrentUnitsHeightPlane) {
    LevelRecord level{};
    level.version = kLevelRecordVersion;
    level.unitId = 7;
    level.heightPlane = -250.5f;
    StreamUnit* slot = STREAM_GetUnitSlot(3);
    const StreamUnit saved = *slot;
    slot->unitId = 7;
    slot->loadState = kStreamUnitLoaded;
    slot->level = &level;
    const int32_t savedCurrent = gGT.currentUnitId;

    gGT.currentUnitId = 7;
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->params.levelHeight, -250.5f);

    gGT.currentUnitId = 8;   // not loaded: no plane below anything
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->params.levelHeight, -16384000.0f);

    gGT.currentUnitId = savedCurrent;
    *slot = saved;
}

// Every live particle is moved by exactly one job (velocity x 2 x frame time),
// however the live ones are spread, with or without workers.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_BatchesCoverEveryLiveParticleOnce) {
    struct Case {
        int32_t live;
        int32_t stride;
        int32_t jobs;
    };
    const Case cases[] = {
        {100, 40, 4},     // 32 live would span 1,240 indices: cut at 1,025
        {4096, 1, 21},    // w = 204
        {10, 1, 1},       // one open batch
        {64, 64, 4},      // 17 live per 1,025 indices
    };
    for (int32_t workers : {0, 3}) {
        testsupport::WorkerScope scope(workers);
        for (const Case& c : cases) {
            system = std::make_unique<ParticleSystem>();
            for (int32_t k = 0; k < c.live; ++k) Live(k * c.stride).velocity = Vector3(1.0f, 0.0f, 0.0f);
            system->UpdateFrame(nullptr);
            EXPECT_EQ(system->jobsQueued, c.jobs) << c.live << " live, stride " << c.stride;
            EXPECT_EQ(system->postUpdates, 1);
            for (int32_t k = 0; k < c.live; ++k)
                ASSERT_EQ(system->particles[k * c.stride].position.x, 2.0f) << "particle " << k * c.stride;
        }
    }
}

// Jobs hand back the particles they finished; after the wait only those the
// post-update still has to see keep their mask bits, wherever batch edges cut
// the mask words, and each of them is seen once (one collision ray per moving
// bouncing particle: its trigger test, with no distance, marks it each update).
TEST_F(ParticleFrameTest, ParticleUpdateFrame_PostUpdateSeesExactlyTheParticlesTheJobsLeftToIt) {
    for (int32_t workers : {0, 3}) {
        testsupport::WorkerScope scope(workers);
        system = std::make_unique<ParticleSystem>();
        ClearCollisionRayQueryLog();
        std::vector<uint32_t> expected(kParticleMaskWords, 0);
        int32_t moving = 0;
        for (int32_t i = 0; i < kParticleCount; ++i) {
            if (i % 7 == 3) continue;   // free
            Particle& p = Live(i);
            if (i % 5 == 0) {
                p.velocity = Vector3(0.0f, 0.0f, 1.0f);
                p.flags |= kParticleBouncing;
                expected[i >> 5] |= 1u << (i & 31);
                ++moving;
            }
        }
        system->UpdateFrame(nullptr);
        SCOPED_TRACE(testing::Message() << workers << " workers");
        EXPECT_GT(system->jobsQueued, 10);
        EXPECT_EQ(GetCollisionRayQueryLog().count, moving);
        // The jobs' mask still holds every live particle.
        for (int32_t k = 0; k < kParticleMaskWords; ++k) {
            ASSERT_EQ(system->postMask[k], expected[k]) << "word " << k;
            uint32_t live = 0;
            for (int32_t bit = 0; bit < 32; ++bit)
                if ((k * 32 + bit) % 7 != 3) live |= 1u << bit;
            ASSERT_EQ(system->activeMask[k], live) << "word " << k;
        }
    }
}

// A job's result block counts only in the frame it was filled in: one left from
// an earlier frame (its job did not run this time) or one outside the mask
// clears nothing and links nothing. One that counts puts its sub-chains in
// front of what was linked before.
TEST(ParticleJobResult, OnlyABlockOfThisFrameThatFitsTheMaskClearsBitsAndLinksItsChains) {
    struct Case {
        uint32_t frame;
        int32_t firstWord, wordCount;
        bool counts;
    } const cases[] = {
        {7, 2, 2, true}, {6, 2, 2, false}, {0, 2, 2, false}, {7, kParticleMaskWords - 1, 2, false}, {7, -1, 1, false},
    };
    for (const Case& c : cases) {
        ParticleJobResult result;
        result.frame = c.frame;
        result.firstWord = c.firstWord;
        result.wordCount = c.wordCount;
        result.finished[0] = 0x0000FFFFu;
        result.finished[1] = 0x80000001u;
        result.chainFirst[0] = 70;   // 70 -> 66 (linked by the job)
        result.chainLast[0] = 66;
        std::vector<uint32_t> mask(kParticleMaskWords, ~0u);
        std::vector<int16_t> links(kParticleCount, -1);
        links[70] = 66;
        int32_t heads[2] = {5, -1};
        JobHarness_fxParticleUpdate::ApplyResult(result, mask.data(), 7, links.data(), heads);
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " words " << c.firstWord << "+" << c.wordCount);
        EXPECT_EQ(mask[2], c.counts ? 0xFFFF0000u : ~0u);
        EXPECT_EQ(mask[3], c.counts ? 0x7FFFFFFEu : ~0u);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), ~0u), kParticleMaskWords - (c.counts ? 2 : 0));
        EXPECT_EQ(heads[0], c.counts ? 70 : 5);
        EXPECT_EQ(links[66], c.counts ? 5 : -1);
        EXPECT_EQ(heads[1], -1);
    }
}

// Batches of many shapes of live set against an index-by-index walk: a batch
// opens at a live index and closes with w = max(m / 20, 32) live ones or 1,025
// indices past its start. Every live particle is moved once, nothing else is
// touched, and each, moving (seen by the post-update) or still, is linked once.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_BatchesMatchAnIndexWalkForAnyLiveSet) {
    auto walkBatches = [](const std::vector<uint8_t>& live) {
        int32_t m = 0;
        for (uint8_t b : live) m += b;
        const int32_t w = std::max(m / 20, 32);
        int32_t batches = 0, start = -1, held = 0;
        for (int32_t i = 0; i < kParticleCount; ++i) {
            if (live[i]) {
                if (start < 0) {
                    start = i;
                    held = 0;
                }
                ++held;
            }
            if (start >= 0 && (held >= w || i - start >= 1025)) {
                ++batches;
                start = -1;
            }
        }
        return batches + (start >= 0 ? 1 : 0);
    };
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    struct Shape {
        int32_t percent;        // chance of each index being live
        int32_t from, to;       // within these indices
        int32_t restPercent;    // and outside them
    };
    // The last: enough live to spread, packed at the front and sparse after, so
    // that batches end at 1,025 indices and outnumber m / w.
    const Shape shapes[] = {{3, 0, 4096, 0},   {30, 0, 4096, 0},     {90, 0, 4096, 0}, {100, 0, 4096, 0},
                            {50, 1000, 1100, 0}, {100, 4000, 4096, 0}, {8, 0, 4096, 0},  {100, 31, 33, 0},
                            {100, 0, 1100, 1}};
    for (int32_t workers : {0, 3}) {
        testsupport::WorkerScope scope(workers);
        for (const Shape& shape : shapes) {
            system = std::make_unique<ParticleSystem>();
            std::vector<uint8_t> live(kParticleCount, 0);
            for (int32_t i = 0; i < kParticleCount; ++i) {
                const bool inside = i >= shape.from && i < shape.to;
                if (static_cast<int32_t>(next() % 100) >= (inside ? shape.percent : shape.restPercent)) continue;
                live[i] = 1;
                Particle& p = Live(i);
                system->live[i] = static_cast<uint8_t>(1 + next() % 255);   // any byte but 0 is live
                p.position = Vector3(0.0f, 0.0f, 100.0f);
                if (i % 3 == 0) p.velocity = Vector3(1.0f, 0.0f, 0.0f);
            }
            for (int32_t i = 0; i < kParticleCount; ++i)
                if (!live[i]) system->particles[i].velocity = Vector3(1.0f, 0.0f, 0.0f);   // must stay put
            system->UpdateFrame(nullptr);
            SCOPED_TRACE(testing::Message() << workers << " workers, " << shape.percent << "% of " << shape.from
                                            << ".." << shape.to);
            EXPECT_EQ(system->jobsQueued, walkBatches(live));
            std::vector<int32_t> linked(kParticleCount, 0);
            int32_t steps = 0;
            for (int32_t i = system->chainHead[0]; i >= 0 && steps <= kParticleCount; i = NextInChain(i), ++steps)
                ++linked[i];
            int32_t drawnCount = 0;
            for (int32_t i = 0; i < kParticleCount; ++i) {
                const float x = system->particles[i].position.x;
                ASSERT_EQ(x, live[i] && i % 3 == 0 ? 2.0f : 0.0f) << "particle " << i;
                ASSERT_EQ(linked[i], live[i]) << "particle " << i;
                drawnCount += live[i];
            }
            system->WaitForDrawSort();
            EXPECT_EQ(system->writer->drawCount.load(), drawnCount);
        }
    }
}

// Bone sources copy the owner's current and previous bone matrices, marker
// sources take the marker matrix (identity at the owner when it has none), a
// replaced owner leaves the node with flags 8 for one frame, and a node that is
// no longer attached goes back to the free chain.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_AttachedEmittersFollowOwnersAndLetReplacedOnesGo) {
    Matrix4 bones[3];
    Matrix4 oldBones[3];
    for (int32_t k = 0; k < 3; ++k) {
        bones[k].m[3][0] = 10.0f + static_cast<float>(k);
        oldBones[k].m[3][0] = 20.0f + static_cast<float>(k);
    }
    Instance owner;
    owner.serial = 5;
    owner.boneCountOverride = 3;
    owner.boneMatrices = bones;
    owner.prevBoneMatrices = oldBones;
    owner.position = Vector3(7.0f, 8.0f, 9.0f);
    Instance replaced;
    replaced.serial = 12;

    auto attach = [this](Instance* who, uint32_t serial, int16_t source) {
        FxNode* node = system->NewNode(0);
        node->owner = who;
        node->ownerSerial = serial;
        node->source = source;
        node->next = system->attachedEmitters;
        system->attachedEmitters = node;
        return node;
    };
    FxNode* bone = attach(&owner, 5, 2);
    FxNode* outOfRange = attach(&owner, 5, 3);   // the owner has bones 0..2 only
    FxNode* marker = attach(&owner, 5, -4);
    FxNode* lost = attach(&replaced, 11, 0);
    FxNode* detached = attach(&owner, 5, 0);
    detached->flags = 0;
    FxNode* ownerless = attach(nullptr, 0, 0);

    system->UpdateFrame(nullptr);
    EXPECT_EQ(bone->current.m[3][0], 12.0f);
    EXPECT_EQ(bone->previous.m[3][0], 22.0f);
    EXPECT_EQ(outOfRange->current.m[3][0], 0.0f);
    EXPECT_EQ(marker->current.m[3][0], 7.0f);   // no marker: the owner's position
    EXPECT_EQ(marker->previous.m[3][2], 9.0f);
    EXPECT_EQ(lost->flags, kEmitterNodeOwnerLost);
    EXPECT_EQ(lost->owner, &replaced);
    auto chained = [](FxNode* head, const FxNode* node) {
        for (; head; head = head->next)
            if (head == node) return true;
        return false;
    };
    for (FxNode* gone : {detached, ownerless}) {
        EXPECT_FALSE(chained(system->attachedEmitters, gone));
        EXPECT_TRUE(chained(system->freeEmitters, gone));
        EXPECT_EQ(gone->owner, nullptr);
        EXPECT_EQ(gone->source, kEmitterSourceNone);
    }
    EXPECT_TRUE(chained(system->attachedEmitters, lost));

    // Flags 8 no longer holds the attached bit: the next frame frees the node.
    system->UpdateFrame(nullptr);
    EXPECT_FALSE(chained(system->attachedEmitters, lost));
    EXPECT_TRUE(chained(system->freeEmitters, lost));
    for (FxNode* kept : {bone, outOfRange, marker}) EXPECT_TRUE(chained(system->attachedEmitters, kept));
}

// The wind and current regions advance by the frame's half frames while the
// set is enabled, and not at all in a frame without a half frame.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_VectorFieldsAdvanceByHalfFramesWhileEnabled) {
    VectorFieldElementParams* element = static_cast<VectorFieldElementParams*>(
        GetDefaultAllocator()->Alloc(sizeof(VectorFieldElementParams), kMemTagMisc));
    std::memset(element, 0, sizeof(VectorFieldElementParams));
    element->enabled = 1;
    element->intervalLow = element->intervalHigh = 1.0f;
    element->outerRadius = 10.0f;
    VectorFieldDef def{};
    def.strength = 1.0f;
    def.elementCount = 1;
    def.elements = element;
    const int32_t savedEnable = gVectorFieldSetEnable;
    gVectorFieldSet.Clear();
    ASSERT_EQ(gVectorFieldSet.AddRegion(3, kVectorFieldUnit, &def, nullptr, nullptr, nullptr), 0);

    struct Step {
        int32_t enable;
        float frameTime;
        int32_t clock;   // after the frame
    };
    const Step steps[] = {
        {1, 1.0f, 2},     // two half frames
        {1, 0.25f, 2},    // 1,024 sub-frames: no half frame yet
        {0, 1.0f, 2},     // disabled
        {1, 0.25f, 3},    // the carried 1,024 complete one
    };
    for (const Step& s : steps) {
        gVectorFieldSetEnable = s.enable;
        gGT.frameTime = s.frameTime;
        gVectorFieldSet.activeMask = 0;
        system->UpdateFrame(nullptr);
        EXPECT_EQ(gVectorFieldSet.clock, s.clock) << s.enable << " " << s.frameTime;
        EXPECT_EQ(gVectorFieldSet.regions[0].lastUpdate, s.clock);
    }
    EXPECT_EQ(gVectorFieldSet.activeMask, 1u);   // set again by the last update

    gVectorFieldSetEnable = savedEnable;
    gVectorFieldSet.Clear();
    GetDefaultAllocator()->Free(element);
}

TEST_F(ParticleFrameTest, ParticleUpdateFrame_StepAccumulatorsCarryRemainders) {
    gGT.frameTime = 0.75f;   // 3072 sub-frames a frame
    const int32_t expectedWhole[] = {0, 1, 1, 1};
    const int32_t expectedHalf[] = {1, 2, 1, 2};
    for (int32_t frame = 0; frame < 4; ++frame) {
        system->UpdateFrame(nullptr);
        EXPECT_EQ(system->wholeSteps, expectedWhole[frame]) << frame;
        EXPECT_EQ(gParticleWholeFrames, expectedWhole[frame]) << frame;
        EXPECT_EQ(system->halfSteps, expectedHalf[frame]) << frame;
    }
    // A frame time that is not a number advances nothing.
    gGT.frameTime = std::nanf("");
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->wholeSteps, 0);
}

// An emitter whose owner's record was reused (its serial changed) is never
// updated against the new instance: no particle starts from its bones, and
// the record goes back to the emitter pool. Its live twin spawns.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_EmitterOfAReusedOwnerSlotIsFreedUnupdated) {
    GetEmitterPool().Reset();
    Matrix4 bones[2];
    Instance owner;
    owner.serial = 9;
    owner.boneCountOverride = 2;
    owner.boneMatrices = bones;
    owner.prevBoneMatrices = bones;
    auto make = [&](uint32_t serial) {
        auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&owner, 0));
        e->ownerSerial = serial;
        e->rate = 1.0f;
        e->life = 5;
        e->particleFlags = kEmitterSpawnUnseen;
        FXInstance::LinkActive(e);
        return e;
    };
    make(8);
    FXEmitter* live = make(9);
    ASSERT_EQ(GetEmitterPool().inUse, 2);
    system->UpdateFrame(nullptr);
    EXPECT_EQ(gActiveEffects, live);
    EXPECT_EQ(live->next, nullptr);
    EXPECT_EQ(GetEmitterPool().inUse, 1);
    EXPECT_EQ(system->LiveCount(), 2) << "only the live emitter's two half-ticks of particles";
    FX_ResetAll();
}

TEST_F(ParticleFrameTest, ParticleUpdateFrame_EffectOfReplacedOwnerIsStoppedAndReleased) {
    Instance owner;
    owner.serial = 7;
    static int32_t updates;
    updates = 0;
    FXInstance* kept = GetEffectPool().Alloc();
    kept->owner = &owner;
    kept->ownerSerial = 7;
    kept->update = [](FXInstance*, ParticleSystem*, Instance*) { ++updates; };
    FXInstance* stale = GetEffectPool().Alloc();
    stale->kind = kFxKindLight;
    stale->owner = &owner;
    stale->ownerSerial = 6;   // the pool record was reused since
    InstanceDynamicLight* light = INSTANCE_AddDynamicLight(&owner, kLightSourceInstance, 255, 255, 255, 100.0f, 3, -1, 0, nullptr);
    ASSERT_NE(light, nullptr);
    light->effectLight = true;   // the light effect's own, as its creator marks it
    stale->lightId = light->lightId;
    stale->next = kept;
    gActiveEffects = stale;

    system->UpdateFrame(nullptr);
    EXPECT_EQ(gActiveEffects, kept);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(GetEffectPool().InUseCount(), 1);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(owner.markerBits & kInstanceMarkerEffects);
    EXPECT_EQ(light->instance, nullptr);   // its light went with it
}

// The hand-off lists, merged after the post-update: particles still going are
// drawn and linked into the first chain, decals into the decal chain, particles
// whose life ran out go back to the pool. The draw list is sorted on the second
// chain by the time it is waited for. The camera is the identity: depth is z.
TEST_F(ParticleFrameTest, ParticleUpdateFrame_HandOffListsFillTheChainsAndTheSortedDrawList) {
    struct Spec {
        int32_t index;
        float z;
        uint16_t layer;
        uint8_t kind;
        int32_t life;          // in ticks, two a frame here
        float speed = 0.0f;    // moving bouncing ones wait for the post-update before they are drawn
    };
    const Spec specs[] = {
        {0, 20.0f, 1, 0, -1},                     // code 10
        {1, 40.0f, 1, kParticleKindDecal, 50},   // code 20, a decal
        {2, 30.0f, 1, 0, 1},                      // its last frame: returned, never drawn
        {3, 2.0f, 1, 0, -1},                      // code 1: chained, not drawn
        {700, 20.0f, 0, 0, -1},                   // lower layer sorts first
        {1500, 198.0f, 1, 0, 9, 1.0f},            // at 200 after its step: farther sorts first
        {2000, 50.0f, 2, kParticleKindDecal, 5, -1.0f},   // a moving decal, at 48: code 24
        {2001, 30.0f, 2, 0, 1, 1.0f},             // moving in its last frame
        {4095, 20.0f, 1, 0, -1},                  // the same key as particle 0
    };
    for (int32_t workers : {0, 3}) {
        testsupport::WorkerScope scope(workers);
        system = std::make_unique<ParticleSystem>();
        gDecalChain = -1;
        for (const Spec& spec : specs) {
            Particle& p = Live(spec.index);
            p.position = Vector3(0.0f, 0.0f, spec.z);
            p.layer = spec.layer;
            p.kind = spec.kind;
            p.life = spec.life;
            p.velocity = Vector3(0.0f, 0.0f, spec.speed);
            if (spec.speed != 0.0f) p.flags |= kParticleBouncing;
        }
        system->UpdateFrame(nullptr);
        SCOPED_TRACE(testing::Message() << workers << " workers");

        auto walk = [this](int16_t head) {
            std::vector<int32_t> chain;
            for (int32_t i = head; i >= 0 && chain.size() <= kParticleCount; i = NextInChain(i)) chain.push_back(i);
            std::sort(chain.begin(), chain.end());
            return chain;
        };
        EXPECT_EQ(walk(system->chainHead[0]), (std::vector<int32_t>{0, 3, 700, 1500, 4095}));
        EXPECT_EQ(walk(gDecalChain), (std::vector<int32_t>{1, 2000}));
        EXPECT_EQ(system->chainHead[2], -1);
        EXPECT_EQ(system->live[2], 0);
        EXPECT_EQ(system->live[2001], 0);
        EXPECT_EQ(system->particles[1500].life, 7);
        EXPECT_EQ(system->particles[1500].position.z, 200.0f);

        system->WaitForDrawSort();
        const int32_t drawn = system->writer->drawCount.load();
        ASSERT_EQ(drawn, 6);
        const ParticleDrawEntry* draw = system->writer->draw;
        EXPECT_EQ(draw[0].key, (0u << 16) | (0xFFFF - 10));
        EXPECT_EQ(draw[0].particle, 700);
        EXPECT_EQ(draw[1].key, (1u << 16) | (0xFFFF - 100));
        EXPECT_EQ(draw[1].particle, 1500);
        EXPECT_EQ(draw[2].key, (1u << 16) | (0xFFFF - 20));
        EXPECT_EQ(draw[2].particle, 1);
        EXPECT_EQ(draw[3].key, (1u << 16) | (0xFFFF - 10));
        EXPECT_EQ(draw[4].key, draw[3].key);
        EXPECT_EQ(std::min(draw[3].particle, draw[4].particle), 0);
        EXPECT_EQ(std::max(draw[3].particle, draw[4].particle), 4095);
        EXPECT_EQ(draw[5].key, (2u << 16) | (0xFFFF - 24));
        EXPECT_EQ(draw[5].particle, 2000);
    }
}

// Every hand-off list as the frame merges it: particles that died since they
// were filed are passed over, the third list only links.
TEST_F(ParticleFrameTest, ParticleMergeHandOffLists_EachListItsOwnChainOrTheReturn) {
    gDecalChain = -1;
    for (int32_t index : {10, 11, 12, 13, 14}) Live(index).position = Vector3(0.0f, 0.0f, 100.0f);
    system->live[14] = 0;   // returned after it was filed
    system->params.viewDirection = Vector3(0.0f, 0.0f, 1.0f);
    system->params.viewOffset = 0.0f;
    ParticleWriter& w = *system->writer;
    w.Clear();
    ASSERT_TRUE(w.Push(0, 10));
    ASSERT_TRUE(w.Push(0, 14));
    ASSERT_TRUE(w.Push(1, 11));
    ASSERT_TRUE(w.Push(2, 12));
    ASSERT_TRUE(w.Push(3, 13));
    system->MergeHandOffLists();
    EXPECT_EQ(system->chainHead[0], 10);
    EXPECT_EQ(NextInChain(10), -1);
    EXPECT_EQ(gDecalChain, 11);
    EXPECT_EQ(system->chainHead[2], 12);
    EXPECT_EQ(system->live[13], 0);
    ASSERT_EQ(w.drawCount.load(), 2);   // the third list is not drawn
    EXPECT_EQ(w.draw[0].particle, 10);
    EXPECT_EQ(w.draw[1].particle, 11);
}

TEST_F(ParticleFrameTest, ParticleAddDrawEntry_DepthCodesBelow3AreNotDrawn) {
    struct Case {
        float depth;
        bool drawn;
        uint32_t key;
    };
    const Case cases[] = {
        {5.0f, false, 0},                       // code 2
        {6.0f, true, (7u << 16) | (0xFFFF - 3)},
        {1.0e9f, true, 7u << 16},               // clamped to 0xFFFF
        {-40.0f, false, 0},
        {std::nanf(""), false, 0},
    };
    for (const Case& c : cases) {
        system->writer->Clear();
        Particle p;
        p.position = Vector3(0.0f, 0.0f, c.depth);
        p.layer = 7;
        p.reference = 12;
        system->AddDrawEntry(p, Vector3(0.0f, 0.0f, 1.0f), 0.0f);
        ASSERT_EQ(system->writer->drawCount.load(), c.drawn ? 1 : 0) << c.depth;
        if (c.drawn) {
            EXPECT_EQ(system->writer->draw[0].key, c.key);
            EXPECT_EQ(system->writer->draw[0].particle, 12);
        }
    }
}

// A level floor at z = 0 whose faces carry the flags; particles fall onto it.
struct Floor {
    explicit Floor(uint32_t flags) {
        mesh.AddQuad(-100.0f, -100.0f, 100.0f, 100.0f, 0.0f, 1, static_cast<uint8_t>(flags));
        mesh.BuildTree(2);
        placed = &mesh.Finish();
        GetMultibodySystem().SetMeshGroup(0, &placed, 1);
    }
    ~Floor() { GetMultibodySystem().ClearMeshGroup(0); }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;
    testsupport::TestMesh mesh;
    const CollisionMesh* placed = nullptr;
};

TEST_F(ParticleFrameTest, ParticleCollide_HitLeavesDecalUnlessTheFaceForbidsIt) {
    for (uint32_t faceFlags : {0u, kFaceNoDecal}) {
        system = std::make_unique<ParticleSystem>();
        GetMultibodySystem().Reset();
        Floor floor(faceFlags);
        Particle& p = Live(5);
        p.position = Vector3(0.0f, 0.0f, -1.0f);
        p.radius = 2;
        p.decal = 9;
        p.decalLife = 4;
        // The decal's angle is a draw of the engine's shared seed.
        qel::SetRandomSineSeed(0);
        EXPECT_EQ(Particle::Collide(&p, Vector3(0.0f, 0.0f, 5.0f)), 0);
        EXPECT_EQ(qel::GetRandomSineSeed(), (faceFlags & kFaceNoDecal) ? 0u : 12345u);
        EXPECT_EQ(system->live[5], 0);
        EXPECT_EQ(GetCollisionRayQueryLog().lastMask, kParticleCollisionClasses);
        if (faceFlags & kFaceNoDecal) {
            EXPECT_EQ(system->LiveCount(), 0);
            continue;
        }
        ASSERT_EQ(system->LiveCount(), 1);
        ASSERT_GE(gDecalChain, 0);
        const Particle& decal = system->particles[gDecalChain];
        EXPECT_EQ(decal.kind, kParticleKindDecal);
        EXPECT_EQ(decal.flags, kParticleDecalFlags);
        EXPECT_EQ(decal.decal, 9);
        EXPECT_EQ(decal.fadeRate, 8192 / 4);
        EXPECT_EQ(decal.lifetime, 7);
        EXPECT_NEAR(decal.position.z, 0.0f, 1e-4f);
        // Corners lie in the surface, 2 x radius out along both sides.
        for (const Vector3& c : decal.corners) {
            EXPECT_NEAR(c.z, 0.0f, 1e-4f);
            EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y), 4.0f * std::sqrt(2.0f), 1e-3f);
        }
    }
}

// A ray query that reports face 0 of a one-face collision mesh at the origin,
// with a record normal that is not the face's.
struct MeshFaceHit {
    static inline const CollisionMesh* mesh = nullptr;
    static bool Query(uint32_t, CollisionRayRecord& record, Instance*) {
        record.hitKind = CollisionRayRecord::kHitStaticFace;
        record.face = 0;
        record.mesh = mesh;
        record.geometry = nullptr;
        record.normal = Vector3(0.0f, 0.0f, 1.0f);
        record.end = Vector3(0.0f, 0.0f, 0.0f);
        return true;
    }
};

TEST_F(ParticleFrameTest, ParticleCollide_MeshFaceGivesTheDecalItsNormalAndNoDecalBit) {
    // Vertices (0, 0, 0), (10, 0, 0), (0, 10, 10): normal (0, -1, 1) / sqrt 2.
    const float corners[3][4] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 10, 0}};
    Allocator* heap = GetDefaultAllocator();
    void* vertices = heap->Alloc(sizeof corners, kMemTagMisc);
    std::memcpy(vertices, corners, sizeof corners);
    auto* face = static_cast<CollisionFace*>(heap->Alloc(sizeof(CollisionFace), kMemTagMisc));
    *face = CollisionFace{{0, 1, 2}, 0, 1, 0, {}};
    CollisionMesh mesh{};
    mesh.vertices = Ref32<const uint8_t>(static_cast<const uint8_t*>(vertices));
    mesh.faces = Ref32<const CollisionFace>(face);
    mesh.floatVertices = 1;
    MeshFaceHit::mesh = &mesh;
    SetCollisionRayQueryStub(&MeshFaceHit::Query);
    const Vector3 n(0.0f, -std::sqrt(0.5f), std::sqrt(0.5f));
    for (uint8_t faceFlags : {uint8_t{0}, static_cast<uint8_t>(kFaceNoDecal)}) {
        face->faceFlags = faceFlags;
        system = std::make_unique<ParticleSystem>();
        gDecalChain = -1;
        Particle& p = Live(5);
        p.position = Vector3(0.0f, 0.0f, -1.0f);
        p.radius = 2;
        p.decal = 9;
        p.decalLife = 4;
        // The decal's angle is a draw of the engine's shared seed.
        qel::SetRandomSineSeed(0);
        EXPECT_EQ(Particle::Collide(&p, Vector3(0.0f, 0.0f, 5.0f)), 0);
        EXPECT_EQ(qel::GetRandomSineSeed(), (faceFlags & kFaceNoDecal) ? 0u : 12345u);
        if (faceFlags & kFaceNoDecal) {
            EXPECT_EQ(system->LiveCount(), 0);
            continue;
        }
        ASSERT_EQ(system->LiveCount(), 1);
        ASSERT_GE(gDecalChain, 0);
        const Particle& decal = system->particles[gDecalChain];
        // The corners lie in the face's plane, not flat across the record's normal.
        float highest = 0.0f;
        for (const Vector3& c : decal.corners) {
            EXPECT_NEAR(Vector3Dot(c - decal.position, n), 0.0f, 1e-4f);
            highest = std::max(highest, std::fabs(c.z));
        }
        EXPECT_GT(highest, 1.0f);
    }
    SetCollisionRayQueryStub(nullptr);
    heap->Free(face);
    heap->Free(vertices);
}

TEST_F(ParticleFrameTest, ParticleCollide_WorldMeshGroupFaceGivesTheDecalItsPlane) {
    // The level's mesh in the world, no stub: the plane z = y, normal (0, -1, 1) / sqrt 2.
    testsupport::TestMesh m;
    m.AddTriangle(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 10));
    m.BuildTree(4);
    const CollisionMesh* mesh = &m.Finish();
    GetMultibodySystem().SetMeshGroup(3, &mesh, 1);
    Particle& p = Live(5);
    p.position = Vector3(2.0f, 1.0f, -2.0f);
    p.radius = 2;
    p.decal = 9;
    p.decalLife = 4;
    gDecalChain = -1;
    EXPECT_EQ(Particle::Collide(&p, Vector3(2.0f, 1.0f, 8.0f)), 0);
    ASSERT_EQ(system->LiveCount(), 1);
    ASSERT_GE(gDecalChain, 0);
    const Particle& decal = system->particles[gDecalChain];
    const Vector3 n(0.0f, -std::sqrt(0.5f), std::sqrt(0.5f));
    EXPECT_NEAR(decal.position.z - decal.position.y, 0.0f, 0.5f) << "on the face";
    for (const Vector3& c : decal.corners) EXPECT_NEAR(Vector3Dot(c - decal.position, n), 0.0f, 1e-4f);
    GetMultibodySystem().ClearMeshGroup(3);
}

TEST_F(ParticleFrameTest, ParticleCollide_BouncesAboveSpeed5ElseComesToRest) {
    struct Case {
        float speed;
        uint32_t bounces;
        bool stillBouncing;
        bool resting;
    };
    const Case cases[] = {{10.0f, 3, true, false}, {10.0f, 1, false, false}, {4.0f, 3, false, true}};
    for (const Case& c : cases) {
        system = std::make_unique<ParticleSystem>();
        GetMultibodySystem().Reset();
        Floor floor(0);
        Particle& p = Live(0);
        p.flags = kParticleBouncing;
        p.radius = 1;
        p.restitution = 1.0f;
        p.velocity = Vector3(0.0f, 0.0f, -c.speed);
        p.spawnState = c.bounces;
        p.position = Vector3(0.0f, 0.0f, -0.5f);
        EXPECT_EQ(Particle::Collide(&p, Vector3(0.0f, 0.0f, 3.0f)), 1);
        EXPECT_EQ((p.flags & kParticleBouncing) != 0, c.stillBouncing) << c.speed << "/" << c.bounces;
        EXPECT_EQ((p.flags & kParticleResting) != 0, c.resting);
        EXPECT_NEAR(p.position.z, 1.0f, 1e-4f);   // pushed out by its radius
        if (!c.resting) {
            EXPECT_NEAR(p.velocity.z, c.speed, 1e-4f);
        }
        if (c.stillBouncing) {
            EXPECT_EQ(p.spawnState & 0xF, c.bounces - 1);
        }
    }
}

// Children come from a small pool of instances the test hands out.
struct ChildPool {
    static inline std::vector<std::unique_ptr<Instance>> made;
    static Instance* Create(int32_t, const Vector3& at, const Vector3&, uint16_t) {
        made.push_back(std::make_unique<Instance>());
        made.back()->serial = static_cast<uint32_t>(made.size());
        made.back()->position = at;
        return made.back().get();
    }
};

uint32_t FirstChild(uint32_t mode, bool flagF) { return (mode << 13) | (flagF ? 0x8000u : 0u); }

TEST_F(ParticleFrameTest, ParticleSpawnChild_ModesSpawnEndCarryAndReplace) {
    SetObjectClassCreator(&ChildPool::Create);
    ChildPool::made.clear();
    Instance held;
    held.serial = 99;
    struct Case {
        uint32_t mode;
        bool carrying;
        bool forced;
        bool expectChild;
        bool expectCarry;
        bool expectEnded;
        bool heldKilled;
    };
    const Case cases[] = {
        {0, false, false, true, false, false, false},
        {1, false, false, true, false, true, false},
        {2, false, false, true, true, false, false},
        {2, true, false, false, true, false, false},   // already carrying: nothing
        {3, true, false, true, true, false, true},     // the held one is killed and replaced
        {2, false, true, true, false, false, false},    // forced is mode 0
    };
    for (const Case& c : cases) {
        system = std::make_unique<ParticleSystem>();
        held.flags = 0;
        Particle& p = Live(0);
        p.spawnState = FirstChild(c.mode, false);
        p.childObject[0] = 3;
        p.life = 50;
        if (c.carrying) {
            p.flags |= kParticleCarries;
            p.carried = &held;
            p.carriedSerial = held.serial;
        }
        Instance* child = Particle::SpawnChild(&p, Vector3(1.0f, 2.0f, 3.0f), 16, c.forced, false);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.carrying ? " carrying" : "") << (c.forced ? " forced" : ""));
        ASSERT_EQ(child != nullptr, c.expectChild);
        EXPECT_EQ((p.flags & kParticleCarries) != 0, c.expectCarry);
        EXPECT_EQ(p.life == 0, c.expectEnded);
        EXPECT_EQ((held.flags & kInstanceFlagKilled) != 0, c.heldKilled);
        if (child) {
            EXPECT_TRUE(child->flags & kInstanceFlagKeepDisplay);
            EXPECT_TRUE(child->markerBits & kInstanceMarkerEffects);
            EXPECT_EQ(child->spawnArg, 16);
            EXPECT_EQ(child->position.z, 3.0f);
            // Without an effect a child that is not carried plays nothing more.
            EXPECT_EQ((child->flags & kInstanceFlagNoAnimation) != 0, !c.expectCarry);
            if (c.expectCarry) {
                EXPECT_EQ(p.carried, child);
            }
        }
    }
}

TEST_F(ParticleFrameTest, ParticleSpawnChild_EffectArgumentsFollowModeAndFlag) {
    SetObjectClassCreator(&ChildPool::Create);
    struct Case {
        uint32_t mode;
        bool flagF;
        int32_t last;
        int32_t extra;
    };
    const Case cases[] = {{0, true, 1, 0}, {2, false, 0, 0}, {2, true, 0, -1}};
    for (const Case& c : cases) {
        system = std::make_unique<ParticleSystem>();
        Particle& p = Live(0);
        p.spawnState = FirstChild(c.mode, c.flagF);
        p.childEffect[0] = 42;
        GetFxCallLog() = FxCallLog{};
        ASSERT_NE(Particle::SpawnChild(&p, Vector3(), 3, false, false), nullptr);
        EXPECT_EQ(GetFxCallLog().createFromDtp, 1);
        EXPECT_EQ(GetFxCallLog().lastEffectId, 42u);
        EXPECT_EQ(GetFxCallLog().lastArg, 3);
        EXPECT_EQ(GetFxCallLog().lastLast, c.last) << c.mode;
        EXPECT_EQ(GetFxCallLog().lastExtra, c.extra) << c.mode;
    }
}

TEST_F(ParticleFrameTest, ParticleSpawnChild_EndingEndsTheChainAndStopsAtALinkOutsideThePool) {
    SetObjectClassCreator(&ChildPool::Create);
    Particle& head = Live(0);
    head.flags = kParticleChained;
    head.spawnState = FirstChild(1, false);
    head.next = 1;
    Particle& second = Live(1);
    second.flags = kParticleChained;
    second.next = 2;
    Particle& third = Live(2);
    third.flags = kParticleChained;
    third.next = 5000;   // damaged link
    Particle& unchained = Live(3);
    ASSERT_NE(Particle::SpawnChild(&head, Vector3(), 0, false, false), nullptr);
    EXPECT_EQ(head.life, 0);
    EXPECT_EQ(second.life, 0);
    EXPECT_EQ(third.life, 0);
    EXPECT_EQ(third.next, -1);
    EXPECT_EQ(unchained.life, -1);
}

TEST_F(ParticleFrameTest, ParticlePostUpdate_DropsACarriedInstanceThatWasReplaced) {
    Instance carried;
    carried.serial = 4;
    Particle& p = Live(0);
    p.flags = kParticleCarries;
    p.carried = &carried;
    p.carriedSerial = 3;
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->live[0], 0);
    EXPECT_EQ(carried.position.x, 0.0f);
}

TEST(ParticleApproach, ApproachValueReachesItsTargetAndStops) {
    ParticleApproachValue v{10.0f, 0.0f, 4.0f};
    ApproachValue_Step(v, 1.0f);
    EXPECT_EQ(v.current, 4.0f);
    ApproachValue_Step(v, 2.0f);
    EXPECT_EQ(v.current, 10.0f);
    EXPECT_EQ(v.rate, 0.0f);
}

}  // namespace
