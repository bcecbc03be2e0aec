// The state's object animation from the object the player uses: a carried
// object's two keyed lists, the engaged object's table or its uber section's,
// and the linked instance's; tables that leave their object's data read as
// empty.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "data/objects/object_data.h"
#include "data/objects/object_tracker.h"
#include "objects/small/carryable_object.h"
#include "objects/family/keyed_animations.h"
#include "objects/uber/uber_object.h"
#include "player_activity_fixture.h"
#include "game/statecontrol/sc_activities.h"

namespace {

// An object's data in engine memory: its record first, the entries behind it.
template <typename Record>
struct ObjectBytes {
    // The block is exactly one record plus entryCount entries, and dataSize says so, which means a
    // table that is one entry too long already leaves the data. Zeroing the block makes a table
    // that a test never fills in an empty one.
    explicit ObjectBytes(uint32_t entryCount) {
        size = static_cast<uint32_t>(sizeof(Record) + entryCount * sizeof(KeyedAnimEntry));
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        std::memset(block, 0, size);
        object.objectData = block;
        object.dataSize = size;
        instance.object = &object;
        instance.objectData = block;
    }
    // The block belongs to this struct; the object entry and the instance only point into it, so
    // neither may be used after this.
    ~ObjectBytes() { qel::GetDefaultAllocator()->Free(block); }
    Record& record() { return *reinterpret_cast<Record*>(block); }
    KeyedAnimEntry* entries() { return reinterpret_cast<KeyedAnimEntry*>(block + sizeof(Record)); }
    // Nothing here checks first and count against the block, so the caller has to keep a valid
    // table within entryCount.
    KeyedAnimTable Table(uint32_t first, uint32_t count) {
        KeyedAnimTable t{};
        t.entries = qel::Ref32<KeyedAnimEntry>(entries() + first);
        t.count = count;
        return t;
    }
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ObjectTrackerEntry object;
    Instance instance;
};

// An entry starts with key, type and animation id, so {7, 1, 71, 0} gives type 1, id 71 under key
// 7. The second list is the block's last entry, so raising its count from 1 to 2 is enough to run
// past the data.
struct Carried : ObjectBytes<CarryObjectRecord> {
    Carried() : ObjectBytes(4) {
        record().header.familyId = kFamilyCarryable;
        record().header.tag = kObjectDataTag;
        // First list: key 7 twice (the later one stands), key 8; second: key 7.
        entries()[0] = KeyedAnimEntry{7, 1, 70, 0};
        entries()[1] = KeyedAnimEntry{7, 1, 71, 0};
        entries()[2] = KeyedAnimEntry{8, 1, 80, 0};
        entries()[3] = KeyedAnimEntry{7, 2, 90, 0};
        record().animations[0] = Table(0, 3);
        record().animations[1] = Table(3, 1);
    }
};

class ObjectAnimation : public PlayerActivities {
protected:
    // The objects the player points at are locals of the test bodies and are already gone here.
    // Both pointers are cleared before the base class tears down, so that it finds no dangling
    // instance.
    void TearDown() override {
        player->m_linkedInstance.Set(nullptr);
        player->engagedObject = nullptr;
        PlayerActivities::TearDown();
    }
    PendingAnimation& Slot() { return agent->pendingAnimations[0]; }
    // The slot is reset first, so whatever it holds afterwards comes from this call alone. The
    // type chooses the source: 19 reads the engaged object, 45 the linked instance, and 34 the
    // linked instance first and then an engaged carryable object.
    void Select(int16_t type, uint32_t key) {
        agent->pendingAnimations[0] = PendingAnimation{};
        Value(14, type, key);
        PSCAF_SelectObjectAnimation(agent);
    }
};

TEST_F(ObjectAnimation, ACarriedObjectsListsByKeyAndTheSecondListOnRequest) {
    Carried carried;
    Select(34, 7);
    EXPECT_FALSE(Slot().pending) << "nothing carried";
    player->engagedObject = &carried.instance;
    Select(34, 0x10007);   // the key is the value's low 16 bits
    EXPECT_TRUE(Slot().pending);
    EXPECT_EQ(Slot().animation.type, 1);
    EXPECT_EQ(Slot().animation.id, 71) << "the last entry with the key stands";
    EXPECT_EQ(Slot().object, &carried.object);
    Select(34, 9);
    EXPECT_FALSE(Slot().pending) << "no entry under the key";
    // Select resets only the slot, so this property stays set for the remaining calls of the test.
    Bool(357, true);
    Select(34, 7);
    EXPECT_EQ(Slot().animation.id, 90) << "property 357 picks the second list";
    // Key 7 is in both lists, so the empty slot that follows can only come from the changed
    // family.
    carried.record().header.familyId = 49;
    Select(34, 7);
    EXPECT_FALSE(Slot().pending) << "only a carryable object has the lists";
}

TEST_F(ObjectAnimation, TheEngagedAndTheLinkedObjectsTables) {
    Carried carried;
    player->engagedObject = &carried.instance;
    Select(19, 8);
    EXPECT_TRUE(Slot().pending);
    EXPECT_EQ(Slot().animation.id, 80);
    player->engagedObject = nullptr;
    Select(45, 8);
    EXPECT_FALSE(Slot().pending) << "nothing linked";
    carried.instance.serial = 12;
    player->m_linkedInstance.Set(&carried.instance);
    Select(45, 8);
    EXPECT_TRUE(Slot().pending);
    EXPECT_EQ(Slot().animation.id, 80);
    EXPECT_EQ(Slot().object, &carried.object);
    // The linked instance also comes first for a carried object.
    Carried other;
    player->engagedObject = &other.instance;
    // Both objects have an entry under key 8. Giving this one id 81 shows which object answered:
    // 80 means the linked instance, 81 the engaged one.
    other.entries()[2].requestId = 81;
    Select(34, 8);
    EXPECT_EQ(Slot().animation.id, 80);
    player->m_linkedInstance.Set(nullptr);
    Select(34, 8);
    EXPECT_EQ(Slot().animation.id, 81) << "then the engaged carryable object";
}

// Key 6 appears twice here, with ids 60 and 61, and the first one wins. A carried object's list
// does the opposite and lets the last entry stand.
TEST_F(ObjectAnimation, AnUberSectionsTableGivesItsFirstEntry) {
    ObjectBytes<UberSectionRecord> data(3);
    data.entries()[0] = KeyedAnimEntry{5, 1, 50, 0};
    data.entries()[1] = KeyedAnimEntry{6, 1, 60, 0};
    data.entries()[2] = KeyedAnimEntry{6, 1, 61, 0};
    data.record().animations = data.Table(0, 3);
    UberObjectSection section;
    section.instance = &data.instance;
    section.record = &data.record();
    // The section is cast to its ObjState base before it is stored, so familyData holds the
    // address of the base part.
    data.instance.familyData = static_cast<ObjState*>(&section);
    data.instance.familyMarks = kFamilyMarkState | kFamilyMarkUber;
    player->engagedObject = &data.instance;
    Select(19, 6);
    EXPECT_TRUE(Slot().pending);
    EXPECT_EQ(Slot().animation.id, 60) << "the first entry with the key";
    EXPECT_EQ(Slot().object, &data.object);
    Select(19, 4);
    EXPECT_FALSE(Slot().pending) << "no entry: the slot stays";
    // 0xFFFF is the id of a freshly reset PendingAnimation, which shows that the failed search
    // wrote nothing.
    EXPECT_EQ(Slot().animation.id, 0xFFFF);
    // The block has room for three entries. A count of 4 empties the whole table instead of
    // cutting it to three, so key 5 is not found below although its entry lies inside the data.
    data.record().animations.count = 4;   // one entry past the object's data
    EXPECT_EQ(UBEROBJECT_SectionKeyedAnimations(&section).count, 0u);
    Select(19, 5);
    EXPECT_FALSE(Slot().pending) << "a table leaving the data is empty";
    // The section is declared after data and so is destroyed before it; the instance must not keep
    // pointing at it.
    data.instance.familyData = nullptr;
}

TEST_F(ObjectAnimation, ThePendingAnimationFromTheInteractedObjectsTable) {
    Carried carried;
    Value(14, 1, 8);
    SC_SetPendingAnimationFromTable(agent);
    EXPECT_FALSE(Slot().pending) << "no object interacted with";
    player->engagedObject = &carried.instance;
    SC_SetPendingAnimationFromTable(agent);
    EXPECT_TRUE(Slot().pending);
    EXPECT_EQ(Slot().animation.id, 80);
    // The slot's value packs the type into the high 16 bits and the id into the low 16: type 1 and
    // id 80 give 65616.
    EXPECT_EQ(Slot().value, (1 << 16) | 80);
    EXPECT_EQ(Slot().object, &carried.object);
    // This function is called without Select, so the slot is cleared by hand; otherwise the
    // pending flag of the previous call could still be standing.
    agent->pendingAnimations[0] = PendingAnimation{};
    Value(14, 1, 3);
    SC_SetPendingAnimationFromTable(agent);
    EXPECT_FALSE(Slot().pending) << "no entry with the id";
    EXPECT_EQ(agent->GetPendingAnimationSlot(2), nullptr);
    EXPECT_EQ(agent->GetPendingAnimationSlot(-1), nullptr);
    EXPECT_EQ(agent->GetPendingAnimationSlot(1), &agent->pendingAnimations[1]);
}

TEST(KeyedAnimations, ATableIsReadOnlyWholeInsideItsObjectsData) {
    Carried carried;
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 0).count, 3u);
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 1).count, 1u);
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 2).count, 0u) << "two lists only";
    // The list starts at entry 3 of 4, so two entries would end one entry past dataSize.
    carried.record().animations[1].count = 2;   // runs past the data
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 1).entries, nullptr);
    // With an entry size that is a multiple of 4, this count times the size is 0 in 32-bit
    // arithmetic, so a bounds check done in 32 bits would let it through.
    carried.record().animations[0].count = 0x40000000;   // a count whose bytes overflow
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 0).count, 0u);
    carried.object.dataSize = sizeof(CarryObjectRecord) - 4;   // the record itself is cut short
    // The count goes back to a small one, so the empty result is due to the shortened record and
    // not to the overflowing count.
    carried.record().animations[0].count = 1;
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 0).count, 0u);
}

// The result is a bit mask with bit i standing for list i: the second list alone gives 2, both
// lists give 3.
TEST(KeyedAnimations, TheSetUpCheckNamesEachListThatLeavesTheData) {
    Carried carried;
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(&carried.instance), 0u);
    carried.record().animations[1].count = 2;   // runs past the data
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(&carried.instance), 2u);
    carried.record().animations[0].count = 0x40000000;
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(&carried.instance), 3u);
    // Reading a table does its own bounds check, so a list that was reported here still cannot be
    // read past the data.
    EXPECT_EQ(OBJECT_InstanceKeyedAnimations(&carried.instance, 0).count, 0u) << "and reads as empty";
    carried.record().animations[0] = KeyedAnimTable{};
    carried.record().animations[1] = KeyedAnimTable{};
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(&carried.instance), 0u) << "no lists: nothing to report";
    carried.record().header.familyId = 0;
    carried.record().animations[1].count = 2;
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(&carried.instance), 0u) << "only carryable objects keep the lists";
    EXPECT_EQ(OBJECT_CheckKeyedAnimations(nullptr), 0u);
}

}  // namespace
