// Breaking an articulated object's joints with a script watching: a joint the
// settings make breakable breaks once the load it carries after a step passes
// its break group's limit, freeing the piece it alone held, and every broken
// joint tells the object's script (event 47 with the joint's index).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_script.h"
#include "objects/pieced/articulated_object.h"
#include "objects/pieced/piece_set.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/breakable_joints.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "script/native_script_type.h"
#include "script/script_type.h"

namespace {

constexpr uint32_t kInstanceType = 3400;
constexpr uint32_t kWatcherType = 3401;
constexpr const char* kGame = "game/script/game/game";

std::vector<std::string>& Heard() {
    static std::vector<std::string> lines;
    return lines;
}

void HeardEvent(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    std::string line = "event";
    for (int32_t k = 0; k < argc; ++k) line += " " + std::to_string(static_cast<int32_t>(args[k]));
    Heard().push_back(line);
}

class ArticulatedBreaking : public PhysicalBirthTestOn<scripttest::ScriptWorld> {
protected:
    void SetUp() override {
        PhysicalBirthTestOn::SetUp();
        Heard().clear();
        // The instance class with a row per native and event; the watcher
        // answers event 47 with a native that notes it.
        datagen::ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        for (uint16_t row = 0; row <= 76; ++row) instance.Function(datagen::NativeFunctionSpec(16, row));
        datagen::ScriptTypeBuilder watcher(kWatcherType, 5, 1);
        watcher.Name("watcher").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        watcher.States({0}).DataSize(4);
        watcher.Slot(kArticScriptEventJointBroken,
                     {static_cast<int32_t>(watcher.Function(datagen::NativeFunctionSpec(16, 47)))});
        Load({Build(instance), Build(watcher)});
        Type(kWatcherType)->GetImage()->functions.Get()[0].nativeFunction = qel::RegisterNativeFunction(HeardEvent);
        INSTANCE_SetDefaultScriptId(kWatcherType);
    }
    void TearDown() override {
        INSTANCE_SetDefaultScriptId(0);
        PhysicalBirthTestOn::TearDown();
    }

    // The demo door whose hinge may break under load in `group`; the slab
    // (mass 48) weighs 144 on it.
    Instance* Door(uint8_t group) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoDoorDefinition();
        JointSettings& s = spec.articulated->settings[0];
        s.breakOwner = 1;
        s.breakGroup = group;
        spec.articulated->pieces[0].record.fadeDelay = 30;
        Instance* door = BirthObject(spec, qel::Vector3(), "door", 724);
        if (door != nullptr) INSTANCE_BindScriptObject(door, 0, nullptr);
        return door;
    }
};

TEST_F(ArticulatedBreaking, AHingeOverItsBreakGroupsLimitBreaksAndTellsTheScript) {
    struct Case {
        uint8_t group;
        bool breaks;
    };
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.group));
        Heard().clear();
        Instance* door = Door(c.group);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(door->scriptObject, nullptr);
        Joint* hinge = ARTIC_Joint(door, 0);
        ASSERT_NE(hinge, nullptr);
        const BreakableJointEntry* entry = BreakableJoints_Find(hinge);
        ASSERT_NE(entry, nullptr) << "registered under its owner";
        EXPECT_EQ(entry->owner, door);
        EXPECT_EQ(entry->group, c.group);
        EXPECT_NE(hinge->flags & kJointLimitEvents, 0u) << "marked breakable";
        const Body* slab = static_cast<const Body*>(ARTIC_Data(door)->pieceSet.Piece(0)->rigidBody);
        ASSERT_NE(slab, nullptr);
        EXPECT_NEAR(slab->GetMass(), 48.0f, 0.5f);
        for (int32_t f = 0; f < 3; ++f) UpdatePhysicsWorld(1.0f);
        ArticulatedObject* data = ARTIC_Data(door);
        EXPECT_EQ(ARTIC_Joint(door, 0) == nullptr, c.breaks);
        EXPECT_EQ(data->brokenMask, c.breaks ? 1u : 0u);
        EXPECT_EQ(data->pieceSet.states[0].mode, c.breaks ? kPieceLoose : kPieceAttached) << "the piece it alone held";
        EXPECT_EQ(Heard(), c.breaks ? std::vector<std::string>{"event 0"} : std::vector<std::string>{});
        if (!c.breaks) {
            // Its owner still breaks it, and the script hears that too.
            INSTANCE_PostMessage(door, 53, 0);
            EXPECT_EQ(ARTIC_Joint(door, 0), nullptr);
            EXPECT_EQ(BreakableJoints_Find(hinge), nullptr);
            EXPECT_EQ(Heard(), std::vector<std::string>{"event 0"});
        }
        INSTANCE_Destroy(door, false);
        EXPECT_EQ(Heard().size(), 1u) << "a torn-down object's joints are not broken ones";
    }
}

}  // namespace
