// The player manager and the players' inventories: the least the engine's
// shared services use of them until the player code is built. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/containers/dyn_array.h"
#include "instance/instance_handle.h"
#include "game/player/inventory.h"
#include "game/player/player_ammo.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_score.h"
#include "game/player/player_progress.h"
#include "game/player/player_targeting.h"

struct MarkupItem;

// How a player is attached to a markup item: the item, the attach flag word
// and the attach kind. The movement code that attaches players fills it in.
struct MarkupAttachRecord {
    MarkupItem* item = nullptr;
    uint32_t flags = 0;
    int32_t kind = 0;
};

class PlayerStateControl;
struct SCProperty;
class InputController;

class Player {
public:
    static constexpr uint32_t kControlPlayerLight = 0x800;   // the player's light setting is on
    static constexpr uint32_t kFlagInputLocked = 0x30;       // either bit locks the player out of input
    static constexpr uint8_t kGameModeNoInput = 4;

    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // A state-control property in force: agent 0 or 1 reads that agent (when
    // present and active); agent 2 reads the upper-body agent's value unless
    // the full-body agent's current state forces its properties, or the
    // upper-body agent has no value of its own (absent, or type 44). Null
    // when no agent has it.
    const SCProperty* GetSCProperty(int32_t property, int32_t agent) const;
    // Typed reads of it; false / 0 when absent (found: whether it was present).
    bool GetSCPropertyBool(int32_t property, int32_t agent, bool* found = nullptr) const;
    // The same as a lookup: false with `out` untouched when no agent has a
    // value, else `out` = its truth and true.
    bool GetSCPropertyBool(int32_t property, bool* out, int32_t agent) const;
    int32_t GetSCPropertyInt(int32_t property, int32_t agent, bool* found = nullptr) const;
    float GetSCPropertyFloat(int32_t property, int32_t agent, bool* found = nullptr) const;
    // The player reads input: its input slot is not negative, input is ready,
    // flags 0x30 are clear and the game mode is not 4.
    bool IsInputEnabled() const;
    // The input controller the player reads (its place in the player list:
    // player 1's or player 2's), null when none.
    InputController* GetInputController() const;

    // The player's state control (built by the player's set-up, destroyed at
    // its tear-down or with the player); null when none.
    PlayerStateControl* stateControl = nullptr;
    // Agent-0 state values the conditions read: the locomotion style word
    // and the last fidget's game time (ms).
    uint16_t locomotionStyle = 0;
    uint32_t lastFidgetTime = 0;
    // Idle variations (IDLE_Update): the feature flag, the accumulated idle
    // time, that time when the current entry started, the current and the
    // last started entry, and the types whose condition is waived (bit t - 1).
    bool idleEnabled = true;
    float idleTime = 0.0f;
    float idleStartTime = 0.0f;
    const struct PlayerIdleEntry* idleCurrent = nullptr;
    const struct PlayerIdleEntry* idleLast = nullptr;
    uint32_t idleWaiverMask = 0;
    // The physics-proxy preset last applied (least form: the proxy code reads it).
    int32_t physicsPreset = 0;
    void ApplyPhysicsProxyPreset(int32_t preset) { physicsPreset = preset; }
    // The kind word of the inventory's active gear slot (least form: the gear
    // code sets it).
    int32_t activeGearKind = 0;

    Instance* instance = nullptr;   // the player's character, or null
    // The character placed for this player (null clears it). LiveInstance
    // answers it only while that record still holds it: a character torn
    // down with its unit leaves null (and clears `instance`).
    void SetInstance(Instance* character);
    Instance* LiveInstance();
    qel::Vector3 aimPoint;          // where the player aims, in the world
    int32_t padIndex = 0;
    uint32_t flags = 0;   // 0x208: the inventory's display instances stay hidden; kFlag...
    static constexpr uint32_t kFlagBalanceMarkup = 0x400000;   // held as if on a type-22 item
    uint32_t controlFlags = 0;   // kControl...
    Inventory inventory;
    PlayerScore score;
    LevelResult levelResult;

