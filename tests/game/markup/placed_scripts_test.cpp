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

// Runs the natives of placed triggers, water volumes and generators on small script types
// assembled in the test, and processes trigger frames against instances moved by hand.
// PlacedScripts loads those types; Spawn births an instance and binds a script, and Track calls
// the native that puts a watcher node between trigger and watched instance. Counting triggers
// store in their own script data how often each function ran and with which arguments, and Count
// and LastArg read that back. The node pool and the active instances are global, so TearDown
// destroys the instances and then expects a full pool.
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

// The base is also entered as a dependency. The defaults are one state and 4 bytes of data;
// builders with fields of their own raise the data size afterwards and start their members at 4.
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
    // Pushes the address of the script's word 4, loads the parameter from frame offset 4 and
    // stores it there. Address and value together explain the stack depth of 2, and a parameter at
    // 4 the frame size of 8.
    EXPECT_TRUE(datagen::AssembleFunction("lda.s 4\nldf.w 4\nst.w\nret", &spawned.code, &error)) << error;
    spawned.frameSize = 8;
    spawned.stackDepth = 2;
    spawned.slot = 0;
    spawned.params = {datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    // Function() adds the code and returns its index; the slot entry is what ties event 0 to it.
    b.Slot(0, {static_cast<int32_t>(b.Function(spawned))});
    return b;
}

// A trigger script counting calls of each function 6-23 (at 4 + 4 x (f - 6))
// and keeping the last call's two arguments at 76 and 80.
ScriptTypeBuilder CountingTrigger(uint32_t id, uint16_t scriptId, const char* name, uint32_t base, uint16_t last) {
    ScriptTypeBuilder b = Derived(id, scriptId, name, base);
    // Function 23 counts at 4 + 4 x 17 = 72, so the counters end just below the arguments at 76
    // and 80, and 84 bytes hold it all. A function above 23 would write its count over the
    // arguments.
    b.DataSize(84);
    for (uint16_t off = 4; off <= 80; off += 4)
        b.Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), off, {}});
    // `last` is 7 for planes and 23 for volumes, the highest slot of native classes declared with
    // 8 and 24 functions.
    for (uint16_t event = 6; event <= last; ++event) {
        ScriptFunctionSpec f;
        const std::string at = std::to_string(4 + 4 * (event - 6));
        std::string error;
        // The counter's address is pushed first and stays below the loaded value and the 1, so the
        // store finds it after the addition. Those three entries are the deepest the stack gets.
        // The two arguments are then copied from frame offsets 4 and 8.
        EXPECT_TRUE(datagen::AssembleFunction("lda.s " + at + "\nlds.w " + at +
                                                  "\npushi 1\nadd.i\nst.w\nlda.s 76\nldf.w 4\nst.w\n"
                                                  "lda.s 80\nldf.w 8\nst.w\nret",
                                              &f.code, &error))
            << error;
        f.frameSize = 12;
        f.stackDepth = 3;
        f.slot = event;
        f.params = {datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 4, {}},
                    datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), 8, {}}};
        b.Slot(event, {static_cast<int32_t>(b.Function(f))});
    }
    return b;
}

uint32_t Word(qel::ScriptObject* object) {
    // Natives take and return objects as 32-bit reference words, with 0 for null. Comparing words
    // is therefore the same as comparing objects.
    return object != nullptr ? qel::Ref32<qel::GCObject>(static_cast<qel::GCObject*>(object)).Offset() : 0;
}

struct Posted {
    int32_t message;
    std::vector<int32_t> words;
};
std::vector<Posted>& PostedLog() {
    // Message handlers are plain functions without context, so the log has to be reachable
    // globally. SetUp empties it, and tests clear it between calls.
    static std::vector<Posted> log;
    return log;
}
uintptr_t RecordWords(Instance*, int32_t message, uintptr_t data) {
    // Looks at the message first, because `data` may be read as a pointer to three words only for
    // the two water messages.
    if (message != qel::kMessageWaterLevel && message != qel::kMessageWaterCurrent) return 0;
    const auto* words = reinterpret_cast<const int32_t*>(data);
    // Copies the words, since the payload need not last beyond the call.
    PostedLog().push_back(Posted{message, {words[0], words[1], words[2]}});
    return 0;
}

