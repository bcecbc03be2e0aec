// The decision vocabulary's registries: the sixty-nine states and the
// sixty-three behaviour classes under their names, numbered by byte order
// (capitals first), their types, sizes and factories, and the name tree both
// are made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_combat.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/state/enemy_name_registry.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_idle.h"
#include "ai/state/enemy_state_registry.h"

namespace {

// What the registry should report for one state. A null data or payload name means that the state
// has no such type, and the registered type name must then be null too.
struct StateRow {
    const char* name;
    int32_t priority;
    const char* data;
    const char* payload;
};

// In registration order.
const StateRow kStates[] = {
        {"Idle", 0, "EnemyIdleData", "EnemyIdleSwitchData"},
        {"Nap", 1, "EnemyNapData", nullptr},
        {"Animation", 2, "EnemyAnimationData", "EnemyAnimationSwitchData"},
        {"HostAnimation", 7, "EnemyHostAnimationData", "EnemyHostAnimationSwitchData"},
        {"Fall", 5, "EnemyFallData", "EnemyFallSwitchData"},
        {"FallDead", 5, "EnemyFallDeadData", nullptr},
        {"Splat", 5, "EnemyPhysMoveData", "EnemySplatSwitchData"},
        {"Land", 5, "EnemyPhysMoveData", "EnemyLandSwitchData"},
        {"Getup", 5, "EnemyPhysMoveData", "EnemyGetupSwitchData"},
        {"Hit", 4, "EnemyHitData", "EnemyHitSwitchData"},
        {"Stunned", 3, "EnemyStunnedData", "EnemyStunnedSwitchData"},
        {"StunnedFinishingMove", 4, "EnemyStunnedFinishingMoveData", nullptr},
        {"Vaulted", 4, "EnemyVaultedData", "EnemyVaultedSwitchData"},
        {"AdrenalineMeleeHit", 4, "EnemyAdrenalineMeleeHitData", "EnemyAdrenalineMeleeHitSwitchData"},
        {"GrappledTugged", 4, "EnemyGrappledTuggedData", "EnemyGrappledTuggedSwitchData"},
        {"Death", 5, "EnemyDeathData", "EnemyDeathSwitchData"},
        {"LandDeath", 5, "EnemyDeathData", nullptr},
        {"Fade", 5, "EnemyFadeData", "EnemyFadeSwitchData"},
        {"Attack", 2, "EnemyAttackData", "EnemyAttackSwitchData"},
        {"AttackTurn", 2, "EnemyAttackData", "EnemyAnimTurnSwitchData"},
        {"Fire", 2, "EnemyAttackData", nullptr},
        {"Reload", 2, nullptr, "EnemyReloadSwitchData"},
        {"MeleeWrestle", 2, "EnemyAttackData", "EnemyAttackSwitchData"},
        {"MeleeWrestleBrushedOff", 2, "EnemyAttackData", nullptr},
        {"MoveMeleeAttack", 2, "EnemyMoveAttackData", "EnemyMoveAttackSwitchData"},
        {"FinishAttack", 2, "EnemyAttackData", nullptr},
        {"MoveAttack", 2, "EnemyMoveAttackData", "EnemyMoveAttackSwitchData"},
        {"MoveFire", 2, "EnemyMoveAttackData", nullptr},
        {"FinishMoveAttack", 2, "EnemyMoveAttackData", nullptr},
        {"MoveHit", 4, "EnemyMoveHitData", "EnemyMoveHitSwitchData"},
        {"Puppet", 6, nullptr, nullptr},
        {"SearchIdle", 0, "EnemySearchIdleData", "EnemySearchIdleSwitchData"},
        {"SearchIdleTurn", 0, "EnemySearchIdleData", "EnemyAnimTurnSwitchData"},
        {"Sidestep", 3, "EnemySidestepData", "EnemySidestepSwitchData"},
        {"JumpAlign", 1, "EnemyJumpAlignData", "EnemyMoveSpecialMoveSwitchData"},
        {"JumpStart", 5, "EnemyJumpData", "EnemyMoveSpecialMoveSwitchData"},
        {"JumpLoop", 5, "EnemyJumpData", nullptr},
        {"JumpLand", 1, "EnemyJumpData", nullptr},
        {"CornerAlign", 1, "EnemyCornerAlignData", "EnemyMoveCornerMoveSwitchData"},
        {"CornerJumpStart", 3, "EnemyCornerData", "EnemyMoveCornerMoveSwitchData"},
        {"CornerJump", 5, "EnemyCornerData", nullptr},
        {"CornerJumpLand", 1, "EnemyCornerData", nullptr},
        {"CornerWalkStart", 3, "EnemyCornerData", "EnemyMoveCornerMoveSwitchData"},
        {"CornerWalk", 3, "EnemyCornerData", "EnemyMoveCornerMoveSwitchData"},
        {"CornerWalkEnd", 1, "EnemyCornerData", nullptr},
        {"AnimatedTurn", 1, "EnemyAnimatedTurnData", "EnemyAnimTurnSwitchData"},
        {"StandToCrouch", 1, "EnemyPostureChangeData", "EnemyCrouchSwitchData"},
        {"CrouchToStand", 2, "EnemyPostureChangeData", "EnemyCrouchSwitchData"},
        {"WaitForMeleeHit", 3, "EnemyWaitForMeleeData", "EnemyWaitForMeleeSwitchData"},
        {"DrownDeath", 5, "EnemyDrownDeathData", nullptr},
        {"AnimTurn", 1, "EnemyAnimTurnData", "EnemyAnimTurnSwitchData"},
        {"DeferredInstantDie", 7, nullptr, nullptr},
        {"JumpOverJump", 2, "EnemyJumpOverJumpData", "EnemyJumpOverJumpSwitchData"},
        {"MoveIdle", 1, "EnemyMoveData", "EnemyMoveSwitchData"},
        {"MoveTurn", 1, "EnemyMoveData", "EnemyAnimTurnSwitchData"},
        {"StepToPosition", 1, "EnemyMoveData", "EnemyMoveSwitchData"},
        {"MoveToPosition", 1, "EnemyMoveData", "EnemyMoveSwitchData"},
        {"FlyerMove", 1, "EnemyMoveData", "EnemyMoveSwitchData"},
        {"MoveHalt", 1, nullptr, "EnemyMoveHaltSwitchData"},
        {"PanicIdle", 3, "EnemyPanicData", "EnemyPanicSwitchData"},
        {"PanicTurn", 3, "EnemyPanicData", "EnemyAnimTurnSwitchData"},
        {"PanicBackup", 3, "EnemyPanicData", "EnemyPanicSwitchData"},
        {"PanicDive", 3, "EnemyPanicData", "EnemyPanicSwitchData"},
        {"PanicRemoveAttachedGrenade", 3, nullptr, nullptr},
        {"RegenerateDeath", 5, "EnemyRegenerateData", "EnemyGetupSwitchData"},
        {"Regenerate", 5, nullptr, "EnemyGetupSwitchData"},
        {"MeleeAttack", 2, "EnemyAttackData", "EnemyAttackSwitchData"},
        {"MeleeWindup", 2, "EnemyAttackData", "EnemyAttackSwitchData"},
        {"MeleeStart", 2, "EnemyAttackData", "EnemyAttackSwitchData"},
};

// Works out the expected index from the names alone, so the table can stay in registration order.
// Given b, A and a, the sorted order is A, a, b and the position of a is 1. A name that is not in
// the list yields the list's size, which no valid index equals.
int32_t ByteOrderPosition(const char* name, const std::vector<std::string>& names) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());   // std::string compares as unsigned bytes
    return static_cast<int32_t>(std::find(sorted.begin(), sorted.end(), name) - sorted.begin());
}

