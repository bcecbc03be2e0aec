// The global script-hook table: 32 entries, each a script object and the
// symbol of the function it wants called when a hit is broadcast. Only
// entries whose state byte is kScriptHookActive are called. Main thread only.
#pragma once
#include <cstdint>

namespace qel {
class ScriptObject;
}

struct ScriptHookEntry {
    qel::ScriptObject* object = nullptr;
    uint32_t symbol = 0;   // the function slot of the object's current state
    uint8_t state = 0;
};
inline constexpr int32_t kScriptHookEntries = 32;
inline constexpr uint8_t kScriptHookActive = 2;

// Entry i of the table (0..31), null past it.
ScriptHookEntry* SCRIPTHOOK_Entry(int32_t index);
// Enters the object, active, with the symbol in the first free entry (state
// 0); false when it is null, already listed or the table is full. Started
// dispatchers whose class has the hit event are listed so.
bool SCRIPTHOOK_Register(qel::ScriptObject* object, uint32_t symbol);
// Frees the object's entry; nothing when it has none.
void SCRIPTHOOK_Unregister(const qel::ScriptObject* object);
// The entry's function with the four words (a float goes as its bits);
// nothing without an object or when its state has no such function.
void SCRIPTHOOK_CallHitFunction(const ScriptHookEntry& entry, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Calls every active entry with the four words, in table order.
void SCRIPTHOOK_BroadcastHit(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The bits of a float argument.
uint32_t SCRIPTHOOK_FloatWord(float value);
