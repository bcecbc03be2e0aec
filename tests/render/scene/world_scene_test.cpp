// The scene record: its frame heap and culling allocators, the registry the
// factory files scenes in, the world scene's set-up and the scene-wide slots.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/rc_object.h"
#include "render/backend/pc_captured_model.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/world_scene.h"

namespace {

using qel::CullingArrayRecord;
using qel::FrameArray;
using qel::Scene;
using qel::SceneCellGroup;
using qel::SceneKey;
using qel::SceneRegistry;

// A scene of its own, filed anonymously and released at the end.
struct OwnScene {
    // Creation hands back one reference and the destructor releases it. Nothing else here holds
    // the scene, so it is destroyed at the end of the test body and leaves the anonymous list
    // again.
    Scene* scene = Scene::Create(nullptr, qel::kAnonymousSceneKey);
    ~OwnScene() { scene->Release(); }
    Scene* operator->() const { return scene; }
};

// An unchained heap adds no further block when its one megabyte (1 << 20 bytes) is used up; it
// refuses the request instead. The tests below that fill the heap rest on this.
TEST(SceneFrameHeap, IsOneUnchainedMegabyteNamedForTheScene) {
    OwnScene s;
    EXPECT_EQ(s->m_frameHeap.BlockSize(), 1048576u);
    EXPECT_FALSE(s->m_frameHeap.Chained());
    EXPECT_STREQ(s->m_frameHeap.Name(), "qelScene");
    EXPECT_EQ(s->m_frameHeap.BlockCount(), 1u);
}

// Capacities are rounded up to a multiple of 16 elements, not bytes. For 17 elements of 12 bytes
// the count becomes 32 and the heap gives up 32 * 12 = 384 bytes. INT32_MAX - 14 is the smallest
// count whose rounding leaves the int32 range, as adding 15 gives 2^31. 0x7FFFFFF0 is already a
// multiple of 16, so it passes the rounding and is refused for its size. SIZE_MAX / 8 times 2^20
// does not even fit in size_t.
TEST(SceneFrameHeap, FrameAllocatorRoundsCountsToSixteenElements) {
    struct Case {
        size_t elementSize;
        int32_t count;
        int32_t capacity;  // 0: no storage
        size_t used;
    } cases[] = {
        {4, 5, 16, 64},
        {4, 16, 16, 64},
        {12, 17, 32, 384},
        {16, 1, 16, 256},
        {4, 0, 0, 0},
        {4, -3, 0, 0},
        // Rounding near the int32 limit must not wrap into a small count.
        {4, INT32_MAX, 0, 0},
        {4, INT32_MAX - 14, 0, 0},
        // Sizes past the heap fail without taking anything.
        {SIZE_MAX / 8, 1 << 20, 0, 0},
        {1, 0x7FFFFFF0, 0, 0},
    };
    OwnScene s;
    for (const auto& c : cases) {
        // Used() is compared with the bytes of one case, so nothing may be left over from the case
        // before.
        s->m_frameHeap.Reset();
        // The record starts with a non-null pointer and a capacity of 99. A failed allocation must
        // therefore overwrite both fields; one that merely returned null would leave the stale
        // values and fail the checks.
        CullingArrayRecord record{reinterpret_cast<void*>(uintptr_t{16}), 99};
        void* data = s->m_frameAllocator.Allocate(record, c.elementSize, c.count, -1);
        EXPECT_EQ(record.data, data) << c.elementSize << " x " << c.count;
        EXPECT_EQ(data != nullptr, c.capacity != 0) << c.elementSize << " x " << c.count;
        EXPECT_EQ(record.capacity, c.capacity) << c.elementSize << " x " << c.count;
        EXPECT_EQ(s->m_frameHeap.Used(), c.used) << c.elementSize << " x " << c.count;
    }
    // The scene's heap itself refuses a size near 2^32.
    s->m_frameHeap.Reset();
    // The size is 2^32 - 8. Rounding it up to 16 in 32-bit arithmetic would wrap to 0 and make the
    // request look as if it fitted.
    EXPECT_EQ(s->m_frameHeap.Alloc(0xFFFFFFF8u), nullptr);
    EXPECT_EQ(s->m_frameHeap.Used(), 0u);
}

TEST(SceneFrameHeap, AFullHeapRefusesGrowthAndEveryPassStartsEmpty) {
    OwnScene s;
    FrameArray<int32_t> list;
    // The first append takes 16 elements and the 17th finds them full, so the array moves to 32.
    // Twenty elements leave twelve free places for the step after the heap is filled.
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(list.Append(s->m_frameAllocator, i));
    EXPECT_EQ(list.Capacity(), 32) << "1 rounds to 16, then doubles";

    // The rest of the megabyte goes elsewhere: the array cannot grow past 32.
    ASSERT_NE(s->m_frameHeap.Alloc(Scene::kFrameHeapSize - s->m_frameHeap.Used()), nullptr);
    // These twelve appends fill places the array already owns, so they succeed although the heap
    // has nothing left to give.
    for (int32_t i = 20; i < 32; ++i) ASSERT_TRUE(list.Append(s->m_frameAllocator, i));
    // Element 33 would need a capacity of 64. The refusal must leave the count, the capacity and
    // the stored values as they were, since the caller goes on using the array.
    EXPECT_FALSE(list.Append(s->m_frameAllocator, 32));
    EXPECT_FALSE(list.Reserve(s->m_frameAllocator, 64, -1));
    ASSERT_EQ(list.count, 32);
    EXPECT_EQ(list.Capacity(), 32);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(list[i], i);
    CullingArrayRecord record;
    EXPECT_EQ(s->m_frameAllocator.Allocate(record, 4, 1, -1), nullptr);
    EXPECT_EQ(record.data, nullptr);

    // An empty array that cannot get storage stays empty.
    FrameArray<int32_t> empty;
    // The append has to fail before it counts the element; otherwise the count would be 1 with no
    // storage behind it.
    EXPECT_FALSE(empty.Append(s->m_frameAllocator, 1));
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.count, 0);

