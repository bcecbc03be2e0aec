/*
 * Creates, starts, closes and releases the script objects behind the dialogs and menus. Global
 * handles sit in one slot per enum value and are made on request; loading a screen into a handle
 * is a separate step. Closing only raises the screen's close event, and the object lives on until
 * the handle is released or destroyed. All handles share one modal dialog, which a close changes
 * only if its screen had the focus.
 */
#include "ui/screens/screen_handles.h"

#include <memory>
#include <new>

#include "data/objects/global_banks.h"
#include "script/garbage_collector.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace {

UIModalDialog s_modal;
std::unique_ptr<UIScreenHandle> s_handles[static_cast<int32_t>(UIGlobalHandle::kCount)];

// Null for kCount and any other value outside the table, which the callers pass on as no handle.
std::unique_ptr<UIScreenHandle>* Slot(UIGlobalHandle which) {
    const auto i = static_cast<int32_t>(which);
    return i >= 0 && i < static_cast<int32_t>(UIGlobalHandle::kCount) ? &s_handles[i] : nullptr;
}

}  // namespace

UIModalDialog& UI_GetModalDialog() { return s_modal; }

bool UIScreenHandle::Load(GeneralBankScreen screen) {
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    return LoadClass(GeneralBank_ScreenClassId(bank, screen));
}

bool UIScreenHandle::LoadClass(int32_t scriptTypeId) {
    // The held object is kept without comparing its class with the requested one; release the
    // handle first to change screens.
    if (Object() != nullptr) return true;
    if (scriptTypeId == 0 || scriptTypeId == -1) return false;
    qel::ScriptType* type = ScriptSection::FindScriptType(static_cast<uint32_t>(scriptTypeId));
    qel::ScriptManager* scripts = GetScriptManager();
    if (type == nullptr || scripts == nullptr) return false;
    qel::ScriptObject* object = scripts->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    if (object == nullptr) return false;
    // Rooted before it starts, so a collection during the start can't take it.
    m_object.Assign(object);
    object->StartObject();
    return true;
}

bool UIScreenHandle::CloseEvent() {
    qel::NsUIScreen* screen = Screen();
    if (screen == nullptr) return false;
    // Whether the screen has the input focus (its native 25).
    const bool focus = screen->Root() != nullptr && screen->Root()->IsSelected();
    // The focus is read above, before this event, as handling the close may change it.
    screen->RaiseEvent(qel::kScreenEventClose);
    return focus;
}

void UIScreenHandle::Close() {
    if (CloseEvent() && s_modal.state == UIModalDialog::kOpen) s_modal.state = UIModalDialog::kConfirmed;
}

int32_t UIScreenHandle::CloseAndGetResult() {
    if (Object() == nullptr) return 0;
    if (!CloseEvent()) return 0;
    // Read after the close event, so a code left while handling it counts. Code 5 returns 3, code
    // 2 returns the stored answer, and code 0 returns -2.
    const int32_t code = s_modal.pendingCode;
    s_modal.pendingCode = 0;
    if (code == 2) {
        s_modal.state = UIModalDialog::kCancelled;
        return s_modal.answer;
    }
    return code - 2;
}

void UIScreenHandle::Release() {
    qel::ScriptObject* object = Object();
    if (object == nullptr) return;
    // Stopped while still rooted; the collection is requested last, when this root no longer holds
    // the object.
    object->StopObject();
    m_object.Release();
    qel::GC_RequestFullCollection(true);
}

UIScreenHandle* UI_GetScreenHandle(UIGlobalHandle which) {
    std::unique_ptr<UIScreenHandle>* slot = Slot(which);
    return slot != nullptr ? slot->get() : nullptr;
}

UIScreenHandle* UI_CreateScreenHandle(UIGlobalHandle which) {
    std::unique_ptr<UIScreenHandle>* slot = Slot(which);
    if (slot == nullptr) return nullptr;
    // A failed allocation leaves the slot empty and gives null.
    if (!*slot) slot->reset(new (std::nothrow) UIScreenHandle());
    return slot->get();
}

void UI_DestroyScreenHandle(UIGlobalHandle which) {
    // Deleting the handle runs its destructor, which releases the screen object.
    if (std::unique_ptr<UIScreenHandle>* slot = Slot(which)) slot->reset();
}

void UI_DestroyScreenHandles() {
    for (std::unique_ptr<UIScreenHandle>& handle : s_handles) handle.reset();
}
