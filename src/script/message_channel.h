// Message channels: script values that name a channel and, by their mode,
// send to or receive from the other values of that name. A message is
// delivered at once to each receiving value's owner as NsCoreBase event 25
// (channel value, int, text). The value is the 20-byte layout compiled code
// reserves, pointer-free: the referrer kind, the name, the mode, the registry
// entry and the owner's collector handle. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"

namespace qel {

struct MessageChannelEntry;

// Modes: -1 neither (default), 0 send only, 1 receive from others, 2 send and
// receive from others, 3 send and receive only its own messages.
struct NtMessageChannel {
    uint32_t referrerKind;  // what kind of referrer this is (1 = a script value)
    Ref32<char> name;
    int32_t mode;
    Ref32<MessageChannelEntry> entry;
    GCHandle owner;

    // Delivers (value, text) to the owner, when it still lives.
    void Receive(int32_t value, Ref32<const char> text);
    int32_t GetMode() const { return mode; }
};
static_assert(sizeof(GCHandle) == 4);
static_assert(sizeof(NtMessageChannel) == 20 && offsetof(NtMessageChannel, name) == 4 &&
              offsetof(NtMessageChannel, mode) == 8 && offsetof(NtMessageChannel, entry) == 12 &&
              offsetof(NtMessageChannel, owner) == 16);

// An entry of the channel registry (in the engine arena: values hold it by
// Ref32).
struct MessageChannelEntry {
    char* name;
    std::vector<NtMessageChannel*>* referrers;
};

namespace MessageChannels {
// The entry of the name with the referrer appended (created when missing);
// null for a null name.
MessageChannelEntry* Register(const char* name, NtMessageChannel* referrer);
// Removes the referrer; the entry goes with its last referrer.
void Unregister(MessageChannelEntry* entry, NtMessageChannel* referrer);
// Delivers to the entry's referrers by mode; false when the sender's mode does
// not send. Handlers may create, copy or destroy channel values meanwhile:
// delivery follows a snapshot and skips values no longer registered.
bool Send(MessageChannelEntry* entry, int32_t value, const char* text, NtMessageChannel* sender);
// Live entries (tests, diagnostics).
size_t EntryCount();
MessageChannelEntry* Find(const char* name);
}  // namespace MessageChannels

class NtMessageChannelScriptType : public NativeScriptType {
public:
    NtMessageChannelScriptType(const char* package, const char* name)
        : NativeScriptType(package, name, 20, 4, true) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Source: {i32 mode; Ref32 name}; with one the value registers.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

const std::vector<std::pair<uint32_t, uint32_t>>& MessageChannelNatives();

}  // namespace qel
