// The states another character's move puts the small state-test enemy in:
// "Vaulted" (keyed vault animations and entries in its vault component) and
// "GrappledTugged" (tug records in its fall data).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_object_check.h"
#include "ai/state/enemy_state_grappled_tugged.h"
#include "ai/state/enemy_state_vaulted.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"

namespace {

using namespace enemy_body;

// Zeroed records in the engine arena, where object data references may point.
class ArenaRecords {
public:
    // The blocks go back to the allocator only here, so a pointer from New stays good as long as
    // this object lives.
    ~ArenaRecords() {
        for (void* p : m_blocks) qel::GetDefaultAllocator()->Free(p);
    }
    // The memory is only zeroed and no constructor or destructor of T runs, so T must be a plain
    // record for which all-zero bytes are a usable start.
    template <class T>
    T* New(size_t count = 1) {
        void* p = qel::GetDefaultAllocator()->Alloc(static_cast<uint32_t>(sizeof(T) * count), qel::kMemTagMisc);
        std::memset(p, 0, sizeof(T) * count);
        m_blocks.push_back(p);
        return static_cast<T*>(p);
    }

private:
    std::vector<void*> m_blocks;
};

// The vault and fall slots are exactly one component long and all zero, so both vault tables start
// empty and each test fills in just what it needs.
datagen::ObjectDefinitionSpec MoveDefinition() {
    datagen::ObjectDefinitionSpec spec = BodyDefinition({Entry(kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec& set = spec.enemyData->sets[0];
    set.otherSlots[kEnemySlotVault] = std::vector<uint8_t>(sizeof(EnemyVaultComponent), 0);
    set.otherSlots[kEnemySlotFall] = std::vector<uint8_t>(sizeof(EnemyFallComponent), 0);
    return spec;
}

class VaultTugTest : public BodyTest {
protected:
    // Set 0 of moveObject is made the enemy's current component set, so the states read the
    // components that the tests edit. The lookup hands out const pointers. The casts let the
    // helpers write into the object's own bytes, not into a copy.
    VaultTugTest() : moveObject(MoveDefinition()) {
        block().selector.current = moveObject.Set(0);
        vault = const_cast<EnemyVaultComponent*>(
            ENEMY_FindComponentAs<EnemyVaultComponent>(moveObject.Set(0), kEnemySlotVault));
        fall = const_cast<EnemyFallComponent*>(ENEMY_FindComponentAs<EnemyFallComponent>(moveObject.Set(0), kEnemySlotFall));
        // The clock gets a distinctive value, so a stamp of 4321 can only have been taken from it.
        gGT.gameplayTimeMs = 4321;
    }
    // Several tests drop a running Vaulted state without its Exit, which would leave this flag set
    // on the enemy.
    ~VaultTugTest() override { block().flags.Clear(kEnemyFlagTimeScaleExempt); }

    // Replaces the whole animation table and keeps the order given, which matters because a
    // repeated key is resolved by position.
    void Anims(const std::vector<std::pair<int32_t, AnimRef>>& byKey) {
        EnemyVaultAnimRecord* records = arena.New<EnemyVaultAnimRecord>(byKey.size());
        for (size_t i = 0; i < byKey.size(); ++i) {
            records[i].key = byKey[i].first;
            records[i].anim = byKey[i].second;
        }
        vault->anims = records;
        vault->animCount = static_cast<uint32_t>(byKey.size());
    }
    // The table holds one entry at a time: a second call points the component at a new record, and
    // the old one stays in the arena. Inside the fixture this name hides the Entry that
    // MoveDefinition uses.
    EnemyVaultEntry* Entry(int32_t key, int32_t kind) {
        EnemyVaultEntry* entry = arena.New<EnemyVaultEntry>();
        entry->key = key;
        entry->kind = kind;
        vault->entries = entry;
        vault->entryCount = 1;
        return entry;
    }
    // The request only makes the state pending, and Apply then enters it. The enemy serves as its
    // own vaulter, so no second instance is needed. A failed ASSERT leaves this helper but not the
    // calling test.
    void Vault(int32_t key) {
        EnemyVaultedSwitchData payload;
        payload.vaulter = enemy.instance;
        payload.position = enemy.instance->position;
        payload.key = key;
        ASSERT_TRUE(RequestWith("Vaulted", payload));
        Apply();
        ASSERT_STREQ(Machine().current[0]->name, "Vaulted");
    }
    // The result refers to the bytes of the fall component itself, so assigning to it changes what
    // the state reads. The offset must be one that holds a tug record.
    EnemyTugRecord& Tug(uint32_t offset) {
        return *reinterpret_cast<EnemyTugRecord*>(fall->stateData + offset);
    }
    // Gives an empty string when nothing is pending, so a failed comparison prints text instead of
    // meeting a null pointer.
    const char* Pending() { return Machine().pending[0] != nullptr ? Machine().pending[0]->name : ""; }

    // Declared before moveObject and so destroyed after it: the object never outlives the records
    // its tables refer to.
    ArenaRecords arena;
    EnemyTestObject moveObject;
    EnemyVaultComponent* vault = nullptr;
    EnemyFallComponent* fall = nullptr;
};

// ---- Vaulted ----

TEST_F(VaultTugTest, AVaultWithoutAnimationStartsTheSlowMotionAndEndsOnItsFirstUpdate) {
    Anims({{6, kOnce}});
    Vault(7);   // no record holds the key: nothing plays
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagTimeScaleExempt));
    EXPECT_EQ(block().slowMotionStamp, 4321u);
    Frame();
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
}

TEST_F(VaultTugTest, AVaultDuringTheSlowMotionKeepsItsWindowAndTheExitEndsIt) {
    // An earlier vault's window runs (its state was left without its exit).
    Vault(0);
    // Clearing the pointer skips Exit, so the flag and the stamp of the first vault survive. At
    // 6000 the window is 6000 - 4321 = 1679 ms old, well inside its 5000 ms.
    Machine().current[0] = nullptr;
    gGT.gameplayTimeMs = 6000;
    Vault(0);
    EXPECT_EQ(block().slowMotionStamp, 4321u) << "the 5000 ms window is not restarted";
    Machine().current[0]->Exit(enemy.instance, 0, nullptr, nullptr);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagTimeScaleExempt));
}

