// The rules a jump's landings are checked by, their defaults and the
// reference points they read.
#include "game/traversal/jump_target_search_fixture.h"

#include "game/traversal/jump_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_attach_entry.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"

// The defaults a gathered candidate gives rules without a value of their
// own: the descriptor's reach (else the object data's) and the jump's time
// limit; a rule of the distance test without its value then passes a
// landing within that reach.
TEST_F(JumpTargetSearch, GatheredCandidatesCarryTheJumpsReachAndTimeLimitAsTheirRuleDefaults) {
    AddBar(500.0f);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->jumpReach = 700.0f;
    struct Case {
        float descriptorReach, reach;
        bool lands;
    } cases[] = {{0.0f, 700.0f, true}, {400.0f, 400.0f, false}};
    for (const Case& k : cases) {
        Descriptor()->reach = k.descriptorReach;
        Validate(0, 0);   // the instance's distance to the landing (about 504) under the default
        auto* rule = const_cast<JumpRule*>(Descriptor()->validators.Get()->rules.Get());
        rule->pointA = 0;
        rule->pointB = 4;
        rule->x = 1e9f;   // ignored without flag bit 0
        player->m_jumpTarget.Init(instance);
        JUMP_SearchTargets(player, player->m_jumpTarget, kJump);
        EXPECT_EQ(player->m_jumpTarget.item != nullptr, k.lands) << k.reach;
    }
    Descriptor()->validators = decltype(Descriptor()->validators)();
    Descriptor()->reach = 0.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    ASSERT_GT(JUMP_SearchCandidates().Count(), 0);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].distanceDefault, 700.0f);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].timeDefault, 20.0f);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].approachDefault, kJumpAnyApproachDegrees);
    data->jumpReach = 0.0f;
}

TEST_F(JumpTargetSearch, OnlyCandidatesTheValidatorsPassAreScoredAndTheirTagsReachTheRecord) {
    MarkupItem* bar = AddBar(500.0f);
    // Type 8 always fails (a free jump into nothing); negated it passes.
    Validate(8, 0);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(JUMP_SearchCandidates().Count(), 0);
    EXPECT_EQ(JUMP_SearchScores().Count(), 0);

    Validate(8, kJumpRuleNegate);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    EXPECT_EQ(player->m_jumpTarget.tags, 1u << 3);
    EXPECT_EQ(JUMP_SearchCandidates().Count(), JUMP_SearchScores().Count());
}

