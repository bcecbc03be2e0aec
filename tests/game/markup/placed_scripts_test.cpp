// Trigger, checkpoint and water-volume scripts: triggers watch instances
// through the pooled watcher nodes (one node per watched instance, none when
// the pool is empty, all given back when the trigger stops or the watched
// instance goes), registries stop at 512, and the water natives convert and
// clamp what they post.
#include "game/markup/placed_scripts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../script/script_fixture.h"
#include "../../instance/instance_test_support.h"
#include "../../instance/script_class_support.h"
#include "core/memory/allocator.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "objects/small/spawner.h"
#include "instance/messages/trigger_watchers.h"
#include "game/markup/trigger_processing.h"
#include "game/player/player_manager.h"
#include "objects/water/water_volume.h"
#include "script/script_object.h"
#include "support/test_players.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;
using instance_test::TestObject;

constexpr uint32_t kInstanceClass = 3200;
constexpr uint32_t kPlaneClass = 3201;
constexpr uint32_t kVolumeClass = 3202;
constexpr uint32_t kPlaneScript = 3203;
constexpr uint32_t kVolumeScript = 3204;
constexpr uint32_t kWatchedScript = 3205;
constexpr uint32_t kGeneratorClass = 3206;
constexpr uint32_t kGeneratorScript = 3207;
constexpr uint32_t kCountingPlane = 3208;
constexpr uint32_t kCountingVolume = 3209;


constexpr auto Class = instance_test::NativeClassType;

ScriptTypeBuilder Derived(uint32_t id, uint16_t scriptId, const char* name, uint32_t base) {
    ScriptTypeBuilder b(id, 5, scriptId);
    b.Name(name).PackagePath("test/script/test/test").Base(base).Dependency(base).States({0}).DataSize(4);
    return b;
}

// A generator script whose spawned event (slot 0) keeps its argument in the
// word at 4.
ScriptTypeBuilder GeneratorScript() {
    ScriptTypeBuilder b = Derived(kGeneratorScript, 4, "generator", kGeneratorClass);
    b.DataSize(8).Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 4, {}});
    ScriptFunctionSpec spawned;
    std::string error;
    EXPECT_TRUE(datagen::AssembleFunction("lda.s 4\nldf.w 4\nst.w\nret", &spawned.code, &error)) << error;
    spawned.frameSize = 8;
    spawned.stackDepth = 2;
    spawned.slot = 0;
    spawned.params = {datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    b.Slot(0, {static_cast<int32_t>(b.Function(spawned))});
    return b;
}

// A trigger script counting events 6 (at 4) and 7 (at 8), keeping the last
// event's argument at 12.
ScriptTypeBuilder CountingTrigger(uint32_t id, uint16_t scriptId, const char* name, uint32_t base) {
    ScriptTypeBuilder b = Derived(id, scriptId, name, base);
    b.DataSize(16);
    for (uint16_t off = 4; off <= 12; off += 4)
        b.Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), off, {}});
    for (uint16_t event : {6, 7}) {
        ScriptFunctionSpec f;
        const std::string at = event == 6 ? "4" : "8";
        std::string error;
        EXPECT_TRUE(datagen::AssembleFunction("lda.s " + at + "\nlds.w " + at + "\npushi 1\nadd.i\nst.w\nlda.s 12\nldf.w 4\nst.w\nret",
                                              &f.code, &error))
            << error;
        f.frameSize = 8;
        f.stackDepth = 3;
        f.slot = event;
        f.params = {datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 4, {}}};
        b.Slot(event, {static_cast<int32_t>(b.Function(f))});
    }
    return b;
}

uint32_t Word(qel::ScriptObject* object) {
    return object != nullptr ? qel::Ref32<qel::GCObject>(static_cast<qel::GCObject*>(object)).Offset() : 0;
}

struct Posted {
    int32_t message;
    std::vector<int32_t> words;
};
std::vector<Posted>& PostedLog() {
    static std::vector<Posted> log;
    return log;
}
uintptr_t RecordWords(Instance*, int32_t message, uintptr_t data) {
    if (message != qel::kMessageWaterLevel && message != qel::kMessageWaterCurrent) return 0;
    const auto* words = reinterpret_cast<const int32_t*>(data);
    PostedLog().push_back(Posted{message, {words[0], words[1], words[2]}});
    return 0;
}

