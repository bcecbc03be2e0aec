#include "objects/small/carryable_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "game/player/player_manager.h"
#include "objects/family/reaction_component.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "net/packets.h"
#include "physics/physics_proxy.h"
#include "render/layer/instance_drawable.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

class CarryableObjectTest : public PhysicalBirthTest {
protected:
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.gameTimeMs = 10000;
        gGT.frameTime = 1.0f;
    }
    Instance* Torch(const datagen::ObjectDefinitionSpec& spec = datagen::DemoTorchDefinition()) {
        return BirthObject(spec, Vector3(0, 0, 100, 0), "torch", 750);
    }
    // A plain physical instance to hold things.
    Instance* Holder(uint32_t introId = 0) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        ObjectTrackerEntry& entry = Track(spec, "holder", 9);
        return INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, introId);
    }
    static CarryableObject& Data(Instance* i) {
        CarryableObject* d = CARRY_Get(i);
        EXPECT_NE(d, nullptr);
        return *d;
    }
    static void PickUp(Instance* torch, Instance* by, int32_t id = 380) {
        CarryPickupMessage m{{0, 0, 0}, 1.0f, by};
        INSTANCE_PostMessage(torch, id, reinterpret_cast<uintptr_t>(&m));
    }
};

// The demo torch lies free with a sleeping body of mass 1 and burns on demand.
TEST_F(CarryableObjectTest, TheTorchIsBornFreeWithASleepingBody) {
    Instance* torch = Torch();
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(Data(torch).carry, 0u);
    const auto* body = static_cast<const Body*>(torch->rigidBody);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsAsleep());
    EXPECT_NEAR(body->GetMass(), 1.0f, 1e-4f);
    EXPECT_NE(torch->burnRecord, nullptr);
    EXPECT_EQ(INSTANCE_Query(torch, 2), 0x10000u);
    char text[64];
    CARRY_TraceText(torch, text, sizeof text);
    EXPECT_STREQ(text, " carry 0 body 1 asleep 1");
}

// Picked up it is held (no body); thrown it is free again, and answers
// query 85 with nothing for 1500 ms so it is not picked up at once.
TEST_F(CarryableObjectTest, AThrownObjectOffersNoEngagementFor1500Milliseconds) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
    // Aimed 200 ahead, past the near distance of 100: the far speed, 30.
    const float params[4] = {100.0f, 200.0f, 30.0f, 10.0f};
    std::memcpy(spec.carry->record.throwParams, params, sizeof params);
    Instance* torch = Torch(spec);
    Instance* holder = Holder();
    EngagementProperties properties{7, {}, 0};
    INSTANCE_PostMessage(torch, 492, reinterpret_cast<uintptr_t>(&properties));
    EXPECT_EQ(INSTANCE_Query(torch, 85), reinterpret_cast<uintptr_t>(&properties));
    PickUp(torch, holder);
    EXPECT_EQ(Data(torch).carry, kCarryHeld);
    EXPECT_EQ(Data(torch).holder.Get(), holder);
    EXPECT_EQ(torch->rigidBody, nullptr);
    EXPECT_EQ(torch->attachment.parentInstance, holder);
    Vector3 velocity;
    CARRY_ComputeThrowVelocity(holder, velocity, torch);
    EXPECT_NEAR(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y), 30.0f, 1e-3f);
    EXPECT_LT(velocity.y, 0.0f) << "along the holder's facing";
    INSTANCE_PostMessage(torch, 432, 0);
    EXPECT_EQ(Data(torch).carry, 0u);
    EXPECT_EQ(Data(torch).holder.Get(), nullptr);
    EXPECT_EQ(torch->attachment.parentInstance, nullptr);
    ASSERT_NE(torch->rigidBody, nullptr);
    EXPECT_FALSE(static_cast<const Body*>(torch->rigidBody)->IsAsleep());
    EXPECT_EQ(INSTANCE_Query(torch, 85), 0u);
    gGT.gameTimeMs += 1499;
    EXPECT_EQ(INSTANCE_Query(torch, 85), 0u);
    gGT.gameTimeMs += 1;
    EXPECT_EQ(INSTANCE_Query(torch, 85), reinterpret_cast<uintptr_t>(&properties));
}