    // Render, PrepareView and CaptureModel each advance the pass number by one, which gives the +
    // 3 at the end. The heap is completely full at this point, so a low Used() afterwards is
    // possible only if the pass emptied it first.
    const int32_t pass = s->m_renderPass;
    // The passes take their working storage from the heap they emptied.
    s->Render(qel::RenderViewDesc{}, nullptr, 0);
    EXPECT_LT(s->m_frameHeap.Used(), Scene::kFrameHeapSize / 4) << "the render started from an empty heap";
    s->PrepareView(qel::RenderViewDesc{});
    EXPECT_LT(s->m_frameHeap.Used(), 1024u) << "the preparation started from an empty heap";
    // This leaves something in the heap, so that the 0 after CaptureModel shows a reset. The empty
    // request yields no model, yet it still empties the heap and counts as a pass.
    s->m_frameHeap.Alloc(64);
    const qel::CaptureRequest request{};
    EXPECT_EQ(s->CaptureModel(request), nullptr);
    EXPECT_EQ(s->m_frameHeap.Used(), 0u);
    EXPECT_EQ(s->m_renderPass, pass + 3);
}

TEST(SceneFrameHeap, MarkAndReleaseGiveBackWhatFollowedTheMark) {
    OwnScene s;
    ASSERT_NE(s->m_frameHeap.Alloc(32), nullptr);
    // The mark stands at 32 used bytes. Releasing to it gives up both later blocks at once, and
    // the next allocation starts where the first of them did, whatever its size. Pointers taken
    // after a mark are dead once it is released.
    const qel::SceneFrameHeap::Mark mark = s->m_frameHeap.GetMark();
    void* first = s->m_frameHeap.Alloc(100);
    ASSERT_NE(s->m_frameHeap.Alloc(1000), nullptr);
    s->m_frameHeap.ReleaseToMark(mark);
    EXPECT_EQ(s->m_frameHeap.Used(), 32u);
    EXPECT_EQ(s->m_frameHeap.Alloc(16), first);
}