TEST_F(JumpTargetSearch, RulesOnPlanesFallHeightsAndPlayersAndTheReferencePointsTheyRead) {
    MarkupItem* bar = AddBar(500.0f);
    bar->shape->centre[0] = 5.0f;
    bar->shape->centre[1] = 6.0f;
    bar->shape->centre[2] = 7.0f;
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    query.launchYaw = 1.0f;
    auto rule = [](int32_t type, int32_t a, int32_t b, float x) {
        JumpRule r{};
        r.type = type;
        r.pointA = a;
        r.pointB = b;
        r.x = x;
        r.flags = kJumpRuleActive | kJumpRuleUseX;
        return r;
    };
    constexpr int32_t kGiven = 5, kUp = 38, kPoint = 4, kInstance = 0;
    const Vector3 given(0, 5, 1);   // steep against up, straight up once the forward part is gone
    EXPECT_FALSE(JumpRule_Test(rule(7, kGiven, kUp, 10.0f), c, search, given));
    EXPECT_TRUE(JumpRule_Test(rule(26, kGiven, kUp, 10.0f), c, search, given));
    // The fall-damage threshold (none in this data: 0) bounds the drop.
    EXPECT_TRUE(JumpRule_Test(rule(27, kInstance, kPoint, 0.0f), c, search, given));
    EXPECT_FALSE(JumpRule_Test(rule(27, kPoint, kInstance, 0.0f), c, search, given));
    // The item rides on no player; on one whose flags hold something it does.
    EXPECT_FALSE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    manager->AddInstanceMarkup(instance, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1, 0xFFFFFFFFu);
    c.item = manager->FirstUsed();
    const uint32_t savedFlags = instance->flags;
    instance->flags |= kInstanceFlagPlayer;
    test_players::Place(0, instance);
    player->m_flags = 0;
    EXPECT_FALSE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    player->m_flags = 0x4;
    EXPECT_TRUE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    instance->flags = savedFlags;

    // B seen from A against the instance's yaw (2) or the query's facing (9).
    const float towardBar = qel::Vector3ToYaw(Vector3(1, 0, 0));
    instance->rotation.z = towardBar;
    query.facingHeading = towardBar + 0.5f;
    EXPECT_TRUE(JumpRule_Test(rule(2, kInstance, kPoint, 10.0f), c, search, given));
    EXPECT_FALSE(JumpRule_Test(rule(9, kInstance, kPoint, 10.0f), c, search, given));
    instance->rotation.z = towardBar - 0.5f;
    query.facingHeading = towardBar;
    EXPECT_FALSE(JumpRule_Test(rule(2, kInstance, kPoint, 10.0f), c, search, given));
    EXPECT_TRUE(JumpRule_Test(rule(9, kInstance, kPoint, 10.0f), c, search, given));
    instance->rotation.z = 0.0f;

    // The way from the reference point to the landing: whole (24), a unit
    // (23), and for no way the launch's heading (22).
    c.item = bar;
    Vector3 out;
    EXPECT_FLOAT_EQ(JUMP_GetReferencePoint(out, 24, c, search, given).x, 500.0f);
    EXPECT_FLOAT_EQ(out.z, 60.0f);
    JUMP_GetReferencePoint(out, 23, c, search, given);
    EXPECT_NEAR(qel::Vector3Length(out), 1.0f, 1e-5f);
    EXPECT_NEAR(out.z * 500.0f, out.x * 60.0f, 1e-3f);
    search.baseArc.start = c.point;
    Vector3 heading;
    qel::Vector3FromHeading(heading, 1.0f);
    JUMP_GetReferencePoint(out, 22, c, search, given);
    EXPECT_NEAR(out.x, heading.x, 1e-6f);
    EXPECT_NEAR(out.y, heading.y, 1e-6f);
    EXPECT_FLOAT_EQ(JUMP_GetReferencePoint(out, 23, c, search, given).x, 0.0f);
    // Kind 1: the item's shape centre.
    JUMP_GetReferencePoint(out, 1, c, search, given);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 6.0f);
    EXPECT_FLOAT_EQ(out.z, 7.0f);
}

TEST_F(JumpTargetSearch, PathTurnDropAndAngleRulesAndTheReferencePointsOfTheCameraAndTheNearestPoint) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 30, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto rule = [](int32_t type, int32_t a, int32_t b, float x) {
        JumpRule r{};
        r.type = type;
        r.pointA = a;
        r.pointB = b;
        r.x = x;
        r.flags = kJumpRuleActive | kJumpRuleUseX;
        return r;
    };
    constexpr int32_t kInstance = 0, kPoint = 4, kGiven = 5;
    // The straight way from the player to the landing: open, then walled.
    EXPECT_TRUE(JumpRule_Test(rule(10, kInstance, kPoint, 0.0f), c, search, Vector3()));
    Geometry* wall = world->CreateGeometry();
    wall->InitBox(Vector3(20, 2000, 2000), Vector3(250, 0, 0), qel::Quat());
    EXPECT_FALSE(JumpRule_Test(rule(10, kInstance, kPoint, 0.0f), c, search, Vector3()));
    world->DestroyGeometry(wall);
    // A bar on nothing never turns.
    EXPECT_TRUE(JumpRule_Test(rule(11, 0, 0, 0.0f), c, search, Vector3()));

    // Drops bounded by the object data's two limits.
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->jumpDropLimits[0] = 70.0f;
    data->jumpDropLimits[1] = 50.0f;
    EXPECT_TRUE(JumpRule_Test(rule(32, kInstance, kPoint, 0.0f), c, search, Vector3()));    // 60 down, 70 allowed
    EXPECT_FALSE(JumpRule_Test(rule(33, kInstance, kPoint, 0.0f), c, search, Vector3()));   // 50 allowed
    EXPECT_TRUE(JumpRule_Test(rule(33, kPoint, kInstance, 0.0f), c, search, Vector3()));    // a climb

    // The horizontal angle between two directions, in degrees.
    struct AngleCase {
        Vector3 given;
        float degrees;
        bool passes;
    };
    const AngleCase angles[] = {{Vector3(1, 1, 9), 50.0f, true}, {Vector3(1, 1, 9), 40.0f, false},
                                {Vector3(0, 0, 5), 1.0f, true}};
    for (const AngleCase& a : angles) {
        JumpRule r = rule(35, kGiven, 10, a.degrees);   // 10: the instance's side, +x here
        const Vector3 side = PLAYER_ModelAxis(instance, 0);
        ASSERT_GT(side.x, 0.9f);
        EXPECT_EQ(JumpRule_Test(r, c, search, a.given), a.passes) << a.degrees;
    }

    // The nearest point of the item less the player's position (20) or the
    // arc's start (21); the camera's position and view axis (35-37).
    search.baseArc.start = Vector3(0, 0, 10);
    Vector3 out;
    JUMP_GetReferencePoint(out, 20, c, search, Vector3());
    EXPECT_NEAR(out.x, 500.0f, 1e-3f);
    EXPECT_NEAR(out.y, 30.0f, 1e-3f);
    EXPECT_NEAR(out.z, 60.0f, 1e-3f);
    JUMP_GetReferencePoint(out, 21, c, search, Vector3());
    EXPECT_NEAR(out.z, 50.0f, 1e-3f);
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    JUMP_GetReferencePoint(out, 37, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, camera.m[3][0]);
    EXPECT_FLOAT_EQ(out.z, camera.m[3][2]);
    JUMP_GetReferencePoint(out, 35, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, 500.0f - camera.m[3][0]);
    EXPECT_FLOAT_EQ(out.y, 30.0f - camera.m[3][1]);
    JUMP_GetReferencePoint(out, 36, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.y, camera.m[2][1]);
    // The search keeps no reference item: the given vector (18) and the
    // instance's row 1 (19).
    JUMP_GetReferencePoint(out, 18, c, search, Vector3(7, 8, 9));
    EXPECT_FLOAT_EQ(out.y, 8.0f);
    // The fall start the search-start bookkeeping kept (27).
    player->m_fallStartZ = 12.0f;
    player->m_fallOffset = 3.0f;
    JUMP_GetReferencePoint(out, 27, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.z, 15.0f);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

