// The twelve achievements, unlocked through the online layer's user stats.
// Game code and scripts give them by the game's id (2-13); the online name is
// the table entry at id - 2 ("ACHIEVEMENT_02" ... "ACHIEVEMENT_13"). Ids 7, 9,
// 11 and 12 are shared in co-op: the script native that gives one also tells
// the partner, whose machine unlocks it for its own user. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

constexpr int32_t kAchievementFirstId = 2;
constexpr int32_t kAchievementLastId = 13;
constexpr int32_t kAchievementCount = kAchievementLastId - kAchievementFirstId + 1;

// The online name of achievement index 0-11; null outside.
const char* ACHIEVEMENT_Name(int32_t index);
// Ids 7, 9, 11 and 12.
bool ACHIEVEMENT_IsShared(int32_t id);

class PCAchievements {
public:
    // Unlocks index 0-11 for the local user: false when not logged on, for an
    // index outside the table or when the unlock fails; true, and nothing
    // else, when the user already holds it; otherwise plays the unlock sound,
    // sets the achievement and stores the stats.
    static bool UnlockAchievement(int32_t index);
};

// Unlocks id - 2 for the local user (the player is not used): ids outside
// 2-13, a script value or a partner's packet, give false. Each call, and
// each UnlockAchievement, is counted by id (index + 2):
// ACHIEVEMENT_TimesGiven.
bool ACHIEVEMENT_GiveAchievement(Instance* player, int32_t id);
int32_t ACHIEVEMENT_TimesGiven(int32_t id);
void ACHIEVEMENT_ResetCounts();

// The unlock sound (a sound owner of the global sound table's entry 1, let go
// at once), installed by the sound side; none: silent.
void ACHIEVEMENT_SetUnlockSound(void (*play)());
// Unlock sounds played (tests and the trace).
int32_t ACHIEVEMENT_UnlockSoundsPlayed();

// Binds the script type "achievement" (NtAchievement): native 0 Give (int
// player index) -> bool. Call before the script manager is made.
void ACHIEVEMENT_RegisterScriptClass();
// NtAchievement::Give for an id: a shared id is first broadcast to the
// partner as AchievementPacket {the player instance's network id, the id}
// when there is a network manager and the player's instance has a network
// controller; then the id is given here.
bool NtAchievement_Give(int32_t id, int32_t player);
