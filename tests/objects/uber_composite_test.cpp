// The wait for all sections of an uber object: it runs while the intro's
// instance is missing (stopped or not), then while its composite has sections
// unborn, unless stopped.
#include <gtest/gtest.h>

#include "instance/instance.h"
#include "instance/instance_pool.h"
#include "objects/uber_object.h"

namespace {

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
    INSTANCE_RegisterUniqueID(instance, 77);
    UberObjectComposite composite;
    instance->familyData = &composite;
    EXPECT_TRUE(wait.IsRunning());
    composite.allSectionsBorn = 1;
    EXPECT_FALSE(wait.IsRunning());
    // A family record of another kind is no composite: finished.
    composite.allSectionsBorn = 0;
    UberObjectSection section;
    instance->familyData = &section;
    EXPECT_FALSE(wait.IsRunning());
    instance->familyData = nullptr;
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
    instance->familyData = &composite;
    EXPECT_FALSE(wait.IsRunning());
    instance->familyData = nullptr;
    INSTANCE_UnregisterUniqueID(instance);
}

TEST_F(SectionsWait, TheUberObjectNativeWaitsForItsOwnIntro) {
    EXPECT_EQ(CreateWaitForAllSectionsBirthSequence(nullptr), nullptr);
    Instance* owner = INSTANCE_Alloc();
    owner->introUniqueID = 79;
    qel::ScriptSequence* wait = CreateWaitForAllSectionsBirthSequence(owner);
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->IsRunning()) << "intro 79 is not registered";
    INSTANCE_RegisterUniqueID(owner, 79);
    EXPECT_FALSE(wait->IsRunning()) << "no composite";
    INSTANCE_UnregisterUniqueID(owner);
    qel::DestroySequence(wait);
}

}  // namespace
