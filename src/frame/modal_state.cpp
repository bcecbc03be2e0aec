/*
 * Owns the single modal state block and turns a dialog's answer into one callback run: the
 * callbacks are stored first, then state 4, 5 or 6 uses them up, while any other state is just
 * stored.
 */
#include "frame/modal_state.h"

#include "core/memory/allocator.h"

namespace {
ModalStateBlock s_block;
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
    s_block.dialogMode = state;
    if (state != 4 && state != 5 && state != 6) return;
    // The callbacks are cleared before they run: one may ask for a new dialog.
    const ModalDialogCallback call = state == kModalDialogConfirm ? s_block.confirm : s_block.cancel;
    void* const context = state == kModalDialogConfirm ? s_block.confirmContext : s_block.cancelContext;
    ModalDialog_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    // Idle is set before the call, so a state that the callback sets itself is not overwritten
    // afterwards.
    s_block.dialogMode = kModalDialogIdle;
    if (call) call(context);
}

void ResetModalState() {
    // The count is the block's own word; records past the block do not exist.
    const int32_t n = s_block.recordCount < kModalStateRecordCapacity ? s_block.recordCount : kModalStateRecordCapacity;
    for (int32_t i = 0; i < n; ++i) {
        if (s_block.records[i].buffer) qel::GetDefaultAllocator()->Free(s_block.records[i].buffer);
        // Nulled so that a later reset cannot free the same buffer twice.
        s_block.records[i].buffer = nullptr;
    }
    s_block.dialogMode = 0;
    ModalDialog_SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    s_block.flags = 0;
    s_block.lastLoadState = 1;
    // With -1 the loop above runs zero times, so a second reset in a row frees no records.
    s_block.recordCount = -1;
    delete s_block.object;
    s_block.object = nullptr;
}
