#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/fields/vector_field.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "frame/particle_frame.h"
#include "frame/weather.h"
#include "instance/record/instance.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"
#include "support/worker_scope.h"

using namespace qel;

namespace {

// The frame's draw sort may still be queued when a test body ends: the system
// (which waits for it) must go while the workers that run it are still there.
struct SystemGoesFirst {
    std::unique_ptr<ParticleSystem>& system;
    ~SystemGoesFirst() { system.reset(); }
};

Matrix4 Translated(float x, float y, float z) {
    Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

struct ParticleUpdate : ::testing::Test {
    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    ParticleParams& context = system->params;
    void SetUp() override {
        gGT.frameTime = 1.0f;
        context.attachments = system->emitterNodes;
    }
    ParticleStep Step(int32_t ticks, float tickTime) const {
        ParticleStep step;
        step.context = &context;
        step.ticks = ticks;
        step.frameTime = tickTime * 0.5f;
        step.tickTime = tickTime;
        return step;
    }
    // A live particle that never runs out of life.
    Particle& Live(int32_t index) {
        system->live[index] = 1;
        Particle& p = system->particles[index];
        p.life = -1;
        p.kind = 1;
        return p;
    }
    // A flat ring of the kind, its corners A to D a square of half size 8
    // around (10, 20).
    static Particle Ring(uint8_t kind) {
        Particle p;
        p.life = -1;
        p.kind = kind;
        p.flags = kParticleStatic;
        p.position = Vector3(10.0f, 20.0f, 0.0f, 1.0f);
        p.size = 2.0f;
        p.fadeValue = 12.0f;
        p.orientation = Vector3(18.0f, 12.0f, 0.0f, 0.0f);
        p.localPosition = Vector3(2.0f, 28.0f, 0.0f, 0.0f);
        p.spin[0] = 18.0f;
        p.spin[1] = 28.0f;
        return p;
    }
};

// ---- pools ----------------------------------------------------------------

TEST_F(ParticleUpdate, PoolHandsOutTheLastIndexFirstAndTakesAReleasedOneBackFirst) {
    for (int32_t k = 0; k < kParticleCount; ++k) {
        Particle* p = system->NewParticle();
        ASSERT_NE(p, nullptr) << k;
        ASSERT_EQ(p - system->particles, kParticleCount - 1 - k);
        EXPECT_EQ(p->rigIndex, kParticleNoRig);
        EXPECT_EQ(p->secondAttachment, kParticleNoAttachment);
        EXPECT_EQ(p->fadeValue, 1.0f);
    }
    EXPECT_EQ(system->NewParticle(), nullptr);
    EXPECT_EQ(system->LiveCount(), kParticleCount);

    Particle* released = &system->particles[1234];
    released->kind = 0x23;   // a quad of kind 3: its class survives the next take
    ParticleSystem::ReleaseParticle(released, *system);
    ParticleSystem::ReleaseParticle(released, *system);   // already free: nothing
    EXPECT_EQ(system->live[1234], 0);
    EXPECT_EQ(released->kind, 0x20);   // the kind goes, the draw class stays
    EXPECT_EQ(system->NewParticle(), released);
    EXPECT_EQ(released->kind, 0x21);
    EXPECT_EQ(system->NewParticle(), nullptr);
}

// Reset frees every record and weather item and restarts the step counts as
// a first frame finds them.
TEST_F(ParticleUpdate, ResetFreesTheWeatherItemsAndRestartsTheSteps) {
    WEATHER_Reset();
    ASSERT_NE(WEATHER_AllocParticle(), nullptr);
    gWeather.liveDrops = 1;
    gWeather.windStrength = 25.0f;
    system->UpdateFrame(nullptr);
    system->NewParticle();
    system->Reset();
    EXPECT_EQ(gWeather.mask[0], 0u);
    EXPECT_EQ(gWeather.liveDrops, 0);
    EXPECT_EQ(gWeather.windStrength, 25.0f);   // the rest of the weather stays
    EXPECT_EQ(system->LiveCount(), 0);
    EXPECT_EQ(system->accumulator[0], 0);
    EXPECT_EQ(system->accumulator[1], 2048);
    EXPECT_EQ(system->accumulator[2], 0);
    EXPECT_EQ(system->wholeSteps, 1);
    EXPECT_EQ(system->wholeSteps2, 0);
    EXPECT_EQ(system->halfSteps, 1);
    EXPECT_EQ(system->NewParticle() - system->particles, kParticleCount - 1);
    WEATHER_Reset();
}

// A light rig's use count drops with each particle it lit; an index of none or
// one outside the 64 rigs changes no rig. Flag 0x2 tells the owner object.
TEST_F(ParticleUpdate, ReleaseLowersItsRigsUseCountAndTellsItsOwner) {
    for (FxNode& rig : system->chainNodes) rig.useCount = 5;
    const uint8_t rigs[] = {3, kParticleNoRig, 64, 200};
    for (uint8_t rig : rigs) {
        Particle* p = system->NewParticle();
        ASSERT_NE(p, nullptr);
        p->rigIndex = rig;
        ParticleSystem::ReleaseParticle(p, *system);
    }
    for (int32_t i = 0; i < kChainNodeCount; ++i)
        EXPECT_EQ(system->chainNodes[i].useCount, i == 3 ? 4 : 5) << "rig " << i;

    uint32_t ownerFlags = 0x1;
    Particle* p = system->NewParticle();
    p->flags = kParticleCarries;
    p->ownerFlags = &ownerFlags;
    ParticleSystem::ReleaseParticle(p, *system);
    EXPECT_EQ(ownerFlags, 0x5u);
}

// Each release pass takes the live particles of its draw classes that it picks,
// and no other.
TEST(ParticleRelease, EachPassTakesItsClassesKeysAndOwners) {
    ParticleSystem& system = GetParticleSystem();
    Instance a, b;
    constexpr uint32_t kGroup = kEmitterCinematicGroup;
    constexpr uint32_t kKept = kEmitterKeptByGroupRelease;
    struct Spec {
        uint8_t kind;
        uint8_t key;
        Instance* owner;
        uint32_t flags;
        uint32_t second = 0;
    };
    const Spec specs[] = {
        {0x21, 7, &a, 0},                   // 0: quad of key 7, owner a
        {0x21, 7, &b, 0},                   // 1: quad of key 7, owner b
        {0x21, 8, &a, 0},                   // 2: quad of key 8
        {0x01, 7, &a, 0},                   // 3: ribbon segment of key 7
        {0x61, 0, &a, kParticleOwned},      // 4: model owned by a
        {0x61, 0, &a, 0},                   // 5: model of a, not owned
        {0x41, 0, &b, 0},                   // 6: flat ring
        {0x21, 0, &a, 0, kGroup},           // 7: quad of the cinematic group
        {0x21, 0, &a, 0, kGroup | kKept},   // 8: the same, marked kept: quads are not kept
        {0x01, 0, &b, 0, kGroup},           // 9: ribbon segment of the group
        {0x01, 0, &b, 0, kGroup | kKept},   // 10: the same, kept
        {0x41, 0, &b, 0, kGroup | kKept},   // 11: flat ring of the group, kept
        {0x61, 0, &a, 0, kGroup},           // 12: model particle of the group
    };
    struct Pass {
        const char* name;
        void (*run)(Instance*, Instance*);
        std::vector<int32_t> released;
    };
    const Pass passes[] = {
        {"key 7 of a", [](Instance* x, Instance*) { FX_ReleaseParticlesByKey(7, x); }, {0}},
        {"key 7 of anyone", [](Instance*, Instance*) { FX_ReleaseParticlesByKey(7, nullptr); }, {0, 1}},
        {"models of a", [](Instance* x, Instance*) { FX_ReleaseOwnedModelParticles(x); }, {4}},
        {"models of b", [](Instance*, Instance* y) { FX_ReleaseOwnedModelParticles(y); }, {}},
        {"listed", [](Instance*, Instance*) { FX_ReleaseListedParticles(); }, {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}},
        {"cinematic group", [](Instance*, Instance*) { FX_ReleaseFlaggedEffects(kEmitterCinematicGroup); }, {7, 8, 9}},
    };
    for (const Pass& pass : passes) {
        system.Reset();
        std::vector<Particle*> made;
        for (const Spec& spec : specs) {
            Particle* p = system.NewParticle();
            p->kind = spec.kind;
            p->effectKey = spec.key;
            p->ownerInstance = spec.owner;
            p->flags = spec.flags;
            p->emitterFlags = spec.second;
            system.LinkLive(p);
            made.push_back(p);
        }
        // Born this frame: on a new chain, which no pass walks.
        Particle* fresh = system.NewParticle();
        fresh->kind = 0x21;
        fresh->effectKey = 7;
        fresh->emitterFlags = kGroup;
        system.LinkNew(fresh);
        pass.run(&a, &b);
        EXPECT_NE(system.live[fresh - system.particles], 0) << pass.name;
        for (int32_t k = 0; k < static_cast<int32_t>(made.size()); ++k) {
            const bool gone = std::find(pass.released.begin(), pass.released.end(), k) != pass.released.end();
            EXPECT_EQ(system.live[made[k] - system.particles] == 0, gone) << pass.name << ", particle " << k;
        }
    }
    system.Reset();
}

// An effect's own list is released whole and emptied; a link out of the pool
// ends the walk.
TEST_F(ParticleUpdate, ChainReleaseWalksTheEffectsListAndStopsOutsideThePool) {
    FXInstance effect;
    Particle* a = system->NewParticle();
    Particle* b = system->NewParticle();
    Particle outside;
    a->nextInEffect = b;
    b->nextInEffect = &outside;
    effect.particleList = a;
    FX_ReleaseChainParticles(&effect, *system);
    EXPECT_EQ(effect.particleList, nullptr);
    EXPECT_EQ(system->LiveCount(), 0);
    FX_ReleaseChainParticles(nullptr, *system);
}

// New particles wait on the new chain of their class until the frame moves
// them live; the quads and ribbons among them are filed for drawing in the
// frame they are born, models are not. Copies of a record never take its
// place on a chain.
TEST_F(ParticleUpdate, NewChainsGoLiveAtTheFrameWithTheirDrawKeys) {
    context.viewDirection = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    context.viewOffset = 0.0f;
    struct Born {
        uint8_t kind;
        int32_t chain;
        bool drawn;
    };
    const Born born[] = {{0x21, 1, true}, {0x01, 0, true}, {0x45, 0, true}, {0x61, 2, false}};
    std::vector<Particle*> made;
    for (const Born& b : born) {
        Particle* p = system->NewParticle();
        p->kind = b.kind;
        p->life = -1;
        p->position = Vector3(0.0f, 0.0f, 500.0f, 1.0f);   // 500 in front
        system->LinkNew(p);
        made.push_back(p);
    }
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(NodeChain::IsEmpty(&system->liveChains[k]), true) << k;

    system->writer->Clear();
    EXPECT_EQ(system->MoveNewChains(), 4);
    for (size_t k = 0; k < made.size(); ++k) {
        const Born& b = born[k];
        bool onChain = false;
        for (NodeChainLink* n = system->liveChains[b.chain].prev; n != &system->liveChains[b.chain]; n = n->prev)
            onChain |= system->ChainParticle(n) == made[k];
        EXPECT_TRUE(onChain) << k;
        bool filed = false;
        for (int32_t e = 0; e < system->writer->drawCount.load(); ++e)
            filed |= system->writer->draw[e].particle == made[k]->reference;
        EXPECT_EQ(filed, b.drawn) << k;
    }
    for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(NodeChain::IsEmpty(&system->newChains[k])) << k;

    // The live chain keeps the order of birth: walked from its head through
    // the prev links, the ring (born last on chain 0) comes first.
    EXPECT_EQ(system->ChainParticle(system->liveChains[0].prev), made[2]);
    EXPECT_EQ(system->ChainParticle(system->liveChains[0].next), made[1]);

    Particle copy = *made[0];
    EXPECT_EQ(copy.link.node.next, nullptr);
    Particle* other = system->NewParticle();
    *other = *made[0];
    EXPECT_EQ(other->link.node.next, nullptr) << "an assigned record stays on no chain";
    ParticleSystem::ReleaseParticle(made[0], *system);
    EXPECT_TRUE(NodeChain::IsEmpty(&system->liveChains[1])) << "release takes it off its chain";
    ParticleSystem::ReleaseParticle(other, *system);
}

// A release asked for while the update jobs may run waits for them when the
// particle is one they update, then goes with its draw key and render link;
// a particle outside their mask goes at once.
TEST_F(ParticleUpdate, ReleasesDuringTheJobsWaitOnThePendingChain) {
    Particle* a = system->NewParticle();
    Particle* b = system->NewParticle();
    Particle* c = system->NewParticle();
    for (Particle* p : {a, b, c}) {
        p->kind = 0x21;
        system->LinkLive(p);
    }
    const int32_t ia = a->reference, ib = b->reference, ic = c->reference;
    system->activeMask[ia >> 5] |= 1u << (ia & 31);
    system->activeMask[ib >> 5] |= 1u << (ib & 31);
    system->writer->Clear();
    for (int32_t i : {ia, ib}) {
        const ParticleDrawEntry entry{0x10000u + static_cast<uint32_t>(i), i};
        system->writer->PushDrawBlock(&entry, 1);
    }
    // The render chain ib -> ia, as the jobs link them.
    system->chainHead[1] = static_cast<int16_t>(ib);
    system->writer->chainNext[ib] = static_cast<int16_t>(ia);
    system->writer->chainNext[ia] = -1;

    system->updateJobsRunning = true;
    ParticleSystem::ReleaseParticle(a, *system);
    ParticleSystem::ReleaseParticle(c, *system);
    EXPECT_NE(system->live[ia], 0) << "a job may be writing it";
    EXPECT_EQ(system->live[ic], 0) << "no job touches it";
    EXPECT_EQ(system->ChainParticle(system->pendingRelease.prev), a);
    EXPECT_EQ(system->ReleasePending(), 0) << "not while the jobs run";

    system->updateJobsRunning = false;
    EXPECT_EQ(system->ReleasePending(), 1);
    EXPECT_EQ(system->live[ia], 0);
    EXPECT_TRUE(NodeChain::IsEmpty(&system->pendingRelease));
    ASSERT_EQ(system->writer->drawCount.load(), 1);
    EXPECT_EQ(system->writer->draw[0].particle, ib);
    EXPECT_EQ(system->chainHead[1], ib);
    EXPECT_EQ(system->writer->chainNext[ib], -1);
    EXPECT_EQ(system->ChainParticle(system->liveChains[1].prev), b) << "only b is left live";
    EXPECT_EQ(system->liveChains[1].prev->prev, &system->liveChains[1]);
    std::memset(system->activeMask, 0, sizeof(system->activeMask));
}

// ---- the generic update ---------------------------------------------------

// Life counts down by ticks; -1 never ends; at 0 a particle dies unless it is
// immortal, as it does when its fade runs out.
TEST_F(ParticleUpdate, LifeAndFadeEndAParticleUnlessItIsImmortal) {
    struct Case {
        int32_t life;
        uint32_t flags;
        float fadeSpeed;
        int32_t ticks;
        bool dead;
        int32_t lifeAfter;
        float fadeAfter;
    };
    const Case cases[] = {
        {-1, 0, 0.0f, 50, false, -1, 1.0f},
        {3, 0, 0.0f, 2, false, 1, 1.0f},
        {2, 0, 0.0f, 2, true, 0, 1.0f},
        {1, 0, 0.0f, 2, true, 0, 1.0f},
        {2, kParticleImmortal, 0.0f, 2, false, 0, 1.0f},
        {-1, kParticleFade, 0.25f, 2, false, -1, 0.5f},
        {-1, kParticleFade, 0.6f, 2, true, -1, 1.0f},
        {-1, kParticleFade | kParticleImmortal, 0.6f, 2, false, -1, 0.0f},
    };
    for (const Case& c : cases) {
        Particle p;
        p.life = c.life;
        p.flags = c.flags;
        p.fadeSpeed = c.fadeSpeed;
        ParticleSystem::UpdateGeneric(p, Step(c.ticks, static_cast<float>(c.ticks)));
        SCOPED_TRACE(testing::Message() << "life " << c.life << ", flags " << c.flags << ", fade " << c.fadeSpeed);
        EXPECT_EQ((p.flags & kParticleDead) != 0, c.dead);
        EXPECT_EQ(p.life, c.lifeAfter);
        EXPECT_FLOAT_EQ(p.fadeValue, c.fadeAfter);
    }
}

// Motion goes by whole ticks and is drawn at the tick fraction: a frame of no
// whole tick still moves the particle, and the ticks after it carry on from
// where it was drawn.
TEST_F(ParticleUpdate, ATicklessFrameMovesByTheTickFractionAndTheNextFramesCarryOn) {
    Particle p;
    p.life = -1;
    p.velocity = Vector3(2.0f, 0.0f, 0.0f);
    p.acceleration = Vector3(0.0f, 0.0f, -1.0f);
    ParticleSystem::UpdateGeneric(p, Step(0, 0.5f));
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.tickFraction, 0.5f);
    EXPECT_FLOAT_EQ(p.velocity.z, 0.0f);
    ParticleSystem::UpdateGeneric(p, Step(1, 0.5f));
    EXPECT_FLOAT_EQ(p.position.x, 2.0f);
    EXPECT_FLOAT_EQ(p.tickFraction, 0.0f);
    EXPECT_FLOAT_EQ(p.velocity.z, -1.0f);
    EXPECT_FLOAT_EQ(p.position.z, 0.0f);

    // The job still files a draw key in such a frame.
    Live(40).position = Vector3(0.0f, 0.0f, 100.0f);
    Live(40).velocity = Vector3(0.0f, 0.0f, 20.0f);
    system->activeMask[1] = 1u << 8;
    std::memcpy(system->postMask, system->activeMask, sizeof(system->postMask));
    context.activeMask = system->activeMask;
    context.liveMask = system->postMask;
    context.writer = system->writer;
    context.viewDirection = Vector3(0.0f, 0.0f, 1.0f);
    context.viewOffset = 0.0f;
    context.halfSteps = 0;
    context.frameTime = 0.25f;
    context.frameTime2 = 0.5f;
    system->writer->Clear();
    JobRecord record;
    JobHarness_fxParticleUpdate::Invoke(ParticleUpdateJob::Init(&record, &context, system->particles, 32, 63));
    EXPECT_FLOAT_EQ(system->particles[40].position.z, 110.0f);
    ASSERT_EQ(system->writer->drawCount.load(), 1);
    EXPECT_EQ(system->writer->draw[0].key, 0xFFFFu - 55u);
    EXPECT_EQ(system->postMask[1], 0u);   // nothing left for the game thread
}

// Drag takes its fraction a tick; a speed below 0.04 a tick (or an acceleration
// below 0.005) stops dead and ends the drag.
TEST_F(ParticleUpdate, DragSlowsAndBelowItsThresholdStopsDead) {
    struct Case {
        float speed, drag;
        float accel, accelDrag;
        float speedAfter, dragAfter;
        float accelAfter, accelDragAfter;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f},
        {0.039f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f, 0.5f},     // the tick's speed takes the acceleration before its drag
        {0.0f, 0.0f, 0.004f, 0.5f, 0.004f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Particle p;
        p.life = -1;
        p.velocity = Vector3(c.speed, 0.0f, 0.0f);
        p.velocityDrag = c.drag;
        p.acceleration = Vector3(c.accel, 0.0f, 0.0f);
        p.accelerationDrag = c.accelDrag;
        ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", acceleration " << c.accel);
        EXPECT_FLOAT_EQ(p.velocity.x, c.speedAfter);
        EXPECT_EQ(p.velocityDrag, c.dragAfter);
        EXPECT_FLOAT_EQ(p.acceleration.x, c.accelAfter);
        EXPECT_EQ(p.accelerationDrag, c.accelDragAfter);
    }
}

