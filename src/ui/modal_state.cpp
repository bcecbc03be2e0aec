/*
 * Runs the modal dialog as a small state machine on one static block. A request moves it from idle
 * to requested and hands the text to the installed handler; a later state change marks it open or
 * carries the answer, which runs one of two callbacks and leaves the dialog idle. The callbacks
 * are installed by a call of their own, apart from the request.
 */
#include "ui/modal_state.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace {
ModalStateBlock s_block;
ModalDialogShowHandler s_showHandler = nullptr;
}  // namespace

ModalStateBlock& GetModalState() { return s_block; }

void ModalDialog_SetCallbacks(ModalDialogCallback confirm, void* confirmContext, ModalDialogCallback cancel,
                              void* cancelContext) {
    s_block.confirm = confirm;
    s_block.confirmContext = confirmContext;
    s_block.cancel = cancel;
    s_block.cancelContext = cancelContext;
}

void ModalDialog_SetState(int32_t state) {
    if (state != kModalDialogIdle && state != kModalDialogOpen && state != kModalDialogDeclined &&
        state != kModalDialogConfirm && state != kModalDialogCancelled)
        return;
    s_block.dialogMode = state;
    if (state != 4 && state != 5 && state != 6) return;
    // The callbacks are cleared before they run: one may ask for a new dialog.
    const ModalDialogCallback call = state == kModalDialogConfirm ? s_block.confirm : s_block.cancel;
    void* const context = state == kModalDialogConfirm ? s_block.confirmContext : s_block.cancelContext;
    ModalDialog_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    // Idle is set before the call as well, so a callback can make a request that is accepted; set
    // afterwards, it would overwrite that request's state.
    s_block.dialogMode = kModalDialogIdle;
    if (call) call(context);
}

void ResetModalState() {
    // The count is the block's own word; records past the block do not exist.
    const int32_t n = s_block.recordCount < kModalStateRecordCapacity ? s_block.recordCount : kModalStateRecordCapacity;
    for (int32_t i = 0; i < n; ++i) {
        if (s_block.records[i].buffer) qel::GetDefaultAllocator()->Free(s_block.records[i].buffer);
        // With the pointer null and the count -1 below, a second reset frees nothing twice.
        s_block.records[i].buffer = nullptr;
    }
    // 0 is not kModalDialogIdle (1), so requests are refused from here until ModalDialog_SetState
    // changes the mode.
    s_block.dialogMode = 0;
    ModalDialog_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    s_block.flags = 0;
    s_block.lastLoadState = 1;
    s_block.recordCount = -1;
    delete s_block.object;
    s_block.object = nullptr;
}

bool ModalDialog_Request(int32_t kind, const char* text) {
    if (s_block.dialogMode != kModalDialogIdle) return false;
    s_block.requestKind = kind;
    const char* from = text != nullptr ? text : "";
    std::strncpy(s_block.text, from, sizeof s_block.text - 1);
    s_block.text[sizeof s_block.text - 1] = '\0';
    s_block.dialogMode = kModalDialogRequested;
    // Called once the state is 2, so a handler that opens the dialog at once leaves it at 3.
    if (s_showHandler != nullptr) s_showHandler(s_block.text);
    return true;
}

void ModalDialog_SetShowHandler(ModalDialogShowHandler handler) { s_showHandler = handler; }
ModalDialogShowHandler ModalDialog_GetShowHandler() { return s_showHandler; }
