// The player's frame hands its render-model value to the drawn models of its
// instance and of the instances attached to it.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/model_device_fixture.h"
#include "support/test_players.h"

namespace {

using namespace qel;

// An instance whose one model is the device fixture's.
struct Drawn {
    static datagen::ObjectDefinitionSpec Spec() {
        datagen::ObjectDefinitionSpec spec;
        datagen::ObjectModelSpec model;
        model.renderModelId = testing_layer::kModelId;
        spec.modelRecords.push_back(model);
        spec.modelSlots.push_back(0);
        return spec;
    }
    // The entry points into the section's data and the instance points at the entry and the
    // drawable, all inside this object, so a Drawn must stay at one address. The tests hold it by
    // unique_ptr for that.
    Drawn() : section(datagen::BuildObjectSection(3, Spec())) {
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        instance.object = &entry;
        drawable.reset(new (std::nothrow) InstanceDrawable(&instance));
        instance.drawable = drawable.get();
    }
    // Without a render model this gives NAN, which equals nothing, so an EXPECT_EQ on it fails
    // even where 0 is expected.
    float Value() const {
        CommonRenderModelInstance* render = GetInstanceRenderModel(&instance);
        return render != nullptr ? render->GetInstanceValue() : NAN;
    }
    // Members are destroyed in reverse order: the drawable goes first, while the instance it was
    // built on, the entry and the section still exist.
    LoadedSection section;
    ObjectTrackerEntry entry;
    Instance instance;
    std::unique_ptr<InstanceDrawable> drawable;
};

// Puts the child at the head of the parent's list, so the last one attached is met first. The
// child's old sibling link is overwritten, so it must not be in another list.
void Attach(Instance* parent, Instance* child) {
    child->attachment.parentInstance = parent;
    child->attachment.nextSibling = parent->attachment.firstChild;
    parent->attachment.firstChild = child;
}

class PlayerModelValue : public testing_layer::ModelDeviceTest {
protected:
    // Left to the member destructors, these would go only after TearDown. Resetting an empty
    // pointer does nothing, so a test may fill just some of them.
    void ReleaseDrawables() override {
        first.reset();
        second.reset();
        loose.reset();
    }
    std::unique_ptr<Drawn> first, second, loose;
};

TEST_F(PlayerModelValue, TheValueReachesTheInstancesOwnModelAndEveryAttachedOne) {
    first = std::make_unique<Drawn>();
    second = std::make_unique<Drawn>();
    loose = std::make_unique<Drawn>();
    ASSERT_EQ(first->Value(), 0.0f);
    Instance bare;   // attached, but drawn by nothing
    Attach(&first->instance, &second->instance);
    // The list is now bare, then second, so the value has to get past an instance without a
    // drawable to reach second.
    Attach(&first->instance, &bare);
    PLAYER_HandOverModelValue(&first->instance, -0.75f);
    EXPECT_EQ(first->Value(), -0.75f);
    EXPECT_EQ(second->Value(), -0.75f) << "an attached instance's model";
    EXPECT_EQ(loose->Value(), 0.0f) << "not attached";
    PLAYER_HandOverModelValue(&first->instance, 0.0f);
    EXPECT_EQ(first->Value(), 0.0f) << "a value set before is set back to 0";
    EXPECT_EQ(second->Value(), 0.0f);
    // A null instance must simply be accepted; returning from the call is the whole check.
    PLAYER_HandOverModelValue(nullptr, 1.0f);
}

// The player's frame computes the value from its model value, force and
// suppress bytes and hands it on: an attached instance's model shows it.
TEST_F(PlayerModelValue, ThePlayersFrameHandsItsValueToWhatItCarries) {
    const GameTracker savedGT = gGT;
    InputController* savedController = gInputControllers[0];
    auto* controller = new InputController(nullptr);
    controller->SetBindingTable(nullptr, 0);
    gInputControllers[0] = controller;
    gGT.frameTime = 1.0f;
    gGT.timeMultiplier = 1.0f;
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    Instance* instance = player->m_instance;
    first = std::make_unique<Drawn>();
    Attach(instance, &first->instance);
    struct Case {
        uint8_t force, suppress;
        // With force set, 0.4 comes out negated whatever suppress holds; without it the result is
        // 0. The third case follows a -0.4, so it also shows the old value being replaced on the
        // model.
        float value;
    } cases[] = {{1, 0, -0.4f}, {1, 1, -0.4f}, {0, 1, 0.0f}, {0, 0, 0.0f}};
    for (const Case& c : cases) {
        player->modelValue = 0.4f;
        player->modelValueForce = c.force;
        player->modelValueSuppress = c.suppress;
        PLAYER_Process(instance);
        // The player's own field is checked before the model, which tells a wrong computation from
        // a failed hand-over.
        EXPECT_EQ(player->renderModelValue, c.value) << int(c.force) << int(c.suppress);
        EXPECT_EQ(first->Value(), c.value) << int(c.force) << int(c.suppress);
    }
    // Unlinked before the players are destroyed, because the fixture still owns the attached
    // instance.
    instance->attachment.firstChild = nullptr;
    PlayerManager::Destroy();
    gInputControllers[0] = savedController;
    gGT = savedGT;
    // Deleted last, once the global slot holds the saved controller again.
    delete controller;
}

}  // namespace
