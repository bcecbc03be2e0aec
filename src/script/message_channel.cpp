/*
 * Links script values that name the same channel through one shared entry, which lists its
 * referrers and lives until that list is empty. Constructing or copying a named value registers
 * it, and destructing it unregisters it. SendNative passes a message to Send, which walks the
 * referrers and calls Receive, raising event 25 on the receiver's owner. Those handlers can change
 * the registry during the walk, so entry and referrer are looked up again before each delivery.
 */
#include "script/message_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

constexpr uint32_t kReferrerScriptValue = 1;

std::vector<MessageChannelEntry*>& Registry() {
    static std::vector<MessageChannelEntry*> entries;
    return entries;
}

// Compares addresses without reading the entry, so it can be asked about one already freed.
bool IsLive(MessageChannelEntry* entry) {
    const auto& r = Registry();
    return std::find(r.begin(), r.end(), entry) != r.end();
}

// Reads the entry, so IsLive has to hold first; the referrer is only compared.
bool Listed(MessageChannelEntry* entry, NtMessageChannel* referrer) {
    const auto& list = *entry->referrers;
    return std::find(list.begin(), list.end(), referrer) != list.end();
}

void RegisterValue(NtMessageChannel* c) {
    c->entry = MessageChannels::Register(c->name.Get(), c);
}

void UnregisterValue(NtMessageChannel* c) {
    if (MessageChannelEntry* e = c->entry.Get()) MessageChannels::Unregister(e, c);
    c->entry = nullptr;
}

}  // namespace

void NtMessageChannel::Receive(int32_t value, Ref32<const char> text) {
    auto* object = static_cast<ScriptObject*>(owner.Get());
    if (!object) return;
    const uint32_t args[3] = {ArenaOffsetOf(this), static_cast<uint32_t>(value), text.Offset()};
    RaiseScriptEvent(object, NsCoreBaseType::Events(), 25, 3, args);
}

