#include "game/player/markup_attach.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "instance/instance_natives.h"
#include "instance/instance_values.h"
#include "instance/markup_item.h"
#include "script/core_base.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_object.h"

namespace {

bool StillRegistered(const NtMarkup* value) {
    for (NtMarkup* entry : NtMarkup_GetRegistry())
        if (entry == value) return true;
    return false;
}

int32_t Notify(MarkupItem* item, Instance* character, bool attach) {
    if (item == nullptr) return 0;
    // Handlers may make or drop markup values: walk a copy and skip values
    // that went meanwhile.
    const std::vector<NtMarkup*> values(NtMarkup_GetRegistry().begin(), NtMarkup_GetRegistry().end());
    // The character by intro unique id, as an instance reference in script
    // memory; none without a character or an intro.
    NtInstanceRef* characterRef = nullptr;
    if (character != nullptr && character->introUniqueID != 0) {
        characterRef = static_cast<NtInstanceRef*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtInstanceRef), qel::kMemTagMisc));
        characterRef->introUniqueID = character->introUniqueID;
    }
    const uint32_t refWord = characterRef != nullptr ? qel::Ref32<NtInstanceRef>(characterRef).Offset() : 0;
    int32_t served = 0;
    for (NtMarkup* value : values) {
        if (!StillRegistered(value) || value->GetMarkupItem() != item) continue;
        ++served;
        const uint32_t valueWord = qel::Ref32<NtMarkup>(value).Offset();
        const uint32_t args[3] = {valueWord, 0, refWord};
        auto* owner = static_cast<qel::ScriptObject*>(value->owner.Get());
        if (dynamic_cast<qel::NsUnit*>(owner) != nullptr) {
            QEL_DPRINTF(g_dcScriptLog, attach ? "Unit NtMarkup::OnAttach called.\n" : "Unit NtMarkup::OnDetach called.\n");
            qel::RaiseScriptEvent(owner, qel::NsUnitType::Events(), attach ? 4 : 5, 2, args);
            if (refWord != 0) qel::RaiseScriptEvent(owner, qel::NsUnitType::Events(), attach ? 6 : 7, 3, args);
        } else if (Instance* instance = INSTANCE_OfScriptObject(owner)) {
            INSTANCE_RaiseScriptEvent(instance, attach ? 38 : 39, 1, args);
            INSTANCE_RaiseScriptEvent(instance, attach ? 40 : 41, 2, args);
            if (refWord != 0) INSTANCE_RaiseScriptEvent(instance, attach ? 42 : 43, 3, args);
        }
        if (qel::ScriptDispatcherManager* dispatchers = qel::GetDispatcherManager()) {
            if (attach) dispatchers->BroadcastMarkupAttach(valueWord);
            else dispatchers->BroadcastMarkupDetach(valueWord);
        }
    }
    if (characterRef != nullptr) qel::GetDefaultAllocator()->Free(characterRef);
    return served;
}

}  // namespace

int32_t PLAYER_MarkupAttached(MarkupItem* item, Instance* character) { return Notify(item, character, true); }
int32_t PLAYER_MarkupDetached(MarkupItem* item, Instance* character) { return Notify(item, character, false); }
