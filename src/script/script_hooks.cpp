/*
 * Keeps a fixed table of script objects and calls a function on the active ones when a hit is
 * broadcast. Registering fills a free entry, broadcasting walks the table, and unregistering
 * resets the entry so that it can be reused. All arguments travel as raw 32-bit words.
 */
#include "script/script_hooks.h"

#include <cstring>

#include "core/debug/trace.h"
#include "core/memory/ref32.h"
#include "script/script_object.h"

namespace {

ScriptHookEntry s_hooks[kScriptHookEntries];

}  // namespace

ScriptHookEntry* SCRIPTHOOK_Entry(int32_t index) {
    return index >= 0 && index < kScriptHookEntries ? &s_hooks[index] : nullptr;
}

bool SCRIPTHOOK_Register(qel::ScriptObject* object, uint32_t symbol) {
    if (object == nullptr) return false;
    ScriptHookEntry* free = nullptr;
    // The scan goes on after a free entry is found, because the object may be listed further down:
    // with entry 0 free and the object in entry 5, the result is still false.
    for (ScriptHookEntry& entry : s_hooks) {
        if (entry.state != 0 && entry.object == object) return false;
        if (entry.state == 0 && free == nullptr) free = &entry;
    }
    if (free == nullptr) return false;
    *free = ScriptHookEntry{object, symbol, kScriptHookActive};
    return true;
}

void SCRIPTHOOK_Unregister(const qel::ScriptObject* object) {
    for (ScriptHookEntry& entry : s_hooks)
        if (entry.state != 0 && entry.object == object) entry = ScriptHookEntry{};
}

void SCRIPTHOOK_CallHitFunction(const ScriptHookEntry& entry, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    qel::ScriptObject* object = entry.object;
    if (object == nullptr || object->GetData() == nullptr) return;
    // The lookup uses the state the object is in now, so one registration can reach different
    // functions, or none, as the state changes.
    qel::ScriptFunctionEntry* function = object->GetStateFunction(object->GetState(), entry.symbol);
    if (function == nullptr) return;
    const uint32_t args[4] = {a, b, c, d};
    object->CallFunction(function, 4, args, qel::Ref32<void>());
}

void SCRIPTHOOK_BroadcastHit(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (qel::TraceEnabled("hithook")) {
        int32_t hooks = 0;
        for (const ScriptHookEntry& entry : s_hooks) hooks += entry.state == kScriptHookActive;
        float strength;
        std::memcpy(&strength, &c, sizeof strength);
        qel::TracePrint("hithook", "words %u %u %g %u hooks %d", a, b, static_cast<double>(strength), d, hooks);
    }
    for (const ScriptHookEntry& entry : s_hooks)
        if (entry.state == kScriptHookActive) SCRIPTHOOK_CallHitFunction(entry, a, b, c, d);
}

uint32_t SCRIPTHOOK_FloatWord(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