// Unlike the frame allocator, this one does not round: 5 elements give a capacity of 5. The data
// is still aligned to 16 bytes. A count of zero and a byte size that overflows size_t both give
// null.
TEST(CullingAllocators, TheGeneralHeapGivesExactCountsAndArraysDouble) {
    qel::DefaultCullingAllocator heap;
    CullingArrayRecord record;
    void* data = heap.Allocate(record, 12, 5, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(record.capacity, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    heap.Free(record);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(heap.Allocate(record, 4, 0, 3), nullptr);
    EXPECT_EQ(heap.Allocate(record, SIZE_MAX / 2, 4, 3), nullptr);

    FrameArray<int32_t> list;
    std::vector<int32_t> capacities;
    // With exact counts the growth policy of the array itself shows. Storage is replaced at the
    // appends that find it full, the 2nd, 3rd, 5th and 9th, giving capacities 2, 4, 8 and 16.
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(list.Append(heap, i + 1));
        capacities.push_back(list.Capacity());
    }
    // An element of the array itself, appended as the array grows away from it.
    ASSERT_TRUE(list.Append(heap, list[7]));
    capacities.push_back(list.Capacity());
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(list[i], i + 1);
    EXPECT_EQ(list[8], 8);
    // The array is handed its allocator on each call, so its storage has to be given back through
    // the same one that supplied it.
    list.Release(heap);
}

TEST(SceneRegistry, AnonymousScenesAreFiledApartAndLeaveWhenDestroyed) {
    // Other scenes may already be filed, so the test compares against the counts it finds at the
    // start.
    const int32_t keyed = SceneRegistry::KeyedCount();
    const int32_t anonymous = SceneRegistry::AnonymousCount();
    Scene* a = Scene::Create(nullptr, qel::kAnonymousSceneKey);
    Scene* b = Scene::Create(nullptr, qel::kAnonymousSceneKey);
    EXPECT_EQ(SceneRegistry::KeyedCount(), keyed);
    ASSERT_EQ(SceneRegistry::AnonymousCount(), anonymous + 2);
    // Anonymous scenes are appended in order of creation. When a goes, b moves down from anonymous
    // + 1 to anonymous, so an index is good only until the next scene leaves.
    EXPECT_EQ(SceneRegistry::AnonymousSceneAt(anonymous), a);
    EXPECT_EQ(SceneRegistry::AnonymousSceneAt(anonymous + 1), b);
    // Find reports a missing key by returning the keyed count, one past the last entry. Callers
    // must compare the result with the count before using it as an index.
    EXPECT_EQ(SceneRegistry::Find(qel::kAnonymousSceneKey), keyed) << "the anonymous key equals no entry";
    a->Release();
    ASSERT_EQ(SceneRegistry::AnonymousCount(), anonymous + 1);
    EXPECT_EQ(SceneRegistry::AnonymousSceneAt(anonymous), b);
    b->Release();
    EXPECT_EQ(SceneRegistry::AnonymousCount(), anonymous);
}

TEST(SceneRegistry, KeysKeepTheirOrderAndASecondSceneTakesOverTheEntry) {
    const int32_t before = SceneRegistry::KeyedCount();
    static const char kB[] = "b";
    static const char kA[] = "a";
    // As an unsigned byte 0xff sorts after "a" and "b"; compared as a signed char it would be -1
    // and come first.
    static const char kHigh[] = "\xff";
    static const char kAlso[] = "b";  // another string with the same bytes
    Scene* byB = Scene::Create(nullptr, SceneKey{kB, 0});
    Scene* by5 = Scene::Create(nullptr, SceneKey{nullptr, 5});
    Scene* byHigh = Scene::Create(nullptr, SceneKey{kHigh, 0});
    Scene* byMinus3 = Scene::Create(nullptr, SceneKey{nullptr, -3});
    Scene* byA = Scene::Create(nullptr, SceneKey{kA, 7});
    ASSERT_EQ(SceneRegistry::KeyedCount(), before + 5);
    // Unnamed by signed id, then named by unsigned bytes.
    std::vector<Scene*> order;
    // Only the five scenes made here are collected, because scenes filed by others may stand
    // between them.
    for (int32_t i = 0; i < SceneRegistry::KeyedCount(); ++i) {
        Scene* s = SceneRegistry::KeyedSceneAt(i);
        if (s == byB || s == by5 || s == byHigh || s == byMinus3 || s == byA) order.push_back(s);
    }
    EXPECT_EQ(order, (std::vector<Scene*>{byMinus3, by5, byA, byB, byHigh}));

    // An equal key stores the second scene in the same entry; the first lives on.
    Scene* second = Scene::Create(nullptr, SceneKey{kAlso, 9});
    EXPECT_EQ(SceneRegistry::KeyedCount(), before + 5);
    const int32_t entry = SceneRegistry::Find(SceneKey{kB, 0});
    EXPECT_EQ(SceneRegistry::KeyedSceneAt(entry), second);
    // A dying scene may remove the entry only if the entry still holds that scene. Removing by key
    // alone would drop the second scene, which is alive.
    byB->Release();
    EXPECT_EQ(SceneRegistry::KeyedSceneAt(SceneRegistry::Find(SceneKey{kB, 0})), second)
        << "destroying the first leaves the entry holding the second";
    second->Release();
    EXPECT_EQ(SceneRegistry::KeyedCount(), before + 4);
    for (Scene* s : {by5, byHigh, byMinus3, byA}) s->Release();
    EXPECT_EQ(SceneRegistry::KeyedCount(), before);
}

// A terrain callback that is only compared by address.
class NoTerrain : public qel::ISceneTerrainCallback {
public:
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo&) override { return true; }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return true; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
};

