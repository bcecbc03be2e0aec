// The jump link states on a test enemy: which jump entry a link takes, the
// flight's launch, the flight itself (progress, contacts, a dying enemy, a
// flight with nothing to climb), the landing's target and the next jump, and
// the timed jump over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_handlers.h"
#include "ai/route_points.h"
#include "ai/state/enemy_jump.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/euler.h"
#include "core/memory/allocator.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

// A movement definition followed by its jump table, in the arena.
class JumpDefinition {
public:
    // One allocation holds the definition and, directly behind it, `entries` table slots, so
    // Table(i) starts at sizeof(EnemyMoveDef) + i * sizeof(JumpEntry). The size must be worked out
    // before the allocation, and the zero fill must come before any field is set.
    explicit JumpDefinition(int32_t entries) : m_size(sizeof(EnemyMoveDef) + sizeof(JumpEntry) * entries) {
        // The block comes from the default allocator and not from the stack because a test may
        // refer to one of its fields by arena offset, as the landing test does with ArenaOffsetOf.
        m_bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(m_size, qel::kMemTagMisc));
        std::memset(m_bytes, 0, m_size);
        Def().jumpEntryCount = entries;
        // Zeroed bytes are not relied on to mean "no animation": the three fixed entries and every
        // table slot get kNone explicitly, so a test switches on just the entries it wants by
        // setting their flight.
        for (JumpEntry* e : {&Def().jumpDown, &Def().jumpUp, &Def().jumpLevel}) *e = Unused();
        for (int32_t i = 0; i < entries; ++i) Table(i) = Unused();
        Def().turnRate = 10.0f;
        Def().turnThreshold = 20.0f;
        Def().linkTriggerHorizontal = 50.0f;
        Def().linkTriggerVertical = 50.0f;
    }
    // This object is the sole owner of the block, so pointers from Def(), Table() and Bytes(), and
    // links whose moveDef points here, must not be used after it is gone.
    ~JumpDefinition() { qel::GetDefaultAllocator()->Free(m_bytes); }
    static JumpEntry Unused() {
        JumpEntry e{};
        e.takeOff = e.takeOffAlternate = e.flight = kNone;
        return e;
    }
    EnemyMoveDef& Def() { return *reinterpret_cast<EnemyMoveDef*>(m_bytes); }
    // The index is not checked: it has to stay below the `entries` given to the constructor, or
    // the result lies past the end of the block.
    JumpEntry& Table(int32_t i) { return reinterpret_cast<JumpEntry*>(m_bytes + sizeof(EnemyMoveDef))[i]; }
    const void* Bytes() const { return m_bytes; }

private:
    size_t m_size;
    uint8_t* m_bytes;
};