class PlacedScripts : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        qel::PLACED_RegisterNativeClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        WATCHERS_CreatePool();
        PostedLog().clear();
        Load({Build(Class(kInstanceClass, 1, "instance", 0, 46)), Build(Class(kPlaneClass, 2, "triggerplanebase", kInstanceClass, 8)),
              Build(Class(kVolumeClass, 3, "triggervolumebase", kInstanceClass, 24)),
              Build(Derived(kPlaneScript, 1, "plane", kPlaneClass)), Build(Derived(kVolumeScript, 2, "volume", kVolumeClass)),
              Build(Derived(kWatchedScript, 3, "watched", kInstanceClass)),
              Build(Class(kGeneratorClass, 4, "generatorbase", kInstanceClass, 9)), Build(GeneratorScript()),
              Build(CountingTrigger(kCountingPlane, 5, "countingplane", kPlaneClass)),
              Build(CountingTrigger(kCountingVolume, 6, "countingvolume", kVolumeClass))});
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
        EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount) << "every node went back to the pool";
    }
    Instance* Spawn(uint32_t script) {
        Instance* i = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        if (i != nullptr) INSTANCE_BindScriptObject(i, script, nullptr);
        return i;
    }
    qel::ScriptObject* NewObject(uint32_t script) {
        qel::ScriptType* type = Type(script);
        return GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    }
    static void Track(qel::ScriptObject* trigger, qel::ScriptObject* watched) {
        const uint32_t arg = Word(watched);
        qel::NsTriggerBase_StartTrackingInstance(trigger, 1, &arg, {});
    }
    static bool Enabled(qel::ScriptObject* trigger) {
        auto* result = static_cast<uint8_t*>(ArenaZeroed(4));
        qel::NsTriggerBase_IsEnabled(trigger, 0, nullptr, qel::Ref32<void>(result));
        const bool on = *result != 0;
        qel::GetDefaultAllocator()->Free(result);
        return on;
    }
    TestObject object;
};

}  // namespace

TEST_F(PlacedScripts, TrackingTwiceKeepsOneNodeAndStoppingReturnsIt) {
    Instance* trigger = Spawn(kPlaneScript);
    Instance* watched = Spawn(kWatchedScript);
    ASSERT_NE(dynamic_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject), nullptr);
    auto* plane = static_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject);
    EXPECT_EQ(plane->m_flags, 0xC0000000u);
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), 1);
    EXPECT_EQ(trigger->queryHandler, &INSTANCE_DefaultQueryWithTag);
    Track(plane, watched->scriptObject);
    Track(plane, watched->scriptObject);
    EXPECT_EQ(WATCHERS_CountList(&plane->m_watched), 1);
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount - 1);
    auto* list = static_cast<InstanceWatcherList*>(INSTANCE_GetComponentFromMap(watched, kComponentWatchers));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first, plane->m_watched);
    EXPECT_EQ(plane->m_watched->state, 2);
    const uint32_t arg = Word(watched->scriptObject);
    qel::NsTriggerBase_StopTrackingInstance(plane, 1, &arg, {});
    EXPECT_EQ(plane->m_watched, nullptr);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount);
}

TEST_F(PlacedScripts, FlagNativesSetAndReadTheirBits) {
    Instance* trigger = Spawn(kVolumeScript);
    qel::ScriptObject* volume = trigger->scriptObject;
    EXPECT_TRUE(Enabled(volume));
    const uint32_t off = 0;
    qel::NsTriggerBase_SetEnabled(volume, 1, &off, {});
    EXPECT_FALSE(Enabled(volume));
    qel::NsTriggerBase_SetPlayersTrigger(volume, 1, &off, {});
    EXPECT_EQ(static_cast<qel::NsTriggerVolumeBase*>(volume)->m_flags, 0u);
    Instance* plain = Spawn(kWatchedScript);
    EXPECT_FALSE(Enabled(plain->scriptObject)) << "not a trigger: false";
}

TEST_F(PlacedScripts, TheHundredAndFirstNodeFailsWithItsLine) {
    Instance* trigger = Spawn(kPlaneScript);
    trigger->introUniqueID = 4321;
    std::vector<qel::GCRoot> held(kWatcherNodeCount + 1);
    for (int32_t i = 0; i <= kWatcherNodeCount; ++i) {
        held[static_cast<size_t>(i)].Assign(NewObject(kWatchedScript));
        Track(trigger->scriptObject, held[static_cast<size_t>(i)].Get<qel::ScriptObject>());
    }
    EXPECT_EQ(WATCHERS_FreeCount(), 0);
    EXPECT_EQ(WATCHERS_CountList(&static_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject)->m_watched),
              kWatcherNodeCount);
    EXPECT_TRUE(Logged("4321: StartTrackingInstance failed!"));
    Track(trigger->scriptObject, nullptr);
    trigger->scriptObject->StopObject();
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount) << "a plane's stop hands its nodes back";
}

