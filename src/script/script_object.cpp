/*
 * Implements a script object's life: its member data block, the sequences it has running and its
 * switches between states. The first data byte holds the current state, which selects both the
 * entry run by RunStateEntry and the function GetStateFunction picks for a slot. Calls that do not
 * finish at once become sequences in a linked list, which UpdateSequences steps and then clears of
 * finished ones. Because a running sequence may itself stop or restart the object, m_updating
 * tells an outer update that its list is gone. The object must have data before it can start,
 * change state or be called.
 */
#include "script/script_object.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "script/garbage_collector.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_manager.h"
#include "script/script_section.h"
#include "script/script_sequence.h"
#include "script/script_type.h"
#include "script/ui_screen.h"

namespace qel {

namespace {
// The object whose members are being initialised; null outside AllocateData.
ScriptObject* s_currentObject = nullptr;
// Shared by all objects: the text from GetTypeName is overwritten by the next call.
char s_typeName[32];

void* AllocNode(size_t bytes) { return GetDefaultAllocator()->Alloc(bytes, kMemTagMisc); }
}  // namespace

ScriptObject* ScriptObject::GetCurrentObject() { return s_currentObject; }

ScriptObject::ScriptObject(ScriptType* type) : m_type(type) {
    m_type->AddRef();
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced | kGCNodeFinalised;
    AllocateData();
    m_type->AddObject(this);
    if (ScriptManager* manager = GetScriptManager()) manager->AddObject(this);
}

ScriptObject::~ScriptObject() {
    // Done while m_type is still referenced, since the native type that destroys the native part
    // is reached through it.
    if (m_native) {
        if (NativeScriptType* native = m_type->GetNativeType()) native->DestroyObject(m_native);
        m_native = nullptr;
    }
    FreeData();
    while (m_sequences) {
        SequenceNode* next = m_sequences->next;
        // Frees just the list nodes; the sequences themselves are not destroyed here, unlike in
        // StopSequences.
        GetDefaultAllocator()->Free(m_sequences);
        m_sequences = next;
    }
    // Objects deleted without Finalize (teardown) leave their lists here.
    m_type->RemoveObject(this);
    if (ScriptManager* manager = GetScriptManager()) manager->RemoveObject(this);
    m_type->Release();
}

const char* ScriptObject::GetTypeName() const {
    std::snprintf(s_typeName, sizeof s_typeName, "Script: %d", m_type->GetScriptId());
    return s_typeName;
}

void ScriptObject::Trace() {
    // Running sequences are shaded even when the data block has been freed.
    for (SequenceNode* n = m_sequences; n; n = n->next) ShadeGCObject(n->sequence);
    if (!m_data) return;
    for (ScriptDataCursor c(m_type); !c.AtEnd(); c.Next()) {
        const ScriptMemberDesc* d = c.Get();
        TraceValue(d->type, m_data + d->offset);
    }
}

// Takes the object out of both lists, so that nobody walking a type's objects meets one that is
// about to be deleted.
void ScriptObject::Finalize() {
    StopSequences();
    m_type->RemoveObject(this);
    if (ScriptManager* manager = GetScriptManager()) manager->RemoveObject(this);
}

void ScriptObject::AllocateData() {
    if (m_data) return;
    const uint32_t size = m_type->GetImage()->dataSize;
    // At least 4 bytes, so a type with no members still has its state byte. The zero fill puts the
    // object in state 0.
    const uint32_t bytes = size < 4 ? 4 : size;
    m_data = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(bytes, kMemTagMisc));
    std::memset(m_data, 0, bytes);
    // Saved and restored because initialising a member may create another object, which sets
    // s_currentObject to itself in turn.
    ScriptObject* previous = s_currentObject;
    s_currentObject = this;
    for (ScriptUniqueDataCursor c(m_type); !c.AtEnd(); c.Next()) {
        const ScriptMemberDesc* d = c.Get();
        // Added in 64 bits so the sum cannot wrap. In a 12-byte block, a 4-byte member at offset 8
        // ends at 12 and fits; at offset 10 it would end at 14 and is skipped.
        if (uint64_t{d->offset} + ScriptValueSize(d->type) > bytes) {
            QEL_DPRINTF(g_dcScriptCritical, "Script %d: member at %u lies outside the %u-byte data block\n",
                        m_type->GetScriptId(), d->offset, bytes);
            continue;
        }
        InitialiseValue(d->type, m_data + d->offset, d->initial);
    }
    s_currentObject = previous;
}

void ScriptObject::FreeData() {
    if (!m_data) return;
    const uint32_t size = m_type->GetImage()->dataSize;
    const uint32_t bytes = size < 4 ? 4 : size;
    for (ScriptUniqueDataCursor c(m_type); !c.AtEnd(); c.Next()) {
        const ScriptMemberDesc* d = c.Get();
        // The same bounds test as in AllocateData: members skipped there were never initialised
        // and must not be released.
        if (uint64_t{d->offset} + ScriptValueSize(d->type) > bytes) continue;
        if (ScriptValueNeedsRelease(d->type)) ReleaseValue(d->type, m_data + d->offset);
    }
    GetDefaultAllocator()->Free(m_data);
    m_data = nullptr;
}

