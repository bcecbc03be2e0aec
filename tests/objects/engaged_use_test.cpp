// A player's use states on an engaged carryable object: collecting it
// (picked up unless it already plays its use animation, given to the
// inventory unless locked, always stowed), and the collect of the engaged
// object on the way out of its state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "datagen/object_writer.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/small/carryable_object.h"
#include "objects/family/object_state.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"

using qel::Vector3;

namespace {

// The tests drive the state functions through one Agent bound to player 0. A test picks the object
// by writing player->engagedObject, calls a PSCAF function and reads the effect back, for instance
// from the inventory or from the messages Spy recorded.
class EngagedUse : public PhysicalBirthTest {
protected:
    // The base fixture comes first and the players second, since the agent is bound to player 0
    // and to the instance that player holds at this moment.
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        agent = std::make_unique<Agent>(nullptr, nullptr);
        agent->player = player;
        agent->owner = player->m_instance;
    }
    // Goes backwards through SetUp: the engagement is dropped while the player still exists, and
    // the agent goes before the players it points to.
    void TearDown() override {
        player->engagedObject = nullptr;
        agent.reset();
        PlayerManager::Destroy();
        PhysicalBirthTest::TearDown();
    }
    // Births a demo torch and then puts Spy in front of its handler, which means messages sent
    // during the birth itself are not recorded. The caller gets null when the birth fails.
    Instance* Item(bool collectable) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
        // A noHoldAnim of 1 is what makes the torch collectable in these tests; with 0 the collect
        // neither picks it up nor gives it to the inventory.
        spec.carry->record.noHoldAnim = collectable ? 1 : 0;
        // Byte +66 (inside the last near-throw value) makes the inventory
        // always take it.
        spec.carry->record.throwParams[3] = 1.0f;
        Instance* item = BirthObject(spec, Vector3(0, 0, 100, 0), "torch", 750);
        if (item != nullptr) {
            // There is one s_forward for all spied items: each call overwrites it, and earlier
            // items then forward to the newest item's handler. This fits only while Item births
            // the same kind of torch every time.
            s_forward = item->messageHandler;
            item->messageHandler = &Spy;
        }
        return item;
    }
    // Searches all of the player's lists, not just the one a torch should land in, and matches the
    // instance itself, so another torch does not count.
    bool Carried(const Instance* item) const {
        for (const ItemList& list : player->m_inventory->lists)
            for (uint32_t k = 0; k < list.entries.Count(); ++k)
                if (list.entries[k].first.Get() == item) return true;
        return false;
    }
    static bool Received(int32_t id) {
        for (int32_t r : s_received)
            if (r == id) return true;
        return false;
    }
    // What the item was told, then its own handling.
    static inline InstanceMessageHandler s_forward = nullptr;
    // Static because Spy is a plain handler function without a fixture. The list therefore
    // outlives a test, and a check of what was received must clear it first.
    static inline std::vector<int32_t> s_received;
    static uintptr_t Spy(Instance* instance, int32_t id, uintptr_t data) {
        s_received.push_back(id);
        return s_forward != nullptr ? s_forward(instance, id, data) : 0;
    }

    Player* player = nullptr;
    std::unique_ptr<Agent> agent;
};

TEST_F(EngagedUse, ALockedItemIsStillStowedAndAPlayingItemIsStillGiven) {
    struct Case {
        const char* name;
        uint32_t carry;   // the item state: held (playing), stowed (locked)
        bool collectable;
        bool pickedUp, given;
    };
    const Case cases[] = {
        {"plain", 0, true, true, true},
        {"playing its use animation", kCarryHeld, true, false, true},
        {"locked", kCarryStowed, true, false, false},
        {"not collectable", 0, false, false, false},
    };
    // Each case births a new torch and leaves the earlier ones in place; Carried compares
    // instances, so a torch given in an earlier case cannot satisfy a later one.
    for (const Case& c : cases) {
        Instance* item = Item(c.collectable);
        ASSERT_NE(item, nullptr) << c.name;
        CarryableObject* data = CARRY_Get(item);
        ASSERT_NE(data, nullptr);
        data->carry = c.carry;
        player->engagedObject = item;
        s_received.clear();
        // The collect makes three separate decisions. For the held item it skips message 380,
        // still files the item and sends 426; for the stowed one it skips both 380 and the filing,
        // and only 426 remains.
        PSCAF_X_Use_Collect(agent.get());
        EXPECT_EQ(Received(380), c.pickedUp) << c.name;
        EXPECT_EQ(Carried(item), c.given) << c.name;
        EXPECT_TRUE(Received(426)) << c.name << ": message 426 comes in every case";
    }
}

