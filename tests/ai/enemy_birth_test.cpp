// Enemy birth and teardown: what the data block holds after birth, the data
// the birth refuses, the intro's start-up flags, the globally disabled start,
// the boss list and the teardown's order of release.
#include "ai/enemy_birth.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_services.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/global_banks.h"
#include "data/objects/online_data_bank.h"
#include "data/stream/stream_unit.h"
#include "datagen/demo_enemy.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "sound/bark_speaker.h"

namespace {

// Must be large enough to hold the flags word that IntroFlags writes at kEnemyIntroFlags.
constexpr uint32_t kUnitBytes = 1024;
constexpr int32_t kUnitId = 31;

class EnemyBirth : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the first INSTANCE_Alloc in Unborn.
        INSTANCE_InitPool();
        GetMultibodySystem();   // the world the proxy's body joins
        // The slot is shared with the rest of the program, so this borrows it for one test and
        // TearDown sets it back to an empty unit.
        unit = STREAM_GetUnitSlot(6);
        level = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kUnitBytes, qel::kMemTagMisc));
        // Zeroed, so an intro record placed here has no flags set until a test writes some.
        std::memset(level, 0, kUnitBytes);
        unit->unitId = kUnitId;
        unit->loadState = kStreamUnitLoaded;
        unit->level = reinterpret_cast<LevelRecord*>(level);
        unit->levelSize = kUnitBytes;
        // Cleared here and again in TearDown. TearDown also runs after a failed ASSERT, so a test
        // that sets the flag cannot leave it on for the next one.
        gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
    }
    void TearDown() override {
        *unit = StreamUnit{};
        // The slot was reset just before, so it does not point at the level data once that is
        // freed.
        qel::GetDefaultAllocator()->Free(level);
        gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
    }
    // A pooled instance of the object, not born yet, in the test unit.
    Instance* Unborn(const EnemyTestObject& object) {
        // The instance keeps pointers into the object, which therefore has to outlive it: the
        // tests declare the object first and tear the enemy down while it still exists.
        Instance* instance = INSTANCE_Alloc();
        instance->object = &object.entry;
        instance->objectData = object.Record();
        instance->streamUnitID = kUnitId;
        return instance;
    }
    // The instance's intro record in the unit's data, with these flags.
    void IntroFlags(Instance* instance, uint32_t flags) {
        // The record starts at the first byte of the level data, and the flags are copied in as
        // bytes at their offset. Call this before BirthEnemy, which acts on them.
        std::memcpy(level + kEnemyIntroFlags, &flags, sizeof flags);
        instance->overrides = level;
    }
    StreamUnit* unit = nullptr;
    uint8_t* level = nullptr;
};