// Taking out needs a stowed object and stowing one that is not: a second
// stow and a take-out of a held object change nothing.
TEST_F(CarryableObjectTest, StowAndTakeOutOnlyFromTheirStates) {
    Instance* torch = Torch();
    Instance* holder = Holder();
    PickUp(torch, holder);
    PickUp(torch, holder, 393);
    EXPECT_EQ(Data(torch).carry, kCarryHeld) << "not stowed: no take-out";
    INSTANCE_PostMessage(torch, 426, 0);
    EXPECT_EQ(Data(torch).carry, kCarryStowed);
    EXPECT_NE(torch->flags & 0x80000000u, 0u);
    EXPECT_EQ(torch->partMasks[0], 0xFFFFFFFFu);
    EXPECT_EQ(torch->attachment.parentInstance, holder);
    INSTANCE_PostMessage(torch, 426, 0);
    EXPECT_EQ(Data(torch).carry, kCarryStowed) << "already stowed";
    PickUp(torch, holder, 393);
    EXPECT_EQ(Data(torch).carry, kCarryTakenOut);
    EXPECT_EQ(torch->flags & 0x80000000u, 0u);
    EXPECT_EQ(torch->partMasks[0], 0u);
    EXPECT_EQ(torch->attachment.parentInstance, holder);
}

// A hand-over while the reaction state is consumed (or due for removal)
// only lets go; otherwise the receiver becomes the holder.
TEST_F(CarryableObjectTest, AHandOverInAConsumedStateOnlyReleases) {
    for (const uint16_t flags : {kReactionConsumed, kReactionRemove, uint16_t{0}}) {
        Instance* torch = Torch();
        Instance* holder = Holder();
        Instance* receiver = Holder();
        ReactionState state{};
        state.flags = flags;
        ReactionComponent* c = REACTION_Create(torch);
        ASSERT_NE(c, nullptr);
        c->current = &state;
        PickUp(torch, holder);
        CarryHandOverMessage m{holder, receiver};
        INSTANCE_PostMessage(torch, 358, reinterpret_cast<uintptr_t>(&m));
        if (flags != 0) {
            EXPECT_EQ(Data(torch).holder.Get(), nullptr) << flags;
            EXPECT_EQ(Data(torch).carry, kCarryHeld) << flags;
        } else {
            EXPECT_EQ(Data(torch).holder.Get(), receiver);
            EXPECT_EQ(Data(torch).carry, kCarryHanded);
        }
        c->current = nullptr;
        REACTION_Destroy(torch);
    }
}

// With the notify byte at 2 a player that is handed the object (358) or
// takes it (391) has its local controller send its whole state next; with
// any other byte the controller is left alone.
TEST_F(CarryableObjectTest, APlayerGivenOrTakingTheObjectIsToldThroughItsController) {
    struct Case {
        int32_t message;
        uint8_t notify;
        bool told;
    };
    const Case cases[] = {{358, 2, true}, {391, 2, true}, {358, 1, false}, {391, 0, false}};
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
        spec.carry->record.handOverNotify = c.notify;
        Instance* torch = Torch(spec);
        Instance* holder = Holder();
        Instance* player = Holder();
        PlayerLocalController controller;
        controller.fullSendNext = false;
        player->localController = &controller;
        test_players::SetPlayers(1);
        test_players::Place(0, player);
        PickUp(torch, holder);
        if (c.message == 358) {
            CarryHandOverMessage m{holder, player};
            INSTANCE_PostMessage(torch, 358, reinterpret_cast<uintptr_t>(&m));
        } else {
            PickUp(torch, player, 391);
        }
        EXPECT_EQ(Data(torch).holder.Get(), player) << c.message;
        EXPECT_EQ(controller.fullSendNext, c.told) << c.message << " notify " << int{c.notify};
        INSTANCE_Destroy(torch, false);
        player->localController = nullptr;
        test_players::Place(0, nullptr);
        PlayerManager::Destroy();
    }
}

// Messages that need a holder or a live instance do nothing without them;
// a drop with no time passed moves nothing.
TEST_F(CarryableObjectTest, CarryMessagesWithoutAHolderDoNothing) {
    Instance* torch = Torch();
    for (const int32_t id : {343, 426, 432}) INSTANCE_PostMessage(torch, id, 0);
    PickUp(torch, nullptr, 391);
    CarryHandOverMessage none{nullptr, nullptr};
    INSTANCE_PostMessage(torch, 358, reinterpret_cast<uintptr_t>(&none));
    INSTANCE_PostMessage(torch, 358, 0);
    EXPECT_EQ(Data(torch).carry, 0u);
    EXPECT_EQ(Data(torch).holder.Get(), nullptr);
    // Handed to an instance that died: nothing.
    Instance* gone = Holder();
    INSTANCE_Destroy(gone, false);
    CarryHandOverMessage dead{nullptr, gone};
    INSTANCE_PostMessage(torch, 358, reinterpret_cast<uintptr_t>(&dead));
    EXPECT_EQ(Data(torch).holder.Get(), nullptr);
    // Dropped in a frame of no time: no velocity from the holder's motion.
    Instance* holder = Holder();
    PickUp(torch, holder);
    gGT.frameTime = 0.0f;
    INSTANCE_PostMessage(torch, 343, 1);
    ASSERT_NE(torch->rigidBody, nullptr);
    EXPECT_EQ(qel::Vector3Length(static_cast<const Body*>(torch->rigidBody)->GetLinearVelocity()), 0.0f);
    EXPECT_EQ(Data(torch).carry, 0u);
}