TEST_F(EngagedUse, WithoutAnEngagedObjectTheUseStatesDoNothing) {
    player->engagedObject = nullptr;
    PSCAF_A_Use_Begin(agent.get());
    PSCAF_X_Use_Collect(agent.get());
    PSCAF_A_Use_Notify(agent.get());
    PSCAF_A_Use_ItemAnim(agent.get());
    EXPECT_EQ(PLAYER_LastEngagement().object, nullptr);
    Instance* item = Item(true);
    player->engagedObject = item;
    PSCAF_A_Use_Begin(agent.get());
    EXPECT_EQ(PLAYER_LastEngagement().object, item);
    EXPECT_EQ(PLAYER_LastEngagement().kind, 8);
    // PLAYER_LastEngagement hands out a reference to a record that outlives this test; without the
    // reset it would go on naming this item after teardown.
    PLAYER_LastEngagement() = LastEngagement{};
}

TEST_F(EngagedUse, AnItemsUseWeighsTheFifthProcessorAndPlaysTheItemsUseAnimation) {
    Instance* owner = player->m_instance;
    ASSERT_NE(owner, nullptr);
    AnimComponent* saved = owner->anim;
    // Five processors are created so that index 4, the fifth, exists. The owner's own component is
    // kept aside and put back at the end.
    owner->anim = AnimComponent::Create(5, owner);
    AnimProcessor* fifth = owner->anim->GetProcessor(4);
    ASSERT_NE(fifth, nullptr);
    datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
    spec.carry->record.useAnimation = 2;
    Instance* item = BirthObject(spec, Vector3(0, 0, 100, 0), "torch", 751);
    ASSERT_NE(item, nullptr);
    player->engagedObject = item;
    PSCAF_A_Use_ItemAnim(agent.get());
    EXPECT_EQ(fifth->blendParams[0], 1.0f);
    EXPECT_EQ(fifth->blendParams[1], 0.0f);
    EXPECT_EQ(fifth->blendParams[2], 1.0f);
    EXPECT_EQ(fifth->GetCurrentAnimIndex(), 2) << "the use animation is what the processor plays";
    AnimComponent::Destroy(owner->anim);
    owner->anim = saved;
}

TEST_F(EngagedUse, TheEngagedCollectTakesOnlyUnlockedCollectableItems) {
    Instance* locked = Item(true);
    // This torch is collectable, so its refusal below can only come from the stowed state.
    CARRY_Get(locked)->carry = kCarryStowed;
    player->engagedObject = locked;
    PSCAF_CollectEngaged(agent.get());
    EXPECT_FALSE(Carried(locked));
    Instance* item = Item(true);
    player->engagedObject = item;
    PSCAF_CollectEngaged(agent.get());
    EXPECT_TRUE(Carried(item));
}

