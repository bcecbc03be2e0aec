// A checkpoint save tells the checkpoint's script before and after it saves:
// events 1 and 2 of the checkpoint script type, through the save code's game
// host. A script of another type hears nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../script/script_fixture.h"
#include "../../instance/instance_test_support.h"
#include "../../instance/script_class_support.h"
#include "data/save/save_game.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "game/markup/placed_scripts.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::TestObject;

constexpr uint32_t kInstanceClass = 3300;
constexpr uint32_t kCheckpointClass = 3301;
constexpr uint32_t kCheckpointScript = 3302;
constexpr uint32_t kPlainScript = 3303;


constexpr auto Class = instance_test::NativeClassType;

// A script counting events 1 (at 4) and 2 (at 8); event 2 also keeps what
// event 1 had counted by then (at 12), which shows the order.
ScriptTypeBuilder CountingScript(uint32_t id, uint16_t scriptId, uint32_t base) {
    // Both scripts are built here from the same functions and differ in id, script id and base
    // class. The base is therefore what decides whether the events reach them.
    ScriptTypeBuilder b(id, 5, scriptId);
    b.Name("counting").PackagePath("test/script/test/test").Base(base).Dependency(base).States({0}).DataSize(16);
    // The counters are int members at 4, 8 and 12, which end exactly at the data size of 16.
    for (uint16_t off = 4; off <= 12; off += 4)
        b.Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), off, {}});
    for (uint16_t event : {1, 2}) {
        ScriptFunctionSpec f;
        const std::string at = event == 1 ? "4" : "8";
        // The address goes on the stack first, then the current value, then 1: three entries,
        // which is the stackDepth set below. The add leaves address and sum for the store.
        std::string code = "lda.s " + at + "\nlds.w " + at + "\npushi 1\nadd.i\nst.w\n";
        // Copies the count of event 1 into 12. Had event 2 run first, 12 would hold 0 while 4 and
        // 8 still ended at 1.
        if (event == 2) code += "lda.s 12\nlds.w 4\nst.w\n";
        code += "ret";
        std::string error;
        EXPECT_TRUE(datagen::AssembleFunction(code, &f.code, &error)) << error;
        f.frameSize = 4;
        f.stackDepth = 3;
        f.slot = event;
        b.Slot(event, {static_cast<int32_t>(b.Function(f))});
    }
    return b;
}

class CheckpointSaveEvents : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        qel::PLACED_RegisterNativeClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        SAVE_SetGameHost(nullptr);
        // Each class is listed after the base it names, from the instance class down to the two
        // scripts.
        Load({Build(Class(kInstanceClass, 1, "instance", 0, 46)),
              Build(Class(kCheckpointClass, 2, "checkpointbase", kInstanceClass, 4)),
              Build(CountingScript(kCheckpointScript, 3, kCheckpointClass)),
              Build(CountingScript(kPlainScript, 4, kInstanceClass))});
    }
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The successor is read before the destroy, because the instance can't be relied on
            // for its links afterwards.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // Returns null when the birth fails. The binding result is not reported, so a test checks
    // scriptObject itself before it reads data.
    Instance* Spawn(uint32_t script) {
        Instance* i = INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        if (i != nullptr) INSTANCE_BindScriptObject(i, script, nullptr);
        return i;
    }
    static int32_t DataWord(const Instance* i, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, i->scriptObject->GetData() + offset, 4);
        return v;
    }
    // Spawned instances are born from this entry. It is a fixture member, so it is still there
    // when TearDown destroys them.
    TestObject object;
};

}  // namespace

TEST_F(CheckpointSaveEvents, BeforeAndAfterEventsReachOnlyACheckpointScript) {
    Instance* checkpoint = Spawn(kCheckpointScript);
    ASSERT_NE(checkpoint, nullptr);
    ASSERT_NE(checkpoint->scriptObject, nullptr);
    FireCheckpointEventA(checkpoint);
    FireCheckpointEventB(checkpoint);
    EXPECT_EQ(DataWord(checkpoint, 4), 1);
    EXPECT_EQ(DataWord(checkpoint, 8), 1);
    EXPECT_EQ(DataWord(checkpoint, 12), 1) << "the after-save event follows the before-save one";

    Instance* plain = Spawn(kPlainScript);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->scriptObject, nullptr);
    FireCheckpointEventA(plain);
    FireCheckpointEventB(plain);
    // The plain script has the same counting code, so a delivered event would show as 1 here.
    EXPECT_EQ(DataWord(plain, 4), 0);
    EXPECT_EQ(DataWord(plain, 8), 0);

    FireCheckpointEventA(nullptr);   // no checkpoint: nothing
}
