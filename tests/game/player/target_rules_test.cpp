// The point rules candidates are filtered and ordered by, and the player's
// aim direction on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/camera_view.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/player/target_rules.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "../../support/test_players.h"

namespace {

// Stands for an ordinary candidate: it answers 0 to queries 353, 354 and 396, so a rule built on
// one of those finds nothing and its "not flagged" case fails.
uintptr_t Plain(Instance*, int32_t query) { return query == 30 ? 100 : 0; }
// Answers the queries that Plain leaves at 0. Its 5 to query 354 outranks Plain's 0 under kind 10,
// and its nonzero 353 and 396 let kinds 8 and 14 pass.
uintptr_t Flagged(Instance*, int32_t query) {
    return query == 353 ? 1 : (query == 396 ? 7 : (query == 354 ? 5 : (query == 30 ? 100 : 0)));
}

// Gives each test one player, that player's point list 0 and two candidates, a and b, wrapped in
// the nodes na and nb. The tests move a and b or swap their query handlers, then ask a rule about
// the nodes. Globals such as the game clock, the tuning value and the default camera are not
// covered by TearDown, so a test that changes them puts them back itself.
class TargetRules : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        self = player->m_instance;
        savedPosition = self->position;
        savedRotation = self->rotation;
        savedSerial = self->serial;
        self->serial = 99;   // live, so handles to the player's instance hold
        savedHooks = RENDER_GetViewHooks();
        list = &player->m_pointLists->lists[0];
        // With the aim origin at zero a candidate's position is also its offset from the origin,
        // so the tables can write distances directly: a at (9.9, 0, 0) is 9.9 away.
        list->work.origin = qel::Vector3(0.0f, 0.0f, 0.0f);
        list->work.heading = 0.0f;
        uint32_t serial = 200;
        for (Instance* i : {&a, &b}) {
            // Gives a 201 and b 202, distinct from each other and from the player's 99. The
            // serials are in place before the handles are set below.
            i->serial = ++serial;
            i->queryHandler = &Plain;
        }
        na.point.handle.Set(&a);
        // With this value the measures follow the instance's own position, so a test places a
        // candidate just by writing a.position.
        na.point.value = -1;
        nb.point.handle.Set(&b);
        nb.point.value = -1;
    }
    void TearDown() override {
        // Written back through self before Destroy, while the player that owns the pointer still
        // exists.
        self->position = savedPosition;
        self->rotation = savedRotation;
        self->serial = savedSerial;
        // The view hooks are global, so restoring them here lets a test install its own without
        // undoing them.
        RENDER_SetViewHooks(savedHooks);
        PlayerManager::Destroy();
        INSTANCE_InitPool();
    }
    // Runs a single rule as a list of one, so a result can be put down to that rule alone. A null
    // node is passed through as it is, which the kind 15 test relies on.
    bool Passes(const PointRule& rule, const PlayerPointNode* node) {
        return TARGET_PassesRules(*list, &rule, 1, player, node, 0);
    }

    Player* player = nullptr;
    Instance* self = nullptr;
    PlayerPointList* list = nullptr;
    Instance a, b;
    // Declared after a and b, so the nodes are destroyed before the instances their handles name.
    PlayerPointNode na, nb;
    qel::Vector3 savedPosition, savedRotation;
    uint32_t savedSerial = 0;
    RenderViewHooks savedHooks;
};

