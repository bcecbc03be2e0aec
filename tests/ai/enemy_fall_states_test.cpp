// Falls, landings and regeneration on a small enemy 300 above a flat static
// box (its top at z = 0), with fall data of safe height 100 and damage
// factor 0.5: the flight and its landing damage, the splat test, the
// knock-down, the dead body's fall, the death check and the regenerate
// states, and the fall packet a local enemy sends its partner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_object_check.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "game/combat/health_component.h"
#include "instance/record/instance_motion.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

using enemy_body::BodyTest;
using qel::Vector3;

// The loop stands for falling and the once animation for landing and getting up, so a check on
// Played() tells which of the two phases is running.
constexpr AnimRef kFallAnim = enemy_body::kLoop;
constexpr AnimRef kLandAnim = enemy_body::kOnce;

// Copies raw bytes so that a field can be written by its offset, whatever its alignment or type.
// There is no bounds check: offset plus size must lie inside bytes.
void Put(std::vector<uint8_t>& bytes, uint32_t offset, const void* value, size_t size) {
    std::memcpy(bytes.data() + offset, value, size);
}

// Fall data: every animation the loop or the once request, safe height
// 100, factor 0.5 unless given; gravity 0 leaves the default -3.0.
std::vector<uint8_t> FallData(float factor = 0.5f, bool withAnims = true, int16_t knockSpeed = 50,
                              int16_t knockAngle = 1) {
    // Fields not written below stay 0; the gravity is one of them, and a 0 there lets the default
    // apply.
    std::vector<uint8_t> bytes(sizeof(EnemyFallComponent), 0);
    const AnimRef none = enemy_body::kNone;
    // Fills each 4-byte animation slot from kStandFall1 through kGetup0, both ends included. The
    // step of 4 has to match sizeof(AnimRef).
    for (uint32_t at = EnemyFallDataView::kStandFall1; at <= EnemyFallDataView::kGetup0; at += 4)
        Put(bytes, at, withAnims ? &kFallAnim : &none, sizeof(AnimRef));
    // Has to come after the loop above: kGetup0 is that loop's last slot, so in the other order
    // the looping animation would replace the one that ends.
    if (withAnims)
        for (uint32_t at : {EnemyFallDataView::kStandLand0, EnemyFallDataView::kStandLand1, EnemyFallDataView::kGetup0,
                            EnemyFallDataView::kGetup1, EnemyFallDataView::kSplat})
            Put(bytes, at, &kLandAnim, sizeof(AnimRef));
    const int16_t safe = 100;
    Put(bytes, EnemyFallDataView::kSafeHeight, &safe, 2);
    Put(bytes, EnemyFallDataView::kKnockDownSpeed, &knockSpeed, 2);
    Put(bytes, EnemyFallDataView::kKnockDownAngle, &knockAngle, 2);
    // The factor goes in bit for bit, so the NaN and 1e30 of the landing cases reach the damage
    // code unchanged.
    Put(bytes, offsetof(EnemyFallComponent, damageFactor), &factor, 4);
    return bytes;
}

// The derived fixtures fill this by position, as in DataOptions{true, 0.5f, false}. Reordering the
// fields or inserting one in the middle would silently change what those fixtures ask for.
struct DataOptions {
    bool fall = true;
    float factor = 0.5f;
    bool fallAnims = true;
    bool regenerateAnims = false;
    std::vector<EnemyRegenerationEntry> regenerations;
};

datagen::ObjectDefinitionSpec FallDefinition(const DataOptions& o) {
    datagen::ObjectDefinitionSpec spec = enemy_body::BodyDefinition({enemy_body::Entry(enemy_body::kLoop, 1, -1)});
    // Without o.fall the slot is left unset, which is how NoFallDataTest gets an enemy with no
    // fall component. The death component below is added either way.
    if (o.fall) spec.enemyData->sets[0].otherSlots[kEnemySlotFall] = FallData(o.factor, o.fallAnims);
    datagen::EnemyComponentSetSpec::Death death;
    death.component.deathWait = 5;
    death.component.fadeTime = 4;
    death.component.quietImpulseLimit = 1e9f;
    death.component.quietDamageLimit = 1e9f;
    death.component.drownAnim = death.component.endAnim = enemy_body::kNone;
    // The two regenerate animations are switched together. Their time of 20 is set regardless, and
    // the regeneration test reads it back through Query.
    death.component.regenerateDeathAnim = o.regenerateAnims ? kLandAnim : enemy_body::kNone;
    death.component.regenerateAnim = o.regenerateAnims ? kLandAnim : enemy_body::kNone;
    death.component.regenerateTime = 20.0f;
    death.regenerations = o.regenerations;
    spec.enemyData->sets[0].death = death;
    return spec;
}

