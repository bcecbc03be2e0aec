// A fuel-timed area effect: lighting, burning low and going out, its damage
// pulses and the notices it gives its instance and the instances nearby.
#include "objects/family/timed_area_effect.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/containers/scratch.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/physics_world.h"

using qel::Vector3;

namespace {

// Message handlers are plain functions with no test context, so they record into globals, which
// SetUp clears. The order of the codes is part of what the tests compare.
std::vector<uint32_t> g_codes;
struct Heard {
    Instance* instance;
    TimedEffectNotice notice;
};
std::vector<Heard> g_heard;

// The message data is a pointer passed as an integer; the notice code is the first field of the
// quad it points to.
uintptr_t OwnMessages(Instance*, int32_t message, uintptr_t data) {
    if (message == kTimedEffectNoticeMessage) g_codes.push_back(reinterpret_cast<const qel::ScratchQuad*>(data)->a);
    return 0;
}
// Stores the notice by value, so later checks do not depend on how long the sender keeps its copy.
uintptr_t Listener(Instance* self, int32_t message, uintptr_t data) {
    if (message == kTimedEffectNearbyMessage) g_heard.push_back({self, *reinterpret_cast<const TimedEffectNotice*>(data)});
    return 0;
}
// Query 1 asks for the class mask. Answering with the nearby mask is what makes an instance a
// receiver of the notices; the fire and the victim have no such handler.
uintptr_t ListenerClass(Instance*, int32_t query) { return query == 1 ? kTimedEffectNearbyMask : 0; }

class TimedAreaEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        InitPhysicsWorld();
        g_codes.clear();
        g_heard.clear();
        fire = INSTANCE_Alloc();
        fire->position = Vector3(1.0f, 2.0f, 3.0f);
        fire->messageHandler = &OwnMessages;
        victim = INSTANCE_Alloc();
        // At the very centre, where a pulse does its full damage.
        victim->position = fire->position;
        data.initial = data.maximum = 1000;
        health.Init(victim, &data);
        victim->health = &health;
        effect.rate = 1.0f;
        // Longer than any test runs, so no nearby notice falls due unless a test shortens it.
        effect.noticeInterval = 100.0f;
        effect.lowThreshold = 2.0f;
        effect.damagePerSecond = 10.0f;
        effect.radius = 5.7f;
        effect.fuel = 100.0f;
    }
    void TearDown() override {
        // The health component belongs to the fixture, so the pooled instance must let go of it
        // before the physics and the pool are reset.
        victim->health = nullptr;
        DestroyLevelPhysics();
        INSTANCE_InitPool();
    }

    Instance* fire = nullptr;
    Instance* victim = nullptr;
    qel::HealthData data;
    qel::HealthComponent health;
    TimedAreaEffect effect;
};

}  // namespace

TEST_F(TimedAreaEffectTest, LightingFollowsTheFuelLeft) {
    // State 1 is lighting, and a single update settles it. Fuel above the threshold of 2 leads to
    // state 2; 1.5 is already low, so start and low are both sent; with no fuel it goes straight
    // to out and never sends the start code.
    struct Case {
        float fuel;
        int32_t state;
        std::vector<uint32_t> codes;
    } cases[] = {{100.0f, 2, {kTimedEffectStartCode}},
                 {1.5f, 3, {kTimedEffectStartCode, kTimedEffectLowCode}},
                 {0.0f, 4, {kTimedEffectOutCode}}};
    for (const Case& c : cases) {
        g_codes.clear();
        effect.state = 1;
        effect.fuel = c.fuel;
        TimedAreaEffectUpdate(fire, effect, 100);
        EXPECT_EQ(effect.state, c.state) << c.fuel;
        EXPECT_EQ(g_codes, c.codes) << c.fuel;
        EXPECT_LE(effect.fuel, c.fuel > 0.0f ? c.fuel : 0.0f);
    }
    // Lighting burns at half the rate.
    effect.state = 1;
    effect.fuel = 100.0f;
    // The time step is in milliseconds: one second at rate 1, halved, burns 0.5.
    TimedAreaEffectUpdate(fire, effect, 1000);
    EXPECT_FLOAT_EQ(effect.fuel, 99.5f);
}