// Every case jumps 100 units horizontally, so height / 100 is the slope. Height 50 gives 0.5,
// which is not level and lies inside the first table window (0 to 100). Height 100 gives 1.0 but
// sits on that window's bound, so the choice falls through to the up entry.
TEST(JumpEntries, SlopeAndHeightWindowsAreStrict) {
    JumpDefinition def(2);
    // The up and down entries stay without a flight here and are still expected as results: they
    // are the last resort when neither the level entry nor a table entry fits, so a caller may
    // receive an entry that has no animation.
    def.Def().jumpLevel.flight = kLoop;
    def.Table(0).flight = kLoop;
    def.Table(0).heightMin = 0.0f;
    def.Table(0).heightMax = 100.0f;
    def.Table(1).flight = kLoop;
    def.Table(1).heightMin = -100.0f;
    def.Table(1).heightMax = 0.0f;
    const EnemyMoveDef& d = def.Def();
    struct Case {
        float height;
        const JumpEntry* expected;
        const char* why;
    };
    // Entries are compared by address, so `def` has to stay in place while the cases run, and two
    // entries with equal contents still count as different.
    const Case cases[] = {
        {25.0f, &d.jumpLevel, "slope 0.25: level"},
        {50.0f, &def.Table(0), "slope exactly 0.5 is not level"},
        {-50.0f, &def.Table(1), "slope exactly -0.5 is not level"},
        {100.0f, &d.jumpUp, "a height on the window's top bound is outside it"},
        {-100.0f, &d.jumpDown, "a height on the window's bottom bound is outside it"},
    };
    const Vector3 takeOff(0.0f, 0.0f, 0.0f);
    for (const Case& c : cases)
        EXPECT_EQ(ENEMY_SelectJumpEntry(takeOff, Vector3(100.0f, 0.0f, c.height), def.Bytes(), nullptr), c.expected)
            << c.why;
    // A table entry that is not in use is passed over; no level entry in use
    // leaves a level jump to the down entry.
    def.Table(0).flight = kNone;
    // With the first slot and the level entry off, height 50 lies outside the remaining window
    // (-100 to 0) and goes up. Height 0 is on that window's upper bound, so it is refused there
    // too and goes down. A null definition yields a null entry.
    def.Def().jumpLevel.flight = kNone;
    EXPECT_EQ(ENEMY_SelectJumpEntry(takeOff, Vector3(100.0f, 0.0f, 50.0f), def.Bytes(), nullptr), &d.jumpUp);
    EXPECT_EQ(ENEMY_SelectJumpEntry(takeOff, Vector3(100.0f, 0.0f, 0.0f), def.Bytes(), nullptr), &d.jumpDown);
    EXPECT_EQ(ENEMY_SelectJumpEntry(takeOff, Vector3(100.0f, 0.0f, 0.0f), nullptr, nullptr), nullptr);
}

TEST(JumpEntries, GravityWithoutAUsableEntryIsTheDefault) {
    JumpEntry entry = JumpDefinition::Unused();
    EXPECT_EQ(ENEMY_JumpGravity(nullptr), -3.0f);
    entry.gravity = 0.0f;
    EXPECT_EQ(ENEMY_JumpGravity(&entry), -3.0f) << "a flight under no gravity never comes down";
    // NaN compares unequal to everything, so a check for zero alone would let it through and spoil
    // each value computed from it.
    entry.gravity = std::nanf("");
    EXPECT_EQ(ENEMY_JumpGravity(&entry), -3.0f);
    entry.gravity = -2.0f;
    EXPECT_EQ(ENEMY_JumpGravity(&entry), -2.0f);
}

// The landing is 120 up and the apex 60 above that, so the rise is 180 and the fall 60. Under
// gravity 3 that takes sqrt(120) + sqrt(40), about 10.95 + 6.32 = 17.28. The horizontal speed is
// 300 / 17.28, about 17.4, and the vertical launch speed sqrt(1080), about 32.9.
TEST(JumpLaunch, FlightTimeSpansTheArcAndNothingToClimbIsZero) {
    Vector3 v;
    const float t = ENEMY_PlanJumpLaunch(v, Vector3(300.0f, 0.0f, 120.0f), 60.0f, -3.0f);
    EXPECT_FLOAT_EQ(t, std::sqrt(2.0f * 180.0f / 3.0f) + std::sqrt(2.0f * 60.0f / 3.0f));
    EXPECT_FLOAT_EQ(v.x, 300.0f / t);
    EXPECT_FLOAT_EQ(v.z, std::sqrt(2.0f * 3.0f * 180.0f));
    // Apex 0 and no height: no flight time, no velocity (never a division by 0).
    EXPECT_EQ(ENEMY_PlanJumpLaunch(v, Vector3(300.0f, 0.0f, 0.0f), 0.0f, -3.0f), 0.0f);
    EXPECT_EQ(qel::Vector3LengthSquared(v), 0.0f);
    // Zero gravity also gives a flight time of 0 although there is height to climb, so callers
    // have to treat 0 as "no arc" and not divide by it.
    EXPECT_EQ(ENEMY_PlanJumpLaunch(v, Vector3(300.0f, 0.0f, 50.0f), 60.0f, 0.0f), 0.0f);
}