// Puts the base fixture's enemy on the fall data, 300 above the box in a physics world of its own.
// The tests step the state machine by hand: a request fills pending, Apply() makes it current,
// Frame() runs it and Advance() moves time.
class FallTest : public BodyTest {
protected:
    explicit FallTest(const DataOptions& options = {}) : fallObject(FallDefinition(options)) {
        // The selector alone is pointed at the new object's set; the enemy instance stays the one
        // the base fixture made.
        block().selector.current = fallObject.Set(0);
        saved = gMultibodySystem;
        // The world is global state, so the previous one is kept in saved and put back by the
        // destructor.
        gMultibodySystem = world;
        Geometry* box = world->CreateGeometry();
        // A height of 100 centred at -50 spans -100 to 0, which puts the top at z = 0. A height
        // above the ground is therefore simply position.z.
        box->InitBox(Vector3(2000.0f, 2000.0f, 100.0f), Vector3(0.0f, 0.0f, -50.0f));
        health.m_owner = enemy.instance;
        health.m_health = health.m_maximum = 100;
        enemy.instance->health = &health;
        enemy.instance->position = Vector3(0.0f, 0.0f, 300.0f);
        enemy.instance->rotation = Vector3(0.0f, 0.0f, 0.0f);
    }
    ~FallTest() override {
        // health is a member of this fixture and is destroyed before the base fixture is, so the
        // instance must let go of it here.
        enemy.instance->health = nullptr;
        // The global is restored before the world is destroyed, so it does not point to a
        // destroyed world at any moment.
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
    }
    // An empty layer gives "" and not null, so the string checks can compare the result directly.
    // Only layer 0 is looked at.
    const char* Running() const {
        const EnemyState* s = enemy.block->stateMachine.current[0];
        return s != nullptr ? s->name : "";
    }
    const char* Pending() const {
        const EnemyState* s = enemy.block->stateMachine.pending[0];
        return s != nullptr ? s->name : "";
    }
    // The grounding's part: on reaching the box top the enemy stands on it
    // and its motion stops, as the grounding process does.
    void Ground() {
        // A height of exactly 0 counts as having reached the ground; anything above leaves the
        // enemy untouched.
        if (enemy.instance->position.z > 0.0f) return;
        enemy.instance->position.z = 0.0f;
        block().grounding.SetOnGround();
    }
    // Frames of the fall until the landing is asked for (at most `limit`).
    int32_t FallToGround(int32_t limit = 200) {
        // The frame runs before the grounding and time moves last, so each pass sees the position
        // reached in the step before. The result is the number of full steps taken before Land was
        // pending.
        for (int32_t n = 0; n < limit; ++n) {
            Frame();
            Ground();
            if (std::strcmp(Pending(), "Land") == 0) return n;
            Advance(1.0f);
        }
        // The -1 fails the callers' checks, which ask for more than 5 or more than 0 frames, so a
        // fall that does not end cannot hang the test.
        return -1;
    }
    // The fall already running, standing on the ground with the velocity given.
    void LandingWith(const Vector3& velocity) {
        // The gravity of -2 is what the landing cases count on: a landing speed v then stands for
        // a fall of v x v / 4. A failed ASSERT leaves just this helper, and the calling test goes
        // on.
        ASSERT_TRUE(ENEMY_RequestFall(enemy.instance, Vector3(), 0, 1, -2.0f));
        Apply();
        ASSERT_STREQ(Running(), "Fall");
        enemy.instance->position.z = 0.0f;
        // Sets the bare flag where Ground() calls SetOnGround(), because stopping the motion would
        // lose the speed that the landing damage is worked out from.
        block().grounding.flags |= EnemyGrounding::kFlagOnGround;
        // Has to follow Apply(), since entering the fall sets up its own motion from the request.
        // The zero acceleration leaves the given velocity as the whole motion.
        INSTANCE_SetVelocity(enemy.instance, velocity);
        INSTANCE_SetAcceleration(enemy.instance, Vector3());
    }
    bool Airborne() const { return (enemy.block->grounding.flags & EnemyGrounding::kFlagNoGroundTest) != 0; }