    // ---- Targeting, ammunition, the linked instance and the item-use state ----
    PlayerTargeting targeting;
    PlayerPointLists pointLists;
    PlayerAmmo ammo;
    qel::InstanceHandle linked;   // the instance the player is linked to
    float pendingAim = 0.0f;      // taken (and cleared) by the next aimed item use
    uint8_t byteFlag = 0;         // written by scripts; the movement code reads it
    float storedHeight = 0.0f;    // the instance's height when a script stored it
    int32_t storedHeightWord = 0;
    // A matrix handed to the player by gameplay code (PLAYER_HandMatrix); the
    // movement code takes it while matrixHanded is set.
    qel::Matrix4 handedMatrix;
    bool matrixHanded = false;
    bool ragdoll = false;         // the player's ragdoll runs
    float stickyBombTimer = 0.0f; // counted down each frame by the sticky bomb gadget, not below 0
    // The meter record: its value, state bits (bit 1 active, bit 4 ready), the limit
    // word taken from its owner's data and the owner instance.
    struct Meter {
        float value = 0.0f;
        uint32_t bits = 0;
        int32_t limit = 0;
        qel::InstanceHandle owner;
    } meter;
    // The camera the player's camera manager runs: its mode (11: the game
    // camera) and how often it was reset.
    struct Camera {
        int32_t mode = 0;
        int32_t resets = 0;
    } camera;

    // Raises an animation event on the player's state control; kept in order
    // until the animation code takes them.
    struct AnimEvent {
        int32_t event, a, b;
    };
    void TriggerAnimEvent(int32_t event, int32_t a, int32_t b) { animEvents.Append(AnimEvent{event, a, b}); }
    qel::DynArray<AnimEvent> animEvents;
    void StartRagdoll() { ragdoll = true; }
    void EndRagdoll() { ragdoll = false; }

    // ---- Carrying, the rope, script flags, abilities and tuning ----
    qel::InstanceHandle carried;      // the instance the player carries
    qel::InstanceHandle held;         // the object the player holds
    int32_t heldMode = 0;             // how it is held
    qel::InstanceHandle previousHeld; // the object held before, once let go
    int32_t previousHeldMode = 0;
    // The motion a carry gives the player; kept while a carry waits to take
    // hold (carryPending, set by the movement code).
    qel::Vector3 carryVector;
    bool carryPending = false;
    int32_t carryIndex = -1;          // negative: held in the hands, not stowed
    qel::InstanceHandle ropeTarget;   // what the rope keeps as its target
    // Two script flag bytes: the movement code reads the second only while
    // the first is set.
    uint8_t scriptFlags[2] = {0, 0};
    uint32_t abilityMask = 0;
    float tuningFloat = 0.0f;         // the player's tuning value scripts set
    float percentFloat = 0.0f;        // the value scripts read as a percentage of the object's
    // The player state control agent's pending action (set by scripts) and
    // its current item list selection.
    int32_t pendingAction = 0;
    static constexpr int32_t kNoItemList = -1;
    int32_t currentItemList = kNoItemList;

    // ---- Markup: the item the player is attached to, the one its targeting
    // picked and the one its movement keeps. Pool items, never freed while
    // the markup manager lives; the manager forgets the references into a
    // unit's records before that unit's markup goes.
    MarkupAttachRecord attach;
    MarkupItem* targetMarkup = nullptr;
    MarkupItem* storedMarkup = nullptr;

    // ---- The pool the player brings to a level ----
    // Units of each pool kind the player's character brings (the character
    // code sets them); a new level fills inventory counter 0 from kind 0.
    static constexpr int32_t kPoolKinds = 4;
    int32_t poolUnits[kPoolKinds] = {};
    // 0 for a kind outside the table.
    int32_t GetPoolUnits(int32_t kind) const { return kind >= 0 && kind < kPoolKinds ? poolUnits[kind] : 0; }

private:
    qel::InstanceHandle m_character;
};

class PlayerManager {
public:
    static constexpr int32_t kMaxPlayers = 2;
    // Creates the manager (once) with no players; returns it.
    static PlayerManager* Create();
    static void Destroy();
    // Null before Create.
    static PlayerManager* Get();
    // The player at an index of the player list; null past its count or
    // without a manager.
    static Player* GetPlayer(int32_t index);
    // The number of players the game is set up for (0 without a manager).
    static int32_t GetSessionPlayerCount();
    // The mean position of the players' instances; zero without any.
    static qel::Vector3 GetAveragePlayerPosition();
    // Sets up `count` players (0-2), player i on pad i.
    void SetSessionPlayerCount(int32_t count);
    // Raised when a level starts; the level completion refills the players'
    // pools once and drops it. Kept without a manager too.
    static void SetNewLevel(bool on);
    static bool IsNewLevel();

private:
    Player m_players[kMaxPlayers];
    int32_t m_count = 0;
};
