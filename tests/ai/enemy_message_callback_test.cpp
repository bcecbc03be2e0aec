// The enemy's message table: the enable and hide switches, the guarded
// damage message, the push accumulator, the collision switches of suspend
// and resume, ignored ids, and the contacts that cannot give an impulse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_messages.h"
#include "ai/game_time.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/contact.h"

namespace {

using qel::Vector3;

// Describes an enemy object with one component set and one model, slot 0 pointing at record 0. A
// test that needs a particular component passes its own set.
datagen::ObjectDefinitionSpec EnemyWithModel(const datagen::EnemyComponentSetSpec& set = {}) {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassEnemy;
    spec.enemyData = datagen::EnemyDataSpec{};
    spec.enemyData->sets = {set};
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    return spec;
}

// Gives each test a fresh enemy with 100 health and sends messages straight to
// ENEMY_MessageCallback. The health component and the primitives belong to the fixture; the
// instance merely points at them.
class EnemyMessages : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        // Game tracker and enemy time are globals that tests may change, so copies are kept and
        // TearDown restores them.
        saved = gGT;
        savedTime = g_enemyTime;
        enemy = std::make_unique<EnemyTestInstance>(object);
        instance = enemy->instance;
        block = enemy->block;
        block->selector.current = object.Set(0);
        healthData.initial = 100;
        healthData.maximum = 100;
        // Init takes the health data by pointer, so its values are filled in first.
        health.Init(instance, &healthData);
        instance->health = &health;
    }
    void TearDown() override {
        // Both pointers lead to fixture members, so they are taken off the instance before it is
        // destroyed.
        instance->health = nullptr;
        instance->modelState = nullptr;
        enemy.reset();
        gGT = saved;
        g_enemyTime = savedTime;
    }
    // Sends without a sender. The result tells whether the message was consumed, not whether it
    // had an effect.
    bool Send(int32_t id, uintptr_t data = 0) { return ENEMY_MessageCallback(instance, EnemyMessage{nullptr, id, data}); }
    bool Hidden() const { return (instance->flags & kInstanceFlagHidden) != 0; }
    // The model's primitives: `bits` of each (a collision sphere each).
    void Primitives(const std::vector<uint8_t>& bits) {
        primitives.assign(bits.size(), InstancePrimitive{});
        for (size_t i = 0; i < bits.size(); ++i) {
            primitives[i].type = kPrimitiveSphere;
            primitives[i].bits = bits[i];
        }
        // Taken after the vector has its final size, since assign may move its storage. Calling
        // Primitives again renews the pointer.
        modelState.primitives = primitives.data();
        modelState.primitiveCount = static_cast<int32_t>(primitives.size());
        instance->modelState = &modelState;
    }
    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> out;
        for (const InstancePrimitive& p : primitives) out.push_back(p.bits);
        return out;
    }

    // Declared before `enemy`, which is built on it, so that it also outlives it.
    EnemyTestObject object{EnemyWithModel()};
    std::unique_ptr<EnemyTestInstance> enemy;
    Instance* instance = nullptr;
    EnemyDataBlock* block = nullptr;
    qel::HealthData healthData;
    qel::HealthComponent health;
    std::vector<InstancePrimitive> primitives;
    InstanceModelState modelState;
    GameTracker saved;
    GameTime savedTime;
};

}  // namespace

TEST_F(EnemyMessages, DisableDataChoosesWhetherToHideAndEnableShowsOnlyWhatItHid) {
    struct Case {
        uintptr_t disable;
        bool hidden;
    };
    // Of these values 2 disables without hiding, while 1 and 5 hide as well. Data 0 enables.
    // Messages 2 and 12 behave alike.
    for (const Case c : {Case{2, false}, Case{1, true}, Case{5, true}}) {
        SCOPED_TRACE(c.disable);
        for (int32_t id : {2, 12}) {
            instance->flags &= ~kInstanceFlagHidden;
            EXPECT_TRUE(Send(id, c.disable));
            EXPECT_TRUE(block->flags.Test(kEnemyFlagDisabled));
            EXPECT_EQ(Hidden(), c.hidden);
            // This flag remembers that the disable did the hiding, which lets the enable undo its
            // own hide and no other.
            EXPECT_EQ(block->flags.Test(kEnemyFlagHiddenByDisable), c.hidden);
            EXPECT_TRUE(Send(id, 0));
            EXPECT_FALSE(block->flags.Test(kEnemyFlagDisabled));
            EXPECT_FALSE(Hidden());
        }
    }
    // A hide of someone else's survives the enable.
    instance->flags |= kInstanceFlagHidden;
    // Data 2 hides nothing, so the flag stays clear and the enable leaves the instance hidden.
    Send(2, 2);
    Send(2, 0);
    EXPECT_TRUE(Hidden());
}