    EnemyTestObject fallObject;
    // Created by its initializer, so the world already exists when the constructor body adds the
    // box to it.
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    qel::HealthComponent health;
};

}  // namespace

TEST_F(FallTest, AFallFromAboveTheBoxLandsRightsTheBodyAndGetsUp) {
    // A gravity of 0 in the request leaves the choice to the fall data, and as that holds 0 too
    // the default -3.0 is used.
    ASSERT_TRUE(ENEMY_RequestFall(enemy.instance, Vector3(), 0, 0, 0.0f));
    Apply();
    ASSERT_STREQ(Running(), "Fall");
    const auto* data = static_cast<const EnemyFallData*>(Machine().GetData(0));
    EXPECT_EQ(data->gravity, -3.0f) << "the data's gravity 0 leaves the default";
    EXPECT_TRUE(Airborne());
    EXPECT_TRUE(block().flags.Test(kEnemyFlagPhysicalMove));
    const int32_t frames = FallToGround();
    // Falling 300 at gravity 3 takes about the square root of 2 x 300 / 3, some 14 frames, so more
    // than 5 shows a real flight.
    ASSERT_GT(frames, 5);
    EXPECT_EQ(Played(), kFallAnim) << "the standing fall animation";
    // The height over the safe 100 is 200, and 200 x 0.5 x 0.0015625 is about 0.16, which costs no
    // health.
    EXPECT_EQ(health.m_health, 100) << "a 300 fall at factor 0.5 is worth less than 1";
    Apply();
    ASSERT_STREQ(Running(), "Land");
    EXPECT_FALSE(Airborne());
    EXPECT_EQ(Played(), kLandAnim);
    EXPECT_FALSE(Request("Idle")) << "a landing enemy is not pulled into locomotion";
    Frame();
    EXPECT_STREQ(Running(), "Land") << "its animation has not finished";
    // With a landing animation the test sends this message before letting time pass.
    // NoFallDataTest, which has no animation, gets to Getup without it.
    EXPECT_TRUE(Message(21));
    Advance(10.0f);
    Frame();
    Apply();
    ASSERT_STREQ(Running(), "Getup");
    EXPECT_TRUE(Message(21));
    Frame();
    Advance(10.0f);
    Frame();
    EXPECT_TRUE(Released()) << "got up: the layer is free for the behaviours";
}

// Each case stands on the ground with a different speed. The height is taken from the speed: -20
// gives 400 / 4 = 100, exactly the safe height, and -40 gives 1600 / 4 = 400, an excess of 300.
TEST_F(FallTest, LandingNeedsAFallingOrRestingBodyAndChargesOnlyTheExcessHeight) {
    struct Case {
        float vz;       // at the landing, gravity -2: height vz^2 / 4
        float factor;   // damage per unit of excess, before x 0.0015625
        int32_t health;
        const char* pending;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 64.0f, 100, "Fall"},       // still rising: no landing yet
        {-20.0f, 64.0f, 100, "Land"},     // excess exactly 0
        {-40.0f, 64.0f, 70, "Land"},      // excess 300 x 64 x 0.0015625 = 30
        {-40.0f, 0.5f, 100, "Land"},      // 0.23 is no damage
        {-40.0f, nan, 100, "Land"},       // a product that is no number is none
        {-40.0f, 1e30f, 0, "Land"},       // clamped to the int range: it kills, and Land sees it dead
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> fall = FallData(c.factor);
        // Writes over the fall component inside the placed object, so the enemy sees the new
        // factor without being rebuilt. A slot constant is a byte offset, so taking off the first
        // slot and dividing by 4 gives its array index.
        std::memcpy(const_cast<EnemyComponentSet*>(fallObject.Set(0))->slots[(kEnemySlotFall - kEnemyFirstSlot) / 4].Get(),
                    fall.data(), fall.size());
        health.m_health = 100;
        LandingWith(Vector3(0.0f, 0.0f, c.vz));
        Frame();
        EXPECT_EQ(health.m_health, c.health) << c.vz << " " << c.factor;
        // In the rising case no landing is asked for, so the running state is compared; the other
        // cases compare the pending one.
        EXPECT_STREQ(c.pending[0] == 'F' ? Running() : Pending(), c.pending) << c.vz << " " << c.factor;
        // Empties the layer by hand. A running Fall refuses another Fall, so without this the next
        // LandingWith() would fail on its request.
        Machine().current[0] = Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
    }
}

