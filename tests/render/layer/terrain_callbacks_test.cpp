// The game's terrain callback taking the scene's place and the terrain-entry
// handlers' veto; the scene's callback deciding from an entry's material
// whether and in which views it is drawn, its water planes and sky groups.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_layer.h"
#include "render/layer/terrain_callbacks.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

// Counts the entries asked of it and answers as told.
class RecordingCallback : public qel::ISceneTerrainCallback {
public:
    bool answer = true;
    int32_t prepared = 0;
    // The view mask is written before the answer is returned, so even a refusing call leaves its
    // mark in the caller's record; a test can tell from it that the record was passed through by
    // reference.
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo& record) override {
        ++prepared;
        record.viewMask = 0x7FFFFFFCu;
        return answer;
    }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return true; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
};

// Descriptors name their material and unit through Ref32 slots: what they
// name lives in the engine arena, as loaded level data does.
template <class T>
class ArenaRecords {
public:
    // The arena block is raw storage. Each element is built in place with T{}, so plain ints and
    // record fields without a default of their own start at zero.
    explicit ArenaRecords(size_t count = 1)
        : m_records(static_cast<T*>(qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc))) {
        for (size_t i = 0; i < count; ++i) new (&m_records[i]) T{};
    }
    // The block goes back without running element destructors, so T must hold nothing that needs
    // one.
    ~ArenaRecords() { qel::GetDefaultAllocator()->Free(m_records); }
    // A copy would own the same block and free it a second time.
    ArenaRecords(const ArenaRecords&) = delete;
    ArenaRecords& operator=(const ArenaRecords&) = delete;
    T& operator[](size_t i) { return m_records[i]; }
    T& operator*() { return *m_records; }

private:
    T* m_records;
};

// One log shared by the handlers below and the tests. Its order is the order in which handlers
// ran, and Reset empties it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// The handler's user pointer must be a zero-terminated string; it names the handler in the log, so
// "c" gives "c:no".
bool Refuse(qel::IRenderTerrain*, void* name, const qel::SceneTerrainDescriptor*) {
    Calls().push_back(std::string(static_cast<const char*>(name)) + ":no");
    return false;
}
bool Allow(qel::IRenderTerrain*, void* name, const qel::SceneTerrainDescriptor*) {
    Calls().push_back(std::string(static_cast<const char*>(name)) + ":yes");
    return true;
}

class TerrainCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
    }
    void TearDown() override { Reset(); }
    // Runs on both sides of a test, because the scene, the handler list and the log are all
    // global. DestroyScene is therefore also reached when no scene exists, as after the test that
    // destroys it itself.
    static void Reset() {
        DestroyScene();
        TERRAIN_ResetCallbacks();
        Calls().clear();
    }
    static qel::Scene& World() { return *SCENE_GetWorldScene(); }
};

TEST_F(TerrainCallbacks, InstallKeepsTheScenesCallbackAndForwardsPreparationToIt) {
    RecordingCallback scenes;
    // Must come before the installation, which remembers whatever callback the scene holds at that
    // moment.
    World().SetTerrainCallback(&scenes);
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(World().GetTerrainCallback(), &qel::GameTerrainCallback::Instance());
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), &scenes);

    qel::SceneTerrainQuery query;
    qel::TerrainDrawInfo record;
    // The order matters: the loop ends with the answer false, and the check after the second
    // installation relies on that.
    for (bool answer : {true, false}) {
        scenes.answer = answer;
        EXPECT_EQ(World().GetTerrainCallback()->PrepareTerrainEntry(query, record), answer);
    }
    EXPECT_EQ(scenes.prepared, 2);
    EXPECT_EQ(record.viewMask, 0x7FFFFFFCu) << "the previous callback changed the game's record";

    // A second installation must not make the game's callback its own previous one.
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), &scenes);
    EXPECT_FALSE(World().GetTerrainCallback()->PrepareTerrainEntry(query, record));
    // Exactly one more call than before shows that the second installation still forwards straight
    // to the scene's callback.
    EXPECT_EQ(scenes.prepared, 3);
}

TEST_F(TerrainCallbacks, WithoutASceneCallbackEveryEntryIsPrepared) {
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), nullptr);
    qel::SceneTerrainQuery query;
    qel::TerrainDrawInfo record;
    EXPECT_TRUE(qel::GameTerrainCallback::Instance().PrepareTerrainEntry(query, record));
}

