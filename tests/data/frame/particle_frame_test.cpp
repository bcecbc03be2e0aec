/*
 * Runs the particle system's frame update and the separate collide, child-spawn, draw-entry and
 * approach steps, then reads the results from public fields, counters and call logs. The fixture
 * gives every TEST_F a new system and resets the multibody system, dynamic lights, effect pool and
 * effect list around it, because those live outside the system and would carry over. Where a table
 * of cases uses live particles, each pass begins with a new system, so no particle survives into
 * the next.
 */
#include "data/frame/particle_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/instance.h"
#include "objects/object_class.h"
#include "physics/multibody_system.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"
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
    }
    // Raises the live flag of one slot and sets its life to -1, which the ending tests can tell
    // from the 0 of an ended particle. The other fields keep what the system's construction left.
    Particle& Live(int32_t index) {
        system->live[index] = 1;
        Particle& p = system->particles[index];
        p.life = -1;
        return p;
    }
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
    // Unit slots are shared by the whole process, so this one is copied first and put back at the
    // end. Its level pointer refers to the local record, which is gone once the test returns.
    StreamUnit* slot = STREAM_GetUnitSlot(3);
    const StreamUnit saved = *slot;
    slot->unitId = 7;
    slot->loadState = kStreamUnitLoaded;
    slot->level = &level;
    const int32_t savedCurrent = gGT.currentUnitId;

    gGT.currentUnitId = 7;
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->params.levelHeight, -250.5f);

    // Slot 3 still holds unit 7, so this also shows that the plane is looked up afresh by unit id
    // and not kept from the previous frame.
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
    // Job counts by hand: at stride 40 the indices 0 to 1,024 hold 26 live particles (0, 40, ...
    // 1,000), and 100 / 26 rounds up to 4. With 4,096 adjacent ones, 4,096 / 204 rounds up to 21.
    // At stride 64, 64 / 17 rounds up to 4.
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
            // Velocity 1 x 2 x frame time 1.0 puts x at 2. A particle in two jobs would reach 4
            // and one left out would stay at 0.
            for (int32_t k = 0; k < c.live; ++k)
                ASSERT_EQ(system->particles[k * c.stride].position.x, 2.0f) << "particle " << k * c.stride;
        }
    }
}

TEST_F(ParticleFrameTest, ParticleUpdateFrame_StepAccumulatorsCarryRemainders) {
    gGT.frameTime = 0.75f;   // 3072 sub-frames a frame
    // Each frame adds 0.75 to what was left over. Whole steps: 0.75 gives 0, 1.5 gives 1, 1.25
    // gives 1, 1.0 gives 1. Half steps count units of 0.5: 0.75 gives 1 and leaves 0.25, then 1.0
    // gives 2 and leaves nothing, and the pair repeats.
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

TEST_F(ParticleFrameTest, ParticleUpdateFrame_EffectOfReplacedOwnerIsStoppedAndReleased) {
    Instance owner;
    owner.serial = 7;
    // Static because the update callback is a lambda without captures, and reset below since a
    // static keeps its value when the test is repeated in one process.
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
    DynamicLightSlot* light = INSTANCE_AddDynamicLight(&owner, -1, 255, 255, 255, 1.0f, 100.0f, -1, 3, nullptr);
    ASSERT_NE(light, nullptr);
    stale->lightId = light->creation;
    // The stale effect stands at the head of the list, so removing it must move gActiveEffects
    // itself and still reach the effect behind it.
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

TEST_F(ParticleFrameTest, ParticleAddDrawEntry_DepthCodesBelow3AreNotDrawn) {
    struct Case {
        float depth;
        bool drawn;
        uint32_t key;
    };
    // The key holds the layer from bit 16 up and 0xFFFF minus the depth code below it, so within a
    // layer a greater depth gets a smaller key, down to 0. Depth 6.0 has code 3 and gives 0xFFFC
    // in the low half.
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

// A sphere of class 0 below the origin; particles fall onto it.
struct Floor {
    // Created from the shared multibody system as the member is initialised, so a test must call
    // Reset before it builds a Floor, not after. The sphere of radius 10 centred at z = -10 has
    // its top at the origin, where a particle on the z axis meets it.
    Geometry* g = GetMultibodySystem().CreateGeometry();
    explicit Floor(uint32_t flags) {
        g->InitSphere(10.0f, Vector3(0.0f, 0.0f, -10.0f));
        g->SetCollisionClass(0);
        g->SetFlags(flags);
    }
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
        // The second argument is where the particle came from: the way from z = 5 to z = -1
        // crosses the surface at z = 0. The result is 0 when the hit ends the particle and 1 when
        // it survives, as in the bounce test.
        EXPECT_EQ(Particle::Collide(&p, Vector3(0.0f, 0.0f, 5.0f)), 0);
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
            // With radius 2 a corner lies 4 out along each side, so its distance from the centre
            // is 4 x sqrt(2), about 5.66.
            EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y), 4.0f * std::sqrt(2.0f), 1e-3f);
        }
    }
}

TEST_F(ParticleFrameTest, ParticleCollide_BouncesAboveSpeed5ElseComesToRest) {
    struct Case {
        float speed;
        uint32_t bounces;
        bool stillBouncing;
        bool resting;
    };
    // Speed 10 with 3 bounces keeps bouncing with 2 left. With 1 left it still rebounds, but the
    // bouncing flag is cleared without the particle coming to rest. Speed 4 rests at once, though
    // 3 bounces remain.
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
    // Owns the children beyond the end of a test. Unique pointers keep an instance at its address
    // while the vector grows, since a particle may still point to it.
    static inline std::vector<std::unique_ptr<Instance>> made;
    static Instance* Create(int32_t, const Vector3& at, const Vector3&, uint16_t) {
        made.push_back(std::make_unique<Instance>());
        made.back()->serial = static_cast<uint32_t>(made.size());
        made.back()->position = at;
        return made.back().get();
    }
};

// Packs the first child's mode into bits 13 and 14 and the flag into bit 15: mode 2 with the flag
// gives 0xC000. A mode above 3 would spill into the flag.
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
    // Mode 0 spawns and lets the particle go on, 1 also ends it, 2 makes it carry the child, and 3
    // does so even when something is already held.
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
        // The held instance outlives the passes, so a kill mark from one would be counted in the
        // next.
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
    // The last argument is 1 for the child that is not carried and 0 for a carried one. The extra
    // one is -1 where mode 2 and the flag come together; the flag alone, in the first case, leaves
    // it 0.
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
    // Slot 3 lies right behind the chain but is not linked to it, so its untouched life shows that
    // ending follows the next links and not the neighbouring slots.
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
    // Serial 3 against the instance's 4 means the record now belongs to someone else. The particle
    // is freed, and the instance must not be moved with it.
    p.carriedSerial = 3;
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->live[0], 0);
    EXPECT_EQ(carried.position.x, 0.0f);
}

TEST(ParticleApproach, ApproachValueReachesItsTargetAndStops) {
    // Target, current value and rate: one unit of time at rate 4 gives 4; two more would give 12,
    // so the value is cut to the target 10 and the rate becomes 0.
    ParticleApproachValue v{10.0f, 0.0f, 4.0f};
    ApproachValue_Step(v, 1.0f);
    EXPECT_EQ(v.current, 4.0f);
    ApproachValue_Step(v, 2.0f);
    EXPECT_EQ(v.current, 10.0f);
    EXPECT_EQ(v.rate, 0.0f);
}

}  // namespace