TEST_F(TargetRules, FiltersCompareTheMeasureWithTheLimitByTheirFlag) {
    struct Case {
        const char* what;
        // Reads as kind, flag, limit, axis. Flag 1 means at most the limit, flag 0 at least. For
        // kind 4 a candidate at (5, 5, 0) is 45 degrees off the axis (0, 1, 0), so it passes a
        // limit of 50 and fails 40. Height counts without its sign: -50 fails "at most 10", which
        // a signed comparison would let through.
        PointRule rule;
        qel::Vector3 at;
        bool passes;
    } cases[] = {
        {"distance 9.9, at most 10", {1, 1, 10.0f, {}}, {9.9f, 0.0f, 0.0f}, true},
        {"distance 9.9, at least 10", {1, 0, 10.0f, {}}, {9.9f, 0.0f, 0.0f}, false},
        {"distance 10.1, at most 10", {1, 1, 10.0f, {}}, {0.0f, 10.1f, 0.0f}, false},
        {"distance 10.1, at least 10", {1, 0, 10.0f, {}}, {0.0f, 10.1f, 0.0f}, true},
        {"horizontal 6 under a height of 50, at most 10", {2, 1, 10.0f, {}}, {6.0f, 0.0f, 50.0f}, true},
        {"height 50, at most 10", {3, 1, 10.0f, {}}, {0.0f, 0.0f, -50.0f}, false},
        {"45 degrees off the axis, within 50", {4, 1, 50.0f, {0.0f, 1.0f, 0.0f}}, {5.0f, 5.0f, 0.0f}, true},
        {"45 degrees off the axis, within 40", {4, 1, 40.0f, {0.0f, 1.0f, 0.0f}}, {5.0f, 5.0f, 0.0f}, false},
        {"straight above: no horizontal angle", {5, 1, 1.0f, {0.0f, 1.0f, 0.0f}}, {0.0f, 0.0f, 30.0f}, true},
        {"30 degrees of elevation, within 20", {6, 1, 20.0f, {0.0f, 1.0f, 0.0f}},
         {0.0f, 10.0f, 10.0f * std::tan(30.0f * 3.14159265f / 180.0f)}, false},
        {"never", {9, 0, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"never, even at the origin", {9, 1, 1000.0f, {}}, {0.0f, 0.0f, 0.0f}, false},
        {"kind 0", {0, 1, 1000.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"kind 20", {20, 1, 1000.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"kind -1", {-1, 0, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"not flagged (query 353)", {8, 0, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"not marked (query 396)", {14, 0, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"not a player", {18, 0, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"ordering-only kind 10", {10, 1, 0.0f, {}}, {1.0f, 0.0f, 0.0f}, true},
        {"no weapon in hand", {12, 1, 1000.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"not the current target", {13, 1, 1000.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
        {"no point chosen in list 0 to aim along", {16, 1, 180.0f, {}}, {1.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        a.position = c.at;
        EXPECT_EQ(Passes(c.rule, &na), c.passes) << c.what;
    }
    // The query kinds pass for candidates that answer.
    a.queryHandler = &Flagged;
    // The same two rules failed in the table with a at this very position, so only the changed
    // answers can make them pass.
    EXPECT_TRUE(Passes(PointRule{8, 0, 0.0f, {}}, &na));
    EXPECT_TRUE(Passes(PointRule{14, 0, 0.0f, {}}, &na));
    // Every rule must pass; none passes everything, the first candidate first.
    const PointRule both[] = {{1, 1, 10.0f, {}}, {9, 0, 0.0f, {}}};
    // a still stands at (1, 0, 0) from the last table row: distance 1 passes the first rule and
    // kind 9 rejects it. With a count of 1 the second rule is not looked at.
    EXPECT_FALSE(TARGET_PassesRules(*list, both, 2, player, &na, 0));
    EXPECT_TRUE(TARGET_PassesRules(*list, both, 1, player, &na, 0));
    EXPECT_TRUE(TARGET_PassesRules(*list, nullptr, 0, player, &na, 0));
    const PlayerPointNode* candidates[] = {&na, &nb};
    EXPECT_EQ(TARGET_FirstPassing(player, *list, nullptr, 0, candidates, 2), 0);
    // The result is an index into the candidates, and the candidate count, here 2, means none
    // passed. The pointer both + 1 starts the list at the kind 9 rule.
    EXPECT_EQ(TARGET_FirstPassing(player, *list, both + 1, 1, candidates, 2), 2) << "kind 9: none";
}

// Direction to a point at the origin has zero length, and normalising it would divide 0 by 0.
// Comparisons with a NaN are false, so a filter that rejects on "past the limit" would reject
// nothing; the angle has to come out as 0 instead.
TEST_F(TargetRules, ACandidateAtTheAimOriginHasNoAngleRatherThanANaNThatPassesEverything) {
    a.position = list->work.origin;
    for (int16_t kind : {4, 5, 6}) {
        // An angle of 0 is within 10 degrees and not at least 10 degrees; a
        // NaN would have passed both.
        EXPECT_TRUE(Passes(PointRule{kind, 1, 10.0f, {0.0f, 1.0f, 0.0f}}, &na)) << kind;
        EXPECT_FALSE(Passes(PointRule{kind, 0, 10.0f, {0.0f, 1.0f, 0.0f}}, &na)) << kind;
    }
}

// Each pair is offered in both orders. A real preference names the same node twice, while a tie
// names whichever came first, &na and then &nb. Here flag 0 prefers the smaller measure and flag 1
// the larger: with a at 30 and b at 10, "nearer" gives b and "farther" gives a.
TEST_F(TargetRules, OrderingsPreferTheSmallerOrLargerMeasureAndTheFirstOnTies) {
    a.position = qel::Vector3(30.0f, 0.0f, 0.0f);
    b.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        PointRule rule;
        const PlayerPointNode* ab;   // preferred of (a, b)
        const PlayerPointNode* ba;   // preferred of (b, a)
    } cases[] = {
        {"nearer", {1, 0, 0.0f, {}}, &nb, &nb},
        {"farther", {1, 1, 0.0f, {}}, &na, &na},
        {"same height: the first", {3, 0, 0.0f, {}}, &na, &nb},
        {"never: equal", {9, 0, 0.0f, {}}, &na, &nb},
        {"kind 0: equal", {0, 0, 0.0f, {}}, &na, &nb},
        {"kind 25: equal", {25, 1, 0.0f, {}}, &na, &nb},
        {"neither a player: the first", {18, 0, 0.0f, {}}, &na, &nb},
        {"no point chosen to aim along: equal", {16, 0, 0.0f, {}}, &na, &nb},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, &c.rule), c.ab) << c.what;
        EXPECT_EQ(TARGET_PreferredOf(*list, player, &nb, &na, &c.rule), c.ba) << c.what;
    }
    // Without a rule there is nothing to compare, so the first candidate stays preferred.
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, nullptr), &na);
    // Kind 10 ranks by the answer to query 354, kind 8 flagged ones first.
    b.queryHandler = &Flagged;
    // a still answers 0 to both queries, so b wins with 5 against 0 on query 354 and with 1
    // against 0 on query 353.
    const PointRule rank{10, 1, 0.0f, {}}, flagged{8, 1, 0.0f, {}};
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, &rank), &nb);
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, &flagged), &nb);
    // Kind 19: the faster, the second on ties.
    const PointRule faster{19, 0, 0.0f, {}};
    // Only a moves at first, so it wins from either place. Once b has 5 as well, the second
    // argument wins, the opposite of how the other kinds settle a tie.
    a.motion[kInstanceMotionVelocity] = 5.0f;
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, &faster), &na);
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &nb, &na, &faster), &na);
    b.motion[kInstanceMotionVelocity] = 5.0f;
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &nb, &faster), &nb);
    // Kind 18: a player over another candidate; the player passes the filter.
    PlayerPointNode ns;
    // The player's own instance serves as the candidate that is a player; its handle holds because
    // SetUp gave it a live serial.
    ns.point.handle.Set(self);
    ns.point.value = -1;
    const PointRule players{18, 0, 0.0f, {}};
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &na, &ns, &players), &ns);
    EXPECT_EQ(TARGET_PreferredOf(*list, player, &ns, &na, &players), &ns);
    EXPECT_TRUE(Passes(players, &ns));
}

