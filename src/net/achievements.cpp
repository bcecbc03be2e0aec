/*
 * Gives achievements to the local Steam user and offers the same to scripts as a native value
 * type. A script call enters at Give, goes to NtAchievement_Give, which may first broadcast a
 * packet, and on to ACHIEVEMENT_GiveAchievement; game code can also enter by index through
 * PCAchievements. Both routes count the attempt and end in Unlock, which talks to the stats
 * interface. The counters and the sound callback are file-wide state without locking.
 */
#include "net/achievements.h"

#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "platform/online/online_hub.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_values.h"

namespace {

// The order is the mapping, since a name is found by position: index 0 is id 2 and index 11 is id
// 13. A missing entry would leave a null name at the end, which Unlock refuses.
constexpr const char* kNames[kAchievementCount] = {
    "ACHIEVEMENT_02", "ACHIEVEMENT_03", "ACHIEVEMENT_04", "ACHIEVEMENT_05", "ACHIEVEMENT_06", "ACHIEVEMENT_07",
    "ACHIEVEMENT_08", "ACHIEVEMENT_09", "ACHIEVEMENT_10", "ACHIEVEMENT_11", "ACHIEVEMENT_12", "ACHIEVEMENT_13"};

// Wider than the table's ids, so a refused id such as 40 still shows up in the counts.
constexpr int32_t kCountedIds = 64;
int32_t s_given[kCountedIds] = {};
void (*s_unlockSound)() = nullptr;
int32_t s_soundsPlayed = 0;

bool LoggedOn() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsLoggedOn();
}

// ---- the script type ----

struct NtAchievement {
    int32_t id = 0;
};

// self is the address of the value, whose first four bytes are the id, so they are copied out
// rather than read as an object. A null self gives id 0, which is counted but unlocks nothing.
void Give(qel::ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void> result) {
    int32_t id = 0;
    if (self != nullptr) std::memcpy(&id, self, sizeof id);
    qel::ResultB(result, NtAchievement_Give(id, qel::ArgI(argc, args, 0)));
}

class NtAchievement_ScriptType : public qel::NativeValueType<NtAchievement> {
public:
    explicit NtAchievement_ScriptType(const qel::NativeTypeRow& row) : NativeValueType(row, {{0, Give}}) {}
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtAchievement{};
        uint32_t word = 0;
        // If the word cannot be read the id stays 0, outside the table, and giving it returns
        // false.
        if (qel::ImageWords(source, &word, 1)) value->id = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

qel::NativeScriptType* MakeAchievementType(const qel::NativeTypeRow& row) { return new NtAchievement_ScriptType(row); }

}  // namespace

const char* ACHIEVEMENT_Name(int32_t index) { return index >= 0 && index < kAchievementCount ? kNames[index] : nullptr; }

bool ACHIEVEMENT_IsShared(int32_t id) { return id == 7 || id == 9 || id == 11 || id == 12; }

namespace {

void Count(int32_t id) {
    if (id >= 0 && id < kCountedIds) ++s_given[id];
}

bool Unlock(int32_t index) {
    const char* name = ACHIEVEMENT_Name(index);
    if (name == nullptr || !LoggedOn()) return false;
    stm::ISteamUserStats* stats = stm::SteamUserStats();
    if (stats == nullptr) return false;
    bool achieved = false;
    // An achievement already held returns before the sound, so giving it repeatedly stays silent
    // and still reports success.
    if (stats->GetAchievement(name, &achieved) && achieved) return true;
    if (s_unlockSound != nullptr) {
        s_unlockSound();
        // Counted when the sound is played, which comes before the achievement is set, so the
        // count also rises when SetAchievement then refuses.
        ++s_soundsPlayed;
    }
    if (!stats->SetAchievement(name)) return false;
    QEL_DPRINTF(g_dcPCAchievements, "unlocked %s\n", name);
    // SetAchievement changes the local stats; StoreStats sends them on to Steam. Its result does
    // not affect the return value.
    stats->StoreStats();
    return true;
}

}  // namespace

bool PCAchievements::UnlockAchievement(int32_t index) {
    Count(index + kAchievementFirstId);
    return Unlock(index);
}

bool ACHIEVEMENT_GiveAchievement(Instance*, int32_t id) {
    // Counting comes before the range test, so refused ids are included. Id 9 passes and becomes
    // index 7, "ACHIEVEMENT_09".
    Count(id);
    // The id may come from a script or a partner's packet: only the table's
    // ids are looked up.
    if (id < kAchievementFirstId || id > kAchievementLastId) return false;
    return Unlock(id - kAchievementFirstId);
}

int32_t ACHIEVEMENT_TimesGiven(int32_t id) { return id >= 0 && id < kCountedIds ? s_given[id] : 0; }
void ACHIEVEMENT_ResetCounts() {
    for (int32_t& count : s_given) count = 0;
    s_soundsPlayed = 0;
}

void ACHIEVEMENT_SetUnlockSound(void (*play)()) { s_unlockSound = play; }
int32_t ACHIEVEMENT_UnlockSoundsPlayed() { return s_soundsPlayed; }

bool NtAchievement_Give(int32_t id, int32_t player) {
    if (ACHIEVEMENT_IsShared(id)) {
        NetworkManagerPC* net = GetNetworkManager();
        const NetPlayerListHooks& players = NET_PlayerListHooks();
        Instance* instance = players.instance != nullptr ? players.instance(player) : nullptr;
        const InstanceNetworkController* controller = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
        // The broadcast does not depend on the local outcome: the partner is told even if this
        // user is logged off or already holds the achievement. Without a player hook, instance or
        // controller there is no network id to send, and the local unlock still goes ahead.
        if (net != nullptr && controller != nullptr) net->BroadcastPacket(AchievementPacket(controller->networkId, id));
    }
    return ACHIEVEMENT_GiveAchievement(nullptr, id);
}

void ACHIEVEMENT_RegisterScriptClass() { qel::RegisterNativeClassFactory("NtAchievement", &MakeAchievementType); }
