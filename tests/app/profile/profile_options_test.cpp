/*
 * Checks that a game option set by number reaches the live profile record, the sound volumes, the
 * pad rumble and the display, and that restoring a stored profile sends its values back into the
 * options. Most tests share a fixture, because the options, the live profile, the player list and
 * the reward table are process-wide and would carry over from one test to the next. The reward
 * recount, the player features and the byte layout of the profile record are checked as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/profile/profile_options.h"
#include "core/options/game_options.h"
#include "data/save/save_buffer.h"
#include "game/player/player_manager.h"
#include "input/input_devices.h"
#include "instance/record/instance.h"
#include "render/backend/pc_device_manager.h"
#include "data/save/reward_system.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_system.h"
#include "support/test_players.h"

namespace {

// Whether the pad's second shock channel was started since ClearShocks.
bool Shocked(int32_t pad) { return gRumble[pad].shock1Duration > 0.0f; }
// Zeroes the duration that Shocked reads, for every pad. Call it just before the step under test,
// since an earlier rumble would otherwise still count.
void ClearShocks() {
    for (RumbleRecord& r : gRumble) r.shock1Duration = r.shock1Strength = 0.0f;
}

// Puts the shared state back on both sides of each test. SetUp resets the options first and
// registers the handlers afterwards, then blanks the live profile in place, so a test may rely on
// every profile field starting at zero.
class ProfileOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGameOptions();
        ProfileOptions_RegisterGameOptions();
        SOUND_RegisterGameOptions();
        m_soundInfo = std::make_unique<ScopedSoundInfo>();
        std::memset(SAVE_GetFirstLiveProfile(), 0, kProfileRecordSize);
        PlayerManager::Destroy();
        RewardSystem_SetTable(nullptr);
        RecountRewards_ResetCache();
    }
    std::unique_ptr<ScopedSoundInfo> m_soundInfo;
    void TearDown() override {
        m_soundInfo.reset();
        ResetGameOptions();
        PlayerManager::Destroy();
        RewardSystem_SetTable(nullptr);
        RecountRewards_ResetCache();
        // Tests here leave vibration switched off, and that switch outlives the fixture.
        PadshockSetEnabled(true);
    }
    uint8_t* profile() { return SAVE_GetFirstLiveProfile(); }
};

}  // namespace

TEST_F(ProfileOptionsTest, VibrationRumblesOnlyOnAChangeOncePerSessionPlayer) {
    ClearShocks();
    // Storing without applying makes 1 the old value, so the applied call below is no change: no
    // rumble, yet vibration is on and the profile flag is set.
    SetGameOption(16, 1.0f, false);
    SetGameOption(16, 1.0f, true);  // 1 -> 1
    EXPECT_FALSE(Shocked(0));
    EXPECT_TRUE(PadshockIsEnabled());
    EXPECT_EQ(ProfileLoadU32(profile(), profile::kFlags) & kProfileFlagVibration, kProfileFlagVibration);

    SetGameOption(16, 0.0f, true);
    EXPECT_FALSE(PadshockIsEnabled());
    EXPECT_EQ(ProfileLoadU32(profile(), profile::kFlags) & kProfileFlagVibration, 0u);
    SetGameOption(16, 1.0f, true);  // 0 -> 1 without a player list: pad 0
    EXPECT_TRUE(Shocked(0));
    EXPECT_FALSE(Shocked(1));
    EXPECT_FLOAT_EQ(gRumble[0].shock1Strength, 180.0f / 255.0f);
    EXPECT_FLOAT_EQ(gRumble[0].shock1Duration, 0.5f);  // 15 frames

    // The option already stands at 1 here, so it has to go to 0 and back for a rumble, and the
    // shock left on pad 0 has to be cleared first.
    test_players::SetPlayers(2);
    ClearShocks();
    SetGameOption(16, 0.0f, true);
    SetGameOption(16, 1.0f, true);
    EXPECT_TRUE(Shocked(0));
    EXPECT_TRUE(Shocked(1));
}

TEST_F(ProfileOptionsTest, ProfileBackedOptionsStoreIntoTheLiveProfile) {
    // The record holds an unsigned 16-bit word, so -1 is stored as 0xFFFF and reads back as -1
    // only through the signed cast.
    SetGameOption(11, -1.0f, true);
    EXPECT_EQ(static_cast<int16_t>(ProfileLoadU16(profile(), profile::kSubtitleLanguage)), -1);
    SetGameOption(12, 0.5f, true);
    SetGameOption(13, std::nanf(""), true);  // not a number counts as set
    SetGameOption(14, 0.0f, true);
    // The inversion options are tested for being non-zero, not positive, so -3 is stored as 1.
    SetGameOption(15, -3.0f, true);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kCameraXInverted), 1);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kCameraYInverted), 1);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kAimXInverted), 0);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kAimYInverted), 1);
    EXPECT_TRUE(IsCameraXInverted());
    EXPECT_TRUE(IsCameraYInverted());
    // 258 is 0x102, whose low byte is 2.
    SetGameOption(17, 258.0f, true);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kCombatMode), 2);  // low 8 bits
    SetGameOption(47, 0.0f, true);
    EXPECT_EQ(ProfileLoadU8(profile(), profile::kOption47), 0);

    SetGameOption(34, 7.0f, true);
    EXPECT_EQ(ProfileLoadU16(profile(), profile::kOption34First), 7);
    // The selector decides which of the two words option 34 writes: with 1 the 9 goes to the
    // second and the first keeps its 7.
    ProfileStoreU8(profile(), profile::kOption34Selector, 1);
    SetGameOption(34, 9.0f, true);
    EXPECT_EQ(ProfileLoadU16(profile(), profile::kOption34First), 7);
    EXPECT_EQ(ProfileLoadU16(profile(), profile::kOption34Second), 9);

    // The fraction is cut off, not rounded: 100.9 gives 100 in both the sound system and the
    // profile.
    SetGameOption(1, 100.9f, true);
    EXPECT_EQ(SOUND_GetSfxVolume(), 100);
    EXPECT_EQ(ProfileLoadU16(profile(), profile::kSfxVolume), 100);
    SetGameOption(3, 64.0f, true);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 64);
    EXPECT_EQ(ProfileLoadU16(profile(), profile::kVoiceVolume), 64);
}

TEST_F(ProfileOptionsTest, RestoringAProfileWithoutVibrationNeverPassesThroughOn) {
    // The live profile is blank from SetUp, so restoring it asks for vibration off while the
    // option is already off.
    SetGameOption(16, 0.0f, false);
    ClearShocks();
    ApplyProfileOptions(profile());
    EXPECT_EQ(GetGameOption(16), 0.0f);
    EXPECT_FALSE(PadshockIsEnabled());
    EXPECT_FALSE(Shocked(0));

    // With the vibration byte the option is first stored as on, so the
    // applied "on" is no change and gives no sample rumble.
    ProfileStoreU8(profile(), profile::kVibration, 1);
    ApplyProfileOptions(profile());
    EXPECT_EQ(GetGameOption(16), 1.0f);
    EXPECT_TRUE(PadshockIsEnabled());
    EXPECT_FALSE(Shocked(0));
}

TEST_F(ProfileOptionsTest, RestoringAProfilePushesItsValuesIntoTheOptions) {
    uint8_t saved[kProfileRecordSize] = {};
    ProfileStoreU8(saved, profile::kOption160, 0);
    ProfileStoreU16(saved, profile::kControlLayout, 2);
    ProfileStoreU16(saved, profile::kOption34First, 5);
    ProfileStoreU8(saved, profile::kOption47, 1);
    // Any non-zero byte would do: the stored 3 comes back from the option as 1.
    ProfileStoreU8(saved, profile::kOption68, 3);
    ProfileStoreU32(saved, profile::kReverbPreset, 12);  // outside 0-9
    ProfileStoreF32(saved, profile::kReverbValue, 0.25f);
    ApplyProfileOptions(saved);
    EXPECT_EQ(GetGameOption(160), 0.0f);
    EXPECT_EQ(GetGameOption(19), 2.0f);
    EXPECT_EQ(GetGameOption(34), 5.0f);
    EXPECT_EQ(GetGameOption(47), 1.0f);
    EXPECT_EQ(GetGameOption(68), 1.0f);
    int preset = -1;
    float value = -1.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(value, 0.0f) << "an invalid preset turns the reverb off";
    // The value field still holds 0.25, so only the preset decides whether it gets through.
    ProfileStoreU32(saved, profile::kReverbPreset, 9);
    ApplyProfileOptions(saved);
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 9);
    EXPECT_EQ(value, 0.25f);
}

TEST_F(ProfileOptionsTest, RewardCountsSkipRewardsOutsideTheBitSetAndCategoriesOutsideTheTable) {
    ProfileStoreU32(profile(), profile::kRewardBits.offset, 0xFu);           // rewards 0-3
    // Byte 28 starts the eighth 32-bit word, and its top bit is 7 * 32 + 31 = 255, the last reward
    // the set can hold.
    ProfileStoreU32(profile(), profile::kRewardBits.offset + 28, 0x80000000u);  // reward 255
    constexpr uint32_t kRewards = 300;  // more than the bit set holds
    int32_t categories[kRewards] = {};
    categories[0] = 0;
    categories[1] = 1;
    categories[2] = 5;   // no such category
    categories[3] = -1;  // no such category
    categories[255] = 1;
    // Starting from 7 shows whether a count was left alone or rebuilt.
    int32_t counts[3] = {7, 7, 7};
    RewardTable table;
    table.rewardCount = kRewards;
    table.rewardCategories = categories;
    table.categoryCount = 2;
    table.categoryCounts = counts;
    counts[2] = 99;  // beyond the table: never touched

    RecountRewards();  // no table yet: nothing happens
    EXPECT_EQ(counts[0], 7);

    // The system works on this table itself, not a copy, as the tallied flag shows; TearDown
    // unsets the pointer to these locals.
    RewardSystem_SetTable(&table);
    RecountRewards();
    EXPECT_TRUE(table.tallied);
    // Reward 0 alone falls in category 0, rewards 1 and 255 in category 1; rewards 2 and 3 are
    // held but have no valid category.
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 99);
    RecountRewards();  // a recount starts from zero
    EXPECT_EQ(counts[1], 2);
}

TEST_F(ProfileOptionsTest, GearDisplayHidesTheGearListAndThePlayerRing) {
    test_players::SetPlayers(2);
    SetGameOption(160, 0.0f, true);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PlayerManager::GetPlayer(i)->m_inventory->HiddenLists(), 1u << 9);
    SetGameOption(160, 1.0f, true);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PlayerManager::GetPlayer(i)->m_inventory->HiddenLists(), 0u);

    Instance ring;
    UpdatePlayerRing(&ring);
    EXPECT_EQ(ring.flags & kInstanceFlagHidden, 0u);
    // Set without applying, so the ring must read the option when it is updated; 0.5 is not enough
    // to show it.
    SetGameOption(160, 0.5f, false);
    UpdatePlayerRing(&ring);
    EXPECT_EQ(ring.flags & kInstanceFlagHidden, kInstanceFlagHidden);
    Instance kept;
    // This flag wins over the option, which is still 0.5: the hidden flag is not added.
    kept.flags = kInstanceFlagKeepDisplay;
    UpdatePlayerRing(&kept);
    EXPECT_EQ(kept.flags, kInstanceFlagKeepDisplay);
    UpdatePlayerRing(nullptr);
}

TEST_F(ProfileOptionsTest, BrightnessAndContrastAreHeldToTheUnitRangeOnTheirWayToTheDisplay) {
    qel::PCDeviceManager* manager = qel::AcquireDeviceManager();
    ASSERT_NE(manager, nullptr);
    qel::PCDeviceManager_RegisterGameOptions();
    // The counter is compared with its value here, so updates made earlier do not matter; the two
    // applied sets add one each.
    const uint32_t before = manager->GammaRamp().updates;
    SetGameOption(4, 1.7f, true);
    // The option keeps the raw 1.7; only the value handed to the display is held to 1.
    EXPECT_FLOAT_EQ(GetGameOption(4), 1.7f);
    EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, 1.0f);
    EXPECT_FLOAT_EQ(manager->GammaRamp().brightness, 1.0f);
    SetGameOption(5, -0.5f, true);
    EXPECT_FLOAT_EQ(manager->GammaRamp().contrast, 0.0f);
    EXPECT_EQ(manager->GammaRamp().updates, before + 2);
    SetGameOption(4, 0.3f, false);  // without apply the display is left alone
    EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, 1.0f);
    manager->Release();
}

TEST(PlayerFeatures, OnlyTwoPlayersWithThreeWords) {
    SetPlayerFeature(0, 1, 5);
    SetPlayerFeature(1, 2, 6);
    SetPlayerFeature(1, 7, 8);  // other indices: the first word
    SetPlayerFeature(2, 1, 9);  // no such player
    SetPlayerFeature(-1, 1, 9);
    EXPECT_EQ(GetPlayerFeature(0, 1), 5);
    EXPECT_EQ(GetPlayerFeature(1, 2), 6);
    EXPECT_EQ(GetPlayerFeature(1, 0), 8);
    EXPECT_EQ(GetPlayerFeature(2, 1), 0);
}

TEST(ProfileRecord, VersionAndTimeStamp) {
    uint8_t record[kProfileRecordSize] = {};
    EXPECT_FALSE(IsProfileVersionCurrent(record));
    ProfileStoreU16(record, profile::kVersion, 3150);
    EXPECT_TRUE(IsProfileVersionCurrent(record));
    // 3150 is 0x0C4E, stored low byte first.
    EXPECT_EQ(record[10], 0x4E);
    EXPECT_EQ(record[11], 0x0C);
    RaiseToAtLeast(record, 0x100000002ull);
    // The smaller time must not replace the larger. Comparing only the low words, 2 against 5,
    // would wrongly accept it.
    RaiseToAtLeast(record, 5);
    EXPECT_EQ(ProfileLoadU64(record, profile::kTimeStamp), 0x100000002ull);
    EXPECT_EQ(ProfileLoadU32(record, 552u), 2u);
    EXPECT_EQ(ProfileLoadU32(record, 556u), 1u);
    int32_t size = 0;
    CreateSaveBuffers();  // the fixed records live in the save buffers
    EXPECT_NE(SAVE_GetFixedRecord(&size, 1, 1), nullptr);
    EXPECT_EQ(size, 26064);
    // A refused request also sets the size to 0, overwriting the 26064 from the call before.
    EXPECT_EQ(SAVE_GetFixedRecord(&size, 2, 0), nullptr);
    EXPECT_EQ(size, 0);
}