class PlacedScripts : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        // The native classes are registered before Load brings in the script types built on them.
        qel::PLACED_RegisterNativeClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        // Keeps a pool that already exists, so the tests can share one. A node lost in one test
        // would be missing in the next, which is why TearDown counts them.
        WATCHERS_CreatePool();
        PostedLog().clear();
        // Each class is listed ahead of the types that name it as their base.
        Load({Build(Class(kInstanceClass, 1, "instance", 0, 46)), Build(Class(kPlaneClass, 2, "triggerplanebase", kInstanceClass, 8)),
              Build(Class(kVolumeClass, 3, "triggervolumebase", kInstanceClass, 24)),
              Build(Derived(kPlaneScript, 1, "plane", kPlaneClass)), Build(Derived(kVolumeScript, 2, "volume", kVolumeClass)),
              Build(Derived(kWatchedScript, 3, "watched", kInstanceClass)),
              Build(Class(kGeneratorClass, 4, "generatorbase", kInstanceClass, 9)), Build(GeneratorScript()),
              Build(CountingTrigger(kCountingPlane, 5, "countingplane", kPlaneClass, 7)),
              Build(CountingTrigger(kCountingVolume, 6, "countingvolume", kVolumeClass, 23))});
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // Fetched before the destroy, which takes the instance off the list being walked.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
        EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount) << "every node went back to the pool";
    }
    Instance* Spawn(uint32_t script) {
        // Birth can fail and return null; the script is bound only on success, and the null is
        // passed on to the test.
        Instance* i = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        if (i != nullptr) INSTANCE_BindScriptObject(i, script, nullptr);
        return i;
    }
    qel::ScriptObject* NewObject(uint32_t script) {
        // Creates an object without an instance. The caller has to hold it in a GCRoot for as long
        // as it must survive a collection.
        qel::ScriptType* type = Type(script);
        return GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    }
    static void Track(qel::ScriptObject* trigger, qel::ScriptObject* watched) {
        // The native reads its arguments as an array of words, so the single one needs an address.
        // The empty reference at the end means no result is wanted.
        const uint32_t arg = Word(watched);
        qel::NsTriggerBase_StartTrackingInstance(trigger, 1, &arg, {});
    }
    static bool Enabled(qel::ScriptObject* trigger) {
        // The result is passed as a Ref32, so it lives in arena memory rather than on the stack.
        // It starts at 0, so a native that writes nothing also reads as false.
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
    // Proves the type once, so the static_cast below is valid.
    ASSERT_NE(dynamic_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject), nullptr);
    auto* plane = static_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject);
    // Both trigger flags are on from the start: enabled, and players allowed.
    // FlagNativesSetAndReadTheirBits clears the two and arrives at 0.
    EXPECT_EQ(plane->m_flags, 0xC0000000u);
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), 1);
    EXPECT_EQ(trigger->queryHandler, &INSTANCE_DefaultQueryWithTag);
    Track(plane, watched->scriptObject);
    Track(plane, watched->scriptObject);
    // The second call finds the existing node and takes no other, so the pool is down by just one.
    EXPECT_EQ(WATCHERS_CountList(&plane->m_watched), 1);
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount - 1);
    // A node hangs on two lists at once: the trigger's m_watched and the watcher component of the
    // watched instance. Both have to be undone when tracking stops.
    auto* list = static_cast<InstanceWatcherList*>(INSTANCE_GetComponentFromMap(watched, kComponentWatchers));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first, plane->m_watched);
    // A new node starts in state 2, meaning it has not been through a trigger test yet.
    EXPECT_EQ(plane->m_watched->state, 2);
    const uint32_t arg = Word(watched->scriptObject);
    qel::NsTriggerBase_StopTrackingInstance(plane, 1, &arg, {});
    EXPECT_EQ(plane->m_watched, nullptr);
    // The component stays on the instance with an empty list.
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
    // Comparing the whole word shows that no bit besides these two was set.
    EXPECT_EQ(static_cast<qel::NsTriggerVolumeBase*>(volume)->m_flags, 0u);
    Instance* plain = Spawn(kWatchedScript);
    EXPECT_FALSE(Enabled(plain->scriptObject)) << "not a trigger: false";
}