// The expected direction is worked out independently: project the aim origin and the point one
// forward step behind it, then normalise the screen offset from the first to the second. Several
// yaws are tried so that a fixed direction can't match by chance.
TEST_F(TargetRules, WithBothSticksInTheDeadZoneTheAimDirectionFollowsTheFacing) {
    // A view that projects: the identity view matrix and a scale of 192.
    RenderViewHooks hooks = savedHooks;
    hooks.ratio192 = [](const Player*) { return 192.0f; };
    RENDER_SetViewHooks(hooks);
    self->position = qel::Vector3(0.0f, 0.0f, 200.0f);
    for (float yaw : {0.0f, 1.0f, 2.5f, -2.0f}) {
        self->rotation = qel::Vector3(0.0f, 0.0f, yaw);
        for (float stick : {0.0f, 0.15f}) {   // 0.15^2 is under the 0.04 dead zone
            // Only this axis is driven. 0.15 squared is 0.0225, below 0.04, so the result must not
            // differ from a stick at rest; the -0.8 further down squares to 0.64 and takes over.
            player->aimAxisY = stick;
            const qel::Vector3 origin = player->m_targeting->GetAimOrigin();
            const qel::Vector3 forward = PLAYER_ModelAxis(self, 1);
            const ViewScreenPoint o = ProjectWorldPointToScreen(self, origin);
            const ViewScreenPoint back = ProjectWorldPointToScreen(self, qel::Vector3DiffXYZ(origin, forward));
            const float ex = back.x - o.x, ey = back.y - o.y, len = std::sqrt(ex * ex + ey * ey);
            // Stops before the divisions by len below: if both points fell on one screen position
            // there would be no direction to compare with.
            ASSERT_GT(len, 0.0f) << yaw;
            qel::Vector3 out;
            PLAYER_GetScreenAimDirection(player, out);
            EXPECT_NEAR(out.x, ex / len, 1e-4f) << yaw << " " << stick;
            EXPECT_NEAR(out.y, ey / len, 1e-4f) << yaw << " " << stick;
            EXPECT_EQ(out.z, 0.0f);
        }
    }
    // Out of the dead zone the aim stick decides, normalised.
    player->aimAxisY = -0.8f;
    qel::Vector3 out;
    PLAYER_GetScreenAimDirection(player, out);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, -1.0f, 1e-6f);
    player->aimAxisY = 0.0f;
    // out still holds (0, -1) from the call before, so the zeros below show that a null player
    // clears the output and doesn't leave it untouched.
    PLAYER_GetScreenAimDirection(nullptr, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}


