/*
 * Checks how a scene light turns its resource and setter values into bounds, links to cells and
 * the root tree used for visibility tests. Each test creates lights through the world scene on a
 * stack-held resource, changes them through setters, then reads the light's fields and the scene's
 * light list directly. The link stamp serves as the witness for relinking: it grows when a light
 * relinks and stays put when nothing happened or relinking is deferred. Lights are released before
 * the resources they were built on go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "render/backend/pc_light.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_light_fixture.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

using qel::CullingConeOf;
using qel::LightDataRecord;
using qel::SceneLight;

namespace {

// Joins the two halves into one number, element 0 being the low one, so that stamps can be ordered
// with a single comparison even when the low half wraps. The high half is widened before the shift
// because shifting a 32-bit value by 32 is undefined.
uint64_t Stamp(const SceneLight* light) {
    return light->m_linkStamp[0] | (static_cast<uint64_t>(light->m_linkStamp[1]) << 32);
}

// Gives each test a fresh world scene. TearDown destroys the scene while the fixture object still
// exists, so block data held in a member is freed only after the cell group that uses it is gone.
// A local in the test body would die too early.
class SceneLights : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
    }
    void TearDown() override { DestroyScene(); }
    qel::Scene* world = nullptr;
    // Outlives the scene's group built on it.
    std::unique_ptr<SceneBlockFixture> blocks;
};

TEST_F(SceneLights, ConstructionTakesTheResourceParametersAndBoundsByKind) {
    RecordResource point(qel::kLightOmni, 1000.0f);
    RecordResource spot(qel::kLightSpot, 200.0f, 1.0f, 3.0f);
    RecordResource sun(qel::kLightDirectional, 50.0f, 1.0f, 3.0f);
    SceneLight* p = world->CreateSceneLight(&point);
    SceneLight* s = world->CreateSceneLight(&spot);
    SceneLight* d = world->CreateSceneLight(&sun);
    ASSERT_TRUE(p && s && d);

    EXPECT_STREQ(p->GetName(), "Light");
    EXPECT_EQ(p->GetMaskA(), 0xFFFFFFFFu);
    EXPECT_EQ(p->GetMaskB(), 0xFFFFFFFFu);
    EXPECT_EQ(p->m_paramFlags, 12);
    EXPECT_EQ(p->GetLightResource(), &point);
    // A light's scene index is its slot in the scene's light array, so the lookup must lead back
    // to the same light.
    EXPECT_EQ(world->m_lights[p->m_sceneIndex], p);
    EXPECT_EQ(world->m_lights[d->m_sceneIndex], d);
    EXPECT_NE(Stamp(p), 0u) << "construction relinks";

    EXPECT_EQ(p->m_lightBounds.kind, qel::kCullingVolumeSphere);
    EXPECT_FLOAT_EQ(p->m_lightBounds.rows[0].w, 1000.0f);

    // The spot looks along the matrix's z axis.
    s->SetMatrix(At(10.0f, 0.0f, 0.0f));
    // The resource gives the full cone angle in radians, and the tangent is taken of half of it:
    // 1.0 becomes tan(0.5), about 0.546.
    EXPECT_FLOAT_EQ(s->m_coneTangent, std::tan(0.5f));
    EXPECT_FLOAT_EQ(s->m_sourceRadius, 3.0f);
    ASSERT_EQ(s->m_lightBounds.kind, qel::kCullingVolumeCone);
    const auto cone = CullingConeOf(s->m_lightBounds);
    EXPECT_FLOAT_EQ(cone.origin.x, 10.0f);
    EXPECT_FLOAT_EQ(cone.axis.z, 1.0f);
    EXPECT_FLOAT_EQ(cone.length, 200.0f);
    // The cone starts as wide as the source and widens with distance: about 0.546 * 200 + 3 =
    // 112.3 at the far end, against 3 at the near end.
    EXPECT_FLOAT_EQ(cone.farRadius, std::tan(0.5f) * 200.0f + 3.0f);
    EXPECT_FLOAT_EQ(cone.nearRadius, 3.0f);

    // The directional resource carries the same angle and radius as the spot, yet both read zero
    // here: the light's kind decides whether they are taken.
    EXPECT_EQ(d->m_lightBounds.kind, qel::kCullingVolumeUnbounded);
    EXPECT_EQ(d->m_coneTangent, 0.0f);
    EXPECT_EQ(d->m_sourceRadius, 0.0f);

    // A zero cone angle cannot make a cone: the bounds still cover the reach.
    RecordResource thin(qel::kLightSpot, 100.0f, 0.0f, 0.0f);
    SceneLight* t = world->CreateSceneLight(&thin);
    // Only the cone is ruled out, not which other kind is chosen. The probe sits halfway along the
    // range of 100, on the z axis, where the light must still be found.
    EXPECT_NE(t->m_lightBounds.kind, qel::kCullingVolumeCone);
    qel::CullingVolume probe;
    probe.kind = qel::kCullingVolumeSphere;
    probe.rows[0] = qel::Vector3(0.0f, 0.0f, 50.0f, 1.0f);
    EXPECT_TRUE(qel::CullingVolumesOverlap(probe, t->m_lightBounds));
    for (SceneLight* l : {p, s, d, t}) l->Release();
}

TEST_F(SceneLights, SettersRelinkAndZeroReturnsToTheResource) {
    RecordResource spot(qel::kLightSpot, 200.0f, 1.0f, 0.0f);
    SceneLight* light = world->CreateSceneLight(&spot);
    const uint64_t built = Stamp(light);
    light->SetMatrix(At(1.0f, 2.0f, 3.0f));
    const uint64_t moved = Stamp(light);
    EXPECT_GT(moved, built);
    light->SetMatrix(At(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Stamp(light), moved) << "the same matrix again relinks nothing";

    light->SetRange(50.0f);
    EXPECT_FLOAT_EQ(light->m_range, 50.0f);
    // The flag tells a reload whether the resource may overwrite the range. A set value clears it,
    // and zero sets it again and brings back the resource's 200.
    EXPECT_EQ(light->m_paramFlags & SceneLight::kRangeFromResource, 0);
    EXPECT_FLOAT_EQ(CullingConeOf(light->m_lightBounds).length, 50.0f);
    light->Refresh();
    EXPECT_FLOAT_EQ(light->m_range, 50.0f) << "a set range survives reloading the parameters";
    light->SetRange(0.0f);
    EXPECT_FLOAT_EQ(light->m_range, 200.0f);
    EXPECT_NE(light->m_paramFlags & SceneLight::kRangeFromResource, 0);

    light->SetCone(0.1f, 0.5f);
    // The second argument is the cone angle. It is stored at once, while the tangent keeps its old
    // value until the parameters are reloaded, which is why Refresh comes before the tangent
    // check.
    EXPECT_FLOAT_EQ(light->m_coneAngle, 0.5f);
    light->Refresh();
    EXPECT_FLOAT_EQ(light->m_coneTangent, std::tan(0.25f)) << "the tangent follows at the next load";
    light->SetCone(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(light->m_coneAngle, 1.0f);

    light->SetMaskA(3);
    light->SetMaskB(5);
    light->SetCellMode(qel::kLightCellModeStartCell);
    EXPECT_EQ(light->GetMaskA(), 3u);
    EXPECT_EQ(light->GetMaskB(), 5u);
    EXPECT_EQ(light->m_cellMode, qel::kLightCellModeStartCell);
    light->Release();
}

TEST_F(SceneLights, DestroyingKeepsTheMovedLightsIndex) {
    RecordResource point(qel::kLightOmni, 10.0f);
    SceneLight* a = world->CreateSceneLight(&point);
    SceneLight* b = world->CreateSceneLight(&point);
    SceneLight* c = world->CreateSceneLight(&point);
    const int32_t count = world->GetLightCount();
    const int32_t aIndex = a->m_sceneIndex;
    a->Release();
    EXPECT_EQ(world->GetLightCount(), count - 1);
    // Removal fills the freed slot with the last light, so c takes over a's index and b stays
    // where it was. A stale index in c would make its own release later remove the wrong slot.
    EXPECT_EQ(c->m_sceneIndex, aIndex);
    EXPECT_EQ(world->m_lights[c->m_sceneIndex], c);
    EXPECT_EQ(world->m_lights[b->m_sceneIndex], b);
    b->Release();
    c->Release();
    EXPECT_EQ(world->GetLightCount(), count - 3);
}

TEST_F(SceneLights, ADisabledLightReportsNoCellTables) {
    RecordResource point(qel::kLightOmni, 10.0f);
    SceneLight* light = world->CreateSceneLight(&point);
    blocks = std::make_unique<SceneBlockFixture>(RowOfCells(1, false));
    qel::SceneCellGroup* group = world->AddCellGroup(blocks->Data());
    ASSERT_NE(group, nullptr);
    qel::SceneCell* cell = group->GetCell(0);
    light->SetMatrix(At(5.0f, 5.0f, 5.0f));
    qel::DynArray<qel::SceneCell*> out;
    ASSERT_EQ(light->GetCellTables(out), 1);
    EXPECT_EQ(out[0], cell);
    light->SetEnabled(false);
    out.Clear();
    EXPECT_EQ(light->GetCellTables(out), 0);
    EXPECT_EQ(out.Count(), 0);
    EXPECT_EQ(cell->m_lights.Count(), 0) << "disabling leaves the cell's table";
    light->Release();
}

TEST_F(SceneLights, DeferredRelinksQueueALightOnceAndTheFlushRelinksIt) {
    RecordResource point(qel::kLightOmni, 10.0f);
    SceneLight* a = world->CreateSceneLight(&point);
    SceneLight* b = world->CreateSceneLight(&point);
    world->BeginDeferredLightRelink();
    const uint64_t before = Stamp(a);
    // Every round changes both lights again, so a light that is already queued meets the queue
    // twice more. The last round leaves a at x = 3 and b with range 4, the values the bounds must
    // show after the flush.
    for (int i = 0; i < 3; ++i) {
        a->SetMatrix(At(static_cast<float>(i + 1), 0.0f, 0.0f));
        b->SetRange(static_cast<float>(i + 2));
    }
    EXPECT_EQ(Stamp(a), before) << "nothing relinks while deferred";
    int queued = 0;
    // The limit of 10 ends the count if the list loops back on itself, so a cycle fails the test
    // instead of hanging it.
    for (SceneLight* l = world->m_pendingLights; l != nullptr && queued < 10; l = l->m_nextPending) ++queued;
    EXPECT_EQ(queued, 2) << "each light once, no cycle";
    world->FlushStaticLightData(false);
    EXPECT_EQ(world->m_pendingLights, nullptr);
    EXPECT_GT(Stamp(a), before);
    EXPECT_FLOAT_EQ(a->m_lightBounds.rows[0].x, 3.0f);
    EXPECT_FLOAT_EQ(b->m_lightBounds.rows[0].w, 4.0f);
    EXPECT_EQ(a->m_pending, 0);
    a->Release();
    b->Release();
}

// Builds a sphere volume: the first row holds the centre in x, y, z and the radius in w.
qel::CullingVolume Ball(float x, float y, float z, float r) {
    qel::CullingVolume v;
    v.kind = qel::kCullingVolumeSphere;
    v.rows[0] = qel::Vector3(x, y, z, r);
    return v;
}

TEST_F(SceneLights, RootTreesByKind) {
    // A spot at (0, 0, 10) looking down x (its z axis), range 100, 60 degrees.
    RecordResource spot(qel::kLightSpot, 100.0f, 1.0471976f, 0.0f);
    SceneLight* light = world->CreateSceneLight(&spot);
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    // Turns the light about y: row 2, its z axis, becomes world x, and row 0 becomes -z so the
    // axes stay perpendicular and right-handed. Row 3 holds the position.
    m.m[0][0] = 0.0f;
    m.m[0][2] = -1.0f;
    m.m[2][0] = 1.0f;
    m.m[2][2] = 0.0f;
    m.m[3][2] = 10.0f;
    light->SetMatrix(m);
    qel::OcclusionTree* tree = light->CreateRootTree(false);
    ASSERT_NE(tree, nullptr);
    tree->AddRef();
    struct Case {
        const char* what;
        qel::CullingVolume ball;
        bool open;
    };
    // Half of 60 degrees has a tangent of about 0.577, so at x = 50 the opening reaches about 28.9
    // to each side: an offset of 20 is inside and 60 is outside. The tiny radius keeps the balls
    // from touching a boundary.
    const Case cases[] = {
        {"on the axis in range", Ball(50.0f, 0.0f, 10.0f, 0.1f), true},
        {"inside the cone near its rim", Ball(50.0f, 20.0f, 10.0f, 0.1f), true},
        {"beyond the far end", Ball(120.0f, 0.0f, 10.0f, 0.1f), false},
        {"behind the origin", Ball(-10.0f, 0.0f, 10.0f, 0.1f), false},
        {"beside the pyramid", Ball(50.0f, 60.0f, 10.0f, 0.1f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(tree->Intersects(c.ball, false), c.open) << c.what;
    tree->Release();

    // A point light's tree sees everything from its position.
    RecordResource point(qel::kLightOmni, 10.0f);
    SceneLight* p = world->CreateSceneLight(&point);
    qel::OcclusionTree* pointTree = p->CreateRootTree(true);
    ASSERT_NE(pointTree, nullptr);
    // The ball lies 500 away although the light's range is 10, so this tree does not cut off at
    // the range as the spot's does.
    EXPECT_TRUE(pointTree->Intersects(Ball(500.0f, 0.0f, 0.0f, 1.0f), false));
    EXPECT_TRUE(pointTree->IsPerspective());
    light->Release();
    p->Release();
}

}  // namespace
