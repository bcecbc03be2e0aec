// Capturing scene geometry for a projector: entities and placed-object
// terrain nodes inside the frustum go to the captured model, and the axis
// set of a view volume is built for the node tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "render/backend/pc_captured_model.h"
#include "render/scene/convex_volume.h"
#include "render/scene/drawable.h"
#include "render/scene/recording_device.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/view_volume.h"
#include "render/scene/world_scene.h"
#include "render/scene/stub_terrain.h"

using qel::CaptureRequest;
using qel::CapturedModel;
using qel::TerrainNode;
using qel::Vector3;
using qel::Vector4;

namespace {

// A terrain that records the nodes it is asked to capture.
class CapturingTerrain final : public StubTerrain {
public:
    using StubTerrain::StubTerrain;
    // Copies the matrix through the pointer unchecked, so the caller must hand over a real one.
    void SetWorldMatrix(const qel::Matrix4* world) override { lastWorld = *world; }
    // Ignores the capture target and logs the index in call order, which lets the tests compare
    // the whole visit as one exact list.
    void CaptureNode(qel::ITriangleCapture*, uint32_t node) override { captured.push_back(node); }

    std::vector<uint32_t> captured;
    qel::Matrix4 lastWorld;
};

// `subtree` counts the node itself: a leaf passes 1, a root with two leaves passes 3. `children`
// counts direct children only. Fields not set here are zero from the value initialisation.
TerrainNode Node(float x, float y, float z, float extent, uint16_t subtree, uint8_t children, bool draws = true) {
    TerrainNode n{};
    n.centre[0] = x;
    n.centre[1] = y;
    n.centre[2] = z;
    for (float& e : n.extents) e = extent;
    n.subtreeSize = subtree;
    n.childCount = children;
    n.hasDraws = draws ? 1 : 0;
    return n;
}

// A sphere-bounded drawable that counts what it hands to captures.
class CapturingDrawable final : public qel::IDrawable {
public:
    // Deletes itself, so an instance has to come from plain new, as in Place, and no pointer to it
    // may be used after the release.
    void Release() override { delete this; }
    // The sphere is in the drawable's own space, at its origin; the entity's matrix carries it to
    // the place under test.
    bool GetBoundingSphere(Vector4& c, float& r) override {
        c = Vector4(0, 0, 0, 0);
        r = 1.0f;
        return true;
    }
    // With no box on offer, the unit sphere is the only bound a culling test can get from this
    // drawable.
    bool GetBoundingBox(Vector4&, Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return 0x40; }
    uint32_t GetLightMask() override { return 1; }
    uint32_t GetViewMask() override { return 0; }
    void Draw(const qel::Matrix4&, int32_t) override {}
    // Adds no triangles to the model; it only keeps the count and the pointer, which the tests
    // compare.
    void DrawToCapture(CapturedModel* model, const qel::Matrix4&) override {
        ++captures;
        lastModel = model;
    }
    int captures = 0;
    CapturedModel* lastModel = nullptr;
};

// Both flags start true, so despite its name it accepts everything until a test clears one.
class Refusing final : public qel::ISceneTerrainCallback {
public:
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo&) override { return prepare; }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return accept; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
    bool prepare = true;
    bool accept = true;
};

// A projector at the origin looking along +z through a 2 x 1 quad at z = 1.
CaptureRequest Projector(float nearDistance = 1.0f, float farDistance = 100.0f) {
    // The corners run round the quad from c0 at (1, -0.5) by c1 at (-1, -0.5) and c2 at (-1, 0.5)
    // to c3 at (1, 0.5). The order matters: the projection test expects c1 at texture (0, 0) and
    // c3 at (1, 1).
    CaptureRequest r;
    r.userWord = 0x1234;
    r.eye = Vector4(0, 0, 0, 1);
    r.corners[0] = Vector4(1, -0.5f, 1, 1);
    r.corners[1] = Vector4(-1, -0.5f, 1, 1);
    r.corners[2] = Vector4(-1, 0.5f, 1, 1);
    r.corners[3] = Vector4(1, 0.5f, 1, 1);
    r.nearDistance = nearDistance;
    r.farDistance = farDistance;
    return r;
}