// The limit counts frames, and the time it allows grows with frameTime. At 1.0 three frames allow
// just under 100 ms, so an age of 99 passes and 100 does not; at 2.0 they allow nearly 200 ms and
// the same age of 100 passes again.
TEST_F(TargetRules, Kind13PassesTheCurrentTargetOnlyWhileItIsYoungerThanTheLimit) {
    // The game clock is global and outlives the fixture, so both values are saved here and put
    // back at the end.
    const uint32_t savedMs = gGT.gameplayTimeMs;
    const float savedFrame = gGT.frameTime;
    PlayerTargeting* t = player->m_targeting;
    ASSERT_NE(t, nullptr);
    gGT.frameTime = 1.0f;
    gGT.gameplayTimeMs = 1000;
    t->currentTarget.Set(&a);
    const PointRule young{13, 0, 3.0f, {}};   // three frames: just under 100 ms
    struct Step {
        uint32_t ms;
        float frameTime;
        // Expected results for na and nb; inside this struct the names hide the fixture's
        // instances. b is never the current target in these steps, so it fails at every age.
        bool a, b;
    } steps[] = {
        {1000, 1.0f, true, false},    // chosen now
        {1099, 1.0f, true, false},
        {1100, 1.0f, false, false},   // 100 ms: too old
        {1100, 2.0f, true, false},    // frames twice as long
    };
    for (const Step& s : steps) {
        gGT.gameplayTimeMs = s.ms;
        gGT.frameTime = s.frameTime;
        EXPECT_EQ(Passes(young, &na), s.a) << s.ms << " " << s.frameTime;
        EXPECT_EQ(Passes(young, &nb), s.b) << s.ms << " " << s.frameTime;
    }
    // A new current target is young again; the old one no longer passes.
    gGT.frameTime = 1.0f;
    t->currentTarget.Set(&b);
    // Called after the handle changes and while the clock still reads 1100, so at 1150 b is 50 ms
    // old and within the limit.
    t->NoteCurrentTarget();
    gGT.gameplayTimeMs = 1150;
    EXPECT_TRUE(Passes(young, &nb));
    EXPECT_FALSE(Passes(young, &na));
    // Leaves the player with no handle to b, which goes away with the fixture.
    t->currentTarget = qel::InstanceHandle{};
    gGT.gameplayTimeMs = savedMs;
    gGT.frameTime = savedFrame;
}

// Distance is taken from the grapple at x = 100, not from the player or the aim origin, and the
// limit comes from the tuning global; the rule's own limit stays 0. So 450 is 350 away and passes,
// 500 is exactly 400 and still passes, and 520 is 420 away and fails.
TEST_F(TargetRules, Kind15KeepsCandidatesWithinTheRopesLengthOfTheHeldGrapple) {
    // The handler below is a plain function pointer, so its lambda can't capture; what it reads
    // must have static storage, as this and the holding switch do.
    static Instance grapple;
    grapple.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    static bool holding = true;
    const InstanceQueryHandler savedHandler = self->queryHandler;
    self->queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        // The held grapple travels as a pointer inside the integer answer, and 0 means none is
        // held.
        if (query == 382) return holding ? reinterpret_cast<uintptr_t>(&grapple) : 0;
        return query == 30 ? 100 : 0;
    };
    const float savedGlobal = gTuningFloatGlobal;
    gTuningFloatGlobal = 400.0f;   // the rope's length
    const PointRule reach{15, 0, 0.0f, {}};
    struct Case {
        qel::Vector3 at;
        bool holds, passes;
        const char* why;
    } cases[] = {
        {qel::Vector3(450, 0, 0), true, true, "350 from the grapple"},
        {qel::Vector3(500, 0, 0), true, true, "exactly the rope's length"},
        {qel::Vector3(520, 0, 0), true, false, "past it"},
        {qel::Vector3(-250, 0, 0), true, true, "350 behind the grapple: the length has no side"},
        {qel::Vector3(150, 0, 0), false, false, "no grapple held"},
    };
    for (const Case& c : cases) {
        a.position = c.at;
        holding = c.holds;
        EXPECT_EQ(Passes(reach, &na), c.passes) << c.why;
    }
    // The last row let go of the grapple. It is held again so that the two failures below come
    // from the missing candidate alone.
    holding = true;
    EXPECT_FALSE(Passes(reach, nullptr)) << "no candidate";
    PlayerPointNode gone;
    EXPECT_FALSE(Passes(reach, &gone)) << "a candidate whose instance is gone";
    gTuningFloatGlobal = savedGlobal;
    self->queryHandler = savedHandler;
}