TEST_F(TerrainCallbacks, HandlersOfTheEntrysMaterialVetoInOrderUntilOneRefuses) {
    // Both ints are zero, so it is the address of a material, not its value, that tells water from
    // rock.
    ArenaRecords<int> keys(2);
    const int& water = keys[0];
    const int& rock = keys[1];
    // Writable arrays, since the user pointer is a plain void* and a string literal would not
    // convert to it.
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    TERRAIN_AddEntryHandler(&Allow, &water, a);
    TERRAIN_AddEntryHandler(&Allow, &rock, b);  // another material: never asked
    TERRAIN_AddEntryHandler(&Refuse, &water, c);
    TERRAIN_AddEntryHandler(&Allow, &water, d);  // after a refusal: not asked
    qel::GameTerrainCallback& game = qel::GameTerrainCallback::Instance();

    qel::SceneTerrainDescriptor descriptor;
    qel::SceneTerrainQuery query;
    EXPECT_TRUE(game.AcceptTerrainEntry(query)) << "no descriptor";
    EXPECT_TRUE(Calls().empty());

    query.descriptor = &descriptor;
    EXPECT_TRUE(game.AcceptTerrainEntry(query)) << "no handler for a material";
    EXPECT_TRUE(Calls().empty());

    descriptor.material = &keys[0];
    EXPECT_FALSE(game.AcceptTerrainEntry(query));
    // For water, a allows, b is skipped, c refuses and ends the walk before d. The earlier queries
    // logged nothing, so these two entries are the whole log.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:yes", "c:no"}));
}

TEST_F(TerrainCallbacks, ARemovedHandlerIsNoLongerAsked) {
    ArenaRecords<int> water;
    char a[] = "a";
    TerrainEntryHandler* handler = TERRAIN_AddEntryHandler(&Refuse, &*water, a);
    qel::SceneTerrainDescriptor descriptor;
    descriptor.material = &*water;
    qel::SceneTerrainQuery query;
    query.descriptor = &descriptor;
    EXPECT_FALSE(qel::GameTerrainCallback::Instance().AcceptTerrainEntry(query));
    TERRAIN_RemoveEntryHandler(handler);
    // Removing the same handler again, or null, has to be harmless. The log checked at the end
    // still holds the one call made before the removal.
    TERRAIN_RemoveEntryHandler(handler);
    TERRAIN_RemoveEntryHandler(nullptr);
    EXPECT_TRUE(qel::GameTerrainCallback::Instance().AcceptTerrainEntry(query));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:no"}));
}

TEST_F(TerrainCallbacks, WithoutAWorldSceneNothingIsInstalled) {
    // A callback is set first so that the null previous callback below means something: the
    // installation found no scene to take it from.
    World().SetTerrainCallback(&qel::TerrainCallback::Instance());
    DestroyScene();
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), nullptr);
}

// Two loaded units, 1 (the current one, base water height 4) and 2.
class TerrainMaterials : public ::testing::Test {
protected:
    void SetUp() override {
        gGT.currentUnitId = 1;
        for (int32_t i = 0; i < 2; ++i) {
            levels[i] = LevelRecord{};
            levels[i].unitId = i + 1;
            StreamUnit& unit = *STREAM_GetUnitSlot(i);
            // The slots are global, so a fresh StreamUnit wipes what earlier tests left. Slot i
            // holds unit i + 1, and its level pointer leads into this fixture's own array.
            unit = StreamUnit{};
            unit.unitId = i + 1;
            unit.loadState = kStreamUnitLoaded;
            unit.level = &levels[i];
        }
        levels[0].reflectionHeight = 4.0f;
        descriptor.material = &material;
        descriptor.unit = &levels[0];
        query.descriptor = &descriptor;
        qelRenderLayer::GetInstance()->RemoveAllReflectionOwners();
    }
    // The slots must be emptied here, because the level records they point to are freed with the
    // fixture right afterwards. The under-water and sky switches are global too and would leak
    // into later tests.
    void TearDown() override {
        for (int32_t i = 0; i < 2; ++i) *STREAM_GetUnitSlot(i) = StreamUnit{};
        gGT.currentUnitId = 0;
        qelRenderLayer::GetInstance()->RemoveAllReflectionOwners();
        RENDER_SetViewUnderWater(false);
        qel::InstanceDrawable::SetSkySuppressed(false);
    }
    bool Prepare() {
        // Starts from a fresh record, so bits seen after a call cannot stem from the case before
        // it.
        record = qel::TerrainDrawInfo{};
        return qel::TerrainCallback::Instance().PrepareTerrainEntry(query, record);
    }
    ArenaRecords<LevelRecord> levels{2};
    ArenaRecords<qel::TerrainMaterialRecord> materialRecord;
    // Bound to the arena record, which must therefore be declared first.
    qel::TerrainMaterialRecord& material = *materialRecord;
    qel::SceneTerrainDescriptor descriptor;
    qel::SceneTerrainQuery query;
    qel::TerrainDrawInfo record;
};

