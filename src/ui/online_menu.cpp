/*
 * Holds the pre-game values of the local and partner slots and carries out the partner's word on
 * pop-ups. The pop-up functions look at the root widget on top, match it to an entry of the
 * named-object list and then either raise the close event, which leaves the entry in place here,
 * or remove the entry.
 */
#include "ui/online_menu.h"

#include "core/memory/arena.h"
#include "net/network_manager.h"
#include "ui/named_object_list.h"
#include "ui/screens/script_screen.h"

namespace {
SessionSlotValues s_localSlot;
SessionSlotValues s_partnerSlot;
bool s_controllerStateChanged = false;
}  // namespace

SessionSlotValues& UI_GetLocalSlotValues() { return s_localSlot; }
SessionSlotValues& UI_GetPartnerSlotValues() { return s_partnerSlot; }

void ResetPlayerSlotStates(bool local, bool partner) {
    SessionSlotValues fresh;
    // Hosting is asked of this machine, so both slots get the same costume when both are reset: 0
    // on the host, 1 on a client.
    fresh.costumeIndex = IsNetworkHost() ? 0 : 1;
    if (local) s_localSlot = fresh;
    if (partner) s_partnerSlot = fresh;
}

bool UI_ControllerStateChanged() { return s_controllerStateChanged; }
void UI_SetControllerStateChanged(bool on) { s_controllerStateChanged = on; }

namespace {

qel::ScriptUIScreen* TopScreenRoot() { return dynamic_cast<qel::ScriptUIScreen*>(qel::GetTopRootWidget()); }

// The popup whose screen is on top of the focus stack; null when the top is
// not a popup (or nothing is shown).
qel::NsUIScreen* TopPopup() {
    const NamedObjectList* list = FindNamedObjectList();
    qel::ScriptUIScreen* top = TopScreenRoot();
    if (list == nullptr || top == nullptr) return nullptr;
    for (const NamedObjectList::Entry& entry : list->Entries()) {
        // The cast gives null for an empty entry or an object that is not a screen, and such
        // entries are skipped.
        auto* screen = dynamic_cast<qel::NsUIScreen*>(entry.object.Get());
        if (screen != nullptr && screen->Root() == top) return screen;
    }
    return nullptr;
}

}  // namespace

void UI_TakeObjectivePopupState(uint8_t state) {
    if (state != 0) return;
    if (qel::NsUIScreen* popup = TopPopup()) popup->RaiseEvent(qel::kScreenEventClose);
}

void UI_TakeTutorialPopupState(uint8_t state) {
    if (state != 0 && state != 2) return;
    qel::NsUIScreen* popup = TopPopup();
    if (popup == nullptr) return;
    if (state == 0) {
        popup->RaiseEvent(qel::kScreenEventClose);
        return;
    }
    // Stopped and released like the popup natives' removal by id.
    const qel::ScriptObject* object = popup;
    // The id is the object's arena offset, the same value RemoveFirstWithId works out for each
    // entry. The popup pointer must not be used after this.
    if (NamedObjectList* list = FindNamedObjectList())
        list->RemoveFirstWithId(static_cast<int32_t>(qel::ArenaOffsetOf(object)));
}

bool UI_ActiveScreenHoldsControllerStateLock() {
    const qel::ScriptUIScreen* top = TopScreenRoot();
    // Unlike the pop-up functions, this takes any script screen on top, listed or not.
    return top != nullptr && top->screenFlag != 0;
}