void ScriptObject::StopSequences() {
    // The list is detached before anything is destroyed, so code run by DestroySequence sees an
    // empty object and may add new sequences. Clearing m_updating makes an UpdateSequences further
    // up the stack leave its loop before it reads a freed node.
    SequenceNode* list = m_sequences;
    m_sequences = nullptr;
    m_updating = false;
    while (list) {
        SequenceNode* next = list->next;
        ScriptSequence* sequence = list->sequence;
        GetDefaultAllocator()->Free(list);
        DestroySequence(sequence);
        list = next;
    }
}

void ScriptObject::AddSequence(ScriptSequence* sequence) {
    if (!sequence) return;
    // While the collector is marking, this object may already have been traced, so the new
    // sequence is shaded here or it could be missed.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(sequence);
    const bool wasEmpty = m_sequences == nullptr;
    auto* node = static_cast<SequenceNode*>(AllocNode(sizeof(SequenceNode)));
    // Goes in at the head, so a sequence added during an update is not stepped until the next one.
    node->next = m_sequences;
    node->sequence = sequence;
    m_sequences = node;
    // A thread is needed only from the first sequence on; an object with none has nothing to
    // update.
    if (wasEmpty) EnsureThread();
}

void ScriptObject::RunStateEntry() {
    if (m_sequences) QEL_DPRINTF(g_dcScriptDebugger, "Events have been triggered before Run() is called!\n");
    const ScriptTypeImage* image = m_type->GetImage();
    const uint32_t state = GetState();
    if (state >= image->entryStateCount || image->stateEntries.IsNull()) return;
    ScriptFunctionEntry* entry = image->stateEntries.Get()[state].Get();
    if (!entry) return;
    ScriptSequence* sequence = nullptr;
    // A native entry must be latent, because a state's entry runs as a sequence. If none is bound,
    // sequence stays null and AddSequence ignores it.
    if (entry->flags & kFunctionNative) {
        NativeFunction f = GetNativeFunction(entry->nativeFunction);
        if (f.latent) {
            sequence = f.latent(this, 0, nullptr);
        } else {
            QEL_DPRINTF(g_dcScriptCritical, "Script %d: state %u entry has no latent native bound\n",
                        m_type->GetScriptId(), state);
        }
    } else {
        sequence = new ScriptExec(this, entry, 0, nullptr, Ref32<void>());
    }
    AddSequence(sequence);
}

void ScriptObject::StartObject() {
    if (!m_data) return;
    // A branch before the start has already run the entry of another state, so running the entry
    // of state 0 would be wrong.
    if (GetState() != 0) {
        QEL_DPRINTF(g_dcScriptDebugger, "Branch occurred before ScriptObject::StartObject() called!\n");
        return;
    }
    const ScriptTypeImage* image = m_type->GetImage();
    const uint32_t rows = CountedLength(image->nativeMembers);
    for (uint32_t i = 0; i < rows; ++i) {
        const ScriptNativeRow& row = image->nativeMembers.Get()[i];
        if (NativeScriptType* native = NativeScriptType::FromId(row.typeWord))
            native->StartMember(m_data + row.offset, this, nullptr);
    }
    for (ScriptUniqueDataCursor c(m_type); !c.AtEnd(); c.Next()) {
        const ScriptMemberDesc* d = c.Get();
        // Native values were started by the row loop above; they are skipped here so as not to
        // start twice.
        if ((d->type.kindWord & kKindMask) == kKindNativeValue) continue;
        StartNestedValues(d->type, m_data + d->offset, this);
    }
    RunStateEntry();
    // Runs the first step now rather than on the next thread update.
    if (m_sequences) UpdateSequences(0.0f);
}

void ScriptObject::StopObject() {
    StopSequences();
    // Back to state 0, so that StartObject accepts the object again. Other members keep their
    // values until FreeData.
    if (m_data) m_data[0] = 0;
}

void ScriptObject::Update(float dt) {
    if (m_sequences) UpdateSequences(dt);
}

void ScriptObject::Flush() {
    if (m_sequences) UpdateSequences(0.0f);
}

void ScriptObject::ChangeState(int32_t state) {
    const uint32_t states = CountedLength(m_type->GetImage()->states);
    // State 0 can be entered through StartObject but not by a branch. With three states, 1 and 2
    // are accepted, while -1, 0 and 3 are ignored.
    if (state < 1 || static_cast<uint32_t>(state) >= states || !m_data) return;
    // The change may come from this object's own running code, so its frames are aborted before
    // their sequences are destroyed.
    ScriptExec_AbortFramesOf(this);
    StopSequences();
    // Sequences present now were added while the old ones were being destroyed; the change is then
    // dropped and they are left running.
    if (m_sequences) return;
    m_data[0] = static_cast<uint8_t>(state);
    RunStateEntry();
    Flush();
}