// Sets up an enemy with full health and a definition whose up entry alone can fly. A test whose
// jump selects another entry must fill that one in first. The health component is made by hand, so
// the destructor has to remove it.
class JumpStates : public BodyTest {
protected:
    JumpStates() : def(1) {
        INSTANCE_CreateHealthComponentWith(enemy.instance, 100, 100);
        JumpEntry& e = def.Def().jumpUp;
        e.takeOff = kOnce;
        e.flight = kLoop;
        e.gravity = -3.0f;
        e.apexHeight = 60.0f;
        e.takeOffToleranceDegrees = e.landingToleranceDegrees = e.bendToleranceDegrees = 90.0f;
    }
    ~JumpStates() override { INSTANCE_DestroyHealthComponent(enemy.instance); }

    // The link starts wherever the enemy stands at the time of the call, so move the enemy first
    // or overwrite linkStart afterwards. moveDef points into the fixture's own definition.
    EnemyMoveSpecialMoveSwitchData Link(const Vector3& end) {
        EnemyMoveSpecialMoveSwitchData jump;
        jump.moveDef = def.Bytes();
        jump.linkStart = enemy.instance->position;
        jump.linkEnd = end;
        jump.startNormal = jump.endNormal = qel::kWorldUp;
        jump.pointIndex = 0;
        return jump;
    }
    // JumpStart with the link, its take-off ended: JumpLoop flies.
    void Fly(const Vector3& end) {
        // A request only queues the state and the next Frame() makes it current; message 21 then
        // ends the take-off and the last Frame() enters the flight. A failed ASSERT leaves just
        // this helper, not the test, which is why callers check Current() for themselves.
        ASSERT_TRUE(RequestWith("JumpStart", Link(end)));
        Frame();
        Message(21);
        Advance(1.0f);
        Frame();
    }
    // Falls back to a literal instead of null, so the result can go straight into a string
    // comparison.
    const char* Current() const { return enemy.block->stateMachine.current[0] ? enemy.block->stateMachine.current[0]->name : ""; }
    // A request counts only with a priority other than -1 and a state set. The fallback is never
    // null because one test builds a std::string from the result.
    const char* Pending() const {
        const EnemyStateMachine& m = enemy.block->stateMachine;
        return m.pendingPriority[0] != -1 && m.pending[0] != nullptr ? m.pending[0]->name : "";
    }
    // The cast is unchecked: it is valid only while slot 0 runs a state whose data is an
    // EnemyJumpData.
    EnemyJumpData& Data() { return *static_cast<EnemyJumpData*>(Machine().GetData(0)); }
    // Withdraws the queued state so that the next Frame() keeps running the current one; both
    // fields are reset to match what Pending() tests.
    void ClearPending() {
        Machine().pendingPriority[0] = -1;
        Machine().pending[0] = nullptr;
    }

    JumpDefinition def;
};

TEST_F(JumpStates, FlightWithNothingToClimbLandsAtOnce) {
    def.Def().jumpUp.apexHeight = 0.0f;
    // The end is as high as the start, and without a level entry in use such a jump takes the down
    // entry. The zero-apex entry must therefore be copied there, or the flight would have no
    // animation.
    def.Def().jumpDown = def.Def().jumpUp;
    const Vector3 end(enemy.instance->position.x + 300.0f, enemy.instance->position.y, enemy.instance->position.z);
    Fly(end);
    // The flight state only queues the landing, so it is still current in this frame although the
    // enemy already stands at the link's end.
    EXPECT_STREQ(Current(), "JumpLoop");
    EXPECT_STREQ(Pending(), "JumpLand");
    EXPECT_FLOAT_EQ(enemy.instance->position.x, end.x);
    // A flight time of 0 used as a divisor would show up here as an infinite or NaN height.
    EXPECT_TRUE(std::isfinite(enemy.instance->position.z));
}

