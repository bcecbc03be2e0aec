/*
 * Checks when a speaker may start a bark and how the cooldown map grows. TryPlayBark weighs a new
 * entry against the playing voice's priority, the cooldowns shared by all speakers and the
 * speaker's own. The tests set the game clock by hand, and a stopped voice gives up its handle at
 * the next SOUND_UpdateOwners. The shared map outlives the speakers, so the fixture clears it
 * before and after each test.
 */
#include "sound/bark_speaker.h"

#include <gtest/gtest.h>

#include "core/tracker/game_tracker.h"
#include "sound/sound_owner.h"
#include "sound/sound_system.h"
#include "sound/sound_system_fixture.h"

namespace {

class BarkTest : public ::testing::Test {
protected:
    // The ids of the sounds that the tests below play as barks.
    ScopedSoundSystem sounds{100, 101, 200, 201, 300, 400};
    void SetUp() override {
        saved = gGT.gameTimeMs;
        gGT.gameTimeMs = 5000;
        BarkSharedCooldowns().Clear();
        owner.serial = 4;
        other.serial = 6;
    }
    void TearDown() override {
        BarkSharedCooldowns().Clear();
        delete owner.sound;
        delete other.sound;
        owner.sound = other.sound = nullptr;
        gGT.gameTimeMs = saved;
    }
    // Cooldowns count from the game time at this call, so gGT.gameTimeMs must be set before an
    // entry is built.
    BarkEntry Entry(uint32_t priority, float speakerDelay = 0.0f, float sharedDelay = 0.0f, Instance* who = nullptr) {
        BarkDefinition definition;
        definition.id = 1;
        definition.priority = priority;
        definition.speakerDelay = speakerDelay;
        definition.sharedDelay = sharedDelay;
        BarkEntry entry;
        entry.Init(definition, who != nullptr ? who : &owner);
        return entry;
    }
    uint32_t saved = 0;
    Instance owner, other;
};

}  // namespace

TEST_F(BarkTest, BarkEntryInitStartsBothCooldownsInMilliseconds) {
    const BarkEntry entry = Entry(7, 1.5f, 4.0f);
    EXPECT_EQ(entry.instance.Get(), &owner);
    EXPECT_EQ(entry.priority, 7u);
    // 5000 ms now plus 1.5 s gives 6500; the shared 4 s gives 9000.
    EXPECT_EQ(entry.speakerCooldown.expiry, 6500);
    EXPECT_EQ(entry.sharedCooldown.expiry, 9000);
    const BarkEntry fresh;
    EXPECT_EQ(fresh.priority, kBarkNoPriority);
    EXPECT_EQ(fresh.speakerCooldown.expiry, -1);
}

TEST_F(BarkTest, BarkWhilePlayingOnlyAMoreImportantOneInterrupts) {
    BarkSpeaker speaker(&owner);
    ASSERT_TRUE(speaker.TryPlayBark(100, Entry(5)));
    const SoundHandle first = speaker.Voice();
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_TRUE(first.Get()->positioned);
    ASSERT_NE(owner.sound, nullptr);
    EXPECT_EQ(owner.sound->sounds.Count(), 1);
    // A lower number is more important: against a playing 5, an equal 5 and a 6 are refused and a
    // 4 gets in.
    EXPECT_FALSE(speaker.TryPlayBark(101, Entry(5)));
    EXPECT_FALSE(speaker.TryPlayBark(101, Entry(6)));
    EXPECT_TRUE(speaker.TryPlayBark(101, Entry(4)));
    SOUND_UpdateOwners(0.0f);
    EXPECT_EQ(first.Get(), nullptr);   // the interrupted line was stopped
    EXPECT_NE(speaker.Voice().Get(), nullptr);
    EXPECT_EQ(speaker.CurrentBark().priority, 4u);
    BarkSpeaker stubborn(&other);
    ASSERT_TRUE(stubborn.TryPlayBark(200, Entry(kBarkUninterruptible)));
    // Even priority 0 cannot break into an uninterruptible bark.
    EXPECT_FALSE(stubborn.TryPlayBark(201, Entry(0)));
}

