/*
 * Turns device events into per-player button and axis records, and those into action states. An
 * update shifts the current values to previous, drains the device, filters stick jumps and then
 * evaluates the action map, so the map sees only filtered values. The free functions work on the
 * two controllers through gInputControllers and on the installed binding tables, from which the
 * action maps are built. Reset and RestoreState set flushed, and the next update passes it to the
 * device as a forced poll. SaveState and RestoreState copy values into and out of two slots held
 * inside the records themselves.
 */
#include "input/input_controller.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "input/input_discovery.h"
#include "core/memory/allocator.h"
#include "core/util/time_util.h"
#include "input/input_action_map.h"
#include "input/input_device.h"

InputController* gInputControllers[2] = {nullptr, nullptr};
bool gInputEnabled = false;
int32_t gInputStateDepth = 0;

namespace {

constexpr uint32_t kNoDeviceButtons = 16;
constexpr uint32_t kNoDeviceAxes = 4;

void (*s_allowPlayerInput)() = nullptr;
// Borrowed from the caller of INPUT_SetBindingTables and never freed here.
const qel::Ref32<BindingTableHeader>* s_tables = nullptr;
uint32_t s_tableCount = 0;
int32_t s_selectedTable = 0;

// Returns zero-filled records, or null both for a count of 0 and for a failed allocation; the
// constructor then sets the count to 0, so loops over the records need no null check.
template <class T>
T* AllocRecords(uint32_t count) {
    if (count == 0) return nullptr;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc);
    if (block != nullptr) std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// The map was built by placement new in an allocator block, so its destructor runs by hand before
// the block is freed. The caller's pointer is nulled through the reference.
void FreeMap(InputActionMap*& map) {
    if (map == nullptr) return;
    map->~InputActionMap();
    qel::GetDefaultAllocator()->Free(map);
    map = nullptr;
}

// A negative count becomes 0 here; a plain cast would turn -1 into 4294967295 records.
uint32_t CountOf(int32_t reported) { return reported > 0 ? static_cast<uint32_t>(reported) : 0; }

bool Down(float value) { return value >= kInputButtonDownValue; }

}  // namespace

// Members initialise in declaration order, and both counts are declared ahead of the record
// pointers, so the allocations see finished counts. Keep that order in the class.
InputController::InputController(InputDevice* inputDevice)
    : buttonCount(inputDevice ? CountOf(inputDevice->GetButtonCount()) : kNoDeviceButtons),
      axisCount(inputDevice ? CountOf(inputDevice->GetAxisCount()) : kNoDeviceAxes),
      device(inputDevice),
      buttons(AllocRecords<InputButtonRecord>(buttonCount)),
      axes(AllocRecords<InputAxisRecord>(axisCount)) {
    // Without records there is nothing to count.
    if (buttons == nullptr) buttonCount = 0;
    if (axes == nullptr) axisCount = 0;
    Reset();
}

InputController::~InputController() {
    FreeMap(actionMap);
    qel::GetDefaultAllocator()->Free(buttons);
    qel::GetDefaultAllocator()->Free(axes);
}

// lastTick stays as it was, so the next update still measures its frame time from the last one,
// and the action map resets its times to that tick.
void InputController::Reset() {
    for (uint32_t i = 0; i < axisCount; ++i) {
        InputAxisRecord& a = axes[i];
        a.value = a.previous = a.lastSample = 0.0f;
        a.jumpLimit = FLT_MAX;
    }
    for (uint32_t i = 0; i < buttonCount; ++i) buttons[i].value = buttons[i].previous = 0.0f;
    if (actionMap != nullptr) actionMap->Reset();
    flushed = true;
}