TEST_F(VaultTugTest, AKeyedVaultPlaysTheLastRecordOfItsKeyAndAKindThreeVaultEndsInAHit) {
    // Key 5 appears twice with different animations, so the one that plays tells whether the first
    // or the last match was taken.
    Anims({{5, kOnce}, {5, kLoop}, {6, kOnce}});
    EnemyVaultEntry* entry = Entry(5, 3);
    entry->hitType = 4;
    entry->damageTaken = 30.0f;
    Vault(5);
    EXPECT_EQ(Played(), kLoop) << "the last record with the key";
    Frame();
    EXPECT_FALSE(Released()) << "an animation keeps the vault going";
    // The end of the animation finishes the vault and, for kind 3, requests the hit built from the
    // entry: type 4 and 30 damage.
    EXPECT_TRUE(Message(21));
    ASSERT_STREQ(Pending(), "Hit");
    const auto* hit = static_cast<const EnemyHitSwitchData*>(Machine().GetPendingSwitchData(0).data);
    // The vaulter is passed on as the attacker, and Vault named the enemy itself as vaulter.
    EXPECT_EQ(hit->attacker, enemy.instance);
    EXPECT_EQ(hit->hitInfo.hitType, 4);
    EXPECT_EQ(hit->hitInfo.reactionKey, 255);
    EXPECT_EQ(hit->hitInfo.record.amount, 30.0f);
    // Hit is still only pending, so slot 0 holds the data of the vaulted state.
    EXPECT_EQ(static_cast<const EnemyVaultedData*>(Machine().GetData(0))->finished, 1);
}

// Being answered and finishing the vault are separate results: kind 1 finishes on message 24
// although the call returns false, while kind 5 answers 21 and goes on.
TEST_F(VaultTugTest, AnimationEndsFinishByKind) {
    struct Case {
        int32_t kind;
        int32_t id;
        bool answered, finished;
    } cases[] = {
        {1, 21, true, true}, {1, 141, true, true}, {5, 21, true, false},   // kind 5 ignores animation ends
        {1, 24, false, true}, {4, 24, false, false},
    };
    Anims({{5, kOnce}});
    for (const Case& c : cases) {
        Entry(5, c.kind);
        Vault(5);
        EXPECT_EQ(Message(c.id), c.answered) << c.kind << " " << c.id;
        EXPECT_EQ(static_cast<const EnemyVaultedData*>(Machine().GetData(0))->finished, c.finished ? 1 : 0)
            << c.kind << " " << c.id;
        // Drops the state so that the next case enters Vaulted afresh, with its own entry and a
        // new finished mark.
        Machine().current[0] = nullptr;
    }
}

TEST(VaultDataCheck, VaultTablesLeavingTheObjectAreRefused) {
    struct Case {
        void (*damage)(EnemyVaultComponent&, const EnemyTestObject&);
        const char* reason;
    } cases[] = {
        {[](EnemyVaultComponent& v, const EnemyTestObject&) { v.entryCount = 100000; }, "vault entries outside the object"},
        {[](EnemyVaultComponent& v, const EnemyTestObject&) { v.animCount = 3; }, "vault animation records outside the object"},
        {[](EnemyVaultComponent& v, const EnemyTestObject& o) {
             // The table starts inside the object and has a single record, but the last 8 bytes
             // cannot hold it. A check of the start address alone would let this pass.
             v.anims = qel::Ref32<const EnemyVaultAnimRecord>::FromOffset(qel::ArenaOffsetOf(o.Bytes() + o.Size() - 8));
             v.animCount = 1;
         }, "vault animation records outside the object"},
    };
    for (const Case& c : cases) {
        // Each case damages its object in place, so it needs a new one. The check must accept the
        // object first, which ties the later refusal to the damage alone.
        EnemyTestObject object(MoveDefinition());
        auto* vault = const_cast<EnemyVaultComponent*>(
            ENEMY_FindComponentAs<EnemyVaultComponent>(object.Set(0), kEnemySlotVault));
        std::string why;
        ASSERT_TRUE(ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why)) << why;
        c.damage(*vault, object);
        EXPECT_FALSE(ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why));
        EXPECT_EQ(why, c.reason);
    }
}