TEST_F(JumpStates, ProgressStopsAtOneAndKeepsTheLandingRotation) {
    const Vector3 end(enemy.instance->position.x + 300.0f, enemy.instance->position.y, enemy.instance->position.z + 120.0f);
    Fly(end);
    ASSERT_STREQ(Current(), "JumpLoop");
    EXPECT_TRUE(enemy.block->flags.Test(kEnemyFlagJumping));
    // Nothing to land on: it flies on past its planned time.
    for (int32_t i = 0; i < 60; ++i) {
        Advance(1.0f);
        Frame();
    }
    // The planned time is about 17.3 (rise 180, fall 60, gravity 3), and the loop runs for 60. An
    // unclamped ratio would be near 3.5 and carry the rotation past the landing's.
    EXPECT_EQ(Data().progress, 1.0f);
    qel::Quat now;
    qel::QuatFromEuler(now, enemy.instance->rotation);
    const qel::Quat& landing = Data().landingRotation;
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of the components with each other.
    const float dot = now.x * landing.x + now.y * landing.y + now.z * landing.z + now.w * landing.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
    // Facing along the jump (+x).
    const Vector3 facing = ENEMY_LocalToWorld(enemy.instance, qel::kWorldForward);
    EXPECT_NEAR(facing.x, 1.0f, 1e-3f);
}

TEST_F(JumpStates, TerrainContactFromBelowOnlyNudgesForward) {
    Fly(Vector3(enemy.instance->position.x + 300.0f, enemy.instance->position.y, enemy.instance->position.z + 120.0f));
    ASSERT_STREQ(Current(), "JumpLoop");
    struct Case {
        Vector3 normal;
        bool moves;
    };
    // A ceiling (z -1) and an upright wall (z 0) leave the enemy where it is; the slope facing
    // upward (z 0.8) pushes it on.
    const Case cases[] = {{Vector3(0.0f, 0.0f, -1.0f), false}, {Vector3(1.0f, 0.0f, 0.0f), false},
                          {Vector3(0.6f, 0.0f, 0.8f), true}};
    for (const Case& c : cases) {
        // Taken anew for each contact, so a push from one case does not count in the next.
        const Vector3 before = enemy.instance->position;
        // The message carries the address of the normal as an integer, so the normal has to
        // outlive the call. All three contacts report as handled, including the two that move
        // nothing.
        EXPECT_TRUE(Message(kEnemyMessageWorldContact, reinterpret_cast<uintptr_t>(&c.normal)));
        const float moved = qel::Vector3Length(qel::Vector3DiffXYZ(enemy.instance->position, before));
        // Only the length of the push is checked, not its direction.
        EXPECT_NEAR(moved, c.moves ? 10.0f : 0.0f, 1e-3f) << c.normal.x << " " << c.normal.z;
    }
}

TEST_F(JumpStates, ADyingEnemyFallsInFlightAndDiesOnLanding) {
    Fly(Vector3(enemy.instance->position.x + 300.0f, enemy.instance->position.y, enemy.instance->position.z + 120.0f));
    ASSERT_STREQ(Current(), "JumpLoop");
    EXPECT_FALSE(Request("Idle")) << "refused while flying";
    // Health is set directly, with no damage call, so it is the flight's own frame that has to
    // notice the death.
    enemy.instance->health->m_health = 0;
    Advance(1.0f);
    Frame();
    EXPECT_STREQ(Pending(), "Fall");
    // Dropping the queued fall keeps the enemy in the flight state, which is the only way to reach
    // that state's other outcome for a dead enemy: death on the ground.
    ClearPending();
    // The ground flag is set by hand, as there is no floor in this test. Dead and on the ground
    // selects LandDeath; dead and in the air selected Fall.
    block().grounding.flags |= EnemyGrounding::kFlagOnGround;
    Advance(1.0f);
    Frame();
    EXPECT_STREQ(Pending(), "LandDeath");
}

