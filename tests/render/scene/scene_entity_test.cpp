// Scene entities: bounds from their drawables, filing into cell blocks, the
// split of a block's entity list, updates, and moving the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_block.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

namespace {

using qel::CullingVolume;
using qel::SceneCell;
using qel::SceneCellGroup;
using qel::SceneCellBlock;
using qel::SceneEntity;
using qel::Vector3;
using qel::Vector4;

// The floor the bounds test expects where a radius or a half-extent would otherwise be zero. As a
// power of two it is exact in float.
constexpr float kMinimumExtent = 6.103515625e-05f;  // 2^-14

// A drawable whose bounds a test chooses; counts the refreshes that read them.
class TestDrawable final : public qel::IDrawable {
public:
    // With None both getters return false, and the entity is then expected to end up with
    // unbounded bounds.
    enum class Bounds { Sphere, Box, None };
    explicit TestDrawable(Bounds kind = Bounds::Sphere, int* released = nullptr) : kind(kind), released(released) {}

    // The entity calls this when it is destroyed, so the tests pass a plain new and never delete a
    // drawable themselves. The count goes up before the delete because the pointer to it is a
    // member.
    void Release() override {
        if (released != nullptr) ++*released;
        delete this;
    }
    // Counts before it looks at the kind, so box and boundless drawables are counted too.
    // GetBoundingBox does not count, which keeps a refresh that tries both getters at one read.
    bool GetBoundingSphere(Vector4& c, float& r) override {
        ++reads;
        if (kind != Bounds::Sphere) return false;
        c = centre;
        r = radius;
        return true;
    }
    bool GetBoundingBox(Vector4& lo, Vector4& hi) override {
        if (kind != Bounds::Box) return false;
        lo = minimum;
        hi = maximum;
        return true;
    }
    // The draw flags, light mask and view mask differ from one another, so the bounds test would
    // notice if the entity stored one in place of another.
    uint32_t GetDrawFlags() override { return 0x80; }
    uint32_t GetLightMask() override { return 4; }
    uint32_t GetViewMask() override { return 1; }
    void Draw(const qel::Matrix4&, int32_t) override {}