TEST_F(TargetRules, Kinds11And12MeasureAgainstTheCurrentWeaponsRange) {
    static ItemUseData use;
    // The data is static because the weapon's handler can't capture it, so it would carry over if
    // the test ran again; start from defaults each time.
    use = ItemUseData{};
    use.farRange = 100.0f;
    static uintptr_t rangeMode = 1;
    Instance weapon;
    weapon.serial = 77;
    weapon.queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&use);
        return query == 58 ? rangeMode : 0;
    };
    Inventory* inventory = player->m_inventory;
    PlayerTargeting* t = player->m_targeting;
    ASSERT_NE(inventory, nullptr);
    ASSERT_NE(t, nullptr);
    ItemEntry entry;
    entry.first.Set(&weapon);
    // Emptied first so that index 0 is certain to be this weapon. The list, its current index and
    // inUseList together make it the weapon in use.
    inventory->lists[2].entries.Clear();
    inventory->lists[2].entries.Append(entry);
    inventory->lists[2].current = 0;
    const int32_t savedInUse = inventory->inUseList;
    inventory->inUseList = 2;
    const PointRule weapon11{11, 0, 0.0f, {}}, weapon12{12, 0, 0.0f, {}};
    // No weapon in hand (targeting bit 4 clear): both fail.
    a.position = qel::Vector3(5.0f, 0.0f, 0.0f);
    // The weapon is already in the inventory here and 5 is well within range, so the clear flag is
    // what makes both rules fail.
    EXPECT_FALSE(Passes(weapon11, &na));
    EXPECT_FALSE(Passes(weapon12, &na));
    t->SetFlag(4, true);
    struct Case {
        float x;
        uintptr_t mode;
        // Only kind 11 depends on the mode: at a distance of 5 with mode 0 it fails while kind 12
        // passes, since 25 is within 10000. In mode 2 kind 11 passes even at 500, where kind 12
        // sees 250000 against 10000 and fails.
        bool passes11, passes12;
        const char* why;
    } cases[] = {
        // Kind 11 compares the squared distance with the range itself; 12
        // with the range squared.
        {9.0f, 1, true, true, "81 within 100 and within 10000"},
        {10.0f, 1, true, true, "exactly 100: both hold"},
        {11.0f, 1, false, true, "121 past the range value, inside its square"},
        {101.0f, 1, false, false, "past both"},
        {500.0f, 2, true, false, "mode 2: kind 11 passes at any distance"},
        {5.0f, 0, false, true, "another mode: kind 11 fails"},
    };
    for (const Case& c : cases) {
        a.position = qel::Vector3(c.x, 0.0f, 0.0f);
        rangeMode = c.mode;
        EXPECT_EQ(Passes(weapon11, &na), c.passes11) << c.why;
        EXPECT_EQ(Passes(weapon12, &na), c.passes12) << c.why;
    }
    t->SetFlag(4, false);
    inventory->inUseList = savedInUse;
    // The entry's handle names the local weapon, so it is taken out before that instance goes out
    // of scope.
    inventory->lists[2].entries.Clear();
}

