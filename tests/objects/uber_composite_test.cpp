// The wait for all sections of an uber object: it runs while the intro's
// instance is missing (stopped or not), then while its composite has sections
// unborn, unless stopped.
#include <gtest/gtest.h>

#include "../script/script_fixture.h"
#include "native_class_builder.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/uber/uber_object.h"
#include "objects/uber/uber_object_script.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

namespace {

// Each test drives a wait through the global instance pool. The wait is given only an intro ID,
// and registering an instance under that ID is what lets the wait find it. The composites are
// locals filled in by hand, so no real section is born, and each test detaches its record before
// the local goes out of scope.
class SectionsWait : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE_InitPool(); }
};

TEST_F(SectionsWait, RunsUntilTheInstanceExistsAndItsSectionsAreBorn) {
    WaitForAllSectionsBirthSequence wait(77);
    EXPECT_STREQ(wait.GetTypeName(), "WaitForAllSectionsBirthSequence");
    EXPECT_TRUE(wait.IsRunning()) << "not introduced yet";
    Instance* instance = INSTANCE_Alloc();
    ASSERT_NE(instance, nullptr);
    instance->introUniqueID = 77;
    // Setting introUniqueID is not enough, because the lookup goes through this registration. The
    // wait was built before the instance existed and still finds it, so IsRunning looks the ID up
    // on each call.
    INSTANCE_RegisterUniqueID(instance, 77);
    UberObjectComposite composite;
    UBEROBJECT_Attach(instance, &composite);
    EXPECT_TRUE(wait.IsRunning());
    composite.allSectionsBorn = 1;
    EXPECT_FALSE(wait.IsRunning());
    // A family record of another kind is no composite: finished.
    composite.allSectionsBorn = 0;
    // The flag is back at 0, so a finished wait here can only come from the kind of record
    // attached, not from a leftover 1.
    UberObjectSection section;
    UBEROBJECT_Attach(instance, &section);
    EXPECT_FALSE(wait.IsRunning());
    UBEROBJECT_Attach(instance, nullptr);
    EXPECT_FALSE(wait.IsRunning());
    INSTANCE_UnregisterUniqueID(instance);
}

TEST_F(SectionsWait, StoppingEndsItOnlyOnceTheInstanceExists) {
    WaitForAllSectionsBirthSequence wait(78);
    wait.Stop();
    EXPECT_TRUE(wait.IsRunning()) << "a missing instance keeps it running";
    Instance* instance = INSTANCE_Alloc();
    instance->introUniqueID = 78;
    INSTANCE_RegisterUniqueID(instance, 78);
    UberObjectComposite composite;
    UBEROBJECT_Attach(instance, &composite);
    // allSectionsBorn was never set, and a fresh composite keeps an unstopped wait running, so the
    // earlier Stop is what ends this one.
    EXPECT_FALSE(wait.IsRunning());
    UBEROBJECT_Attach(instance, nullptr);
    INSTANCE_UnregisterUniqueID(instance);
}

TEST_F(SectionsWait, TheUberObjectNativeWaitsForItsOwnIntro) {
    // Without an owner there is no intro ID to wait for, so the result is null rather than a
    // sequence that could never end.
    EXPECT_EQ(CreateWaitForAllSectionsBirthSequence(nullptr), nullptr);
    Instance* owner = INSTANCE_Alloc();
    owner->introUniqueID = 79;
    qel::ScriptSequence* wait = CreateWaitForAllSectionsBirthSequence(owner);
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->IsRunning()) << "intro 79 is not registered";
    INSTANCE_RegisterUniqueID(owner, 79);
    EXPECT_FALSE(wait->IsRunning()) << "no composite";
    INSTANCE_UnregisterUniqueID(owner);
    // The caller owns the sequence it was given and releases it with DestroySequence.
    qel::DestroySequence(wait);
}

}  // namespace

// The uber object's script class: its objects are instance objects, and its
// row 8 hands the script the wait for its own composite's sections.
namespace {

using datagen::ScriptTypeBuilder;

constexpr uint32_t kInstanceClass = 3300, kUberClass = 3301, kUberScript = 3302;


class UberObjectScript : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        qel::UBEROBJECT_RegisterNativeClass();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        ScriptTypeBuilder script(kUberScript, 5, 1);
        script.Name("demouber").PackagePath("test/script/test/test").Base(kUberClass).Dependency(kUberClass);
        script.States({0}).DataSize(4);
        // The list runs from base to derived: 3300, then 3301 on top of it, then the script 3302
        // on 3301.
        Load({Build(NativeGameClass(kInstanceClass, 1, "instance", 0, 46)),
              Build(NativeGameClass(kUberClass, 2, "uberobjectbase", kInstanceClass, 14)), Build(script)});
    }
    void TearDown() override {
        // The tests unregister their instances but do not free them, so the pool is initialised
        // again while the script world is still up.
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // The row is not range checked, and the uber class must already be loaded. In the result,
    // latent is set for a native that hands back a sequence to wait on, immediate for one that
    // answers at once.
    static qel::NativeFunction Row(uint32_t row) {
        return qel::GetNativeFunction(Type(kUberClass)->GetImage()->functions.Get()[row].nativeFunction);
    }
};

TEST_F(UberObjectScript, Row8WaitsForTheBoundCompositesSections) {
    const qel::NativeFunction wait = Row(8);
    ASSERT_NE(wait.latent, nullptr);
    EXPECT_EQ(Row(7).latent, nullptr) << "the section natives answer at once";
    EXPECT_NE(Row(7).immediate, nullptr);

    qel::ScriptType* type = Type(kUberScript);
    qel::ScriptObject* object = GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    auto* uber = dynamic_cast<qel::NsUberObjectBase*>(object);
    ASSERT_NE(uber, nullptr);
    EXPECT_EQ(wait.latent(uber, 0, nullptr), nullptr) << "no bound instance: nothing to wait for";

    Instance* instance = INSTANCE_Alloc();
    ASSERT_NE(instance, nullptr);
    instance->introUniqueID = 81;
    INSTANCE_RegisterUniqueID(instance, 81);
    UberObjectComposite composite;
    // Two sections are counted but none is added. The wait still ends once allSectionsBorn is 1,
    // so it trusts that flag and does not inspect the sections.
    composite.sectionCount = 2;
    UBEROBJECT_Attach(instance, &composite);
    uber->BindInstance(instance);
    qel::ScriptSequence* sequence = wait.latent(uber, 0, nullptr);
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->GetTypeName(), "WaitForAllSectionsBirthSequence");
    EXPECT_TRUE(sequence->IsRunning()) << "sections unborn";
    composite.allSectionsBorn = 1;
    EXPECT_FALSE(sequence->IsRunning());
    qel::DestroySequence(sequence);

    // The script object lets go of the instance first, then the instance of the local composite,
    // so neither link outlives its target.
    uber->BindInstance(nullptr);
    UBEROBJECT_Attach(instance, nullptr);
    INSTANCE_UnregisterUniqueID(instance);
}

}  // namespace