TEST_F(PlacedScripts, TheHundredAndFirstNodeFailsWithItsLine) {
    Instance* trigger = Spawn(kPlaneScript);
    trigger->introUniqueID = 4321;
    // One object more than there are nodes. The roots keep the objects alive, as no instance is
    // bound to them.
    std::vector<qel::GCRoot> held(kWatcherNodeCount + 1);
    // Runs to kWatcherNodeCount inclusive, so the last round finds the pool empty and has to fail
    // without disturbing the nodes already linked.
    for (int32_t i = 0; i <= kWatcherNodeCount; ++i) {
        held[static_cast<size_t>(i)].Assign(NewObject(kWatchedScript));
        Track(trigger->scriptObject, held[static_cast<size_t>(i)].Get<qel::ScriptObject>());
    }
    EXPECT_EQ(WATCHERS_FreeCount(), 0);
    EXPECT_EQ(WATCHERS_CountList(&static_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject)->m_watched),
              kWatcherNodeCount);
    // The line names the trigger by the introUniqueID set above.
    EXPECT_TRUE(Logged("4321: StartTrackingInstance failed!"));
    // Passes 0 as the object word, which must not disturb the list.
    Track(trigger->scriptObject, nullptr);
    trigger->scriptObject->StopObject();
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount) << "a plane's stop hands its nodes back";
}

TEST_F(PlacedScripts, RegistriesHoldFiveHundredAndTwelve) {
    std::vector<qel::GCRoot> planes(qel::kTriggerRegistryCapacity + 1);
    for (qel::GCRoot& root : planes) {
        root.Assign(NewObject(kPlaneScript));
        // Starting an object registers its plane. The 513th start finds the registry full and is
        // not counted.
        root.Get<qel::ScriptObject>()->StartObject();
    }
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), qel::kTriggerRegistryCapacity);
    EXPECT_EQ(qel::TRIGGER_PlaneAt(qel::kTriggerRegistryCapacity), nullptr);
    // This also stops the plane that never got a place. The count must end at 0, so stopping it
    // may not take away another plane's entry.
    for (qel::GCRoot& root : planes) root.Get<qel::ScriptObject>()->StopObject();
    EXPECT_EQ(qel::TRIGGER_PlaneCount(), 0);
}

TEST_F(PlacedScripts, WatchedInstanceOutlivesAStoppedAndCollectedPlane) {
    Instance* trigger = Spawn(kPlaneScript);
    Instance* watched = Spawn(kWatchedScript);
    Track(trigger->scriptObject, watched->scriptObject);
    // Order is the point here: the stop unlinks the node from both lists, then the trigger is
    // destroyed and collected, and only then does the watched instance go through its own list.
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
    // The volume watches two instances, so taking one out must leave the node of the other linked.
    Track(volume->scriptObject, watched->scriptObject);
    INSTANCE_Destroy(watched, true);
    auto* v = static_cast<qel::NsTriggerVolumeBase*>(volume->scriptObject);
    EXPECT_EQ(static_cast<qel::NsTriggerPlaneBase*>(plane->scriptObject)->m_watched, nullptr);
    // The node that is left belongs to `other`; stopping the volume then returns it.
    EXPECT_EQ(WATCHERS_CountList(&v->m_watched), 1);
    volume->scriptObject->StopObject();
    EXPECT_EQ(WATCHERS_FreeCount(), kWatcherNodeCount);
}