TEST_F(EnemyBirth, TheDemoEnemyIsBornWithItsBlockAndTornDownInOrder) {
    EnemyTestObject object{datagen::DemoEnemyData()};
    Instance* enemy = Unborn(object);
    // Counted beforehand so that the checks compare differences and do not depend on blocks that
    // exist already.
    const int32_t blocks = ENEMY_CountBlocks();
    BirthEnemy(enemy);
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ENEMY_CountBlocks(), blocks + 1);
    EXPECT_EQ(block->owner.Get(), enemy);
    EXPECT_EQ(block->selector.current, object.Set(0));
    EXPECT_EQ(block->selector.currentKey, 0);
    // Health at the data's maximum (no difficulty table: factor 1).
    ASSERT_NE(enemy->health, nullptr);
    EXPECT_EQ(enemy->health->m_maximum, datagen::kDemoEnemyMaxHealth);
    EXPECT_EQ(enemy->health->m_health, datagen::kDemoEnemyMaxHealth);
    EXPECT_NE(enemy->health->m_damageCallback, nullptr);
    // Its standing processes are in their lists.
    EXPECT_EQ(block->behaviorProcess.list, FindEnemyProcessList("Behavior", 1));
    EXPECT_EQ(block->combat.list, FindEnemyProcessList("Combat", 1));
    EXPECT_EQ(block->grounding.list, FindEnemyProcessList("Ground", 3));
    // Only the first weapon slot is in use for the demo enemy. The second slot's process must stay
    // out of every list.
    EXPECT_EQ(block->weapons[0].list, FindEnemyProcessList("Init", 1)) << "weapon 1 is set up";
    EXPECT_FALSE(block->weapons[1].IsListed());
    EXPECT_NE(block->senses.params, nullptr) << "the relaxed sense parameters";
    EXPECT_EQ(block->senses.mode, 0);
    EXPECT_NE(block->behaviorContext.root, nullptr);
    EXPECT_EQ(block->messageCallback, &ENEMY_MessageCallback);
    ASSERT_NE(enemy->physicsProxy, nullptr);
    EXPECT_EQ(enemy->physicsProxy->config.proxyClass, kEnemyProxyClass);
    // 448 is the full height and 100 the radius of each cap, which leaves 248 for the straight
    // part of the capsule.
    EXPECT_FLOAT_EQ(enemy->physicsProxy->targetLength, 448.0f - 2.0f * 100.0f);
    ASSERT_NE(enemy->physicsProxy->body, nullptr) << "the capsule body in the world";
    // Half the straight part plus the lower cap is 124 + 100 = 224, half the full height, so that
    // much lifts the capsule's foot to the enemy's position. With the further 64 the centre lies
    // 288 above it.
    EXPECT_FLOAT_EQ(enemy->physicsProxy->body->GetPosition().z,
                    enemy->position.z + 248.0f * 0.5f + 100.0f + 64.0f) << "over the enemy";
    EXPECT_EQ(enemy->physicsProxy->segmentTest, 0);
    auto* speaker = static_cast<BarkSpeaker*>(INSTANCE_GetComponentFromMap(enemy, kComponentBarkSpeaker));
    ASSERT_NE(speaker, nullptr);
    EXPECT_FALSE(enemy->flags & kInstanceFlagHidden);
    // A lower bound, so giving the enemy one more standing process does not break the check.
    const int32_t listed = block->CountListedProcesses();
    EXPECT_GE(listed, 10);

    // The instance itself stays readable after the teardown. Only what the birth attached to it is
    // gone, and each pointer must be null so that later calls see that nothing is there.
    ENEMY_Teardown(enemy);
    EXPECT_EQ(enemy->familyData, nullptr);
    EXPECT_EQ(ENEMY_GetData(enemy), nullptr);
    EXPECT_EQ(ENEMY_CountBlocks(), blocks);
    EXPECT_EQ(enemy->health, nullptr);
    EXPECT_EQ(enemy->physicsProxy, nullptr);
    EXPECT_EQ(INSTANCE_GetComponentFromMap(enemy, kComponentBarkSpeaker), nullptr);
    // The lists are shared by all enemies, so zero also relies on no other enemy being alive here.
    // The counts cannot be negative, so a zero sum means both are empty.
    EXPECT_EQ(FindEnemyProcessList("Behavior", 1)->Count() + FindEnemyProcessList("Combat", 1)->Count(), 0);
    // A message after teardown finds no block.
    EXPECT_FALSE(ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, 148, 0}));
    EXPECT_EQ(ENEMY_Message(enemy, 148, 0), 0u);
}

TEST_F(EnemyBirth, DataWithoutComponentSetsIsRefused) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    // Only the count is lowered. The refusal follows from it even though the set's contents are
    // still in the data.
    data.setCount = 0;
    EnemyTestObject object{data};
    Instance* enemy = Unborn(object);
    BirthEnemy(enemy);
    EXPECT_EQ(ENEMY_GetData(enemy), nullptr);
    EXPECT_EQ(enemy->flags & kInstanceFlagKilled, kInstanceFlagKilled);
    // The refusal is marked on the object's shared definition as well as on the instance. No block
    // was made, so there is nothing to tear down.
    EXPECT_EQ(object.Definition()->block.Get()->flags & kObjectFlagEnemyDataRefused, kObjectFlagEnemyDataRefused);
}

