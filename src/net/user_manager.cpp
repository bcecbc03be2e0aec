/*
 * Maps pads and user indices to player slots, and owns the one UserManagerPC instance. The lookups
 * read the game's players through hooks installed at run time; until then there are no players and
 * slot n plays pad n. Several of them take a different path when the network manager reports an
 * online session. Create, Get and Release share g_users and g_released, so after a release Get
 * returns null until Create runs again.
 */
#include "net/user_manager.h"

#include <memory>

#include "net/network_manager.h"
#include "net/network_player.h"

namespace {

std::unique_ptr<UserManagerPC> g_users;
// Tells a released manager from one not made yet: both leave g_users empty, but GetUserManager
// makes an instance only in the second case.
bool g_released = false;
NetPlayerListHooks g_playerHooks;
int32_t (*g_padOfSlot)(int32_t) = nullptr;

bool InOnlineSession() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession();
}

int32_t PlayerCount() { return g_playerHooks.count != nullptr ? g_playerHooks.count() : 0; }
int32_t PlayerUserIndex(int32_t player) {
    return g_playerHooks.userIndex != nullptr ? g_playerHooks.userIndex(player) : -1;
}

}  // namespace

void UserManager::MainUserIdSet(int32_t) { m_mainUser = 0; }

void UserManager::SetUp(int32_t value, uint8_t configuration) {
    m_value = value;
    m_configuration = configuration;
    for (int32_t pad = 0; pad < kMaxPads; ++pad) {
        m_pads[pad] = UserPadEntry{};
        m_pads[pad].userIndex = static_cast<uint8_t>(pad);
        m_pads[pad].state = kStateSetUp;
    }
    m_setUpCount = kMaxPads;
}

// One user on this platform: its entries need nothing per frame.
void UserManagerPC::Update() {}

void UserManagerPC::SetPadEntryFlags(uint8_t value) {
    for (UserPadEntry& entry : m_pads) entry.flags[0] = value;
}

bool UserManagerPC::HasLocalPlayer(int32_t* outIndex, int32_t index) const {
    const int32_t count = PlayerCount();
    for (int32_t player = 0; player < count; ++player) {
        // A negative index never matches, so a player whose user index is -1 (none) is not taken
        // for a hit.
        if (PlayerUserIndex(player) != index || index < 0) continue;
        if (outIndex != nullptr) *outIndex = player;
        return true;
    }
    return false;
}

int32_t UserManagerPC::PadToPlayerSlot(int32_t pad) {
    // Counting down makes the highest slot win when two slots report the same pad;
    // UserToPlayerSlot counts up, so there the lowest wins.
    for (int32_t slot = 3; slot >= 0; --slot)
        if (NET_PlayerPadIndex(slot) == pad) return slot;
    return -1;
}

int32_t UserManagerPC::ControllerToPlayerSlot(int32_t pad) const {
    int32_t player = -1;
    // What goes on is the position in the player list, not the pad. Online, with the first local
    // network player in character slot 1, position 0 gives slot 1 and any other gives 0.
    if (HasLocalPlayer(&player, pad)) return UserToPlayerSlot(player);
    if (const NetworkManagerPC* net = GetNetworkManager(); net != nullptr && net->IsInOnlineSession()) {
        if (!net->IsInLobby() && !net->IsInOnlineSession()) return -1;
        const int32_t count = PlayerCount() < 4 ? PlayerCount() : 4;
        for (int32_t p = 0; p < count; ++p)
            if (PlayerUserIndex(p) == pad) return p;
        return -1;
    }
    return PadToPlayerSlot(pad);
}

int32_t UserManagerPC::UserToPlayerSlot(int32_t index) const {
    if (const NetworkManagerPC* net = GetNetworkManager(); net != nullptr && net->IsInOnlineSession()) {
        const NetworkPlayer* local = net->GetLocalPlayer(0);
        if (local != nullptr && local->GetCharacterSlot() == 1) return index == 0 ? 1 : 0;
        return index;
    }
    int32_t player = -1;
    if (!HasLocalPlayer(&player, index)) return index;
    for (int32_t slot = 0; slot < 4; ++slot)
        if (NET_PlayerPadIndex(slot) == index) return slot;
    return index;
}

int32_t UserManagerPC::PlayerSlotForUser(int32_t index) const {
    int32_t player = -1;
    if (HasLocalPlayer(&player, index)) return player;
    if (InOnlineSession()) return -1;
    return ControllerToPlayerSlot(index);
}

void UserManagerPC::SetLocalUser(int32_t pad, int32_t user) {
    if (pad < 0 || pad >= kMaxPads) return;
    if (user < 0) {
        // The links point into m_pads, so they are dropped along with the entry's user; otherwise
        // a local user would still lead to a pad that has none.
        for (UserPadEntry*& local : m_localUsers)
            if (local == &m_pads[pad]) local = nullptr;
        m_pads[pad].userIndex = kNoUser;
        return;
    }
    // Capped at 254 because 255 means no user and the field is one byte: 300 is stored as 254,
    // where a bare cast would give 44.
    m_pads[pad].userIndex = static_cast<uint8_t>(user > 254 ? 254 : user);
    if (user < 2) m_localUsers[user] = &m_pads[pad];
}

bool UserManagerPC::AssignPads(int32_t category, int32_t menuId) {
    m_assignCategory = category;
    m_assignMenu = menuId;
    for (int32_t pad = 0; pad < kMaxPads; ++pad) {
        m_pads[pad].flags[0] = m_pads[pad].flags[1] = m_pads[pad].flags[2] = 0;
        // Only pads that went through SetUp get their own number back; the others stay at kNoUser.
        // The m_localUsers links are left as they are.
        m_pads[pad].userIndex = m_pads[pad].state == kStateSetUp ? static_cast<uint8_t>(pad) : kNoUser;
    }
    return true;
}

bool UserManagerPC::FirstRemotePlayerIsHost() const {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession() && !net->IsHost() && net->HasPartner();
}

UserManagerPC* CreateUserManager() {
    if (g_released || !g_users) {
        g_users = std::make_unique<UserManagerPC>();
        g_released = false;
        g_users->SetUp(-1, 0);
    } else if (g_users->SetUpCount() == 0) {
        // An instance first made by GetUserManager has a set-up count of 0 and is set up here.
        // Afterwards the count is 4, so later calls leave the pad entries alone.
        g_users->SetUp(-1, 0);
    }
    return g_users.get();
}

UserManagerPC* GetUserManager() {
    if (g_released) return nullptr;
    if (!g_users) g_users = std::make_unique<UserManagerPC>();
    return g_users.get();
}

void ReleaseUserManager() {
    g_users.reset();
    g_released = true;
}

void NET_SetPlayerListHooks(const NetPlayerListHooks& hooks) { g_playerHooks = hooks; }
const NetPlayerListHooks& NET_PlayerListHooks() { return g_playerHooks; }

void NET_SetPlayerPadQuery(int32_t (*padOfSlot)(int32_t slot)) { g_padOfSlot = padOfSlot; }
int32_t NET_PlayerPadIndex(int32_t slot) {
    if (slot < 0 || slot > 3) return -1;
    return g_padOfSlot != nullptr ? g_padOfSlot(slot) : slot;
}