void InputController::Update() {
    if (device == nullptr) {
        flushed = false;
        Trace();
        return;
    }
    // The unsigned difference stays right when the millisecond counter wraps. A gap of 50 ms gives
    // 50 * 30 / 1000 = 1.5 frames.
    const uint32_t t0 = lastTick;
    lastTick = static_cast<uint32_t>(qel::GetTimeMilliseconds());
    frames = static_cast<float>(lastTick - t0) * 30.0f / 1000.0f;
    // Previous must be taken before events overwrite the values, or no transition would ever show.
    // A button without an event keeps its value and so reads as held or up.
    for (uint32_t i = 0; i < buttonCount; ++i) {
        buttons[i].previous = buttons[i].value;
        buttons[i].sources = 0;
    }
    for (uint32_t i = 0; i < axisCount; ++i) {
        InputAxisRecord& a = axes[i];
        a.previous = a.value;
        // Starts from the last real sample, not the shown value: if the filter held the stick last
        // time and no new event comes, the axis now moves to where the stick really is.
        a.value = a.lastSample;
        a.sources = 0;
    }
    ReadEvents();
    FilterJumps();
    // Edges are cleared before the evaluation sets new ones, so a press bit lasts for one update.
    if (actionMap != nullptr) {
        actionMap->ClearEdges();
        actionMap->Evaluate();
    }
    // Cleared only after ReadEvents, so every batch of a forced update is polled with the flag
    // set.
    flushed = false;
    Trace();
}

void InputController::ReadEvents() {
    InputEvent events[kInputEventBatch];
    int32_t count;
    // A full batch may mean more events are waiting, so polling goes on until one comes back
    // short. A count of 0 or below handles no events and ends the loop.
    do {
        count = device->PollEvents(events, kInputEventBatch, flushed);
        // A device that claims more than the buffer holds gave only the buffer.
        if (count > kInputEventBatch) count = kInputEventBatch;
        for (int32_t i = 0; i < count; ++i) {
            const InputEvent& e = events[i];
            if (e.index < 0) continue;
            const auto index = static_cast<uint32_t>(e.index);
            if (e.kind == kInputEventButton && index < buttonCount) {
                // With several events for one button in an update the last value wins, while the
                // sources add up.
                buttons[index].value = e.value;
                buttons[index].sources |= e.sources;
            } else if (e.kind == kInputEventAxis && index < axisCount) {
                axes[index].value = e.value;
                axes[index].sources |= e.sources;
            }
        }
    } while (count == kInputEventBatch);
}

// A stick that moved further than its limit allows in the time since the last
// update is held at its previous position for this update. The last sample
// takes the new position, so a lasting move shows one update later and a
// one-update spike never.
void InputController::FilterJumps() {
    // Axes are taken as x/y pairs: 0 and 1, 2 and 3, and so on. With an odd count the last axis
    // goes unfiltered. Writing the test as p + 1 < axisCount also keeps a count of 0 from
    // wrapping.
    for (uint32_t p = 0; p + 1 < axisCount; p += 2) {
        InputAxisRecord& ax = axes[p];
        InputAxisRecord& ay = axes[p + 1];
        const float x = ax.value, y = ay.value;
        const float dx = x - ax.lastSample, dy = y - ay.lastSample;
        ax.lastSample = x;
        ay.lastSample = y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The distance runs from the last sample, and exceeding either axis's limit holds both, so
        // the pair stays one position. With limits of 0.5 and 2 frames, a move of 0.8 passes and
        // one of 1.2 is held.
        if (d > ax.jumpLimit * frames || d > ay.jumpLimit * frames) {
            ax.value = ax.previous;
            ay.value = ay.previous;
        }
    }
}

// Going from 0.2 to 0.7 gives 0x14, which contains the held bit 4, and a release gives 0x28, which
// contains the up bit 8. A mask of 4 thus matches new presses too; use 0x10 or 0x20 for the edges
// alone.
int32_t InputController::GetButtonTransition(uint32_t i) const {
    const bool now = Down(buttons[i].value);
    const bool before = Down(buttons[i].previous);
    if (now) return before ? kButtonHeld : kButtonWentDown;
    return before ? kButtonWentUp : kButtonUp;
}

bool InputController::AnyButtonInState(uint32_t mask) const { return FindButtonInState(mask); }

// *button is left untouched when nothing matches.
bool InputController::FindButtonInState(uint32_t mask, uint32_t* button) const {
    for (uint32_t i = 0; i < buttonCount; ++i) {
        if ((static_cast<uint32_t>(GetButtonTransition(i)) & mask) == 0) continue;
        if (button != nullptr) *button = i;
        return true;
    }
    return false;
}