// Comparing the pointers first makes two nulls equal, and the null checks keep strcmp from being
// called with one null argument.
bool SameText(const char* a, const char* b) { return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0); }

TEST(EnemyStateRegistry, HoldsEveryStateWithItsPriorityAndTypesNumberedByByteOrder) {
    // Ties the table to the registry at compile time: changing the state count without changing
    // the table stops the build.
    static_assert(sizeof kStates / sizeof kStates[0] == EnemyStateRegistry::kStateCount);
    std::vector<std::string> names;
    // The positions depend on the complete set of names, so they are collected before any row is
    // checked.
    for (const StateRow& row : kStates) names.emplace_back(row.name);
    for (const StateRow& row : kStates) {
        // The name tree hands back its plain node. The cast is valid because the nodes in this
        // registry are the base part of state registrations.
        const auto* record = static_cast<const EnemyStateRegistration*>(EnemyStateRegistry::Get().Find(row.name));
        ASSERT_NE(record, nullptr) << row.name;
        const EnemyState* state = record->state;
        ASSERT_NE(state, nullptr) << row.name;
        EXPECT_STREQ(state->name, row.name);
        EXPECT_EQ(state->priority, row.priority) << row.name;
        EXPECT_TRUE(SameText(state->dataType.name, row.data)) << row.name;
        EXPECT_TRUE(SameText(state->switchType.name, row.payload)) << row.name;
        // State data is built inside a record of fixed capacity, so a larger data type would not
        // fit there.
        EXPECT_LE(state->dataType.size, kEnemyStateRecordCapacity) << row.name;
        EXPECT_EQ(record->index, ByteOrderPosition(row.name, names)) << row.name;
    }
    // Dereferences the lookup without a check, so it is meant only for names that the loop above
    // has already found.
    auto index = [](const char* name) { return EnemyStateRegistry::Get().Find(name)->index; };
    EXPECT_EQ(index("AdrenalineMeleeHit"), 0);
    // The names part at the fifth character, T (0x54) against a (0x61), so AnimTurn comes first
    // although a dictionary would put it second.
    EXPECT_LT(index("AnimTurn"), index("AnimatedTurn")) << "capitals sort before small letters";
    // 68 is the last index of sixty-nine, so the numbering has no gap up to its end.
    EXPECT_EQ(index("WaitForMeleeHit"), 68);
    // The registry gives out the class's own static object, not a copy, so states can be compared
    // by address.
    EXPECT_EQ(EnemyStateRegistry::FindState("Idle"), &EnemyState_Idle::s_state);
    EXPECT_EQ(EnemyStateRegistry::FindState("idle"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(EnemyStateRegistry::FindState("EmergencyMelee"), nullptr);
}

// CheckData answers whether a record has to be rebuilt or emptied before the state can use it, and
// changes nothing itself: after PanicIdle has answered true, Puppet still finds the record empty.
// ConstructData and DestroyData do the work.
TEST(EnemyStateData, AFamilyKeepsItsDataAndAStateWithoutDataTouchesOnlySomeonesData) {
    const EnemyState* panicIdle = EnemyStateRegistry::FindState("PanicIdle");
    const EnemyState* puppet = EnemyStateRegistry::FindState("Puppet");
    ASSERT_NE(panicIdle, nullptr);
    ASSERT_NE(puppet, nullptr);
    EnemyStateDataRecord record;
    EXPECT_TRUE(panicIdle->CheckData(record)) << "an empty record is built";
    EXPECT_FALSE(puppet->CheckData(record)) << "a state without data leaves an empty record alone";
    // A leftover byte that shows whether building the data clears the storage.
    record.storage[0] = 0x5a;
    panicIdle->ConstructData(record);
    EXPECT_EQ(record.storage[0], 0) << "the data is zeroed";
    EXPECT_STREQ(record.tag, "EnemyPanicData");
    // Equal text under another pointer is the family's own data.
    char copy[] = "EnemyPanicData";
    // The tag now points to a local array with the same letters. PanicTurn must still take the
    // data as its own, so tags are compared by text, while Idle with its different type name asks
    // for a rebuild.
    record.tag = copy;
    EXPECT_FALSE(EnemyStateRegistry::FindState("PanicTurn")->CheckData(record));
    EXPECT_TRUE(EnemyStateRegistry::FindState("Idle")->CheckData(record));
    EXPECT_TRUE(puppet->CheckData(record)) << "someone's data must go";
    // Clears both tag and size, which brings the record back to the empty form that the first
    // checks started from.
    panicIdle->DestroyData(record);
    EXPECT_EQ(record.tag, nullptr);
    EXPECT_EQ(record.size, 0u);

    // A payload copies what its type holds; a shorter one leaves zeros.
    const EnemyState* idle = EnemyStateRegistry::FindState("Idle");
    EnemyStateSwitchBuffer buffer;
    // A stale byte again: with a source length of 0 nothing is copied over it, so it reads 0 only
    // if the buffer was zeroed first.
    buffer.storage[0] = 0x77;
    // Gives the request a real address even where its length is 0.
    const uint8_t nothing = 0;
    idle->ConstructSwitchData(buffer, EnemyStateSwitchRequest{&nothing, "EnemyIdleSwitchData", 0});
    EXPECT_EQ(buffer.storage[0], 0);
    EXPECT_STREQ(buffer.tag, "EnemyIdleSwitchData");
    idle->DestroySwitchData(buffer);
    EXPECT_EQ(buffer.tag, nullptr);
    // The request names a payload type and offers one byte, yet Puppet has no payload type of its
    // own, so the buffer stays untagged. The state's type decides, not the request's.
    puppet->ConstructSwitchData(buffer, EnemyStateSwitchRequest{&nothing, "EnemyIdleSwitchData", 1});
    EXPECT_EQ(buffer.tag, nullptr) << "a state without a payload type stores none";
}

TEST(NameRegistry, LinksEachNameOnceAndNumbersThemInUnsignedByteOrder) {
    // The registry links these nodes themselves rather than copies. They are declared before it
    // and so outlive it. The accented name starts with byte 0xc3, which would be negative as a
    // signed char and sort before the capitals.
    NameRegistryNode b{"b"}, upper{"A"}, a{"a"}, accented{"\xc3\xa9"}, again{"b"}, z{"z"};
    NameRegistry registry;
    registry.Insert(&b);
    EXPECT_EQ(b.index, -1) << "the first record waits for the second";
    // The names go in out of order, so the numbers must come from the sorting and not from the
    // order of insertion. Each insertion may move earlier indices: b ends at 2, behind A and a.
    for (NameRegistryNode* node : {&upper, &accented, &a, &again, &z}) registry.Insert(node);
    EXPECT_EQ(upper.index, 0);
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(b.index, 2);
    EXPECT_EQ(z.index, 3);
    EXPECT_EQ(accented.index, 4) << "a byte above 0x7f sorts last";
    EXPECT_EQ(again.index, -1) << "the duplicate is not linked";
    // The record linked first keeps the name, and the later duplicate cannot be reached through a
    // lookup.
    EXPECT_EQ(registry.Find("b"), &b);
    EXPECT_EQ(registry.Find("B"), nullptr);
    for (NameRegistryNode* node : {&upper, &a, &b, &z, &accented}) EXPECT_EQ(registry.FindByIndex(node->index), node);
    // Five names are linked, so 5 is one past the last index and must give null.
    EXPECT_EQ(registry.FindByIndex(5), nullptr);
}

TEST(EnemyBehaviorRegistry, HoldsTheSixtyThreeClassesWithTheirSizesAndFactories) {
    std::vector<const EnemyBehaviorRegistration*> entries;
    // Looks one id past the expected last one, so a surplus class would make the count wrong
    // instead of going unnoticed.
    for (int32_t id = 0; id < kBehaviorClassCount + 1; ++id)
        if (const EnemyBehaviorRegistration* entry = FindBehaviorTypeById(id)) entries.push_back(entry);
    // Stops the test on a wrong count, because the code below indexes the list directly, up to
    // entry 11.
    ASSERT_EQ(static_cast<int32_t>(entries.size()), kBehaviorClassCount);
    // Comparing neighbours is enough to prove the whole order, and the strict comparison also
    // rules out two equal names.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(std::string(entries[i - 1]->name), std::string(entries[i]->name)) << "ids follow byte order";
    EXPECT_EQ(FindBehaviorType("AtCover")->index, 0);
    EXPECT_EQ(FindBehaviorType("Combat")->index, 11);
    EXPECT_EQ(FindBehaviorType("Survival")->index, 62);
    EXPECT_EQ(FindBehaviorType("EmergencyMelee"), nullptr);
    EXPECT_EQ(FindBehaviorType("MoveToIdlePosition"), nullptr);
    // The id follows the sorted names and shifts when a class is added before it. The static type
    // id is an address that belongs to the class itself.
    EXPECT_EQ(FindBehaviorType("Combat")->typeIdStatic, &EnemyBehavior_Combat::s_typeId);
    // Each class in turn is built in this one block. It has the sixteen-byte alignment that the
    // size check below goes with, and the assertion on arenaSize keeps a larger class from being
    // written past its end.
    alignas(16) uint8_t arena[256];
    for (const EnemyBehaviorRegistration* entry : entries) {
        EXPECT_EQ(entry->arenaSize % 16, 0u) << entry->name;
        EXPECT_GE(entry->arenaSize, sizeof(EnemyBehavior)) << entry->name;
        ASSERT_LE(entry->arenaSize, sizeof arena) << entry->name;
        // The factory accepts null memory and returns null instead of constructing there.
        EXPECT_EQ(entry->construct(nullptr), nullptr);
        // Fills the block with a pattern, so a field that the constructor leaves alone reads as
        // 0xcd bytes and fails the checks for -1, null and 0.
        std::memset(arena, 0xcd, sizeof arena);
        EnemyBehavior* node = entry->construct(arena);
        // The node must start exactly at the address given, so the same pointer serves as memory
        // block and as behaviour.
        ASSERT_EQ(static_cast<void*>(node), static_cast<void*>(arena)) << entry->name;
        EXPECT_EQ(node->priority, -1) << entry->name;
        EXPECT_EQ(node->activePriority, -1) << entry->name;
        EXPECT_EQ(node->firstChild, nullptr);
        EXPECT_EQ(node->nextSibling, nullptr);
        EXPECT_EQ(node->lastChildOrParent, nullptr);
        EXPECT_EQ(node->inExit, 0);
        ASSERT_NE(entry->destroy, nullptr);
        // Ends the object's life before the next class is constructed in the same bytes.
        entry->destroy(node);
    }
    // A second "Combat" is ignored and no id moves.
    EnemyBehaviorRegistration second;
    // The rejected record is a local variable. It must not be linked into the registry, which
    // lasts longer than this test.
    second.name = "Combat";
    RegisterBehaviorType(&second);
    EXPECT_EQ(FindBehaviorType("Combat"), entries[11]);
    // The rejected record keeps its unnumbered index, so a caller can tell from it that the
    // registration did not take.
    EXPECT_EQ(second.index, -1);
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->index, static_cast<int32_t>(i));
}

}  // namespace