TEST_F(JumpStates, LandingAimsAtTheLastPointForALinkJustBeforeTheEnd) {
    // Route: take-off, landing (where the enemy stands), and nothing after:
    // start index 0 = count - 2, so the target is the last point, not the
    // slot after it.
    RoutePointBuffer route;
    // The count covers slots 0 and 1 only. Slot 2 is filled on purpose, so that reading one past
    // the end gives a believable but wrong target 5000 units away.
    route.count = 2;
    route.points[0] = Vector3(enemy.instance->position.x - 300.0f, enemy.instance->position.y, 0.0f);
    route.points[1] = enemy.instance->position;
    route.points[2] = Vector3(enemy.instance->position.x + 5000.0f, 0.0f, 0.0f);   // stale
    route.kinds[0] = route.kinds[1] = 2;
    route.normals[0] = route.normals[1] = route.normals[2] = qel::kWorldUp;
    block().routing.SetRoute(route, 20.0f);
    // Written once more into the stored route, so the stale slot is there whether or not SetRoute
    // keeps points beyond the count.
    block().routing.route.points[2] = route.points[2];
    // The landing field is a 32-bit arena offset, not a pointer. It is aimed at the entry's own
    // take-off animation, which is why the request is expected to hold kOnce.
    def.Def().jumpUp.landing = qel::Ref32<const uint8_t>::FromOffset(qel::ArenaOffsetOf(&def.Def().jumpUp.takeOff));
    // The data is built by hand and passed straight to the preparing function, so no state has to
    // run and the enemy stays at the landing.
    EnemyJumpData data{};
    data.jump = Link(route.points[1]);
    data.jump.linkStart = route.points[0];
    data.jump.linkEnd = Vector3(route.points[1].x, route.points[1].y, route.points[1].z + 0.5f);
    EnemyJumpAnimRequest request;
    EXPECT_TRUE(ENEMY_PrepareJumpAnim(request, enemy.instance, data, false, false, true));
    EXPECT_EQ(request.anim, kOnce);
    ASSERT_TRUE(request.alignment.active) << "the enemy stands on its target";
    EXPECT_FLOAT_EQ(request.alignment.position.x, route.points[1].x);
    EXPECT_EQ(request.alignment.mode, 3);
}

TEST_F(JumpStates, AnotherJumpLinkAheadStartsTheNextJump) {
    // Two links one after the other: the enemy landed at the first's end,
    // the second starts 20 further on.
    const Vector3 p = enemy.instance->position;
    RoutePointBuffer route;
    // The links run from point 0 to 1 and from point 2 to 3, with a walk of 20 between them and a
    // last point behind.
    route.count = 5;
    route.points[0] = Vector3(p.x, p.y + 300.0f, 0.0f);
    route.points[1] = p;
    route.points[2] = Vector3(p.x, p.y - 20.0f, 0.0f);
    route.points[3] = Vector3(p.x, p.y - 320.0f, 100.0f);
    route.points[4] = Vector3(p.x, p.y - 600.0f, 100.0f);
    route.kinds[0] = route.kinds[1] = route.kinds[2] = route.kinds[3] = 2;
    for (Vector3& n : route.normals) n = qel::kWorldUp;
    block().routing.SetRoute(route, 20.0f);
    EnemyMoveSpecialMoveSwitchData jump = Link(p);
    // Link() starts the jump at the enemy, which is already at its end; moving the start back to
    // the first point gives the link its real length of 300.
    jump.linkStart = route.points[0];
    jump.fromState = 1;
    // The enemy stands on the landing already: the flight lands at once.
    ASSERT_TRUE(RequestWith("JumpStart", jump));
    Frame();
    Message(21);
    Advance(1.0f);
    Frame();
    // The frame before ran the flight and queued the landing; this one makes the landing current.
    Frame();
    ASSERT_STREQ(Current(), "JumpLand");
    EXPECT_EQ(block().jumpLanded, 1);
    // Ends the landing's animation, which is when the state looks for a further link on the route.
    Message(21);
    const std::string next = Pending();
    // Either state is accepted, because the next jump may begin with an alignment.
    EXPECT_TRUE(next == "JumpStart" || next == "JumpAlign") << next;
    // Point 2 is where the second link starts: the cursor has to move on from the first link's
    // end, or the same jump could be chosen again.
    EXPECT_EQ(block().routing.cursor.target, 2) << "past the first link";
}