TEST_F(PlacedScripts, RegistriesHoldFiveHundredAndTwelve) {
    std::vector<qel::GCRoot> planes(qel::kTriggerRegistryCapacity + 1);
    for (qel::GCRoot& root : planes) {
        root.Assign(NewObject(kPlaneScript));
        root.Get<qel::ScriptObject>()->StartObject();
    }
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), qel::kTriggerRegistryCapacity);
    EXPECT_EQ(qel::TRIGGER_PlaneAt(qel::kTriggerRegistryCapacity), nullptr);
    for (qel::GCRoot& root : planes) root.Get<qel::ScriptObject>()->StopObject();
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), 0);
}

TEST_F(PlacedScripts, WatchedInstanceOutlivesAStoppedAndCollectedPlane) {
    Instance* trigger = Spawn(kPlaneScript);
    Instance* watched = Spawn(kWatchedScript);
    Track(trigger->scriptObject, watched->scriptObject);
    trigger->scriptObject->StopObject();
    INSTANCE_Destroy(trigger, true);
    qel::GetGarbageCollector()->CollectUntilStable();
    // Under the sanitizers this would report a use after free if the node still
    // pointed into the collected trigger.
    INSTANCE_Destroy(watched, true);
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount);
}

TEST_F(PlacedScripts, DestroyingAWatchedInstanceTakesItsNodesOutOfEveryTrigger) {
    Instance* plane = Spawn(kPlaneScript);
    Instance* volume = Spawn(kVolumeScript);
    Instance* watched = Spawn(kWatchedScript);
    Instance* other = Spawn(kWatchedScript);
    Track(plane->scriptObject, watched->scriptObject);
    Track(volume->scriptObject, other->scriptObject);
    Track(volume->scriptObject, watched->scriptObject);
    INSTANCE_Destroy(watched, true);
    auto* v = static_cast<qel::NsTriggerVolumeBase*>(volume->scriptObject);
    EXPECT_EQ(static_cast<qel::NsTriggerPlaneBase*>(plane->scriptObject)->m_watched, nullptr);
    EXPECT_EQ(WATCHERS_CountList(&v->m_watched), 1);
    volume->scriptObject->StopObject();
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount);
}

TEST_F(PlacedScripts, VolumeFilterMarksTheVolumesOfTheInstance) {
    Instance* volume = Spawn(kVolumeScript);
    auto* v = static_cast<qel::NsTriggerVolumeBase*>(volume->scriptObject);
    EXPECT_EQ(volume->messageHandler, &qel::TRIGGER_VolumeMessageFilter);
    for (int32_t message : {40, 43}) {
        volume->messageHandler(volume, message, 0);
        EXPECT_EQ(v->m_refresh, 0) << message;
    }
    volume->messageHandler(volume, 42, 0);
    EXPECT_EQ(v->m_refresh, 1);
}

TEST_F(PlacedScripts, WaterDepthIsConvertedAndClamped) {
    Instance* water = Spawn(kWatchedScript);
    WaterVolumeData data{};
    data.baseZ = 100.0f;
    data.topZ = 300.0f;
    data.surfaceZ = 150.0f;
    data.targetZ = 0.0f;
    WATER_SetVolumeData(water, &data);
    water->messageHandler = &RecordWords;
    struct Case {
        int32_t depth;
        int32_t sent;
    };
    for (const Case& c : {Case{10, 32}, Case{-1, 0}, Case{1000, 200}, Case{0, 0}}) {
        PostedLog().clear();
        const uint32_t args[2] = {static_cast<uint32_t>(c.depth), 2};
        qel::NsWaterVolumeBase_SetWaterDepth(water->scriptObject, 2, args, {});
        ASSERT_EQ(PostedLog().size(), 1u) << c.depth;
        EXPECT_EQ(PostedLog()[0].message, qel::kMessageWaterLevel);
        EXPECT_EQ(PostedLog()[0].words, (std::vector<int32_t>{2, c.sent, 6})) << c.depth;
    }
    EXPECT_TRUE(Logged("depth supplied was below the water's bottom value"));
    EXPECT_TRUE(Logged("depth supplied was above the water's top value"));
    auto* result = static_cast<float*>(ArenaZeroed(4));
    qel::NsWaterVolumeBase_GetWaterDepth(water->scriptObject, 0, nullptr, qel::Ref32<void>(result));
    EXPECT_FLOAT_EQ(*result, 50.0f * 0.31640562415122986f);
    WATER_SetVolumeData(water, nullptr);
    PostedLog().clear();
    qel::NsWaterVolumeBase_GetWaterDepth(water->scriptObject, 0, nullptr, qel::Ref32<void>(result));
    EXPECT_EQ(*result, 0.0f);
    EXPECT_TRUE(Logged("was missing WaterVolumeData!  Unable to retrieve water depth"));
    const uint32_t args[2] = {5, 0};
    qel::NsWaterVolumeBase_SetWaterDepth(water->scriptObject, 2, args, {});
    EXPECT_TRUE(PostedLog().empty()) << "without water data nothing is posted";
    qel::GetDefaultAllocator()->Free(result);
}

