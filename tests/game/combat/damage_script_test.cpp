// What damage and death tell script objects: the damage function on the
// attacker's and the victim's objects, the death function and the dispatchers'
// instance-died notification.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "script/native_script_type.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_object.h"
#include "script/script_fixture.h"

using namespace qel;

namespace {

// The native listener and the script type built in SetUp both carry this path and the name
// "listener"; the two have to agree for the loaded type to find its natives.
constexpr const char* kPath = "test/script/combat/combat";

// One call as a script object received it. self is a bare pointer that keeps nothing alive, so the
// tests hold their objects in GCRoots while they compare.
struct Heard {
    std::string what;
    ScriptObject* self;
    std::vector<uint32_t> args;
};
std::vector<Heard> g_heard;

// Each Row gives a separate function with the same native signature, so a call needs no extra
// argument to say which event it was: Hear<1> files its call under "death".
template <int Row>
void Hear(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    static const char* const kRows[] = {"damage", "death", "died"};
    g_heard.push_back(Heard{kRows[Row], self, std::vector<uint32_t>(args, args + argc)});
}

class ListenerType : public NativeScriptType {
public:
    ListenerType() : NativeScriptType(kPath, "listener") {}
    // The base class binds first, then the rows are filled. Row n here has to be function n of the
    // type built in SetUp, because the slots there name functions by index.
    bool Bind(ScriptType* type) override {
        NativeScriptType::Bind(type);
        SetNative(0, RegisterNativeFunction(&Hear<0>));
        SetNative(1, RegisterNativeFunction(&Hear<1>));
        SetNative(2, RegisterNativeFunction(&Hear<2>));
        return true;
    }
};

uint32_t Word(ScriptObject* o) { return o ? Ref32<GCObject>(o).Offset() : 0; }
// Copies the bits instead of converting the value: 10.0f becomes 0x41200000, not 10.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class DamageScripts : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        g_heard.clear();
        saved = gGT.gameTimeMs;
        gGT.gameTimeMs = 10000;
        GetScriptManager()->RegisterNativeScriptType(new ListenerType());
        datagen::ScriptTypeBuilder b(960, 7, 1);
        b.Name("listener").PackagePath(kPath).States({0}).DataSize(16);
        for (int i = 0; i < 3; ++i) {
            datagen::ScriptFunctionSpec f;
            f.native = true;
            f.kind = kFunctionImmediate;
            b.Function(f);
        }
        // Slot n leads to function n and so to Hear<n>. The fixed slots set below use the same
        // numbers, which makes Damage arrive as "damage", Death as "death" and DispatcherDeath as
        // "died".
        b.Slot(0, {0}).Slot(1, {1}).Slot(2, {2});
        Load({Build(b)});
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::Damage, 0);
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::Death, 1);
        ScriptCaller_SetFixedSlot(ScriptFixedFunction::DispatcherDeath, 2);
        CreateDispatcherManager();
    }
    void TearDown() override {
        DeleteDispatcherManager();
        // The fixed slots are set through a free function and outlive the fixture, so they go back
        // to none here.
        for (auto f : {ScriptFixedFunction::Damage, ScriptFixedFunction::Death, ScriptFixedFunction::DispatcherDeath}) {
            ScriptCaller_SetFixedSlot(f, kScriptNoFixedSlot);
        }
        gGT.gameTimeMs = saved;
        ScriptWorld::TearDown();
    }
    ScriptObject* Create() {
        ScriptType* t = Type(960);
        return GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
    }
    uint32_t saved = 0;
};

// Once constructed, the instance and the component point at each other and the component was given
// the address of data, so a Body has to stay where it was built.
struct Body {
    Instance instance;
    HealthComponent health;
    HealthData data;
    explicit Body(int32_t hp, ScriptObject* script) {
        data.initial = hp;
        data.maximum = 100;
        instance.serial = 3;
        instance.scriptObject = script;
        instance.health = &health;
        health.Init(&instance, &data);
    }
};

}  // namespace

TEST_F(DamageScripts, DamageKillingBlowTellsDeathThenDispatchersThenAttackerThenVictim) {
    ScriptObject* victimScript = Create();
    ScriptObject* attackerScript = Create();
    ScriptObject* dispatcher = Create();
    GCRoot a(victimScript), b(attackerScript), c(dispatcher);
    GetDispatcherManager()->Register(dispatcher);
    Body victim(10, victimScript);
    Body attacker(50, attackerScript);

    DamageInfo d;
    d.amount = 15;
    d.damageType = 6;
    d.source = &attacker.instance;
    victim.health.TakeDamage(d, nullptr);

    ASSERT_EQ(g_heard.size(), 4u);
    EXPECT_EQ(g_heard[0].what, "death");
    EXPECT_EQ(g_heard[0].self, victimScript);
    EXPECT_EQ(g_heard[1].what, "died");
    EXPECT_EQ(g_heard[1].self, dispatcher);
    EXPECT_EQ(g_heard[1].args, (std::vector<uint32_t>{Word(victimScript)}));
    // Attacker, victim, amount as float bits, damage type. Both objects get the same four words: a
    // hit of 15 on 10 health has 5 of overkill, which leaves 10.
    const std::vector<uint32_t> args{Word(attackerScript), Word(victimScript), FloatWord(10.0f), 6u};
    EXPECT_EQ(g_heard[2].self, attackerScript);
    EXPECT_EQ(g_heard[2].args, args) << "the amount less the overkill: the 10 health it took";
    EXPECT_EQ(g_heard[3].self, victimScript);
    EXPECT_EQ(g_heard[3].args, args);
}

TEST_F(DamageScripts, DamageWithoutAScriptedSourceTellsOnlyTheVictim) {
    ScriptObject* victimScript = Create();
    GCRoot a(victimScript);
    Body victim(100, victimScript);
    Body source(100, nullptr);
    for (Instance* from : {static_cast<Instance*>(nullptr), &source.instance}) {
        g_heard.clear();
        DamageInfo d;
        d.amount = 4;
        d.source = from;
        // The step is longer than the default repeat delay of 100 ms. Two hits of 4 take the
        // health from 100 to 96 to 92, so no death call joins the one expected entry.
        gGT.gameTimeMs += 1000;
        victim.health.TakeDamage(d, nullptr);
        ASSERT_EQ(g_heard.size(), 1u);
        EXPECT_EQ(g_heard[0].self, victimScript);
        EXPECT_EQ(g_heard[0].args[0], 0u) << "null attacker";
        EXPECT_EQ(g_heard[0].args[2], FloatWord(4.0f));
    }
}

TEST_F(DamageScripts, DeathEventWithoutAScriptIsOnlyTheMessageAndNullDoesNothing) {
    Body victim(5, nullptr);
    ScriptObject* dispatcher = Create();
    GCRoot c(dispatcher);
    GetDispatcherManager()->Register(dispatcher);
    // The registered dispatcher would add a "died" entry if it were told, so the empty list covers
    // the dispatchers as well as the absent victim script.
    victim.health.NotifyDeath(1);
    FireScriptDeathEvent(nullptr);
    EXPECT_TRUE(g_heard.empty());
}
