// What an enemy's contacts and body impacts tell the scripts of both sides:
// each side's instance event with the other and both query answers, and an
// impact's damage functions first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_services.h"
#include "instance/record/instance.h"
#include "script/native_script_type.h"
#include "script/script_caller.h"
#include "script/script_fixture.h"
#include "script/script_object.h"

using namespace qel;

namespace {

// The native type and the built script type must both carry this path and the name
// contactlistener, or the two are not matched.
constexpr const char* kPath = "test/script/enemycontact/enemycontact";

// One recorded call. The arguments are copied out, so they can be compared after the call has
// returned.
struct Heard {
    std::string what;
    ScriptObject* self;
    std::vector<uint32_t> args;
};
// The natives are plain functions with no fixture to reach, so they record into this list. SetUp()
// empties it for each test.
std::vector<Heard> g_heard;

// The template argument gives each native its own function over one body, and that is how a record
// knows whether it was damage or an event.
template <int Row>
void Hear(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    static const char* const kRows[] = {"damage", "event"};
    g_heard.push_back(Heard{kRows[Row], self, std::vector<uint32_t>(args, args + argc)});
}

class ListenerType : public NativeScriptType {
public:
    ListenerType() : NativeScriptType(kPath, "contactlistener") {}
    bool Bind(ScriptType* type) override {
        NativeScriptType::Bind(type);
        // The indices follow the order in which SetUp() adds the functions to the type: 0 is
        // damage, 1 is the instance event.
        SetNative(0, RegisterNativeFunction(&Hear<0>));
        SetNative(1, RegisterNativeFunction(&Hear<1>));
        return true;
    }
};

// Script arguments are 32-bit words, so an object is compared by its reference offset, with 0 for
// null.
uint32_t Word(ScriptObject* o) { return o ? Ref32<GCObject>(o).Offset() : 0; }
// Copies the bits without converting the value: 100.0f becomes 0x42C80000, not 100.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class EnemyScriptContact : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        g_heard.clear();
        // Registered ahead of Load(), so the native side is already known when the script type
        // arrives.
        GetScriptManager()->RegisterNativeScriptType(new ListenerType());
        datagen::ScriptTypeBuilder b(961, 7, 1);
        b.Name("contactlistener").PackagePath(kPath).States({0}).DataSize(16);
        for (int i = 0; i < 2; ++i) {
            datagen::ScriptFunctionSpec f;
            f.native = true;
            f.kind = kFunctionImmediate;
            b.Function(f);
        }
        // Slot 0 leads to function 0 and slot 1 to function 1. The fixed slots set below must use
        // the same numbers.
        b.Slot(0, {0}).Slot(1, {1});
        Load({Build(b)});
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::Damage, 0);
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::InstanceEvent, 1);
    }
    void TearDown() override {
        // The fixed slots are set outside the fixture and would outlast it, so they are put back
        // before the script world is taken down.
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::Damage, kScriptNoFixedSlot);
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::InstanceEvent, kScriptNoFixedSlot);
        ScriptWorld::TearDown();
    }
    // Both sides are objects of the same type and record through the same natives, so self is what
    // tells them apart.
    ScriptObject* Create() {
        ScriptType* t = Type(961);
        return GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
    }
};

TEST_F(EnemyScriptContact, EachSideHearsTheOtherWithBothAnswers) {
    ScriptObject* enemyScript = Create();
    ScriptObject* otherScript = Create();
    // The roots keep both scripts alive through the test, as the records hold bare pointers to
    // them.
    GCRoot a(enemyScript), b(otherScript);
    Instance enemy, other;
    enemy.scriptObject = enemyScript;
    // A script on one side is not enough: the enemy has one here, yet it hears nothing either.
    ENEMY_CallContactEvents(&enemy, &other, 7, 9);
    EXPECT_TRUE(g_heard.empty()) << "the other side has no script";
    other.scriptObject = otherScript;
    ENEMY_CallContactEvents(&enemy, &other, 7, 9);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].self, enemyScript);
    // The answers change places between the sides. Called with 7 and 9, the enemy's script gets 9
    // then 7, and the other's gets 7 then 9.
    EXPECT_EQ(g_heard[0].args, (std::vector<uint32_t>{Word(enemyScript), Word(otherScript), 9u, 7u}));
    EXPECT_EQ(g_heard[1].self, otherScript);
    EXPECT_EQ(g_heard[1].args, (std::vector<uint32_t>{Word(otherScript), Word(enemyScript), 7u, 9u}));

    // An impact: the damage functions, the other side the attacker, first.
    g_heard.clear();
    ENEMY_CallImpactEvents(&enemy, &other, 100.0f);
    ASSERT_EQ(g_heard.size(), 4u);
    // Both sides get this same list, with the other side first and the enemy second, so for the
    // enemy's call the first word is not its own object. The events swap theirs.
    const std::vector<uint32_t> damage{Word(otherScript), Word(enemyScript), FloatWord(100.0f), 13u};
    EXPECT_EQ(g_heard[0].what, "damage");
    EXPECT_EQ(g_heard[0].self, otherScript);
    EXPECT_EQ(g_heard[0].args, damage);
    EXPECT_EQ(g_heard[1].self, enemyScript);
    EXPECT_EQ(g_heard[1].args, damage);
    // Both damage calls come before either event; the order is not damage and event side by side.
    EXPECT_EQ(g_heard[2].what, "event");
    EXPECT_EQ(g_heard[3].what, "event");
}

}  // namespace