// A life fraction past 8191 loads the next stage: colours, rates, blend modes,
// the stage ramp, and end-of-stage work when a mode asks for it. A stage rate
// above 8192 takes one tick instead of dividing by zero.
TEST_F(ParticleUpdate, LifeStagesLoadTheNextStage) {
    for (int16_t nextRate : {int16_t{256}, int16_t{10000}}) {
        Particle p;
        p.life = -1;
        p.flags = kParticleColourOverLife | kParticleStages | kParticleHasChildren;
        p.lifeFraction = 8000;
        p.lifeRate = 256;
        p.startColour = 0x10101010u;
        p.endColour = 0x20202020u;
        p.emitterFlags = 0x08;   // second layer's mode 1
        p.stageValue = 10;
        p.packedModes = 3u << 10;
        p.next2.endColour[0] = 0x40404040u;
        p.next2.endColour[1] = 0x50505050u;
        p.next2.lifeRate[0] = nextRate;
        p.next2.fadeSpeed[0] = -99999.0f;
        p.next2.bits[0] = 2;
        p.next2.value[0] = 20;
        p.fadeSpeed = 0.125f;
        ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
        SCOPED_TRACE(testing::Message() << "next rate " << nextRate);
        EXPECT_EQ(p.startColour, 0x20202020u);
        EXPECT_EQ(p.endColour, 0x40404040u);
        EXPECT_EQ(p.next2.endColour[0], 0x50505050u);
        EXPECT_EQ(p.next2.endColour[1], 0u);
        EXPECT_EQ(p.lifeRate, nextRate);
        EXPECT_EQ(p.fadeSpeed, 0.125f);
        EXPECT_EQ(p.lifeFraction, 64);
        EXPECT_EQ(p.emitterFlags, 0x40u | (2u << 3) | 1u);
        EXPECT_EQ(p.ramp, 2560);
        EXPECT_EQ(p.rampRate, nextRate == 256 ? 80 : 2560);
        EXPECT_EQ(p.stageValue, 20);
        EXPECT_TRUE(p.flags & kParticleStageEnd);
        EXPECT_EQ(p.colour, ParticleMixColour(0x20202020u, 0x40404040u, 32));
    }
}