// The landing-code rules 15-21 over every code a classification gives: 15
// takes code 3, the one the others leave.
TEST_F(JumpTargetSearch, EachLandingCodeRulePassesOnItsOwnCodes) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->flags = kJumpClassifyLandings;
    // For each code 0-12, the rule types (15-21) that pass on it.
    const std::vector<int32_t> passing[13] = {{18}, {18}, {18}, {15}, {16},     {17, 20}, {17, 19},
                                              {17}, {17, 21}, {17, 21}, {17, 21}, {17}, {18}};
    for (int32_t status = 0; status < 13; ++status) {
        for (int32_t type = 15; type <= 21; ++type) {
            JumpRule rule{};
            rule.type = type;
            rule.flags = kJumpRuleActive;
            c.status = status;
            const bool expected =
                std::find(passing[status].begin(), passing[status].end(), type) != passing[status].end();
            EXPECT_EQ(JumpRule_Test(rule, c, search, c.point), expected) << "code " << status << " type " << type;
        }
    }
}

// What the landing item's tuning gives the rules: its height under the
// landing (kind 32) and on top of the launch height the search start kept
// (kind 27), and the turn limit of a rule that names none (11). Kind 7 is
// the stick's world heading turned half round.
TEST_F(JumpTargetSearch, TheTuningsHeightAndTurnLimitAndTheSticksHeadingFeedTheRulesThatReadThem) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    c.markupShift = Vector3(0, 0, 4);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    tuning->jumpHeight = 25.0f;
    player->m_fallStartZ = 100.0f;
    player->m_fallOffset = 5.0f;
    Vector3 out;
    JUMP_GetReferencePoint(out, 32, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, 500.0f);
    EXPECT_FLOAT_EQ(out.z, 60.0f + 4.0f - 25.0f);
    JUMP_GetReferencePoint(out, 27, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.z, 130.0f);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    player->heading.inputHeading = 0.5f;
    Vector3 stick;
    qel::Vector3FromHeading(stick, 0.5f);
    JUMP_GetReferencePoint(out, 7, c, search, Vector3());
    EXPECT_NEAR(out.x, -stick.x, 1e-5f);
    EXPECT_NEAR(out.y, -stick.y, 1e-5f);

    // A bar on an instance whose body spins at 10 degrees a time unit.
    Instance carrier;
    carrier.serial = 4104;
    Body* body = world->CreateBody();
    ASSERT_NE(body, nullptr);
    body->SetAngularVelocity(Vector3(0, 0, 10.0f * static_cast<float>(qel::kPi) / 180.0f));
    carrier.rigidBody = body;
    manager->AddInstanceMarkup(&carrier, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1,
                               0xFFFFFFFFu);
    c.item = manager->FirstUsed();
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(c.item));
    struct Case {
        const char* what;
        bool ownLimit;
        float x, tuningLimit;
        bool passes;
    } cases[] = {
        {"its own limit above the spin", true, 12.0f, 0.0f, true},
        {"its own limit below it", true, 8.0f, 30.0f, false},
        {"the tuning's limit above it", false, 0.0f, 12.0f, true},
        {"the tuning's limit below it", false, 50.0f, 8.0f, false},
        {"no limit anywhere", false, 50.0f, 0.0f, false},
    };
    for (const Case& k : cases) {
        JumpRule r{};
        r.type = 11;
        r.x = k.x;
        r.flags = static_cast<uint8_t>(kJumpRuleActive | (k.ownLimit ? kJumpRuleUseX : 0));
        tuning->turnSpeedLimit = k.tuningLimit;
        EXPECT_EQ(JumpRule_Test(r, c, search, Vector3()), k.passes) << k.what;
    }
    manager->RemoveInstanceMarkup(&carrier);
    MARKUP_FreeList(&carrier);
    carrier.rigidBody = nullptr;
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