// Counted in a global because the installing hook is a lambda without captures.
int g_streamingInstalls = 0;

// TearDown destroys the scene while the terrain callback, a member of the fixture, still exists.
// Several tests destroy the scene themselves, after which the world pointer must not be used; the
// second DestroyScene in TearDown then finds nothing to do.
class WorldScene : public ::testing::Test {
protected:
    void SetUp() override {
        g_streamingInstalls = 0;
        WorldSceneCallbacks callbacks;
        callbacks.terrainCallback = &terrain;
        callbacks.installStreamingCallback = [] { ++g_streamingInstalls; };
        ASSERT_TRUE(SCENE_InitWorldScene(callbacks));
        world = SCENE_GetWorldScene();
    }
    void TearDown() override { DestroyScene(); }
    NoTerrain terrain;
    Scene* world = nullptr;
};

TEST_F(WorldScene, SetUpMakesTheKeyedSceneWithItsTwoBuiltInGroupsAndCallbacks) {
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetTerrainCallback(), &terrain);
    EXPECT_EQ(g_streamingInstalls, 1);
    EXPECT_EQ(g_sunLightInterpolationCallback, &qel::DefaultSunLightInterpolationCallback::Instance());
    EXPECT_EQ(g_sunLightInterpolationCallback->InterpolateSunLight(), nullptr) << "no view hook installed";
    // The world scene is filed under no name and id 1. Find returns the count for a missing key,
    // hence the check that the entry lies below it.
    const int32_t entry = SceneRegistry::Find(SceneKey{nullptr, 1});
    ASSERT_LT(entry, SceneRegistry::KeyedCount());
    EXPECT_EQ(SceneRegistry::KeyedSceneAt(entry), world);

    ASSERT_EQ(world->GetCellGroupCount(), 2);
    const char* names[] = {"Global Cellgroup", "Exterior Cellgroup"};
    for (int32_t i = 0; i < 2; ++i) {
        SceneCellGroup* group = world->GetCellGroup(i);
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->GetName(), names[i]);
        EXPECT_EQ(group->IsGlobal(), i == 0);
        EXPECT_EQ(group->IsExterior(), i == 1);
        ASSERT_EQ(group->GetCellCount(), 1u);
        ASSERT_EQ(group->GetCell(0)->m_blockCount, 1u);
        // Each built-in group has one cell with one block, and the block must point back to that
        // very cell.
        EXPECT_EQ(group->FirstBlock()->m_owner, group->GetCell(0));
    }
    EXPECT_TRUE(SCENE_InitWorldScene({})) << "a second set-up keeps the scene";
    EXPECT_EQ(SCENE_GetWorldScene(), world);
    EXPECT_EQ(g_streamingInstalls, 1);

    EXPECT_EQ(world->m_renderPass, 1);
    EXPECT_EQ(world->GetLightMask(), 0xFFFFFFFFu);
    EXPECT_EQ(world->m_reflectionPlane.z, -1.0f);

    DestroyScene();
    EXPECT_EQ(SCENE_GetWorldScene(), nullptr);
    EXPECT_EQ(SceneRegistry::Find(SceneKey{nullptr, 1}), SceneRegistry::KeyedCount());
    // Destroying with no scene left must do nothing, as TearDown does it once more.
    DestroyScene();
}