class NoFallDataTest : public FallTest {
protected:
    // Only the first option is given, so the death data is still there and just the fall component
    // is absent.
    NoFallDataTest() : FallTest(DataOptions{false}) {}
};

TEST_F(NoFallDataTest, WithoutFallDataTheFallTakesDefaultGravityPlaysNothingAndCostsNothing) {
    ASSERT_TRUE(ENEMY_RequestFall(enemy.instance, Vector3(), 0, 0, 0.0f));
    Apply();
    EXPECT_EQ(static_cast<const EnemyFallData*>(Machine().GetData(0))->gravity, -3.0f);
    ASSERT_GT(FallToGround(), 0);
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_EQ(health.m_health, 100);
    Apply();
    ASSERT_STREQ(Running(), "Land");
    Advance(10.0f);
    Frame();
    EXPECT_STREQ(Pending(), "Getup") << "no animation to wait for: the earliest end is enough";
}

TEST_F(FallTest, WithoutHealthALandingEnemyCountsAsDead) {
    enemy.instance->health = nullptr;
    // A speed of 5 at gravity 2 is a fall of 6.25, far below the safe height, so the death comes
    // from the lack of health and not from the landing.
    LandingWith(Vector3(0.0f, 0.0f, -5.0f));
    Frame();
    Apply();
    ASSERT_STREQ(Running(), "Land");
    EXPECT_TRUE(Message(21));
    Advance(10.0f);
    Frame();
    EXPECT_STREQ(Pending(), "LandDeath") << "no regeneration data";
}

// The horizontal speed squared must be above 4.0, and the horizontal part of the contact normal
// squared above 0.81. Speed 3 with normal 0.95 gives 9 and 0.9025 and splats; the upright normal
// has no horizontal part at all.
TEST_F(FallTest, OnlyAFastFallIntoASteepContactSplats) {
    struct Case {
        float vx;
        Vector3 normal;
        bool splats;
    };
    const Case cases[] = {
        {2.0f, Vector3(1.0f, 0.0f, 0.0f), false},           // vh2 exactly 4.0
        {3.0f, Vector3(0.9f, 0.0f, 0.43589f), false},       // nh2 exactly 0.81
        {3.0f, Vector3(0.95f, 0.0f, 0.3122f), true},
        {3.0f, Vector3(0.0f, 0.0f, 1.0f), false},
    };
    for (const Case& c : cases) {
        LandingWith(Vector3(c.vx, 0.0f, -10.0f));
        // LandingWith() leaves the enemy on the ground, but this contact is to be met in flight,
        // so the flag is taken off again.
        block().grounding.flags &= ~EnemyGrounding::kFlagOnGround;
        Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
        Vector3 n = c.normal;
        // The normal travels as an address in the message's integer, so n has to live through the
        // call. The message is accepted in all four cases; the pending state is what tells a splat
        // from a plain contact.
        EXPECT_TRUE(Message(287, reinterpret_cast<uintptr_t>(&n)));
        EXPECT_EQ(std::strcmp(Pending(), "Splat") == 0, c.splats) << c.vx << " " << c.normal.x;
        Machine().current[0] = Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
    }
}

TEST_F(FallTest, AKnockDownTiltsUpwardAndTakesTheDefaultsOnlyForANegativeSpeed) {
    // Speed 0 is not negative: the default speed 50 stays unused.
    ASSERT_TRUE(ENEMY_KnockDown(enemy.instance, 0, 0.0f, 0.0f, nullptr));
    // The velocity is read from the pending request's data, so no state has to be entered to check
    // it.
    const auto* payload = static_cast<const EnemyFallSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(payload->velocity.z, 0.0f);
    EXPECT_EQ(payload->variant, 0);
    // A negative speed takes speed 50 at the default angle 1 (radians).
    ASSERT_TRUE(ENEMY_KnockDown(enemy.instance, 0, -1.0f, 0.0f, nullptr));
    // Fetched again because the second request took the place of the first while it was still
    // pending.
    payload = static_cast<const EnemyFallSwitchData*>(Machine().GetPendingSwitchData(0).data);
    // The angle is measured from the vertical: 50 x cos(1) is about 27.0 upward and 50 x sin(1)
    // about 42.1 sideways. The passed angle of 0 is ignored along with the negative speed, or z
    // would be 50.
    EXPECT_NEAR(payload->velocity.z, 50.0f * std::cos(1.0f), 1e-3f);
    EXPECT_NEAR(std::fabs(payload->velocity.y), 50.0f * std::sin(1.0f), 1e-3f);
    Machine().pending[0] = nullptr;
    Machine().pendingPriority[0] = -1;
}