// Attached particles move in their attachment's space and mark it used; one
// naming no attachment, one outside the 192, or one whose instance is gone
// dies without reading past the pool.
TEST_F(ParticleUpdate, AttachedParticlesFollowTheirAttachmentOrDieWithoutOne) {
    FxNode& node = system->emitterNodes[5];
    node.current = Translated(100.0f, 0.0f, 0.0f);
    node.flags = 0;
    Particle p;
    p.life = -1;
    p.flags = kParticleAttached;
    p.attachment = 5;
    p.localPosition = Vector3(1.0f, 2.0f, 3.0f);
    p.position.w = 0.75f;
    ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
    EXPECT_FALSE(p.flags & kParticleDead);
    EXPECT_FLOAT_EQ(p.position.x, 101.0f);
    EXPECT_FLOAT_EQ(p.position.z, 3.0f);
    EXPECT_EQ(p.position.w, 0.75f);
    EXPECT_EQ(node.flags, kEmitterNodeAttached);

    system->emitterNodes[6].flags = kEmitterNodeOwnerLost;
    for (int16_t index : {kParticleNoAttachment, int16_t{192}, int16_t{-1}, int16_t{6}}) {
        Particle q;
        q.life = -1;
        q.flags = kParticleAttached;
        q.attachment = index;
        ParticleSystem::UpdateGeneric(q, Step(1, 1.0f));
        EXPECT_TRUE(q.flags & kParticleDead) << "attachment " << index;
    }
}

