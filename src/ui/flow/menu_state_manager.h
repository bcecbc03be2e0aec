// The menu-state manager: the state machine of the front end's and the
// game's menus. It holds one state object per menu id (0 to 53), the current,
// pending and previous id and a back history of 32 ids. Requests only set the
// pending id; the switch runs in Update (the front-end systems step and the
// frame update call it once a frame), except that a request made while no
// state is current is applied at once. A state may refuse to be left: it then
// stays current and the history is trimmed back to it. One global instance,
// made once by the global-data set-up. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/flow/menu_states.h"

class UiMenuStateManager {
public:
    static constexpr int32_t kMaxStateId = kUiMenuMaxId;
    static constexpr int32_t kHistorySize = 32;
    // The pending id that closes the current state, leaving none current.
    static constexpr int32_t kCloseRequest = 254;

    UiMenuStateManager();
    UiMenuStateManager(const UiMenuStateManager&) = delete;
    UiMenuStateManager& operator=(const UiMenuStateManager&) = delete;

    // Makes a fresh state object for every id: its class from the id table,
    // the base state for the ids without one.
    void BuildStates();
    // RequestStateEx with the history recorded.
    bool RequestState(int32_t id);
    // False (nothing changed) for an id outside 0-53. A request for the
    // current or the pending id changes nothing. Otherwise the id becomes
    // pending and, with `record` and a target that keeps history, enters the
    // first empty history slot (a full history stays as it is); while no
    // state is current the switch happens at once. True in both cases.
    bool RequestStateEx(int32_t id, bool record);
    // The switch to the pending id: the current state is asked to leave, the
    // new one entered. False when nothing is pending, the pending id is the
    // current one, or the current state refused (the request is dropped and
    // history entries recorded after the refusing state go).
    bool ApplyPending();
    // ApplyPending, then the current state's Update.
    void Update();
    // Goes back one history step (slot 0 alone is no step back).
    void Back();
    void RequestClose() { m_pending = kCloseRequest; }
    void ClearHistory();
    // Null for -1 and for ids outside 0-53.
    UiMenuStateBase* GetState(int32_t id) const;

    int32_t CurrentState() const { return m_current; }
    int32_t PendingState() const { return m_pending; }
    int32_t PreviousState() const { return m_previous; }
    int32_t HistoryAt(int32_t slot) const {
        return slot >= 0 && slot < kHistorySize ? m_history[slot] : -1;
    }
    bool Built() const { return m_built != 0; }
    static bool IsCreated();
    // Puts another state object in an id's place (tests); ids outside 0-53
    // and null are ignored.
    void ReplaceState(int32_t id, std::unique_ptr<UiMenuStateBase> state);

private:
    void TrimHistoryTo(int32_t id);

    uint8_t m_built = 1;
    std::unique_ptr<UiMenuStateBase> m_states[kUiMenuCount];
    UiMenuId m_history[kHistorySize];
    UiMenuId m_current = -1;
    UiMenuId m_pending = -1;
    UiMenuId m_previous = -1;
};

// Makes the manager once (a later call does nothing) and lets the session's
// packets reach it (NET_SetSessionMenuHooks).
void CreateUiMenuStateManager();
// Null before creation and after destruction.
UiMenuStateManager* GetUiMenuStateManager();
void DestroyUiMenuStateManager();