void ScriptObject::UpdateSequences(float dt) {
    m_updating = true;
    for (SequenceNode* n = m_sequences; n; n = n->next) {
        n->sequence->Update(dt);
        // Tested before the loop reads n->next: a cleared flag means a nested stop or update has
        // run, and n may be freed.
        if (!m_updating) break;
    }
    // If the flag was cleared, the nested call has already dealt with the list, so the sweep is
    // skipped.
    if (m_updating) {
        m_updating = false;
        // Walking by the address of the link lets the head and later nodes be unlinked in the same
        // way.
        SequenceNode** link = &m_sequences;
        while (*link) {
            SequenceNode* n = *link;
            if (n->sequence->IsRunning()) {
                link = &n->next;
                continue;
            }
            *link = n->next;
            ScriptSequence* sequence = n->sequence;
            GetDefaultAllocator()->Free(n);
            DestroySequence(sequence);
        }
    }
    ProcessDeferredDestructions();
}

ScriptFunctionEntry* ScriptObject::GetStateFunction(uint32_t state, uint32_t slot) const {
    const ScriptTypeImage* image = m_type->GetImage();
    if (slot >= image->slotCount || image->slots.IsNull()) return nullptr;
    ScriptSlotBlock* block = image->slots.Get()[slot].Get();
    if (!block || block->count == 0) return nullptr;
    // States without an entry of their own fall back to entry 0: with a count of 2, state 1 uses
    // entry 1 and state 3 uses entry 0.
    const uint32_t s = state < block->count ? state : 0;
    return block->Entries()[s].Get();
}

void ScriptObject::CallFunction(ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (!entry || !m_data) return;
    if (entry->flags & kFunctionNative) {
        NativeFunction f = GetNativeFunction(entry->nativeFunction);
        if (f.immediate) {
            NativeCall(f.immediate, this, argc, args, result);
        } else if (f.latent) {
            AddSequence(f.latent(this, argc, args));
        } else {
            QEL_DPRINTF(g_dcScriptCritical, "Script %d: call of an unbound native function\n", m_type->GetScriptId());
        }
        return;
    }
    // Until it is added to m_sequences, Trace does not reach the new sequence, so a root holds it
    // during its first step. A function that finishes in that step is destroyed at once and never
    // enters the list.
    GCRoot hold(new ScriptExec(this, entry, argc, args, result));
    auto* exec = hold.Get<ScriptExec>();
    exec->Update(0.0f);
    hold.Release();
    if (exec->IsRunning())
        AddSequence(exec);
    else
        DestroySequence(exec);
}

ScriptFunctionEntry* ScriptObjectHandle::Lookup(uint32_t slot) const {
    if (!m_object) return nullptr;
    // The function depends on the object's state at the time of the call, so the same slot may
    // resolve differently later. Null makes the Call overloads do nothing.
    return m_object->GetStateFunction(m_object->GetState(), slot);
}

void ScriptObjectHandle::CallScreenEvent() const {
    constexpr uint32_t kScreenEventFunction = 7;
    UISCREEN_CallFunction(m_object, kScreenEventFunction, Ref32<void>());
}

void ScriptObjectHandle::Call(uint32_t slot) const {
    if (ScriptFunctionEntry* e = Lookup(slot)) m_object->CallFunction(e, 0, nullptr, Ref32<void>());
}

void ScriptObjectHandle::Call(uint32_t slot, uint32_t arg0) const {
    const uint32_t args[1] = {arg0};
    if (ScriptFunctionEntry* e = Lookup(slot)) m_object->CallFunction(e, 1, args, Ref32<void>());
}

void ScriptObjectHandle::Call(uint32_t slot, uint32_t arg0, uint32_t arg1) const {
    const uint32_t args[2] = {arg0, arg1};
    if (ScriptFunctionEntry* e = Lookup(slot)) m_object->CallFunction(e, 2, args, Ref32<void>());
}

void ScriptObjectHandle::Call(uint32_t slot, uint32_t arg0, uint32_t arg1, uint32_t arg2) const {
    const uint32_t args[3] = {arg0, arg1, arg2};
    if (ScriptFunctionEntry* e = Lookup(slot)) m_object->CallFunction(e, 3, args, Ref32<void>());
}

bool ScriptObjectHandle::CallBool(uint32_t slot) const {
    ScriptFunctionEntry* e = Lookup(slot);
    if (!e) return false;
    // The result address must lie in the arena, where script code can store.
    auto* result = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(16, kMemTagMisc));
    // Cleared first, so a function that stores no result reads as false.
    result[0] = 0;
    m_object->CallFunction(e, 0, nullptr, Ref32<void>(result));
    const bool answer = result[0] != 0;
    GetDefaultAllocator()->Free(result);
    return answer;
}

bool ScriptObject::IsA(const ScriptObject* object, uint32_t typeId) {
    // The id is resolved first; 0, a type that is not loaded or a null object all give false.
    const ScriptType* base = typeId != 0 ? ScriptSection::FindScriptType(typeId) : nullptr;
    return object != nullptr && base != nullptr && object->GetType() != nullptr && object->GetType()->DerivesFrom(base);
}

}  // namespace qel