class NoFallAnimsTest : public FallTest {
protected:
    NoFallAnimsTest() : FallTest(DataOptions{true, 0.5f, false}) {}
};

TEST_F(NoFallAnimsTest, AKnockDownWithoutItsAnimationsAsksNothing) {
    // Both the result and the pending state are checked, so a refused knock-down must leave the
    // layer as it was.
    EXPECT_FALSE(ENEMY_KnockDown(enemy.instance, 1, 10.0f, 30.0f, nullptr));
    EXPECT_STREQ(Pending(), "");
}

// The limit is strict: 79.0 above the box is not open air, 79.1 is. With no ragdoll to observe,
// the test reads the decision from the top bit of flags2, which is cleared when there is enough
// room.
TEST_F(FallTest, ADeadBodyTriesARagdollOnlyOverMoreThanItsClearanceOfOpenAir) {
    struct Case {
        float height;
        bool openAir;
    };
    for (const Case c : {Case{79.0f, false}, Case{79.1f, true}, Case{300.0f, true}}) {
        enemy.instance->position.z = c.height;
        // Set beforehand so that a cleared bit can be noticed. The state also records the earlier
        // value, which is why savedSecondFlagBit is 1 at each height.
        enemy.instance->flags2 |= 0x80000000u;
        ASSERT_TRUE(Request("FallDead"));
        Apply();
        ASSERT_STREQ(Running(), "FallDead");
        const auto* data = static_cast<const EnemyFallDeadData*>(Machine().GetData(0));
        // No ragdoll data: the body falls ballistically either way.
        EXPECT_EQ(data->ragdollStarted, 0);
        EXPECT_EQ(data->gravity, -3.0f);
        EXPECT_EQ((enemy.instance->flags2 & 0x80000000u) == 0, c.openAir) << c.height;
        EXPECT_EQ(data->savedSecondFlagBit, 1);
        const float z = enemy.instance->position.z;
        for (int32_t n = 0; n < 3; ++n) {
            Advance(1.0f);
            Frame();
        }
        EXPECT_LT(enemy.instance->position.z, z);
        EXPECT_TRUE(Message(213)) << "grounded: the body's layer is done";
        Machine().current[0] = Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
        // The bit stays set after the 79.0 case, so it is cleared here to leave no trace for what
        // follows.
        enemy.instance->flags2 &= ~0x80000000u;
    }
}

class RegenerateTest : public FallTest {
protected:
    // The first entry, type 0 in mode 0, matches any damage type; the second matches type 7 in
    // mode 1 alone.
    RegenerateTest()
        : FallTest(DataOptions{true, 0.5f, true, true, {EnemyRegenerationEntry{0, 0}, EnemyRegenerationEntry{7, 1}}}) {}
};

TEST_F(RegenerateTest, RegenerationMatchesAnyTypeOrItsOwnOnlyInTheAskedMode) {
    struct Case {
        int32_t type;
        int32_t mode;
        bool regenerates;
    };
    // Type 7 in mode 0 regenerates through the any-type entry and in mode 1 through its own. Types
    // 3 and 8 find nothing in mode 1, as the any-type entry belongs to mode 0.
    for (const Case c : {Case{3, 0, true}, Case{3, 1, false}, Case{7, 1, true}, Case{7, 0, true}, Case{8, 1, false}})
        EXPECT_EQ(ENEMY_CanRegenerate(enemy.instance, c.type, c.mode), c.regenerates) << c.type << " " << c.mode;
}

TEST_F(FallTest, WithoutBothRegenerateAnimationsNothingRegenerates) {
    EXPECT_FALSE(ENEMY_CanRegenerate(enemy.instance, 3, 0));
}

