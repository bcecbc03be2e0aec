// Binding instances to script objects: the intro's type, else the object's,
// else the default instance type; types that do not derive from the instance
// class fall through; the object is bound, started, told of its removal and
// tear-down, and unbound.
#include "instance/values/instance_script.h"

#include <gtest/gtest.h>

#include "../script/script_fixture.h"
#include "data/stream/level_record.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance_test_support.h"
#include "script/native_script_type.h"
#include "script/script_dispatcher.h"
#include "script/script_image.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::Log;
using instance_test::TestObject;

constexpr uint32_t kInstanceType = 3100;
constexpr uint32_t kIntroType = 3101;
constexpr uint32_t kObjectType = 3102;
constexpr uint32_t kPlainType = 3103;
constexpr const char* kGame = "game/script/game/game";

ScriptFunctionSpec Row(uint16_t slot) { return datagen::NativeFunctionSpec(4, slot); }

// Native behind both event rows of the derived types. It looks the instance up from the script
// object while the event runs, so the logged id shows whether the binding still held at that
// moment; an unbound object logs 0.
void Heard(qel::ScriptObject* object, int32_t, const uint32_t*, qel::Ref32<void>) {
    Instance* bound = INSTANCE_GetScriptInstance(object);
    Log().push_back("event, bound to " + std::to_string(bound != nullptr ? bound->introUniqueID : 0));
}

// The instance class with its event rows 31 (destroyed) and 45 (removed);
// a derived type answers both with a native that logs.
ScriptTypeBuilder InstanceClass() {
    ScriptTypeBuilder b(kInstanceType, 2, 4);
    b.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
    // The bound is inclusive: with the removed event at 45 this makes 46 rows, 0 to 45, so both
    // slots that Derived overrides exist in the base.
    for (uint16_t row = 0; row <= qel::kInstanceEventRemoved; ++row) b.Function(Row(row));
    return b;
}

// A type below the instance class that replaces its two event rows. Function returns the index in
// the type's own function table, and Slot points the event's row at that index, so the order of
// the two Function calls fixes functions 0 and 1, which SetUp patches.
ScriptTypeBuilder Derived(uint32_t id, uint16_t scriptId, const char* name) {
    ScriptTypeBuilder b(id, 5, scriptId);
    b.Name(name).PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
    b.States({0}).DataSize(4);
    const uint32_t destroyed = b.Function(Row(qel::kInstanceEventDestroyed));
    const uint32_t removed = b.Function(Row(qel::kInstanceEventRemoved));
    b.Slot(qel::kInstanceEventDestroyed, {static_cast<int32_t>(destroyed)});
    b.Slot(qel::kInstanceEventRemoved, {static_cast<int32_t>(removed)});
    return b;
}

class InstanceScripts : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        Log().clear();
        ScriptTypeBuilder plain(kPlainType, 6, 1);
        // No Base call here, which is what makes binding reject this type.
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        Load({Build(InstanceClass()), Build(Derived(kIntroType, 1, "fromintro")),
              Build(Derived(kObjectType, 2, "fromobject")), Build(plain)});
        // The built sections carry no native address, so the handler is put into the loaded images
        // afterwards. This has to follow Load, because Type(id) finds the types there.
        for (uint32_t id : {kIntroType, kObjectType}) {
            qel::ScriptTypeImage* image = Type(id)->GetImage();
            for (uint32_t row = 0; row < 2; ++row)
                image->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(Heard);
        }
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The next instance is fetched first, since i has been destroyed by the time the loop
            // steps on.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        // The default id is global state. Putting it back to 0 keeps a later test from picking up
        // this one's default type.
        INSTANCE_SetDefaultScriptId(0);
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // Writes the script id into the one definition block that all instances of this fixture share.
    // The id is read again when binding, so bind an instance before the next Spawn changes it.
    Instance* Spawn(int32_t objectScript) {
        object.block->scriptId = objectScript;
        return INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    }
    const qel::ScriptType* TypeOf(const Instance* i) {
        return i->scriptObject != nullptr ? i->scriptObject->GetType() : nullptr;
    }
    // A fixture member outlives TearDown, so the instances destroyed there still have their
    // definition.
    TestObject object;
};

}  // namespace

TEST_F(InstanceScripts, IntroTypeElseObjectTypeElseTheDefault) {
    INSTANCE_SetDefaultScriptId(kInstanceType);
    struct Case {
        const char* what;
        uint32_t introScript;
        int32_t objectScript;
        uint32_t expected;
    };
    // The ids trace the order of choice: 3101 beats 3102; 3103 is loaded but has the wrong base,
    // so 3102 is taken; 4999 is not loaded and the object names nothing, so the default 3100 is
    // left. Earlier instances stay alive through the loop and are destroyed in TearDown.
    for (const Case& c : {Case{"intro script", kIntroType, kObjectType, kIntroType},
                          Case{"object script", 0, kObjectType, kObjectType},
                          Case{"not an instance class: falls through", kPlainType, kObjectType, kObjectType},
                          Case{"missing type: falls through", 4999, 0, kInstanceType},
                          Case{"the default", 0, 0, kInstanceType}}) {
        Instance* i = Spawn(c.objectScript);
        INSTANCE_BindScriptObject(i, c.introScript, nullptr);
        ASSERT_NE(i->scriptObject, nullptr) << c.what;
        EXPECT_EQ(TypeOf(i), Type(c.expected)) << c.what;
        EXPECT_EQ(INSTANCE_GetScriptInstance(i->scriptObject), i) << c.what;
    }
    // Comes from the case with the plain type; the fall-through is reported as well as survived.
    EXPECT_TRUE(Logged("must inherit from Instance"));
}