// ---- GrappledTugged ----

TEST(TugPullSector, TheSideThePullComesMostFromWinsAndADiagonalIsFrontOrBack) {
    // The larger of the two magnitudes picks the axis and its sign picks the end: (10, 1) gives 3
    // and (-10, 1) gives 7. On a tie the front axis is used, so (5, -5) gives 5, and zero counts
    // as front, so (0, 0) gives 1.
    struct Case {
        float side, front;
        int32_t sector;
    } cases[] = {
        {0.0f, 10.0f, 1}, {0.0f, -10.0f, 5}, {10.0f, 1.0f, 3}, {-10.0f, 1.0f, 7},
        {5.0f, 5.0f, 1}, {-5.0f, -5.0f, 5}, {5.0f, -5.0f, 5}, {0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(TUG_PullSector(c.side, c.front), c.sector) << c.side << " " << c.front;
}

TEST_F(VaultTugTest, APullPicksItsSidesTugAndATugAlreadyPlayingFinishesAtOnce) {
    // The two records carry different animations, so the one played shows which record was chosen.
    Tug(EnemyFallDataView::kTugFrontBack) = EnemyTugRecord{kOnce, 0, -1, 0, 0};
    Tug(EnemyFallDataView::kTugRight) = EnemyTugRecord{kLoop, 0, -1, 0, 0};
    EnemyTestInstance puller(moveObject, false);
    enemy.instance->rotation = qel::Vector3();
    // The enemy faces -y: a puller at +x pulls from its right.
    puller.instance->position = enemy.instance->position + qel::Vector3(300.0f, 0.0f, 0.0f);
    EnemyGrappledTuggedSwitchData payload;
    payload.puller = puller.instance;
    ASSERT_TRUE(RequestWith("GrappledTugged", payload));
    Apply();
    // This pointer is read again after the second request, so the test relies on slot 0 keeping
    // its data at the same address.
    const auto* data = static_cast<const EnemyGrappledTuggedData*>(Machine().GetData(0));
    EXPECT_EQ(data->sector, 3);
    EXPECT_EQ(Played(), kLoop);
    EXPECT_FALSE(Released());
    // In front, with the front tug already playing: nothing to play, done.
    Machine().current[0] = nullptr;
    // Makes the driver look as if it were already playing kOnce, the animation of the front tug.
    // Kind and id are both set, since together they name the animation.
    block().animDriver.processors[0].current.kind = static_cast<int16_t>(kOnce.kind);
    block().animDriver.processors[0].current.animation = static_cast<int16_t>(kOnce.id);
    // Zeroed again so that -y is in front of the enemy whatever the first tug did to its rotation.
    enemy.instance->rotation = qel::Vector3();
    puller.instance->position = enemy.instance->position + qel::Vector3(0.0f, -300.0f, 0.0f);
    ASSERT_TRUE(RequestWith("GrappledTugged", payload));
    Apply();
    EXPECT_EQ(data->sector, 1);
    EXPECT_EQ(Played().id, kAnimRefNone);
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
}

TEST_F(VaultTugTest, ABlowDuringATugFromBehindKnocksTheEnemyDownWithTheRecordsSpeed) {
    // Front and back pulls share this record, so sector 5 reads it just as sector 1 does. The 40
    // is the speed expected in the knock-down.
    Tug(EnemyFallDataView::kTugFrontBack) = EnemyTugRecord{kLoop, 0, -1, 40, 0};
    // The fall data is raw bytes, so the animation reference is copied to its offset in both the
    // standing and the moving fall.
    for (uint32_t offset : {EnemyFallDataView::kStandFall1, EnemyFallDataView::kMovingFall1})
        std::memcpy(fall->stateData + offset, &kOnce, sizeof kOnce);
    EnemyTestInstance puller(moveObject, false);
    enemy.instance->rotation = qel::Vector3();
    puller.instance->position = enemy.instance->position + qel::Vector3(0.0f, 300.0f, 0.0f);   // behind
    EnemyGrappledTuggedSwitchData payload;
    payload.puller = puller.instance;
    ASSERT_TRUE(RequestWith("GrappledTugged", payload));
    Apply();
    const auto* data = static_cast<const EnemyGrappledTuggedData*>(Machine().GetData(0));
    ASSERT_EQ(data->sector, 5);
    EXPECT_TRUE(Message(283));
    ASSERT_STREQ(Pending(), "Fall");
    const auto* knockDown = static_cast<const EnemyFallSwitchData*>(Machine().GetPendingSwitchData(0).data);
    EXPECT_EQ(knockDown->variant, 1) << "a pull from behind falls the other way";
    // Only the length of the velocity is compared, with a small tolerance for rounding in the
    // float components.
    EXPECT_NEAR(std::hypot(knockDown->velocity.x, knockDown->velocity.y, knockDown->velocity.z), 40.0f, 1e-3f)
        << "the record's speed at its angle (0: straight up)";
}

}  // namespace
