// The combat slots a player target admits its melee attackers to: two
// enemies that use combat slots reserve them on one player's slot manager
// under the current difficulty's limits.
#include <gtest/gtest.h>

#include "ai/enemy_fixture.h"
#include "ai/target_slot_manager.h"
#include "datagen/demo_enemy.h"
#include "game/progress/difficulty.h"
#include "instance/record/instance.h"

namespace {

// The two data specs built here differ only in the combat-slot component of the first set, so
// whatever c does differently from a and b in these tests comes from that component alone.
datagen::EnemyDataSpec SlotUser(bool usesSlots) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    if (usesSlots) data.sets[0].otherSlots[kEnemySlotCombatSlots] = {1, 0, 0, 0};
    return data;
}

// The default hold of -1 never runs out; a positive hold is added to the enemy clock when the slot
// is granted. A reservation keeps the address of the definition it was asked with, so the tests
// hand over named locals.
EnemyAttackDef Attack(int32_t slotClass, float hold = -1.0f) {
    EnemyAttackDef def{};
    def.slotClass = slotClass;
    def.slotHoldTime = hold;
    return def;
}

// The lookup is a bare function without a context argument, so the fixture passes it the player
// and the manager through these two globals.
TargetSlotManager* g_manager = nullptr;
const Instance* g_player = nullptr;
// Only the fixture's player has a manager. Any other instance, such as b's, gets null and so
// counts as a target that cannot be reserved on.
TargetSlotManager* LookupSlotManager(const Instance* instance) { return instance == g_player ? g_manager : nullptr; }

// Two enemies that use slots (a, b) and one that does not (c) face one player whose manager is
// reached through the lookup.
class CombatSlotTest : public ::testing::Test {
protected:
    // The comma expression in a's initialiser sets up the instance pool before a is built. Because
    // a is declared before b and c, the pool is ready for all three.
    CombatSlotTest()
        : users(SlotUser(true)), others(SlotUser(false)), a((INSTANCE_InitPool(), users)), b(users), c(others) {
        for (EnemyTestInstance* e : {&a, &b, &c}) e->block->selector.current = (e == &c ? others : users).Set(0);
        player = INSTANCE_Alloc();
        player->flags |= kInstanceFlagPlayer;
        manager.SetOwner(player);
        g_manager = &manager;
        g_player = player;
        TargetSlotManager_SetLookup(&LookupSlotManager);
        // Each row starts with a class and its limit: class 1 admits one holder, while class 2 has
        // a negative limit and admits any number. Classes without a row, such as 3 and 4, are
        // unlimited too.
        difficulty.combatSlotLimits = {{1, 1}, {2, -1}};
        GAME_GetDifficultySettings().overrideEntry = &difficulty;
    }
    // The body runs while all members still exist. The manager is declared after the enemies and
    // so is destroyed before them, which is why their reservations are reset here first.
    ~CombatSlotTest() override {
        for (EnemyTestInstance* e : {&a, &b, &c}) e->block->combat.slotRequest.Reset();
        // The settings and the lookup are global and would otherwise keep pointing at members of a
        // fixture that is gone.
        GAME_GetDifficultySettings().overrideEntry = nullptr;
        TargetSlotManager_SetLookup(nullptr);
        g_manager = nullptr;
        g_player = nullptr;
    }
    CombatSlotReservation& Slot(EnemyTestInstance& e) { return e.block->combat.slotRequest; }
    CombatSlotManager& Slots() { return manager.CombatSlots(); }

    // Declaration order matters: the objects come before the instances built from them, and so
    // also outlive them.
    EnemyTestObject users;
    EnemyTestObject others;
    EnemyTestInstance a;
    EnemyTestInstance b;
    EnemyTestInstance c;
    Instance* player = nullptr;
    TargetSlotManager manager;
    DifficultyEntry difficulty;
};

