// An instance's sound component: the slots of its object's sound table
// started at a bone, ended, and the switch key its sounds take.
#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "sound/sound_owner.h"
#include "sound/sound_system_fixture.h"

namespace {

// Wires one instance, its tracker entry and its sound table to a component, so a test can send
// Command(slot, command, material, bone) and read the result from the slot's weak handle or the
// live owner count. The component keeps raw pointers to this struct's own members, so a Component
// has to stay where it was built: a copy would still point at the first one's instance, table and
// bones.
struct Component {
    Instance instance;
    ObjectTrackerEntry object;
    std::vector<ObjectSoundEntry> table;
    SoundComponent sound;
    qel::Matrix4 bones[3];
    explicit Component(std::vector<ObjectSoundEntry> entries) : table(std::move(entries)) {
        object.objectId = 77;
        instance.object = &object;
        instance.position = qel::Vector3(1, 2, 3);
        instance.boneMatrices = bones;
        instance.boneCountOverride = 3;
        qel::Matrix4SetTranslation(bones[2], qel::Vector3(7, 8, 9));
        sound.instance = &instance;
        sound.soundCount = static_cast<uint32_t>(table.size());
        sound.table = table.data();
        // Slots are added in table order, so slots[i] always belongs to table[i]. Each starts at
        // its entry's default bone, narrowed to a byte.
        for (const ObjectSoundEntry& e : table) sound.slots.Emplace().bone = static_cast<uint8_t>(e.defaultBone);
    }
};

}  // namespace

TEST(SoundComponentTest, AnObjectWithoutSoundsIgnoresEveryCommand) {
    ScopedSoundSystem sounds{500};
    Component c({});
    // With an empty table the count is 0, so even slot 0 lies past the end.
    for (int32_t command : {1, 0, 4}) c.sound.Command(0, command, 0, 255);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 0);
    Component one({{500, 0, 0}});
    one.sound.Command(1, 1, 0, 255);   // past the count
    one.sound.Command(-1, 1, 0, 255);
    one.sound.Command(0, 3, 0, 255);   // not a slot command
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 0);
}

TEST(SoundComponentTest, StartingASlotTwiceKeepsBothPlayingAndTheEndReachesOnlyTheNewer) {
    ScopedSoundSystem sounds{500, 501, 502};
    Component c({{500, 0, 0}, {501, 0, 0}, {502, 0, 0}});
    c.sound.Command(2, 1, 0, 0);
    // Kept as a copy, because the next start overwrites the slot's handle and this would be the
    // only way left to watch the first sound.
    const SoundHandle older = c.sound.slots[2].handle;
    c.sound.Command(2, 1, 0, 0);
    const SoundHandle newer = c.sound.slots[2].handle;
    ASSERT_FALSE(older.IsEmpty());
    ASSERT_FALSE(newer.IsEmpty());
    EXPECT_NE(older.Get(), newer.Get());
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2);
    c.sound.Command(2, 0, 0, 0);
    // Ending only takes effect in the list's update; without this step the newer handle would
    // still read its owner.
    SoundOwnerList::Get().Update(1.0f / 30.0f);
    EXPECT_TRUE(newer.IsEmpty()) << "ended by command 4";
    EXPECT_FALSE(older.IsEmpty()) << "plays on without a handle";
    c.sound.Command(2, 0, 0, 0);
    EXPECT_TRUE(c.sound.slots[2].handle.IsEmpty()) << "a finished owner is dropped";
}

TEST(SoundComponentTest, BoneTwoFiftyFiveTakesTheTablesBoneAndTheOwnerTakesMaterialInstanceAndKey) {
    datagen::SoundInfoSpec spec = datagen::DemoSoundInfo();
    spec.switchKeyObjects = {12, 77};   // object 77 has key 1
    ScopedSoundSystem sounds{500};
    // Declared after the sound system, so it is destroyed first and its tree is uninstalled while
    // the system still exists.
    ScopedSoundInfo info(spec);
    Component c({{500, 2, 0}});
    // Bone 255 resolves to the entry's bone 2, whose matrix was moved to (7, 8, 9).
    c.sound.Command(0, 1, 9, 255);
    qel::SoundOwner* o = c.sound.slots[0].handle.Get();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(c.sound.slots[0].bone, 2);
    EXPECT_EQ(o->position.x, 7.0f) << "bone 2's position";
    EXPECT_EQ(o->material, 9);
    EXPECT_EQ(o->instance, &c.instance);
    EXPECT_EQ(o->switchKey & 0x7F, 1);
    EXPECT_EQ(SOUND_GetGlobalSwitchKey(), 1) << "new sounds take the instance's key";
    SOUND_SetGlobalSwitchKey(0);
    // An explicit bone 0 overrides the table's bone 2 and reads the instance's own position, (1,
    // 2, 3).
    c.sound.Command(0, 1, 0, 0);
    EXPECT_EQ(c.sound.slots[0].handle.Get()->position.x, 1.0f) << "bone 0: the instance's position";
}