// A restored object whose holder is not born yet goes back to it when it is
// born; the save record names it by intro id.
TEST_F(CarryableObjectTest, ARestoreWaitsForTheHoldersBirth) {
    Instance* torch = Torch();
    Instance* holder = Holder();
    PickUp(torch, holder);
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(torch, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, static_cast<int32_t>(sizeof(CarrySaveRecord)));
    CarrySaveRecord record;
    std::memcpy(&record, saved->data, sizeof record);
    EXPECT_EQ(record.carry, kCarryHeld);
    EXPECT_EQ(record.holderIntro, static_cast<int32_t>(holder->introUniqueID));
    record.holderIntro = 7777;
    Instance* fresh = Torch();
    InstanceScriptData in{static_cast<int32_t>(sizeof record), reinterpret_cast<const uint8_t*>(&record)};
    INSTANCE_PostMessage(fresh, 35, reinterpret_cast<uintptr_t>(&in));
    EXPECT_EQ(Data(fresh).holder.Get(), nullptr);
    Instance* late = Holder(7777);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(Data(fresh).holder.Get(), late);
    // A short record is refused.
    InstanceScriptData shortRecord{8, reinterpret_cast<const uint8_t*>(&record)};
    INSTANCE_PostMessage(fresh, 35, reinterpret_cast<uintptr_t>(&shortRecord));
    EXPECT_EQ(Data(fresh).holder.Get(), late);
}

// With a computed offset and no attach key, the object is held where the
// holder's segment meets its body: a slot of the holder carries it with that
// grip point on the segment; letting go frees the slot and the next hold
// finds its grip afresh.
TEST_F(CarryableObjectTest, AComputedOffsetHoldsTheObjectWhereItsBodyMeetsTheHoldersSegment) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
    spec.carry->record.computedOffset = 1;
    Instance* torch = Torch(spec);
    datagen::ObjectDefinitionSpec holderSpec;
    holderSpec.flags = kObjectClassPhysical;
    holderSpec.family = 44;
    datagen::ObjectModelSpec model;
    model.markers = {ObjectMarkerRecord{}};   // a bone table, so the holder has slots
    holderSpec.modelRecords = {model};
    holderSpec.modelSlots = {0};
    ObjectTrackerEntry& entry = Track(holderSpec, "hand", 10);
    Instance* holder = INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, 0);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->boneMatrices, nullptr);
    PickUp(torch, holder);
    const CarryableObject& data = Data(torch);
    ASSERT_NE(data.modelKey, 0) << "held through a slot";
    EXPECT_EQ(data.offset.key, data.modelKey);
    EXPECT_EQ(torch->attachment.parentInstance, holder);
    EXPECT_EQ(torch->attachment.segment, static_cast<int16_t>(data.modelKey));
    // The box (edges 60 about (0, 0, 100)) is nearest the holder's bone at its
    // corner edge (30, y, 70).
    EXPECT_NEAR(data.offset.position[0], 30.0f, 1e-3f);
    EXPECT_NEAR(data.offset.position[2], -30.0f, 1e-3f);
    qel::Matrix4 slot;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrixByFirstId(holder, data.modelKey, slot, false));
    Vector3 grip;
    qel::Matrix4TransformVector(grip, slot, Vector3(data.offset.position[0], data.offset.position[1],
                                                    data.offset.position[2], 0.0f));
    const qel::Matrix4& bone = holder->boneMatrices[0];
    EXPECT_NEAR(grip.x + slot.m[3][0], bone.m[3][0], 1e-3f);
    EXPECT_NEAR(grip.y + slot.m[3][1], bone.m[3][1], 1e-3f);
    EXPECT_NEAR(grip.z + slot.m[3][2], bone.m[3][2], 1e-3f);

    INSTANCE_PostMessage(torch, 343, 1);
    EXPECT_EQ(Data(torch).modelKey, 0);
    EXPECT_EQ(Data(torch).offset.key, 0u);
    EXPECT_EQ(holder->modelState[0].slotCount, 0) << "the slot went with the hold";
}