TEST_F(EnemyBirth, WithoutAWeaponComponentWeaponOneHasNoObject) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    data.sets[0].weapon.reset();
    EnemyTestObject object{data};
    Instance* enemy = Unborn(object);
    BirthEnemy(enemy);
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    ASSERT_NE(block, nullptr);
    // A missing weapon does not refuse the birth: the block exists, the slot gets -1 as its
    // object, and its process is not put into the "Init" list.
    EXPECT_EQ(block->weapons[0].objectId, -1);
    EXPECT_FALSE(block->weapons[0].IsListed());
    EXPECT_FALSE(block->weapons[1].IsListed());
    ENEMY_Teardown(enemy);
}

TEST_F(EnemyBirth, AnEnemySpawnedLaterStartsHiddenAndEntersByItsSpawnComponent) {
    // Animation id 0xFFFF gives spawn kind -1 and no drowning although its flags are 0. Id 4 gives
    // kind 1, and there the flags decide: 0 sets the drown flag, 1 leaves it off. So drowning
    // needs both the animation and the clear flag.
    struct Case {
        uint16_t animation;
        uint8_t flags;
        int32_t spawnKind;
        bool drowns;
    } const cases[] = {{0xFFFF, 0, -1, false}, {4, 0, 1, true}, {4, 1, 1, false}};
    for (const Case& c : cases) {
        datagen::EnemyDataSpec data = datagen::DemoEnemyData();
        EnemySpawnComponent spawn{};
        spawn.animationId = c.animation;
        spawn.flags = c.flags;
        data.sets[0].spawn = spawn;
        // Built only after the spawn component is in the data, and anew for each case.
        EnemyTestObject object{data};
        Instance* enemy = Unborn(object);
        IntroFlags(enemy, kEnemyIntroSpawnedLater);
        BirthEnemy(enemy);
        EnemyDataBlock* block = ENEMY_GetData(enemy);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(enemy->flags & kInstanceFlagHidden, kInstanceFlagHidden) << c.animation;
        EXPECT_EQ(block->spawnData.spawnKind, c.spawnKind) << c.animation;
        EXPECT_EQ(block->flags.Test(kEnemyFlagDrownDeath), c.drowns) << c.animation;
        // Torn down inside the loop, because the object the instance points to ends with this
        // pass.
        ENEMY_Teardown(enemy);
    }
}

TEST_F(EnemyBirth, EnemiesBornWhileDisabledStartDisabledAndHidden) {
    EnemyTestObject object{datagen::DemoEnemyData()};
    // Must be set before the birth, which reads it to decide how the enemy starts.
    gGT.stateFlags |= kStateFlagEnemiesPuppeted;
    Instance* enemy = Unborn(object);
    BirthEnemy(enemy);
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->flags.Test(kEnemyFlagDisabled));
    // Records that the hiding came from the disable, which is what lets ENEMY_Enable undo it.
    EXPECT_TRUE(block->flags.Test(kEnemyFlagHiddenByDisable));
    EXPECT_EQ(enemy->flags & kInstanceFlagHidden, kInstanceFlagHidden);
    ENEMY_Enable(enemy);
    EXPECT_FALSE(block->flags.Test(kEnemyFlagDisabled));
    EXPECT_EQ(enemy->flags & kInstanceFlagHidden, 0u);
    // A disable that hides, and one that does not: enabling undoes only its own hide.
    ENEMY_Disable(enemy, false);
    // Hidden by hand while disabled without hiding, so kEnemyFlagHiddenByDisable is not set and
    // the enable below must leave the instance hidden.
    enemy->flags |= kInstanceFlagHidden;
    ENEMY_Enable(enemy);
    EXPECT_EQ(enemy->flags & kInstanceFlagHidden, kInstanceFlagHidden) << "hidden by someone else";
    ENEMY_Teardown(enemy);
}

