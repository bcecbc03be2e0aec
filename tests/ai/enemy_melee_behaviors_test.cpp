// The melee behaviours: two enemies that use combat slots, each with a Melee
// under a CloseCombat of its own, and a player target 100 units ahead of the
// first whose slot manager admits one melee attacker of class 1.
#include <gtest/gtest.h>

#include <string>

#include "ai/behavior/enemy_attack_request.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_melee.h"
#include "ai/behavior/enemy_behavior_melee_zombie.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/target_slot_manager.h"
#include "datagen/demo_enemy.h"
#include "game/progress/difficulty.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

namespace {

using qel::Vector3;

constexpr uint32_t kNeedsClearLine = 0x200000;
constexpr int32_t kSlot = AttackRequest::kMeleeSlotBase;

// A melee attack anyone may make standing upright at a still target.
EnemyAttackDef MeleeAttack() {
    EnemyAttackDef def{};
    def.kind = kAttackKindMelee;
    def.weight = 10;
    def.tiltMin = 0.0f;
    def.tiltMax = 180.0f;
    // The four values are two minimum and maximum pairs, hence the step of 2: both bands become 0
    // to 1, and a target standing still (speed 0) fits.
    for (int i = 0; i < 4; i += 2) {
        def.speedBands[i] = 0.0f;
        def.speedBands[i + 1] = 1.0f;
    }
    def.wrestleAnim = AnimRef{kAnimPlayRequest, kAnimRefNone};
    def.reloadAnim = AnimRef{kAnimPlayRequest, kAnimRefNone};
    def.slotClass = 1;
    def.arc = AttackArc{0, 1000, 1000, -1000, -90, 90};
    def.cooldowns[0] = 30;
    // This is the shared cooldown: the last test expects the next attack of any kind 50 after the
    // request is abandoned.
    def.cooldowns[1] = 50;
    def.cooldowns[2] = 30;
    for (int32_t& c : def.alternateCooldowns) c = -1;
    return def;
}

datagen::EnemyDataSpec SlotUser() {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    data.sets[0].otherSlots[kEnemySlotCombatSlots] = {1, 0, 0, 0};
    data.attacks.push_back(datagen::EnemyAttackSpec{MeleeAttack()});
    // The list holds indices into `attacks`, so the attack must be pushed first. Size - 1 stays
    // right however many attacks the demo data already has.
    data.sets[0].secondMeleeAttacks = {static_cast<int32_t>(data.attacks.size()) - 1};
    return data;
}

TargetSlotManager* g_manager = nullptr;
const Instance* g_player = nullptr;
// The lookup is a plain function pointer and can capture nothing, so the fixture hands its manager
// and player over through the two globals above. Any other instance has no slot manager.
TargetSlotManager* LookupSlotManager(const Instance* instance) { return instance == g_player ? g_manager : nullptr; }

int32_t g_unattackable = 0;
// Only query 46 reports the switch, and each other query gets 0. Setting g_unattackable changes
// the player's answer in the middle of a test.
uintptr_t PlayerQuery(Instance*, int32_t query) { return query == 46 ? static_cast<uintptr_t>(g_unattackable) : 0; }

// An enemy's Melee under its own CloseCombat, its request holding `def`.
struct MeleeBranch {
    MeleeBranch(Instance* enemy, const EnemyAttackDef* def) {
        // The parent link must be set before melee.Init, which takes the request from the
        // CloseCombat above it; without one, Init leaves the behaviour refused.
        melee.lastChildOrParent = &closeCombat;
        closeCombat.Init(enemy);
        melee.Init(enemy);
        // The request is filled by hand, so no attack selection runs. The definition is held by
        // pointer and has to outlive the branch.
        closeCombat.attackRequest.definition = def;
        closeCombat.attackRequest.attackSlot = kSlot;
    }
    EnemyBehavior_CloseCombat closeCombat;
    EnemyBehavior_Melee melee;
};

class MeleeBehaviorTest : public ::testing::Test {
protected:
    // The comma expression sets up the instance pool before the first enemy takes an instance from
    // it. This relies on the declaration order users, a, b.
    MeleeBehaviorTest() : users(SlotUser()), a((INSTANCE_InitPool(), users)), b(users) {
        if (EnemyBehavior_CloseCombat::s_typeId == -1) EnemyBehavior_CloseCombat::s_typeId = 10;
        for (EnemyTestInstance* e : {&a, &b}) e->block->selector.current = users.Set(0);
        player = INSTANCE_Alloc();
        player->flags |= kInstanceFlagPlayer;
        player->position = Vector3(0.0f, -100.0f, 0.0f);
        player->queryHandler = &PlayerQuery;
        g_unattackable = 0;
        manager.SetOwner(player);
        g_manager = &manager;
        g_player = player;
        TargetSlotManager_SetLookup(&LookupSlotManager);
        // One slot for melee is what makes the two enemies compete: while the first holds it, the
        // second has to wait.
        difficulty.combatSlotLimits = {{1, 1}};
        GAME_GetDifficultySettings().overrideEntry = &difficulty;
        b.instance->position = Vector3(50.0f, 0.0f, 0.0f);
        for (EnemyTestInstance* e : {&a, &b}) e->block->targeting.current.SetInstance(player, 100.0f);
        GetMultibodySystem().Reset();
    }
    // Slot requests and targets are released first, while the manager, its lookup and the player
    // are still in place. Afterwards the globals that point into this fixture are cleared, so no
    // later test follows them.
    ~MeleeBehaviorTest() override {
        for (EnemyTestInstance* e : {&a, &b}) {
            e->block->combat.slotRequest.Reset();
            e->block->targeting.current.Reset();
            e->block->stateMachine.pending[0] = nullptr;
        }
        GetMultibodySystem().Reset();
        GAME_GetDifficultySettings().overrideEntry = nullptr;
        TargetSlotManager_SetLookup(nullptr);
        g_manager = nullptr;
        g_player = nullptr;
        player->queryHandler = nullptr;
    }
    const char* Pending(EnemyTestInstance& e) {
        const EnemyStateMachine& m = e.block->stateMachine;
        return m.pendingPriority[0] != -1 && m.pending[0] != nullptr ? m.pending[0]->name : "";
    }
    // A wall across the line from the first enemy to the player.
    void Wall() {
        // The wall stands at y -50, halfway between the enemy at 0 and the player at -100. Its
        // square is two triangles, each added again with reversed winding, so the line is blocked
        // whichever side a triangle faces.
        wall.AddTriangle({-200, -50, -200}, {200, -50, -200}, {200, -50, 200});
        wall.AddTriangle({-200, -50, -200}, {200, -50, 200}, {-200, -50, 200});
        wall.AddTriangle({-200, -50, -200}, {200, -50, 200}, {200, -50, -200});
        wall.AddTriangle({-200, -50, -200}, {-200, -50, 200}, {200, -50, 200});
        wall.BuildTree(4);
        placed = &wall.Finish();
        // The address of `placed` is passed on, so it is a member and not a local, and the
        // destructor resets the world before it goes away.
        GetMultibodySystem().SetMeshGroup(0, &placed, 1);
    }

