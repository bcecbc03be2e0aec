// Fixtures for the streaming tests: the game's read stack over a temporary
// folder, the generic section handlers, a recording game notifier and a unit
// table, stream-group list and scene that start and end empty.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fields/vector_field.h"
#include "core/tracker/game_tracker.h"
#include "data/res/resolve_object.h"
#include "data/stream/level_record.h"
#include "data/stream/relocation_globals.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_dump_queue.h"
#include "data/stream/unit_scene.h"
#include "datagen/level_writer.h"
#include "instance/record/game_notifier.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "../res/res_test_support.h"
#include "ai/level_records.h"
#include "sound/sound_geometry.h"

namespace streamtest {

class RecordingNotifier : public IGameNotifier {
public:
    std::vector<std::string> events;
    int32_t relocations = 0;
    void OnUnitDataLoaded(StreamUnit* u) override { events.push_back(std::string("loaded ") + u->name); }
    void OnUnitLoaded(StreamUnit* u) override { events.push_back(std::string("set up ") + u->name); }
    void OnUnitDumped(StreamUnit* u) override { events.push_back(std::string("dumped ") + u->name); }
    void OnUnitDumpedWhileLoading(StreamUnit* u) override {
        events.push_back(std::string("dumped while loading ") + u->name);
    }
    void OnUnitRelocated(StreamUnit*, const float*) override { ++relocations; }
};

// Messages the corrupt-level and hook-failure handlers received.
inline std::vector<std::string>& Rejections() {
    static std::vector<std::string> s;
    return s;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        Reset();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        SetGameNotifier(&notifier);
        STREAM_SetStreamingCallback(GetCSPCallback());
        STREAM_SetCorruptHandler([](const char*, const char* m) { Rejections().push_back(m); });
        STREAM_SetHookFailureHandler([](const char* m) { Rejections().push_back(m); });
        CreateUnitDumpQueue();
        // The game installs these at start-up.
        ENEMY_InstallStreamUnitHooks();
        SOUND_InstallStreamUnitHooks();
        NET_InstallStreamUnitHooks();
    }
    void TearDown() override {
        for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) STREAM_DumpUnit(STREAM_GetUnitSlot(i), false);
        STREAM_FreeUnitResources();
        STREAM_ResetStreamGroups();
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        m_stack.Drain();
        DestroyUnitDumpQueue();
        Reset();
        DestroyScene();
        SetGameNotifier(nullptr);
        STREAM_SetStreamingCallback(nullptr);
        STREAM_SetCorruptHandler(nullptr);
        ShutdownResolveSections();
    }
    static void Reset() {
        STREAM_ResetUnitTable();
        STREAM_ResetStreamGroups();
        STREAM_ResetRelocation();
        STREAM_ResetCellLinks();
        Rejections().clear();
        gGT.currentUnitId = -1;
        gGT.levelName[0] = '\0';
        qel::gVectorFieldSet = qel::VectorFieldSet{};
    }

    void WriteUnit(const std::string& name, const datagen::LevelSpec& spec) {
        m_stack.Write(name + ".res", datagen::BuildLevelResFile(spec));
    }
    // Loads a main unit (no portal) and waits for its read.
    StreamUnit* LoadMain(const std::string& name) {
        StreamUnit* unit = STREAM_LoadUnit(name.c_str(), nullptr, true);
        EXPECT_TRUE(m_stack.Drain());
        return unit;
    }
    // Writes `section` as the unit "bad", loads it as the main unit and
    // expects the load refused once, with "Unit bad is corrupt: " + `reason`
    // (an empty reason checks only that one refusal was reported).
    void ExpectRefusedUnit(const datagen::ResSectionSpec& section, const std::string& reason,
                           const std::string& what = "") {
        datagen::ResFileSpec file;
        file.sections.push_back(section);
        m_stack.Write("bad.res", datagen::BuildResFile(file));
        Rejections().clear();
        StreamUnit* unit = LoadMain("bad");
        ASSERT_NE(unit, nullptr) << what;
        EXPECT_EQ(unit->loadState, kStreamUnitFree) << what;
        ASSERT_EQ(Rejections().size(), 1u) << what;
        if (!reason.empty()) {
            EXPECT_EQ(Rejections()[0], "Unit bad is corrupt: " + reason) << what;
        }
    }
    // Loads a neighbour through a portal naming its id.
    StreamUnit* LoadNeighbour(const std::string& name, int16_t id) {
        LevelPortal portal{};
        portal.unitId = id;
        StreamUnit* unit = STREAM_LoadUnit(name.c_str(), &portal, true);
        EXPECT_TRUE(m_stack.Drain());
        return unit;
    }

    RecordingNotifier notifier;
    restest::FsStack m_stack;
};

}  // namespace streamtest

// The level without the terrain its cells name by id: these tests load no
// render resources (the loader has no handler for their section).
inline datagen::LevelSpec WithoutRenderResources(datagen::LevelSpec spec) {
    if (spec.sceneBlock)
        for (datagen::SceneCellSpec& cell : spec.sceneBlock->cells) cell.terrain.clear();
    return spec;
}
