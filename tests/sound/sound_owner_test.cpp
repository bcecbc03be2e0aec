// Sound owners: started held or at once, updated through their roots, killed,
// refreshed on a definition's release, and read through weak handles.
#include <gtest/gtest.h>

#include "sound/sound_owner.h"
#include "sound/sound_params.h"
#include "sound/sound_definition.h"
#include "sound/sound_plex.h"
#include "sound/sound_system_fixture.h"

namespace {
// Each test starts sounds through the process-wide owner list and watches them through weak
// handles. The fixture empties that list before and after: it stops every owner, then runs an
// update of -1, a refresh that drops ended owners without advancing any timer. The sound system is
// a member, so it already exists in SetUp and still exists in TearDown.
class SoundOwnerTest : public ::testing::Test {
protected:
    ScopedSoundSystem sounds{12, 13, 20, 21, 30, 40, 41};
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        SOUND_StopAllOwners();
        SoundOwnerList::Get().Update(-1.0f);
    }
};
}  // namespace

TEST_F(SoundOwnerTest, AStartedOwnerIsHeldUntilTheBitIsClearedAndItsTreeInheritsThePause) {
    SoundHandle handle;
    // StartSound leaves the owner held, and its last argument is a delay before the sound;
    // SOUND_PlayWithHandle below releases the hold itself.
    SoundOwnerList::Get().StartSound(handle, 12, 0.0f);
    qel::SoundOwner* owner = handle.Get();
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->IsHeld());
    // A node under the owner's values carries the held bit as its pause: its
    // voice's channel stays paused.
    SoundParams node;
    node.parentValues = &owner->values;
    node.Recompute();
    EXPECT_TRUE(node.combined.flags & kSoundFlagPaused);
    owner->SetHeld(false);
    // The combined flags are a stored result, so a change in the owner's values shows in the node
    // only after another Recompute.
    node.Recompute();
    EXPECT_FALSE(node.combined.flags & kSoundFlagPaused);
    SoundHandle played;
    SOUND_PlayWithHandle(played, 13);
    ASSERT_NE(played.Get(), nullptr);
    EXPECT_FALSE(played.Get()->IsHeld()) << "played at once";
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2);
    SoundHandle none;
    SOUND_PlayWithHandle(none, -1);
    EXPECT_TRUE(none.IsEmpty()) << "no definition";
}

TEST_F(SoundOwnerTest, CommandsAndReleasesEndOwnersAndTheirHandlesReadEmpty) {
    SoundHandle a, b, c;
    SOUND_PlayWithHandle(a, 20);
    SOUND_PlayWithHandle(b, 21);
    SOUND_PlayWithHandle(c, 21);
    SoundOwnerList& list = SoundOwnerList::Get();
    list.Update(1.0f / 30.0f);
    EXPECT_EQ(list.LiveCount(), 3);
    // Both b and c were made from 21, so one call takes the count from 3 to 1 and leaves a alone.
    list.KillByResource(21);
    EXPECT_EQ(list.LiveCount(), 1) << "killed and refreshed at once";
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_NE(a.Get(), nullptr);
    list.ReleaseDefinition(12);
    EXPECT_NE(a.Get(), nullptr) << "not made from the released definition";
    // Stop(4) only asks the sound to end. The owner stays in the list, and its handle stays valid,
    // until the next update finds the root finished.
    a.Get()->Stop(4);
    EXPECT_NE(a.Get(), nullptr) << "an ending sound plays until its root finishes";
    list.Update(1.0f / 30.0f);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(list.LiveCount(), 0);
    EXPECT_EQ(list.masks[5], 32u);
}

TEST_F(SoundOwnerTest, ATimedInRootWaitsOutItsDelayThenTheDefinitionsRootStandsInItsPlace) {
    SoundHandle handle;
    SoundOwnerList::Get().StartSound(handle, 30, 0.5f);
    const qel::SoundPlex* carrier = handle.Get()->root;
    ASSERT_NE(carrier, nullptr);
    EXPECT_TRUE(carrier->Value().IsNull()) << "the wait is no value of the definition";
    SoundOwnerList::Get().Update(0.25f);
    EXPECT_EQ(handle.Get()->root, carrier);
    // 0.25 + 0.25 reaches the 0.5 s delay, so this update swaps in the definition's root.
    SoundOwnerList::Get().Update(0.25f);
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_NE(handle.Get()->root, carrier);
    SoundDefinition definition;
    ASSERT_TRUE(SOUND_FindDefinition(30, &definition));
    EXPECT_EQ(handle.Get()->root->Value().value, definition.value);
}

