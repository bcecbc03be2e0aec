// The game's terrain callback taking the scene's place and the terrain-entry
// handlers' veto.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/layer/terrain_callbacks.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

// Counts the entries asked of it and answers as told.
class RecordingCallback : public qel::ISceneTerrainCallback {
public:
    bool answer = true;
    int32_t prepared = 0;
    bool PrepareTerrainEntry(const qel::SceneTerrainQuery&, qel::TerrainDrawInfo& record) override {
        ++prepared;
        record.viewMask = 0x7FFFFFFCu;
        return answer;
    }
    bool AcceptTerrainEntry(const qel::SceneTerrainQuery&) override { return true; }
    bool PrepareLight(qel::ISceneLight*) override { return true; }
};

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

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
    static void Reset() {
        DestroyScene();
        TERRAIN_ResetCallbacks();
        Calls().clear();
    }
    static qel::Scene& World() { return *SCENE_GetWorldScene(); }
};

TEST_F(TerrainCallbacks, InstallKeepsTheScenesCallbackAndForwardsPreparationToIt) {
    RecordingCallback scenes;
    World().SetTerrainCallback(&scenes);
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(World().GetTerrainCallback(), &qel::GameTerrainCallback::Instance());
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), &scenes);

    qel::SceneTerrainQuery query;
    qel::TerrainDrawInfo record;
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
    const int water = 0, rock = 0;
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

    descriptor.material = &water;
    EXPECT_FALSE(game.AcceptTerrainEntry(query));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:yes", "c:no"}));
}

TEST_F(TerrainCallbacks, ARemovedHandlerIsNoLongerAsked) {
    const int water = 0;
    char a[] = "a";
    TerrainEntryHandler* handler = TERRAIN_AddEntryHandler(&Refuse, &water, a);
    qel::SceneTerrainDescriptor descriptor;
    descriptor.material = &water;
    qel::SceneTerrainQuery query;
    query.descriptor = &descriptor;
    EXPECT_FALSE(qel::GameTerrainCallback::Instance().AcceptTerrainEntry(query));
    TERRAIN_RemoveEntryHandler(handler);
    TERRAIN_RemoveEntryHandler(handler);
    TERRAIN_RemoveEntryHandler(nullptr);
    EXPECT_TRUE(qel::GameTerrainCallback::Instance().AcceptTerrainEntry(query));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:no"}));
}

TEST_F(TerrainCallbacks, WithoutAWorldSceneNothingIsInstalled) {
    World().SetTerrainCallback(&qel::TerrainCallback::Instance());
    DestroyScene();
    TERRAIN_InstallGameCallback();
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), nullptr);
}

}  // namespace