TEST_F(EnemyBirth, EachBossBornRestartsTheBossDisplay) {
    // An online bank whose object list makes the test object a boss.
    const uint32_t bytes = sizeof(OnlineDataBankUberRecord) + sizeof(UberOnlineObjectEntry);
    // One block holds the header and, straight behind it, the single entry, so one Free releases
    // both.
    auto* bank = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
    std::memset(bank, 0, bytes);
    auto* record = reinterpret_cast<OnlineDataBankUberRecord*>(bank);
    auto* entry = reinterpret_cast<UberOnlineObjectEntry*>(bank + sizeof(OnlineDataBankUberRecord));
    EnemyTestObject object{datagen::DemoEnemyData()};
    // The entry has to carry the test object's own id, since that is how it is matched to the
    // enemy being born.
    entry->objectId = static_cast<uint16_t>(object.entry.objectId);
    entry->flags = 0x4;
    record->uberObjectCount = 1;
    record->uberObjects = qel::Ref32<UberOnlineObjectEntry>(entry);
    ObjectTrackerEntry bankEntry;
    bankEntry.dataSize = bytes;
    // The bank is global and will point at a local entry and a temporary buffer, so the old one is
    // kept and put back before either goes away.
    const GlobalBank saved = GetGlobalBanks().onlineData;
    GetGlobalBanks().onlineData = GlobalBank{&bankEntry, bank};
    UberObjectComposite::s_bossDisplayCountdown = 0;
    Instance* first = Unborn(object);
    BirthEnemy(first);
    EXPECT_TRUE(ENEMY_GetData(first)->flags.Test(kEnemyFlagBoss));
    EXPECT_EQ(UberObjectComposite::s_bossDisplayCountdown, 10);
    // A value partway through the countdown. The second birth sets it to 10 again: it neither
    // leaves the 3 nor adds to it.
    UberObjectComposite::s_bossDisplayCountdown = 3;
    Instance* second = Unborn(object);
    BirthEnemy(second);
    EXPECT_EQ(UberObjectComposite::s_bossDisplayCountdown, 10);
    ENEMY_Teardown(first);
    ENEMY_Teardown(second);
    // Restored after both teardowns and before the Free below, so the global does not name
    // released memory.
    GetGlobalBanks().onlineData = saved;
    UberObjectComposite::s_bossDisplayCountdown = 0;
    qel::GetDefaultAllocator()->Free(bank);
}

TEST_F(EnemyBirth, ATeardownWithoutSpeakerHealthOrProxySkipsThemAndFreesTheBlock) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    data.sets[0].health.reset();
    data.sets[0].proxy.reset();
    EnemyTestObject object{data};
    Instance* enemy = Unborn(object);
    BirthEnemy(enemy);
    ASSERT_NE(ENEMY_GetData(enemy), nullptr);
    EXPECT_EQ(enemy->health, nullptr);
    EXPECT_EQ(enemy->physicsProxy, nullptr);
    // Storing null empties the slot and hands back the speaker that was in it, which the test now
    // owns.
    auto* speaker = static_cast<BarkSpeaker*>(INSTANCE_StoreComponentInMap(enemy, kComponentBarkSpeaker, nullptr));
    ASSERT_NE(speaker, nullptr);
    // The speaker's memory goes back to the engine's allocator, so the destructor is run by hand
    // and the memory freed separately. A plain delete would not match.
    speaker->~BarkSpeaker();
    qel::GetDefaultAllocator()->Free(speaker);
    // Counted while the enemy's block still exists, hence one less after the teardown.
    const int32_t blocks = ENEMY_CountBlocks();
    ENEMY_Teardown(enemy);
    EXPECT_EQ(enemy->familyData, nullptr);
    EXPECT_EQ(ENEMY_CountBlocks(), blocks - 1);
}

}  // namespace
