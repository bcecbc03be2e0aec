#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/player_tuning.h"
#include "markup_test_support.h"
#include "physics/body.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

// Triple i of the tuning's extents table is {down, up, side} = {i + 1, 10 (i + 1), 100 (i + 1)}.
struct ExtentsTable {
    uint8_t saved[kPlayerTuningBlockSize];
    ExtentsTable() {
        std::memcpy(saved, GetPlayerTuning(), sizeof saved);
        for (int i = 0; i < 13; ++i) {
            const float t[3] = {i + 1.0f, 10.0f * (i + 1), 100.0f * (i + 1)};
            std::memcpy(GetPlayerTuning() + 56 + 12 * i, t, sizeof t);
        }
        const float tolerance = 5.0f;   // degrees from vertical
        std::memcpy(GetPlayerTuning() + kTuningVerticalTolerance, &tolerance, sizeof tolerance);
    }
    ~ExtentsTable() { std::memcpy(GetPlayerTuning(), saved, sizeof saved); }
};

struct MovingMarkupTest : ::testing::Test {
    ExtentsTable table;
    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    MarkupRecords records;
    Instance owner;

    MovingMarkupTest() { MARKUP_GetOrCreateList(&owner); }
    ~MovingMarkupTest() override {
        manager->RemoveInstanceMarkup(&owner);
        MARKUP_FreeList(&owner);
    }
    MarkupItem* Add(MarkupRecord* record) {
        const int32_t before = manager->UsedCount();
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, &owner);
        return manager->UsedCount() > before ? manager->FirstUsed() : nullptr;
    }
    static void SetCorners(MarkupRecord* r, const Vector3& centre, const Vector3& lo, const Vector3& hi) {
        for (int k = 0; k < 3; ++k) {
            r->centre[k] = (&centre.x)[k];
            r->minOffset[k] = (&lo.x)[k];
            r->maxOffset[k] = (&hi.x)[k];
        }
    }
};

void ExpectBox(const SweepAndPruneBox* box, const Vector3& min, const Vector3& max, const std::string& what) {
    ASSERT_NE(box, nullptr) << what;
    EXPECT_NEAR(box->min.x, min.x, 1e-3f) << what;
    EXPECT_NEAR(box->min.y, min.y, 1e-3f) << what;
    EXPECT_NEAR(box->min.z, min.z, 1e-3f) << what;
    EXPECT_NEAR(box->max.x, max.x, 1e-3f) << what;
    EXPECT_NEAR(box->max.y, max.y, 1e-3f) << what;
    EXPECT_NEAR(box->max.z, max.z, 1e-3f) << what;
}

}  // namespace

TEST_F(MovingMarkupTest, ExtentsTriplesTakeSubtype21FirstThenTheKindsAsOneValue) {
    struct Case {
        int8_t type;
        uint32_t flags;
        int32_t triple;
    } cases[] = {
        {21, 0x80000 | 1, 12},           // the subtype before any kind
        {1, 0x4000000 | 1, 0},
        {1, 0x80000 | 1, 2},
        {1, 0x40000 | 1, 3},
        {1, 0x20000 | 1, 4},
        {1, 0x800000 | 1, 5},
        {1, 0x400000 | 1, 6},
        {1, 0x2000000 | 1, 7},
        {1, 0x1000000 | 1, 8},
        {1, 0x100000 | 1, 10},
        {1, 0x20000000 | 1, 11},
        {1, 0x10000 | 1, 9},             // a kind of no row of its own
        {1, 0x80000 | 0x40000 | 1, 9},   // two kinds: no bit-by-bit match
        {1, 0x8000 | 0x80000 | 1, 2},    // bit 15 is not of the upper half
    };
    for (const Case& c : cases) {
        MarkupRecord* r = records.One(c.type, {{0, 0, 0}, {10, 0, 0}}, c.flags);
        MarkupItem* item = Add(r);
        ASSERT_NE(item, nullptr);
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(MARKUP_GetItemExtents(item, out), c.triple) << std::hex << c.flags;
        EXPECT_EQ(out[0], c.triple + 1.0f);
        EXPECT_EQ(out[2], 100.0f * (c.triple + 1));
    }
    // Type 4: vertical enough takes triple 0, a level one triple 7.
    MarkupItem* level = Add(records.One(4, {{0, 0, 0}, {10, 0, 0}}, 0x8000000 | 1));
    MarkupItem* upright = Add(records.One(4, {{0, 0, 0}, {0, 0, 10}}, 0x8000000 | 1));
    float out[3];
    EXPECT_EQ(MARKUP_GetItemExtents(level, out), 7);
    EXPECT_EQ(MARKUP_GetItemExtents(upright, out), 0);
}

