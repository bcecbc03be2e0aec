// The list of players: the one `PlayerManager`, which keeps the players in
// creation order, and the respawn record a new player starts from. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/player_respawn.h"

class Player;
struct Instance;
class InstanceNetworkController;

// The respawn record a new player starts from: the stored record kept for
// the progress mode (`modeWord` non-zero: the second) when valid, else the
// other one when valid, else the level's name and 0. A record is valid when
// it names a unit.
PlayerRespawnRecord PLAYER_ChooseRespawnRecord(const PlayerRespawnRecord* stored, uint32_t modeWord,
                                               const char* levelName);

class PlayerManager {
public:
    static constexpr int32_t kMaxPlayers = 2;
    virtual ~PlayerManager();
    // Creates the manager (once) with no players; returns it (null when it
    // cannot be allocated).
    static PlayerManager* Create();
    static void Destroy();
    // Null before Create.
    static PlayerManager* Get();

    // A new player for `instance`, kept in its extra block (made when
    // missing) and appended to the list; null when it cannot be allocated.
    Player* AddPlayer(Instance* instance, int32_t arg);
    // Destroys the first player of `instance` and closes the gap; nothing
    // when it has none.
    void RemovePlayer(Instance* instance);
    // The player at an index of the list; null at or past its count or
    // without a manager.
    static Player* GetPlayer(int32_t index);
    // The players the manager holds.
    static int32_t GetPlayerCount();
    // 2 during a co-op session, else the local player count (0 without a
    // manager).
    static int32_t GetSessionPlayerCount();
    // The mean position of the players' instances; zero without any.
    static qel::Vector3 GetAveragePlayerPosition();
    // The players' common motion of the frame: each instance's displacement
    // (its current matrix's position row less its previous one's), in player
    // order, the first that is not zero the reference; zero when a later one
    // is zero or its direction's dot product with the reference's is not
    // above `cosine`, else the sum over the player count. A vector counts as
    // zero with each component within 2^-14 of 0.
    static qel::Vector3 GetCommonMotion(float cosine);
    // The longest vector between two player instances (zero with fewer).
    static qel::Vector3 GetLargestSeparation();
    // The network controller of the first player whose instance has one,
    // when it is locally controlled; null otherwise.
    static InstanceNetworkController* FindPlayerController();
    // The list position of a player; -1 when absent.
    static int32_t IndexOf(const Player* player);
    // The number of local players the game is set up for (game flow).
    void SetLocalPlayerCount(int32_t count);
    uint8_t LocalPlayerCount() const { return m_localPlayerCount; }
    // Raised when a level starts; the level completion refills the players'
    // pools once and drops it. Kept without a manager too.
    static void SetNewLevel(bool on);
    static bool IsNewLevel();
    // Set by a player's knock-down: a death is under way.
    void SetDeathFlag(bool on) { m_deathFlag = on; }
    bool DeathFlag() const { return m_deathFlag; }
    // Set while the players of a level being loaded have not been put in
    // their places yet (from the manager's start and each level start);
    // cleared when the loading display closes.
    uint8_t playersNotPlaced = 1;
    // Set when the main menu is entered: the players are at the menus.
    uint8_t menuByte = 0;

private:
    bool m_deathFlag = false;
    qel::DynArray<Player*> m_players{qel::kMemTagContainer};
    uint8_t m_localPlayerCount = 0;
};

// The player's list position (-1 when absent or null) passed through the
// session's index resolution.
int32_t PLAYER_GetResolvedIndex(const Player* player);