TEST_F(JumpStates, JumpOverEndsOnItsAnimationOrAtItsTime) {
    EnemyJumpOverJumpSwitchData payload{};
    payload.anim = &kOnce;
    // The sentinel is -1, so it must not be compared with the elapsed time as an ordinary
    // duration: every time would already be past it.
    payload.duration = EnemyJumpOverJumpSwitchData::kUntilAnimEnds;
    ASSERT_TRUE(RequestWith("JumpOverJump", payload));
    Frame();
    Advance(100.0f);
    Frame();
    EXPECT_FALSE(Ended()) << "-1 waits for the animation";
    EXPECT_FALSE(Released());
    Message(21);
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(Released());

    // Idle in between makes the second jump over a new entry with its own time, not a continuation
    // of the one that ended.
    ASSERT_TRUE(Request("Idle"));
    Frame();
    payload.duration = 5;
    ASSERT_TRUE(RequestWith("JumpOverJump", payload));
    Frame();
    EXPECT_EQ(Played(), kOnce);
    Advance(4.0f);
    Frame();
    EXPECT_FALSE(Ended());
    // 4 + 1 reaches the duration of 5 exactly, so the bound is inclusive.
    Advance(1.0f);
    Frame();
    EXPECT_TRUE(Ended()) << "ends at its time while its animation still plays";
}

TEST_F(JumpStates, JumpOverDriftsOnlyInsideItsWindow) {
    EnemyJumpOverJumpSwitchData payload{};
    // The duration of 20 is longer than the 8 frames run below, so the state's end cannot be what
    // stops the drift.
    payload.duration = 20;
    payload.driftEnabled = 1;
    payload.driftVelocity = Vector3(2.0f, 0.0f, 0.0f);
    payload.driftStartDelay = 2.0f;
    payload.driftEndDelay = 4.0f;
    ASSERT_TRUE(RequestWith("JumpOverJump", payload));
    Frame();
    // Read after the entering frame, so whatever entering does to the position is not counted as
    // drift.
    const float x0 = enemy.instance->position.x;
    for (int32_t i = 0; i < 8; ++i) {
        Advance(1.0f);
        Frame();
    }
    const float drifted = enemy.instance->position.x - x0;
    EXPECT_GT(drifted, 0.0f);
    // Speed 2 over at most three frames (2, 3 and 4) gives 6; drifting through all 8 frames would
    // give 16 and fail.
    EXPECT_LE(drifted, 2.0f * 3.0f + 1e-3f) << "at most the frames from 2 to 4";
}

}  // namespace

namespace {

// The fall data's two damage blocks: rising {5, 9, 7}, otherwise {50, 90, 70},
// each pair's type its amount + 1; -1 makes a pair do nothing.
std::vector<uint8_t> FallBlocks(float firstRising) {
    // The layout is fixed by offset: three pairs from +24 and three from +48, each a 4-byte float
    // amount followed by a 4-byte integer type. The rest stays zero.
    std::vector<uint8_t> data(144, 0);
    auto put = [&](size_t at, float amount) {
        // The type follows from the amount: 5 is stored with type 6, and -1 with type 0.
        const int32_t type = static_cast<int32_t>(amount) + 1;
        std::memcpy(data.data() + at, &amount, 4);
        std::memcpy(data.data() + at + 4, &type, 4);
    };
    put(24, firstRising), put(32, 9.0f), put(40, 7.0f);
    put(48, 50.0f), put(56, 90.0f), put(64, 70.0f);
    return data;
}

TEST_F(JumpStates, JumpHitsDamageByDirectionAndVictimKind) {
    Instance* victim = INSTANCE_Alloc();
    INSTANCE_CreateHealthComponentWith(victim, 200, 200);
    // Only z differs in a way that matters for rising: low to high climbs 100, and the same pair
    // swapped falls 100.
    const Vector3 low(0.0f, 0.0f, 0.0f), high(0.0f, 300.0f, 100.0f);
    struct Case {
        float firstRising;
        uint32_t victimFlags;
        Vector3 takeOff, landing;
        int32_t lost;
    };
    const Case cases[] = {
        {5.0f, 0x8, low, high, 5},     // rising, flagged: the first pair of +24
        {5.0f, 0x8, high, low, 50},    // falling: the first pair of +48
        {5.0f, 0x0, low, high, 0},     // neither flagged nor of a class that takes hits
        {-1.0f, 0x8, low, high, 0},    // a negative amount does nothing
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> fall = FallBlocks(c.firstRising);
        // Refilled before each hit, so `lost` measures one case alone.
        victim->health->m_health = 200;
        victim->flags = c.victimFlags;
        ENEMY_JumpHitDamageWith(enemy.instance, fall.data(), nullptr, 0, victim, c.takeOff, c.landing);
        EXPECT_EQ(200 - victim->health->m_health, c.lost) << c.firstRising << " " << c.victimFlags;
    }
    // The victim still has the flags of the last case, with which a hit can count, and full health
    // because that case took nothing. Only the missing fall data can explain an unchanged value.
    ENEMY_JumpHitDamageWith(enemy.instance, nullptr, nullptr, 0, victim, low, high);
    EXPECT_EQ(victim->health->m_health, 200) << "no fall data: no damage";
    INSTANCE_DestroyHealthComponent(victim);
    INSTANCE_ReturnToPool(victim);
}

}  // namespace

