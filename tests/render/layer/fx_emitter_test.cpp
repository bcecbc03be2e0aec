// Emitters starting particles: how many by rate, carry and ramps, where by
// shape, with which keys, and what ends them.
#include "render/layer/fx_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/emitter_samples.h"
#include "render/layer/model_spread.h"
#include "render/layer/particle_system.h"

namespace {

// Builds one particle system, one source with three bones and a fixed camera, and checks emitters
// by running FX_UpdateEmitter on them directly. A test makes an emitter with Make, changes its
// fields, runs a frame with Update and reads the started particles through Live. Emitters come
// from a global pool and hang on the global gActiveEffects list, so they outlast Clear, which
// empties only the particle system. Tests that loop over cases therefore call Clear and drop the
// list between cases. Bones 0, 1 and 2 stand at x = 0, 1000 and 2000, and the viewer at the
// origin.
class Emitters : public ::testing::Test {
protected:
    void SetUp() override {
        GetEmitterPool().Reset();
        gActiveEffects = nullptr;
        // The spawn code draws random numbers; a fixed seed gives each test the same draws
        // whatever ran before it.
        qel::SetRandomSineSeed(1);
        source.serial = 5;
        source.boneCountOverride = 3;
        // The source points into the fixture's own arrays, so a test moves a bone simply by
        // writing current[k] or previous[k].
        source.boneMatrices = current;
        source.prevBoneMatrices = previous;
        // Both poses are equal, so the bones are at rest and have no segment speed unless a test
        // shifts one of them.
        for (int32_t k = 0; k < 3; ++k) {
            qel::Matrix4SetTranslation(current[k], qel::Vector3(1000.0f * k, 0.0f, 0.0f));
            qel::Matrix4SetTranslation(previous[k], qel::Vector3(1000.0f * k, 0.0f, 0.0f));
        }
        // The camera at 0, 0, 0 looking along +y (rows: x, z, y axes; the
        // third row is its forward axis).
        qel::Matrix4& camera = system->params.cameraTransform;
        camera = qel::Matrix4{};
        camera.m[1][1] = 0.0f;
        camera.m[1][2] = 1.0f;
        camera.m[2][1] = 1.0f;
        camera.m[2][2] = 0.0f;
        system->params.cameraForward = qel::Vector3(0.0f, 1.0f, 0.0f);
        system->params.frameTime = 1.0f;
        Frame(1, 2);
    }
    // The list goes first, then the pool its emitters came from, so no global pointer to an
    // emitter of this test is left for the next one.
    void TearDown() override {
        gActiveEffects = nullptr;
        GetEmitterPool().Reset();
    }
    // Every particle free again (Reset also restarts the step counts).
    void Clear(int32_t halfTicks = 2) {
        // The step counts must be set again after the Reset, or the next Update would run without
        // the half-ticks its rate is multiplied by. Emitters keep their carry, age and last
        // velocity through this.
        system->Reset();
        Frame(1, halfTicks);
    }
    // The three step fields describe the same frame and have to agree; the float is the half-tick
    // count again. The usual frame here is one tick made of two half-ticks.
    void Frame(int32_t ticks, int32_t halfTicks) {
        system->wholeSteps = ticks;
        system->halfSteps = halfTicks;
        system->halfStepsF = static_cast<float>(halfTicks);
    }
    // An endless emitter on bone 1 (at 1000, 0, 0) of the source, seen by no
    // one (it spawns whether seen or not), its particles living 10 ticks.
    FXEmitter& Make(float rate) {
        // The emitter is put on bone 1, away from the origin, so a particle placed without its
        // segment's matrix would show up as 1000 off in x.
        auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&source, 1));
        e->rate = rate;
        e->life = 10;
        e->particleFlags = kEmitterSpawnUnseen;
        e->keys[0] = FxEmitterKey{0xFF808080u, 20, 0, 0, {0, 0}};
        e->keys[1] = FxEmitterKey{0x00808080u, -1, 0, 4096, {0, 0}};
        // Linking puts it on gActiveEffects. Update does not walk that list, so emitters left over
        // from earlier parts of a test do not run.
        FXInstance::LinkActive(e);
        return *e;
    }
    // Returns the change in the number of live particles, which equals the number started as long
    // as none is released in the same call. Particles of earlier frames stay live unless Clear is
    // called.
    int32_t Update(FXEmitter& e) {
        const int32_t before = system->LiveCount();
        FX_UpdateEmitter(&e, system.get(), nullptr);
        return system->LiveCount() - before;
    }
    // Goes through the slots in index order, which need not be the order of spawning. The pointers
    // lead into the system's own array, so they describe the started particles only until the next
    // Clear or release.
    std::vector<const Particle*> Live() const {
        std::vector<const Particle*> out;
        for (int32_t i = 0; i < kParticleCount; ++i)
            if (system->live[i]) out.push_back(&system->particles[i]);
        return out;
    }

    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    Instance source;
    qel::Matrix4 current[3];
    qel::Matrix4 previous[3];
};

}  // namespace

