/*
 * Ties numbered game options to fields of the first live profile, in both directions. A static
 * table gives the option system one routine per option number; a routine turns the float it
 * receives into a stored field, an effect on pads or inventories, or both. ApplyProfileOptions
 * runs the other way: it reads the record it is given, sets the options from it and then refreshes
 * what depends on the profile. The routines look the live profile up on every call, while the
 * reward table is cached until it is reset.
 */
#include "app/profile/profile_options.h"

#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "game/player/player_manager.h"
#include "input/input_devices.h"
#include "instance/record/instance.h"
#include "objects/small/gear_item.h"
#include "data/save/reward_system.h"
#include "sound/sound_system.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"

namespace {

constexpr int32_t kVibrationOption = 16;
constexpr int32_t kShockStrength = 180;
constexpr int32_t kShockDuration = 15;
// The inventory list holding the gear shown on the player.
constexpr int32_t kGearList = 9;

// Null until RecountRewards first obtains a table. The pointer is borrowed and kept across calls,
// so it has to be reset when the table behind it is replaced.
RewardTable* s_rewardTable = nullptr;
int32_t s_playerFeatures[2][3] = {};

uint8_t* Profile() { return SAVE_GetFirstLiveProfile(); }

// 0 for 0 and 1 for anything else, NaN included.
uint8_t Flag(float value) { return value != 0.0f ? 1 : 0; }

// The offset is a template argument because the routine table holds plain function pointers that
// receive only the value; each offset yields its own function. Any nonzero value is stored as 1.
template <uint32_t Offset>
int32_t StoreFlagByte(float value) {
    ProfileStoreU8(Profile(), ProfileField{Offset, 1}, Flag(value));
    return 0;
}

int32_t ApplySubtitleLanguage(float value) {
    ProfileStoreU16(Profile(), profile::kSubtitleLanguage, static_cast<uint16_t>(GameOptionToInt(value)));
    return 0;
}

int32_t ApplyCombatMode(float value) {
    ProfileStoreU8(Profile(), profile::kCombatMode, static_cast<uint8_t>(GameOptionToInt(value)));
    return 0;
}

int32_t ApplyOption34(float value) {
    uint8_t* p = Profile();
    // Option 34 has two 16-bit words in the record, and the selector byte decides which one this
    // write reaches; the other keeps its value.
    const ProfileField word = ProfileLoadU8(p, profile::kOption34Selector) ? profile::kOption34Second
                                                                          : profile::kOption34First;
    ProfileStoreU16(p, word, static_cast<uint16_t>(GameOptionToInt(value)));
    return 0;
}

// Off stops force feedback; on enables it and, on a change, lets every session
// player's pad (pad 0 without a player list) give a short sample rumble.
int32_t ApplyVibration(float value) {
    uint8_t* p = Profile();
    const bool on = Flag(value) != 0;
    uint32_t flags = ProfileLoadU32(p, profile::kFlags);
    flags = on ? (flags | kProfileFlagVibration) : (flags & ~kProfileFlagVibration);
    ProfileStoreU32(p, profile::kFlags, flags);
    PadshockSetEnabled(on);
    // The sample rumble depends on the option still holding its old value while this routine runs.
    // If both are equal, the flag and the enable state have been refreshed but no pad shakes.
    if (!on || value == GetGameOption(kVibrationOption)) return 0;
    if (!PlayerManager::Get()) {
        PadshockStartShock1(0, kShockStrength, kShockDuration);
        return 0;
    }
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i)
        if (Player* player = PlayerManager::GetPlayer(i))
            PadshockStartShock1(player->m_inputSlot, kShockStrength, kShockDuration);
    return 0;
}

int32_t ApplyGearDisplay(float value) {
    // A playing cinematic hides the gear even when the option is on, so the outcome depends on
    // when the routine runs and not just on the value.
    const bool show = value != 0.0f && !Cinematic_IsPlaying(gGT.currentCinematic);
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (!player) continue;
        if (show)
            player->m_inventory->ClearListInstancesFlag200(kGearList);
        else
            player->m_inventory->SetListInstancesFlag200(kGearList, 0);
    }
    return 0;
}