TEST_F(PlacedScripts, VolumeFilterMarksTheVolumesOfTheInstance) {
    Instance* volume = Spawn(kVolumeScript);
    auto* v = static_cast<qel::NsTriggerVolumeBase*>(volume->scriptObject);
    EXPECT_EQ(volume->messageHandler, &qel::TRIGGER_VolumeMessageFilter);
    // 40 and 43 pass through without effect, while 42 below sets the refresh mark. The
    // neighbouring numbers show that the filter picks out one message and not a range.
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
    // Base 100 and top 300 allow depths of 0 to 200, which is where the clamped value 200 comes
    // from.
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
    // 10 is converted to 10 x 3.1605 + 0.5 = 32.1 and cut to 32. -1 is raised to 0, and 1000 is
    // far beyond the range and sent as 200.
    for (const Case& c : {Case{10, 32}, Case{-1, 0}, Case{1000, 200}, Case{0, 0}}) {
        PostedLog().clear();
        const uint32_t args[2] = {static_cast<uint32_t>(c.depth), 2};
        qel::NsWaterVolumeBase_SetWaterDepth(water->scriptObject, 2, args, {});
        ASSERT_EQ(PostedLog().size(), 1u) << c.depth;
        EXPECT_EQ(PostedLog()[0].message, qel::kMessageWaterLevel);
        // The first word is the native's second argument passed on unchanged; the second is the
        // converted depth.
        EXPECT_EQ(PostedLog()[0].words, (std::vector<int32_t>{2, c.sent, 6})) << c.depth;
    }
    EXPECT_TRUE(Logged("depth supplied was below the water's bottom value"));
    EXPECT_TRUE(Logged("depth supplied was above the water's top value"));
    auto* result = static_cast<float*>(ArenaZeroed(4));
    qel::NsWaterVolumeBase_GetWaterDepth(water->scriptObject, 0, nullptr, qel::Ref32<void>(result));
    // Surface 150 minus base 100 is 50 internal units, and the factor turns them back into script
    // units, about 15.8. It is the inverse of the 3.1605 used for setting.
    EXPECT_FLOAT_EQ(*result, 50.0f * 0.31640562415122986f);
    WATER_SetVolumeData(water, nullptr);
    PostedLog().clear();
    qel::NsWaterVolumeBase_GetWaterDepth(water->scriptObject, 0, nullptr, qel::Ref32<void>(result));
    // The word still held 15.8 from the call before, so the native has to write the 0 itself.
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
    // A marker value other than -1, so that an overwrite by the speed message would show.
    data.markerA = 4;
    WATER_SetVolumeData(water, &data);
    // Passes what the native posts to the real volume handler, so the test covers the message's
    // layout as well as the arithmetic.
    water->messageHandler = [](Instance* i, int32_t id, uintptr_t payload) -> uintptr_t {
        ObjStateMessage message{id, payload};
        return WaterVolumeState(i, &message);
    };
    const uint32_t args[1] = {10};
    qel::NsWaterVolumeBase_SetWaterCurrentSpeed(water->scriptObject, 1, args, {});
    EXPECT_FLOAT_EQ(data.currentStrength, 32.0f) << "10 x 3.1605 + 0.5, as a float";
    EXPECT_EQ(data.markerA, 4) << "markers -1 leave the markers";
    EXPECT_EQ(data.framesSinceChange, 0);
    // The instance points at the local data, as the changed strength shows, so it has to let go
    // before `data` leaves scope.
    WATER_SetVolumeData(water, nullptr);
}

