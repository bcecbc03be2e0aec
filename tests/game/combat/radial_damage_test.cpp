/*
 * Checks how ApplyRadialDamageAndImpulse shares out damage among pooled instances around a source
 * at the origin. Victims between the inner and outer radius get an amount that falls with
 * distance, while a directly hit instance is handled apart from that band. The fixture fills the
 * instance pool, owns the health components and fixes the global game time; tests place victims,
 * set off a blast and compare the health lost.
 */
#include "game/combat/radial_damage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

using qel::Vector3;

namespace {

uintptr_t IgnoreMessage(Instance*, int32_t, uintptr_t) { return 0; }

// Instances of the active list, each with 1000 health, around a source at
// the origin.
class RadialDamage : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gGT.gameTimeMs;
        gGT.gameTimeMs = 10000;
        INSTANCE_InitPool();
        source = INSTANCE_Alloc();
        source->messageHandler = &IgnoreMessage;
        data.initial = data.maximum = 1000;
    }
    // The health components belong to the fixture, so the instances drop their pointers before the
    // pool is set up afresh and the components are destroyed.
    void TearDown() override {
        for (Instance* i : victims) i->health = nullptr;
        INSTANCE_InitPool();
        gGT.gameTimeMs = saved;
    }
    Instance* Victim(const Vector3& at) {
        Instance* i = INSTANCE_Alloc();
        i->position = at;
        i->messageHandler = &IgnoreMessage;
        // Held by unique_ptr so that a component keeps its address when the vector grows; the
        // instance points straight at it.
        healths.push_back(std::make_unique<qel::HealthComponent>());
        healths.back()->Init(i, &data);
        i->health = healths.back().get();
        victims.push_back(i);
        return i;
    }
    static int32_t Taken(const Instance* i) { return 1000 - i->health->m_health; }

    // max 100, min 20, outer 500, inner 100.
    void Blast(Instance* direct = nullptr, int16_t vertical = 0) {
        ApplyRadialDamageAndImpulse(source, 100.0f, 500.0f, vertical, 0, direct, nullptr, 0, 20.0f, 100.0f, nullptr);
    }

    uint32_t saved = 0;
    Instance* source = nullptr;
    qel::HealthData data;
    std::vector<std::unique_ptr<qel::HealthComponent>> healths;
    std::vector<Instance*> victims;
};

}  // namespace

// Damage is 20 + 80 * u with u = (500 - distance) / 400. At 300, u is 0.5 and the damage 60; at
// 499 it is 20.2, cut to 20. The inner edge belongs to the band and the outer edge does not.
TEST_F(RadialDamage, DamageFallsOffFromTheInnerToTheOuterRadius) {
    struct Case {
        float x;
        int32_t taken;
    };
    const Case cases[] = {
        {100.0f, 100},   // exactly the inner radius: the full damage
        {300.0f, 60},    // halfway
        {499.0f, 20},    // just inside the outer radius: about the least
        {500.0f, 0},     // exactly the outer radius: outside
        {50.0f, 0},      // within the inner radius: not in the band
    };
    std::vector<Instance*> at;
    for (const Case& c : cases) at.push_back(Victim(Vector3(c.x, 0.0f, 0.0f)));
    Blast();
    for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(Taken(at[i]), cases[i].taken) << "at " << cases[i].x;
    EXPECT_EQ(source->health, nullptr);
}

TEST_F(RadialDamage, ADirectHitIsMeasuredByTheSourcesMotionAndNeverHeals) {
    Instance* far = Victim(Vector3(5000.0f, 0.0f, 0.0f));
    // The velocity value takes the place of the distance, so the victim's 5000 does not matter: u
    // = (500 - 550) / 400 = -0.125, and 20 + 80 * u = 10.
    source->motion[kInstanceMotionVelocity] = 550.0f;   // u = -0.125: below the least damage
    Blast(far);
    EXPECT_EQ(Taken(far), 10);

    Instance* farther = Victim(Vector3(9000.0f, 0.0f, 0.0f));
    far->health->m_health = 500;
    // Here u = -6.25 and the formula gives -480, which must end as no damage at all.
    source->motion[kInstanceMotionVelocity] = 3000.0f;   // a negative amount would heal
    Blast(farther);
    EXPECT_EQ(Taken(farther), 0);
    EXPECT_EQ(far->health->m_health, 500);
}

TEST_F(RadialDamage, AVerticalLimitMeasuresAcrossTheGroundAndBoundsTheHeight) {
    Instance* low = Victim(Vector3(300.0f, 0.0f, 40.0f));
    Instance* high = Victim(Vector3(300.0f, 0.0f, 60.0f));
    Instance* diagonal = Victim(Vector3(0.0f, 300.0f, -40.0f));
    Blast(nullptr, 50);
    EXPECT_EQ(Taken(low), 60) << "the height does not count toward the distance";
    EXPECT_EQ(Taken(high), 0);
    EXPECT_EQ(Taken(diagonal), 60);
}

TEST_F(RadialDamage, NoBandGivesTheDirectHitTheFullDamage) {
    Instance* hit = Victim(Vector3(2000.0f, 0.0f, 0.0f));
    // With both radii at 100 the band has no width to divide by, so the direct hit gets the
    // maximum even from 2000 away.
    ApplyRadialDamageAndImpulse(source, 100.0f, 100.0f, 0, 0, hit, nullptr, 0, 20.0f, 100.0f, nullptr);
    EXPECT_EQ(Taken(hit), 100);
    Instance* skipped = Victim(Vector3(200.0f, 0.0f, 0.0f));
    ApplyRadialDamageAndImpulse(source, 0.0f, 500.0f, 0, 0, nullptr, nullptr, 0, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(Taken(skipped), 0) << "no damage without a positive maximum";
    // At 200 this victim lies within the band and would take 80 if it were not passed as the last
    // argument.
    ApplyRadialDamageAndImpulse(source, 100.0f, 500.0f, 0, 0, nullptr, nullptr, 0, 20.0f, 100.0f, skipped);
    EXPECT_EQ(Taken(skipped), 0) << "the excluded instance";
}