TEST_F(EngagedUse, TheEngagedHeightBlendMeasuresACarryableUnlessAPlayerHoldsIt) {
    Instance* owner = player->m_instance;
    ASSERT_NE(owner, nullptr);
    AnimComponent* saved = owner->anim;
    owner->anim = AnimComponent::Create(2, owner);
    AnimProcessor* body = owner->anim->GetProcessor(0);
    // With the owner at the origin, an object's z is its height above the feet, which the expected
    // values are computed from.
    owner->position = Vector3(0, 0, 0);
    // The height over the full range (568.89) from -1 at the feet to 1.
    auto blend = [](float z) { return 2.0f * std::fmin(std::fmax(z / 568.89f, 0.0f), 1.0f) - 1.0f; };
    Instance* loose = Item(true);
    datagen::ObjectDefinitionSpec keyed = datagen::DemoTorchDefinition();
    keyed.carry->record.attachKey = 7;   // a marker the torch's model does not have
    Instance* marked = BirthObject(keyed, Vector3(0, 0, 200, 0), "torch", 752);
    // A born instance standing in for a player's character (its extra block
    // names the player), so a carry handle resolves to it.
    Instance* character = BirthObject(datagen::DemoTorchDefinition(), Vector3(0, 0, 0, 0), "torch", 753);
    ASSERT_TRUE(loose != nullptr && marked != nullptr && character != nullptr);
    InstanceExtraBlock* savedExtra = character->extra;
    InstanceExtraBlock extra{character};
    extra.player = player;
    // The block is a local variable, so the character's own block has to be back in place before
    // the test returns.
    character->extra = &extra;
    struct Case {
        const char* name;
        Instance* object;
        Instance* holder;
        bool measured;
    } cases[] = {
        {"loose, no marker of its own: its position", loose, nullptr, true},
        {"a marker it has no matrix for: its position", marked, nullptr, true},
        {"held by the player: the blend stays", loose, character, false},
        {"held by something that is no player: measured", loose, marked, true},
    };
    for (const Case& c : cases) {
        CARRY_Get(c.object)->holder.Set(c.holder);
        player->engagedObject = c.object;
        // 5 lies outside the -1 to 1 the blend can produce, which makes an untouched parameter
        // distinguishable from any measured one.
        body->blendParams[0] = 5.0f;
        PSCAF_P_Engage_HeightBlend(agent.get());
        // The loose torch at z 100 gives 2 * 100 / 568.89 - 1, about -0.648, and the marked one at
        // z 200 gives about -0.297.
        EXPECT_FLOAT_EQ(body->blendParams[0], c.measured ? blend(c.object->position.z) : 5.0f) << c.name;
        CARRY_Get(c.object)->holder.Set(nullptr);
    }
    // Either low footing bit measures from 284.445 below the feet over the
    // shorter range (379.26); other bits of the byte leave the full range.
    auto low = [](float z) { return 2.0f * std::fmin(std::fmax((z + 284.445f) / 379.26f, 0.0f), 1.0f) - 1.0f; };
    const struct {
        uint8_t footing;
        bool low;
    } footings[] = {{0x10, true}, {0x20, true}, {0x30, true}, {0x41, false}};
    player->engagedObject = loose;
    for (const auto& f : footings) {
        player->moveModeByte = f.footing;
        PSCAF_P_Engage_HeightBlend(agent.get());
        // At z 100 the low range gives (100 + 284.445) / 379.26, about 1.014, which is clamped to
        // 1 and yields a blend of 1, against about -0.648 over the full range. 0x41 has neither
        // 0x10 nor 0x20 set.
        EXPECT_FLOAT_EQ(body->blendParams[0], f.low ? low(loose->position.z) : blend(loose->position.z))
            << "footing " << int(f.footing);
    }
    player->moveModeByte = 0;
    player->engagedObject = nullptr;
    character->extra = savedExtra;
    AnimComponent::Destroy(owner->anim);
    owner->anim = saved;
}

}  // namespace

namespace {

// The grab's alignment stands on the engaged object's marker 1: its point
// and its turn; an object without that marker leaves the alignment alone.
TEST_F(EngagedUse, TheGrabAlignsOnTheEngagedObjectsFirstMarker) {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.family = 44;
    datagen::ObjectModelSpec model;
    ObjectMarkerRecord marker{};
    // With id 9 and secondId 1, finding this marker as number 1 shows that id is not the key.
    marker.id = 9;
    marker.secondId = 1;   // the key a marker matrix is looked up by
    marker.offset[2] = 10.0f;
    model.markers = {marker};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    Instance* marked = BirthObject(spec, Vector3(50, 0, 100, 0), "grab", 754);
    datagen::ObjectDefinitionSpec plainSpec = spec;
    plainSpec.modelRecords[0].markers.clear();
    Instance* plain = BirthObject(plainSpec, Vector3(-50, 0, 0, 0), "grab", 755);
    ASSERT_TRUE(marked != nullptr && plain != nullptr);
    player->alignmentPosition = Vector3(1, 2, 3);
    player->alignmentYaw = 0.75f;
    player->engagedObject = nullptr;
    PSCAF_AlignToEngagementMarker(agent.get());
    EXPECT_FLOAT_EQ(player->alignmentPosition.x, 1.0f) << "nothing engaged";
    player->engagedObject = plain;
    PSCAF_AlignToEngagementMarker(agent.get());
    EXPECT_FLOAT_EQ(player->alignmentPosition.x, 1.0f) << "no marker 1";
    EXPECT_FLOAT_EQ(player->alignmentYaw, 0.75f);
    player->engagedObject = marked;
    PSCAF_AlignToEngagementMarker(agent.get());
    EXPECT_NEAR(player->alignmentPosition.x, 50.0f, 1e-4f);
    EXPECT_NEAR(player->alignmentPosition.y, 0.0f, 1e-4f);
    // The marker's offset of 10 is added to the object's z of 100; x and y come unchanged from the
    // position.
    EXPECT_NEAR(player->alignmentPosition.z, 110.0f, 1e-4f);
    EXPECT_NEAR(player->alignmentYaw, 0.0f, 1e-4f) << "an unturned marker faces the object's forward";
}

}  // namespace