namespace MessageChannels {

// Names match by exact, case-sensitive comparison. A new entry copies the name, so it does not
// depend on the first referrer's string. Registering one referrer twice lists it twice, and
// Unregister removes one listing per call.
MessageChannelEntry* Register(const char* name, NtMessageChannel* referrer) {
    if (!name) return nullptr;
    for (MessageChannelEntry* e : Registry()) {
        if (std::strcmp(e->name, name) == 0) {
            e->referrers->push_back(referrer);
            return e;
        }
    }
    void* block = GetDefaultAllocator()->Alloc(sizeof(MessageChannelEntry), kMemTagMisc);
    auto* e = new (block) MessageChannelEntry{ScriptStringCopy(name), new std::vector<NtMessageChannel*>()};
    e->referrers->push_back(referrer);
    Registry().push_back(e);
    return e;
}

void Unregister(MessageChannelEntry* entry, NtMessageChannel* referrer) {
    if (!entry || !IsLive(entry)) return;
    auto& list = *entry->referrers;
    auto it = std::find(list.begin(), list.end(), referrer);
    if (it != list.end()) list.erase(it);
    // Other referrers still point at this entry; only the last one out takes it off the registry
    // and frees it.
    if (!list.empty()) return;
    auto& r = Registry();
    r.erase(std::find(r.begin(), r.end(), entry));
    delete entry->referrers;
    ScriptStringFree(entry->name);
    entry->~MessageChannelEntry();
    GetDefaultAllocator()->Free(entry);
}

bool Send(MessageChannelEntry* entry, int32_t value, const char* text, NtMessageChannel* sender) {
    const int32_t mode = sender ? sender->mode : -1;
    // Modes 0, 2 and 3 may send. True means the send was allowed, not that anyone received it.
    if (mode != 0 && mode != 2 && mode != 3) return false;
    if (!entry || !IsLive(entry)) return true;
    const std::vector<NtMessageChannel*> snapshot = *entry->referrers;
    // Receivers get the text as an arena offset, so text outside the arena arrives as null.
    const Ref32<const char> textRef(text && ArenaContains(text) ? text : nullptr);
    for (NtMessageChannel* r : snapshot) {
        // A handler may have destroyed the entry or unregistered this value.
        if (!IsLive(entry) || !Listed(entry, r)) continue;
        const int32_t m = r->mode;
        // Modes 1 and 2 hear others, mode 3 only itself. When a mode 2 value sends to values of
        // modes 0, 1 and 3, only the mode 1 value receives; a mode 3 sender would also hear
        // itself.
        const bool deliver = r == sender ? m == 3 : (m == 1 || m == 2);
        if (deliver) r->Receive(value, textRef);
    }
    return true;
}

size_t EntryCount() { return Registry().size(); }

MessageChannelEntry* Find(const char* name) {
    for (MessageChannelEntry* e : Registry())
        if (name && std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

}  // namespace MessageChannels

void NtMessageChannelScriptType::ConstructValue(void* address, const void* source) {
    // Without a source the value keeps mode -1 and no entry, so it neither sends nor receives.
    auto* c = new (address) NtMessageChannel{kReferrerScriptValue, nullptr, -1, nullptr, GCHandle()};
    if (!source) return;
    int32_t mode;
    uint32_t name;
    std::memcpy(&mode, source, 4);
    std::memcpy(&name, static_cast<const uint8_t*>(source) + 4, 4);
    c->mode = mode;
    c->name = ScriptStringCopy(static_cast<const char*>(ArenaPointer(name)));
    RegisterValue(c);
}

void NtMessageChannelScriptType::DestructValue(void* address) {
    auto* c = static_cast<NtMessageChannel*>(address);
    UnregisterValue(c);
    ScriptStringFree(c->name.Get());
    c->name = nullptr;
    c->~NtMessageChannel();
}

void NtMessageChannelScriptType::CopyValue(void* destination, const void* source) {
    auto* to = static_cast<NtMessageChannel*>(destination);
    const auto* from = static_cast<const NtMessageChannel*>(source);
    // A self-copy would free the name before copying it.
    if (!from || to == from) return;
    // Has to come before RegisterValue replaces the entry pointer, or the old entry would keep
    // listing this value.
    UnregisterValue(to);
    ScriptStringFree(to->name.Get());
    to->name = ScriptStringCopy(from->name.Get());
    to->mode = from->mode;
    to->owner = from->owner;
    // A copy of an unregistered value (no name) stays unregistered.
    if (to->name.Get()) RegisterValue(to);
}

void NtMessageChannelScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    static_cast<NtMessageChannel*>(address)->owner.Assign(owner);
}

namespace {

void Nothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

void SendNative(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Here self is the address of the channel value, not an object.
    auto* c = reinterpret_cast<NtMessageChannel*>(self);
    if (!c || !c->entry.Get()) return;
    MessageChannels::Send(c->entry.Get(), ArgI(argc, args, 0), ArgStr(argc, args, 1), c);
}

void IsSameChannel(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    auto* c = reinterpret_cast<NtMessageChannel*>(self);
    const auto* other = ArgRef<NtMessageChannel>(argc, args, 0);
    if (!c || !other) {
        ResultB(result, false);
        return;
    }
    // Equal names share an entry, so comparing offsets is enough; two unregistered values also
    // compare equal.
    ResultB(result, c->entry.Offset() == other->entry.Offset());
}

}  // namespace

const std::vector<std::pair<uint32_t, uint32_t>>& MessageChannelNatives() {
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = {
        {0, RegisterNativeFunction(Nothing)},
        {1, RegisterNativeFunction(Nothing)},
        {2, RegisterNativeFunction(SendNative)},
        {3, RegisterNativeFunction(IsSameChannel)},
    };
    return rows;
}

bool NtMessageChannelScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    const auto& rows = MessageChannelNatives();
    // Rows past the end of the type's function table are skipped.
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

}  // namespace qel
