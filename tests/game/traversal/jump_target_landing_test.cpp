// How a landing is classified, the way into its item and where its target
// and quad points lie.
#include "game/traversal/jump_target_search_fixture.h"

#include "game/traversal/jump_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/markup_corner.h"
#include "physics/multibody_system.h"

TEST_F(JumpTargetSearch, ALandingIsClassifiedOnceByTheGroundAheadOfIt) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    // Ground 20 to 50 below gives 7; anything else 9. The first rule's code
    // 13 never classifies.
    const JumpLandingRule rules[] = {{13, -100.0f, 100.0f, 1, 0}, {7, -50.0f, -20.0f, 1, 0}, {9, 0.0f, 0.0f, 6, 0}};
    search.landingRules = rules;
    search.landingRuleCount = 3;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "the descriptor does not classify";
    Descriptor()->flags = kJumpClassifyLandings;

    struct Case {
        const char* name;
        float groundTop;   // none below -1000
        int32_t status;
        float drop;
    };
    const Case cases[] = {{"ground 30 below", 30.0f, 7, 30.0f}, {"ground 10 below", 50.0f, 9, 10.0f},
                          {"no ground", -2000.0f, 9, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Geometry* ground = nullptr;
        if (k.groundTop > -1000.0f) {
            ground = world->CreateGeometry();
            ground->InitBox(Vector3(2000, 2000, 20), Vector3(500, 0, k.groundTop - 10.0f), qel::Quat());
        }
        c.groundDrop = 0.0f;
        EXPECT_EQ(JUMP_ClassifyLanding(search, c), k.status);
        EXPECT_NEAR(c.groundDrop, k.drop, 0.01f);
        // A status test classifies a new candidate once and keeps the code.
        c.status = kJumpCandidateNew;
        JumpRule lateLanding{};
        lateLanding.type = 17;   // status 5-11
        lateLanding.flags = kJumpRuleActive;
        EXPECT_TRUE(JumpRule_Test(lateLanding, c, search, c.point));
        EXPECT_EQ(c.status, k.status);
        if (ground != nullptr) world->DestroyGeometry(ground);
    }
    search.landingRuleCount = 0;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "no rules";
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpTargetSearch, TheWayIntoAnItemIsOpenByItsKindAndTheJumpsDirection) {
    MarkupItem* bar = AddBar(500.0f);   // along y at x = 500
    // A wall panel in the plane x = 500, for the kinds measured against a face.
    manager->AddMarkupRecords(
        records.One(kBarType, {Vector3(500, -100, 0), Vector3(500, 100, 0), Vector3(500, 100, 100)}), 1,
        0xFFFFFFFFu, nullptr);
    MarkupItem* panel = manager->FirstUsed();
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    const Vector3 a(500, -100, 60), b(500, 100, 60);
    const Vector3 plusX(1, 0, 0), minusX(-1, 0, 0), none;
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    struct Case {
        const char* name;
        bool onPanel;
        uint32_t flags;
        int8_t type;
        uint8_t facingAngle;
        float alongFace;   // the direction: the face's normal times this, or for 0 `direction`
        Vector3 direction;
        bool open;
    };
    const Case cases[] = {
        {"an open kind", false, 0x10000, kBarType, 0, 0.0f, plusX, true},
        {"an open kind both ways", false, 0x20000000, kBarType, 0, 0.0f, minusX, true},
        {"a box entered the way its face points", true, 0x4000, kBarType, 0, 1.0f, none, false},
        {"a box entered toward its face", true, 0x4000, kBarType, 0, -1.0f, none, true},
        {"a wall-facing item at no angle", true, 0x400000, kBarType, 0, -1.0f, none, false},
        {"a wall-facing item met head on", true, 0x400000, kBarType, 60, -1.0f, none, true},
        {"a wall-facing item from behind", true, 0x400000, kBarType, 60, 1.0f, none, false},
        {"a one-sided edge from its open side", false, 0x40000, kBarType, 0, 0.0f, minusX, true},
        {"a one-sided edge from behind", false, 0x40000, kBarType, 0, 0.0f, plusX, false},
        {"no direction", false, 0x40000, kBarType, 0, 0.0f, none, true},
        {"another kind", false, 0x100000, kBarType, 0, 0.0f, plusX, false},
        {"another kind of type 24", false, 0x100000, 24, 0, 0.0f, plusX, true},
        {"the wall probe's kind without a wall", false, 0x8000000, kBarType, 0, 0.0f, plusX, true},
        // Too high to step onto: a ledge along y is met square from its
        // side axis' back (-x), never from its front.
        {"a high ledge met square", false, 0x40000000, kBarType, 0, 0.0f, plusX, true},
        {"a high ledge from the front", false, 0x40000000, kBarType, 0, 0.0f, minusX, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MarkupItem* item = k.onPanel ? panel : bar;
        item->flags = k.flags;
        item->shape->type = k.type;
        data->pathFacingAngle = k.facingAngle;
        c.item = item;
        Vector3 direction = k.direction;
        if (k.alongFace != 0.0f) {
            Vector3 n;
            MarkupItem::GetNormal(n, item, 0);
            ASSERT_GT(std::fabs(n.x), 0.99f);
            direction = Vector3(n.x, n.y, 0.0f) * k.alongFace;
        }
        EXPECT_EQ(JumpPath_IsFree(instance, c, none, direction, a, b, c.point), k.open);
        // Without a horizontal B, A gives the direction.
        EXPECT_EQ(JumpPath_IsFree(instance, c, direction, Vector3(0, 0, 5), a, b, c.point), k.open);
    }
    // An item its source record makes a volume (type 21) is open whatever
    // its kind.
    MarkupSource source{};
    source.type = 21;
    bar->flags = 0x40000 | kMarkupFlagFromSource;
    bar->source = &source;
    c.item = bar;
    EXPECT_TRUE(JumpPath_IsFree(instance, c, none, plusX, a, b, c.point)) << "a one-sided edge from behind";
    source.type = kBarType;
    EXPECT_FALSE(JumpPath_IsFree(instance, c, none, plusX, a, b, c.point));
    bar->source = nullptr;

    // Rule 22 needs both the launch and the way to the landing open: a jump
    // from beyond the edge's open side meets it from there.
    bar->flags = 0x40000;
    bar->shape->type = kBarType;
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpRule pathFree{};
    pathFree.type = 22;
    pathFree.flags = kJumpRuleActive;
    search.baseArc.velocity = Vector3(100, 0, 30);
    EXPECT_FALSE(JumpRule_Test(pathFree, c, search, c.point));
    search.baseArc.start = Vector3(1000, 0, 0);
    search.baseArc.velocity = Vector3(-100, 0, 30);
    EXPECT_TRUE(JumpRule_Test(pathFree, c, search, c.point));
    search.baseArc.velocity = Vector3(100, 0, 30);   // launched away from the way in
    EXPECT_FALSE(JumpRule_Test(pathFree, c, search, c.point));
}

TEST(JumpTargetPoint, TheTargetPointIsKeptInTheWorldAndInItsOwnersTurnedFrame) {
    MarkupAttachRecord record;
    qel::Quat quarter;
    qel::QuatFromAxisAngle(quarter, Vector3(0, 0, 1), 1.5707964f);   // a quarter turn about up
    record.SetTargetPoint(Vector3(10, 0, 5), Vector3(0, 20, 0), quarter);
    EXPECT_FLOAT_EQ(record.point.x, 10.0f);
    EXPECT_FLOAT_EQ(record.point.y, 20.0f);
    EXPECT_FLOAT_EQ(record.point.z, 5.0f);
    // Turned back a quarter: x becomes -y, y becomes x.
    EXPECT_NEAR(record.localPoint.x, 20.0f, 1e-4f);
    EXPECT_NEAR(record.localPoint.y, -10.0f, 1e-4f);
    EXPECT_NEAR(record.localPoint.z, 5.0f, 1e-4f);
}

TEST_F(JumpTargetSearch, ALedgeIsAStepUpPastItsCornerOrMetNearlySquare) {
    MarkupItem* bar = AddBar(500.0f);   // along y at x = 500, 60 up
    bar->flags = kJumpMarkupFlagLedge;
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    const Vector3 a(500, -100, 60), b(500, 100, 60), none;
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpRule approach{};
    approach.type = 23;
    approach.flags = kJumpRuleActive | kJumpRuleUseX;   // no yaw allowance of its own: x = 0
    // 66 degrees off square: the dot with the ledge's side axis is 0.4.
    const Vector3 slanted(-0.4f, 0.9165151f, 0.0f);
    struct Case {
        const char* name;
        float stepHeight;
        bool ledge;
        Vector3 itemVelocity;
        bool open;       // the path test with the slanted direction
        bool approach;   // rule 23
    } cases[] = {
        {"too high and slanted", 0.0f, true, Vector3(), false, false},
        {"too high, slanted onto a moving ledge", 0.0f, true, Vector3(0, 4, 0), true, false},
        {"slow ledge under the moving speed", 0.0f, true, Vector3(0, 3, 0), false, false},
        {"a step up past a passable corner", 60.0f, true, Vector3(), true, true},
        {"a step just short", 59.9f, true, Vector3(), false, false},
        {"a step up onto an item that is no ledge", 60.0f, false, Vector3(), true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        data->jumpStepHeight = k.stepHeight;
        bar->flags = k.ledge ? kJumpMarkupFlagLedge : 0x10000u;
        c.markupVelocity = k.itemVelocity;
        EXPECT_EQ(JumpPath_IsFree(instance, c, none, slanted, a, b, c.point), k.open);
        EXPECT_EQ(JumpRule_Test(approach, c, search, c.point), k.approach);
        EXPECT_EQ(MarkupCorner_TestAttach(nullptr, c, c.point), k.ledge);
    }
    // A place off the item's segments is no passable corner.
    data->jumpStepHeight = 60.0f;
    bar->flags = kJumpMarkupFlagLedge;
    c.markupVelocity = Vector3();
    c.along = 3.0f;
    EXPECT_FALSE(MarkupCorner_TestAttach(nullptr, c, c.point));
    EXPECT_FALSE(JumpRule_Test(approach, c, search, c.point));
    c.item = nullptr;
    EXPECT_FALSE(MarkupCorner_TestAttach(nullptr, c, c.point));
    data->jumpStepHeight = 0.0f;
}

TEST_F(JumpTargetSearch, TheQuadPointKindIsTheFacingOfAnItemThatIsNoQuadAndTheNearestQuadPointOfOne) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    instance->position = Vector3(1, 2, 3);
    Vector3 facing, out;
    JUMP_GetReferencePoint(facing, 11, c, search, Vector3());
    ASSERT_GT(qel::Vector3Length(facing), 0.5f);
    JUMP_GetReferencePoint(out, 39, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, facing.x);
    EXPECT_FLOAT_EQ(out.y, facing.y);
    EXPECT_FLOAT_EQ(out.z, facing.z);
    // On a planar item: the way from the reference point (the arc's start
    // at the attach point) to the quad's nearest point.
    tuning->kind = kMarkupTuningQuad;
    search.baseArc.start = Vector3(10, 20, 30);
    JumpQuadFrame quad;
    ASSERT_TRUE(JUMP_GetItemQuadFrame(bar, quad, 0.0f));
    const Vector3 expected = JUMP_NearestQuadPoint(quad, c.point) - Vector3(10, 20, 30);
    JUMP_GetReferencePoint(out, 39, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, expected.x);
    EXPECT_FLOAT_EQ(out.y, expected.y);
    EXPECT_FLOAT_EQ(out.z, expected.z);
    instance->position = Vector3();
}

TEST(JumpQuadPoint, TheNearestPointIsHeldOnTheQuadAlongBothEdges) {
    JumpQuadFrame quad;
    quad.origin = Vector3(0, 0, 100);
    quad.edgeU = Vector3(100, 0, 0);
    quad.edgeW = Vector3(0, 50, 0);
    struct Case {
        Vector3 point, nearest;
    } cases[] = {
        {Vector3(30, 20, 140), Vector3(30, 20, 100)},
        {Vector3(300, 20, 100), Vector3(100, 20, 100)},
        {Vector3(-5, -70, 0), Vector3(0, 0, 100)},
    };
    for (const Case& c : cases) {
        const Vector3 n = JUMP_NearestQuadPoint(quad, c.point);
        EXPECT_NEAR(n.x, c.nearest.x, 1e-4f);
        EXPECT_NEAR(n.y, c.nearest.y, 1e-4f);
        EXPECT_NEAR(n.z, c.nearest.z, 1e-4f);
    }
    quad.edgeW = Vector3();
    EXPECT_NEAR(JUMP_NearestQuadPoint(quad, Vector3(30, 20, 140)).y, 0.0f, 1e-4f) << "an edge of no length";
}

TEST_F(JumpTargetSearch, WithoutRulesOfItsOwnTheSearchClassifiesByTheLandingItemsTuning) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->flags = kJumpClassifyLandings;
    // Rules that need no ground probe: code 13 falls through to 8.
    auto* rules = static_cast<JumpLandingRule*>(Alloc(2 * sizeof(JumpLandingRule)));
    rules[0] = JumpLandingRule{13, 0.0f, 0.0f, 6, 0};
    rules[1] = JumpLandingRule{8, 0.0f, 0.0f, 6, 0};
    tuning->landingRules = rules;
    tuning->landingRuleCount = 2;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "the tuning does not enable its rules";
    tuning->landingRulesEnabled = 1;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 8);
    // A status rule of a search reads the same classification.
    JumpRule lateLanding{};
    lateLanding.type = 17;   // status 5-11
    lateLanding.flags = kJumpRuleActive;
    c.status = kJumpCandidateNew;
    EXPECT_TRUE(JumpRule_Test(lateLanding, c, search, c.point));
    EXPECT_EQ(c.status, 8);
    tuning->landingRuleCount = 0;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "enabled without rules";
    tuning->landingRuleCount = 2;
    const JumpLandingRule own[] = {{4, 0.0f, 0.0f, 6, 0}};
    search.landingRules = own;
    search.landingRuleCount = 1;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 4) << "the search's own rules come first";
}