// A still item's segment boxes just enclose its segments plus the margins
// (side, side, down) below and (side, side, up) above; its first box is the
// shape's corner box without margins.
TEST_F(MovingMarkupTest, StillItemBoxesEncloseTheirSegmentsPlusTheMarginsAndTheFirstIsTheCornerBox) {
    MarkupRecord* r = records.One(1, {{0, 0, 0}, {10, 0, 0}, {10, 20, 5}}, 0x80000 | 1);   // triple 2
    SetCorners(r, Vector3(5, 10, 2), Vector3(-5, -10, -2), Vector3(5, 10, 3));
    owner.position = Vector3(100, 200, 300);
    MarkupItem* item = Add(r);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->segmentCount, 2);
    manager->UpdateMovingItem(item, 1.0f);
    EXPECT_EQ(item->velocity.x, 0.0f);
    EXPECT_EQ(item->velocity.z, 0.0f);
    const float down = 3.0f * 1.414214f, up = 30.0f * 1.414214f, side = 300.0f * 1.414214f;
    const Vector3 o = owner.position;
    ExpectBox(item->firstBox, o, o + Vector3(10, 20, 5), "the whole item");
    ExpectBox(item->firstBox->nextFree, o + Vector3(10 - side, 0 - side, 0 - down),
              o + Vector3(10 + side, 20 + side, 5 + up), "segment 1");
    EXPECT_EQ(item->firstBox->nextFree->nextFree, nullptr);
}

// An owner's body gives its velocity even to an item without a polyline, and
// the boxes reach 30 steps ahead along it.
TEST_F(MovingMarkupTest, AnOwnersBodyGivesItsVelocityToABoxItemWhoseBoxSweepsThirtyStepsAhead) {
    Body body;
    ASSERT_TRUE(body.SetLinearVelocity(Vector3(1, -2, 0.5f)));
    owner.rigidBody = &body;
    MarkupRecord* r = records.One(7, {});
    SetCorners(r, Vector3(0, 0, 0), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    MarkupItem* item = Add(r);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->segmentCount, 0);
    manager->UpdateMovingItem(item, 0.0f);   // the body's velocity needs no frame multiplier
    EXPECT_EQ(item->velocity.x, 1.0f);
    EXPECT_EQ(item->velocity.y, -2.0f);
    EXPECT_EQ(item->velocity.z, 0.5f);
    ExpectBox(item->firstBox, Vector3(-1, -61, -1), Vector3(31, 1, 16), "swept box");
    owner.rigidBody = nullptr;
}

// Without a body the first point's bone motion over the frame multiplier is
// the velocity; a multiplier of 0 (or one that is no number) gives none.
TEST_F(MovingMarkupTest, BoneMotionOverTheFrameMultiplierIsTheVelocityAndAZeroMultiplierGivesNone) {
    qel::Matrix4 now, before;
    qel::Matrix4BuildTranslation(now, Vector3(6, 0, -3));
    qel::Matrix4BuildTranslation(before, Vector3(0, 0, 0));
    owner.boneCountOverride = 1;
    owner.boneMatrices = &now;
    owner.prevBoneMatrices = &before;
    MarkupItem* item = Add(records.One(1, {{1, 2, 3}, {11, 2, 3}}, 0x80000 | 1));
    ASSERT_NE(item, nullptr);
    struct Case {
        float multiplier;
        Vector3 velocity;
    } cases[] = {
        {2.0f, Vector3(3, 0, -1.5f)},
        {1.0f, Vector3(6, 0, -3)},
        {0.0f, Vector3(0, 0, 0)},
        {-1.0f, Vector3(0, 0, 0)},
        {std::numeric_limits<float>::quiet_NaN(), Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        manager->UpdateMovingItem(item, c.multiplier);
        EXPECT_EQ(item->velocity.x, c.velocity.x) << c.multiplier;
        EXPECT_EQ(item->velocity.y, c.velocity.y) << c.multiplier;
        EXPECT_EQ(item->velocity.z, c.velocity.z) << c.multiplier;
        EXPECT_TRUE(std::isfinite(item->firstBox->min.x)) << c.multiplier;
    }
    // The item rides on the bone: with velocity 0 its first box is its corners at the bone.
    ExpectBox(item->firstBox, Vector3(6, 0, -3), Vector3(6, 0, -3), "the corner box at the bone");
    owner.boneMatrices = nullptr;
    owner.prevBoneMatrices = nullptr;
}

// The per-frame pass moves only items that ride on an instance; an item of a
// unit keeps its boxes.
TEST_F(MovingMarkupTest, ThePerFramePassUpdatesOnlyItemsThatRideOnAnInstance) {
    Body body;
    ASSERT_TRUE(body.SetLinearVelocity(Vector3(0, 0, -10)));
    owner.rigidBody = &body;
    MarkupItem* riding = Add(records.One(1, {{0, 0, 0}, {10, 0, 0}}, 0x80000 | 1));
    ASSERT_NE(riding, nullptr);
    MarkupRecord* still = records.One(1, {{0, 0, 0}, {10, 0, 0}}, 0x80000 | 1);
    manager->AddMarkupRecords(still, 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* unit = manager->FirstUsed();
    ASSERT_NE(unit, riding);
    const Vector3 unitMin = unit->firstBox->min;
    manager->RefreshAttachedItems(1.0f);
    EXPECT_EQ(riding->velocity.z, -10.0f);
    EXPECT_EQ(riding->firstBox->min.z, -300.0f);
    EXPECT_EQ(unit->velocity.z, 0.0f);
    EXPECT_EQ(unit->firstBox->min.z, unitMin.z);
    owner.rigidBody = nullptr;
}
