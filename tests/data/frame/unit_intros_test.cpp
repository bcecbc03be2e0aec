// The introduction of a unit's intros in a co-op session: networked intros
// are the host's, which drives them through local controllers; a joining
// machine leaves them to the host and introduces the rest of the unit.
#include <gtest/gtest.h>

#include "data/frame/unit_intros.h"
#include "data/stream/intro_deps_manager.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/instance_pool.h"
#include "net/network_manager.h"
#include "../../instance/instance_test_support.h"
#include "../stream/stream_test_support.h"

namespace {

instance_test::TestObject& Object() {
    static instance_test::TestObject object;
    return object;
}

// Intro 12 is of a networked family. The tracker holds no objects here, so
// the family test tells the intros apart by the order they are asked about.
int32_t& Asked() {
    static int32_t n = 0;
    return n;
}

class UnitIntros : public streamtest::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        INSTANCE_InitPool();
        INSTANCE_SetObjectLookup([](int32_t id) { return id == 1 ? &Object().entry : nullptr; });
        Asked() = 0;
        STREAM_SetNetworkedObjectTest([](const ObjectTrackerEntry*) { return ++Asked() == 2; });
        datagen::LevelSpec spec;
        spec.unitId = 4;
        spec.cells.push_back({});
        for (int32_t id : {11, 12, 13}) {
            datagen::LevelIntroSpec intro;
            intro.objectId = 1;
            intro.uniqueId = id;
            intro.name = "thing";
            spec.intros.push_back(intro);
        }
        WriteUnit("room", spec);
        unit = LoadMain("room");
    }
    void TearDown() override {
        STREAM_SetNetworkedObjectTest(nullptr);
        INSTANCE_SetObjectLookup(nullptr);
        INSTANCE_InitPool();
        DestroyIntroDepsManager();
        if (NetworkManagerPC* network = GetNetworkManager()) network->SetSession(false, false, 0);
        DestroyNetworkManager();
        StreamTest::TearDown();
    }
    StreamUnit* unit = nullptr;
};

TEST_F(UnitIntros, AJoiningMachineSkipsOnlyTheNetworkedIntroAndTheHostDrivesIt) {
    for (const bool host : {false, true}) {
        INSTANCE_InitPool();
        Asked() = 0;
        for (uint32_t i = 0; i < unit->level->intros.count; ++i) unit->level->intros.first.Get()[i].state = 0;
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        STREAM_IntroduceUnitInstances(unit, unit->unitId);
        EXPECT_NE(INSTANCE_FindByIntroUniqueID(11), nullptr) << host;
        EXPECT_NE(INSTANCE_FindByIntroUniqueID(13), nullptr) << host << ": the intros after it still come in";
        const Instance* networked = INSTANCE_FindByIntroUniqueID(12);
        EXPECT_EQ(networked != nullptr, host);
        if (networked != nullptr) EXPECT_NE(networked->localController, nullptr);
        EXPECT_EQ(network->ControllerCount(), host ? 1 : 0);
        network->SetSession(false, false, 0);
        DestroyNetworkManager();
    }
}

}  // namespace