// Sources cover only the last update's events, so a button held down without a new event has none
// and is not found, even with mask 4.
bool InputController::AnyButtonFromSourcesInState(uint32_t mask, uint32_t sourceMask) const {
    for (uint32_t i = 0; i < buttonCount; ++i)
        if ((buttons[i].sources & sourceMask) != 0 && (static_cast<uint32_t>(GetButtonTransition(i)) & mask) != 0)
            return true;
    return false;
}

// The old map goes first because maps of one player share that player's fixed record pools. The
// controller is left without a map when the player is out of range or the allocation fails.
void InputController::SetBindingTable(BindingTableHeader* table, int32_t player) {
    FreeMap(actionMap);
    if (player != 0 && player != 1) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InputActionMap), qel::kMemTagMisc);
    if (block != nullptr) actionMap = new (block) InputActionMap(table, this, player);
}

void InputController::EnableActionGroups() {
    if (actionMap == nullptr) return;
    // Sets bits 0 to 21 (0x3FFFFF) directly and leaves higher groups alone. Group 18 goes through
    // SetActionEnabled so that its actions are released and its entries idled, which clearing the
    // bit would not do.
    actionMap->enabledGroups |= (1u << 22) - 1;
    actionMap->SetActionEnabled(18, false);
}

void InputController::SaveState(int32_t slot) {
    if (slot != 0 && slot != 1) return;
    savedTick[slot] = lastTick;
    if (actionMap != nullptr) actionMap->SaveState(slot);
    for (uint32_t i = 0; i < buttonCount; ++i) {
        InputButtonRecord& b = buttons[i];
        b.savedValue[slot] = b.value;
        b.savedPrevious[slot] = b.previous;
    }
    for (uint32_t i = 0; i < axisCount; ++i) {
        InputAxisRecord& a = axes[i];
        a.savedValue[slot] = a.value;
        a.savedPrevious[slot] = a.previous;
        a.savedLastSample[slot] = a.lastSample;
        a.savedJumpLimit[slot] = a.jumpLimit;
    }
}

void InputController::RestoreState(int32_t slot) {
    if (slot != 0 && slot != 1) return;
    // Shifting keeps ages intact: a hold begun at 800 and saved at tick 1000 is 200 ms old;
    // restored at tick 5000 it begins at 4800 and is still 200 ms old.
    if (actionMap != nullptr) actionMap->RestoreState(slot, lastTick - savedTick[slot]);
    for (uint32_t i = 0; i < buttonCount; ++i) {
        InputButtonRecord& b = buttons[i];
        b.value = b.savedValue[slot];
        b.previous = b.savedPrevious[slot];
    }
    for (uint32_t i = 0; i < axisCount; ++i) {
        InputAxisRecord& a = axes[i];
        a.value = a.savedValue[slot];
        a.previous = a.savedPrevious[slot];
        a.lastSample = a.savedLastSample[slot];
        a.jumpLimit = a.savedJumpLimit[slot];
    }
    flushed = true;
}

void InputController::Trace() const {
    int32_t player = -1;
    for (int32_t p = 0; p < 2; ++p)
        if (gInputControllers[p] == this) player = p;
    // Leaves before any string is built when tracing is off or this controller is not one of the
    // two registered ones.
    if (player < 0 || !qel::TraceEnabled("input")) return;
    std::string pressed;
    uint32_t groups = 0, entries = 0;
    if (actionMap != nullptr) {
        groups = actionMap->enabledGroups;
        entries = actionMap->EntryCount();
        for (int32_t a = 0; a < kInputActionRecords; ++a) {
            if ((actionMap->actions[a].state & kActionPressed) == 0) continue;
            if (!pressed.empty()) pressed += ',';
            pressed += std::to_string(a);
        }
    }
    qel::TracePrint("input", "%d tick %u frames %.4f groups %08x entries %u pressed %s", player, lastTick,
                    static_cast<double>(frames), groups, entries, pressed.empty() ? "-" : pressed.c_str());
}

int INPUT_UpdateAllControllers() {
    if (!gInputEnabled) return 0;
    INPUT_TraceDevices();
    for (InputController* c : gInputControllers)
        if (c != nullptr) c->Update();
    return 0;
}

