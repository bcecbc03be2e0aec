#include "game/player/markup_attach.h"

#include <vector>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "game/player/player_script_events.h"
#include "instance/values/instance_natives.h"
#include "instance/values/instance_values.h"
#include "instance/markup/markup_item.h"
#include "script/core_base.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_object.h"

namespace {

bool StillRegistered(const NtMarkup* value) {
    for (NtMarkup* entry : NtMarkup_GetRegistry())
        if (entry == value) return true;
    return false;
}

qel::ScriptObject* OwnerOf(const NtMarkup* value) { return static_cast<qel::ScriptObject*>(value->owner.Get()); }

}  // namespace

MarkupItem* MarkupScriptListener::Target() const { return m_value != nullptr ? m_value->GetMarkupItem() : nullptr; }

bool MarkupScriptListener::Hears(const MarkupScriptEvent& event) const {
    if (event.item == nullptr) return false;
    const MarkupItem* target = Target();
    return target != nullptr && target == event.item;
}

void MarkupScriptListener::Call1(bool attach, const uint32_t* args) const {
    if (Instance* instance = INSTANCE_OfScriptObject(OwnerOf(m_value)))
        qel::ScriptEvent_Instance1(instance->scriptObject, attach ? 38 : 39, static_cast<int32_t>(args[0]));
}

void MarkupScriptListener::Call2A(bool attach, const uint32_t* args) const {
    if (Instance* instance = INSTANCE_OfScriptObject(OwnerOf(m_value)))
        qel::ScriptEvent_Instance2(instance->scriptObject, attach ? 40 : 41, args[0], static_cast<int32_t>(args[1]));
}

void MarkupScriptListener::Call2B(bool attach, const uint32_t* args) const {
    qel::ScriptObject* owner = OwnerOf(m_value);
    if (dynamic_cast<qel::NsUnit*>(owner) == nullptr) return;
    QEL_DPRINTF(g_dcScriptLog, attach ? "Unit NtMarkup::OnAttach called.\n" : "Unit NtMarkup::OnDetach called.\n");
    qel::RaiseScriptEvent(owner, qel::NsUnitType::Events(), attach ? 4 : 5, 2, args);
}

void MarkupScriptListener::Call3(bool attach, const uint32_t* args) const {
    if (args[2] == 0) return;
    qel::ScriptObject* owner = OwnerOf(m_value);
    if (dynamic_cast<qel::NsUnit*>(owner) != nullptr)
        qel::ScriptEvent_Unit3(owner, attach ? 6 : 7, args[0], static_cast<int32_t>(args[1]), args[2]);
    else if (Instance* instance = INSTANCE_OfScriptObject(owner))
        qel::ScriptEvent_Instance3(instance->scriptObject, attach ? 42 : 43, args[0], static_cast<int32_t>(args[1]),
                                   args[2]);
}

void MarkupScriptListener::Dispatch(const MarkupScriptEvent& event) const {
    if (m_value == nullptr || OwnerOf(m_value) == nullptr) return;
    const bool attach = event.attach != 0;
    // The character by intro unique id, as an instance reference in script
    // memory; none without a character or an intro.
    NtInstanceRef* characterRef = nullptr;
    if (event.character != nullptr && event.character->introUniqueID != 0) {
        characterRef = static_cast<NtInstanceRef*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtInstanceRef), qel::kMemTagMisc));
        characterRef->introUniqueID = event.character->introUniqueID;
    }
    const uint32_t refWord = characterRef != nullptr ? qel::Ref32<NtInstanceRef>(characterRef).Offset() : 0;
    const uint32_t valueWord = qel::Ref32<NtMarkup>(m_value).Offset();
    const uint32_t args[3] = {valueWord, 0, refWord};
    // A unit hears its two events, an instance its three; each kind checks
    // its own owner and skips the others.
    Call2B(attach, args);
    Call1(attach, args);
    Call2A(attach, args);
    Call3(attach, args);
    const qel::DispatchArguments block{0, valueWord};
    qel::DispatchesInProgress().push_back(&block);
    qel::VQDispatcherManager_NotifyAttach(qel::GetDispatcherManager(), block, attach);
    if (characterRef != nullptr) qel::GetDefaultAllocator()->Free(characterRef);
}

MarkupScriptListeners& MarkupScriptListeners::Get() {
    static MarkupScriptListeners listeners;
    return listeners;
}

int32_t MarkupScriptListeners::NotifyAttach(const MarkupScriptEvent& event) {
    if (event.item == nullptr) return 0;
    // Handlers may make or drop markup values: walk a copy and skip values
    // that went meanwhile.
    const std::vector<NtMarkup*> values(NtMarkup_GetRegistry().begin(), NtMarkup_GetRegistry().end());
    int32_t served = 0;
    for (NtMarkup* value : values) {
        if (!StillRegistered(value)) continue;
        const MarkupScriptListener listener(value);
        if (!listener.Hears(event)) continue;
        ++served;
        if (event.attach != 0)
            listener.Dispatch(event);
        else
            MarkupWatcher_NotifyRelease(listener, event);
    }
    return served;
}

void MarkupWatcher_NotifyRelease(const MarkupScriptListener& watcher, const MarkupScriptEvent& event) {
    MarkupScriptEvent release = event;
    release.attach = 0;
    watcher.Dispatch(release);
}

int32_t PLAYER_MarkupAttached(MarkupItem* item, Instance* character) {
    return MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, character, 1});
}

int32_t PLAYER_MarkupDetached(MarkupItem* item, Instance* character) {
    return MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, character, 0});
}