TEST_F(EnemyMessages, DamageMessageHurtsUnlessInvulnerable) {
    Send(217, 1);
    // The message is consumed even when it does no damage. The blocked 30 is not made up for
    // later: 100 - 30 leaves 70 after the second one.
    EXPECT_TRUE(Send(13, 30));
    EXPECT_EQ(health.m_health, 100) << "invulnerable";
    Send(217, 0);
    Send(13, 30);
    EXPECT_EQ(health.m_health, 70);
}

TEST_F(EnemyMessages, PushesOfOneTickKeepTheFirstNineAndANewTickStartsAgain) {
    g_enemyTime.whole = 2000;
    for (int32_t i = 0; i < 10; ++i) {
        EnemyPushMessage push;
        push.a = Vector3(static_cast<float>(i), 0.0f, 0.0f);
        push.b = Vector3(0.0f, 0.0f, 1.0f);
        // The kind chooses the list: kKindPush goes to list A, 0 to list B. Each list has its own
        // limit of nine.
        push.kind = EnemyPushMessage::kKindPush;
        Send(43, reinterpret_cast<uintptr_t>(&push));
        push.kind = 0;
        Send(43, reinterpret_cast<uintptr_t>(&push));
    }
    EXPECT_EQ(block->pushes.countA, 9);
    EXPECT_EQ(block->pushes.countB, 9);
    // Index 8 holds the push with x 8, so the tenth, with x 9, was dropped and replaced nothing.
    EXPECT_EQ(block->pushes.listA[8].point.x, 8.0f);
    EXPECT_EQ(block->pushes.listB[8].length, 1.0f);
    // The lists belong to one whole tick. The first push of a new tick clears both, which is why B
    // is empty although only A was added to.
    g_enemyTime.whole = 2001;
    block->pushes.AddPush(Vector3(), Vector3());
    EXPECT_EQ(block->pushes.countA, 1);
    EXPECT_EQ(block->pushes.countB, 0);
}