// A player holder shows the hold: the object's entry 1 on the holder's second
// section with the alignment it was bending toward dropped, and the object is
// drawn as carried. Let go, the holder's own entry 0 blends back in (4096) and
// the mark goes; an object that asks for no holding animation plays none.
TEST_F(CarryableObjectTest, APlayerHolderPlaysTheHoldAndItsOwnAnimationWhenLetGo) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
    spec.animCount = 2;
    spec.animIds = {3, 7};
    Instance* torch = Torch(spec);
    datagen::ObjectDefinitionSpec holderSpec;
    holderSpec.flags = kObjectClassPhysical;
    holderSpec.family = 44;
    holderSpec.modelRecords = {datagen::ObjectModelSpec{}};
    holderSpec.modelSlots = {0};
    holderSpec.animCount = 1;
    holderSpec.animIds = {5};
    Instance* holder = INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr,
                                            &Track(holderSpec, "animated holder", 10), 0, true, 0, 0);
    ASSERT_NE(torch, nullptr);
    ASSERT_NE(holder, nullptr);
    INSTANCE_EnsureAnimAndPlay(holder, kEnsureAnimNoPlay);
    ASSERT_NE(holder->anim, nullptr);
    AnimProcessor* processor = holder->anim->GetProcessor(0);
    AnimSection* section = processor->GetSection(1);
    ASSERT_NE(section, nullptr);
    section->animIndex = -1;
    processor->alignmentMode = 3;
    if (torch->drawable == nullptr) torch->drawable = new (std::nothrow) qel::InstanceDrawable(torch);
    qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(torch->drawable);
    ASSERT_NE(drawable, nullptr);
    test_players::SetPlayers(1);
    test_players::Place(0, holder);

    PickUp(torch, holder);
    EXPECT_EQ(drawable->GetFlagWord(), qel::kDrawableHeldByPlayer);
    EXPECT_EQ(section->animIndex, 7) << "the object's entry 1";
    EXPECT_EQ(section->param1, 0);
    EXPECT_EQ(processor->alignmentMode, 0);
    processor->alignmentMode = 3;
    INSTANCE_PostMessage(torch, 343, 1);
    EXPECT_EQ(drawable->GetFlagWord(), 0u);
    EXPECT_EQ(section->animIndex, 5) << "the holder's own entry 0";
    EXPECT_EQ(section->param1, 4096);
    EXPECT_EQ(processor->alignmentMode, 0);

    // The same object asking for no holding animation leaves the section alone.
    const_cast<CarryObjectRecord*>(static_cast<const CarryObjectRecord*>(torch->objectData))->noHoldAnim = 1;
    section->animIndex = -1;
    processor->alignmentMode = 3;
    PickUp(torch, holder);
    EXPECT_EQ(drawable->GetFlagWord(), qel::kDrawableHeldByPlayer);
    EXPECT_EQ(section->animIndex, -1);
    EXPECT_EQ(processor->alignmentMode, 3);
    INSTANCE_PostMessage(torch, 343, 1);

    // A holder that is no player marks nothing.
    test_players::Place(0, nullptr);
    PickUp(torch, holder);
    EXPECT_EQ(drawable->GetFlagWord(), 0u);
    INSTANCE_PostMessage(torch, 343, 1);
    PlayerManager::Destroy();
}