TEST_F(RegenerateTest, ZeroHealthIsDeadAndAFelledEnemyHealsLiesAndRises) {
    health.m_health = 100;
    ENEMY_ApplyDamage(enemy.instance, Vector3(), 0.1f, false, 3, kEnemyDamageDeathCheck, nullptr);
    EXPECT_EQ(health.m_health, 100) << "0.1 is no damage";
    EXPECT_STREQ(Pending(), "");
    // Damage type 3 has no entry of its own; the any-type entry is what turns this death into a
    // regeneration.
    ENEMY_ApplyDamage(enemy.instance, Vector3(), 100.0f, false, 3, kEnemyDamageDeathCheck, nullptr);
    EXPECT_EQ(health.m_health, 0);
    ASSERT_STREQ(Pending(), "RegenerateDeath") << "health exactly 0 is dead";
    Apply();
    EXPECT_EQ(health.m_health, 100) << "healed as it collapses";
    EXPECT_NE(enemy.instance->flags2 & kInstanceFlag2Regenerating, 0u);
    // Starts at a value that neither query should give, so an answer that was not written shows
    // up.
    uint32_t answer = 99;
    ASSERT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, kEnemyQueryRegenerateLeft));
    EXPECT_EQ(answer, 20u);
    ASSERT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, kEnemyQueryRegenerateTime));
    EXPECT_EQ(answer, 20u);
    // A regenerable damage is swallowed while it lies.
    DamageMessageData damage{};
    damage.value = 7;
    damage.bytes[0] = 1;
    EXPECT_TRUE(Message(285, reinterpret_cast<uintptr_t>(&damage)));
    // 25 is past the regeneration time of 20. The answer is unsigned, so the remaining -5 has to
    // be held at 0 or it would read as a huge count.
    Advance(25.0f);
    ASSERT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, kEnemyQueryRegenerateLeft));
    EXPECT_EQ(answer, 0u) << "after the end: 0, not a negative count";
    Frame();
    Apply();
    ASSERT_STREQ(Running(), "Regenerate");
    EXPECT_EQ(block().regenerationFinished, 1);
    // The flag outlasts the lying state: it is still set while the enemy rises, although
    // regenerationFinished is already 1.
    EXPECT_NE(enemy.instance->flags2 & kInstanceFlag2Regenerating, 0u);
    EXPECT_TRUE(Message(21));
    EXPECT_TRUE(Released());
}

TEST_F(FallTest, ALocalEnemyTellsItsPartnerOfItsFall) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    // Sent packets are kept for the test to take back; the fall's packet is then picked out of
    // them by type.
    network->KeepSentLog(true);
    InstanceLocalController own;
    own.networkId = 0x0321;
    enemy.instance->localController = &own;
    ASSERT_TRUE(ENEMY_RequestFall(enemy.instance, Vector3(), 0, 0, 0.0f));
    Apply();
    int32_t sent = 0;
    for (const auto& p : network->TakeSentPackets()) {
        const auto* packet = dynamic_cast<const JumpPacketAI*>(p.get());
        if (packet == nullptr) continue;
        ++sent;
        EXPECT_EQ(packet->NetworkId(), 0x0321);
        EXPECT_EQ(packet->ApexHeight(), 0.0f);
        // The packet carries the gravity the fall settled on, not the 0 that was requested, and
        // its target is the place where the fall began.
        EXPECT_EQ(packet->Gravity(), -3.0f);
        EXPECT_EQ(packet->Target().z, 300.0f);
    }
    EXPECT_EQ(sent, 1);
    // own lives on this test's stack, so the instance must drop the pointer before the test
    // returns.
    enemy.instance->localController = nullptr;
    DestroyNetworkManager();
}

TEST(JumpPacketAI, TheWireFormKeepsItsFieldsAndNonFiniteValuesAreDropped) {
    JumpPacketAI packet(0x1234, Vector3(1.5f, -2.0f, 300.0f), 80.0f, -3.0f);
    // One leading byte, five floats (the target's three, the apex height and the gravity) and a
    // two-byte id: 1 + 20 + 2 = 23.
    ASSERT_EQ(JumpPacketAI::kSize, 23);
    const uint8_t* b = packet.Bytes();
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(b[21], 0x34) << "the id little-endian";
    EXPECT_EQ(b[22], 0x12);
    // Floats as every packet record carries them (net_wire::F32): 1.5 is
    // 0x3FC00000, low byte first.
    EXPECT_EQ(b[3], 0xC0);
    EXPECT_EQ(b[4], 0x3F);
    const auto back = JumpPacketAI::FromBytes(b, JumpPacketAI::kSize);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Target().y, -2.0f);
    EXPECT_EQ(back->ApexHeight(), 80.0f);
    // One byte short gives no packet at all, not one that is partly filled.
    EXPECT_EQ(JumpPacketAI::FromBytes(b, JumpPacketAI::kSize - 1), nullptr);
    // The counter is static and may already have moved in other tests, so the check is on the
    // difference.
    const int32_t before = JumpPacketAI::s_ignored;
    JumpPacketAI bad(0x1234, Vector3(0.0f, 0.0f, 0.0f), 0.0f, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(bad.Receive(nullptr)) << "dropped, not kept";
    EXPECT_EQ(JumpPacketAI::s_ignored, before + 1);
    // The infinite packet was dropped before any manager existed. This one is well formed and
    // needs a manager to look its controller up; false means it was not consumed.
    NetworkManagerPC* network = CreateNetworkManager();
    EXPECT_FALSE(packet.Receive(nullptr)) << "an unknown controller waits";
    DestroyNetworkManager();
}

