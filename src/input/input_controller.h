// The per-player view of input: each frame a controller drains its device's
// events into button and axis records, holds back sudden stick jumps, and lets
// its action map turn the values into action states. Gameplay, menus and
// scripts read the controllers, never the devices. There are two, player 1's
// and player 2's, made by input initialisation. Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "input/binding_table.h"

class InputActionMap;
class InputDevice;
struct InputActionRecord;

// A button is down at a value of at least 0.5. Transition codes: 8 up, 0x14
// went down, 4 held, 0x28 went up.
inline constexpr float kInputButtonDownValue = 0.5f;
inline constexpr int32_t kButtonUp = 8;
inline constexpr int32_t kButtonWentDown = 0x14;
inline constexpr int32_t kButtonHeld = 4;
inline constexpr int32_t kButtonWentUp = 0x28;

inline constexpr int32_t kInputEventBatch = 512;

struct InputButtonRecord {
    float value;
    float previous;
    float savedValue[2];
    float savedPrevious[2];
    uint32_t sources;  // OR of the sources of the events of the last update
};
static_assert(sizeof(InputButtonRecord) == 28);

struct InputAxisRecord {
    float value;
    float previous;
    float lastSample;  // the value read at the end of the last update
    float jumpLimit;   // largest movement per 1/30 s; the largest float: none
    float savedValue[2];
    float savedPrevious[2];
    float savedLastSample[2];
    float savedJumpLimit[2];
    uint32_t sources;
};
static_assert(sizeof(InputAxisRecord) == 52);

class InputController {
public:
    // Over `device` (not owned; null: 16 buttons, 4 axes and no events). The
    // records come from the engine allocator; then Reset.
    explicit InputController(InputDevice* device);
    ~InputController();
    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    // Values and last samples 0, no jump limit, the action map reset, the next
    // poll forced. Saved slots and sources stay.
    void Reset();
    // The per-frame step: frame time, events in batches of 512, jump filter,
    // action map. Without a device only the forced flag is cleared.
    void Update();
    // The transition code of button i (the caller keeps i below buttonCount).
    int32_t GetButtonTransition(uint32_t i) const;
    float GetAxisValue(uint32_t i) const { return axes[i].value; }
    // Some button's transition code shares a bit with mask.
    bool AnyButtonInState(uint32_t mask) const;
    // The first such button, in index order: true with its index in *button
    // (when given), false when none is.
    bool FindButtonInState(uint32_t mask, uint32_t* button = nullptr) const;
    // The same over the buttons touched by one of the sources.
    bool AnyButtonFromSourcesInState(uint32_t mask, uint32_t sourceMask) const;
    void SetAxisJumpLimit(uint32_t axis, float limit) { axes[axis].jumpLimit = limit; }
    // The dead zone of the two stick axes 0 and 1 (0: the device's own);
    // other axes are ignored.
    void SetAxisDeadZone(uint32_t axis, float zone) {
        if (axis < 2) deadZone[axis] = zone;
    }
    float GetAxisDeadZone(uint32_t axis) const { return axis < 2 ? deadZone[axis] : 0.0f; }
    // Replaces the action map by one over `table` for player 0 or 1 (another
    // player builds none).
    void SetBindingTable(BindingTableHeader* table, int32_t player);
    // Groups 0-21 on, then 18 off.
    void EnableActionGroups();
    // Slot 0 or 1; other slots do nothing.
    void SaveState(int32_t slot);
    // The action map's times move forward by lastTick - savedTick[slot]; the
    // next poll is forced.
    void RestoreState(int32_t slot);

    uint32_t buttonCount;
    uint32_t axisCount;
    InputDevice* device;
    bool flushed = true;
    InputButtonRecord* buttons;
    InputAxisRecord* axes;
    float deadZone[2] = {0.0f, 0.0f};
    InputActionMap* actionMap = nullptr;
    uint32_t lastTick = 0;
    uint32_t savedTick[2] = {0, 0};
    // The frame count of the last update (1.0 = 1/30 s), for the jump filter
    // and the trace.
    float frames = 0.0f;

private:
    void ReadEvents();
    void FilterJumps();
    void Trace() const;
};

// Player 1's controller, then player 2's; null before input starts.
extern InputController* gInputControllers[2];
// Set by input initialisation, cleared at shutdown.
extern bool gInputEnabled;
// Saved input states (0-2): the slot the next pause saves into.
extern int32_t gInputStateDepth;

// Updates both controllers while input is enabled; returns 0.
int INPUT_UpdateAllControllers();
// Depth 0 and both controllers reset.
void INPUT_ClearAllControllers();
// INPUT_ClearAllControllers, the player code's input switch on (a hook the
// player code installs), then one update.
void InputFlushControllers();
void INPUT_SetPlayerInputAllowedHook(void (*allow)());
// The player's controller has a device that is available.
bool INPUT_IsControllerActive(int32_t player);
// Rebuilds both players' action maps from binding table n (depth 0, both
// controllers reset). A number at or past the table count is refused and the
// current maps stay; false then.
bool INPUT_SelectBindingTable(int32_t n);
bool INPUT_IsInitialised();
// Stick 1 reads axes 8 and 9, stick 2 axes 2 and 3: pushed past radius and,
// unless threshold is 0, with x beyond |threshold| (a threshold above 1: never).
bool INPUT_IsStickPushed(int32_t player, int32_t stick, float radius, float threshold);

// The binding tables the maps are built from, handed over by the owner of the
// general data bank: `count` references, which must stay valid while input
// runs (null, 0: none). The bank's check has put every table's entries and
// conditions inside the bank.
void INPUT_SetBindingTables(const qel::Ref32<BindingTableHeader>* tables, uint32_t count);
// Table n, or null outside the count.
BindingTableHeader* INPUT_GetBindingTable(int32_t n);
// The table number of the maps built last (0 until one is selected).
int32_t INPUT_GetSelectedBindingTable();
// Both players' maps from table n, with a diagnostic naming a table that did
// not fit; used by start-up and INPUT_SelectBindingTable.
void INPUT_BuildActionMaps(int32_t n);

// Player p's action record of `action` (0-255); null without a map or outside.
InputActionRecord* INPUT_GetActionRecord(int32_t player, int32_t action);