// The point through the projection matrix, divided by w.
std::array<float, 3> Project(const CapturedModel& model, float x, float y, float z) {
    // The point is a row vector, so the translation sits in row 3 of the matrix. Nothing guards
    // the division; pass points whose w is not zero.
    const qel::Matrix4& m = model.Projection();
    float out[4];
    for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST(CapturedModelProjection, AQuadOfTwoByOneAtNearOneMapsOntoTheTextureSquare) {
    CapturedModel model(qel::Matrix4{});
    ASSERT_TRUE(model.SetUpProjection(Projector()));
    // The texture bias halves x and y: P00 = 1 and P11 = 2 become 0.5 and 1.
    EXPECT_FLOAT_EQ(model.Projection().m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(model.Projection().m[1][1], 1.0f);
    EXPECT_EQ(model.userWord, 0x1234u);
    // At z = 1 the w is 1, so x goes through x * 0.5 + 0.5: -1 gives 0 and 1 gives 1. For y it is
    // y * 1 + 0.5: -0.5 gives 0 and 0.5 gives 1.
    const auto c1 = Project(model, -1, -0.5f, 1);
    const auto c3 = Project(model, 1, 0.5f, 1);
    EXPECT_FLOAT_EQ(c1[0], 0.0f);
    EXPECT_FLOAT_EQ(c1[1], 0.0f);
    EXPECT_FLOAT_EQ(c3[0], 1.0f);
    EXPECT_FLOAT_EQ(c3[1], 1.0f);
    EXPECT_NEAR(c1[2], 0.0f, 1e-6f) << "the near plane at depth 0";
    EXPECT_NEAR(Project(model, 0, 0, 100)[2], 1.0f, 1e-6f) << "the far plane at depth 1";
    // A projector elsewhere: the world-to-projector matrix takes its eye to the origin.
    CaptureRequest moved = Projector();
    // The eye and all corners move by the same amount, so the projector keeps its shape and only
    // its place changes. The model is used a second time on purpose: a new request has to replace
    // the earlier matrices.
    moved.eye = Vector4(10, 20, 30, 1);
    for (Vector4& c : moved.corners) c = Vector4(c.x + 10, c.y + 20, c.z + 30, 1);
    ASSERT_TRUE(model.SetUpProjection(moved));
    const qel::Matrix4& v = model.WorldToProjector();
    // The eye as a row vector with w = 1, multiplied out for columns 0 and 2; both must cancel
    // against the translation in row 3.
    EXPECT_FLOAT_EQ(10 * v.m[0][0] + 20 * v.m[1][0] + 30 * v.m[2][0] + v.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(10 * v.m[0][2] + 20 * v.m[1][2] + 30 * v.m[2][2] + v.m[3][2], 0.0f);
}

TEST(CapturedModelProjection, RequestsWithoutAProjectionAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        void (*set)(CaptureRequest&);
    } cases[] = {
        {"two equal corners", [](CaptureRequest& r) { r.corners[0] = r.corners[1]; }},
        {"c2 on c1", [](CaptureRequest& r) { r.corners[2] = r.corners[1]; }},
        {"the eye at the quad's centre", [](CaptureRequest& r) { r.eye = Vector4(0, 0, 1, 1); }},
        {"near 0", [](CaptureRequest& r) { r.nearDistance = 0.0f; }},
        {"near below 0", [](CaptureRequest& r) { r.nearDistance = -1.0f; }},
        {"far equal to near", [](CaptureRequest& r) { r.farDistance = r.nearDistance; }},
        {"far before near", [](CaptureRequest& r) { r.farDistance = 0.5f; }},
    };
    // Each case spoils one property of a request that is otherwise good, and gets its own model so
    // that nothing carries over from the case before.
    for (const Case& c : cases) {
        CaptureRequest request = Projector();
        c.set(request);
        CapturedModel model(qel::Matrix4{});
        EXPECT_FALSE(model.SetUpProjection(request)) << c.what;
        // The word must not be stored before every check has passed; 0 is its value in a new
        // model, while the request carries 0x1234.
        EXPECT_EQ(model.userWord, 0u) << c.what;
        // 1 is the untouched value. A projection set from this quad would show 0.5 here, so the
        // two cannot be confused.
        EXPECT_EQ(model.Projection().m[0][0], 1.0f) << c.what << ": the projection is kept";
    }
}

TEST(CapturedModelFinish, TheBoundsComeFromTheVerticesOnceThereIsATriangle) {
    CapturedModel model(qel::Matrix4{});
    ASSERT_TRUE(model.SetUpProjection(Projector()));
    // Three vertices of x, y and z, packed without gaps, which makes a vertex 12 bytes long.
    const float positions[] = {-0.5f, -0.25f, 2, 0.5f, -0.25f, 2, 0.0f, 0.25f, 4};
    const uint16_t indices[] = {0, 1, 2};
    qel::TerrainCaptureList list{1, indices, reinterpret_cast<const uint8_t*>(positions), 3, 12, nullptr};
    // Two vertices of a triangle are no triangle: nothing changes.
    model.triangleCount = 7;
    // 7 and 3 are marker values that no capture here would give, so a Finish that wrote anything
    // would show.
    model.boundsSize = 3.0f;
    // The copy keeps its index and vertex pointers and only its triangle count is 0, so it is the
    // count that must decide.
    qel::TerrainCaptureList two = list;
    two.triangleCount = 0;
    model.CaptureTriangleList(two);
    model.Finish();
    EXPECT_EQ(model.triangleCount, 7u);
    EXPECT_EQ(model.boundsSize, 3.0f);

    model.CaptureTriangleList(list);
    ASSERT_EQ(model.Vertices().size(), 3u);
    model.Finish();
    EXPECT_EQ(model.triangleCount, 1u);
    // The centre is the middle of the bounding box, not the mean of the vertices: z runs from 2 to
    // 4 and gives 3, where the mean would be 8/3.
    EXPECT_FLOAT_EQ(model.boundsCentre[0], 0.0f);
    EXPECT_FLOAT_EQ(model.boundsCentre[1], 0.0f);
    EXPECT_FLOAT_EQ(model.boundsCentre[2], 3.0f);
    // The size is the full diagonal of the box, not half of it: the sides are 1, 0.5 and 2, so it
    // is the root of 5.25, about 2.29.
    EXPECT_FLOAT_EQ(model.boundsSize, std::sqrt(1.0f + 0.25f + 4.0f));
}

// Offers two ways in: Place fills the world with entities for CaptureModel, while PlaceTerrain and
// Capture drive one placed object directly, without the world's entities taking part.
class SceneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        world = SCENE_GetWorldScene();
        world->m_renderDevice = &device;
        device.captures = true;
    }
    // The device is a member of the fixture and not the scene's own, so it is detached before the
    // scene is destroyed.
    void TearDown() override {
        world->SetTerrainCallback(nullptr);
        world->m_renderDevice = nullptr;
        DestroyScene();
    }
    // The returned pointer is for reading the counters while the scene stands; the test must not
    // delete it.
    CapturingDrawable* Place(float x, float y, float z) {
        auto* drawable = new CapturingDrawable;
        qel::SceneEntity* entity = world->CreateEntity();
        qel::Matrix4 m;
        // Only the translation row is written; the rest relies on a default matrix being the
        // identity.
        m.m[3][0] = x;
        m.m[3][1] = y;
        m.m[3][2] = z;
        entity->SetMatrix(m);
        entity->SetDrawable(drawable);
        return drawable;
    }
    // One placed object whose one item carries the terrain.
    void PlaceTerrain(std::vector<TerrainNode> nodes) {
        // Replacing the terrain destroys the previous one, to which the item still points until
        // the next line. Clearing the list before the append keeps a second call in one test from
        // listing the same item twice. Each call also starts with an empty `captured`.
        terrain = std::make_unique<CapturingTerrain>(std::move(nodes));
        item.terrain.terrain = terrain.get();
        object.scene = world;
        object.items.Clear();
        object.items.Append(&item);
    }
    // The projector's view volume as CaptureModel builds it: 0.5 radians
    // along +z from the origin, 1 to 100.
    void Capture(qel::ISceneTerrainCallback* callback) {
        // Has to return void because of the ASSERT inside, which leaves only this helper: after a
        // failed Build the calling test goes on and sees an empty `captured`.
        qel::RenderViewDesc view;
        view.fieldOfView = 0.5f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 100.0f;
        qel::ViewVolume volume(&world->m_frameAllocator);
        ASSERT_TRUE(volume.Build(view));
        CapturedModel model(qel::Matrix4{});
        object.Capture(&device, &model, volume, callback);
    }

    RecordingDevice device;
    qel::Scene* world = nullptr;
    std::unique_ptr<CapturingTerrain> terrain;
    qel::SceneMultiCellItem item;
    qel::MultiCellObject object;
};