TEST(EnemyFallDataCheck, RegenerationStunAndProxyRecordsLeavingTheObjectAreRefused) {
    enum Field { kNothing, kRegenerationCount, kRegenerationsNull, kLyingProxy, kFallProxy, kStunCount };
    struct Case {
        Field field;
        int32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {kNothing, 0, ""},
        {kRegenerationCount, 100000, "regeneration entries outside the object"},
        {kRegenerationsNull, 1, "regeneration entries outside the object"},
        {kRegenerationCount, -2, ""},   // a negative count reads nothing
        {kLyingProxy, 0x7FFFFFF0, "lying proxy data outside the object"},
        {kFallProxy, 0x7FFFFFF0, "falling proxy data outside the object"},
        {kStunCount, 100000, "stun entries outside the object"},
        {kStunCount, 1, ""},
    };
    // Each case builds a new object and damages one field of it, so no change carries over.
    // kNothing shows that the untouched object passes.
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec =
            FallDefinition(DataOptions{true, 0.5f, true, true, {EnemyRegenerationEntry{0, 0}}});
        // Room for exactly one entry after the component: a count of 1 just fits, and 100000 runs
        // out of the object.
        std::vector<uint8_t> stun(sizeof(EnemyStunComponent) + sizeof(EnemyStunEntry), 0);
        spec.enemyData->sets[0].otherSlots[kEnemySlotStun] = stun;
        EnemyTestObject object(spec);
        auto* set = const_cast<EnemyComponentSet*>(object.Set(0));
        auto* death = const_cast<EnemyDeathDataComponent*>(
            ENEMY_FindComponentAs<EnemyDeathDataComponent>(set, kEnemySlotDeath));
        auto* fall = static_cast<uint8_t*>(set->slots[(kEnemySlotFall - kEnemyFirstSlot) / 4].Get());
        auto* stunData = static_cast<EnemyStunComponent*>(set->slots[(kEnemySlotStun - kEnemyFirstSlot) / 4].Get());
        ASSERT_NE(death, nullptr);
        ASSERT_NE(fall, nullptr);
        ASSERT_NE(stunData, nullptr);
        switch (c.field) {
            case kNothing: break;
            case kRegenerationCount: death->regenerationCount = c.value; break;
            // The count is still 1 from the single entry in the definition, so a null reference
            // with something to read must be refused.
            case kRegenerationsNull: death->regenerations = qel::Ref32<EnemyRegenerationEntry>(); break;
            case kLyingProxy: death->lyingProxy = qel::Ref32<EnemyProxyData>::FromOffset(static_cast<uint32_t>(c.value)); break;
            case kFallProxy: {
                const uint32_t offset = static_cast<uint32_t>(c.value);
                // The falling proxy is reached by its byte offset, so the reference is written as
                // the raw 4-byte arena offset it is stored as.
                std::memcpy(fall + EnemyFallDataView::kFallProxy, &offset, 4);
                break;
            }
            case kStunCount: stunData->entryCount = c.value; break;
        }
        std::string why;
        const bool ok = ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why);
        // An accepted object counts as the empty reason, so one comparison checks both the verdict
        // and the wording of a refusal.
        EXPECT_EQ(ok ? std::string() : why, c.reason) << c.field << " " << c.value;
    }
}