// A reservation needs both sides: the enemy's data must use slots and the lookup must find a
// manager for the target. Each refusal here lacks just one of the two.
TEST_F(CombatSlotTest, OnlyEnemiesThatUseSlotsReserveThemOnTargetsWithAManager) {
    EXPECT_TRUE(Slot(a).CanUse(player));
    EXPECT_FALSE(Slot(a).CanUse(nullptr));
    EXPECT_FALSE(Slot(a).CanUse(b.instance)) << "an enemy without a slot manager";
    EXPECT_FALSE(Slot(c).CanUse(player)) << "an enemy whose data uses no slots";
    const EnemyAttackDef attack = Attack(1);
    // Class 1 is still free at this point, so the refusal comes from c's data. The state stays
    // none, not pending: c is not put in the queue.
    EXPECT_FALSE(Slot(c).Reserve(&attack, player, -1));
    EXPECT_EQ(Slot(c).state, CombatSlotReservation::kNone);
    EXPECT_EQ(ENEMY_GetCombatSlotReservation(a.instance), &Slot(a));
    EXPECT_EQ(ENEMY_GetCombatSlotReservation(nullptr), nullptr);
}

TEST_F(CombatSlotTest, LimitsComeFromTheDifficultyForAPlayerOwnerOnly) {
    struct Case {
        int32_t slotClass;
        uint32_t playerFlag;
        int32_t enabled;
        uint32_t limit;
    } cases[] = {
        {1, kInstanceFlagPlayer, 1, 1u},
        {2, kInstanceFlagPlayer, 1, CombatSlotManager::kNoLimit},   // a negative limit
        {3, kInstanceFlagPlayer, 1, CombatSlotManager::kNoLimit},   // a class the table lacks
        {1, 0, 1, CombatSlotManager::kNoLimit},
        {1, kInstanceFlagPlayer, 0, CombatSlotManager::kNoLimit},
    };
    // The first row is the one where the limit applies; each later row changes one condition and
    // gets no limit.
    for (const Case& k : cases) {
        // The bit is cleared before it is set again, so a row can take it away and the next can
        // bring it back. The limit follows the owner's flag at the time of asking, not at the time
        // of SetOwner.
        player->flags = (player->flags & ~kInstanceFlagPlayer) | k.playerFlag;
        Slots().enabled = k.enabled;
        EXPECT_EQ(Slots().Limit(k.slotClass), k.limit) << k.slotClass << " " << k.playerFlag << " " << k.enabled;
    }
}

TEST_F(CombatSlotTest, ALowerClassIsReleasedAndAskedAnewWhileTheSameClassKeepsItsCount) {
    const EnemyAttackDef high = Attack(2);
    const EnemyAttackDef low = Attack(1);
    const EnemyAttackDef lowToo = Attack(1);
    ASSERT_TRUE(Slot(a).Reserve(&high, player, -1));
    EXPECT_EQ(Slot(a).slotClass, 2);
    EXPECT_EQ(Slots().Count(2), 1u);
    // Transfer refuses a lower class ...
    CombatSlotRequest request;
    // The last argument is a class used only when there is no attack; with low given, the class is
    // 1.
    request.Init(&low, a.instance, player, -1);
    EXPECT_FALSE(Slots().Transfer(Slot(a), request));
    // ... so Reserve releases the slot and asks again.
    ASSERT_TRUE(Slot(a).Reserve(&low, player, -1));
    EXPECT_EQ(Slot(a).slotClass, 1);
    EXPECT_EQ(Slots().Count(2), 0u);
    EXPECT_EQ(Slots().Count(1), 1u);
    // The enemy has been granted twice by now but holds one place, since the first slot was
    // released before the second was asked for.
    EXPECT_EQ(Slots().HolderCount(), 1);
    // The same class again is granted at once, the counts untouched.
    ASSERT_TRUE(Slot(a).Reserve(&lowToo, player, -1));
    // The key is the definition's address, so it moves to lowToo although both definitions have
    // the same content. Class 1 is full with a itself, and that does not refuse its own holder.
    EXPECT_EQ(Slot(a).key, &lowToo);
    EXPECT_EQ(Slots().Count(1), 1u);
    EXPECT_TRUE(Slot(a).IsHeldFor(&lowToo, player));
    // A higher class moves the count over.
    ASSERT_TRUE(Slot(a).Reserve(&high, player, -1));
    EXPECT_EQ(Slots().Count(1), 0u);
    EXPECT_EQ(Slots().Count(2), 1u);
}

