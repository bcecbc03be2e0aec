// The modal dialog and loading state block: the modal dialog's state and
// callbacks (the save and storage code asks, the UI shows and answers), the
// loading state last seen by PollPendingLevelLoad, and the records of the
// dialog requests, each with a default-allocator buffer. The dialogs answer
// it from the screens, so it sits with them; the frame and the shell keep
// calling it. Main thread only.
#pragma once
#include <cstdint>

// Modal dialog states.
constexpr int32_t kModalDialogIdle = 1;
constexpr int32_t kModalDialogRequested = 2;
constexpr int32_t kModalDialogOpen = 3;
constexpr int32_t kModalDialogDeclined = 4;
constexpr int32_t kModalDialogConfirm = 5;
constexpr int32_t kModalDialogCancelled = 6;
// The text of a request is kept up to this many bytes (cut, terminated).
constexpr int32_t kModalDialogTextCapacity = 512;

constexpr int32_t kModalStateRecordCapacity = 4;

struct ModalStateRecord {
    void* buffer = nullptr;
};

// Something the block holds on to and deletes at shutdown.
class ModalStateObject {
public:
    virtual ~ModalStateObject() = default;
};

using ModalDialogCallback = void (*)(void* context);

struct ModalStateBlock {
    int32_t dialogMode = kModalDialogIdle;
    ModalDialogCallback confirm = nullptr;   // the result words: what an answer calls
    void* confirmContext = nullptr;
    ModalDialogCallback cancel = nullptr;
    void* cancelContext = nullptr;
    uint32_t flags = 0;
    int32_t lastLoadState = 1;
    int32_t recordCount = -1;                // -1: none
    ModalStateRecord records[kModalStateRecordCapacity];
    ModalStateObject* object = nullptr;
    int32_t requestKind = 0;                 // 1-4: how the request is shown
    char text[kModalDialogTextCapacity] = {};
};

ModalStateBlock& GetModalState();

// 1 and 3 are stored; 5 stores and calls the confirm callback with its context;
// 4 and 6 store and call the cancel callback. After 4, 5 or 6 the dialog is
// idle again and both callbacks are cleared. States come from script natives:
// any other value (2 included, which only a request sets) is ignored.
void ModalDialog_SetState(int32_t state);
// A message request of the save and storage code: accepted only while the
// dialog is idle (false otherwise, nothing changed); records the kind and the
// text (null: empty), makes the state 2 and hands the text to the installed
// UI-side handler (ModalDialog_Show), which may open it. Without a handler
// nothing is shown and the request stays requested.
bool ModalDialog_Request(int32_t kind, const char* text);
// The UI side installs its handler with the menu manager; null removes it.
using ModalDialogShowHandler = void (*)(const char* text);
void ModalDialog_SetShowHandler(ModalDialogShowHandler handler);
ModalDialogShowHandler ModalDialog_GetShowHandler();
// Installs what an answer calls.
void ModalDialog_SetCallbacks(ModalDialogCallback confirm, void* confirmContext, ModalDialogCallback cancel,
                              void* cancelContext);

// Shutdown: frees the buffer of each of the first records-count records, sets
// the dialog mode, its callbacks and flags to 0, the last seen load state to 1
// and the record count to -1, and deletes the object it holds.
void ResetModalState();