TEST(EnemyLinkedObjectDataView, ReadsOnlyInsideTheLinkedObjectsSection) {
    constexpr uint32_t kSection = 96;
    // Taken from the default allocator because references are arena offsets, and the entry's place
    // must have one.
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSection, qel::kMemTagMisc));
    std::memset(bytes, 0, kSection);
    const EnemyRegenerationEntry entry{5, 1};
    std::memcpy(bytes + 80, &entry, sizeof entry);
    const uint32_t base = qel::ArenaOffsetOf(bytes);
    struct Case {
        uint32_t dataAt;      // where the linked data starts in the section
        int32_t count;
        uint32_t entriesAt;   // offset into the section (0: null)
        bool view;
        int32_t entries;
    };
    const Case cases[] = {
        {0, 1, 80, true, 1},
        {0, 3, 80, true, 0},      // the third entry would pass the section's end
        {0, 1, 100, true, 0},     // outside the section
        {0, 0, 80, true, 0},
        {0, -1, 80, true, 0},
        {40, 1, 80, false, 0},    // 62 bytes from +40 pass the end: no view at all
    };
    for (const Case& c : cases) {
        // Clears the 62 bytes of linked data a previous case wrote at the start, but stops at 64
        // so that the entry at 80 survives.
        std::memset(bytes, 0, 64);
        const uint32_t entries = c.entriesAt != 0 ? base + c.entriesAt : 0;
        // In the last case 40 + 62 = 102 is past the 96 bytes, so the test writes nothing there
        // itself; the view has to refuse from the sizes alone.
        if (c.dataAt + EnemyLinkedObjectData::kBytes <= kSection) {
            std::memcpy(bytes + c.dataAt + EnemyLinkedObjectData::kRegenerationCount, &c.count, 4);
            std::memcpy(bytes + c.dataAt + EnemyLinkedObjectData::kRegenerations, &entries, 4);
        }
        const EnemyLinkedObjectData view(bytes + c.dataAt, bytes, kSection);
        EXPECT_EQ(static_cast<bool>(view), c.view) << c.dataAt << " " << c.count << " " << c.entriesAt;
        EXPECT_EQ(view.RegenerationCount(), c.entries) << c.dataAt << " " << c.count << " " << c.entriesAt;
        // The entries are read only where some are expected, so the refused cases do not depend on
        // what Regenerations() returns.
        if (c.entries > 0) EXPECT_EQ(view.Regenerations()->damageType, 5);
    }
    qel::GetDefaultAllocator()->Free(bytes);
}

TEST_F(FallTest, AnAirborneOrLandingEnemyTakesOnlyTheStatesOfItsTable) {
    struct Case {
        const char* requested;
        // The expected priority for each running state; -1 means that the request is refused.
        int32_t fall, land, splat;
    };
    const Case cases[] = {
        {"HostAnimation", 7, 7, 7},  {"Land", 5, -1, 5},       {"Splat", 5, -1, -1},
        {"Fall", -1, 5, 5},          {"Getup", -1, 5, -1},     {"LandDeath", -1, 5, -1},
        {"RegenerateDeath", -1, 5, -1}, {"DrownDeath", 5, 5, 5}, {"DeferredInstantDie", 5, 5, 5},
        {"Death", -1, 5, -1},        // without linked object data
        {"Idle", -1, -1, -1},        {"MoveToPosition", -1, -1, -1},
    };
    // The states are asked directly, without running any of them, so these checks cover the tables
    // themselves and leave the machine untouched.
    const EnemyState* fall = EnemyStateRegistry::FindState("Fall");
    const EnemyState* land = EnemyStateRegistry::FindState("Land");
    const EnemyState* splat = EnemyStateRegistry::FindState("Splat");
    ASSERT_NE(fall, nullptr);
    for (const Case& c : cases) {
        const EnemyState* requested = EnemyStateRegistry::FindState(c.requested);
        ASSERT_NE(requested, nullptr) << c.requested;
        EXPECT_EQ(fall->RequestPriority(enemy.instance, 0, requested, nullptr), c.fall) << c.requested;
        EXPECT_EQ(land->RequestPriority(enemy.instance, 0, requested, nullptr), c.land) << c.requested;
        EXPECT_EQ(splat->RequestPriority(enemy.instance, 0, requested, nullptr), c.splat) << c.requested;
    }
    // A null request stands for leaving the layer empty. It gets 0, which is below the 5 and 7 of
    // the accepted states but is not a refusal.
    EXPECT_EQ(fall->RequestPriority(enemy.instance, 0, nullptr, nullptr), 0) << "emptying the layer";
}