// The texture animation steps by ticks per frame, loops or stops on the last
// frame, brings an index past the frames back in range, and never reads an
// entry past the animation's frames. A frame length of 0 takes one tick.
TEST_F(ParticleUpdate, TextureAnimationStaysInsideItsFrames) {
    // Frames 2 to 4 of a table of exactly five entries.
    const std::vector<uint32_t> table = {0xAA0000u, 0xAA0001u, 0xAA0002u, 0xAA0003u, 0xAA0004u};
    struct Case {
        int8_t index;
        int8_t countdown;
        uint8_t perFrame;
        uint32_t flags;
        int32_t ticks;
        int8_t indexAfter;
        bool stillAnimated;
        int16_t nextAfter;
    };
    const Case cases[] = {
        {2, 1, 2, 0, 2, 3, true, 3},
        {4, 1, 2, 0, 1, 2, true, 2},                                     // loops back
        {4, 1, 2, kParticleAnimateOnce, 1, 4, false, 4},                 // stops on the last
        {40, 5, 2, 0, 1, 4, true, 4},                                    // past the frames: wraps in
        {40, 5, 2, kParticleAnimateOnce, 1, 4, false, 4},                // or stops
        {2, 0, 0, 0, 3, 3, true, 3},                                     // frame length 0: one tick
        {3, 1, 2, kParticleAnimateOnce | kParticleBlendFrames, 1, 4, true, 4},   // no frame after it to blend
        {2, 1, 2, kParticleBlendFrames, 1, 3, true, 4},
    };
    for (const Case& c : cases) {
        Particle p;
        p.life = -1;
        p.flags = kParticleAnimated | kParticleStatic | c.flags;
        p.frameTable = table.data();
        p.firstFrame = 2;
        p.frameCount = 3;
        p.frameIndex = c.index;
        p.frameCountdown = c.countdown;
        p.ticksPerFrame = c.perFrame;
        ParticleSystem::UpdateGeneric(p, Step(c.ticks, static_cast<float>(c.ticks)));
        SCOPED_TRACE(testing::Message() << "index " << int{c.index} << ", flags " << c.flags);
        EXPECT_EQ(p.frameIndex, c.indexAfter);
        EXPECT_EQ((p.flags & kParticleAnimated) != 0, c.stillAnimated);
        EXPECT_EQ(p.frameId, c.indexAfter);
        EXPECT_EQ(p.nextFrameId, c.nextAfter);
    }
    // Sprite sheets keep their frame ids; a sheet of no columns or rows is one cell.
    Particle sheet;
    sheet.sheetColumns = 4;
    sheet.sheetRows = 2;
    float uv[4];
    ASSERT_TRUE(ParticleSheetCell(sheet, 5, uv));
    EXPECT_FLOAT_EQ(uv[0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 0.5f);
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
    for (uint8_t columns : {uint8_t{0}, uint8_t{4}}) {
        sheet.sheetColumns = columns;
        sheet.sheetRows = columns == 0 ? 2 : 0;
        EXPECT_FALSE(ParticleSheetCell(sheet, 5, uv));
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.0f);
        EXPECT_EQ(uv[2], 1.0f);
        EXPECT_EQ(uv[3], 1.0f);
    }
}

