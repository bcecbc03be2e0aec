// The introduction of a unit's intros in a co-op session: networked intros
// are the host's, which drives them through local controllers; a joining
// machine leaves them to the host and introduces the rest of the unit.
#include <gtest/gtest.h>

#include "frame/unit_intros.h"
#include "data/stream/intro_deps_manager.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "objects/uber/uber_object.h"
#include "../instance/instance_test_support.h"
#include "../data/stream/stream_test_support.h"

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
        if (networked != nullptr) {
            EXPECT_NE(networked->localController, nullptr);
        }
        EXPECT_EQ((network->LocalControllerCount() + network->RemoteControllerCount()), host ? 1 : 0);
        network->SetSession(false, false, 0);
        DestroyNetworkManager();
    }
}

UberObjectComposite& Composite() {
    static UberObjectComposite composite;
    return composite;
}

// In an overlay unit the instances live in the parent unit; a composite (it
// answers 371) hands its current and home unit to every section. Intro 13 is
// the composite, with the parent as its home; 11 and 12 are its sections.
TEST_F(UnitIntros, AnOverlaysCompositeHandsItsUnitsToItsSections) {
    Composite() = UberObjectComposite{};
    ObjectClass* row = INSTANCE_GetObjectClass(kObjectClassPhysicalRow);
    const ObjectClass kept = *row;
    row->query = [](Instance* instance, int32_t query) -> uintptr_t {
        return query == kQueryUberComposite && GetUberObjectComposite(instance) == &Composite() ? 1 : 0;
    };
    row->setup = [](Instance* instance, void*) {
        if (instance->introUniqueID != 13) return;
        Composite().sectionCount = 3;   // the third section is gone
        Composite().sections[0].Set(INSTANCE_FindByIntroUniqueID(11));
        Composite().sections[1].Set(INSTANCE_FindByIntroUniqueID(12));
        UBEROBJECT_Attach(instance, &Composite());
    };
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPhysicalRow; });
    StreamUnit parent;
    parent.unitId = 9;
    unit->parent = &parent;
    unit->level->intros.first.Get()[2].options2 |= kIntro115HomeIsParent;

    STREAM_IntroduceUnitInstances(unit, unit->unitId);
    const Instance* composite = INSTANCE_FindByIntroUniqueID(13);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->streamUnitID, 9);
    EXPECT_EQ(composite->birthUnitID, 9);
    for (int32_t id : {11, 12}) {
        const Instance* section = INSTANCE_FindByIntroUniqueID(id);
        ASSERT_NE(section, nullptr) << id;
        EXPECT_EQ(section->streamUnitID, 9) << id;
        EXPECT_EQ(section->birthUnitID, 9) << id << ": the composite's home, not the overlay's";
    }

    unit->parent = nullptr;
    INSTANCE_InitPool();
    *row = kept;
    INSTANCE_SetClassIndexFunction(nullptr);
}

}  // namespace