TEST_F(PlacedScripts, TheCurrentSpeedReachesTheVolumeAsItsStrength) {
    Instance* water = Spawn(kWatchedScript);
    WaterVolumeData data{};
    data.markerA = 4;
    WATER_SetVolumeData(water, &data);
    water->messageHandler = [](Instance* i, int32_t id, uintptr_t payload) -> uintptr_t {
        ObjStateMessage message{id, payload};
        return WaterVolumeState(i, &message);
    };
    const uint32_t args[1] = {10};
    qel::NsWaterVolumeBase_SetWaterCurrentSpeed(water->scriptObject, 1, args, {});
    EXPECT_FLOAT_EQ(data.currentStrength, 32.0f) << "10 x 3.1605 + 0.5, as a float";
    EXPECT_EQ(data.markerA, 4) << "markers -1 leave the markers";
    EXPECT_EQ(data.framesSinceChange, 0);
    WATER_SetVolumeData(water, nullptr);
}

TEST_F(PlacedScripts, WaterRoundingTable) {
    struct Case {
        float in;
        int32_t out;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 3}, Case{2, 6}, Case{10, 32}, Case{100, 316}})
        EXPECT_EQ(qel::WATER_ScriptToInternal(c.in), c.out) << c.in;
}

// The generator natives act on the bound instance's spawner state: the count
// and the spawned objects by index (null outside the list, a negative index
// included), enable and disable, kill-all and the generator's own reset,
// which keeps the gate; without a bound instance they do nothing.
TEST_F(PlacedScripts, GeneratorNativesReachTheSpawnerState) {
    Instance* generator = Spawn(kGeneratorScript);
    ASSERT_NE(dynamic_cast<qel::NsGeneratorBase*>(generator->scriptObject), nullptr);
    qel::ScriptObject* script = generator->scriptObject;
    SpawnerState* state = SPAWNER_CreateState(generator);
    Instance* first = Spawn(kWatchedScript);
    Instance* second = Spawn(kWatchedScript);
    state->AddSpawned(first);
    state->AddSpawned(second);
    auto* result = static_cast<uint32_t*>(ArenaZeroed(4));
    auto call = [&](void (*native)(qel::ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>), qel::ScriptObject* self,
                    int32_t arg) {
        *result = 0xDEAD;
        const uint32_t word = static_cast<uint32_t>(arg);
        native(self, 1, &word, qel::Ref32<void>(result));
        return *result;
    };
    EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawnedCount, script, 0), 2u);
    struct Case {
        int32_t index;
        qel::ScriptObject* expected;
    };
    for (const Case& c : {Case{0, first->scriptObject}, Case{1, second->scriptObject}, Case{2, nullptr},
                          Case{-1, nullptr}, Case{-2147483647 - 1, nullptr}})
        EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawned, script, c.index), Word(c.expected)) << c.index;

    call(qel::NsGeneratorBase_Disable, script, 0);
    EXPECT_EQ(state->stateBits & kSpawnerDisabled, kSpawnerDisabled);
    call(qel::NsGeneratorBase_Enable, script, 0);
    EXPECT_EQ(state->stateBits & kSpawnerDisabled, 0);

    state->gate = 2;
    state->spawnedTotal = 5;
    state->Disable();
    call(qel::NsGeneratorBase_Reset, script, 0);
    EXPECT_EQ(state->LiveCount(), 0);
    EXPECT_EQ(state->spawnedTotal, 0);
    EXPECT_EQ(state->stateBits, 0);
    EXPECT_EQ(state->gate, 2) << "the reset keeps the gate";
    EXPECT_EQ(first->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(generator->flags & kInstanceFlagKilled, 0u) << "not the instance class's kill-and-introduce";

    state->AddSpawned(first);
    call(qel::NsGeneratorBase_KillAll, script, 0);
    EXPECT_NE(first->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(state->LiveCount(), 0);

    qel::GCRoot unbound;
    unbound.Assign(NewObject(kGeneratorScript));
    EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawnedCount, unbound.Get<qel::ScriptObject>(), 0), 0u);
    EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawned, unbound.Get<qel::ScriptObject>(), 0), 0u);
    call(qel::NsGeneratorBase_Reset, unbound.Get<qel::ScriptObject>(), 0);
    qel::GetDefaultAllocator()->Free(result);
    SPAWNER_DestroyState(generator);
}