TEST_F(PlacedScripts, WaterRoundingTable) {
    struct Case {
        float in;
        int32_t out;
    };
    // Half is added and the rest cut off: 1 gives 3.66 and so 3, 2 gives 6.82 and so 6, and 100
    // gives 316.55 and so 316.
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
    // The state is created by hand here and has to be released by the matching destroy call at the
    // end.
    SpawnerState* state = SPAWNER_CreateState(generator);
    Instance* first = Spawn(kWatchedScript);
    Instance* second = Spawn(kWatchedScript);
    state->AddSpawned(first);
    state->AddSpawned(second);
    auto* result = static_cast<uint32_t*>(ArenaZeroed(4));
    // Presets the result to 0xDEAD, so a native that forgets to write is not mistaken for one that
    // returns 0 or null.
    auto call = [&](void (*native)(qel::ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>), qel::ScriptObject* self,
                    int32_t arg) {
        *result = 0xDEAD;
        // A negative index travels as a large unsigned word: -1 becomes 0xFFFFFFFF, which the
        // native has to read as signed again.
        const uint32_t word = static_cast<uint32_t>(arg);
        native(self, 1, &word, qel::Ref32<void>(result));
        return *result;
    };
    EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawnedCount, script, 0), 2u);
    struct Case {
        int32_t index;
        qel::ScriptObject* expected;
    };
    // The last index is the smallest 32-bit integer. It is written as a subtraction because
    // 2147483648 does not fit an int literal.
    for (const Case& c : {Case{0, first->scriptObject}, Case{1, second->scriptObject}, Case{2, nullptr},
                          Case{-1, nullptr}, Case{-2147483647 - 1, nullptr}})
        EXPECT_EQ(call(qel::NsGeneratorBase_GetSpawned, script, c.index), Word(c.expected)) << c.index;

    call(qel::NsGeneratorBase_Disable, script, 0);
    EXPECT_EQ(state->stateBits & kSpawnerDisabled, kSpawnerDisabled);
    call(qel::NsGeneratorBase_Enable, script, 0);
    EXPECT_EQ(state->stateBits & kSpawnerDisabled, 0);

    state->gate = 2;
    state->spawnedTotal = 5;
    // Gives the reset a state bit to clear, next to the live list and the total.
    state->Disable();
    call(qel::NsGeneratorBase_Reset, script, 0);
    EXPECT_EQ(state->LiveCount(), 0);
    EXPECT_EQ(state->spawnedTotal, 0);
    EXPECT_EQ(state->stateBits, 0);
    EXPECT_EQ(state->gate, 2) << "the reset keeps the gate";
    // The reset only forgets the spawned objects. Killing them is left to KillAll, checked below.
    EXPECT_EQ(first->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(generator->flags & kInstanceFlagKilled, 0u) << "not the instance class's kill-and-introduce";

    // The list is empty after the reset, so KillAll needs a new entry to act on.
    state->AddSpawned(first);
    call(qel::NsGeneratorBase_KillAll, script, 0);
    EXPECT_NE(first->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(state->LiveCount(), 0);

    qel::GCRoot unbound;
    unbound.Assign(NewObject(kGeneratorScript));
    // 0 and not 0xDEAD, so without an instance the native still writes its result.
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
    // Offset 4 is where the generator script's event 0 stores its argument.
    std::memcpy(&kept, generator->scriptObject->GetData() + 4, 4);
    EXPECT_EQ(kept, Word(spawned->scriptObject));
    Instance* plain = Spawn(kWatchedScript);
    qel::GENERATOR_NotifySpawned(plain, spawned);   // no generator class: nothing
}

namespace {

// A counting trigger's count of calls of function `f` (6-23).
int32_t Count(qel::ScriptObject* o, uint32_t f) {
    int32_t v;
    // Function 16, for instance, has its count at 4 + 4 x 10 = 44.
    std::memcpy(&v, o->GetData() + 4 + 4 * (f - 6), 4);
    return v;
}
// Its last call's first and second arguments.
uint32_t LastArg(qel::ScriptObject* o, int which) {
    uint32_t v;
    // All functions share these two words, so they describe the latest call of any of them. Read
    // them right after the event in question.
    std::memcpy(&v, o->GetData() + (which == 0 ? 76 : 80), 4);
    return v;
}

// Installed as a query handler: query 30 decides whether an instance counts as in play, and other
// queries get 0.
uintptr_t Alive(Instance*, int32_t query) { return query == 30 ? 1 : 0; }
uintptr_t Dead(Instance*, int32_t) { return 0; }

// Moves an instance over one frame: from `from` to `to`.
void Step(Instance* i, float fromX, float toX, float y = 0.0f) {
    // The trigger tests see movement only as these two positions. ProcessTriggers does not advance
    // them, so a test has to call Step again to make an instance stand still.
    i->prevPosition = qel::Vector3(fromX, y, 0, 0);
    i->position = qel::Vector3(toX, y, 0, 0);
}

}  // namespace

TEST_F(PlacedScripts, VolumeTestComparesTheFrameEndsOfSphereAndBox) {
    Instance* trigger = Spawn(kCountingVolume);
    Instance* mover = Spawn(kWatchedScript);
    auto* volume = static_cast<qel::NsTriggerVolumeBase*>(trigger->scriptObject);
    trigger->position = trigger->prevPosition = qel::Vector3(100, 0, 20, 0);   // the mover is raised by 20
    struct Case {
        uint8_t kind;
        float from, to;
        int32_t result;
        const char* what;
    };
    // The centre is at x 100 and the radius is 10. 95 is 5 away and inside, while 90 is exactly 10
    // away and outside, so the comparison is strict. A jump from 0 to 300 has both ends outside
    // and goes unseen.
    const Case cases[] = {
        {qel::kTriggerShapeSphere, 0, 95, kTriggerEntered, "sphere: entered"},
        {qel::kTriggerShapeSphere, 95, 105, kTriggerStayedInside, "sphere: stayed"},
        {qel::kTriggerShapeSphere, 105, 300, kTriggerLeft, "sphere: left"},
        {qel::kTriggerShapeSphere, 0, 300, kTriggerOutside, "sphere: jumped through between frames"},
        {qel::kTriggerShapeSphere, 95, 90, kTriggerLeft, "sphere: on the radius is outside"},
        {qel::kTriggerShapeBox, 0, 95, kTriggerEntered, "box: entered"},
        {qel::kTriggerShapeBox, 0, 300, kTriggerOutside, "box: jumped through"},
        {qel::kTriggerShapeBox, 110, 111, kTriggerStayedInside, "box: stayed"},
        {3, 100, 100, kTriggerOutside, "other kinds: never inside"},
    };
    for (const Case& c : cases) {
        volume->m_shape = qel::TriggerShape{};
        volume->m_shape.kind = c.kind;
        volume->m_shape.radius = 10.0f;
        // Radius and extents are both filled in every case, so only the kind selects the shape. At
        // 110 the sphere would say outside, but the box with its 12 says inside.
        volume->m_shape.halfExtents[0] = volume->m_shape.halfExtents[1] = volume->m_shape.halfExtents[2] = 12.0f;
        Step(mover, c.from, c.to);
        EXPECT_EQ(TriggerVolumeTest(mover, volume), c.result) << c.what;
    }
    // A turned box: 30 wide along the world's y once turned by 90 degrees.
    volume->m_shape.kind = qel::kTriggerShapeBox;
    volume->m_shape.halfExtents[0] = 30.0f;
    volume->m_shape.halfExtents[1] = 5.0f;
    volume->m_shape.halfExtents[2] = 5.0f;
    // The offset of 20 along y is beyond the 5 the box reaches there, but within the 30 that the
    // turn brings onto that axis.
    Step(mover, 100, 100, 20.0f);
    EXPECT_EQ(TriggerVolumeTest(mover, volume), kTriggerOutside);
    // Both rotations are set because each end of the frame is tested. With only the current one
    // turned, the start could count as outside and the result would be an entry.
    trigger->rotation = trigger->prevRotation = qel::Vector3(0, 0, 1.5707964f, 0);
    EXPECT_EQ(TriggerVolumeTest(mover, volume), kTriggerStayedInside);
    // An installed filter refuses the shape.
    TRIGGER_SetFilter([](const qel::NsTriggerVolumeBase*) { return false; });
    // Nothing has moved since the last check, so the filter alone turns inside into outside.
    EXPECT_EQ(TriggerVolumeTest(mover, volume), kTriggerOutside);
    // The filter is global and would otherwise stay on for later tests.
    TRIGGER_SetFilter(nullptr);
}

TEST_F(PlacedScripts, PlanesTellWatchedAndPlayerCrossingsOfTheirRectangle) {
    Instance* trigger = Spawn(kCountingPlane);
    Instance* watched = Spawn(kWatchedScript);
    auto* plane = static_cast<qel::NsTriggerPlaneBase*>(trigger->scriptObject);
    plane->m_shape.halfExtents[0] = 50.0f;
    plane->m_shape.halfExtents[1] = 0.0f;
    plane->m_shape.halfExtents[2] = 50.0f;
    Track(plane, watched->scriptObject);
    // The rectangle spans x and z at y 0: moving along y crosses it.
    auto along = [](Instance* i, float fromY, float toY, float x = 0.0f) {
        i->prevPosition = qel::Vector3(x, fromY, 0, 0);
        i->position = qel::Vector3(x, toY, 0, 0);
    };
    along(watched, -10, 10);
    EXPECT_TRUE(TriggerPlaneCrossed(watched, plane));
    along(watched, 10, 20);
    EXPECT_FALSE(TriggerPlaneCrossed(watched, plane)) << "same side";
    // 60 lies beyond the half width of 50, so the path cuts the plane but misses the rectangle.
    along(watched, -10, 10, 60.0f);
    EXPECT_FALSE(TriggerPlaneCrossed(watched, plane)) << "beside the rectangle";
    along(watched, -10, 10);
    ProcessTriggers();
    EXPECT_EQ(Count(plane, kPlaneCrossed), 1);
    EXPECT_EQ(LastArg(plane, 0), Word(watched->scriptObject));

    test_players::SetPlayers(1);
    Instance* character = Spawn(kWatchedScript);
    PlayerManager::GetPlayer(0)->m_instance = character;
    // Keeps the watched instance on one side, so that only the player's crossing can fire in this
    // frame.
    along(watched, 10, 20);
    along(character, 10, -10);
    ProcessTriggers();
    EXPECT_EQ(Count(plane, kPlanePlayerCrossed), 1) << "the player's own function";
    // A player's crossing must not raise the count for watched instances as well.
    EXPECT_EQ(Count(plane, kPlaneCrossed), 1);
    // The temporary vector lives until the end of the full expression, so its data is valid during
    // the call.
    qel::NsTriggerBase_SetPlayersTrigger(plane, 1, std::vector<uint32_t>{0}.data(), {});
    // The character still has its crossing positions from before, so the cleared flag alone keeps
    // the count at 1.
    ProcessTriggers();
    EXPECT_EQ(Count(plane, kPlanePlayerCrossed), 1) << "players not allowed";
    // Lets go of the players before TearDown destroys the instances they refer to.
    PlayerManager::Destroy();
}

TEST_F(PlacedScripts, VolumesKeepPlayersAliveOrDeadInsideAndTheAllInsideFlag) {
    Instance* trigger = Spawn(kCountingVolume);
    auto* volume = static_cast<qel::NsTriggerVolumeBase*>(trigger->scriptObject);
    volume->m_shape = qel::TriggerShape{};
    volume->m_shape.kind = qel::kTriggerShapeSphere;
    volume->m_shape.radius = 100.0f;
    trigger->position = trigger->prevPosition = qel::Vector3(0, 0, 20, 0);
    test_players::SetPlayers(2);
    Instance* a = Spawn(kWatchedScript);
    Instance* b = Spawn(kWatchedScript);
    PlayerManager::GetPlayer(0)->m_instance = a;
    PlayerManager::GetPlayer(1)->m_instance = b;
    a->queryHandler = b->queryHandler = &Alive;

    Step(a, 500, 10);
    Step(b, 500, 600);
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumePlayerEntered), 1);
    EXPECT_EQ(LastArg(volume, 0), Word(a->scriptObject));
    // A bit mask by player: bit 0 is a and bit 1 is b. That is why 2 stands for b alone further
    // down.
    EXPECT_EQ(volume->aliveInside, 1);
    EXPECT_EQ(volume->anyPlayerInside, 1);
    EXPECT_EQ(volume->allPlayersInside, 0);

    Step(a, 10, 10);
    Step(b, 600, 20);
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumePlayerEntered), 2) << "only the one that came in";
    // Needs both players alive and inside. In the first frame b was still out and the flag was 0.
    EXPECT_EQ(volume->allPlayersInside, 1) << "two players inside";

    // b dies inside: function 16 once, and it no longer counts as inside.
    b->queryHandler = &Dead;
    // Three identical frames show that the death is reported once; deadInside remembers that b has
    // been told already.
    for (int frame = 0; frame < 3; ++frame) {
        Step(a, 10, 10);
        Step(b, 20, 20);
        ProcessTriggers();
    }
    EXPECT_EQ(Count(volume, kVolumePlayerDied), 1);
    EXPECT_EQ(LastArg(volume, 0), Word(b->scriptObject));
    EXPECT_EQ(volume->deadInside, 2);
    EXPECT_EQ(volume->aliveInside, 1);
    EXPECT_EQ(volume->allPlayersInside, 0) << "one inside, one dead";
    EXPECT_EQ(volume->anyPlayerInside, 1);

    // Back in play and still inside: it is entered again; leaving clears it.
    b->queryHandler = &Alive;
    Step(b, 20, 20);
    ProcessTriggers();
    // b has not moved, so this entry comes from its return to aliveInside and not from crossing
    // the border.
    EXPECT_EQ(Count(volume, kVolumePlayerEntered), 3);
    EXPECT_EQ(volume->deadInside, 0);
    Step(a, 10, 900);
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumePlayerLeft), 1);
    // Only b's bit is left after a has gone.
    EXPECT_EQ(volume->aliveInside, 2);

    // Every player away with the outside mode: the second notification.
    volume->outsideMode = 1;
    // a is already outside and b leaves in this frame, so nobody is inside once it has been
    // processed.
    Step(a, 900, 900);
    Step(b, 20, 900);
    ProcessTriggers();
    EXPECT_EQ(volume->m_secondNotifications, 1);
    EXPECT_EQ(volume->anyPlayerInside, 0);
    PlayerManager::Destroy();
}