TEST_F(TimedAreaEffectTest, ItPulsesItsDamageEveryTenthFrameAtTenASecond) {
    effect.state = 2;
    std::vector<int32_t> pulseFrames;
    for (int32_t frame = 1; frame <= 30; ++frame) {
        TimedAreaEffectUpdate(fire, effect, 100);
        if (frame == 10) EXPECT_EQ(health.m_health, 1000 - 10) << "a pulse of 10 at the centre";
        // Damage builds up by 10 * 0.1 = 1 a frame and is zeroed when a pulse hands it out, so a
        // zero after the update marks a pulse frame.
        if (effect.damage == 0.0f) pulseFrames.push_back(frame);
    }
    EXPECT_EQ(pulseFrames, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(effect.state, 2);
    // Thirty steps of 0.1 burn 3 units; the tolerance absorbs the rounding of the repeated
    // subtraction.
    EXPECT_NEAR(effect.fuel, 97.0f, 1e-3f);

    // Outside the radius's integer part nothing is hurt.
    Instance* far = INSTANCE_Alloc();
    // 5.2 lies between the integer part 5 and the full radius 5.7, so a pulse that used the full
    // radius would hurt this instance.
    far->position = fire->position + Vector3(5.2f, 0.0f, 0.0f);
    qel::HealthComponent farHealth;
    farHealth.Init(far, &data);
    far->health = &farHealth;
    // Ten frames cover one whole pulse.
    for (int32_t frame = 0; frame < 10; ++frame) TimedAreaEffectUpdate(fire, effect, 100);
    EXPECT_EQ(farHealth.m_health, 1000);
    // The component is a local, while the instance stays in the pool until TearDown.
    far->health = nullptr;
}

TEST_F(TimedAreaEffectTest, NoticesReachTheNearbyClassAndTheirIntervalIsAtLeastAQuarterSecond) {
    Instance* listener = INSTANCE_Alloc();
    listener->messageHandler = &Listener;
    listener->queryHandler = &ListenerClass;
    effect.state = 2;
    effect.noticeInterval = 0.1f;
    // After one frame the timer only equals the interval of 0.1, which is not enough; the second
    // frame takes it past.
    TimedAreaEffectUpdate(fire, effect, 100);
    EXPECT_TRUE(g_heard.empty()) << "the timer must pass the interval";
    TimedAreaEffectUpdate(fire, effect, 100);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].instance, listener);
    EXPECT_EQ(g_heard[0].notice.instance, fire);
    EXPECT_EQ(g_heard[0].notice.position.z, 3.0f);
    EXPECT_EQ(g_heard[0].notice.position.w, 0.0f);
    // The notice carries the full radius, not the integer part that bounds the damage.
    EXPECT_EQ(g_heard[0].notice.value, 5.7f);
    EXPECT_EQ(effect.noticeInterval, 0.25f);
    // Sending the first notice raised the interval to 0.25, and three more frames add 0.3 seconds,
    // enough for one further notice.
    for (int32_t frame = 0; frame < 3; ++frame) TimedAreaEffectUpdate(fire, effect, 100);
    EXPECT_EQ(g_heard.size(), 2u) << "the next after a quarter second";
}

TEST_F(TimedAreaEffectTest, ItBurnsLowThenGoesOutAndIsSpent) {
    effect.state = 2;
    effect.fuel = 2.5f;
    std::vector<int32_t> states;
    for (int32_t frame = 0; frame < 6; ++frame) {
        TimedAreaEffectUpdate(fire, effect, 1000);
        states.push_back(effect.state);
    }
    // The first frame leaves 1.5 units, already under the threshold of 2, yet the state still
    // reads 2; the change to 3 shows a frame later. State 6 is the end and holds on further
    // updates.
    EXPECT_EQ(states, (std::vector<int32_t>{2, 3, 4, 5, 6, 6})) << "low once the fuel reaches the threshold";
    EXPECT_EQ(g_codes, (std::vector<uint32_t>{kTimedEffectLowCode, kTimedEffectOutCode, kTimedEffectLowCode,
                                              kTimedEffectOutCode, kTimedEffectSpentCode}));
    EXPECT_EQ(effect.fuel, 0.0f);
}

TEST(TimedAreaEffectRecord, ConsumeNeverTakesTheFuelBelowZero) {
    TimedAreaEffect e;
    e.rate = 4.0f;
    e.fuel = 1.0f;
    e.damagePerSecond = 3.0f;
    // Half a second at rate 4 asks for 2 units, but only 1 is left, so the fuel stops at 0.
    EXPECT_EQ(e.Consume(0.5f), 0.0f);
    EXPECT_EQ(e.totalTime, 0.5f);
    EXPECT_EQ(e.Consume(0.5f), 0.0f) << "nothing left to burn";
    EXPECT_EQ(e.totalTime, 0.5f) << "time stops with the fuel";
    // Both calls count, although the second found no fuel: 3 * (0.5 + 0.5) = 3.
    EXPECT_EQ(e.damage, 3.0f) << "damage accumulates regardless";
}
