// Sticky values: named script values that outlive the objects declaring them.
// They live in the three lists of the sticky registry (ints, bools, floats),
// which the save code stores with the game, each entry keyed by its owner and a
// 16-bit id; the object that declared a value listens to its entry and hears
// every Set as NsGameBase event 13 (bool), 14 (int) or 15 (float).
//
// Registry entries map onto the saved lists as {id = owner key, slot = sticky
// id, current = owner kind}; int and float values are 4-byte words at 4 x
// index, bools one bit each. Listeners are collector handles kept beside the
// lists (they are not saved). Main thread only.
#pragma once
#include <cstdint>

#include "script/native_script_type.h"

struct Instance;

namespace qel {

class ScriptObject;

// Tables of the registry; 0 is "not bound".
enum StickyTable : uint32_t { kStickyNone = 0, kStickyInt = 1, kStickyBool = 2, kStickyFloat = 3 };

// Owner kinds: an instance object (key: intro unique id), a unit object (key:
// unit id), anything else (key: package id << 16 | script id).
enum StickyKind : uint8_t { kStickyOwnerInstance = 0, kStickyOwnerUnit = 1, kStickyOwnerScript = 2 };

// The 28 bytes compiled code reserves for a sticky value.
struct NtSticky {
    int32_t key;
    uint16_t id;
    uint8_t kind;
    uint8_t reserved7;
    uint32_t table;   // StickyTable
    int32_t index;    // entry in the table
    uint8_t bound;    // the value is its entry's listener
    uint8_t reserved17[11];
};
static_assert(sizeof(NtSticky) == 28 && offsetof(NtSticky, table) == 8 && offsetof(NtSticky, index) == 12 &&
              offsetof(NtSticky, bound) == 16);

namespace Stickies {

// Finds or appends the entry of (key, id, kind) in `table` and stores table and
// index in the value. A full table is fatal: "The maximum number of stickies
// has been exceeded!".
void Bind(NtSticky* value, StickyTable table);
// The stored value's word (int or float bits; a bool 0/1); binds first.
uint32_t Get(NtSticky* value, StickyTable table);
// Stores the word and tells the entry's listener, also when nothing changed.
void Set(NtSticky* value, StickyTable table, uint32_t word);
// Drops the value's listening; the value becomes unbound.
void Unbind(NtSticky* value);
// Key and kind of the object that owns a sticky.
void KeyOf(const ScriptObject* owner, int32_t* key, uint8_t* kind);
// The key of an instance object's instance (its intro unique id), installed by
// the instance library at start-up; without it, or without an instance, the
// key is 0.
void SetInstanceKeyHook(int32_t (*hook)(const Instance* instance));
// The entry's listener, or null.
ScriptObject* Listener(StickyTable table, int32_t index);
// Forgets every listener (at shutdown, before the collector goes).
void ReleaseListeners();

}  // namespace Stickies

class NtStickyScriptType : public NativeScriptType {
public:
    NtStickyScriptType(const char* package, const char* name, StickyTable table)
        : NativeScriptType(package, name, 28, 4, true), m_table(table) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Source: {u16 id}.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    // The owner's key and kind; binds and makes the owner the entry's listener.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;

private:
    StickyTable m_table;
};

}  // namespace qel
