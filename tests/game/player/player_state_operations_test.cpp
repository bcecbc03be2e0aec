// Player operations that read the state control: the carried object's drop
// (the state's carry property 326 decides for every carried object; an
// object that asks for the check also drops when the state's carry check
// 327 says no) and a pose source's stick heading.
#include <gtest/gtest.h>

#include <vector>

#include "data/objects/object_data.h"
#include "game/combat/radial_damage.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_utilities.h"
#include "objects/small/carryable_object.h"
#include "sc_agent_fixture.h"

namespace {

std::vector<int32_t> s_carriedMessages;
uintptr_t RecordCarried(Instance*, int32_t message, uintptr_t) {
    s_carriedMessages.push_back(message);
    return 0;
}

constexpr int32_t kDrop = 343;
constexpr int16_t kBool = 2;

class StateOperations : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        s_carriedMessages.clear();
        header.familyId = kFamilyCarryable;
        carried.objectData = &header;
        carried.familyData = static_cast<ObjState*>(&record);
        carried.familyMarks = kFamilyMarkOwned;
        carried.serial = 9;
        carried.messageHandler = &RecordCarried;
        player->carried.Set(&carried);
    }
    void TearDown() override {
        player->carried = qel::InstanceHandle{};
        carried.familyData = nullptr;
        carried.objectData = nullptr;
        SCAgentFixture::TearDown();
    }
    int32_t Drops() const {
        int32_t n = 0;
        for (int32_t m : s_carriedMessages) n += m == kDrop ? 1 : 0;
        return n;
    }

    ::ObjectData header;
    CarryableObject record;
    Instance carried;
};

TEST_F(StateOperations, TheCarryCheckDropsOnlyAnObjectThatAsksForIt) {
    struct Case {
        const char* name;
        std::vector<SCProperty> properties;
        bool check;
        int32_t drops;
    } cases[] = {
        {"nothing says no", {Item(326, kBool, 1), Item(327, kBool, 1)}, true, 0},
        {"the carry property says no", {Item(326, kBool, 0)}, false, 1},
        {"both say no: one drop", {Item(326, kBool, 0), Item(327, kBool, 0)}, true, 1},
        {"the check says no to an object that does not ask", {Item(327, kBool, 0)}, false, 0},
        {"the check says no to an object that asks", {Item(327, kBool, 0)}, true, 1},
        {"no check property", {}, true, 0},
    };
    for (const Case& c : cases) {
        Build(c.properties, {});
        record.releaseCheck = 0;
        if (c.check) ObjectData_EnableCheck(&record);
        s_carriedMessages.clear();
        player->CheckCarriedRelease();
        EXPECT_EQ(Drops(), c.drops) << c.name;
    }
}

}  // namespace

namespace {

// A pose source with its override gives what it stores; otherwise its
// instance's place (a player's raised by its height) and turn, the z turn
// taken from the move stick only past a quarter of its travel when asked.
TEST_F(StateOperations, APoseSourceTakesTheStickHeadingOnlyPastAQuarterOfItsTravel) {
    Instance* instance = player->m_instance;
    instance->position = qel::Vector3(1.0f, 2.0f, 3.0f, 0.0f);
    instance->rotation = qel::Vector3(0.0f, 0.0f, 0.5f, 0.0f);
    MoveStickFilter* stick = player->MoveInput();
    ASSERT_NE(stick, nullptr);
    stick->stickWorldHeading = 2.0f;
    PoseSource source;
    source.instance = instance;
    struct Case {
        float magnitude;
        bool useStick;
        float z;
    } cases[] = {{0.25f, true, 0.5f}, {0.3f, true, 2.0f}, {0.9f, false, 0.5f}};
    for (const Case& c : cases) {
        stick->magnitude = c.magnitude;
        qel::Vector3 position, rotation;
        PoseSource_Get(&source, &position, &rotation, c.useStick);
        EXPECT_EQ(rotation.z, c.z) << c.magnitude << " " << c.useStick;
        EXPECT_EQ(position.z, 3.0f + PLAYER_GetCameraHeight(player));
    }
    source.override = 1;
    source.position = qel::Vector3(7.0f, 8.0f, 9.0f, 0.0f);
    source.rotation = qel::Vector3(0.0f, 0.0f, 1.5f, 0.0f);
    qel::Vector3 position, rotation;
    PoseSource_Get(&source, &position, &rotation, true);
    EXPECT_EQ(position.z, 9.0f);
    EXPECT_EQ(rotation.z, 1.5f);
}

}  // namespace