// The visibility trigger, the camera box and the spin, with identity views.
TEST_F(ParticleUpdate, TriggerCameraBoxAndSpin) {
    struct Trigger {
        Vector3 at;
        uint8_t distance;
        uint32_t flags;
        bool fired;
    };
    const Trigger triggers[] = {
        {Vector3(0.0f, 0.0f, -50.0f), 0, kParticleTrigger, true},
        {Vector3(0.0f, 0.0f, -50.0f), 0, kParticleBouncing, true},
        {Vector3(0.0f, 0.0f, 50.0f), 0, kParticleTrigger | kParticleTriggerHeight, false},   // above its limit
        {Vector3(0.0f, 0.0f, 50.0f), 1, kParticleTrigger, true},
        {Vector3(0.0f, 0.0f, 150.0f), 1, kParticleTrigger, false},
        {Vector3(60.0f, 0.0f, 50.0f), 1, kParticleTrigger, false},
    };
    for (const Trigger& t : triggers) {
        Particle p;
        p.life = -1;
        p.position = t.at;
        p.triggerDistance = t.distance;
        p.flags = t.flags;
        p.heightLimit = 10.0f;
        ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
        EXPECT_EQ((p.flags & kParticleTriggered) != 0, t.fired) << t.at.x << " " << t.at.z;
    }

    struct Box {
        Vector3 at;
        Vector3 after;
    };
    const Box boxes[] = {
        {Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 10.0f)},
        {Vector3(0.0f, 0.0f, 12.0f), Vector3(0.0f, 3.0f, 3.0f)},   // above the ceiling: down to it, then in the box
        {Vector3(15.0f, 0.0f, 2.0f), Vector3(-10.0f, 0.0f, 2.0f)},
        {Vector3(0.0f, -11.0f, 2.0f), Vector3(0.0f, 10.0f, 2.0f)},
        {Vector3(5.0f, 5.0f, 2.0f), Vector3(5.0f, 5.0f, 2.0f)},
    };
    for (const Box& b : boxes) {
        Particle p;
        p.life = -1;
        p.wrapSize = 10.0f;
        p.floorHeight = 3.0f;
        p.position = b.at;
        if (b.at.z == 12.0f) p.position.y = 3.0f;
        p.velocity = Vector3();
        ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
        EXPECT_FLOAT_EQ(p.position.x, b.after.x) << b.at.x << " " << b.at.y << " " << b.at.z;
        EXPECT_FLOAT_EQ(p.position.y, b.after.y) << b.at.x << " " << b.at.y << " " << b.at.z;
        EXPECT_FLOAT_EQ(p.position.z, b.after.z) << b.at.x << " " << b.at.y << " " << b.at.z;
    }

    Particle spin;
    spin.life = -1;
    spin.flags = kParticleRotating;
    spin.orientation.z = 0.9f;
    spin.spin[2] = 0.2f;
    spin.spin[0] = 0.01f;
    ParticleSystem::UpdateGeneric(spin, Step(2, 2.0f));
    EXPECT_NEAR(spin.orientation.z, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(spin.spin[2], 0.22f);

    Particle heading;
    heading.life = -1;
    heading.flags = kParticleRotating | kParticleGroundFlat;
    heading.orientation.z = 999.0f;
    heading.velocity = Vector3(1.0f, 0.0f, 0.0f);
    ParticleSystem::UpdateGeneric(heading, Step(1, 1.0f));
    EXPECT_FLOAT_EQ(heading.orientation.z, 999.25f);
}

// Draw keys: none for dead or hidden particles or those within 6 units of the
// camera plane; the far ones get the low half 0.
TEST_F(ParticleUpdate, DrawKeysLeaveOutTheNearTheDeadAndTheHidden) {
    struct Case {
        float depth;
        uint32_t flags;
        bool keyed;
        uint32_t low;
    };
    const Case cases[] = {
        {5.0f, 0, false, 0},     {6.0f, 0, true, 0xFFFF - 3}, {200000.0f, 0, true, 0},
        {100.0f, kParticleDead, false, 0}, {100.0f, kParticleHidden, false, 0},
    };
    for (const Case& c : cases) {
        Particle p;
        p.position = Vector3(0.0f, 0.0f, c.depth);
        p.flags = c.flags;
        p.layer = 3;
        uint32_t key = 0;
        ASSERT_EQ(ParticleDrawKey(p, Vector3(0.0f, 0.0f, 1.0f), 0.0f, key), c.keyed) << c.depth;
        if (c.keyed) EXPECT_EQ(key, (3u << 16) | c.low) << c.depth;
    }
}

// The draw sort orders by key and keeps equal keys in their filing order,
// for a full list of keys spread over every byte and for keys that share
// their upper bytes.
TEST(ParticleDrawSort, SortsAscendingAndKeepsTheOrderOfEqualKeys) {
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (uint32_t keyMask : {0xFFFFFFFFu, 0x000300FFu, 0x00000007u}) {
        std::vector<ParticleDrawEntry> entries(kParticleCount);
        for (int32_t i = 0; i < kParticleCount; ++i) entries[i] = ParticleDrawEntry{next() & keyMask, i};
        std::vector<ParticleDrawEntry> expected = entries;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ParticleDrawEntry& a, const ParticleDrawEntry& b) { return a.key < b.key; });
        JobRecord record;
        record.Clear();
        record.AddBuffer(entries.data(), static_cast<uint32_t>(entries.size() * sizeof(ParticleDrawEntry)));
        record.AddInt64(static_cast<int64_t>(entries.size()));
        record.SetFunction(JobFunction(&JobHarness_fxSortDrawKeys::Entry, 0));
        record.m_function.m_function(&record);
        for (int32_t i = 0; i < kParticleCount; ++i) {
            ASSERT_EQ(entries[i].key, expected[i].key) << std::hex << keyMask << " " << i;
            ASSERT_EQ(entries[i].particle, expected[i].particle) << std::hex << keyMask << " " << i;
        }
    }
}