// A spawn raises event 0 on the generator's script with the spawned
// instance's script object; a plain instance script hears nothing.
TEST_F(PlacedScripts, SpawnedEventCarriesTheNewScriptObject) {
    Instance* generator = Spawn(kGeneratorScript);
    Instance* spawned = Spawn(kWatchedScript);
    qel::GENERATOR_NotifySpawned(generator, spawned);
    uint32_t kept = 0;
    std::memcpy(&kept, generator->scriptObject->GetData() + 4, 4);
    EXPECT_EQ(kept, Word(spawned->scriptObject));
    Instance* plain = Spawn(kWatchedScript);
    qel::GENERATOR_NotifySpawned(plain, spawned);   // no generator class: nothing
}

namespace {

int32_t DataWord(qel::ScriptObject* o, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, o->GetData() + offset, 4);
    return v;
}

}  // namespace

TEST_F(PlacedScripts, PlanesTellCrossingsAndVolumesEntriesOfWatchedInstancesAndPlayers) {
    TRIGGER_ResetProcessing();
    Instance* plane = Spawn(kCountingPlane);
    Instance* volume = Spawn(kCountingVolume);
    Instance* watched = Spawn(kWatchedScript);
    ASSERT_NE(plane->scriptObject, nullptr);
    volume->position = qel::Vector3(100, 0, 0, 0);
    volume->scale = qel::Vector3(10, 10, 10, 0);
    qel::NsTriggerBase_SetPlayersTrigger(plane->scriptObject, 1, std::vector<uint32_t>{0}.data(), {});
    Track(plane->scriptObject, watched->scriptObject);
    Track(volume->scriptObject, watched->scriptObject);
    qel::ScriptObject* p = plane->scriptObject;
    qel::ScriptObject* v = volume->scriptObject;

    const auto moveTo = [&](float x) {
        watched->position = qel::Vector3(x, 0, 0, 0);
        TRIGGER_ProcessAll();
    };
    moveTo(-5);   // first sighting: no side known yet
    EXPECT_EQ(DataWord(p, 4) + DataWord(p, 8), 0);
    moveTo(5);
    EXPECT_EQ(DataWord(p, 4), 1) << "crossed along the normal";
    EXPECT_EQ(static_cast<uint32_t>(DataWord(p, 12)), Word(watched->scriptObject));
    moveTo(6);
    EXPECT_EQ(DataWord(p, 4), 1) << "same side: nothing";
    moveTo(-1);
    EXPECT_EQ(DataWord(p, 8), 1) << "crossed back";
    EXPECT_EQ(DataWord(v, 4) + DataWord(v, 8), 0);
    moveTo(95);
    EXPECT_EQ(DataWord(v, 4), 1) << "entered the volume";
    EXPECT_EQ(DataWord(p, 4), 2);
    moveTo(111);
    EXPECT_EQ(DataWord(v, 8), 1) << "left it";

    // A disabled plane sees nothing, and forgets the side it knew.
    const uint32_t off = 0;
    qel::NsTriggerBase_SetEnabled(p, 1, &off, {});
    moveTo(-5);
    const uint32_t on = 1;
    qel::NsTriggerBase_SetEnabled(p, 1, &on, {});
    moveTo(5);
    EXPECT_EQ(DataWord(p, 8), 1);
    EXPECT_EQ(DataWord(p, 4), 2);

    // The players' characters count while the players bit is set.
    test_players::SetPlayers(1);
    Instance* character = Spawn(kWatchedScript);
    PlayerManager::GetPlayer(0)->m_instance = character;
    character->position = qel::Vector3(0, 0, 0, 0);
    TRIGGER_ProcessAll();
    character->position = qel::Vector3(100, 0, 0, 0);
    TRIGGER_ProcessAll();
    EXPECT_EQ(DataWord(v, 4), 2) << "the volume's players bit is set from construction";
    EXPECT_EQ(static_cast<uint32_t>(DataWord(v, 12)), Word(character->scriptObject));
    EXPECT_EQ(DataWord(p, 4), 2) << "the plane's players bit was cleared";
    // An untracked instance is no longer looked at.
    const uint32_t arg = Word(watched->scriptObject);
    qel::NsTriggerBase_StopTrackingInstance(v, 1, &arg, {});
    moveTo(100);
    EXPECT_EQ(DataWord(v, 4), 2);
    PlayerManager::Destroy();
    TRIGGER_ResetProcessing();
}