TEST_F(SoundOwnerTest, ReleasingADefinitionKillsTheSoundsPlayingItAtOnce) {
    SoundHandle waiting, playing;
    // With 1.5 s or more still to wait, its root has no value of definition 30, so the release has
    // to match the owner by the definition it was started from.
    SoundOwnerList::Get().StartSound(waiting, 30, 2.0f);   // still carrying it
    SOUND_PlayWithHandle(playing, 30);
    SOUND_ReleaseDefinitionOwners(30);
    EXPECT_TRUE(waiting.IsEmpty());
    EXPECT_TRUE(playing.IsEmpty());
}

TEST_F(SoundOwnerTest, TheListHoldsTheOnlyReferenceAndWeakHandlesGoEmptyWhenItLetsGo) {
    SoundHandle handle;
    SOUND_PlayWithHandle(handle, 40);
    qel::SoundOwner* owner = handle.Get();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetRefCount(), 1) << "a weak handle counts nothing";
    SoundHandle copy = handle;
    // The packed form holds an owner word and a serial in place of a pointer, so it can be kept
    // after the owner has gone and still be checked.
    const SoundHandlePacked packed = SOUND_PackHandle(handle);
    EXPECT_NE(packed.owner, 0u);
    EXPECT_EQ(SOUND_UnpackHandle(packed).Get(), owner);
    EXPECT_EQ(owner->bus.parent, nullptr) << "its bus joins a group's once a wave plays";
    owner->Stop(6);
    SoundOwnerList::Get().Update(0.0f);
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(SOUND_UnpackHandle(packed).IsEmpty()) << "the packed form reads empty too";
    // A new owner may take the same weak-reference slot: the serial tells them apart.
    SoundHandle next;
    SOUND_PlayWithHandle(next, 41);
    ASSERT_NE(next.Get(), nullptr);
    EXPECT_TRUE(SOUND_UnpackHandle(packed).IsEmpty());
    // The right owner word with a serial of 0 must not be enough to reach the live owner.
    EXPECT_TRUE(SOUND_UnpackHandle(SoundHandlePacked{packed.owner, 0}).IsEmpty());
}

// A plain test without the fixture, because its first step needs a process in which no sound
// system has been set up.
TEST(SoundOwnerStart, NoMixerNoSoundInfoOrNoLoadedDefinitionGivesAnEmptyHandle) {
    SoundHandle handle;
    SOUND_PlayWithHandle(handle, 50);
    EXPECT_TRUE(handle.IsEmpty()) << "nothing set up";
    {
        ScopedSoundSystem sounds{50};
        SOUND_PlayWithHandle(handle, 50);
        EXPECT_FALSE(handle.IsEmpty());
        // A failed start also clears what the handle held before, so a caller never goes on with
        // the earlier sound by mistake.
        SOUND_PlayWithHandle(handle, 51);
        EXPECT_TRUE(handle.IsEmpty()) << "no item 51";
        SOUND_PlayWithHandle(handle, 0x8000);
        EXPECT_TRUE(handle.IsEmpty()) << "no such item id";
        SOUND_InstallSoundInfo(nullptr);
        SOUND_PlayWithHandle(handle, 50);
        EXPECT_TRUE(handle.IsEmpty()) << "no sound info";
    }
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 0);
    // A definition item too short to hold its root value is no definition.
    ScopedSoundSystem sounds;
    datagen::ResSectionSpec stub = datagen::BuildSilentSoundDefinition(52);
    // Cut to 4 bytes, with its pointer patches in table0 removed too, since they could point past
    // the shortened data.
    stub.data.resize(4);
    stub.table0.clear();
    sounds.Define(stub);
    SOUND_PlayWithHandle(handle, 52);
    EXPECT_TRUE(handle.IsEmpty());
}

TEST_F(SoundOwnerTest, ReleasingADataItemOfASoundKindKillsTheSoundsMadeFromIt) {
    SOUND_CreateOwnerList();   // installs the data table's hook
    datagen::SoundDefinitionBuilder b;
    // A wait of 100 s, so nothing but the release can end this sound during the test.
    sounds.Define(b.Build(60, b.TimeIn(100.0f), 18));
    SoundHandle kept, other;
    SOUND_PlayWithHandle(kept, 60);
    SOUND_PlayWithHandle(other, 12);
    ASSERT_FALSE(kept.IsEmpty());
    // The data table calls the hook during the release, so no update is needed before the handle
    // reads empty.
    sounds.Release(60);
    EXPECT_TRUE(kept.IsEmpty()) << "killed and refreshed away before the item went";
    EXPECT_FALSE(other.IsEmpty());
    SOUND_DestroyOwnerList();
    EXPECT_TRUE(other.IsEmpty());
    // The hook is process-wide and would otherwise stay installed for the tests that follow.
    SetDTPSoundReleaseHook(nullptr);
}