// 33 live particles over indices 0 to 2000 make two jobs: the first range
// closes once an index lies more than 1024 past its first.
TEST_F(ParticleUpdate, ThirtyThreeSpreadParticlesMakeTwoJobs) {
    for (int32_t k = 0; k < 33; ++k) Live(k * 62);
    system->UpdateFrame(nullptr);
    EXPECT_EQ(system->jobsQueued, 2);
    EXPECT_EQ(system->particleUpdates, 33);
}

// Wind: the regions the particle's mask names and the set has active push it,
// scaled by its influence; none without an influence or a region below bit 31.
// Jobs on workers ask the set at the same time.
TEST_F(ParticleUpdate, WindPushesByTheRegionsTheParticleFeels) {
    auto* element = static_cast<VectorFieldElementParams*>(
        GetDefaultAllocator()->Alloc(sizeof(VectorFieldElementParams), kMemTagMisc));
    std::memset(element, 0, sizeof(VectorFieldElementParams));
    element->enabled = 1;
    element->intervalLow = element->intervalHigh = 1000.0f;
    element->strengthLow = element->strengthHigh = 50.0f;
    element->outerRadius = 100000.0f;
    element->innerRadius = 100000.0f;
    VectorFieldDef def{};
    def.strength = 1.0f;
    def.elementCount = 1;
    def.elements = element;
    gVectorFieldSet.Clear();
    ASSERT_EQ(gVectorFieldSet.AddRegion(3, kVectorFieldUnit, &def, nullptr, nullptr, nullptr), 0);
    gVectorFieldSet.UpdateAll(1);
    context.fields = &gVectorFieldSet;
    Vector3 force;
    gVectorFieldSet.SumRegions(force, 1u, Vector3());
    ASSERT_GT(Vector3LengthSquared(force), 0.0f);

    // The unit-wide region reaches 100,000 units from the origin: inside it
    // any mask that feels wind at all takes it; outside, only a mask naming it
    // or the particle's region id (the unit) does.
    struct Case {
        uint8_t influence;
        uint32_t regions;
        float x;
        int16_t regionId;
        float scale;
    };
    const Case cases[] = {
        {255, 0x1, 0.0f, 0, 0.1f},           {51, 0x3, 0.0f, 0, 0.02f},
        {0, 0x1, 0.0f, 0, 0.0f},             {255, 0x80000000u, 0.0f, 0, 0.0f},
        {255, 0x2, 0.0f, 0, 0.1f},           {255, 0x2, 200000.0f, 0, 0.0f},
        {255, 0x2, 200000.0f, 3, 0.1f},      {255, 0x1, 200000.0f, 0, 0.1f},
    };
    for (const Case& c : cases) {
        Particle p;
        p.life = -1;
        p.windInfluence = c.influence;
        p.regionMask = c.regions;
        p.regionId = c.regionId;
        p.position.x = c.x;
        ParticleSystem::UpdateGeneric(p, Step(1, 1.0f));
        EXPECT_FLOAT_EQ(p.velocity.x, force.x * c.scale) << int{c.influence} << " " << c.regions << " " << c.x;
        EXPECT_FLOAT_EQ(p.velocity.y, force.y * c.scale) << int{c.influence} << " " << c.regions << " " << c.x;
    }

    testsupport::WorkerScope scope(3);
    system = std::make_unique<ParticleSystem>();
    const SystemGoesFirst goesFirst{system};
    for (int32_t i = 0; i < kParticleCount; ++i) {
        Particle& p = Live(i);
        p.windInfluence = 255;
        p.regionMask = 1;
    }
    const int32_t savedEnable = gVectorFieldSetEnable;
    gVectorFieldSetEnable = 0;   // the set holds still through the frame
    system->UpdateFrame(nullptr);
    gVectorFieldSetEnable = savedEnable;
    EXPECT_GT(system->jobsQueued, 10);
    for (int32_t i = 0; i < kParticleCount; ++i)
        ASSERT_FLOAT_EQ(system->particles[i].velocity.x, force.x * 0.1f * 2.0f) << i;   // two ticks
    gVectorFieldSet.Clear();
    GetDefaultAllocator()->Free(element);
}

// ---- the kinds ------------------------------------------------------------

TEST_F(ParticleUpdate, FlatRingsGrowByTheirKinds) {
    Particle ring = Ring(0x44);
    ParticleUpdateKind(ring, Step(10, 10.0f));
    EXPECT_FLOAT_EQ(ring.orientation.x - ring.size, 16.0f + 80.0f);        // B - A across
    EXPECT_FLOAT_EQ(ring.localPosition.y - ring.fadeValue, 16.0f + 80.0f);   // C - A up
    EXPECT_FLOAT_EQ(ring.spin[0] - ring.localPosition.x, 96.0f);           // D - C across
    EXPECT_FLOAT_EQ(ring.spin[1] - ring.orientation.y, 96.0f);             // D - B up

    Particle still = Ring(0x45);
    ParticleUpdateKind(still, Step(0, 0.0f));
    EXPECT_EQ(still.size, 2.0f);
    EXPECT_EQ(still.fadeValue, 12.0f);
    EXPECT_EQ(still.spin[0], 18.0f);
    EXPECT_EQ(still.spin[1], 28.0f);
    ParticleUpdateKind(still, Step(2, 2.0f));
    const float grown = 8.0f * std::pow(1.0547499656677246f, 2.0f);
    EXPECT_FLOAT_EQ(still.size, 10.0f - grown);
    EXPECT_FLOAT_EQ(still.spin[1], 20.0f + grown);
}