TEST_F(SceneCapture, EntitiesInsideTheFrustumGiveTheirGeometryWithoutLights) {
    CapturingDrawable* inside = Place(0, 0, 20);
    CapturingDrawable* behind = Place(0, 0, -20);
    CapturedModel* model = world->CaptureModel(Projector());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(inside->captures, 1);
    EXPECT_EQ(inside->lastModel, model);
    EXPECT_EQ(behind->captures, 0);
    // One recorded set for two entities: the one behind the projector must not reach the device at
    // all.
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_TRUE(device.sets[0].lights.empty());
    EXPECT_EQ(device.sets[0].split, 0xFFFFFFFFu);
    EXPECT_EQ(model->userWord, 0x1234u);
    EXPECT_EQ(world->m_viewPlanes.planes.count, 0) << "the view volume is cleared";
    // The model belongs to the caller, who releases it while the scene and the device are still
    // there.
    model->Release();
}

TEST_F(SceneCapture, NoModelIsMadeForARequestWithoutAProjectionOrByADeviceThatCannot) {
    CapturingDrawable* inside = Place(0, 0, 20);
    CaptureRequest flat = Projector();
    flat.corners[0] = flat.corners[1];
    EXPECT_EQ(world->CaptureModel(flat), nullptr);
    EXPECT_EQ(device.capturedModels, 0) << "refused before the device is asked";
    // The request is good this time, so the device alone is the reason for the null. The entity's
    // count, read after both attempts, covers both refusals.
    device.captures = false;
    EXPECT_EQ(world->CaptureModel(Projector()), nullptr);
    EXPECT_EQ(inside->captures, 0);
}

