/*
 * Tells scripts that a character attached to or left a markup item. NotifyAttach walks the
 * registered markup values and wraps each in a listener; those naming the item send attaches
 * through Dispatch and detaches through Release. Both raise events on the value's owner, a unit or
 * an instance, and then notify the dispatchers. Characters and item owners reach scripts as
 * temporary references built from intro ids, which live only for the duration of the call.
 */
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

// Only addresses are compared, so a value that has already gone can be asked about without being
// read.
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
    // The lookup doubles as the kind test: when the owner yields no instance, nothing is raised.
    // Call2A relies on the same.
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
    // The count of 2 hands over just the value and the 0; the character word in args[2] is not
    // passed here.
    qel::RaiseScriptEvent(owner, qel::NsUnitType::Events(), attach ? 4 : 5, 2, args);
}

void MarkupScriptListener::Call3(bool attach, const uint32_t* args) const {
    // A word of 0 means there is no character reference, and the three-argument event is then not
    // raised for either kind of owner.
    if (args[2] == 0) return;
    qel::ScriptObject* owner = OwnerOf(m_value);
    if (dynamic_cast<qel::NsUnit*>(owner) != nullptr)
        qel::ScriptEvent_Unit3(owner, attach ? 6 : 7, args[0], static_cast<int32_t>(args[1]), args[2]);
    else if (Instance* instance = INSTANCE_OfScriptObject(owner))
        qel::ScriptEvent_Instance3(instance->scriptObject, attach ? 42 : 43, args[0], static_cast<int32_t>(args[1]),
                                   args[2]);
}

namespace {

// An instance reference in script memory naming `introUniqueID`, freed with
// the holder; none (word 0) for id 0.
class IntroRef {
public:
    // With id 0 or a failed allocation m_ref stays null, and Word gives 0, which the callers treat
    // as no reference.
    explicit IntroRef(uint32_t introUniqueID) {
        if (introUniqueID == 0) return;
        m_ref = static_cast<NtInstanceRef*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtInstanceRef), qel::kMemTagMisc));
        if (m_ref != nullptr) m_ref->introUniqueID = introUniqueID;
    }
    ~IntroRef() {
        if (m_ref != nullptr) qel::GetDefaultAllocator()->Free(m_ref);
    }
    // A copy would free the same reference twice, so copying is ruled out.
    IntroRef(const IntroRef&) = delete;
    IntroRef& operator=(const IntroRef&) = delete;
    // The word is an offset to memory this holder frees, so the holder has to outlive every call
    // that receives it.
    uint32_t Word() const { return m_ref != nullptr ? qel::Ref32<NtInstanceRef>(m_ref).Offset() : 0; }

private:
    NtInstanceRef* m_ref = nullptr;
};

uint32_t IntroOf(const Instance* instance) { return instance != nullptr ? instance->introUniqueID : 0; }

void NotifyDispatchers(uint32_t valueWord, bool attach) {
    const qel::DispatchArguments block{0, valueWord};
    qel::DispatchesInProgress().push_back(&block);
    qel::VQDispatcherManager_NotifyAttach(qel::GetDispatcherManager(), block, attach);
}

}  // namespace

void MarkupScriptListener::Dispatch(const MarkupScriptEvent& event) const {
    // A value without an owner raises nothing at all, and the dispatchers are not told either.
    if (m_value == nullptr || OwnerOf(m_value) == nullptr) return;
    const bool attach = event.attach != 0;
    // The character by intro unique id; none without a character or an intro.
    const IntroRef character(IntroOf(event.character));
    const uint32_t valueWord = qel::Ref32<NtMarkup>(m_value).Offset();
    // With a character, an attach reaches a unit as 4 then 6, and an instance as 38, 40, then 42.
    // Without one, 6 and 42 drop out.
    const uint32_t args[3] = {valueWord, 0, character.Word()};
    // A unit hears its two events, an instance its three; each kind checks
    // its own owner and skips the others.
    Call2B(attach, args);
    Call1(attach, args);
    Call2A(attach, args);
    Call3(attach, args);
    NotifyDispatchers(valueWord, attach);
}

void MarkupScriptListener::Release(const MarkupScriptEvent& event) const {
    // The null check on m_value comes first because OwnerOf reads through it.
    qel::ScriptObject* owner = m_value != nullptr ? OwnerOf(m_value) : nullptr;
    if (owner == nullptr) return;
    const IntroRef character(IntroOf(event.character));
    const uint32_t valueWord = qel::Ref32<NtMarkup>(m_value).Offset();
    // The item's owner may differ from the script object holding the value: a script can watch
    // markup that belongs to another instance, or to none.
    const Instance* itemOwner = event.item != nullptr ? event.item->owner : nullptr;
    if (Instance* self = INSTANCE_OfScriptObject(owner)) {
        // An instance's watcher: its release handlers, and the intro
        // handler (with the character) only for markup of an instance with
        // its own intro (its own markup, not the world's or another's).
        qel::ScriptEvent_Instance1(self->scriptObject, 39, static_cast<int32_t>(valueWord));
        qel::ScriptEvent_Instance2(self->scriptObject, 41, valueWord, 0);
        if (itemOwner != nullptr && itemOwner->introUniqueID == self->introUniqueID)
            qel::ScriptEvent_Instance3(self->scriptObject, 43, valueWord, 0, character.Word());
    } else if (dynamic_cast<qel::NsUnit*>(owner) != nullptr) {
        // A unit's watcher: the two-argument callback with the character,
        // then, for markup an instance owns, the owner by its intro id.
        QEL_DPRINTF(g_dcScriptLog, "Unit NtMarkup::OnDetach called.\n");
        // Unlike Call3, the character word is not tested here, so the callback also runs with 0
        // when there is no character.
        qel::ScriptCallback_TwoArgs(owner, 5, valueWord, character.Word());
        if (itemOwner != nullptr) {
            // This reference names the item's owner, not the character, and is freed at the end of
            // this block, right after event 7. An owner with intro id 0 still raises the event,
            // with word 0.
            const IntroRef ownerRef(itemOwner->introUniqueID);
            qel::ScriptEvent_Unit3(owner, 7, valueWord, 0, ownerRef.Word());
        }
    }
    NotifyDispatchers(valueWord, false);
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
    // Values created by handlers during the walk are not in the copy, so they do not hear this
    // event.
    int32_t served = 0;
    for (NtMarkup* value : values) {
        // This check must come before Hears, which reads the value: a handler called earlier in
        // the loop may have dropped it.
        if (!StillRegistered(value)) continue;
        const MarkupScriptListener listener(value);
        if (!listener.Hears(event)) continue;
        // Counted before anything is sent, so a value that names the item but has no owner is
        // included although no event is raised for it.
        ++served;
        if (event.attach != 0)
            listener.Dispatch(event);
        else
            MarkupWatcher_NotifyRelease(listener, event);
    }
    return served;
}

void MarkupWatcher_NotifyRelease(const MarkupScriptListener& watcher, const MarkupScriptEvent& event) {
    watcher.Release(event);
}

int32_t PLAYER_MarkupAttached(MarkupItem* item, Instance* character) {
    return MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, character, 1});
}

int32_t PLAYER_MarkupDetached(MarkupItem* item, Instance* character) {
    return MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, character, 0});
}
