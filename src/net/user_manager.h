// The local users and their pads, and which player slot a pad or a user
// index belongs to, locally and in an online session. On this platform there
// is one user (the online layer's), so the manager keeps little state: four
// pad entries, the two local users' entries and the main user. One instance,
// made during game initialisation and updated once per main-loop pass.
// Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// One pad's entry.
struct UserPadEntry {
    uint8_t flags[3] = {0, 0, 0};
    uint8_t userIndex = 255;    // 255: none
    int32_t state = 0;          // 9 once set up
    int32_t spare = 0;
};

class UserManager {
public:
    static constexpr int32_t kMaxPads = 4;
    static constexpr uint8_t kNoUser = 255;
    static constexpr int32_t kStateSetUp = 9;

    virtual ~UserManager() = default;
    // Per frame.
    virtual void Update() {}
    // Stores the main user index (the base stores 0).
    virtual void MainUserIdSet(int32_t index);
    // Numbers the four pad entries 0-3 with state 9 and links each one.
    virtual void SetUp(int32_t value, uint8_t configuration);

    const UserPadEntry& PadEntry(int32_t pad) const { return m_pads[pad < 0 || pad >= kMaxPads ? 0 : pad]; }
    int32_t MainUserIndex() const { return m_mainUser; }
    int32_t SetUpCount() const { return m_setUpCount; }

protected:
    UserPadEntry m_pads[kMaxPads];
    UserPadEntry* m_localUsers[2] = {nullptr, nullptr};
    int32_t m_mainUser = kNoUser;
    int32_t m_value = -1;
    uint8_t m_configuration = 0;
    int32_t m_setUpCount = 0;
};

class UserManagerPC : public UserManager {
public:
    // Visits the two local users' entries; nothing changes on this platform.
    void Update() override;
    void MainUserIdSet(int32_t index) override { m_mainUser = index; }

    // Writes the byte into the first flag byte of each of the four pad entries.
    void SetPadEntryFlags(uint8_t value);
    // True when one of the game's players carries that user index; `outIndex`
    // then holds that player's index in the player list. False without a
    // player list.
    bool HasLocalPlayer(int32_t* outIndex, int32_t index) const;
    // The player slot of a pad (-1: none): the slot of the local player that
    // carries it; in an online session the player whose user index it is;
    // else the player slot playing with that pad, testing slots 3, 2, 1, 0.
    int32_t ControllerToPlayerSlot(int32_t pad) const;
    // The slot of a user index: online, flipped (0 to 1, any other to 0) when
    // the first local network player plays character slot 1; offline, for a
    // user a player carries, the player slot whose pad index it is; else the
    // index itself.
    int32_t UserToPlayerSlot(int32_t index) const;
    // HasLocalPlayer's player index when it holds; else, outside an online
    // session, ControllerToPlayerSlot; in a session -1.
    int32_t PlayerSlotForUser(int32_t index) const;
    // The player slot whose pad index is `pad`, testing slots 3, 2, 1, 0
    // (-1: none).
    static int32_t PadToPlayerSlot(int32_t pad);

    // Links local user 0 or 1 to a pad's entry and gives that entry the
    // user's index (a user of -1 takes the pad's entry back to none).
    void SetLocalUser(int32_t pad, int32_t user);
    // The pad assignment a menu hands a switch to: (category, new menu id);
    // the four pad entries go back to their set-up values. Never refuses on
    // this platform.
    bool AssignPads(int32_t category, int32_t menuId);
    // The byte the menus set when they hand the pads on, and clear on the
    // main menu.
    void SetPadSelection(uint8_t value) { m_padSelection = value; }
    uint8_t PadSelection() const { return m_padSelection; }

    // The first remote player reports itself as the host: in an online
    // session on the joining machine with a partner.
    bool FirstRemotePlayerIsHost() const;
    // The pad that paused the game (-1: none known), told by the pause check
    // outside a co-op session.
    void SetPausingPad(int32_t pad) { m_pausingPad = pad; }
    int32_t PausingPad() const { return m_pausingPad; }
    // The loading display closed (a level is open for play); counted.
    void LoadingDisplayClosed() { ++m_loadingDisplayClosings; }
    int32_t LoadingDisplayClosings() const { return m_loadingDisplayClosings; }
    // The flag byte the UI scripts set.
    void SetFlag(uint8_t value) { m_flag = value; }
    uint8_t Flag() const { return m_flag; }
    // The last pad assignment handed over (category, menu id; -1 before any).
    int32_t LastAssignCategory() const { return m_assignCategory; }
    int32_t LastAssignMenu() const { return m_assignMenu; }

private:
    uint8_t m_flag = 0;
    uint8_t m_padSelection = 0;
    int32_t m_pausingPad = -1;
    int32_t m_loadingDisplayClosings = 0;
    int32_t m_assignCategory = -1;
    int32_t m_assignMenu = -1;
};

// Makes the singleton once and sets it up (later calls return it).
UserManagerPC* CreateUserManager();
// The singleton; one not set up is made at first use by code that runs
// before initialisation. Null after ReleaseUserManager (shutdown).
UserManagerPC* GetUserManager();
void ReleaseUserManager();

// What the user manager reads of the game's players, installed by the
// players' side: the player count, and a player's user index (-1: none) and
// instance. None installed: no players.
struct NetPlayerListHooks {
    int32_t (*count)() = nullptr;
    int32_t (*userIndex)(int32_t player) = nullptr;
    Instance* (*instance)(int32_t player) = nullptr;
};
void NET_SetPlayerListHooks(const NetPlayerListHooks& hooks);
const NetPlayerListHooks& NET_PlayerListHooks();
// Where the user manager reads the pad index of a player slot (0-3; -1:
// none), installed by the players' side; none: slot n plays pad n.
void NET_SetPlayerPadQuery(int32_t (*padOfSlot)(int32_t slot));
int32_t NET_PlayerPadIndex(int32_t slot);
