/*
 * Pairs row numbers with immediate native functions for binding onto a compiled type. The natives
 * share one signature: arguments arrive as raw words, and any result is written through an untyped
 * reference. The byte natives work on the shared global byte table, while LoadAdjacentUnits
 * reaches higher-level code through a hook pointer. GameBaseNatives builds the list on its first
 * call and returns that same list afterwards.
 */
#include "script/game_base_natives.h"

#include "core/util/global_byte_vars.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "core/tracker/game_flow_state.h"

namespace qel {

namespace {

void (*s_loadAdjacentUnits)() = nullptr;

void GetGlobals(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const ScriptManager* m = GetScriptManager();
    // The barrier shades it while the collector marks.
    if (!result.IsNull())
        StoreReference(static_cast<Ref32<GCObject>*>(result.Get()),
                       static_cast<GCObject*>(m ? m->GetGameGlobalsObject() : nullptr));
}
// The byte table's own accessors refuse an index outside it: it reads 0 and
// takes no write.
void GetGlobalByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, GetGlobalByteVar(ArgI(argc, args, 0)));
}
void SetGlobalByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Keeps the low eight bits of the argument word: 300 (0x12C) is stored as 44.
    SetGlobalByteVar(ArgI(argc, args, 0), static_cast<uint8_t>(ArgWord(argc, args, 1) & 0xFF));
}
void AddGlobalByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t index = ArgI(argc, args, 0);
    // Unsigned addition wraps, so the stored byte is the sum modulo 256: 250 plus 10 gives 260,
    // kept as 4.
    const uint32_t sum = static_cast<uint32_t>(GetGlobalByteVar(index)) + ArgWord(argc, args, 1);
    SetGlobalByteVar(index, static_cast<uint8_t>(sum & 0xFF));
}
void SubtractGlobalByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t index = ArgI(argc, args, 0);
    // A result below zero wraps in 32 bits and is then cut to a byte: 3 minus 5 becomes
    // 0xFFFFFFFE, kept as 254.
    const uint32_t difference = static_cast<uint32_t>(GetGlobalByteVar(index)) - ArgWord(argc, args, 1);
    SetGlobalByteVar(index, static_cast<uint8_t>(difference & 0xFF));
}
void NullReference(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const uint32_t zero[2] = {0, 0};
    ResultWords(result, zero, sizeof zero);
}
void SetScriptBool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    GameFlow::ScriptFlag() = ArgB(argc, args, 0) ? 1 : 0;
}
void LoadAdjacentUnits(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (s_loadAdjacentUnits) s_loadAdjacentUnits();
}

void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

void Self(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // StoreReference also shades the object while the collector marks, which a plain write to the
    // slot would skip.
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(self));
}

}  // namespace

void SetScriptLoadAdjacentUnitsHook(void (*hook)()) { s_loadAdjacentUnits = hook; }

const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseNatives() {
    static const std::vector<std::pair<uint32_t, uint32_t>> natives = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        add(0, GetGlobals);
        add(4, GetGlobalByte);
        add(5, SetGlobalByte);
        add(6, AddGlobalByte);
        add(7, SubtractGlobalByte);
        add(23, NullReference);
        add(24, SetScriptBool);
        add(25, LoadAdjacentUnits);
        // These rows ignore their arguments and leave the result untouched.
        for (uint32_t r : {28u, 29u, 34u}) add(r, NoOperation);
        add(36, Self);
        return n;
    }();
    return natives;
}

}  // namespace qel