TEST_F(BarkTest, BarkEndedVoicePassesTheBusyTest) {
    BarkSpeaker speaker(&owner);
    ASSERT_TRUE(speaker.TryPlayBark(100, Entry(1)));
    speaker.Voice().Get()->Stop(6);   // the line has finished
    SOUND_UpdateOwners(0.0f);
    EXPECT_TRUE(speaker.TryPlayBark(101, Entry(50)));
}

TEST_F(BarkTest, BarkCooldownsSharedThenPerSpeakerAndRefusalsChangeNoMap) {
    BarkSpeaker first(&owner), second(&other);
    // At 5000 ms this stores a speaker expiry of 6000 and a shared expiry of 8000.
    ASSERT_TRUE(first.TryPlayBark(300, Entry(5, 1.0f, 3.0f)));
    first.Voice().Get()->Stop(6);
    SOUND_UpdateOwners(0.0f);
    // The shared cooldown refuses a speaker that never spoke the bark.
    EXPECT_FALSE(second.TryPlayBark(300, Entry(5, 1.0f, 3.0f, &other)));
    EXPECT_EQ(second.SpeakerMap().Count(), 0);
    EXPECT_EQ(BarkSharedCooldowns().Find(300)->instance.Get(), &owner);

    // Exactly at the expiry counts as run out.
    gGT.gameTimeMs = 8000;   // the shared cooldown (3 s) has run out
    // Now the shared cooldown ends at 8500 and this speaker's own at 18000.
    EXPECT_TRUE(second.TryPlayBark(300, Entry(5, 10.0f, 0.5f, &other)));
    second.Voice().Get()->Stop(6);
    SOUND_UpdateOwners(0.0f);
    gGT.gameTimeMs = 9000;   // shared (0.5 s) expired, this speaker's (10 s) not
    // The stored 10 s cooldown decides, not the 1 s in the entry offered here.
    EXPECT_FALSE(second.TryPlayBark(300, Entry(5, 1.0f, 0.0f, &other)));
    EXPECT_EQ(BarkSharedCooldowns().Find(300)->instance.Get(), &other);
    EXPECT_TRUE(first.TryPlayBark(300, Entry(5)));   // the first speaker's own cooldown (1 s) is over
}

TEST_F(BarkTest, BarkSharedMapIsClearedWhenAllSoundsStop) {
    BarkSpeaker speaker(&owner);
    // The 60 s cooldown cannot run out, as the clock stands still, so an empty map must come from
    // stopping all sounds.
    ASSERT_TRUE(speaker.TryPlayBark(400, Entry(5, 0.0f, 60.0f)));
    EXPECT_EQ(BarkSharedCooldowns().Count(), 1);
    SOUND_StopAllSounds();
    SOUND_UpdateOwners(0.0f);
    EXPECT_EQ(BarkSharedCooldowns().Count(), 0);
    EXPECT_EQ(speaker.Voice().Get(), nullptr);
}

TEST(TimerMap, GrowsByThePrimeRuleAndKeepsEveryKey) {
    TimerMap map(10);
    EXPECT_EQ(map.BucketCount(), 10u);
    for (uint32_t key = 0; key < 200; ++key) map.FindOrInsert(key * 7).priority = key;
    EXPECT_EQ(map.Count(), 200);
    EXPECT_EQ(map.BucketCount(), 389u);   // 10, then 53, 97, 193, 389 as the count passes each
    for (uint32_t key = 0; key < 200; ++key) ASSERT_EQ(map.Find(key * 7)->priority, key);
    // The keys are multiples of 7, so 3 was never inserted.
    EXPECT_EQ(map.Find(3), nullptr);
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    // Key 7 was present before the clear.
    EXPECT_EQ(map.Find(7), nullptr);
}

TEST(TimerMap, SharedCooldownsAreMadeBeforeMainForAHundredBarks) {
    // 100 requested buckets round up to the next prime of the table's list.
    EXPECT_EQ(BarkSharedCooldowns().BucketCount(), 193u);
}