TEST_F(ParticleUpdate, KindsThatFollowAttachments) {
    FxNode& node = system->emitterNodes[2];
    node.current = Translated(10.0f, 0.0f, 0.0f);
    node.previous = Translated(4.0f, 0.0f, 0.0f);
    node.flags = 0;
    FxNode& other = system->emitterNodes[3];
    other.current = Translated(30.0f, 0.0f, 0.0f);
    other.previous = Translated(20.0f, 0.0f, 0.0f);
    other.flags = 0;

    Particle follow;   // kind 2: half the attachment's motion
    follow.life = -1;
    follow.kind = 2;
    follow.attachment = 2;
    follow.localPosition.y = 0.5f;
    ParticleUpdateKind(follow, Step(1, 1.0f));
    EXPECT_FLOAT_EQ(follow.position.x, 3.0f);

    Particle flame;   // kind 7: slow motion lifts it
    flame.life = -1;
    flame.kind = 7;
    flame.attachment = 2;
    ParticleUpdateKind(flame, Step(1, 1.0f));
    EXPECT_FLOAT_EQ(flame.position.x, 6.0f * 0.859375f);
    EXPECT_FLOAT_EQ(flame.acceleration.z, 0.25f);

    Particle homing;   // kind 8 with 2 ticks left: halfway there, then static
    homing.life = 4;
    homing.kind = 8;
    homing.attachment = 2;
    ParticleUpdateKind(homing, Step(2, 2.0f));
    EXPECT_EQ(homing.life, 2);
    EXPECT_FLOAT_EQ(homing.position.x, 5.0f);
    EXPECT_TRUE(homing.flags & kParticleStatic);
    EXPECT_FALSE(homing.flags & kParticleDead);

    Particle line;   // kind 10: the change of the line between the two, at a quarter
    line.life = -1;
    line.kind = 10;
    line.attachment = 2;
    line.secondAttachment = 3;
    line.lineFraction = 1024;
    line.localPosition.y = 2.0f;
    ParticleUpdateKind(line, Step(1, 1.0f));
    EXPECT_FLOAT_EQ(line.position.x, (20.0f - 16.0f) * 0.25f * 2.0f);

    // Every one of them dies on an attachment it cannot have.
    for (uint8_t kind : {uint8_t{2}, uint8_t{7}, uint8_t{8}, uint8_t{10}}) {
        for (int16_t index : {kParticleNoAttachment, int16_t{192}}) {
            Particle p;
            p.life = 10;
            p.kind = kind;
            p.attachment = kind == 10 ? int16_t{2} : index;
            p.secondAttachment = index;
            ParticleUpdateKind(p, Step(1, 1.0f));
            EXPECT_TRUE(p.flags & kParticleDead) << "kind " << int{kind} << ", attachment " << index;
        }
    }
}

// Kind 9 is pushed within 256 units of the player; at 256 or more its push
// only decays, a push of 1/12 or less stops.
TEST_F(ParticleUpdate, PlayerPushedParticlesAreShovedNearAndDriftToAStop) {
    context.playerPosition = Vector3();
    context.playerVelocity = Vector3(3.0f, 0.0f, 0.0f);
    struct Case {
        float x;
        float push;
        float pushAfter;
    };
    const Case cases[] = {
        {256.0f, 1.0f, 1.0f - 1.0f / 12.0f},
        {256.0f, 0.05f, 0.0f},
        {100.0f, 0.0f, 3.0f * 156.0f / 18000.0f + 3.0f / 100.0f},
    };
    for (const Case& c : cases) {
        Particle p;
        p.life = -1;
        p.kind = 9;
        p.position = Vector3(c.x, 0.0f, 0.0f);
        p.localPosition.x = c.push;
        ParticleUpdateKind(p, Step(2, 2.0f));
        SCOPED_TRACE(testing::Message() << c.x << " away, push " << c.push);
        EXPECT_FLOAT_EQ(p.localPosition.x, c.pushAfter);
        EXPECT_FLOAT_EQ(p.position.x, c.push == 0.05f ? c.x : c.x + c.pushAfter);
    }
}

TEST_F(ParticleUpdate, RampsDropsAndTheirRings) {
    Particle ramps;   // kind 3: no life limit, ramps capped
    ramps.life = -1;
    ramps.kind = 3;
    ramps.kind3Rate = 3000;
    ramps.kindWords[0] = 0;
    ramps.kindWords[1] = 7000;
    ramps.lifeRate = 5000;
    ParticleUpdateKind(ramps, Step(2, 2.0f));
    EXPECT_FALSE(ramps.flags & kParticleDead);
    EXPECT_EQ(ramps.kindWords[0], 6000);
    EXPECT_EQ(ramps.kindWords[1], 8192);
    EXPECT_EQ(ramps.lifeFraction, 8192);
    EXPECT_EQ(ramps.kind3LifeFraction, 8192);
    ramps.life = 2;
    ramps.flags = kParticleImmortal;   // not consulted by kind 3
    ParticleUpdateKind(ramps, Step(2, 2.0f));
    EXPECT_TRUE(ramps.flags & kParticleDead);

    // Kind 6: a drop that reaches the surface height becomes a kind 4 ring there.
    Particle drop;
    drop.kind = 0x26;
    drop.life = 0;
    drop.position = Vector3(5.0f, 6.0f, 9.0f, 1.0f);
    drop.velocity = Vector3(0.0f, 0.0f, 1.0f);
    drop.orientation.x = 4.0f;     // vertical speed limit
    drop.acceleration.y = 0.1f;    // fade at which it dies
    drop.orientation.y = 0.2f;     // fade it needs to make a ring
    drop.spin[2] = 10.0f;          // the surface
    drop.nextFrameId = 77;
    ParticleUpdateKind(drop, Step(2, 2.0f));
    EXPECT_FALSE(drop.flags & kParticleDead);
    EXPECT_EQ(drop.kind, 0x24);
    EXPECT_EQ(drop.position.z, 10.0f);
    EXPECT_EQ(drop.life, 32);
    EXPECT_EQ(drop.frameId, 77);
    EXPECT_EQ(drop.colour, 0x80404040u);
    EXPECT_EQ(drop.size, -3.0f);
    EXPECT_EQ(drop.spin[1], 14.0f);
    EXPECT_TRUE(drop.flags & kParticleStatic);

    Particle faded = drop;   // too faint to leave a ring
    faded.kind = 0x26;
    faded.life = 0;
    faded.position.z = 9.0f;
    faded.spin[2] = 10.0f;
    faded.fadeValue = 0.15f;
    faded.orientation = Vector3(4.0f, 0.2f, 0.0f);
    faded.acceleration = Vector3(0.0f, 0.1f, 0.0f);
    faded.velocity = Vector3(0.0f, 0.0f, 1.0f);
    ParticleUpdateKind(faded, Step(2, 2.0f));
    EXPECT_TRUE(faded.flags & kParticleDead);
}