namespace {

// A rule of `type` comparing reference kinds a and b against x.
JumpRule KindRule(int32_t type, int32_t a, int32_t b, float x, uint8_t flags = kJumpRuleActive) {
    JumpRule rule{};
    rule.type = type;
    rule.pointA = a;
    rule.pointB = b;
    rule.x = x;
    rule.flags = flags;
    return rule;
}

TEST_F(JumpTargetSearch, TheApproachRulePassesOnATuningThatAllowsAnyOrAWayInNearTheMarkupsOwn) {
    MarkupItem* bar = AddBar(500.0f);   // not a ledge: no step past a corner
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Vector3 facing;
    MARKUP_GetFacingDirection(facing, player, bar, 0, c.point);
    facing.z = 0.0f;
    ASSERT_FALSE(qel::Vector3IsZero(facing));
    qel::Vector3Normalize(facing);
    const Vector3 side(-facing.y, facing.x, 0.0f);
    struct Case {
        const char* what;
        uint8_t tuningFlags;
        Vector3 from;   // where the jump starts, against the landing
        float degrees;
        bool passes;
    } cases[] = {
        {"met head on toward the facing", 0, facing * 300.0f, 10.0f, true},
        {"from the side, within 10 degrees", 0, side * 300.0f, 10.0f, false},
        {"from the side, within 95 degrees", 0, side * 300.0f, 95.0f, true},
        {"from behind", 0, facing * -300.0f, 170.0f, false},
        {"any approach on this kind", kMarkupTuningAnyApproach, facing * -300.0f, 0.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tuning->approachFlags = k.tuningFlags;
        search.baseArc.start = c.point + k.from;
        EXPECT_EQ(JumpRule_Test(KindRule(23, 0, 0, k.degrees, kJumpRuleActive | kJumpRuleUseX), c, search, Vector3()),
                  k.passes);
    }
    tuning->approachFlags = 0;
    // Without its value the rule takes the candidate's: any approach.
    search.baseArc.start = c.point + facing * -300.0f;
    EXPECT_TRUE(JumpRule_Test(KindRule(23, 0, 0, 0.0f), c, search, Vector3())) << "from behind";
    c.approachDefault = 10.0f;
    EXPECT_FALSE(JumpRule_Test(KindRule(23, 0, 0, 170.0f), c, search, Vector3()));
}

TEST_F(JumpTargetSearch, TheCornerRulesTellInnerFromOuterBendsOfTypeOneMarkupByTheirReaches) {
    // Two L-shaped items of type 1 bending opposite ways at (100, 0).
    manager->AddMarkupRecords(records.One(1, {Vector3(0, 0, 60), Vector3(100, 0, 60), Vector3(100, 100, 60)}), 1,
                              0xFFFFFFFFu, nullptr);
    MarkupItem* left = manager->FirstUsed();
    auto other = std::make_unique<VQMarkupManager>();
    SetMarkupManager(other.get());
    other->AddMarkupRecords(records.One(1, {Vector3(0, 0, 60), Vector3(100, 0, 60), Vector3(100, -100, 60)}), 1,
                            0xFFFFFFFFu, nullptr);
    MarkupItem* right = other->FirstUsed();
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto passes = [&](MarkupItem* item, int32_t type, float distance) {
        JumpCandidate c;
        c.InitFromHit(item, 0, Vector3(100 - distance, 0, 60), 5.0f, 0.0f, Vector3());
        c.along = 1.0f - distance / 100.0f;
        return JumpRule_Test(KindRule(type, 0, 0, 0.0f), c, search, Vector3());
    };
    tuning->innerBendReach = 50;
    tuning->outerBendReach = 50;
    // Near the bend: each is a corner, one inner and the other outer.
    EXPECT_TRUE(passes(left, 29, 5.0f));
    EXPECT_TRUE(passes(right, 29, 5.0f));
    const bool leftInner = passes(left, 30, 5.0f);
    EXPECT_NE(leftInner, passes(left, 31, 5.0f));
    EXPECT_NE(leftInner, passes(right, 30, 5.0f));
    MarkupItem* inner = leftInner ? left : right;
    MarkupItem* outer = leftInner ? right : left;
    // Each kind of bend is measured by its own reach.
    tuning->outerBendReach = 10;
    EXPECT_TRUE(passes(inner, 30, 30.0f));
    EXPECT_FALSE(passes(outer, 31, 30.0f));
    EXPECT_FALSE(passes(outer, 29, 30.0f));
    EXPECT_TRUE(passes(outer, 31, 5.0f));
    EXPECT_FALSE(passes(inner, 29, 60.0f)) << "beyond either reach";
    // Other markup types have no corners; nor does a straight item.
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate straight;
    straight.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    EXPECT_FALSE(JumpRule_Test(KindRule(29, 0, 0, 0.0f), straight, search, Vector3()));
    EXPECT_TRUE(JumpRule_Test(KindRule(29, 0, 0, 0.0f, kJumpRuleActive | kJumpRuleNegate), straight, search, Vector3()));
    tuning->innerBendReach = 0;
    tuning->outerBendReach = 0;
    SetMarkupManager(manager.get());
}

TEST_F(JumpTargetSearch, ApproachKindsBoxFaceReachAndTheMarkupAndQuadPointsOfALanding) {
    // The approach kinds: a search's candidates met along their edge are 1;
    // 39 takes a quad's (3), 40 an edge's (1).
    MarkupItem* bar = AddBar(500.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    ASSERT_GT(JUMP_SearchCandidates().Count(), 0);
    EXPECT_EQ(JUMP_SearchCandidates()[0].approachKind, kJumpApproachEdge);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(510, 20, 60), 5.0f, 0.0f, Vector3());
    const int32_t kinds[] = {kJumpApproachEdge, kJumpApproachEnd, kJumpApproachQuad, 0};
    for (int32_t kind : kinds) {
        c.approachKind = kind;
        EXPECT_EQ(JumpRule_Test(KindRule(39, 0, 0, 0.0f), c, search, Vector3()), kind == kJumpApproachQuad) << kind;
        EXPECT_EQ(JumpRule_Test(KindRule(40, 0, 0, 0.0f), c, search, Vector3()), kind == kJumpApproachEdge) << kind;
    }
    // Kind 26: the item's nearest place to the landing point.
    Vector3 p;
    JUMP_GetReferencePoint(p, 26, c, search, Vector3());
    EXPECT_NEAR(p.x, 500.0f, 1e-3f);
    EXPECT_NEAR(p.y, 20.0f, 1e-3f);

    // A 100 x 100 panel 100 up.
    manager->AddMarkupRecords(records.One(kBarType, {Vector3(0, -200, 100), Vector3(100, -200, 100),
                                                     Vector3(100, -100, 100), Vector3(0, -100, 100)}),
                              1, 0xFFFFFFFFu, nullptr);
    MarkupItem* top = manager->FirstUsed();
    // Kind 39 on a planar item: from the reference point to the quad's
    // nearest point (a landing beyond an edge is held on it).
    tuning->kind = kMarkupTuningQuad;
    JumpQuadFrame quad;
    ASSERT_TRUE(JUMP_GetItemQuadFrame(top, quad, static_cast<float>(tuning->quadMargin)));
    JumpCandidate q;
    q.InitFromHit(top, 0, Vector3(50, -150, 140), 5.0f, 0.0f, Vector3());
    search.baseArc.start = Vector3(0, 0, 0);
    for (const Vector3& at : {Vector3(50, -150, 140), Vector3(300, -150, 100)}) {
        q.point = at;
        JUMP_GetReferencePoint(p, 39, q, search, Vector3());
        const Vector3 held = JUMP_NearestQuadPoint(quad, at);
        EXPECT_NEAR(p.x, held.x, 1e-3f);
        EXPECT_NEAR(p.y, held.y, 1e-3f);
        EXPECT_NEAR(p.z, held.z, 1e-3f);
        EXPECT_LE(p.x, 100.0f + 1e-3f) << "held on the quad";
    }
    tuning->kind = 0;

    // Box face reach (38): at least a unit inside both extents, within the
    // reach of the face's plane, toward its normal.
    top->flags = kMarkupFreeHang;
    qel::Matrix4 frame;
    ASSERT_TRUE(MarkupBox_Frame(top, frame));
    const Vector3 normal(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
    tuning->startReach = 20;
    struct Box {
        const char* what;
        Vector3 point;
        float toward;   // the direction tested: the normal times this
        bool passes;
    } boxes[] = {
        {"inside, on the face", Vector3(25, -150, 100), 1.0f, true},
        {"half a unit from an edge", Vector3(0.5f, -150, 100), 1.0f, false},
        {"beyond the reach above it", Vector3(25, -150, 150), 1.0f, false},
        {"within the reach", Vector3(25, -150, 115), 1.0f, false},
        {"against the normal", Vector3(25, -150, 100), -1.0f, false},
    };
    // Whether 15 above lies within the reach depends on the face's side:
    // the normal's own side is measured the same either way.
    boxes[3].point = Vector3(25, -150, 100) + normal * 15.0f;
    boxes[3].passes = true;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        JumpCandidate f;
        f.InitFromHit(top, 0, b.point, 5.0f, 0.0f, Vector3());
        EXPECT_EQ(JumpRule_Test(KindRule(38, 4, 5, 0.0f), f, search, normal * b.toward), b.passes);
    }
    // With its own x the rule takes x as the reach and the least dot.
    JumpCandidate f;
    f.InitFromHit(top, 0, Vector3(25, -150, 100) + normal * 15.0f, 5.0f, 0.0f, Vector3());
    EXPECT_FALSE(JumpRule_Test(KindRule(38, 4, 5, 0.5f, kJumpRuleActive | kJumpRuleUseX), f, search, normal));
    f.point = Vector3(25, -150, 100);
    EXPECT_TRUE(JumpRule_Test(KindRule(38, 4, 5, 0.5f, kJumpRuleActive | kJumpRuleUseX), f, search, normal));
    top->flags = 0;
    EXPECT_FALSE(JumpRule_Test(KindRule(38, 4, 5, 0.0f), f, search, normal)) << "no box";
    tuning->startReach = 0;
}

TEST_F(JumpTargetSearch, TheClearPathToAMovingLandingIsWidenedByTheObjectsSideAndUpDistances) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 30, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    // A post beside the way (y 80..120 where the way runs at y 15) and a
    // beam over it (z 180..220 where the way runs at z 30).
    Geometry* post = world->CreateGeometry();
    post->InitBox(Vector3(20, 20, 2000), Vector3(250, 100, 0), qel::Quat());
    Geometry* beam = world->CreateGeometry();
    beam->InitBox(Vector3(20, 20, 20), Vector3(250, 15, 200), qel::Quat());
    JumpRule rule{};
    rule.type = 10;
    rule.pointA = 0;
    rule.pointB = 4;
    rule.flags = kJumpRuleActive;
    struct Case {
        const char* what;
        bool moving;
        int16_t side, up;
        bool clear;
    } cases[] = {
        {"a still landing is never widened", false, 80, 170, true},
        {"moving, no widening", true, 0, 0, true},
        {"moving, widened into the post", true, 80, 0, false},
        {"moving, widened short of it", true, 30, 0, true},
        {"moving, raised into the beam", true, 0, 170, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.markupVelocity = k.moving ? Vector3(5, 0, 0) : Vector3();
        data->jumpPathWidening[0] = k.side;
        data->jumpPathWidening[1] = k.up;
        EXPECT_EQ(JumpRule_Test(rule, c, search, Vector3()), k.clear);
    }
    data->jumpPathWidening[0] = data->jumpPathWidening[1] = 0;
    world->DestroyGeometry(beam);
    world->DestroyGeometry(post);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

}  // namespace