TEST_F(CombatSlotTest, AWaitingHolderIsQueuedOnceAndGrantedOnceWhenTheSlotFrees) {
    const EnemyAttackDef attack = Attack(1);
    ASSERT_TRUE(Slot(a).Reserve(&attack, player, -1));
    // Reserve answers false both for a wait and for a refusal; the state tells them apart, pending
    // here because class 1 is full.
    EXPECT_FALSE(Slot(b).Reserve(&attack, player, -1));
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kPending);
    // Asked again while waiting: still one entry.
    EXPECT_FALSE(Slot(b).Reserve(&attack, player, -1));
    EXPECT_EQ(Slots().PendingCount(), 1);
    // Releasing a waiting reservation changes nothing.
    Slots().ReleaseSlot(Slot(b), true);
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kPending);
    EXPECT_EQ(Slots().Count(1), 1u);
    // Full: the waiting holder stays; once the slot frees it is granted once.
    Slots().Update();
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kPending);
    Slot(a).Release();
    EXPECT_EQ(Slot(a).state, CombatSlotReservation::kNone);
    // Release only gives the slot back. Nobody is granted it until the manager's next Update looks
    // at the queue.
    EXPECT_EQ(Slots().Count(1), 0u);
    Slots().Update();
    // The second Update finds an empty queue, so b is counted once and not twice.
    Slots().Update();
    EXPECT_TRUE(Slot(b).IsGranted());
    EXPECT_EQ(Slots().Count(1), 1u);
    EXPECT_EQ(Slots().PendingCount(), 0);
    EXPECT_EQ(Slots().HolderCount(), 1);
}

TEST_F(CombatSlotTest, AnExclusiveHolderShutsOthersOutAndHoldTimesComeFromTheAttack) {
    Slots().SetExclusiveHolder(a.instance);
    const EnemyAttackDef held = Attack(3, 20.0f);
    // Class 3 has no limit, so only the exclusive holder stands in the way. Unlike a full class,
    // this refusal does not queue the enemy.
    EXPECT_FALSE(Slot(b).Reserve(&held, player, -1));
    EXPECT_EQ(Slots().PendingCount(), 0);
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kNone);
    ASSERT_TRUE(Slot(a).Reserve(&held, player, -1));
    // The clock does not move between the grant and this line, so the end of the hold can be
    // compared exactly: now plus the attack's 20.
    GameTime until = g_enemyTime;
    until.Add(20u);
    EXPECT_EQ(Slot(a).holdUntil, until);
    // Without an attack the class is the request's value and the hold is
    // for ever.
    Slots().SetExclusiveHolder(nullptr);
    // The exclusive holder has to be cleared first, or b would be refused as before. Class 4 comes
    // from the last argument.
    ASSERT_TRUE(Slot(b).Reserve(nullptr, player, 4));
    EXPECT_EQ(Slot(b).slotClass, 4);
    EXPECT_EQ(Slot(b).holdUntil.whole, GameTime::kMaxWhole);
    // A class outside the table's room is never granted.
    const EnemyAttackDef odd = Attack(CombatSlotManager::kClasses);
    EXPECT_FALSE(Slot(c).Reserve(&odd, player, -1));
    CombatSlotRequest request;
    request.Init(&odd, c.instance, player, -1);
    // Reserve already refuses c for its data. TryGrant does not look at that, so this call is the
    // one that reaches the class bound.
    EXPECT_FALSE(Slots().TryGrant(Slot(c), request));
}