// The spawner makes a ring now and then, only with its frames loaded; the ring
// is a live kind 5 particle already in the drawn chain.
TEST(ParticleWaterRing, ASpawnedRingIsALiveGrowingRingInTheDrawnChain) {
    ParticleSystem& system = GetParticleSystem();
    system.Reset();
    Matrix4 bones[2];
    Instance wader;
    wader.boneMatrices = &bones[0];
    wader.prevBoneMatrices = &bones[1];
    wader.position = Vector3(0.0f, 0.0f, 10.0f);
    wader.waterPoint = Vector3(100.0f, 200.0f, 12.0f);
    SeedRand(7);
    for (int32_t k = 0; k < 200; ++k) FX_SpawnWaterRing(&wader);
    EXPECT_EQ(system.LiveCount(), 0);   // no frames loaded

    const uint32_t frames[] = {0x10042u};
    const ParticleFrameSet saved = gWaterRingFrames;
    gWaterRingFrames = ParticleFrameSet{frames, 1};
    wader.waterPoint.z = 9.0f;   // below the wader
    for (int32_t k = 0; k < 200; ++k) FX_SpawnWaterRing(&wader);
    EXPECT_EQ(system.LiveCount(), 0);
    wader.waterPoint.z = 12.0f;
    for (int32_t k = 0; k < 200 && system.LiveCount() == 0; ++k) FX_SpawnWaterRing(&wader);
    gWaterRingFrames = saved;
    ASSERT_EQ(system.LiveCount(), 1);
    const int32_t index = kParticleCount - 1;
    const Particle& ring = system.particles[index];
    EXPECT_EQ(system.live[index], 5);
    EXPECT_EQ(system.chainHead[0], index);
    EXPECT_EQ(ring.kind, 0x45);
    EXPECT_EQ(ring.frameId, 0x42);
    EXPECT_EQ(ring.life, 40);
    EXPECT_EQ(ring.position.z, 18.0f);
    EXPECT_EQ(ring.size, 75.0f);
    EXPECT_EQ(ring.spin[1], 225.0f);
    EXPECT_EQ(ring.colour, 0x5CC0C0C0u);
    system.Reset();
}

// Jobs on workers share attachment records and the mask words at their ends:
// every particle follows the one attachment, the record is marked used, and
// nothing is left for the game thread.
TEST_F(ParticleUpdate, WorkersShareAttachmentsAndMaskWords) {
    testsupport::WorkerScope scope(3);
    system = std::make_unique<ParticleSystem>();
    const SystemGoesFirst goesFirst{system};
    FxNode& node = system->emitterNodes[0];
    node.current = Translated(0.0f, 0.0f, 500.0f);
    node.flags = 0;
    for (int32_t i = 0; i < kParticleCount; ++i) {
        Particle& p = Live(i);
        p.flags = kParticleAttached;
        p.attachment = 0;
        p.localPosition = Vector3(static_cast<float>(i), 0.0f, 0.0f);
    }
    system->UpdateFrame(nullptr);
    EXPECT_GT(system->jobsQueued, 10);
    EXPECT_EQ(system->particleUpdates, kParticleCount);
    EXPECT_EQ(node.flags, kEmitterNodeAttached);
    for (int32_t i = 0; i < kParticleCount; ++i) {
        ASSERT_EQ(system->particles[i].position.x, static_cast<float>(i)) << i;
        ASSERT_EQ(system->particles[i].position.z, 500.0f) << i;
    }
    for (uint32_t word : system->postMask) ASSERT_EQ(word, 0u);
}

// An effect that lets particles go and makes new ones while the update jobs
// run on workers: the released records stay with the jobs until they are
// done (no new particle is handed one of them), then go, draw keys and all;
// the new ones are drawn and live from this frame on.
TEST_F(ParticleUpdate, AnEffectReleasingWhileTheJobsRunWaitsForThem) {
    testsupport::WorkerScope scope(3);
    system = std::make_unique<ParticleSystem>();
    const SystemGoesFirst goesFirst{system};
    constexpr int32_t kLive = 4000;   // the rest of the pool is free
    for (int32_t i = 0; i < kLive; ++i) {
        Particle& p = Live(i);
        p.kind = 0x21;
        p.position = Vector3(0.0f, 0.0f, 500.0f, 1.0f);
        p.velocity = Vector3(0.5f, 0.0f, 0.0f);
        system->LinkLive(&p);
    }
    static std::vector<Particle*> made;
    made.clear();
    GetEffectPool().Reset();
    FXInstance* effect = GetEffectPool().Alloc();
    effect->update = [](FXInstance*, ParticleSystem* s, Instance*) {
        for (int32_t i = 0; i < kLive; i += 7) ParticleSystem::ReleaseParticle(&s->particles[i], *s);
        for (int32_t k = 0; k < 50; ++k) {
            Particle* p = s->NewParticle();
            if (p == nullptr) break;
            p->kind = 0x21;
            p->life = -1;
            p->position = Vector3(0.0f, 0.0f, 400.0f, 1.0f);
            s->LinkNew(p);
            made.push_back(p);
        }
    };
    gActiveEffects = effect;
    system->UpdateFrame(nullptr);
    system->WaitForDrawSort();
    gActiveEffects = nullptr;
    GetEffectPool().Reset();

    EXPECT_GT(system->jobsQueued, 10);
    ASSERT_EQ(made.size(), 50u);
    for (Particle* p : made) {
        EXPECT_GE(p->reference, kLive) << "a record the jobs had was handed out";
        EXPECT_NE(system->live[p->reference], 0);
    }
    int32_t released = 0;
    for (int32_t i = 0; i < kLive; i += 7, ++released) ASSERT_EQ(system->live[i], 0) << i;
    EXPECT_EQ(system->LiveCount(), kLive - released + 50);
    const int32_t drawn = system->writer->drawCount.load();
    EXPECT_EQ(drawn, kLive - released + 50);
    for (int32_t e = 0; e < drawn; ++e) ASSERT_NE(system->live[system->writer->draw[e].particle], 0) << e;
    int32_t onChain = 0;
    for (NodeChainLink* n = system->liveChains[1].prev; n != &system->liveChains[1] && onChain <= kParticleCount;
         n = n->prev)
        ++onChain;
    EXPECT_EQ(onChain, kLive - released + 50);
    EXPECT_TRUE(NodeChain::IsEmpty(&system->pendingRelease));
}

}  // namespace