TEST_F(JumpTargetSearch, ALandingOnABoxFaceKeepsItsPlaceAcrossTheFace) {
    // A 100 x 100 panel, 100 up; the landing a quarter along one edge and
    // half along the other.
    manager->AddMarkupRecords(records.One(kBarType, {Vector3(0, -200, 100), Vector3(100, -200, 100),
                                                     Vector3(100, -100, 100), Vector3(0, -100, 100)}),
                              1, 0xFFFFFFFFu, nullptr);
    MarkupItem* top = manager->FirstUsed();
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->leadTime = 0.5f;
    JumpScore best;
    best.item = top;
    best.point = Vector3(25, -150, 100);
    MarkupAttachRecord r;
    top->flags = 0x4000u;
    JumpRecord_FillFromCandidate(r, best, search, Vector3(), nullptr);
    EXPECT_NEAR(std::fmin(r.landingValues[0], r.landingValues[1]), 0.25f, 1e-4f);
    EXPECT_NEAR(std::fmax(r.landingValues[0], r.landingValues[1]), 0.5f, 1e-4f);
    EXPECT_EQ(r.moving, 0);
    top->flags = 0;
    JumpRecord_FillFromCandidate(r, best, search, Vector3(), nullptr);
    EXPECT_FLOAT_EQ(r.landingValues[0], 0.5f) << "no box: the landing height";
    EXPECT_FLOAT_EQ(r.landingValues[1], 0.0f);
}