// Loose (message 146, as the dynamic mode) the primitives switched on get
// the loose collision bits; the held-only ones stay off without them.
TEST_F(CarryableObjectTest, PrimitivesSwitchedOnLooseCarryTheLooseBits) {
    Instance* torch = Torch();
    ASSERT_NE(torch, nullptr);
    InstanceModelState* state = INSTANCE_GetModelRecord(torch);
    ASSERT_NE(state, nullptr);
    alignas(4) static uint8_t records[3][64];
    std::memset(records, 0, sizeof records);
    records[0][3] = 9;   // sphere material: held only
    records[1][3] = 7;   // held only too
    records[2][3] = 2;
    InstancePrimitive primitives[3] = {
        {0, 0, kPrimitiveSphere, 0, records[0]},
        {0, 0, kPrimitiveSphere, 0, records[1]},
        {0, 0, kPrimitiveSphere, 0, records[2]},
    };
    InstancePrimitive* saved = state->primitives;
    const int32_t savedCount = state->primitiveCount;
    state->primitives = primitives;
    state->primitiveCount = 3;
    struct Case {
        int32_t message;
        bool off[3];
        uint8_t bits[3];
    };
    const Case cases[] = {
        {146, {false, false, true}, {kPrimitiveBitsLoose, kPrimitiveBitsLoose, 0}},
        {151, {true, true, true}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (InstancePrimitive& p : primitives) p.bits = 0;
        INSTANCE_PostMessage(torch, c.message, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(primitives[i].disabled, c.off[i]) << c.message << " " << i;
            EXPECT_EQ(primitives[i].bits, c.bits[i]) << c.message << " " << i;
        }
    }
    state->primitives = saved;
    state->primitiveCount = savedCount;
}

// An object lending its holder a proxy preset pushes it on the player's
// proxy and switches the proxy collision prim back on when it is taken; let
// go, the prim comes on again and the proxy gets back the targets it had.
TEST_F(CarryableObjectTest, AProxyPresetSwitchesThePlayersCollisionPrimBackOn) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTorchDefinition();
    spec.carry->proxyPreset = PhysicsProxyPreset{{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 0.0f}, {15.0f, 40.0f}, 0, 0, 0, 0};
    Instance* torch = Torch(spec);
    Instance* holder = Holder();
    test_players::SetPlayers(1);
    Player* player = test_players::Place(0, holder);
    holder->physicsProxy = new PhysicsProxy;
    alignas(Geometry) static uint8_t storage[sizeof(Geometry)];
    auto* geometry = reinterpret_cast<Geometry*>(storage);
    geometry->Init();
    player->collisionPrimHandle = holder->physicsProxy->AddAttachment(geometry);
    CollisionPrim* prim = holder->physicsProxy->FindCollisionPrim(player->collisionPrimHandle);
    ASSERT_NE(prim, nullptr);
    prim->Disable();
    holder->physicsProxy->SetTargetShapeSize(30.0f, 90.0f);
    PickUp(torch, holder);
    EXPECT_EQ(player->m_proxyPresetCount, 1);
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetRadius, 15.0f);
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetOffset.y, 2.0f);
    EXPECT_EQ(prim->disabled, 0) << "on again when taken";
    prim->Disable();
    INSTANCE_PostMessage(torch, 343, 1);
    EXPECT_EQ(player->m_proxyPresetCount, 0);
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetRadius, 30.0f) << "the targets from before the hold";
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetLength, 90.0f);
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetOffset.y, 0.0f);
    EXPECT_EQ(prim->disabled, 0) << "on again when let go";
    // Without a handle nothing is looked up.
    player->collisionPrimHandle = -1;
    prim->Disable();
    PickUp(torch, holder);
    EXPECT_EQ(prim->disabled, 1);
    // Torn down while held, the object takes its preset off the list.
    EXPECT_EQ(player->m_proxyPresetCount, 1);
    INSTANCE_Destroy(torch, false);
    EXPECT_EQ(player->m_proxyPresetCount, 0);
    EXPECT_FLOAT_EQ(holder->physicsProxy->targetRadius, 30.0f);
    holder->physicsProxy->RemoveAttachment(prim->id);
    delete holder->physicsProxy;
    holder->physicsProxy = nullptr;
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// The pending table holds 64 requests; more are dropped, and the entries of
// a waiter that died are freed.
TEST_F(CarryableObjectTest, ThePendingTableDropsRequestsWhenFullAndFreesDeadWaiters) {
    INSTANCE_ClearBirthWatchers();
    Instance* waiter = Holder();
    static int32_t calls = 0;
    calls = 0;
    const auto count = [](Instance*, Instance*, uintptr_t) { ++calls; };
    for (uint32_t i = 0; i < kBirthWatcherCount; ++i) EXPECT_TRUE(INSTANCE_WhenIntroPresent(waiter, 9000 + i, count, 0));
    EXPECT_FALSE(INSTANCE_WhenIntroPresent(waiter, 9999, count, 0));
    // Present already: called at once, no entry needed.
    EXPECT_TRUE(INSTANCE_WhenIntroPresent(waiter, waiter->introUniqueID, count, 0));
    EXPECT_EQ(calls, 1);
    Holder(9000);
    EXPECT_EQ(calls, 2);
    INSTANCE_Destroy(waiter, false);
    Instance* other = Holder();
    EXPECT_TRUE(INSTANCE_WhenIntroPresent(other, 9500, count, 0));
    INSTANCE_ClearBirthWatchers();
}

}  // namespace