// A character of a single bone aims from where it stands: its bone buffers
// hold no second bone, in either buffer.
TEST_F(TargetRules, ASingleBoneCharacterAimsFromItsPosition) {
    qel::Matrix4 block[4];
    for (qel::Matrix4& m : block) qel::Matrix4SetIdentity(m);
    Instance lone;
    lone.position = qel::Vector3(5.0f, 6.0f, 7.0f);
    lone.boneCountOverride = 1;
    // Points at the last matrix of the block, so reading a second bone from here would run past
    // the array. The aim origin must fall back to the position instead.
    lone.boneMatrices = &block[3];   // the second buffer's one bone: nothing after it
    PlayerTargeting targeting(nullptr, &lone);
    const qel::Vector3 origin = targeting.GetAimOrigin();
    EXPECT_EQ(origin.x, 5.0f);
    EXPECT_EQ(origin.z, 7.0f);
    // Lets go of the stack array before lone is destroyed.
    lone.boneMatrices = nullptr;
}

// The angle is measured from the camera's own position, not the list's aim origin. From (5, 0, 0)
// the point (105, 100, 0) lies at (100, 100, 0), 45 degrees off +y, so a limit of 44 rejects it
// and 46 accepts it; the point behind is at 180, past 170.
TEST_F(TargetRules, Kind7MeasuresTheAngleOffTheCamerasForwardAxis) {
    qel::Matrix4 camera = qel::kMatrix4Identity;   // 5 along x, looking along +y
    camera.m[3][0] = 5.0f;
    SetDefaultCameraTransform(camera);
    struct Case {
        qel::Vector3 at;
        float limit;
        bool passes;
    } cases[] = {
        {{5.0f, 100.0f, 0.0f}, 1.0f, true},     // straight ahead
        {{105.0f, 100.0f, 0.0f}, 44.0f, false}, // 45 degrees off
        {{105.0f, 100.0f, 0.0f}, 46.0f, true},
        {{5.0f, -100.0f, 0.0f}, 170.0f, false}, // behind
    };
    for (const Case& c : cases) {
        a.position = c.at;
        EXPECT_EQ(Passes(PointRule{7, 1, c.limit, {}}, &na), c.passes) << c.at.x << " " << c.at.y << " " << c.limit;
    }
    // The default camera is global and TearDown doesn't touch it, so later tests would otherwise
    // look from x = 5.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
}

// Two candidates that differ from Plain only in query 404, the size that widens the kind 17 limit.
uintptr_t ApparentSize50(Instance*, int32_t query) { return query == 404 ? 50 : (query == 30 ? 100 : 0); }
uintptr_t ApparentSizeHuge(Instance*, int32_t query) { return query == 404 ? 1000 : (query == 30 ? 100 : 0); }

// Aim origin and candidates share z = 100, so they differ only across the view. The candidate at x
// = 50 is 90 degrees off the aim and 50 from the origin: a size of 50 turns a limit of 40 into 85,
// which fails, and 50 into 95, which passes. A size of 1000 is past 8 * 50 = 400, so even a limit
// of 0 becomes 180.
TEST_F(TargetRules, Kind17MeasuresTheScreenAngleFromTheAimDirectionWidenedByTheApparentSize) {
    RenderViewHooks hooks = savedHooks;
    hooks.ratio192 = [](const Player*) { return 192.0f; };
    RENDER_SetViewHooks(hooks);
    list->work.origin = qel::Vector3(0.0f, 0.0f, 100.0f);
    player->aimAxisY = -0.8f;   // the aim direction: straight along the screen's y
    // Along the aim direction one way or the other: 0 or 180 degrees.
    int32_t passing = 0;
    // Counting the passes checks that exactly one side lies ahead without fixing which way world y
    // runs on the screen.
    for (float y : {50.0f, -50.0f}) {
        a.position = qel::Vector3(0.0f, y, 100.0f);
        passing += Passes(PointRule{17, 1, 10.0f, {}}, &na) ? 1 : 0;
    }
    EXPECT_EQ(passing, 1) << "one lies ahead of the aim on the screen, the other behind it";
    // Across the aim direction: 90 degrees.
    a.position = qel::Vector3(50.0f, 0.0f, 100.0f);
    struct Case {
        InstanceQueryHandler answer;
        float limit;
        bool passes;
    } cases[] = {
        {&Plain, 80.0f, false}, {&Plain, 100.0f, true},
        {&ApparentSize50, 40.0f, false},      // widened by atan(50 / 50) = 45: 85
        {&ApparentSize50, 50.0f, true},       // 95
        {&ApparentSizeHuge, 0.0f, true},      // a size past 8 distances widens by 180
    };
    for (const Case& c : cases) {
        a.queryHandler = c.answer;
        EXPECT_EQ(Passes(PointRule{17, 1, c.limit, {}}, &na), c.passes) << c.limit;
    }
    a.queryHandler = &Plain;
    player->aimAxisY = 0.0f;
}

}  // namespace