TEST_F(SceneCapture, ANodeWhollyInsideIsTestedOnceAndItsSubtreeCapturedWhole) {
    // The root lies inside the frustum; its first child's box does not (a
    // test would have ruled it out), the second holds no geometry.
    PlaceTerrain({Node(0, 0, 20, 2, 3, 2), Node(0, 0, -50, 2, 1, 0), Node(0, 0, 20, 1, 1, 0, false)});
    // The root's box runs from z = 18 to 22, well between the near plane at 1 and the far plane at
    // 100, and its subtree size of 3 takes in nodes 0 to 2.
    Capture(nullptr);
    EXPECT_EQ(terrain->captured, (std::vector<uint32_t>{0, 1}));

    // A root that only partly lies inside: its children are tested.
    PlaceTerrain({Node(0, 0, 0, 30, 3, 2), Node(0, 0, -50, 2, 1, 0), Node(0, 0, 20, 1, 1, 0)});
    // The root's box now runs from z = -30 to 30 and crosses the near plane. It is still captured
    // itself; node 1, at -52 to -48, is ruled out and node 2, at 19 to 21, passes.
    Capture(nullptr);
    EXPECT_EQ(terrain->captured, (std::vector<uint32_t>{0, 2}));
}

TEST_F(SceneCapture, ItemsTheCallbackRefusesOrTheFilterHidesCaptureNothing) {
    struct Case {
        const char* what;
        bool prepare, accept;
        uint32_t filterMask;  // the item's view mask, all ones, passes only a filter of 0
    } cases[] = {{"refused by PrepareTerrainEntry", false, true, 0},
                 {"refused by AcceptTerrainEntry", true, false, 0},
                 {"its view mask fails the entity filter", true, true, 1}};
    // The node is the same in every case and would be captured if the one spoilt condition held.
    for (const Case& c : cases) {
        PlaceTerrain({Node(0, 0, 20, 2, 1, 0)});
        Refusing callback;
        callback.prepare = c.prepare;
        callback.accept = c.accept;
        world->m_entityViewMask = c.filterMask;
        world->m_entityViewValue = 0;
        Capture(&callback);
        EXPECT_TRUE(terrain->captured.empty()) << c.what;
    }
    // The last case left the mask at 1, which would hide the item from the check below too.
    world->m_entityViewMask = world->m_entityViewValue = 0;
    PlaceTerrain({Node(0, 0, 20, 2, 1, 0)});
    // The counterpart to the cases: the same node with a callback that accepts is captured, so the
    // empty lists above came from the refusals.
    Refusing accepting;
    Capture(&accepting);
    EXPECT_EQ(terrain->captured, (std::vector<uint32_t>{0}));
}

