// The error display: a queue of error and notice dialogs that the save
// system, the network and the menus report. One is shown at a time, in the
// confirmation dialog (kind 1) or the yes/no dialog (kind 2), once the game
// is where the record may show (its condition flags) and no hold-off runs;
// the dialog goes to the player it concerns, and the record's callback hears
// the dismissal. One global, made once by the global-data set-up. Main thread
// only.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "data/objects/online_data_bank.h"
#include "net/network_manager.h"

// Condition flags of a record (0: at any time).
constexpr uint32_t kErrorShowInFrontEnd = 1;   // game flow 7 or 11
constexpr uint32_t kErrorShowInMainMenu = 2;   // current menu 2
constexpr uint32_t kErrorShowWhilePlaying = 4; // game flow 1

// The text ids of the online errors: the online data bank's (all 0, the
// missing-text entry, while no bank holds them).
using OnlineErrorTexts = OnlineDataBankTextIds;
const OnlineErrorTexts& ErrorDisplay_OnlineTexts();

class ErrorDisplayManager {
public:
    // Called with the record's player, and for a yes/no record the answer.
    using Dismissed = std::function<void(int32_t player, bool answer)>;
    struct Record {
        int32_t player = -1;   // negative: any player
        int32_t kind = 1;      // 1 confirmation dialog, 2 yes/no dialog
        int32_t textId = 0;
        uint32_t flags = 0;
        Dismissed dismissed;
    };

    explicit ErrorDisplayManager(int32_t saveHandle) : saveHandle(saveHandle) {}

    // Queues a confirmation (kind 1) or a yes/no (kind 2) error.
    void ShowError(int32_t player, int32_t textId, Dismissed dismissed, uint32_t flags);
    void ShowYesNoError(int32_t player, int32_t textId, Dismissed answered, uint32_t flags);
    // The record on show with that text and player (negative: any) is closed
    // and freed and the pads' flags restored; then every queued record with
    // that text and player goes. Nothing of either: nothing happens.
    void CancelError(int32_t textId, int32_t player);
    // Closes and frees the record on show (its callback is not called) and
    // restores the pads' flags; with `clearQueue` every queued record goes too.
    void DismissCurrent(bool clearQueue);
    // Once a frame (seconds; `frontEnd` from the front end's systems step):
    // waits for fade channel 1 and the hold-off, then shows the first queued
    // record whose conditions hold.
    void Update(float seconds, bool frontEnd);
    // No error is shown for this many seconds.
    void SetHoldOffTime(float seconds) { holdOff = seconds; }
    float HoldOffTime() const { return holdOff; }

    // The dialog on show answered (the dialogs' callbacks).
    void OnConfirmDismissed();
    void OnYesNoAnswered(bool answer);

    // The game flow's and the session's forms.
    void DismissDialog() { DismissCurrent(false); }
    void ClearQueue() { m_queue.clear(); }
    // The session-lost error (any player, shown at any time); the reason is
    // kept while it waits or shows.
    void ShowSessionLost(int32_t reason);
    void QueueOnlineNotice(OnlineNotice notice, void (*closed)());
    void QueueOnlineQuestion(OnlineNotice notice, void (*answer)(bool));
    void CancelOnlineNotice(OnlineNotice notice);

    const Record* Current() const { return m_current.get(); }
    const std::list<Record>& Queue() const { return m_queue; }
    int32_t QueuedCount() const { return static_cast<int32_t>(m_queue.size()); }

    int32_t saveHandle;
    float holdOff = 0.0f;
    int32_t sessionLostReason = 0;
    uint8_t enabled = 1;
    // The pads' flags before a record took them: bit n for pad n; 255 none.
    uint8_t savedControl = 255;
    uint8_t savedInput = 255;

private:
    void Show(Record record);
    void CloseShownDialog();
    void RestorePads();
    void FinishCurrent();

    std::list<Record> m_queue;
    std::unique_ptr<Record> m_current;
};
ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle);
ErrorDisplayManager* GetErrorDisplayManager();
void DestroyErrorDisplayManager();

// The text id an online notice shows.
int32_t ErrorDisplay_NoticeText(OnlineNotice notice);