TEST_F(CombatSlotTest, TheEngagedPurgeDropsHoldersThatNoLongerEngageTheOwner) {
    // Class 2 has no limit, so four holders can stand side by side.
    const EnemyAttackDef attack = Attack(2);
    ASSERT_TRUE(Slot(a).Reserve(&attack, player, -1));
    ASSERT_TRUE(Slot(b).Reserve(&attack, player, -1));
    // c's data uses no slots; granted directly, it is still a holder.
    CombatSlotRequest request;
    request.Init(&attack, c.instance, player, -1);
    ASSERT_TRUE(Slots().TryGrant(Slot(c), request));
    // A holder without enemy data has no reservation to read.
    Instance* stray = INSTANCE_Alloc();
    CombatSlotReservation loose;
    request.Init(&attack, stray, player, -1);
    ASSERT_TRUE(Slots().TryGrant(loose, request));
    ASSERT_EQ(Slots().HolderCount(), 4);
    ASSERT_EQ(Slots().Count(2), 4u);

    // b fell to state none with its other words left behind: reset, dropped.
    Slot(b).state = CombatSlotReservation::kNone;
    Slot(b).attacking = 1;
    // c waits again, still on this player: kept.
    Slot(c).state = CombatSlotReservation::kPending;
    manager.PurgeEngaged();
    // Of the four holders, b goes for its state and the stray for having no enemy data.
    EXPECT_EQ(Slots().HolderCount(), 2) << "a and c stay";
    EXPECT_EQ(Slot(b).attacking, 0);
    EXPECT_EQ(Slot(b).slotClass, -1);
    EXPECT_EQ(Slot(b).holdUntil, GameTime{});
    EXPECT_EQ(Slot(a).state, CombatSlotReservation::kGranted) << "a granted holder is left alone";

    // c now waits on another target: dropped. a dies: its slot counted back.
    Slot(c).target = qel::InstanceHandle{};
    Slot(c).target.Set(a.instance);
    a.instance->flags |= kInstanceFlagDying;
    // Only a's slot is counted back: c is pending by now, so dropping it from the list takes
    // nothing off the count. Hence one less, although two holders go.
    const uint32_t before = Slots().Count(2);
    manager.PurgeEngaged();
    a.instance->flags &= ~kInstanceFlagDying;
    EXPECT_EQ(Slots().HolderCount(), 0);
    EXPECT_EQ(Slots().Count(2), before - 1);
    EXPECT_EQ(Slot(a).state, CombatSlotReservation::kNone);
    EXPECT_EQ(Slot(c).state, CombatSlotReservation::kPending) << "another target's wait is not touched";
    manager.PurgeEngaged();   // an empty list is fine
    EXPECT_FALSE(manager.PurgeReservations());
}

// The first holder's class is the bar for the others, and a hold that has run out is released
// whatever its class. The result is true in the rows where both holders stay and false where at
// least one goes.
TEST_F(CombatSlotTest, TheReservationPurgeReleasesExpiredHoldsAndClassesBelowTheFirst) {
    struct Case {
        const char* what;
        int32_t firstClass;
        float firstHold;
        int32_t otherClass;
        float otherHold;
        uint32_t advance;
        bool firstKept;
        bool otherKept;
        bool result;
    };
    // In the last row a's hold of 10 ends after 10, yet its class 3 still counts as the bar, so b
    // with class 2 goes too although its hold lasts until 30. In the third row b has the same
    // class as the bar, 2, and stays.
    const Case cases[] = {
        {"both for ever, the other above", 2, -1.0f, 3, -1.0f, 0, true, true, true},
        {"the other below the first", 3, -1.0f, 2, -1.0f, 0, true, false, false},
        {"the first's hold ran out, the other equal", 2, 10.0f, 2, -1.0f, 10, false, true, false},
        {"both still held", 2, 10.0f, 4, 30.0f, 5, true, true, true},
        {"both ran out", 2, 10.0f, 4, 30.0f, 30, false, false, false},
        {"the first ran out, the bar stays its class", 3, 10.0f, 2, 30.0f, 10, false, false, false},
    };
    const GameTime start = g_enemyTime;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_enemyTime = start;
        const EnemyAttackDef first = Attack(c.firstClass, c.firstHold);
        const EnemyAttackDef other = Attack(c.otherClass, c.otherHold);
        // a reserves before b, which makes it the first holder and its class the bar.
        ASSERT_TRUE(Slot(a).Reserve(&first, player, -1));
        ASSERT_TRUE(Slot(b).Reserve(&other, player, -1));
        // A hold ends when the clock reaches its stamp, not after it: a hold of 10 is over after
        // an advance of exactly 10.
        g_enemyTime.Add(c.advance);
        EXPECT_EQ(manager.PurgeReservations(), c.result);
        EXPECT_EQ(Slot(a).state == CombatSlotReservation::kGranted, c.firstKept);
        EXPECT_EQ(Slot(b).state == CombatSlotReservation::kGranted, c.otherKept);
        EXPECT_EQ(Slots().HolderCount(), int32_t{c.firstKept} + int32_t{c.otherKept});
        // Adding up all classes shows a slot that was dropped from the holder list but not from
        // its class count, or the reverse.
        uint32_t counted = 0;
        for (int32_t k = 0; k < CombatSlotManager::kClasses; ++k) counted += Slots().Count(k);
        EXPECT_EQ(counted, static_cast<uint32_t>(Slots().HolderCount())) << "released slots are counted back";
        // Either reservation may be gone already; releasing it then changes nothing, and the next
        // row starts from an empty list.
        Slot(a).Release();
        Slot(b).Release();
        ASSERT_EQ(Slots().HolderCount(), 0);
    }
    // The enemy clock is global, so it is put back for the tests that follow.
    g_enemyTime = start;
}