// Reading the table: flags3 bit 4 sets mask bit 1 and flag 0x2, bit 5 sets mask bit 0, and bit 7
// gives flag 0x1. So 0xA0, bits 5 and 7, turns 0x7FFFFFFC into 0x7FFFFFFD with flags 0x1. The full
// 0x70 also brings in mask bit 31.
TEST_F(TerrainMaterials, TheMaterialsBitsChooseTheViewsAndFlagsOfAnEntry) {
    struct Case {
        const char* what;
        uint8_t flags0, flags3;
        bool drawn;
        uint32_t viewMask;
        uint8_t flags;
    } const cases[] = {
        {"byte 3 bits 4-6 clear: neither ordinary nor reflection views", 0, 0, true, 0x7FFFFFFCu, 0x0},
        {"every view", 0, 0x70, true, 0xFFFFFFFFu, 0x2},
        {"reflection views only", 0, 0x10, true, 0x7FFFFFFEu, 0x2},
        {"keeps flag-byte bit 0", 0, 0xA0, true, 0x7FFFFFFDu, 0x1},
        {"the terrain option skips the clip plane", 0x20, 0x20, true, 0x7FFFFFFDu, 0x4},
        {"never drawn", 0x04, 0x70, false, 0, 0},
    };
    for (const Case& c : cases) {
        material = qel::TerrainMaterialRecord{};
        material.flags0 = c.flags0;
        material.flags3 = c.flags3;
        material.materialWord = 0xABCD;
        EXPECT_EQ(Prepare(), c.drawn) << c.what;
        // A refused entry's record is not compared; the zeros in that row are mere fillers.
        if (!c.drawn) continue;
        EXPECT_EQ(record.viewMask, c.viewMask) << c.what;
        EXPECT_EQ(record.flags, c.flags) << c.what;
        EXPECT_EQ(record.word, 0xABCDu) << c.what;
    }
    STREAM_GetUnitSlot(0)->hidden = 1;
    // The all-zero material was accepted in the first row of the table, so this refusal comes from
    // the hidden unit.
    material = qel::TerrainMaterialRecord{};
    EXPECT_FALSE(Prepare()) << "a hidden unit draws no terrain";
    descriptor.material = nullptr;
    EXPECT_FALSE(Prepare()) << "no material";
    query.descriptor = nullptr;
    EXPECT_TRUE(Prepare()) << "no descriptor";
}

TEST_F(TerrainMaterials, ASkyGroupIsDrawnAroundTheCameraForTheCurrentUnitOnly) {
    material.flags0 = 0x10;
    for (int k = 0; k < 3; ++k) {
        // The reference becomes 10, 20, 30 and the offset 1 on each axis. With the camera at the
        // origin the position is reference minus offset: 10 - 1 = 9 and 30 - 1 = 29.
        descriptor.reference[k] = 10.0f * static_cast<float>(k + 1);
        descriptor.offset[k] = 1.0f;
    }
    descriptor.unit = &levels[1];
    EXPECT_FALSE(Prepare()) << "another unit's sky";
    descriptor.unit = &levels[0];
    EXPECT_TRUE(Prepare());
    // No device view: the camera counts as the origin.
    EXPECT_FLOAT_EQ(record.position[0], 9.0f);
    EXPECT_FLOAT_EQ(record.position[2], 29.0f);
}

TEST_F(TerrainMaterials, AWaterEntryRegistersItsPlaneAtTheUnitsHeightFacingTheCamerasSide) {
    // A word1 of 1 makes this a water entry. The unit's height of 4 gives the plane (0, 0, 1, -4),
    // that is z - 4 = 0; from below, all signs flip to (0, 0, -1, 4), the same surface facing
    // down.
    material.word1 = 1;
    material.flags3 = 0x70;
    qelRenderLayer* layer = qelRenderLayer::GetInstance();
    EXPECT_TRUE(Prepare());
    ASSERT_EQ(layer->ReflectionOwnerCount(), 1u);
    EXPECT_FLOAT_EQ(layer->ReflectionPlane()[2], 1.0f);
    EXPECT_FLOAT_EQ(layer->ReflectionPlane()[3], -4.0f);
    // Clears the first registration, so the plane read next comes from the second call.
    layer->RemoveAllReflectionOwners();
    RENDER_SetViewUnderWater(true);
    EXPECT_TRUE(Prepare());
    EXPECT_FLOAT_EQ(layer->ReflectionPlane()[2], -1.0f) << "seen from under water";
    EXPECT_FLOAT_EQ(layer->ReflectionPlane()[3], 4.0f);
    // A never-drawn water entry still gives its plane.
    layer->RemoveAllReflectionOwners();
    material.flags0 = 0x04;
    EXPECT_FALSE(Prepare());
    // The plane must be registered whether or not the entry is then refused; returning early for
    // undrawn materials would lose it.
    EXPECT_EQ(layer->ReflectionOwnerCount(), 1u);
}

}  // namespace