TEST_F(WorldScene, ViewMaskPresetsSetTheLightAndEntityFilters) {
    struct Case {
        int32_t index;
        uint32_t light;
        uint32_t entity;
    } cases[] = {{1, 0x02000000u, 2u}, {0, 0x01000000u, 1u}, {2, 0x80000000u, 0x80000000u}};
    // Mask and value receive the same bits. The cases end with preset 2, so the checks on bad
    // indices below know which state has to survive.
    for (const Case& c : cases) {
        SCENE_SetViewMaskPreset(c.index);
        EXPECT_EQ(world->m_lightViewMask, c.light);
        EXPECT_EQ(world->m_lightViewValue, c.light);
        EXPECT_EQ(world->m_entityViewMask, c.entity);
        EXPECT_EQ(world->m_entityViewValue, c.entity);
        EXPECT_EQ(SCENE_GetViewMaskPreset(), c.index);
    }
    // Outside the table nothing changes.
    SCENE_SetViewMaskPreset(3);
    SCENE_SetViewMaskPreset(-1);
    EXPECT_EQ(SCENE_GetViewMaskPreset(), 2);
    EXPECT_EQ(world->m_entityViewValue, 0x80000000u);
    // Without a world scene only the index is kept.
    DestroyScene();
    SCENE_SetViewMaskPreset(1);
    EXPECT_EQ(SCENE_GetViewMaskPreset(), 1);
    // The index outlives the scene, so it is set to 0 for the tests that follow.
    SCENE_SetViewMaskPreset(0);
}

TEST_F(WorldScene, UnitGroupsFollowTheBuiltInOnesAndIndicesPastTheCountAnswerNull) {
    SceneBlockFixture one(RowOfCells(1, false));
    SceneBlockFixture none(RowOfCells(0, false, 0.0f, "none"));
    SceneCellGroup* a = world->AddCellGroup(one.Data());
    SceneCellGroup* b = world->AddCellGroup(none.Data());
    ASSERT_EQ(world->GetCellGroupCount(), 4);
    EXPECT_EQ(world->GetCellGroup(2), a);
    EXPECT_EQ(world->GetCellGroup(3), b);
    EXPECT_STREQ(a->GetName(), "CellGroup");
    EXPECT_EQ(a->FirstBlock()->m_owner, a->GetCell(0));
    // A group without cells has no block to offer, so callers of FirstBlock must expect null.
    EXPECT_EQ(b->FirstBlock(), nullptr);
    for (int32_t index : {-1, 4, 5, INT32_MAX}) EXPECT_EQ(world->GetCellGroup(index), nullptr) << index;
    // Releasing a group closes the gap: b moves from index 3 to 2.
    a->Release();
    ASSERT_EQ(world->GetCellGroupCount(), 3);
    EXPECT_EQ(world->GetCellGroup(2), b);
    // b is left to the scene, which destroys it with itself.
    DestroyScene();
}

TEST_F(WorldScene, AGroupOfNoCellsNeverReadsItsCellList) {
    // The load check looks at the cell list only when there are cells, so a
    // group of none may name any list at all: building it must not follow it.
    SceneBlockFixture none(RowOfCells(0, false, 0.0f, "none"));
    none.Data()->cells = qel::Ref32<qel::Ref32<qel::CellData>>::FromOffset(0xFFFFFFFAu);
    SceneCellGroup* group = world->AddCellGroup(none.Data());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->FirstBlock(), nullptr);
    DestroyScene();
}