// Depends on the default id being 0, as the fixtures' TearDown leaves it. With intro and object
// ids 0 too, binding has no type to use, logs that and leaves scriptObject null.
TEST_F(InstanceScripts, NoTypeAtAllLeavesTheInstanceWithoutAScript) {
    Instance* i = Spawn(0);
    INSTANCE_BindScriptObject(i, 0, nullptr);
    EXPECT_EQ(i->scriptObject, nullptr);
    EXPECT_TRUE(Logged("Could not find script game/script/game/instance"));
}

TEST_F(InstanceScripts, RemovalAndTearDownReachTheScriptWhichIsThenUnbound) {
    Instance* i = Spawn(kObjectType);
    const std::string heard = "event, bound to " + std::to_string(i->introUniqueID);
    INSTANCE_BindScriptObject(i, 0, nullptr);
    // Kept in a local because the instance's own pointer is null after tear-down, while the object
    // is still needed for the reverse lookup.
    qel::ScriptObject* script = i->scriptObject;
    ASSERT_NE(script, nullptr);
    // Unbinding takes away the instance's hold on the object; the root keeps it from being
    // collected before the lookup below reads it.
    qel::GCRoot keep(script);
    INSTANCE_Remove(i);
    INSTANCE_DestroyKilled();
    EXPECT_EQ(Log(), (std::vector<std::string>{heard, heard}))
        << "removed, then destroyed, each while still bound";
    EXPECT_EQ(INSTANCE_GetScriptInstance(script), nullptr);
    EXPECT_EQ(i->scriptObject, nullptr);
    keep.Release();
}

#include "datagen/demo_scripts.h"

namespace {

class DemoSpinner : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        std::string why;
        const std::vector<datagen::ResSectionSpec> sections = datagen::BuildDemoScriptSections(0, &why);
        // A fatal failure leaves SetUp before anything is loaded; gtest then skips the test body
        // but still runs TearDown.
        ASSERT_EQ(why, "");
        Load(sections);
        INSTANCE_SetDefaultScriptId(datagen::kDemoInstanceScriptId);
    }
    // Destroys no instances itself; the test below kills both of its own while the script world is
    // still up.
    void TearDown() override {
        INSTANCE_SetDefaultScriptId(0);
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // Counts log lines, not occurrences, so a line holding the text twice adds one. Tests use it
    // where a message must come exactly once.
    static int32_t Count(const std::string& text) {
        int32_t n = 0;
        for (const std::string& line : scripttest::CapturedLog())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace

TEST_F(DemoSpinner, StartsTurnsAndSaysGoodbyeWhenTornDown) {
    TestObject object;
    object.block->scriptId = static_cast<int32_t>(datagen::kDemoSpinnerScriptId);
    Instance* spinner = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    Instance* plain = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    INSTANCE_BindScriptObject(spinner, 0, nullptr);
    // Both instances share this block and binding reads it, so clearing the id between the two
    // binds gives the first the spinner type and sends the second to the default.
    object.block->scriptId = 0;
    INSTANCE_BindScriptObject(plain, 0, nullptr);
    ASSERT_NE(spinner->scriptObject, nullptr);
    ASSERT_NE(plain->scriptObject, nullptr);
    EXPECT_EQ(plain->scriptObject->GetType(), Type(datagen::kDemoInstanceScriptId)) << "the bank's default class";
    EXPECT_EQ(Count("demo: spinner started"), 1);
    // Five steps of 0.05 make 0.25 s, enough for the script's 0.1 s wait to run out twice.
    for (int32_t frame = 0; frame < 5; ++frame) GetScriptManager()->Update(0.05f);
    float angle;
    // The angle is read straight from the object's data at byte 12, so this follows the field
    // layout of the demo class: a field added before it moves the offset.
    std::memcpy(&angle, spinner->scriptObject->GetData() + 12, 4);
    EXPECT_GT(angle, 0.1f) << "the angle grows while it waits 0.1 s between turns";
    INSTANCE_Kill(spinner);
    INSTANCE_Kill(plain);
    INSTANCE_DestroyKilled();
    // Two instances were torn down but one line is expected: the default class says no goodbye.
    EXPECT_EQ(Count("demo: spinner destroyed"), 1);
    EXPECT_FALSE(Logged("Could not find script"));
}
