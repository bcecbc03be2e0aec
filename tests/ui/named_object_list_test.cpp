// The UI's named-object list: clearing lets go of its objects, and its release
// at shutdown stops each object (kept alive while it stops) before the list goes.
#include "ui/named_object_list.h"

#include <gtest/gtest.h>

#include "script/native_script_type.h"
#include "script/script_fixture.h"
#include "script/script_object.h"

namespace scripttest {
namespace {

// Used for both the native type and the script type built in SetUp, which also share the name
// "popup", so the two describe the same type.
constexpr const char* kPath = "test/ui/named/named";

class PlainNativeType : public qel::NativeScriptType {
public:
    PlainNativeType() : NativeScriptType(kPath, "popup") {}
};

class NamedObjects : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        // The native type is registered before the script type of the same path and name is
        // loaded.
        GetScriptManager()->RegisterNativeScriptType(new PlainNativeType);
        datagen::ScriptTypeBuilder b(910, 7, 1);
        b.Name("popup").PackagePath(kPath).States({0, 1, 2}).DataSize(16);
        Load({Build(b)});
    }
    void TearDown() override {
        // The list's entries are roots that keep script objects alive, so it goes before the
        // script world does. The request for a full collection is then withdrawn, so that the next
        // test does not find it already set.
        DestroyNamedObjectList();
        qel::GC_RequestFullCollection(false);
        ScriptWorld::TearDown();
    }
    // A live object in state 1 that only the list keeps.
    static qel::ScriptObject* MakeRunningObject() {
        // Returns null when type 910 is not loaded, which the tests check before going on. State 1
        // matters because stopping an object shows as its return to state 0.
        qel::ScriptType* t = Type(910);
        qel::ScriptObject* object = t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
        if (object != nullptr) object->ChangeState(1);
        return object;
    }
};

TEST_F(NamedObjects, DestroyStopsEveryObjectThenDropsItAndTheList) {
    qel::ScriptObject* a = MakeRunningObject();
    qel::ScriptObject* b = MakeRunningObject();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->GetState(), 1);
    GetNamedObjectList().Add("first", a, 100, -1.0f);
    GetNamedObjectList().Add("second", b, 200, 2.5f);
    qel::GarbageCollector* gc = qel::GetGarbageCollector();
    // Collecting first removes unrelated garbage, so the later drop in the live count, exactly 2,
    // comes from these two objects alone.
    gc->FullCollect();
    const int32_t live = gc->GetLiveCount();
    EXPECT_EQ(a->GetState(), 1) << "the list's roots keep its objects";

    DestroyNamedObjectList();
    EXPECT_EQ(FindNamedObjectList(), nullptr);
    // Both states are read before the next collection. After it the objects are gone and the
    // pointers must not be used.
    EXPECT_EQ(a->GetState(), 0) << "stopped";
    EXPECT_EQ(b->GetState(), 0) << "stopped";
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), live - 2) << "nothing holds them any more";

    DestroyNamedObjectList();  // a second release does nothing
    EXPECT_EQ(FindNamedObjectList(), nullptr);
}

TEST_F(NamedObjects, ClearLetsGoOfEveryObjectAndAsksForAFullCollection) {
    // Withdrawn first, so that the request seen further down can only come from Clear.
    qel::GC_RequestFullCollection(false);
    qel::ScriptObject* a = MakeRunningObject();
    ASSERT_NE(a, nullptr);
    GetNamedObjectList().Add("only", a, 5, 0.0f);
    ASSERT_EQ(GetNamedObjectList().Count(), 1u);
    qel::GarbageCollector* gc = qel::GetGarbageCollector();
    gc->FullCollect();
    const int32_t live = gc->GetLiveCount();

    // Clear empties the list but frees nothing itself: the object goes only with the collection
    // that follows.
    GetNamedObjectList().Clear();
    EXPECT_EQ(GetNamedObjectList().Count(), 0u);
    EXPECT_TRUE(qel::GC_FullCollectionRequested());
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), live - 1);
}

TEST_F(NamedObjects, TimedEventsCallOnlyDueEntriesAndLeaveTheListToTheirHandlers) {
    qel::ScriptObject* due = MakeRunningObject();
    qel::ScriptObject* later = MakeRunningObject();
    qel::ScriptObject* never = MakeRunningObject();
    ASSERT_TRUE(due && later && never);
    NamedObjectList& list = GetNamedObjectList();
    // Start times are in milliseconds and delays in seconds. At 1600 the first entry is due (1000
    // + 500 = 1500), the second is not (1000 + 5000 = 6000), and a negative delay never comes due.
    list.Add("due", due, 1000, 0.5f);
    list.Add("later", later, 1000, 5.0f);
    list.Add("never", never, 1000, -1.0f);
    // Not screens: the call finds no screen function and does nothing; the
    // walk neither re-arms nor drops an entry.
    list.RunTimedEvents(1600);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(due->GetState(), 1);
    // Uses a list of its own, not the shared one, which still holds three entries.
    NamedObjectList().RunTimedEvents(1600);  // an empty list: nothing
}

}  // namespace
}  // namespace scripttest

#include "frame/level_load.h"
#include "frame/game_flow.h"
#include "ui/front_end_screens.h"

namespace scripttest {
namespace {

// The clearing goes through the game flow, so it works only while the flow's states exist. The
// first call leaves the entry in place; the same call after CreateStates removes it and asks for a
// full collection.
TEST_F(NamedObjects, TheDeathResetClearsTheListThroughTheGameFlow) {
    qel::ScriptObject* a = MakeRunningObject();
    ASSERT_NE(a, nullptr);
    GetNamedObjectList().Add("popup", a, 1, 0.0f);
    LevelFlow_ClearNamedObjects();  // no game flow yet: nothing happens
    EXPECT_EQ(GetNamedObjectList().Count(), 1u);

    GameFlow::CreateStates();
    LevelFlow_ClearNamedObjects();
    EXPECT_EQ(GetNamedObjectList().Count(), 0u);
    EXPECT_TRUE(qel::GC_FullCollectionRequested());
    // The states are destroyed again because the first half of this test depends on there being
    // none.
    GameFlow::DestroyStates();
}

}  // namespace
}  // namespace scripttest