TEST_F(CombatSlotTest, TheManagersPeriodicWorkGivesAnExpiredSlotToTheOneWaiting) {
    const GameTime start = g_enemyTime;
    const EnemyAttackDef brief = Attack(1, 5.0f);
    ASSERT_TRUE(Slot(a).Reserve(&brief, player, -1));
    EXPECT_FALSE(Slot(b).Reserve(&brief, player, -1)) << "class 1 admits one";
    manager.Update();
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kPending);
    g_enemyTime.Add(5u);
    // One Update does both steps: it releases a, whose hold of 5 has just ended, and grants the
    // freed slot to b. The count of class 1 is 1 before and after.
    manager.Update();
    EXPECT_EQ(Slot(a).state, CombatSlotReservation::kNone);
    EXPECT_EQ(Slot(b).state, CombatSlotReservation::kGranted);
    EXPECT_EQ(Slots().Count(1), 1u);
    EXPECT_EQ(Slots().HolderCount(), 1);
    g_enemyTime = start;
}

}  // namespace

namespace {

// The enemy clock set to a stamp for one check, put back afterwards.
struct ClockAt {
    // The initialiser copies the old stamp before the body overwrites the clock; the destructor
    // puts it back at the end of the scope.
    explicit ClockAt(GameTime t) : saved(g_enemyTime) { g_enemyTime = t; }
    ~ClockAt() { g_enemyTime = saved; }
    GameTime saved;
};

}  // namespace

TEST_F(CombatSlotTest, AClassWaitsOutItsDifficultyCooldownToTheFractionBetweenGrants) {
    // The third value of a row is the cooldown. Class 5 is listed twice to show that 3 is taken
    // and 9 ignored, and class 7 has no row at all.
    difficulty.combatSlotLimits = {{5, -1, 3.0f}, {6, -1, -2.0f}, {5, -1, 9.0f}};
    EXPECT_FLOAT_EQ(Slots().GetKindCooldown(5), 3.0f) << "the first row of the class";
    EXPECT_FLOAT_EQ(Slots().GetKindCooldown(6), 0.0f) << "a negative cooldown is none";
    EXPECT_FLOAT_EQ(Slots().GetKindCooldown(7), 0.0f);
    EXPECT_EQ(CombatSlotManager::GetKindMaximum(7), -1);

    CombatSlotRequest request;
    // These reservations belong to no enemy block; TryGrant fills whichever one it is given.
    CombatSlotReservation first, second;
    {
        // The braces hold the fraction first and the whole units second, so this is whole 2000,
        // fraction 100. The cooldown of 3 adds to the whole units and keeps the fraction: 2003 and
        // 100.
        ClockAt now(GameTime{100, 2000});
        request.Init(nullptr, a.instance, player, 5);
        ASSERT_TRUE(Slots().TryGrant(first, request));
    }
    // Next allowed: {100, 2003}. Whole units decide first, then the fraction;
    // the allowed stamp itself is granted.
    struct Case {
        GameTime now;
        bool granted;
    } cases[] = {
        {{GameTime::kFractionMask, 2002}, false},
        {{99, 2003}, false},
        {{100, 2003}, true},
    };
    request.Init(nullptr, b.instance, player, 5);
    // Whole 2002 is too early even with the largest fraction, and whole 2003 with fraction 99 is
    // short by one fraction step. At whole 2003 and fraction 100 the grant goes through.
    for (const Case& k : cases) {
        ClockAt now(k.now);
        EXPECT_EQ(Slots().TryGrant(second, request), k.granted) << k.now.whole << "." << k.now.fraction;
    }
    EXPECT_EQ(Slots().Count(5), 2u) << "no limit listed as -1 (unsigned)";

    // Without a player owner there is no cooldown: granted again at once.
    player->flags &= ~kInstanceFlagPlayer;
    EXPECT_FLOAT_EQ(Slots().GetKindCooldown(5), 0.0f);
    player->flags |= kInstanceFlagPlayer;
}