float AsOption(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

void ProfileOptions_RegisterGameOptions() {
    static const GameOptionRoutine kRoutines[] = {
        {11, &ApplySubtitleLanguage},
        {12, &StoreFlagByte<profile::kCameraXInverted.offset>},
        {13, &StoreFlagByte<profile::kCameraYInverted.offset>},
        {14, &StoreFlagByte<profile::kAimXInverted.offset>},
        {15, &StoreFlagByte<profile::kAimYInverted.offset>},
        {16, &ApplyVibration},
        {17, &ApplyCombatMode},
        {34, &ApplyOption34},
        {47, &StoreFlagByte<profile::kOption47.offset>},
        {160, &ApplyGearDisplay},
    };
    RegisterGameOptionRoutines(kRoutines);
}

void ApplyProfileOptions(const uint8_t* p) {
    const bool vibration = ProfileLoadU8(p, profile::kVibration) != 0;
    // Setting the option to 1 beforehand makes the next call pass a value equal to the current
    // one, so ApplyVibration returns before the sample rumble and restoring a profile does not
    // shake the pads.
    if (vibration) SetGameOption(kVibrationOption, 1.0f, false);
    SetGameOption(kVibrationOption, AsOption(vibration), true);
    SetGameOption(kGameOptionGearDisplay, AsOption(ProfileLoadU8(p, profile::kOption160) != 0), true);
    // The cast through int16_t keeps the sign of the stored word: 0xFFFF becomes -1.0, not
    // 65535.0.
    SetGameOption(19, static_cast<float>(static_cast<int16_t>(ProfileLoadU16(p, profile::kControlLayout))), true);
    SetGameOption(34, static_cast<float>(static_cast<int16_t>(ProfileLoadU16(p, profile::kOption34First))), true);
    SetGameOption(47, static_cast<float>(ProfileLoadU8(p, profile::kOption47)), true);
    SetGameOption(68, AsOption(ProfileLoadU8(p, profile::kOption68) != 0), true);
    RecountRewards();
    RefreshMenus();
    SOUND_SetReverb(static_cast<int32_t>(ProfileLoadU32(p, profile::kReverbPreset)),
                    ProfileLoadF32(p, profile::kReverbValue));
}

bool IsCameraXInverted() { return ProfileLoadU8(Profile(), profile::kCameraXInverted) != 0; }
bool IsCameraYInverted() { return ProfileLoadU8(Profile(), profile::kCameraYInverted) != 0; }

void RecountRewards() {
    if (!s_rewardTable) {
        s_rewardTable = RewardSystem_GetTable();
        if (!s_rewardTable) return;
        // The tally runs just once per cached table, when the pointer is first obtained. Later
        // calls only rebuild the counts.
        RewardSystem_TallyRewards(s_rewardTable);
    }
    RewardTable& t = *s_rewardTable;
    if (t.categoryCounts == nullptr) return;
    // Counts are cleared before the category list is checked, so a table without one ends up with
    // zeros and not with stale numbers.
    for (uint32_t c = 0; c < t.categoryCount; ++c) t.categoryCounts[c] = 0;
    if (t.rewardCategories == nullptr) return;
    const uint8_t* p = Profile();
    const uint32_t rewards = t.rewardCount < kProfileRewardCapacity ? t.rewardCount : kProfileRewardCapacity;
    for (uint32_t i = 0; i < rewards; ++i) {
        // Rewards are packed 32 to a word, lowest bit first. Reward 37 is in the word 4 bytes past
        // the start of the field (37 / 32 = 1), at bit 5 (37 % 32).
        const uint32_t word = ProfileLoadU32(p, profile::kRewardBits.offset + 4 * (i / 32));
        if (((word >> (i % 32)) & 1u) == 0) continue;
        const int32_t category = t.rewardCategories[i];
        if (category < 0 || static_cast<uint32_t>(category) >= t.categoryCount) continue;
        ++t.categoryCounts[category];
    }
}

// After this the next RecountRewards fetches the table again and repeats the tally.
void RecountRewards_ResetCache() { s_rewardTable = nullptr; }

void UpdatePlayerRing(Instance* instance) { GEAR_ApplyRingDisplay(instance); }

void SetPlayerFeature(int32_t player, int32_t index, int32_t value) {
    if (player != 0 && player != 1) return;
    // The index folding must match the one in GetPlayerFeature: index 7, for example, writes word
    // 0 and is read back from word 0.
    s_playerFeatures[player][(index == 1 || index == 2) ? index : 0] = value;
}

int32_t GetPlayerFeature(int32_t player, int32_t index) {
    if (player != 0 && player != 1) return 0;
    return s_playerFeatures[player][(index == 1 || index == 2) ? index : 0];
}
