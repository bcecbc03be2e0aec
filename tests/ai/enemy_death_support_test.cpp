// The shared pieces of an enemy's death: the last-hit record and its
// impulses on ragdoll bodies, a dead enemy's message filter, the death
// animation choice and the drown sink time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/state/enemy_death_support.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "physics/body.h"

namespace {

// Tests the death helpers without birthing an enemy: hit records act on a few loose bodies, and
// the filter, animation choice and sink time are called directly. A hit record holds point
// impulses, blasts and pulls side by side, and a separate function applies each group. Impulses
// show up as velocities, pulls as forces left on the body. The animation choice draws on the
// global random generator, while the sink time is given its random number as an argument.
constexpr float kPi = 3.14159265358979f;

// The pointers lead into the bodies vector, which gets its full size at construction. Growing it
// later, or copying this struct, would leave them pointing at the wrong storage.
struct Bodies {
    explicit Bodies(const std::vector<qel::Vector3>& positions) : bodies(positions.size()) {
        for (size_t i = 0; i < positions.size(); ++i) {
            bodies[i].Init(nullptr);
            MassProperties mass;
            mass.InitSphere(2.0f, 1.0f);
            bodies[i].SetMassProperties(mass);
            bodies[i].SetPosition(positions[i]);
            pointers.push_back(&bodies[i]);
        }
    }
    std::vector<Body> bodies;
    std::vector<Body*> pointers;
};

TEST(HitRecordTest, TotalsAndPendingPull) {
    HitRecord record;
    record.pointCount = 2;
    record.impulses[0] = qel::Vector3(3.0f, 4.0f, 0.0f);
    record.impulses[1] = qel::Vector3(0.0f, 0.0f, 2.0f);
    record.blastCount = 2;
    record.blastStrengths[0] = 5.0f;
    record.blastStrengths[1] = 7.0f;
    // The lengths are added, not the vectors: 5 + 2 = 7, where the length of the summed vector (3,
    // 4, 2) would be about 5.4.
    EXPECT_FLOAT_EQ(HitRecord_TotalImpulse(record), 7.0f);
    EXPECT_FLOAT_EQ(HitRecord_TotalBlast(record), 12.0f);
    EXPECT_FALSE(HitRecord_HasPendingPull(record));
    // Pulls have no count. A radius in the second slot is enough while the first is still unset.
    record.pullRadii[1] = 0.5f;
    EXPECT_TRUE(HitRecord_HasPendingPull(record));
    HitRecord_Clear(record);
    EXPECT_EQ(record.pointCount, 0);
    EXPECT_EQ(record.blastCount, 0);
    EXPECT_TRUE(HitRecord_HasPendingPull(record));   // the pulls outlive a clear
    record.pointCount = 50;   // a count past the arrays reads only the arrays
    EXPECT_GE(HitRecord_TotalImpulse(record), 0.0f);
}

TEST(HitRecordTest, ZeroHitPointHitsTheFirstBodyAndAGivenPointTheNearest) {
    Bodies set({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    HitRecord record;
    record.pointCount = 2;
    record.impulses[0] = qel::Vector3(0.0f, 4.0f, 0.0f);   // point not given
    // Nearest to the third body, at distance 1 against 9 for the second, so that body gets 6 /
    // mass 2 = 3.
    record.hitPoints[1] = qel::Vector3(19.0f, 0.0f, 0.0f);
    record.impulses[1] = qel::Vector3(0.0f, 0.0f, 6.0f);
    // Put to sleep to show that an impulse also wakes the body it hits.
    set.bodies[0].Sleep();
    HitRecord_ApplyPointImpulsesTo(record, set.pointers.data(), 3, qel::Vector3());
    EXPECT_FALSE(set.bodies[0].IsAsleep());
    EXPECT_FLOAT_EQ(set.bodies[0].GetLinearVelocity().y, 2.0f);   // 4 / mass 2
    EXPECT_FLOAT_EQ(set.bodies[1].GetLinearVelocity().z, 0.0f);
    EXPECT_FLOAT_EQ(set.bodies[2].GetLinearVelocity().z, 3.0f);
}

TEST(HitRecordTest, BlastsPushAwayCappedAndUpAtTheCentre) {
    Bodies set({{5, 5, 5}, {8, 5, 5}, {50, 5, 5}});
    HitRecord record;
    record.blastCount = 2;
    // With no distance there is no direction to push in, so the blast goes straight up at full
    // strength.
    record.blastCentres[0] = qel::Vector3(5.0f, 5.0f, 5.0f);   // at body 0's own position
    record.blastRadii[0] = 10.0f;
    record.blastStrengths[0] = 100.0f;
    record.blastCentres[1] = qel::Vector3(5.0f, 5.0f, 5.0f);
    record.blastRadii[1] = 10.0f;
    record.blastStrengths[1] = 0.0f;   // no strength: no blast
    HitRecord_ApplyBlastsTo(record, set.pointers.data(), 3, qel::Vector3());
    EXPECT_FLOAT_EQ(set.bodies[0].GetLinearVelocity().z, 50.0f);   // 100 along (0, 0, 1), mass 2
    EXPECT_FLOAT_EQ(set.bodies[1].GetLinearVelocity().x, 35.0f);   // (1 - 3/10) x 100 / 2
    EXPECT_FLOAT_EQ(set.bodies[2].GetLinearVelocity().x, 0.0f);    // outside the radius

    Bodies capped({{1, 0, 0}});
    HitRecord strong;
    strong.blastCount = 1;
    // The centre lies slightly off the body's height, so the push is not purely along x and the
    // speed is compared as a length.
    strong.blastCentres[0] = qel::Vector3(0.0f, 0.0f, 0.001f);
    strong.blastRadii[0] = 100.0f;
    // Even after the falloff of about 1 / 100 this is far beyond the limit, so the body receives
    // kHitRecordMaxBlastImpulse, halved by its mass of 2.
    strong.blastStrengths[0] = 1e6f;
    HitRecord_ApplyBlastsTo(strong, capped.pointers.data(), 1, qel::Vector3());
    EXPECT_NEAR(qel::Vector3Length(capped.bodies[0].GetLinearVelocity()), kHitRecordMaxBlastImpulse / 2.0f, 0.01f);
}

// The downward drag reaches both bodies whatever their distance. Only the sideways pull depends on
// the radius, and the second body, 96 away from the source, is well outside 8.
TEST(HitRecordTest, PullForcesDragDownAndTowardTheSource) {
    Bodies set({{0, 0, 0}, {100, 0, 0}});
    HitRecord record;
    record.pullSources[0] = qel::Vector3(4.0f, 0.0f, 0.0f);
    record.pullRadii[0] = 8.0f;
    record.pullStrengths[0] = 2.0f;
    HitRecord_ApplyPullForcesTo(record, set.pointers.data(), 2);
    // mass 2: down 2 x 1.5; toward the source 3 x 2 x (1 - 4/8) x 2
    EXPECT_FLOAT_EQ(set.bodies[0].userForce.z, -3.0f);
    EXPECT_FLOAT_EQ(set.bodies[0].userForce.x, 6.0f);
    EXPECT_FLOAT_EQ(set.bodies[1].userForce.z, -3.0f);
    EXPECT_FLOAT_EQ(set.bodies[1].userForce.x, 0.0f);   // beyond the radius
}

// False lets a message through and true swallows it. The ID alone decides, so no instance is
// needed, and neighbours such as 521 and 522 can differ.
TEST(DeathFilterTest, OnlyTheListedMessagesPass) {
    for (const int32_t id : {1, 7, 21, 24, 33, 141, 189, 213, 214, 246, 522})
        EXPECT_FALSE(DEATH_FilterMessage(nullptr, EnemyMessage{nullptr, id, 0})) << id;
    for (const int32_t id : {0, 2, 9, 43, 285, 521})
        EXPECT_TRUE(DEATH_FilterMessage(nullptr, EnemyMessage{nullptr, id, 0})) << id;
}

EnemyDeathAnimEntry Anim(uint16_t id, int32_t sector, int8_t kind, int32_t minDelay = 0, int32_t maxDelay = 0) {
    EnemyDeathAnimEntry e{};
    e.anim = AnimRef{1, id};
    e.sector = sector;
    e.deathKind = kind;
    e.minDelay = minDelay;
    e.maxDelay = maxDelay;
    return e;
}

TEST(DeathChooseAnimTest, OneMatchingEntryWhateverTheDraw) {
    // Only the second entry qualifies for a hit near the front with kind 3: the first has another
    // sector, the third another kind, and the last matches both but names no animation.
    const EnemyDeathAnimEntry table[] = {Anim(1, 5, 0), Anim(2, 1, 3, 4, 9), Anim(3, 1, 0), Anim(kAnimRefNone, 1, 3)};
    for (uint32_t seed = 1; seed < 40; seed += 7) {
        // Seeding the global generator varies the draw; with a single candidate the result must
        // stay the same.
        qel::GlobalRandomGenerator().Seed(seed);
        const DeathAnimChoice choice = DEATH_ChooseAnimFrom(table, 4, 0.0f, 0.1f, 3);
        ASSERT_NE(choice.anim, nullptr);
        EXPECT_EQ(choice.anim->id, 2);
        EXPECT_EQ(choice.minDelay, 4);
        EXPECT_EQ(choice.maxDelay, 9);
        EXPECT_TRUE(choice.face);
        EXPECT_NEAR(choice.faceYaw, 0.1f, 1e-5f);
    }
}

TEST(DeathChooseAnimTest, SectorsKindFallbackAndFaceYaw) {
    struct Case {
        float hitYaw;
        int32_t kind;
        uint16_t expected;   // kAnimRefNone: nothing
        float faceYaw;
    };
    // One entry per side, with the back entry limited to kind 2. A hit from behind with kind 0
    // therefore finds nothing in sector 5 and falls back to the front entry, which faces the hit
    // yaw itself.
    const EnemyDeathAnimEntry table[] = {Anim(10, 1, 0), Anim(30, 3, 0), Anim(50, 5, 2), Anim(70, 7, 0)};
    const Case cases[] = {
        {0.0f, 0, 10, 0.0f},                        // front
        {kPi / 2, 0, 30, 0.0f},                     // sector 3 faces hit yaw - pi/2
        {-kPi / 2, 0, 70, 0.0f},                    // sector 7 faces hit yaw + pi/2
        {kPi, 2, 50, 0.0f},                         // back with its kind: faces hit yaw + pi
        {kPi, 0, 10, kPi},                          // back, no kind-0 entry: retried at the front
    };
    for (const Case& c : cases) {
        const DeathAnimChoice choice = DEATH_ChooseAnimFrom(table, 4, 0.0f, c.hitYaw, c.kind);
        ASSERT_NE(choice.anim, nullptr) << c.hitYaw;
        EXPECT_EQ(choice.anim->id, c.expected) << c.hitYaw;
        // The difference is wrapped because pi and -pi are the same heading: -pi - pi = -2 pi
        // comes out as 0.
        EXPECT_NEAR(qel::AngleWrapPi(choice.faceYaw - c.faceYaw), 0.0f, 1e-4f) << c.hitYaw;
    }
    // Neither an empty table nor a null one, even with a count of 4, yields a choice.
    EXPECT_EQ(DEATH_ChooseAnimFrom(table, 0, 0.0f, 0.0f, 0).anim, nullptr);
    EXPECT_FALSE(DEATH_ChooseAnimFrom(nullptr, 4, 0.0f, 0.0f, 0).face);
}

// Both bounds are included, so 10 to 12 has three values and the draw is taken modulo 3: 2 gives
// 10 + 2 = 12, and 3 wraps round to 10. With equal or inverted bounds the draw no longer matters
// and the minimum is returned, negative values included.
TEST(DeathSinkTimeTest, RangeAndInvertedBounds) {
    EXPECT_EQ(DEATH_SinkTime(10, 5, 0xFFFFFFFFu), 10);   // max below min: the minimum
    EXPECT_EQ(DEATH_SinkTime(10, 10, 12345u), 10);
    EXPECT_EQ(DEATH_SinkTime(10, 12, 2u), 12);
    EXPECT_EQ(DEATH_SinkTime(10, 12, 3u), 10);
    EXPECT_EQ(DEATH_SinkTime(-5, -10, 7u), -5);
}

}  // namespace