#include "data/objects/object_data.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "ai/state/enemy_ballistic.h"
#include "data/objects/object_tracker.h"

namespace {

// The landing event: a falling enemy with a live linked instance over a body
// of family 33 runs the linked data's event once, however often it probes.
TEST_F(JumpStates, TheLandingEventRunsOncePerFlight) {
    MultibodySystemImpl& world = GetMultibodySystem();
    world.Reset();
    // What it lands on: a box of a family-33 instance, its top 50 above the
    // feet (the probe runs from 316.05 above down by as much at this speed).
    ObjectData landingData;
    landingData.familyId = 33;
    Instance* ground = INSTANCE_Alloc();
    ground->objectData = &landingData;
    GeometryOwner owner;
    owner.owner = ground;
    Geometry* box = world.CreateGeometry();
    const Vector3 at = enemy.instance->position;
    box->InitBox(Vector3(200.0f, 200.0f, 40.0f), Vector3(at.x, at.y, at.z + 30.0f));
    // The probe gets from the box to the instance, and so to its family, through this record. It
    // is a local, so the box has to be destroyed before the test returns.
    box->SetUserData(&owner);
    // The linked instance's data: event 7 at +28, inside its object's
    // loaded section.
    uint8_t linkedData[64] = {};
    linkedData[28] = 7;
    ObjectTrackerEntry linkedObject;
    linkedObject.objectData = linkedData;
    linkedObject.dataSize = sizeof linkedData;
    Instance* linked = INSTANCE_Alloc();
    linked->objectData = linkedData;
    linked->object = &linkedObject;
    if (linked->serial == 0) linked->serial = 1;
    block().linkedInstance.Set(linked);
    // The probe works only on the way down, so the vertical velocity must be negative before the
    // first call.
    enemy.instance->motion[kInstanceMotionVelocity + 2] = -200.0f;
    INSTANCE_ClearEventLog();
    uint8_t done = 0;
    ENEMY_LandingEventProbe(enemy.instance, 316.05f, 237.038f, done);
    EXPECT_EQ(done, 1);
    const int32_t calls = INSTANCE_GetEventLog().count;
    // One run may log more than one call, so the number is kept and compared later instead of
    // being expected to be 1.
    EXPECT_GE(calls, 1);
    ENEMY_LandingEventProbe(enemy.instance, 316.05f, 237.038f, done);
    EXPECT_EQ(INSTANCE_GetEventLog().count, calls) << "the flag holds it to once";
    // Rising: no probe at all.
    uint8_t rising = 0;
    enemy.instance->motion[kInstanceMotionVelocity + 2] = 5.0f;
    ENEMY_LandingEventProbe(enemy.instance, 316.05f, 237.038f, rising);
    EXPECT_EQ(rising, 0);
    block().linkedInstance.Set(nullptr);
    world.DestroyGeometry(box);
    world.Reset();
    // The tracker entry is a local, so the pooled instance must not keep pointing to it.
    linked->object = nullptr;
    INSTANCE_ReturnToPool(linked);
    INSTANCE_ReturnToPool(ground);
}

}  // namespace