TEST_F(Emitters, TheRateAndItsCarryGiveTheCountOfEachFrame) {
    struct Case {
        float rate;
        std::vector<int32_t> counts;   // of four frames of two half-ticks
    } const cases[] = {
        {0.25f, {0, 1, 0, 1}},
        {0.5f, {1, 1, 1, 1}},
        {1.3f, {2, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        // Empties the system and restores two half-ticks. The carry lives in the emitter, so each
        // case also makes a new one and starts from no carry.
        Clear();
        FXEmitter& e = Make(c.rate);
        std::vector<int32_t> counts;
        for (int32_t f = 0; f < 4; ++f) counts.push_back(Update(e));
        EXPECT_EQ(counts, c.counts) << "rate " << c.rate;
        gActiveEffects = nullptr;
    }
}

// The same rate of 0.25 as in the count test, but over a single half-tick: here a random draw
// decides whether one particle starts, and no fraction is kept for later frames.
TEST_F(Emitters, ALowRateStartsOneParticleByChance) {
    // 0.25 of a particle in one half-tick: about a quarter of the frames.
    Frame(1, 1);
    FXEmitter& e = Make(0.25f);
    e.life = 1;
    int32_t started = 0;
    for (int32_t f = 0; f < 400; ++f) {
        started += Update(e);
        // Passes 1 to keep the one half-tick per frame; the default of 2 would turn this into the
        // carrying case. Emptying the system also keeps 400 frames from filling it up.
        Clear(1);
    }
    // A chance of 0.25 over 400 frames gives 100 on average with a standard deviation near 9, so
    // limits 40 to either side leave more than four deviations.
    EXPECT_GT(started, 60);
    EXPECT_LT(started, 140);
    EXPECT_FLOAT_EQ(e.carry, 0.0f) << "chance spawns carry nothing";
}

// A rate of 5 over two half-ticks would start 10 particles, but a chain emitter starts one a
// frame. Its particles are linked through nextInEffect from particleList, so after two frames
// without a Clear the list holds exactly two.
TEST_F(Emitters, AChainEmitterStartsAtMostOneAndKeepsItsOwnParticles) {
    FXEmitter& e = Make(5.0f);
    e.kind = FX_KIND_CHAIN_EMITTER;
    EXPECT_EQ(Update(e), 1);
    EXPECT_EQ(Update(e), 1);
    ASSERT_NE(e.particleList, nullptr);
    EXPECT_NE(e.particleList->nextInEffect, nullptr);
    EXPECT_EQ(e.particleList->nextInEffect->nextInEffect, nullptr);
}

// A countdown of 0 makes the rate a plain count: 12 particles start, not 12 x 2 half-ticks. The
// same update marks the emitter as ending and leaves the countdown at 0.
TEST_F(Emitters, ABurstStartsItsRateOnceAndEnds) {
    FXEmitter& e = Make(12.0f);
    e.endCountdown = 0;
    EXPECT_EQ(Update(e), 12);
    EXPECT_TRUE(e.kind & FX_KIND_ENDING);
    EXPECT_EQ(e.endCountdown, 0);
}

TEST_F(Emitters, ASegmentMovingTooFastFadesTheEmitterOut) {
    FXEmitter& e = Make(1.0f);
    e.maxSegmentSpeed = 50.0f;
    e.fadeOutCount = 8;
    // Bone 1 was at 900 and is now at 1000, so it moves 100 units in a frame time of 1, twice the
    // limit of 50.
    qel::Matrix4SetTranslation(previous[1], qel::Vector3(900.0f, 0.0f, 0.0f));
    Update(e);
    EXPECT_EQ(e.endCountdown, 8 - 1) << "the fade-out starts, and this frame's tick is counted";
}

// The alpha is scaled by age / fadeInCount: 255 x 5 / 10 = 127.5, cut to 0x7F. The age is raised
// only after the spawn; counting it first would give 6 / 10 and an alpha of 0x99.
TEST_F(Emitters, AFadeInOfTenTicksAtAgeFiveHalvesTheAlpha) {
    FXEmitter& e = Make(1.0f);
    e.particleFlags |= kEmitterAlphaFade;
    e.fadeInCount = 10;
    e.age = 5;
    // A rate of 1 over two half-ticks starts 2 particles.
    ASSERT_EQ(Update(e), 2);
    for (const Particle* p : Live()) {
        EXPECT_EQ(p->startColour >> 24, 0x7Fu);
        EXPECT_EQ(p->startColour & 0xFFFFFFu, 0x808080u) << "the colour itself is kept";
    }
    EXPECT_EQ(e.age, 6);
}

// A life of 10 ticks spans 20 half-ticks. The particle stores the last index, 19, and a rate that
// divides 8192 by 20 in integers, giving 409.
TEST_F(Emitters, ParticlesTakeTheirLifeAndKeysInHalfTicks) {
    FXEmitter& e = Make(0.5f);
    // Two different key sizes make the particle change its size; Make's second key leaves the size
    // alone in the other tests.
    e.keys[0].size = 20;
    e.keys[1].size = 10;
    ASSERT_EQ(Update(e), 1);
    const Particle& p = *Live()[0];
    EXPECT_EQ(p.life, 19) << "10 ticks are 2 x 10 - 1 half-ticks";
    EXPECT_EQ(p.lifeRate, 8192 / 20);
    EXPECT_EQ(p.startColour, 0xFF808080u);
    EXPECT_EQ(p.endColour, 0x00808080u);
    EXPECT_FLOAT_EQ(p.size, 20.0f);
    EXPECT_TRUE(p.flags & kParticleFade) << "the size changes over its life";
    // The fade speed is the loss of size per half-tick as a share of the starting size: 10 units
    // over 20 half-ticks from a size of 20 is 10 / 400 = 0.025, which adds up to half the size by
    // the end.
    EXPECT_FLOAT_EQ(p.fadeSpeed, 10.0f / (20.0f * 20.0f));
    EXPECT_EQ(p.ownerInstance, &source);
    EXPECT_EQ(ParticleDrawClass(p.kind), 1);
}

// Each particle of the first emitter brings one of the linked emitter, so a rate that starts one
// particle raises the live count by two. The twin takes life, colour and size from the linked
// emitter and its place from the first particle.
TEST_F(Emitters, ALinkedEmitterGivesEveryParticleATwin) {
    FXEmitter& e = Make(0.5f);
    // Made without LinkActive: it is reached only through linkedEmitter and is not updated itself.
    auto* linked = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&source, 1));
    linked->life = 4;
    linked->keys[0] = FxEmitterKey{0xFF0000FFu, 40, 0, 0, {0, 0}};
    linked->keys[1] = FxEmitterKey{0x000000FFu, -1, 0, 4096, {0, 0}};
    e.linkedEmitter = linked;
    ASSERT_EQ(Update(e), 2);
    const std::vector<const Particle*> live = Live();
    // The slot order does not tell which of the two came first, so the chained flag, carried by
    // the particle that points at the other, decides.
    const Particle* first = (live[0]->flags & kParticleChained) ? live[0] : live[1];
    const Particle* twin = first == live[0] ? live[1] : live[0];
    EXPECT_EQ(first->next, twin->reference);
    // The twin's own life of 4 ticks gives 2 x 4 - 1 = 7 half-ticks, independent of the first
    // particle's 19.
    EXPECT_EQ(twin->life, 7);
    EXPECT_EQ(twin->startColour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(twin->size, 40.0f) << "its own key size scaled by the first's start size";
    EXPECT_EQ(twin->position.x, first->position.x);
}

// The speed range doubles as the range of distances from the shape's centre. With both ends at 100
// the distance is exact and can be checked against one number, while the directions stay random.
TEST_F(Emitters, EachShapeSpawnsInsideItsBounds) {
    struct Case {
        uint8_t shape;
        const char* bounds;
    } const cases[] = {
        {0, "a sphere of 100 about bone 1"}, {1, "its upper half"},   {2, "a ring in x-y"},
        {3, "a ring in x-z"},                {4, "a ring in y-z"},    {7, "100 from the line of bones 1 and 2"},
        {8, "a ring in the view plane"},     {9, "a band in front of the viewer"},
    };
    // Bone 1 is the centre of every shape here but 9, which is measured from the viewer at the
    // origin.
    const qel::Vector3 a(1000.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        Clear();
        FXEmitter& e = Make(4.0f);
        e.shape = c.shape;
        e.speedMin = e.speedMax = 100;
        // The line shape needs a second segment; bone 2 makes the line run from x = 1000 to 2000.
        if (c.shape == 7) e.segmentB = 2;
        // A minimum below the maximum gives a band with depth, so the distance is checked against
        // both ends instead of one value.
        if (c.shape == 9) {
            e.speedMin = 200;
            e.speedMax = 300;
        }
        ASSERT_EQ(Update(e), 8) << c.bounds;
        for (const Particle* p : Live()) {
            const qel::Vector3 d = p->position - a;
            switch (c.shape) {
            case 0: EXPECT_NEAR(qel::Vector3Length(d), 100.0f, 0.01f) << c.bounds; break;
            case 1:
                EXPECT_NEAR(qel::Vector3Length(d), 100.0f, 0.01f) << c.bounds;
                EXPECT_GE(d.z, 0.0f) << c.bounds;
                break;
            // The rings leave the coordinate across their plane untouched, so it is compared
            // exactly; their radius is checked after the switch.
            case 2: EXPECT_EQ(d.z, 0.0f) << c.bounds; break;
            case 3: EXPECT_EQ(d.y, 0.0f) << c.bounds; break;
            case 4: EXPECT_EQ(d.x, 0.0f) << c.bounds; break;
            case 7: {
                // Along the segment from bone 1 to bone 2, then 100 off it.
                EXPECT_GE(d.x, -100.01f) << c.bounds;
                EXPECT_LE(d.x, 1100.01f) << c.bounds;
                // Only an upper limit holds here: an offset pointing partly along the line leaves
                // less than 100 across it, and may reach up to 100 past either end.
                EXPECT_LE(std::hypot(d.y, d.z), 100.01f) << c.bounds;
                break;
            }
            case 8: EXPECT_NEAR(d.y, 0.0f, 0.01f) << c.bounds << ": the camera looks along y"; break;
            case 9: {
                const float distance = qel::Vector3Length(p->position);
                EXPECT_GE(distance, 199.9f) << c.bounds;
                EXPECT_LE(distance, 300.1f) << c.bounds;
                // Turned 60 degrees both sideways and up, a direction keeps cos 60 x cos 60 = 0.25
                // of its length along the forward axis; 0.24 leaves room for rounding.
                EXPECT_GE(p->position.y / distance, 0.24f) << c.bounds << ": within 60 degrees both ways";
                break;
            }
            }
            if (c.shape >= 2 && c.shape <= 4) {
                EXPECT_NEAR(qel::Vector3Length(d), 100.0f, 0.05f) << c.bounds;
            }
        }
        gActiveEffects = nullptr;
    }
}

// The emitter has no object data here, so no model can be found for shapes 5 and 6. Particles
// already taken for the samples must be given back, or the system would lose slots each frame; the
// full free count proves that none is missing.
TEST_F(Emitters, ModelSurfaceShapesWithoutTrianglesStartNothing) {
    for (uint8_t shape : {5, 6}) {
        FXEmitter& e = Make(2.0f);
        e.shape = shape;
        EXPECT_EQ(Update(e), 0) << int(shape);
        EXPECT_EQ(system->freeCount, kParticleCount) << "the sampled particles went back";
        gActiveEffects = nullptr;
    }
}

// Bad input: segment numbers past the source's bones are absent.
TEST_F(Emitters, SegmentsPastTheBonesSpawnNothingButTheEmitterAges) {
    struct Case {
        const char* name;
        int16_t segmentA, segmentB, orientSegment;
        uint8_t shape;
    } const cases[] = {
        {"first segment past the bones", 3, kEmitterSegmentNone, kEmitterSegmentNone, 0},
        {"far past them", 32000, kEmitterSegmentNone, kEmitterSegmentNone, 0},
        {"second segment of a line", 1, 3, kEmitterSegmentNone, 7},
        {"orientation segment", 1, kEmitterSegmentNone, 3, 0},
    };
    for (const Case& c : cases) {
        FXEmitter& e = Make(1.0f);
        e.segmentA = c.segmentA;
        e.segmentB = c.segmentB;
        e.orientSegment = c.orientSegment;
        e.shape = c.shape;
        // A countdown above 0 is a running end, not a burst: one tick takes it from 5 to 4.
        e.endCountdown = 5;
        EXPECT_EQ(Update(e), 0) << c.name;
        EXPECT_EQ(e.age, 1) << c.name;
        EXPECT_EQ(e.endCountdown, 4) << c.name << ": the countdown goes on";
        gActiveEffects = nullptr;
    }
}

// Limits are compared with squared distances, and 0 means no limit. The gates hold even though
// Make sets the flag for spawning unseen.
TEST_F(Emitters, GatesKeepAHiddenOrFarSourceFromSpawning) {
    struct Case {
        const char* name;
        uint32_t sourceFlags;
        uint32_t nearSq, farSq;
        bool spawns;
    } const cases[] = {
        {"a hidden source", kInstanceFlagHidden, 0, 0, false},
        {"nearer than the near limit", 0, 2000000, 0, false},
        {"farther than the far limit", 0, 0, 10000, false},
        {"far away without a far limit", 0x20000000, 0, 0, false},
        {"inside both limits", 0, 10000, 4000000, true},
    };
    // The source stands 1000 from the viewer, a squared distance of 1000000. That lies under the
    // near limit of 2000000, over the far limit of 10000, and between the last case's 10000 and
    // 4000000. The flag 0x20000000 alone stops the spawn with both limits at 0.
    source.position = qel::Vector3(0.0f, 1000.0f, 0.0f);
    for (const Case& c : cases) {
        Clear();
        source.flags = c.sourceFlags;
        FXEmitter& e = Make(1.0f);
        e.nearLimitSq = c.nearSq;
        e.farLimitSq = c.farSq;
        EXPECT_EQ(Update(e) > 0, c.spawns) << c.name;
        gActiveEffects = nullptr;
    }
}

// Rates are per half-tick, so the full rate of 2 is 4 particles a frame and the start rate of 1 is
// 2 a frame. The age drives the ramp in and the remaining countdown drives the ramp out.
TEST_F(Emitters, RampsRaiseTheRateFromItsStartAndLowerItToItsEnd) {
    struct Case {
        const char* name;
        int16_t countdown;
        uint16_t age;
        int32_t expected;   // particles of one frame
    } const cases[] = {
        {"halfway up the ramp in", -1, 5, 3},   // 2 + (4 - 2) x 5 / 10 = 3 per frame
        {"past the ramp in", -1, 20, 4},
        {"halfway down the ramp out", 5, 20, 2},   // 0 + 4 x 5 / 10
    };
    for (const Case& c : cases) {
        Clear();
        FXEmitter& e = Make(2.0f);
        e.emitFlags |= kEmitRateRamps;
        e.rampInTicks = 10;
        e.rampInRate = 1.0f;
        e.rampOutTicks = 10;
        e.rampOutRate = 0.0f;
        // The last case uses 5 of 10 ticks left, not 0, as 0 would turn the emitter into a burst.
        // Its age of 20 is past the ramp in, so only the ramp out acts.
        e.endCountdown = c.countdown;
        e.age = c.age;
        EXPECT_EQ(Update(e), c.expected) << c.name;
        gActiveEffects = nullptr;
    }
}

// Emitter velocities are per tick and particles move in half-ticks, so a base of 10 becomes 5; the
// acceleration is passed on as it is. With smoothing the emitter's lastVelocity is blended in,
// except in the first frame, where there is none yet.
TEST_F(Emitters, VelocitiesAreHalvedAndSmoothedTowardsTheLastOne) {
    struct Case {
        const char* name;
        bool smoothing;
        float blend, maxSpeed;
        float expectedX;   // of the one particle of the frame
    } const cases[] = {
        {"plain: half the base velocity", false, 0.0f, 0.0f, 5.0f},
        {"first smoothed frame takes it whole, capped", true, 0.5f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        Clear();
        FXEmitter& e = Make(0.5f);
        e.baseVelocity = qel::Vector3(10.0f, 0.0f, 0.0f);
        e.gravity = qel::Vector3(0.0f, 0.0f, -1.0f);
        if (c.smoothing) e.particleFlags |= kEmitterVelocitySmoothing;
        e.velocityBlend = c.blend;
        // The cap applies after the halving: 5 is cut to 3, and this capped value is what the
        // emitter remembers.
        e.maxSpeed = c.maxSpeed;
        ASSERT_EQ(Update(e), 1) << c.name;
        const Particle& p = *Live()[0];
        EXPECT_FLOAT_EQ(p.velocity.x, c.expectedX) << c.name;
        EXPECT_FLOAT_EQ(p.acceleration.z, -1.0f) << c.name << ": gravity is the particle's acceleration";
        EXPECT_FLOAT_EQ(e.lastVelocity.x, c.expectedX) << c.name;
        if (c.smoothing) {
            // The next frame blends half the last (3) with half the new (5), under the cap.
            e.maxSpeed = 10.0f;
            // Empties the particles but not the emitter, so its lastVelocity of 3 is still there:
            // 0.5 x 3 + 0.5 x 5 = 4. The cap was raised to 10 so that it does not cut the result.
            Clear();
            ASSERT_EQ(Update(e), 1) << c.name;
            EXPECT_FLOAT_EQ(Live()[0]->velocity.x, 4.0f) << c.name;
        }
        gActiveEffects = nullptr;
    }
}

// Calls the scale function directly, without an emitter. It measures how much of the line from a
// to b lies across the line of sight, divides that by the unit, and moves the rate of 2 between a
// floor share and its full value.
TEST_F(Emitters, TheDistanceRateScaleGoesFromTheFloorToTheFullRateByTheLengthAcrossTheSight) {
    // Seen from the side at the pair's middle, or from below along it.
    const qel::Vector3 a(0.0f, 0.0f, 0.0f);
    const qel::Vector3 b(0.0f, 0.0f, 0.25f);
    // The height of 0.125 is the middle of the pair, so the sight line meets it at a right angle
    // and its whole length of 0.25 counts.
    const qel::Vector3 side(0.0f, -10.0f, 0.125f);
    const struct {
        qel::Vector3 viewer;
        float unit;
        int8_t floorValue;
        float rate;
        const char* what;
    } cases[] = {
        {side, 0.25f, 0, 2.0f, "across, a whole unit long: full"},
        {side, 0.5f, 0, 1.0f, "across, half a unit: half"},
        {qel::Vector3(0.0f, 0.0f, -10.0f), 0.5f, 0, 0.0f, "end on: the floor 0"},
        {qel::Vector3(0.0f, 0.0f, -10.0f), 0.5f, -4, 0.5f, "end on, floor -4: a quarter"},
        {side, 0.5f, -2, 1.5f, "half a unit from a half floor"},
        {side, 0.0f, 0, 2.0f, "no unit: full"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FX_DistanceRateScale(2.0f, a, b, c.viewer, c.unit, c.floorValue), c.rate, 1e-5f) << c.what;
}

// Each mode adds a base height and a sine wave to the particle's z, which is otherwise 0 on bone
// 1. Mode 1 takes 64 frames for a full turn, so frame 16 is its quarter; modes 2 to 4 take 32, so
// frame 8 is the quarter and frame 24 the three quarters, where the sine is -1.
TEST_F(Emitters, WobbleRaisesTheParticleByAWaveOfTheFrameCounter) {
    const struct {
        uint8_t mode;
        int32_t frame;
        float height;
    } cases[] = {
        {0, 16, 0.0f},
        {1, 16, 60.0f},    // 20 + 40 x sin(quarter turn)
        {1, 0, 20.0f},
        {2, 8, 30.0f},     // 10 + 20
        {3, 8, 23.0f},     // 8 + 15
        {4, 24, -4.0f},    // 4 - 8 at three quarters
        {5, 16, 0.0f},     // no such mode
    };
    // The frame counter is a global that SetUp does not touch, so its value is kept and put back
    // for the tests that follow.
    const int32_t saved = gGT.gameplayFrameCounter;
    for (const auto& c : cases) {
        Clear();
        FXEmitter& e = Make(0.5f);
        e.wobble = c.mode;
        gGT.gameplayFrameCounter = c.frame;
        ASSERT_EQ(Update(e), 1);
        EXPECT_FLOAT_EQ(Live()[0]->position.z, c.height) << "mode " << int{c.mode} << " frame " << c.frame;
        gActiveEffects = nullptr;
    }
    gGT.gameplayFrameCounter = saved;
}

// The body's velocity is taken at the particle's place, so its spin counts too: 1 radian about z
// at x = 1000 adds 1000 along y to the linear 10 along x. The factor then scales each axis, giving
// (10, 500, 0), and halving gives (5, 250, 0).
TEST_F(Emitters, ParticlesInheritTheSourceBodysVelocityAtTheirPlaceByAxis) {
    Body body;
    body.SetLinearVelocity(qel::Vector3(10.0f, 0.0f, 0.0f));
    body.SetAngularVelocity(qel::Vector3(0.0f, 0.0f, 1.0f));   // at (1000, 0, 0): 1000 along y
    source.rigidBody = &body;
    const struct {
        bool inherit;
        qel::Vector3 factor;
        qel::Vector3 velocity;
    } cases[] = {
        {true, qel::Vector3(1.0f, 0.5f, 2.0f), qel::Vector3(5.0f, 250.0f, 0.0f)},
        {false, qel::Vector3(1.0f, 1.0f, 1.0f), qel::Vector3(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        Clear();
        FXEmitter& e = Make(0.5f);
        if (c.inherit) e.emitFlags |= kEmitInheritBodyVelocity;
        e.inheritFactor = c.factor;
        ASSERT_EQ(Update(e), 1);
        const qel::Vector3 v = Live()[0]->velocity;
        EXPECT_FLOAT_EQ(v.x, c.velocity.x);
        EXPECT_FLOAT_EQ(v.y, c.velocity.y) << "the body's point velocity, halved like the rest";
        EXPECT_FLOAT_EQ(v.z, c.velocity.z);
        gActiveEffects = nullptr;
    }
    // Without a body nothing is added.
    source.rigidBody = nullptr;
    // The body pointer is cleared while the flag stays set, so this checks that the spawn copes
    // with a source that has no body.
    Clear();
    FXEmitter& e = Make(0.5f);
    e.emitFlags |= kEmitInheritBodyVelocity;
    ASSERT_EQ(Update(e), 1);
    EXPECT_FLOAT_EQ(Live()[0]->velocity.y, 0.0f);
}

// Covers both ways to animate the texture: one frame list held by the emitter, and a table of
// sequences from which each particle draws.
TEST_F(Emitters, EveryNthParticleTakesTheFramesOfTheEmitterOrOfARandomSequence) {
    static const uint32_t frames[5] = {10, 11, 12, 13, 14};
    FXEmitter& e = Make(4.0f);
    e.endCountdown = 0;   // a burst of 4
    e.texture = 3;
    e.particleFlags |= kEmitterTextureAnimation;
    e.frameList = frames;
    // The animation starts at index 1, so the first frame shown is frames[1] = 11.
    e.startFrame = 1;
    e.frameCount = 3;
    e.frameRate = 2;
    // Of the burst of 4, every second particle is animated, which makes 2; the others show texture
    // 3 without a frame table.
    e.frameInterval = 2;
    // Flag 0x1 becomes kParticleAnimateOnce on the particle; the sequences below have no flags, so
    // theirs loop.
    e.frameFlags = 0x1;
    ASSERT_EQ(Update(e), 4);
    int32_t animated = 0;
    for (const Particle* p : Live()) {
        if (!(p->flags & kParticleAnimated)) {
            EXPECT_EQ(p->frameId, 3) << "the others keep the texture";
            continue;
        }
        ++animated;
        EXPECT_EQ(p->frameTable, frames);
        EXPECT_EQ(p->frameIndex, 1);
        EXPECT_EQ(p->frameCount, 3);
        EXPECT_EQ(p->ticksPerFrame, 2);
        EXPECT_EQ(p->frameId, 11);
        EXPECT_TRUE(p->flags & kParticleAnimateOnce);
    }
    EXPECT_EQ(animated, 2) << "every second particle";

    // With a sequence table each set-up particle plays one sequence, at its
    // rate within the variation.
    auto* list = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(uint32_t), qel::kMemTagMisc));
    auto* sequences =
        static_cast<FxFrameSequence*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(FxFrameSequence), qel::kMemTagMisc));
    list[0] = 20;
    list[1] = 30;
    // Each sequence has one frame and a rate of 6 ticks per frame. With the emitter's variation of
    // 2 a particle gets between 4 and 8. The two frame numbers, 20 and 30, tell which sequence a
    // particle drew.
    sequences[0] = FxFrameSequence{qel::Ref32<uint32_t>::FromOffset(qel::ArenaOffsetOf(list)), 1, 6, 0, 0};
    sequences[1] = FxFrameSequence{qel::Ref32<uint32_t>::FromOffset(qel::ArenaOffsetOf(list + 1)), 1, 6, 0, 0};
    Clear();
    FXEmitter& s = Make(40.0f);
    s.endCountdown = 0;
    s.particleFlags |= kEmitterTextureAnimation;
    s.sequences = sequences;
    s.sequenceCount = 2;
    s.frameRateVariation = 2;
    // With 40 particles, an even draw between two sequences practically cannot miss one, so both
    // counters can be expected above 0.
    ASSERT_EQ(Update(s), 40);
    int32_t seen[2] = {0, 0};
    for (const Particle* p : Live()) {
        ASSERT_TRUE(p->flags & kParticleAnimated);
        ASSERT_TRUE(p->frameId == 20 || p->frameId == 30);
        ++seen[p->frameId == 20 ? 0 : 1];
        EXPECT_GE(p->ticksPerFrame, 4);
        EXPECT_LE(p->ticksPerFrame, 8);
        EXPECT_FALSE(p->flags & kParticleAnimateOnce);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    // The emitter still points at the tables, so it leaves the active list before they are freed.
    // Nothing may update it or its particles after this line.
    gActiveEffects = nullptr;
    qel::GetDefaultAllocator()->Free(sequences);
    qel::GetDefaultAllocator()->Free(list);
}

// Asking again for the same source and key returns the same rig and counts one more user. The two
// calls make 2, three particles make 5, and releasing these must bring it back to 2, since a wrong
// count would end a rig too early or keep it for good.
TEST_F(Emitters, ParticlesNameTheEmittersLightRigAndCountAsItsUsers) {
    const uint8_t rig = system->FindOrCreateLightRig(&source, 9);
    ASSERT_NE(rig, kParticleNoRig);
    EXPECT_EQ(system->FindOrCreateLightRig(&source, 9), rig);
    EXPECT_EQ(system->chainNodes[rig].useCount, 2);
    FXEmitter& e = Make(3.0f);
    e.endCountdown = 0;
    e.lightingRig = rig;
    ASSERT_EQ(Update(e), 3);
    EXPECT_EQ(system->chainNodes[rig].useCount, 5);
    for (const Particle* p : Live()) EXPECT_EQ(p->rigIndex, rig);
    // Live returns a separate list built before the loop, so releasing particles does not disturb
    // the walk.
    for (const Particle* p : Live()) ParticleSystem::ReleaseParticle(const_cast<Particle*>(p), *system);
    EXPECT_EQ(system->chainNodes[rig].useCount, 2);
    // Without a source, or with key 0, there is no rig to make and the result is the no-rig mark.
    EXPECT_EQ(system->FindOrCreateLightRig(nullptr, 9), kParticleNoRig);
    EXPECT_EQ(system->FindOrCreateLightRig(&source, 0), kParticleNoRig);
    gActiveEffects = nullptr;
}

// Particles of an emitter with an attach segment start in that segment's
// frame and follow it through one attachment record the emitter keeps; type 1
// follows segment A by the attach scale and the target flag adds segment B;
// a bone past the source's bones gives no attachment, so the particle starts
// free.
TEST_F(Emitters, AttachedParticlesStartInTheirSegmentsFrameAndShareOneRecord) {
    Clear();
    // Bone 2 leaves the x axis so that its matrix can be told from that of bone 1, on which the
    // emitter itself sits: the offset (10, 0, 0) must end at (10, 500, 0).
    qel::Matrix4SetTranslation(current[2], qel::Vector3(0.0f, 500.0f, 0.0f));
    FXEmitter& e = Make(0.0f);
    e.rate = 2.0f;
    e.endCountdown = 0;
    // A distance of 0 leaves the offset as the only thing that moves the particle from the
    // segment.
    e.speedMin = e.speedMax = 0;
    e.offset = qel::Vector3(10.0f, 0.0f, 0.0f);
    e.attachSegment = 2;
    e.particleKeyByte = 63;
    source.streamUnitID = 12;
    Update(e);
    std::vector<const Particle*> live = Live();
    ASSERT_EQ(live.size(), 2u);
    for (const Particle* p : live) {
        EXPECT_TRUE(p->flags & kParticleAttached);
        EXPECT_EQ(p->attachment, e.attachCacheA);
        EXPECT_FLOAT_EQ(p->localPosition.x, 10.0f) << "the offset, in the segment's frame";
        EXPECT_FLOAT_EQ(p->position.x, 10.0f);
        EXPECT_FLOAT_EQ(p->position.y, 500.0f) << "placed by the segment's matrix";
        EXPECT_EQ(p->keyByte, 63);
        EXPECT_EQ(p->unitId, 12) << "the source's unit";
    }
    ASSERT_NE(e.attachCacheA, kParticleNoAttachment);
    const FxNode& node = system->emitterNodes[e.attachCacheA];
    EXPECT_EQ(node.owner, &source);
    EXPECT_EQ(node.source, 2);
    // The record is the head of the system's list and has no follower, so the second particle
    // reused the number cached in the emitter.
    EXPECT_EQ(system->attachedEmitters, &node) << "one record for both";
    EXPECT_EQ(node.next, nullptr);

    // Type 1 follows segment A by the attach scale; the target flag adds B.
    Clear();
    FXEmitter& follower = Make(0.0f);
    follower.rate = 1.0f;
    follower.endCountdown = 0;
    follower.variant = 1;
    follower.attachSegment = 2;   // not for type 1
    follower.attachScale = 0.75f;
    follower.segmentB = 0;
    follower.particleFlags |= kEmitterAttachToTarget;
    Update(follower);
    live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_FALSE(live[0]->flags & kParticleAttached);
    EXPECT_EQ(system->emitterNodes[live[0]->attachment].source, 1);
    // For type 1 localPosition does not hold a place: its y carries the attach scale.
    EXPECT_FLOAT_EQ(live[0]->localPosition.y, 0.75f);
    EXPECT_EQ(system->emitterNodes[live[0]->secondAttachment].source, 0);

    // A bone past the source's three: no record, the particle starts free.
    Clear();
    FXEmitter& past = Make(0.0f);
    past.rate = 1.0f;
    past.endCountdown = 0;
    past.attachSegment = 3;
    Update(past);
    live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_FALSE(live[0]->flags & kParticleAttached);
    EXPECT_EQ(live[0]->attachment, kParticleNoAttachment);
    EXPECT_EQ(system->attachedEmitters, nullptr);
}

// The row's action word is repacked for the emitter, and each particle of an
// emitter with actions carries them: a kind-1 action runs at its spawn, any
// other waits for a life stage to end (flag 0x1).
Particle* g_actionParticle = nullptr;
// Filled by the hook below and cleared before each case, so it shows which actions ran and in what
// order.
std::vector<bool> g_actionsRun;   // second or not, in order

// First checks the repacking alone, then the spawn. In the packed word kind A has bits 0 to 2,
// kind B bits 3 to 5, hold A bits 6 and 7, hold B bits 8 and 9, and the loops 0x400 and 0x800. For
// example the row's 0x0060 is hold A = 3, shifted to 3 x 64 = 0xC0.
TEST_F(Emitters, ParticlesCarryTheirActionsAndAKindOneActionRunsAtTheSpawn) {
    const struct {
        uint16_t row;
        uint16_t packed;
    } words[] = {
        {0x0001, 0x0001},                    // kind A 1
        {0x0008 | 0x0010, 0x0400},           // loop A; align A goes to the emit flags
        {0x0060, 0x00C0},                    // hold A 3
        {0x0380, 0x0038},                    // kind B 7
        {0x0400 | 0x0800, 0x0800},           // loop B; align B to the emit flags
        {0x3000, 0x0300},                    // hold B 3
    };
    for (const auto& w : words) EXPECT_EQ(FX_PackActionWord(w.row), w.packed) << std::hex << w.row;

    // The hook stands in for running an action: it notes the call and returns no instance. An
    // action run at the spawn must arrive as not forced.
    SetParticleActionHook([](Particle* p, const qel::Vector3&, int32_t, bool forced, bool second) -> Instance* {
        g_actionParticle = p;
        EXPECT_FALSE(forced);
        g_actionsRun.push_back(second);
        return nullptr;
    });
    const struct {
        uint16_t word;            // the emitter's packed word
        uint32_t emitFlags;
        std::vector<bool> run;    // actions run at the spawn
        bool waits;               // flag 0x1
    } cases[] = {
        {0x0001, kEmitActionA, {false}, false},
        {0x0002, kEmitActionA, {}, true},
        {0x0008 | 0x0002, kEmitActionA | kEmitActionB, {true}, true},
        {0x0001, 0, {}, false},   // no action flags: nothing is carried
    };
    for (const auto& c : cases) {
        Clear();
        g_actionsRun.clear();
        FXEmitter& e = Make(0.0f);
        e.rate = 1.0f;
        e.endCountdown = 0;
        e.actionWord = static_cast<uint16_t>(c.word | 0x00C0 | 0x0800);   // hold A 3, loop B
        e.emitFlags |= c.emitFlags | kEmitAlignActionB;
        e.actionAnimA = 4;
        e.actionDtpB = 9;
        Update(e);
        const std::vector<const Particle*> live = Live();
        ASSERT_EQ(live.size(), 1u);
        const Particle& p = *live[0];
        EXPECT_EQ(g_actionsRun, c.run) << std::hex << c.word;
        EXPECT_EQ((p.flags & kParticleHasChildren) != 0, c.waits) << std::hex << c.word;
        // Without action flags the kinds, holds and loops of the word are all ignored, although
        // the word itself is not 0.
        if (c.emitFlags == 0) {
            EXPECT_EQ(p.spawnState, 0u);
            continue;
        }
        // The particle packs the fields differently from the emitter: kind A from bit 10, hold A
        // from bit 13, kind B from bit 4, and loop B as 0x200.
        EXPECT_EQ((p.spawnState >> 10) & 0x7, c.word & 0x7u) << "kind A";
        EXPECT_EQ((p.spawnState >> 13) & 0x3, 3u) << "hold A";
        EXPECT_EQ((p.spawnState >> 4) & 0x7, (c.word >> 3) & 0x7u) << "kind B";
        EXPECT_TRUE(p.spawnState & 0x200) << "loop B";
        // Index 0 belongs to the first action and index 1 to the second. The second's effect is
        // copied even where only kEmitActionA is set.
        EXPECT_EQ(p.childAnimation[0], 4);
        EXPECT_EQ(p.childEffect[1], 9);
        EXPECT_TRUE(p.emitterFlags & kEmitterAlignActionB);
        EXPECT_FALSE(p.flags & kParticleRotating) << "aligning is not spinning";
    }
    // The hook is global, so it is taken out again to keep later tests from calling it.
    SetParticleActionHook(nullptr);
}

// The facing frame is built anew for each particle from the viewer to its place, so a base
// velocity along -y always points away from the viewer. The direction must follow the particle and
// not the camera's axis.
TEST_F(Emitters, AFacingVelocityFrameSendsTheParticlesAwayFromTheViewer) {
    // The viewer stands at the origin; the frame's forward axis is -y.
    const qel::Vector3 offsets[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 1000.0f, 1000.0f}, {-3000.0f, -500.0f, -200.0f}};
    for (const qel::Vector3& offset : offsets) {
        Clear();
        FXEmitter& e = Make(0.5f);
        e.offset = offset;
        e.velocitySegment = kEmitterSegmentFacing;
        e.baseVelocity = qel::Vector3(0.0f, -10.0f, 0.0f);
        ASSERT_EQ(Update(e), 1);
        const Particle& p = *Live()[0];
        // With the viewer at the origin, the particle's position is itself the direction away. The
        // length is 5, half the base speed of 10; for the first offset the velocity is (5, 0, 0).
        const qel::Vector3 away = p.position * (5.0f / qel::Vector3Length(p.position));
        EXPECT_NEAR(p.velocity.x, away.x, 1e-3f) << offset.x << " " << offset.y << " " << offset.z;
        EXPECT_NEAR(p.velocity.y, away.y, 1e-3f) << offset.x << " " << offset.y << " " << offset.z;
        EXPECT_NEAR(p.velocity.z, away.z, 1e-3f) << offset.x << " " << offset.y << " " << offset.z;
        gActiveEffects = nullptr;
    }
}

// With the weather flag the two ramp rates become the rates for no and for full strength. A
// strength of 50 in 100 gives 0.5 + (1.5 - 0.5) x 0.5 = 1 per half-tick, so 2 a frame. The second
// pass also asks for terrain under the source, and this test sets none up.
TEST_F(Emitters, AWeatherRateForTheOpenSkyStartsNothingWhereNoTerrainLiesUnderTheSource) {
    gFxSecondWeatherStrength = [] { return 50; };
    for (const bool openSkyOnly : {false, true}) {
        Clear();
        FXEmitter& e = Make(1.0f);
        e.emitFlags |= kEmitRateRamps | kEmitWeatherRate | (openSkyOnly ? kEmitWeatherAboveTerrain : 0u);
        e.rampInRate = 0.5f;
        e.rampOutRate = 1.5f;
        // Halfway between 1 and 3 particles a frame.
        EXPECT_EQ(Update(e), openSkyOnly ? 0 : 2) << openSkyOnly;
        EXPECT_EQ(e.endCountdown, -1) << "the weather runs: the emitter goes on";
        gActiveEffects = nullptr;
    }
    // The strength comes through a global function pointer, so it is removed before other tests
    // run.
    gFxSecondWeatherStrength = nullptr;
}

namespace {

Instance* g_water = nullptr;
std::vector<float> g_waterReaches;
float g_waterFoundFrom = 0.0f;   // the shortest reach that finds the water

// Notes each reach it is asked for and finds the water only from g_waterFoundFrom on, so a test
// can see how many tries were made and which one succeeded.
Instance* FindTestWater(const qel::Vector3&, float reach) {
    g_waterReaches.push_back(reach);
    return reach >= g_waterFoundFrom ? g_water : nullptr;
}

// Answers the surface height with 250 as an integer and every other query with 0; the spawn reads
// the height through the instance's query handler.
uintptr_t WaterQueries(Instance*, int32_t query) { return query == kWaterSurfaceHeightQuery ? 250 : 0; }

}  // namespace

// Follows one emitter through four frames: water found, water kept, water gone, and floor no
// longer wanted. Its handle to the water survives Clear because it lies in the emitter.
TEST_F(Emitters, FloorParticlesStandOnTheWaterTheSearchFindsElseOnTheGroundTheProbeFound) {
    Instance water;
    water.serial = 3;
    water.queryHandler = &WaterQueries;
    g_water = &water;
    // Set to the second reach, so the first try at 3160.5 fails and the one four times as long
    // finds the water and ends the search.
    g_waterFoundFrom = 12642.0f;
    g_waterReaches.clear();
    FX_SetWaterFloorSearch(&FindTestWater);

    FXEmitter& e = Make(0.5f);
    e.emitFlags |= kEmitFloor;
    ASSERT_EQ(Update(e), 1);
    EXPECT_EQ(g_waterReaches, (std::vector<float>{3160.5f, 12642.0f})) << "the shorter search first";
    EXPECT_EQ(e.floorHandle.Get(), &water);
    const Particle* p = Live()[0];
    EXPECT_EQ(p->floorHeight, 250.0f);
    EXPECT_EQ(p->water, &water);

    // The volume is kept while it lives; once its record is reused the
    // search runs again and, finding nothing, the probed ground serves.
    Clear();
    ASSERT_EQ(Update(e), 1);
    EXPECT_EQ(g_waterReaches.size(), 2u);
    // A handle remembers the serial of its instance. Changing the serial makes the record look
    // reused, so the handle no longer leads to it, although the pointer is the same.
    water.serial = 4;
    g_water = nullptr;
    // Marked as already probed, so the height of -40 given here is used and no real probe replaces
    // it.
    source.groundProbed = 1;
    source.groundProbePosition = qel::Vector3(1000.0f, 0.0f, -40.0f);
    Clear();
    ASSERT_EQ(Update(e), 1);
    // The three new entries show that a search that finds nothing makes three tries: 2 + 3 = 5.
    EXPECT_EQ(g_waterReaches.size(), 5u);
    p = Live()[0];
    EXPECT_EQ(p->floorHeight, -40.0f);
    EXPECT_EQ(p->water, nullptr);

    // An emitter whose particles need no floor forgets its water.
    e.floorHandle.Set(&water);
    e.emitFlags &= ~kEmitFloor;
    Clear();
    ASSERT_EQ(Update(e), 1);
    EXPECT_EQ(e.floorHandle.instance, nullptr);
    // The search and the water it returned belong to this test, and the water is a local, so the
    // search is removed before it goes out of scope.
    FX_SetWaterFloorSearch(nullptr);
    gActiveEffects = nullptr;
}

namespace {

// One triangle on bone 1, its corners (0, 0, 0), (100, 0, 0) and (0, 100, 0)
// in the bone's frame (or turned over, facing down), for model slot 1.
SpreadVertex g_surfaceVertices[3] = {{0, 0, 0, 0, 1}, {100, 0, 0, 0, 1}, {0, 100, 0, 0, 1}};
SpreadTriangle g_surfaceTriangle = {0, 1, 2, 0};
SpreadMesh g_surfaceMesh;
const ObjectModelHeader* g_surfaceModel = nullptr;

// Knows a surface for one model only. For any other it returns null, which is how the test gets a
// model without surface records.
const SpreadMesh* SurfaceOf(const ObjectModelHeader* model) { return model == g_surfaceModel ? &g_surfaceMesh : nullptr; }

}  // namespace

// Runs the triangle shapes against a surface supplied through a hook. Each case changes one input,
// and a refused sample must start nothing and leave no slot lost.
TEST_F(Emitters, SurfaceShapesStartOnTheTrianglesOfTheirSlotsModelCarriedByItsSegments) {
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {datagen::ObjectModelSpec{}, datagen::ObjectModelSpec{}};
    spec.modelSlots = {0, 1};
    testing_fx::ArenaObject object(spec);
    // Model slot 1 maps to the second record, which is the one the hook recognises; slot 0 leads
    // to a model it does not know.
    g_surfaceModel = object.Definition()->models.Get()[1].Get();
    g_surfaceMesh.vertexCount = 3;
    g_surfaceMesh.vertices = g_surfaceVertices;
    g_surfaceMesh.triangleCount = 1;
    // The mesh points at the global triangle, so each case can swap the corners without installing
    // the mesh again.
    g_surfaceMesh.triangles = &g_surfaceTriangle;
    FX_SetModelSurfaceSource(&SurfaceOf);

    struct Case {
        const char* name;
        uint8_t shape, slot;
        uint32_t flags;
        SpreadTriangle triangle;
        int16_t segment;
        int32_t started;
        float velocityZ;
    } const cases[] = {
        {"shape 5 on the slot's model", 5, 1, 0, {0, 1, 2, 0}, 1, 8, 0.0f},
        {"shape 6, the normal wanted as velocity", 6, 1, 0x800, {0, 1, 2, 0}, 1, 8, 3.0f},
        {"a downward face refused", 5, 1, kSurfaceRejectDownward, {0, 2, 1, 0}, 1, 0, 0.0f},
        {"an upward face passes the same test", 5, 1, kSurfaceRejectDownward, {0, 1, 2, 0}, 1, 8, 0.0f},
        {"a model without surface records", 5, 0, 0, {0, 1, 2, 0}, 1, 0, 0.0f},
        {"a slot past the model list", 5, 9, 0, {0, 1, 2, 0}, 1, 0, 0.0f},
        {"a vertex past its table", 5, 1, 0, {0, 1, 3, 0}, 1, 0, 0.0f},
        {"a vertex segment past the bones", 5, 1, 0, {0, 1, 2, 0}, 3, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Clear();
        g_surfaceTriangle = c.triangle;
        for (SpreadVertex& v : g_surfaceVertices) v.segment = c.segment;
        FXEmitter& e = Make(4.0f);
        e.shape = c.shape;
        e.shapeModel = c.slot;
        e.effectData = &object.entry;
        e.particleFlags |= c.flags;
        e.pullSpeed = 6.0f;
        EXPECT_EQ(Update(e), c.started) << c.name;
        // Free and live particles must add up to all slots, whether the samples were kept or
        // refused.
        EXPECT_EQ(system->freeCount + system->LiveCount(), kParticleCount) << c.name << ": refused particles went back";
        for (const Particle* p : Live()) {
            // Bone 1 stands at (1000, 0, 0).
            const float x = p->position.x - 1000.0f, y = p->position.y;
            EXPECT_GE(x, -0.01f) << c.name;
            EXPECT_GE(y, -0.01f) << c.name;
            // The triangle's slanted edge is the line x + y = 100, so this together with the two
            // lower limits means inside it.
            EXPECT_LE(x + y, 100.01f) << c.name;
            EXPECT_FLOAT_EQ(p->position.z, 0.0f) << c.name;
            EXPECT_FLOAT_EQ(p->velocity.z, c.velocityZ) << c.name;
        }
        gActiveEffects = nullptr;
    }
    FX_SetModelSurfaceSource(nullptr);
}

// With no hook set the vertex data in the model itself is used, and its scale must be applied
// before a point is chosen.
TEST_F(Emitters, WithoutASourceInstalledSurfaceShapesReadTheVertexDataTheirModelCarries) {
    // Model slot 1 carries one triangle on bone 1 (scaled by 2 along x), slot
    // 0 carries none.
    datagen::ObjectModelSpec mesh;
    // The second corner is stored as 50 and becomes 100 with the x scale of 2, which gives the
    // same triangle as in the test above.
    mesh.vertices = {{0, 0, 0, 0, 1}, {50, 0, 0, 0, 1}, {0, 100, 0, 0, 1}};
    mesh.triangles = {{0, 1, 2, 0}};
    mesh.vertexScale[0] = 2.0f;
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {datagen::ObjectModelSpec{}, mesh};
    spec.modelSlots = {0, 1};
    testing_fx::ArenaObject object(spec);
    // Set explicitly, so that the result does not depend on what an earlier test had installed.
    FX_SetModelSurfaceSource(nullptr);

    for (const uint8_t slot : {uint8_t{1}, uint8_t{0}}) {
        Clear();
        FXEmitter& e = Make(4.0f);
        e.shape = 5;
        e.shapeModel = slot;
        e.effectData = &object.entry;
        EXPECT_EQ(Update(e), slot == 1 ? 8 : 0) << "slot " << int{slot};
        for (const Particle* p : Live()) {
            const float x = p->position.x - 1000.0f, y = p->position.y;
            EXPECT_GE(x, -0.01f);
            EXPECT_GE(y, -0.01f);
            EXPECT_LE(x + y, 100.01f) << "inside the scaled triangle";
            EXPECT_FLOAT_EQ(p->position.z, 0.0f);
        }
        gActiveEffects = nullptr;
    }
}

// Uses a real geometry in the multibody system. The system is reset first so that only this block
// can be hit.
TEST_F(Emitters, AGroundProbeRunsOncePerSourceAndItsHitIsTheFloor) {
    GetMultibodySystem().Reset();
    Geometry* box = GetMultibodySystem().CreateGeometry();
    ASSERT_NE(box, nullptr);
    // A block whose top lies at 1100, far below the source.
    box->InitBox(qel::Vector3(20000.0f, 20000.0f, 200.0f), qel::Vector3(1000.0f, 0.0f, 1000.0f));
    // The probe starts from the source's position, not from the emitter's bone. From 6000 down to
    // the top at 1100 is 4900, too far for the first try.
    source.position = qel::Vector3(1000.0f, 0.0f, 6000.0f);
    FXEmitter& e = Make(0.5f);
    e.emitFlags |= kEmitNeedsGroundProbe | kEmitFloor;
    ASSERT_EQ(Update(e), 1);
    EXPECT_EQ(source.groundProbed, 1);
    EXPECT_NEAR(source.groundProbePosition.z, 1100.0f, 1e-2f) << "found by the second, longer try";
    // The emitter drops its request once the probe has run, so it does not ask again in later
    // frames.
    EXPECT_EQ(e.emitFlags & kEmitNeedsGroundProbe, 0u);
    EXPECT_NEAR(Live()[0]->floorHeight, 1100.0f, 1e-2f);

    // A source that was probed is not probed again; one that finds no ground
    // keeps its own height.
    source.groundProbePosition.z = 77.0f;
    FXEmitter& again = Make(0.5f);
    again.emitFlags |= kEmitNeedsGroundProbe;
    Update(again);
    EXPECT_EQ(source.groundProbePosition.z, 77.0f);
    // From 20000 the longest reach of 12288 ends at 7712, well above the block. The probe reports
    // failure, yet marks the instance as probed and stores its own height, so the failed search is
    // not repeated.
    Instance high;
    high.position = qel::Vector3(1000.0f, 0.0f, 20000.0f);
    EXPECT_FALSE(FX_ProbeGround(&high)) << "three tries reach 12288 down, not to 1100";
    EXPECT_EQ(high.groundProbed, 1);
    EXPECT_EQ(high.groundProbePosition.z, 20000.0f);
    GetMultibodySystem().DestroyGeometry(box);
    GetMultibodySystem().Reset();
    gActiveEffects = nullptr;
}