TEST(ConvexVolumeFromView, AnOffsetAndATranslationMoveTheAxisSetAlike) {
    qel::DefaultCullingAllocator alloc;
    qel::RenderViewDesc view;
    view.fieldOfView = 0.5f;
    view.aspect = 1.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 100.0f;
    qel::ViewVolume volume(&alloc);
    ASSERT_TRUE(volume.Build(view));
    qel::ConvexVolume byOffset(&alloc), byMatrix(&alloc);
    byOffset.FromViewVolume(volume, Vector3(5, -3, 2));
    // Equals the offset (5, -3, 2) only because the rest of a default matrix is the identity.
    qel::Matrix4 shift;
    shift.m[3][0] = 5;
    shift.m[3][1] = -3;
    shift.m[3][2] = 2;
    byMatrix.FromViewVolume(volume, shift);
    ASSERT_GT(byOffset.axes.count, 5) << "the far and side planes and edge crosses";
    EXPECT_EQ(byOffset.axes.count % 2, 0);
    ASSERT_EQ(byOffset.axes.count, byMatrix.axes.count);
    // The two ways round differently, hence the tolerance.
    for (int32_t p = 0; p < byOffset.extentPairs.count; ++p) {
        EXPECT_NEAR(byOffset.extentPairs[p].x, byMatrix.extentPairs[p].x, 1e-3f) << p;
        EXPECT_NEAR(byOffset.extentPairs[p].w, byMatrix.extentPairs[p].w, 1e-3f) << p;
    }
    // The middle between near 1 and far 100 is 50.5; the offset adds its z of 2.
    EXPECT_NEAR(byOffset.boxCentre.z, 2.0f + 50.5f, 1e-3f);
    // The near plane is no axis: a box just before it, inside the side
    // planes, is not ruled out by it.
    qel::FlatConvexVolume flat;
    qel::ConvexVolume still(&alloc);
    still.FromViewVolume(volume, Vector3(0, 0, 0));
    still.Flatten(flat);
    // Against the far plane at 100, the three boxes lie at z 49 to 51, 149 to 151 and 99 to 101:
    // before it, beyond it and across it.
    EXPECT_EQ(qel::ConvexVolume::ClassifyBox(flat, qel::CullingBox{Vector3(0, 0, 50), Vector3(1, 1, 1)}),
              qel::kBoxInside);
    EXPECT_EQ(qel::ConvexVolume::ClassifyBox(flat, qel::CullingBox{Vector3(0, 0, 150), Vector3(1, 1, 1)}),
              qel::kBoxOutside);
    EXPECT_EQ(qel::ConvexVolume::ClassifyBox(flat, qel::CullingBox{Vector3(0, 0, 100), Vector3(1, 1, 1)}),
              qel::kBoxPartlyInside);
    // Released by hand while the allocator they were given is still in scope.
    byOffset.Release();
    byMatrix.Release();
    still.Release();
}

}  // namespace