    Bounds kind;
    int* released;
    Vector4 centre{0, 0, 0, 0};
    float radius = 1.0f;
    Vector4 minimum{0, 0, 0, 0};
    Vector4 maximum{1, 1, 1, 0};
    int reads = 0;
};

// Writes just the translation row and relies on a default Matrix4 being the identity. Without that
// the flat box case would not get its axes of length 1 and 2 back.
qel::Matrix4 Translation(float x, float y, float z) {
    qel::Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

class SceneEntities : public WorldSceneTest {
protected:

    // A unit group of `cells` cells of 10 x 10 x 10 in a row along x, with a
    // group BSP when asked.
    SceneCellGroup* UnitGroup(int32_t cells, bool bsp, float x = 0.0f) {
        // The fixture block goes into blocks before its data is handed over, so that data lives on
        // after this call returns.
        blocks.push_back(std::make_unique<SceneBlockFixture>(RowOfCells(cells, bsp, x)));
        return world->AddCellGroup(blocks.back()->Data());
    }
    static SceneCellBlock* Block(SceneCellGroup* group, uint32_t cell) { return &group->GetCell(cell)->m_blocks[0]; }
    // The matrix goes in before the drawable. An entity without a drawable is not filed, so the
    // one refresh, at SetDrawable, already sees the final position. In the other order a
    // non-identity matrix would cost a second read and an extra filing. The entity takes over the
    // drawable.
    SceneEntity* Entity(TestDrawable* drawable, const qel::Matrix4& matrix = qel::Matrix4{}) {
        SceneEntity* e = world->CreateEntity();
        e->SetMatrix(matrix);
        e->SetDrawable(drawable);
        return e;
    }
    // Asks for exactly one occurrence, so a block that listed the entity twice would fail as well.
    static bool Lists(const SceneCellBlock* block, const SceneEntity* e) {
        return std::count(block->m_entities.begin(), block->m_entities.end(), e) == 1;
    }

};

// All four drawables sit at x = 10. The flat box runs from (0, 0, 5) to (2, 4, 5): its
// half-extents are 1, 2 and 0, the last raised to the minimum, and its centre (1, 2, 5) moves to
// (11, 2, 5). A sphere keeps its radius in w of row 0, so a radius of 0 shows there as the
// minimum.
TEST_F(SceneEntities, BoundsComeFromTheSphereElseTheBoxAndNeverShrinkBelowTheMinimum) {
    struct Case {
        const char* what;
        TestDrawable::Bounds kind;
        float radius;
        Vector4 minimum, maximum;
        uint32_t boundsKind;
        Vector3 rows[4];  // sphere: row 0; box: axes and centre
    } cases[] = {
        {"sphere", TestDrawable::Bounds::Sphere, 3.0f, {}, {}, qel::kCullingVolumeSphere, {{10, 0, 0, 3}}},
        {"point sphere", TestDrawable::Bounds::Sphere, 0.0f, {}, {}, qel::kCullingVolumeSphere,
         {{10, 0, 0, kMinimumExtent}}},
        {"flat box", TestDrawable::Bounds::Box, 0, {0, 0, 5, 0}, {2, 4, 5, 0}, qel::kCullingVolumeOrientedBox,
         {{1, 0, 0}, {0, 2, 0}, {0, 0, kMinimumExtent}, {11, 2, 5}}},
        {"no bounds", TestDrawable::Bounds::None, 0, {}, {}, qel::kCullingVolumeUnbounded, {}},
    };
    for (const Case& c : cases) {
        auto* d = new TestDrawable(c.kind);
        d->radius = c.radius;
        d->minimum = c.minimum;
        d->maximum = c.maximum;
        SceneEntity* e = Entity(d, Translation(10, 0, 0));
        const CullingVolume& b = e->m_bounds;
        ASSERT_EQ(b.kind, c.boundsKind) << c.what;
        // Compares the rows that the kind gives a meaning to: one for a sphere, four for an
        // oriented box, none when unbounded.
        const int rows = c.boundsKind == qel::kCullingVolumeSphere ? 1 : c.boundsKind == qel::kCullingVolumeOrientedBox ? 4 : 0;
        for (int r = 0; r < rows; ++r) {
            EXPECT_FLOAT_EQ(b.rows[r].x, c.rows[r].x) << c.what << " row " << r;
            EXPECT_FLOAT_EQ(b.rows[r].y, c.rows[r].y) << c.what << " row " << r;
            EXPECT_FLOAT_EQ(b.rows[r].z, c.rows[r].z) << c.what << " row " << r;
        }
        if (c.boundsKind == qel::kCullingVolumeSphere) {
            EXPECT_FLOAT_EQ(b.rows[0].w, c.rows[0].w) << c.what;
        }
        EXPECT_EQ(e->m_lightMask, 4u);
        EXPECT_EQ(e->m_drawFlags, 0x80u);
        EXPECT_EQ(e->m_viewMask, 1u);
        e->Release();
    }
}

// Checks the limit from both sides: the entity's own block list, and a count over the blocks that
// list the entity.
TEST_F(SceneEntities, WideBoundsAreFiledIntoAtMostEightyBlocksInAddressOrder) {
    // 120 cells at x = 0 to 400, 1000 to 1400 and 2000 to 2400. A sphere of radius 5000 at the
    // origin covers them all, so the limit of 80 is what decides the count.
    for (int32_t g = 0; g < 3; ++g) UnitGroup(40, true, 1000.0f * g);
    UnitGroup(5, false);  // no group BSP: never filed into by volume
    auto* wide = new TestDrawable;
    wide->radius = 5000.0f;
    SceneEntity* e = Entity(wide);
    ASSERT_EQ(e->m_blocks.Count(), 80);
    // std::less gives pointers into separate arrays a total order, which a plain < does not
    // promise.
    EXPECT_TRUE(std::is_sorted(e->m_blocks.begin(), e->m_blocks.end(), std::less<SceneCellBlock*>()));
    // The list is sorted, so equal blocks would be neighbours and this finds a duplicate anywhere
    // in it.
    EXPECT_EQ(std::adjacent_find(e->m_blocks.begin(), e->m_blocks.end()), e->m_blocks.end());
    int32_t filed = 0;
    // Starts at 2 because the world already holds groups 0 and 1 before a unit is added. The
    // groups from 2 on include the one without a BSP, whose blocks must not add to the 80.
    for (int32_t g = 2; g < world->GetCellGroupCount(); ++g)
        for (SceneCell* cell : world->GetCellGroup(g)->m_cellList)
            for (SceneCellBlock& block : std::span(cell->m_blocks, cell->m_blockCount)) {
                EXPECT_EQ(block.m_mark, 0) << "query marks are cleared";
                if (std::count(block.m_entities.begin(), block.m_entities.end(), e) == 0) continue;
                EXPECT_TRUE(Lists(&block, e));
                // The slot array runs parallel to the entity array, so one listed entity means one
                // slot.
                EXPECT_EQ(block.m_slots.Count(), 1);
                ++filed;
            }
    EXPECT_EQ(filed, 80);
    e->Release();
    for (int32_t g = 2; g < world->GetCellGroupCount(); ++g)
        for (SceneCell* cell : world->GetCellGroup(g)->m_cellList)
            for (SceneCellBlock& block : std::span(cell->m_blocks, cell->m_blockCount)) EXPECT_EQ(block.m_entities.Count(), 0);
}

// The volume query finds no block in any of these cases, so the home group decides. Without one,
// the entity goes to the first block of group 0. A unit group without a BSP and the exterior group
// offer their own first block. A unit group with a BSP offers nothing, and the entity stays
// unfiled.
TEST_F(SceneEntities, WithoutAGroupToMeetAnEntityFallsBackByItsHomeGroup) {
    SceneCellGroup* plain = UnitGroup(2, false);
    SceneCellGroup* withBsp = UnitGroup(2, true);
    // The group keeps its BSP, but empty bounds stop the volume query from entering it.
    withBsp->m_bounds.kind = qel::kCullingVolumeEmpty;  // meets nothing
    struct Case {
        const char* what;
        SceneCellGroup* home;
        SceneCellBlock* expected;
    } cases[] = {
        {"no home group", nullptr, world->GetCellGroup(0)->FirstBlock()},
        {"home group without a BSP", plain, plain->FirstBlock()},
        {"home group with a BSP", withBsp, nullptr},
        {"the exterior group", world->GetCellGroup(1), world->GetCellGroup(1)->FirstBlock()},
    };
    for (const Case& c : cases) {
        SceneEntity* e = world->CreateEntity();
        // The drawable comes before the home group, so the entity is first filed without a home.
        // SetHomeCellGroup then has to take it out of that block and file it again by itself.
        e->SetDrawable(new TestDrawable);
        e->SetHomeCellGroup(c.home);
        if (c.expected == nullptr) {
            EXPECT_EQ(e->m_blocks.Count(), 0) << c.what;
        } else {
            ASSERT_EQ(e->m_blocks.Count(), 1) << c.what;
            EXPECT_EQ(e->m_blocks[0], c.expected) << c.what;
            EXPECT_TRUE(Lists(c.expected, e)) << c.what;
        }
        e->Release();
        if (c.expected != nullptr) {
            EXPECT_EQ(c.expected->m_entities.Count(), 0) << c.what;
        }
    }
}

// At x = 15 with radius 2 the entity spans 13 to 17, inside cell 1 (10 to 20) of the group that is
// added afterwards. The disabled entity and the one without a drawable stand at the same point and
// must be passed over.
TEST_F(SceneEntities, AGroupAddedLaterFilesTheEnabledEntitiesItMeets) {
    auto* d = new TestDrawable;
    d->radius = 2.0f;
    SceneEntity* on = Entity(d, Translation(15, 5, 5));
    auto* other = new TestDrawable;
    SceneEntity* off = Entity(other, Translation(15, 5, 5));
    off->SetEnabled(false);
    SceneEntity* bare = world->CreateEntity();
    bare->SetMatrix(Translation(15, 5, 5));
    // Whatever filing the entity has before the group exists is kept. The new group adds one block
    // to it and does not replace it.
    const int32_t before = on->m_blocks.Count();
    SceneCellGroup* group = UnitGroup(2, true);
    ASSERT_EQ(on->m_blocks.Count(), before + 1);
    EXPECT_TRUE(Lists(Block(group, 1), on));
    // The block list has to stay in address order when a later group inserts into it, not just
    // after a full filing.
    EXPECT_TRUE(std::is_sorted(on->m_blocks.begin(), on->m_blocks.end(), std::less<SceneCellBlock*>()));
    EXPECT_EQ(Block(group, 1)->m_entities.Count(), 1) << "disabled or without a drawable: not filed";
    for (SceneEntity* e : {on, off, bare}) e->Release();
}

// The sphere has radius 2. At x = 5 it spans 3 to 7 and lies in cell 0, at x = 10 it spans 8 to 12
// and touches cells 0 and 1, and at x = 25 it spans 23 to 27 and lies in cell 2.
TEST_F(SceneEntities, MovingBetweenCellsLeavesOldBlocksAndJoinsNewOnes) {
    SceneCellGroup* group = UnitGroup(3, true);
    auto* d = new TestDrawable;
    d->radius = 2.0f;
    SceneEntity* e = Entity(d, Translation(5, 5, 5));
    ASSERT_EQ(e->m_blocks.Count(), 1);
    EXPECT_EQ(e->m_blocks[0], Block(group, 0));
    e->SetMatrix(Translation(10, 5, 5));  // on the border of cells 0 and 1
    ASSERT_EQ(e->m_blocks.Count(), 2);
    EXPECT_TRUE(Lists(Block(group, 0), e));
    EXPECT_TRUE(Lists(Block(group, 1), e));
    e->SetMatrix(Translation(25, 5, 5));
    ASSERT_EQ(e->m_blocks.Count(), 1);
    EXPECT_EQ(e->m_blocks[0], Block(group, 2));
    EXPECT_EQ(Block(group, 0)->m_entities.Count(), 0);
    EXPECT_EQ(Block(group, 1)->m_slots.Count(), 0);

    qel::DynArray<SceneCell*> cells;
    e->SetMatrix(Translation(10, 5, 5));
    // CollectCells appends and returns how many cells this call added, so two calls leave four
    // entries. Marks on the cells keep one call from adding a cell twice; left set, they would
    // make the second call return 0.
    EXPECT_EQ(e->CollectCells(cells), 2);
    EXPECT_EQ(e->CollectCells(cells), 2) << "the marks were cleared";
    EXPECT_EQ(cells.Count(), 4);
    EXPECT_EQ(group->GetCell(0)->m_mark, 0);
    e->SetEnabled(false);
    EXPECT_EQ(e->m_blocks.Count(), 0) << "a disabled entity is in no block";
    EXPECT_EQ(e->CollectCells(cells), 0);
    // Enabling files the entity again from its current matrix, still at the border, so both blocks
    // come back without a SetMatrix.
    e->SetEnabled(true);
    EXPECT_EQ(e->m_blocks.Count(), 2);
    e->Release();
}

// The drawable's read count stands for refreshes here.
TEST_F(SceneEntities, TheSameMatrixDoesNothingAndTheSameDrawableRefreshes) {
    auto* d = new TestDrawable;
    SceneEntity* e = Entity(d, Translation(1, 2, 3));
    const int reads = d->reads;
    // A newly built matrix with equal values, so the comparison is by value.
    e->SetMatrix(Translation(1, 2, 3));
    EXPECT_EQ(d->reads, reads);
    e->SetDrawable(d);
    EXPECT_EQ(d->reads, reads + 1);
    e->SetMatrix(Translation(1, 2, 4));
    EXPECT_EQ(d->reads, reads + 2);
    // Refresh and MarkAllEntitiesDirty each refresh at once, which takes the count from two to
    // four above the start.
    e->Refresh();
    world->MarkAllEntitiesDirty();
    EXPECT_EQ(d->reads, reads + 4);
    e->Release();
}

// Update applies the fields named in changeMask and returns whether it refreshed. Fields outside
// the mask are ignored, so the one update object can keep old values from step to step.
TEST_F(SceneEntities, UpdateRefreshesOnlyAnEnabledEntityThatChangedOrIsForced) {
    auto* d = new TestDrawable;
    SceneEntity* e = Entity(d);
    // A running expectation: it is raised at the steps that must refresh and compared unchanged at
    // a step that must not.
    int reads = d->reads;
    qel::SceneEntityUpdate update;
    EXPECT_FALSE(e->Update(update)) << "no mask bits";
    update.changeMask = qel::kEntityUpdateForce;
    EXPECT_TRUE(e->Update(update));
    EXPECT_EQ(d->reads, ++reads);
    update.changeMask = qel::kEntityUpdateMatrix;
    update.matrix = *e->GetMatrix();
    EXPECT_FALSE(e->Update(update)) << "an equal matrix is no change";
    update.matrix = Translation(0, 0, 1);
    EXPECT_TRUE(e->Update(update));
    EXPECT_EQ(d->reads, ++reads);

    // Disabling takes the entity out of its blocks but returns false, since that is no refresh.
    update.changeMask = qel::kEntityUpdateEnabled;
    update.enabled = 0;
    EXPECT_FALSE(e->Update(update));
    EXPECT_EQ(e->m_blocks.Count(), 0);
    update.changeMask = qel::kEntityUpdateForce;
    EXPECT_FALSE(e->Update(update)) << "a disabled entity does not refresh";
    EXPECT_EQ(d->reads, reads);
    // The two bits together enable the entity and set its mode in one call. Enabling is what makes
    // this one refresh.
    update.changeMask = qel::kEntityUpdateEnabled | qel::kEntityUpdateLightingMode;
    update.enabled = 1;
    update.lightingMode = 0;
    EXPECT_TRUE(e->Update(update));
    EXPECT_EQ(e->GetLightingMode(), 0);
    EXPECT_EQ(e->m_blocks.Count(), 1);
    update.changeMask = qel::kEntityUpdateLightingMode;
    update.lightingMode = 2;
    EXPECT_FALSE(e->Update(update)) << "a mode change alone does not refresh";
    EXPECT_EQ(e->GetLightingMode(), 2);
    e->Release();
}

// A block keeps two runs in one array: entities of other modes below m_splitIndex, mode 2 from
// there on. The modes 0, 2, 1, 2, 0 hold three that are not 2, so the split ends at 3.
TEST_F(SceneEntities, ABlockKeepsModeTwoEntitiesAfterTheOthers) {
    std::vector<SceneEntity*> e;
    for (int32_t mode : {0, 2, 1, 2, 0}) {
        e.push_back(world->CreateEntity());
        e.back()->SetLightingMode(mode);
    }
    // This block belongs to no cell, and the entities have no drawable, so the world does not file
    // them and the direct calls below are what fills it.
    SceneCellBlock block;
    for (SceneEntity* entity : e) block.AddEntity(entity);
    // A failed ASSERT inside the lambda leaves the lambda, not the test.
    auto check = [&](const char* when) {
        ASSERT_EQ(block.m_slots.Count(), block.m_entities.Count()) << when;
        for (int32_t i = 0; i < block.m_entities.Count(); ++i)
            EXPECT_EQ(block.m_entities[i]->GetLightingMode() == 2, i >= block.m_splitIndex) << when << " at " << i;
    };
    EXPECT_EQ(block.m_splitIndex, 3);
    check("added");
    block.RemoveEntity(e[0]);
    EXPECT_EQ(block.m_splitIndex, 2);
    check("first removed");
    // Taking an entity out of the mode 2 run leaves the split at 2, while the array shrinks to
    // three.
    block.RemoveEntity(e[3]);
    check("a mode-2 one removed");
    block.RemoveEntity(e[3]);  // no longer listed: nothing changes
    EXPECT_EQ(block.m_entities.Count(), 3);
    e[2]->SetLightingMode(2);  // a later mode change does not move it
    // Places 0 and 1 now hold e[2] and e[4]. Finding e[2] at 1 puts e[4], added later, in front of
    // it, so callers cannot count on the order of adding within a run.
    EXPECT_EQ(qel::FindWithHint(block.m_entities, 0, e[2]), 1);
    for (SceneEntity* entity : e) entity->Release();
}

TEST(FindWithHint, SearchesFromTheHintOutwards) {
    std::vector<SceneEntity*> fakes;
    // Made-up addresses: the search compares pointers and must not follow them.
    for (uintptr_t i = 1; i <= 5; ++i) fakes.push_back(reinterpret_cast<SceneEntity*>(i * 16));
    qel::DynArray<SceneEntity*> list;
    for (SceneEntity* f : fakes) list.Append(f);
    // The hint is a starting point and not a bound. Hints of 9 and -4 lie outside the five entries
    // and still have to find items 3 and 0, and an unlisted item gives -1 after the whole list was
    // searched.
    struct Case {
        int32_t hint;
        int32_t item;  // index into fakes, or -1 for one not listed
        int32_t found;
    } cases[] = {{2, 2, 2}, {2, 1, 1}, {2, 4, 4}, {2, 0, 0}, {9, 3, 3}, {-4, 0, 0}, {4, -1, -1}};
    SceneEntity* absent = reinterpret_cast<SceneEntity*>(uintptr_t{999 * 16});
    for (const Case& c : cases)
        EXPECT_EQ(qel::FindWithHint(list, c.hint, c.item < 0 ? absent : fakes[static_cast<size_t>(c.item)]), c.found)
            << "hint " << c.hint << " item " << c.item;
    // With an empty list even hint 0 is out of range, so nothing may be read there.
    EXPECT_EQ(qel::FindWithHint(qel::DynArray<SceneEntity*>(), 0, fakes[0]), -1);
}

// The shift adds the delta to matrices, bounds and group offsets alike. Since entities and cells
// move together, the block lists stay right and no drawable has to be asked again.
TEST_F(SceneEntities, ShiftingTheWorldMovesEveryEntityAndGroupWithoutRefiling) {
    SceneCellGroup* group = UnitGroup(2, true);
    auto* d = new TestDrawable;
    SceneEntity* a = Entity(d, Translation(5, 5, 5));
    SceneEntity* b = Entity(new TestDrawable(TestDrawable::Bounds::Box), Translation(15, 5, 5));
    const SceneCellBlock* aBlock = a->m_blocks[0];
    const int reads = d->reads;
    const float delta[3] = {100.0f, -2.0f, 0.5f};
    ShiftEntities(delta);
    EXPECT_EQ(a->GetMatrix()->m[3][0], 105.0f);
    EXPECT_EQ(a->m_bounds.rows[0].x, 105.0f);
    EXPECT_EQ(a->m_bounds.rows[0].y, 3.0f);
    // The unit box has its centre at 0.5, so b's centre starts at 15.5 and ends at 115.5. The
    // values used here are exact in float, which is why plain equality works.
    EXPECT_EQ(b->m_bounds.rows[3].x, 115.5f);
    EXPECT_EQ(b->GetMatrix()->m[3][2], 5.5f);
    // Includes groups 0 and 1, which hold no unit.
    for (int32_t g = 0; g < world->GetCellGroupCount(); ++g) EXPECT_EQ(world->GetCellGroup(g)->m_offset.x, 100.0f);
    EXPECT_EQ(group->m_offset.y, -2.0f);
    EXPECT_EQ(d->reads, reads) << "no refresh";
    ASSERT_EQ(a->m_blocks.Count(), 1);
    EXPECT_EQ(a->m_blocks[0], aBlock);
    // The cells moved with the entity: a refresh files it into the same block.
    a->Refresh();
    ASSERT_EQ(a->m_blocks.Count(), 1);
    EXPECT_EQ(a->m_blocks[0], aBlock);
    a->Release();
    b->Release();
}

TEST_F(SceneEntities, DestroyingLeavesBlocksLightsAndTheArrayAndReleasesTheDrawable) {
    // The drawables write to this local when they are released, so the scene has to be destroyed
    // before the test returns.
    int released = 0;
    SceneEntity* a = Entity(new TestDrawable(TestDrawable::Bounds::Sphere, &released));
    SceneEntity* b = Entity(new TestDrawable(TestDrawable::Bounds::Sphere, &released));
    SceneEntity* c = Entity(new TestDrawable(TestDrawable::Bounds::Sphere, &released));
    qel::SceneLight* light = world->CreateSceneLight(nullptr);
    // Link by hand (cells hold no light tables yet): both sides list each other.
    for (SceneEntity* e : {a, c}) {
        light->m_receivers.Append(e);
        e->m_staticLights.Append(light);
    }
    SceneCellBlock* global = world->GetCellGroup(0)->FirstBlock();
    // No unit group exists, so all three entities fall back to the first block of group 0.
    ASSERT_EQ(global->m_entities.Count(), 3);
    a->Release();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(global->m_entities.Count(), 2);
    ASSERT_EQ(light->m_receivers.Count(), 1);
    EXPECT_EQ(light->m_receivers[0], c);
    // Removing a fills its place in the world's array with another entity. That entity's m_index
    // has to follow, or its own removal would later take out the wrong entry.
    EXPECT_EQ(world->m_entities[c->m_index], c) << "the moved entity knows its place";
    EXPECT_EQ(world->m_entities[b->m_index], b);
    light->Release();
    EXPECT_EQ(c->m_staticLights.Count(), 0) << "a light leaves its receivers";
    // b and c go with the scene, their drawables released.
    DestroyScene();
    EXPECT_EQ(released, 3);
}

// Releasing a group clears the entity's block list and its home pointer but does not file it anew.
// It stays in no block until the next refresh, which finds no home and uses group 0.
TEST_F(SceneEntities, ARemovedUnitGroupLeavesNothingOfItselfInTheEntities) {
    SceneCellGroup* plain = UnitGroup(1, false);
    SceneEntity* e = world->CreateEntity();
    // Set before the drawable, so the first filing already goes to this group's first block.
    e->SetHomeCellGroup(plain);
    e->SetDrawable(new TestDrawable);
    ASSERT_EQ(e->m_blocks.Count(), 1);
    plain->Release();
    EXPECT_EQ(e->m_blocks.Count(), 0);
    EXPECT_EQ(e->m_homeCellGroup, nullptr);
    e->Refresh();
    ASSERT_EQ(e->m_blocks.Count(), 1);
    EXPECT_EQ(e->m_blocks[0], world->GetCellGroup(0)->FirstBlock());
    e->Release();
}

}  // namespace