    EnemyTestObject users;
    EnemyTestInstance a;
    EnemyTestInstance b;
    Instance* player = nullptr;
    TargetSlotManager manager;
    DifficultyEntry difficulty;
    EnemyAttackDef attack = MeleeAttack();
    testsupport::TestMesh wall;
    const CollisionMesh* placed = nullptr;
};

TEST_F(MeleeBehaviorTest, ACoolingSlotOrSuppressedAttacksMakeNoCandidate) {
    MeleeBranch branch(a.instance, &attack);
    EnemyBehavior_MeleeZombie zombie;
    // -2 defers to the tree's own priority, while -1 means no candidate at all.
    EXPECT_EQ(branch.melee.GetPriority(a.instance), -2);
    a.block->combat.SetAttackCooldown(kSlot, g_enemyTime, 10.0f, 10.0f);
    EXPECT_EQ(branch.melee.GetPriority(a.instance), -1) << "cooling";
    // The clock moves 11, past the cooldown of 10. It is a global that is not set back, so tests
    // compare times with g_enemyTime and not with fixed values.
    g_enemyTime.Add(11.0f);
    EXPECT_EQ(branch.melee.GetPriority(a.instance), -2) << "the tree's own priority once it passed";
    a.block->flags.Set(kEnemyFlagAttacksSuppressed);
    EXPECT_EQ(branch.melee.GetPriority(a.instance), -1);
    EXPECT_EQ(zombie.GetPriority(a.instance), -1);
    a.block->flags.Clear(kEnemyFlagAttacksSuppressed);
    EXPECT_EQ(zombie.GetPriority(a.instance), -2);
}

TEST_F(MeleeBehaviorTest, OnlyTheHolderOfTheTargetsSlotMayEnterAndItAsksForTheWindup) {
    MeleeBranch first(a.instance, &attack);
    MeleeBranch second(b.instance, &attack);
    EXPECT_FALSE(first.melee.CanEnter(a.instance)) << "no slot held yet";
    ASSERT_TRUE(a.block->combat.slotRequest.Reserve(&attack, player, -1));
    // The refused reservation stays behind as a waiting request, which is why the second enemy's
    // slot request is not empty below.
    EXPECT_FALSE(b.block->combat.slotRequest.Reserve(&attack, player, -1)) << "the one slot is taken";
    EXPECT_TRUE(first.melee.CanEnter(a.instance));
    EXPECT_FALSE(second.melee.CanEnter(b.instance)) << "its request waits";
    first.melee.Enter(a.instance);
    EXPECT_STREQ(Pending(a), "MeleeWindup");
    // Enter is called although CanEnter refused, to show that it checks the slot itself and queues
    // nothing without it.
    second.melee.Enter(b.instance);
    EXPECT_STREQ(Pending(b), "") << "no attack without the slot";
    // A player that may not be attacked ends and refuses it.
    g_unattackable = 1;
    EXPECT_FALSE(first.melee.CanEnter(a.instance));
    EXPECT_FALSE(first.melee.CanContinue(a.instance));
    g_unattackable = 0;
    // The first enemy kept its slot through the refusal, so it may go on as soon as the player can
    // be attacked again.
    EXPECT_TRUE(first.melee.CanContinue(a.instance));
}

TEST_F(MeleeBehaviorTest, AWallBetweenEnemyAndTargetAbandonsAnAttackThatNeedsAClearLine) {
    attack.flags |= kNeedsClearLine;
    MeleeBranch branch(a.instance, &attack);
    ASSERT_TRUE(a.block->combat.slotRequest.Reserve(&attack, player, -1));
    EXPECT_TRUE(branch.melee.CanEnter(a.instance)) << "nothing in the way";
    Wall();
    // CanEnter is not a pure question here: a blocked line clears the request and starts
    // cooldowns, so a second call would no longer find the attack.
    EXPECT_FALSE(branch.melee.CanEnter(a.instance));
    EXPECT_EQ(branch.closeCombat.attackRequest.definition, nullptr) << "the request is cleared";
    EXPECT_EQ(a.block->combat.cooldowns[kSlot].start, g_enemyTime) << "the slot's own cooldowns start";
    EXPECT_TRUE(EnemyCombat_GetAttackCooldown(a.instance, kSlot).IsAfterNow());
    // A next attack time equal to now means no shared wait: the enemy may choose another attack at
    // once, while this slot cools.
    EXPECT_EQ(a.block->combat.nextAttackTime, g_enemyTime) << "the shared cooldown is left at 0";
}

TEST_F(MeleeBehaviorTest, MeleeWithoutACloseCombatAboveItIsRefusedAtInit) {
    // The capture has to exist before Init runs, as the message is written there.
    EnemyLineCapture capture;
    EnemyBehavior_Melee orphan;
    orphan.Init(a.instance);
    EXPECT_EQ(orphan.closeCombatRequest, nullptr);
    EXPECT_EQ(orphan.GetPriority(a.instance), -1);
    EXPECT_FALSE(orphan.CanEnter(a.instance));
    ASSERT_EQ(EnemyLineCapture::Lines().size(), 1u);
    EXPECT_NE(EnemyLineCapture::Lines()[0].find("no CloseCombat"), std::string::npos);
}

TEST_F(MeleeBehaviorTest, MeleeZombieChoosesFromTheSecondListUnlessTheRoutingIsBusy) {
    EnemyBehavior_MeleeZombie zombie;
    a.block->routingBusy = 1;
    EXPECT_FALSE(zombie.CanEnter(a.instance));
    a.block->routingBusy = 0;
    // CanEnter also does the choosing: it fills the behaviour's own request from the set's second
    // melee list, so Enter relies on it having run.
    ASSERT_TRUE(zombie.CanEnter(a.instance));
    ASSERT_NE(zombie.attackRequest.definition, nullptr);
    EXPECT_EQ(zombie.attackRequest.definition->kind, kAttackKindMelee);
    // No slot was reserved in this test, and the windup is still asked for: unlike Melee, this
    // behaviour does not need one to enter.
    zombie.Enter(a.instance);
    EXPECT_STREQ(Pending(a), "MeleeWindup");
}

TEST(AbandonAttackRequest, AppliesTheDefinitionsCooldownsAndClearsTheRequest) {
    EnemyTestObject object(datagen::DemoEnemyData());
    EnemyTestInstance enemy((INSTANCE_InitPool(), object));
    EnemyAttackDef def = MeleeAttack();
    AttackRequest request;
    // The cooldowns are written to the owner's combat data, so the owner must be set before the
    // request is abandoned.
    request.owner = enemy.instance;
    request.definition = &def;
    request.attackSlot = kSlot;
    AbandonAttackRequest(request, false, true);
    EXPECT_EQ(request.definition, nullptr);
    EXPECT_EQ(enemy.block->combat.cooldowns[kSlot].start, g_enemyTime);
    // The expected time is now plus 50, the second of the definition's cooldowns; the slot's own
    // cooldown starts at now.
    GameTime shared = g_enemyTime;
    shared.Add(50.0f);
    EXPECT_EQ(enemy.block->combat.nextAttackTime, shared) << "with the shared one";
    AbandonAttackRequest(request, false, true);   // nothing held: only cleared
    EXPECT_EQ(request.definition, nullptr);
}

}  // namespace