void INPUT_ClearAllControllers() {
    gInputStateDepth = 0;
    for (InputController* c : gInputControllers)
        if (c != nullptr) c->Reset();
}

void INPUT_SetPlayerInputAllowedHook(void (*allow)()) { s_allowPlayerInput = allow; }

// The reset comes first so the update starts from zeroed values and polls with the forced flag.
// While input is disabled the update does nothing, and the flag waits for the next one.
void InputFlushControllers() {
    INPUT_ClearAllControllers();
    if (s_allowPlayerInput != nullptr) s_allowPlayerInput();
    INPUT_UpdateAllControllers();
}

bool INPUT_IsControllerActive(int32_t player) {
    if (player < 0 || player > 1) return false;
    const InputController* c = gInputControllers[player];
    return c != nullptr && c->device != nullptr && c->device->IsAvailable();
}

// A null pointer or a count of 0 clears both, so a nonzero count guarantees a table array to
// index.
void INPUT_SetBindingTables(const qel::Ref32<BindingTableHeader>* tables, uint32_t count) {
    s_tables = count != 0 ? tables : nullptr;
    s_tableCount = tables != nullptr ? count : 0;
}

BindingTableHeader* INPUT_GetBindingTable(int32_t n) {
    if (n < 0 || static_cast<uint32_t>(n) >= s_tableCount) return nullptr;
    return s_tables[n].Get();
}

int32_t INPUT_GetSelectedBindingTable() { return s_selectedTable; }

// A null table still gives each controller a map, one without entries. Both players get the same
// table, so a cut is reported once.
void INPUT_BuildActionMaps(int32_t n) {
    BindingTableHeader* table = INPUT_GetBindingTable(n);
    bool reported = false;
    for (int32_t p = 0; p < 2; ++p) {
        InputController* c = gInputControllers[p];
        if (c == nullptr) continue;
        c->SetBindingTable(table, p);
        const InputActionMap* map = c->actionMap;
        if (map == nullptr || !map->WasCut() || reported) continue;
        QEL_DPRINTF(g_dcRoot, "Binding table %d does not fit the action map: %u of its %u entries are used\n", n,
                    map->EntryCount(), table != nullptr ? table->entryCount : 0u);
        reported = true;
    }
    s_selectedTable = n;
}

// The table is checked before anything changes, which is what keeps the current maps on refusal.
bool INPUT_SelectBindingTable(int32_t n) {
    if (INPUT_GetBindingTable(n) == nullptr) {
        QEL_DPRINTF(g_dcRoot, "INPUT_SelectBindingTable: there is no binding table %d (%u tables)\n", n,
                    s_tableCount);
        return false;
    }
    INPUT_BuildActionMaps(n);
    INPUT_ClearAllControllers();
    return true;
}

bool INPUT_IsInitialised() { return gInputEnabled; }

bool INPUT_IsStickPushed(int32_t player, int32_t stick, float radius, float threshold) {
    if (player < 0 || player > 1 || gInputControllers[player] == nullptr) return false;
    const InputController& c = *gInputControllers[player];
    uint32_t ax;
    if (stick == 1) ax = 8;
    else if (stick == 2) ax = 2;
    else return false;
    // Stick 1 needs at least 10 axes and stick 2 at least 4, so a controller without a device can
    // answer only for stick 2.
    if (ax + 1 >= c.axisCount) return false;
    const float x = c.GetAxisValue(ax), y = c.GetAxisValue(ax + 1);
    // Compares squares to avoid a root. A stick at (0.3, 0.4) has length 0.5 and counts as pushed
    // for a radius of 0.5, since only shorter lengths fail.
    if (x * x + y * y < radius * radius) return false;
    if (threshold == 0.0f) return true;
    if (threshold < 0.0f) threshold = -threshold;
    if (threshold > 1.0f) return false;
    return x >= threshold || x <= -threshold;
}

InputActionRecord* INPUT_GetActionRecord(int32_t player, int32_t action) {
    if (player < 0 || player > 1 || action < 0 || action >= kInputActionRecords) return nullptr;
    const InputController* c = gInputControllers[player];
    if (c == nullptr || c->actionMap == nullptr) return nullptr;
    return &c->actionMap->actions[action];
}