TEST_F(PlacedScripts, WatchedInstancesFireVolumeEventsAndAdvanceTheirWatch) {
    Instance* trigger = Spawn(kCountingVolume);
    Instance* watched = Spawn(kWatchedScript);
    auto* volume = static_cast<qel::NsTriggerVolumeBase*>(trigger->scriptObject);
    volume->m_shape = qel::TriggerShape{};
    volume->m_shape.kind = qel::kTriggerShapeSphere;
    volume->m_shape.radius = 100.0f;
    trigger->position = trigger->prevPosition = qel::Vector3(0, 0, 20, 0);
    watched->queryHandler = &Alive;
    Track(volume, watched->scriptObject);
    InstanceWatcherNode* node = volume->m_watched;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->state, 2);

    // First test, already inside: enter with kind 2.
    Step(watched, 10, 10);
    // The first test reports an instance that is already inside as an entry, although both frame
    // ends are inside and nothing was crossed. The node then moves on to state 1.
    ProcessTriggers();
    EXPECT_EQ(node->state, 1);
    EXPECT_EQ(Count(volume, kVolumeWatchEnter), 1);
    EXPECT_EQ(LastArg(volume, 0), 2u);
    EXPECT_EQ(LastArg(volume, 1), Word(watched->scriptObject));
    EXPECT_EQ(Count(volume, kVolumeStayedInside), 0) << "stayed, but in play";
    // No change: nothing; leaving: function 9 and exit with kind 1.
    ProcessTriggers();
    // The same positions are processed again in state 1, so no second entry follows.
    EXPECT_EQ(Count(volume, kVolumeWatchEnter), 1);
    Step(watched, 10, 500);
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumeLeft), 1);
    EXPECT_EQ(Count(volume, kVolumeWatchExit), 1);
    // An ordinary departure carries kind 1, unlike the 2 of the first test.
    EXPECT_EQ(LastArg(volume, 0), 1u);
    // A reset while inside: enter and its extra with kind 3.
    Step(watched, 500, 10);
    // An ordinary entry first, so the reset that follows happens with the instance known to be
    // inside.
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumeEntered), 1);
    // Written straight into the node, and with the instance out of play as well, so one frame
    // covers both the reset and the extra functions.
    node->state = kInstanceWatcherMoved;
    Step(watched, 10, 10);
    watched->queryHandler = &Dead;
    ProcessTriggers();
    EXPECT_EQ(Count(volume, kVolumeStayedInside), 1) << "stayed while out of play";
    EXPECT_EQ(Count(volume, kVolumeWatchEnterExtra), 1);
    EXPECT_EQ(Count(volume, kVolumeWatchExitExtra), 1) << "it was inside before the reset too";
    // The reset lasts one frame, after which the node is back in its normal state.
    EXPECT_EQ(node->state, 1);
    // Removal pending: state 0 and an exit with kind 2.
    node->state = 3;
    ProcessTriggers();
    EXPECT_EQ(node->state, 0);
    // One exit came from leaving, one from the reset, which ends the old watch as well as starting
    // a new one, and one from this removal.
    EXPECT_EQ(Count(volume, kVolumeWatchExit), 3);
    EXPECT_EQ(LastArg(volume, 0), 2u);
}