TEST_F(EnemyMessages, SuspendAndResumeLeaveEachPrimitiveAsItWasWithRestoredOnesAt70) {
    Primitives({5, 0, 3, 0});
    Send(18);
    EXPECT_TRUE(block->flags.Test(kEnemyFlagCollisionPrimsOff));
    EXPECT_EQ(Bits(), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Bit i stands for primitive i; 1 and 3 were 0 before, which gives 0b1010.
    EXPECT_EQ(block->collisionSwitchMask[0], 0b1010u) << "the ones that were off already";
    // A second suspend keeps the mask of the first.
    Send(18);
    // By now every primitive is 0. A mask taken again would be 0b1111, and the resume would then
    // switch none of them back on.
    EXPECT_EQ(block->collisionSwitchMask[0], 0b1010u);
    // Something switched a primitive that was off on meanwhile: the resume
    // takes it back off.
    primitives[1].bits = 9;
    Send(19);
    EXPECT_FALSE(block->flags.Test(kEnemyFlagCollisionPrimsOff));
    // Primitives 0 and 2 come back as 70, not as their old 5 and 3: the mask keeps on or off, not
    // the value. Primitive 1 is in the mask, so its 9 returns to 0.
    EXPECT_EQ(Bits(), (std::vector<uint8_t>{70, 0, 70, 0}));
}

TEST_F(EnemyMessages, PrimitivesPastTheMaskKeepTheirFlagsAndAreReported) {
    std::vector<uint8_t> bits(100, 5);
    Primitives(bits);
    // Has to exist before the call whose line it is to catch.
    EnemyLineCapture lines;
    ENEMY_DisableCollisionPrims(instance);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(primitives[i].bits, i < kEnemyCollisionSwitchBits ? 0 : 5) << i;
    // One line for the whole call, however many primitives lie past the mask.
    ASSERT_EQ(EnemyLineCapture::Lines().size(), 1u);
    EXPECT_NE(EnemyLineCapture::Lines()[0].find("collision primitives"), std::string::npos);
    ENEMY_RestoreCollisionPrims(instance);
    // Restoring stops at the same limit, so a primitive that was never switched off does not
    // become 70.
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(primitives[i].bits, i < kEnemyCollisionSwitchBits ? 70 : 5) << i;
}

TEST_F(EnemyMessages, UnlistedIdsAreConsumedWithoutEffectAndAKilledEnemyRefusesAll) {
    // Compared after each id, so an effect is pinned to the id that caused it.
    const uint64_t flags = block->flags.Value();
    for (int32_t id : {0, 1, 3, 22, 95, 210, 9999}) {
        EXPECT_TRUE(Send(id, 1)) << id;
        EXPECT_EQ(block->flags.Value(), flags) << id;
        EXPECT_EQ(health.m_health, 100) << id;
    }
    // The killed check comes before the id is looked at: message 2, which works otherwise, now
    // returns false and disables nothing.
    instance->flags |= kInstanceFlagKilled;
    EXPECT_FALSE(Send(2, 1));
    EXPECT_FALSE(block->flags.Test(kEnemyFlagDisabled));
    instance->flags &= ~kInstanceFlagKilled;
}

TEST_F(EnemyMessages, ThePatrolPathTakesOnlyTheLowByteAsItsMovementKind) {
    struct Case {
        uintptr_t data;
        // Signed, so the low byte 0xFF reads as -1, and 0x1203 loses its 0x12 and gives 3.
        int8_t kind;
    } cases[] = {{2, 2}, {3, 3}, {0x1203, 3}, {0xFF, -1}, {0, 0}};
    for (const Case& c : cases) {
        // A value that no case expects, so that writing 0 can be told from writing nothing.
        block->patrolPath.moveKind = 7;
        EXPECT_TRUE(Send(191, c.data));
        EXPECT_EQ(block->patrolPath.moveKind, c.kind) << c.data;
    }
    const int32_t mode = block->patrolPath.Mode();
    Send(191, 2);
    EXPECT_EQ(block->patrolPath.Mode(), mode) << "the mode is message 228's";
}

TEST_F(EnemyMessages, HideWeaponsAndShowWithAttachmentsKeepHiddenWeaponsHidden) {
    Instance* weapon = INSTANCE_Alloc();
    Instance* child = INSTANCE_Alloc();
    // The weapon is both held in slot 0 and linked as the first child, so the weapon message and
    // the attachment message both reach it. The other child is reached by the attachment message
    // alone.
    block->weapons[0].held.Set(weapon);
    instance->attachment.firstChild = weapon;
    weapon->attachment.nextSibling = child;
    child->attachment.nextSibling = nullptr;
    Send(214, 1);
    EXPECT_TRUE(weapon->flags & kInstanceFlagHidden);
    Send(7, 1);
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(child->flags & kInstanceFlagHidden);
    // Showing with attachments passes over a weapon hidden by message 214; it stays hidden until
    // 214 arrives with 0.
    Send(7, 0);
    EXPECT_FALSE(Hidden());
    EXPECT_FALSE(child->flags & kInstanceFlagHidden);
    EXPECT_TRUE(weapon->flags & kInstanceFlagHidden) << "its hidden byte is set";
    Send(214, 0);
    EXPECT_FALSE(weapon->flags & kInstanceFlagHidden);
    // Undoes the hand-made links before TearDown destroys the enemy.
    instance->attachment.firstChild = nullptr;
    block->weapons[0].held.Set(nullptr);
}

TEST_F(EnemyMessages, ABodyImpactBetweenImmovableBodiesGivesNoImpulse) {
    EnemyCombatMoveComponent move{};
    move.impactThreshold = 1.0f;
    move.impactSpeedLimit = 1.0f;
    datagen::EnemyComponentSetSpec set;
    std::vector<uint8_t> bytes(sizeof move);
    std::memcpy(bytes.data(), &move, sizeof move);
    // Component slots take raw bytes, hence the copy of `move` into a byte vector.
    set.otherSlots[kEnemySlotCombatMove] = bytes;
    // An object of its own, because the fixture's has no combat move component and so no impact
    // limits.
    EnemyTestObject mover(EnemyWithModel(set));
    EnemyTestInstance e(mover);
    e.block->selector.current = mover.Set(0);
    e.instance->health = &health;
    Instance* other = INSTANCE_Alloc();
    ContactPoint point;
    point.normal = Vector3(0.0f, 0.0f, 1.0f);
    EnemyContactRecord contact;
    contact.owners[0] = e.instance;
    contact.owners[1] = other;
    contact.bodies[1] = reinterpret_cast<Body*>(&point);   // any body: only its presence is read
    // Far above the threshold and the speed limit of 1, so speed cannot be why the first pass
    // gives no impulse.
    contact.velocities[1] = Vector3(0.0f, 0.0f, 50.0f);
    contact.points = &point;
    contact.count = 1;
    // An inverse mass of 0 means a body that cannot be moved. That pass comes first, because the
    // second one takes the shared health to 0 and adds a push.
    for (float inverse : {0.0f, 1.0f}) {
        contact.inverseMasses[1] = inverse;
        ENEMY_HandleBodyImpact(e.instance, contact, 1, 0);
        if (inverse == 0.0f) {
            EXPECT_EQ(health.m_health, 100);
            EXPECT_EQ(e.block->pushes.countA, 0);
        } else {
            EXPECT_EQ(health.m_health, 0) << "a hard enough impact kills";
            EXPECT_EQ(e.block->pushes.countA, 1);
        }
    }
    // The health component is the fixture's, so it is detached before `e` is destroyed at the end
    // of the test.
    e.instance->health = nullptr;
}