TEST_F(WorldScene, LightsAreEntitiesTooAndIndicesPastTheCountAnswerNull) {
    EXPECT_EQ(world->GetLight(0), nullptr);
    // Both ways of creating a light file it in the light list and in the entity list, so two
    // lights make two of each.
    qel::ISceneLight* first = world->CreateLight(nullptr);
    qel::SceneLight* second = world->CreateSceneLight(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(world->GetLightCount(), 2);
    EXPECT_EQ(world->m_entities.Count(), 2);
    EXPECT_EQ(world->GetLight(0), first);
    EXPECT_EQ(world->GetLight(1), static_cast<qel::ISceneLight*>(second));
    EXPECT_STREQ(second->GetName(), "Light");
    for (int32_t index : {-1, 2, 64}) EXPECT_EQ(world->GetLight(index), nullptr) << index;
    // The release takes the light out of both lists. The second light moves from slot 1 to 0, and
    // its stored index has to move with it.
    first->Release();
    ASSERT_EQ(world->GetLightCount(), 1);
    EXPECT_EQ(second->m_sceneIndex, 0);
    EXPECT_EQ(world->GetLight(0), static_cast<qel::ISceneLight*>(second));
    EXPECT_EQ(world->m_entities.Count(), 1);
    // The second light goes with the scene.
}

// Counts its live instances through its destructor.
class Counted : public qel::RCObject {
public:
    explicit Counted(int* live) : m_live(live) { ++*m_live; }
    ~Counted() override { --*m_live; }
    int* m_live;
};

TEST_F(WorldScene, TheAttachedObjectHoldsOneReference) {
    int live = 0;
    auto* a = new Counted(&live);
    EXPECT_EQ(world->SetAttachedObject(a), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    // The scene holds the sole reference here. Dropping the old object before noticing that it is
    // also the new one would destroy it.
    EXPECT_EQ(world->SetAttachedObject(a), a) << "the same object again";
    EXPECT_EQ(a->GetRefCount(), 1);

    auto* b = new Counted(&live);
    b->AddRef();  // someone else holds b as well
    // The call returns the object it replaced, or null if giving up the reference destroyed it. A
    // caller thus gets no dangling pointer.
    EXPECT_EQ(world->SetAttachedObject(b), nullptr) << "a was destroyed by the drop";
    EXPECT_EQ(live, 1);
    EXPECT_EQ(world->GetAttachedObject(), b);
    EXPECT_EQ(b->GetRefCount(), 2);
    DestroyScene();
    EXPECT_EQ(b->GetRefCount(), 1) << "the scene dropped its reference";
    b->Release();
    EXPECT_EQ(live, 0);
}

TEST_F(WorldScene, DeferralAndTheReflectionPlane) {
    // The return value is the state before the call: false when this call starts the deferral,
    // true when one was already running.
    EXPECT_FALSE(world->BeginDeferredLightRelink());
    EXPECT_TRUE(world->BeginDeferredLightRelink());
    world->FlushStaticLightData(false);
    // Besides checking the first flush, this call starts a new deferral, so the flush with true
    // has something to end.
    EXPECT_FALSE(world->BeginDeferredLightRelink()) << "a flush ends the deferral";
    world->FlushStaticLightData(true);
    EXPECT_FALSE(world->m_deferLightRelink);

    qel::RenderViewDesc view;
    view.clipPlane[0] = 0.0f;
    view.clipPlane[1] = 1.0f;
    view.clipPlane[2] = 0.0f;
    view.clipPlane[3] = 5.0f;
    // The plane is stored before the missing device makes the call return false. The normal is
    // kept and the distance changes sign: (0, 1, 0, 5) becomes y = 1, w = -5.
    EXPECT_FALSE(world->SetReflectionPlane(view, nullptr, nullptr, nullptr)) << "no device";
    EXPECT_TRUE(world->m_reflectionPlaneActive);
    EXPECT_EQ(world->m_reflectionPlane.y, 1.0f);
    EXPECT_EQ(world->m_reflectionPlane.w, -5.0f);
    world->Render(view, nullptr, 0);
    EXPECT_FALSE(world->m_reflectionPlaneActive) << "until the end of the next render";
    EXPECT_FALSE(world->m_rendering);
    EXPECT_EQ(world->Query(), nullptr);
}

}  // namespace
