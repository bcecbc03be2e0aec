/*
 * Implements script value types whose storage is a few raw bytes, so the self pointer their
 * natives receive is the address of those bytes, not of a real ScriptObject. A type's kind decides
 * which natives Bind sets on its rows and what ConstructValue puts in fresh storage, while
 * CopyValue moves the bytes as they are. Option values hold only an id and go through the options
 * table to read or write. MakeCurrent copies its value into one file-wide difficulty, the same one
 * the accessor functions read and set.
 */
#include "script/game_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/options/game_options.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_exec.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {
int32_t s_currentDifficulty = 0;
}

int32_t GetCurrentScriptDifficulty() { return s_currentDifficulty; }
void SetCurrentScriptDifficulty(int32_t value) { s_currentDifficulty = value; }

std::string FormatGameValue(float value, int32_t decimals) {
    char buffer[1024];
    if (decimals <= 0) {
        // This branch truncates while the other rounds: 2.96 gives "2" with no decimals and "3.0"
        // with one.
        std::snprintf(buffer, sizeof buffer, "%d", ScriptFloatToInt(value));
    } else {
        // A float needs at most 39 digits before the point; capping the
        // decimals keeps every text inside the buffer.
        const int32_t digits = decimals < kGameValueMaxDecimals ? decimals : kGameValueMaxDecimals;
        // The longest text is a sign, 39 digits, the point and 64 decimals: 105 characters.
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, static_cast<double>(value));
    }
    return buffer;
}

namespace {

// --- NtGameValue ---
void IsSameValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* a = reinterpret_cast<const NtGameValue*>(self);
    const auto* b = ArgRef<NtGameValue>(argc, args, 0);
    // Only the ids are compared. ConstructValue fills just the first two bytes, so reserved may
    // hold leftovers that would make equal options look different. A null on either side gives
    // false.
    ResultB(result, a && b && a->optionId == b->optionId);
}
// An id outside the options table reads 0 and writes nothing (the table checks).
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* v = reinterpret_cast<const NtGameValue*>(self);
    ResultF(result, v ? GetGameOption(v->optionId) : 0.0f);
}
void Format(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* v = reinterpret_cast<const NtGameValue*>(self);
    // The temporary string lives until the full expression ends, so its c_str pointer stays valid
    // throughout the ResultStr call.
    ResultStr(result, FormatGameValue(v ? GetGameOption(v->optionId) : 0.0f, ArgI(argc, args, 0)).c_str());
}
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const auto* v = reinterpret_cast<const NtGameValue*>(self)) SetGameOption(v->optionId, ArgF(argc, args, 0), true);
}

// --- NtGameDifficulty ---
void MakeCurrent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (!self) return;
    int32_t word;
    std::memcpy(&word, static_cast<const void*>(self), 4);
    s_currentDifficulty = word;
}

// --- NtSymbol ---
void IsSameSymbol(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<uint16_t>(argc, args, 0);
    if (!self || !other) {
        ResultB(result, false);
        return;
    }
    uint16_t symbol;
    std::memcpy(&symbol, static_cast<const void*>(self), 2);
    ResultB(result, symbol == *other);
}

// --- NtLevelInfo ---
int32_t LevelOf(const ScriptObject* self) {
    // A null self reads as unset, so GetIndex gives -1 and IsSet gives false for it.
    int32_t level = kLevelInfoUnset;
    if (self) std::memcpy(&level, static_cast<const void*>(self), 4);
    return level;
}
// Only an unset value takes an index, and only a real one.
void SetIndex(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t index = ArgI(argc, args, 0);
    // The self test cannot be dropped: LevelOf reports a null as unset, so the copy would write
    // through it. Once 3 is stored, a later 7 is ignored, and a negative index cannot clear it.
    if (self && index >= 0 && LevelOf(self) == kLevelInfoUnset) std::memcpy(static_cast<void*>(self), &index, 4);
}
void GetIndex(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, LevelOf(self)); }
void IsSet(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, LevelOf(self) != kLevelInfoUnset);
}

// --- NtGlobalsRef ---
void GetGlobals(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ScriptManager* m = GetScriptManager();
    ScriptObject* globals = m ? m->GetGameGlobalsObject() : nullptr;
    // Handed to script data: shaded so a running mark does not miss it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(globals);
    // Without a manager the slot is set to null rather than keeping its old content.
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(globals));
}

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

const Rows& RowsOf(NtGameValueScriptType::Kind kind) {
    // Function-local statics, so the first call registers the natives of all these tables,
    // whatever the kind, and later calls return references to the same tables.
    static const Rows gameValue = {{0, RegisterNativeFunction(IsSameValue)},
                                   {1, RegisterNativeFunction(GetValue)},
                                   {2, RegisterNativeFunction(Format)},
                                   {3, RegisterNativeFunction(SetValue)}};
    static const Rows difficulty = {{0, RegisterNativeFunction(ScriptNativeEquals)},
                                    {1, RegisterNativeFunction(MakeCurrent)}};
    static const Rows symbol = {{0, RegisterNativeFunction(IsSameSymbol)}};
    static const Rows levelInfo = {{0, RegisterNativeFunction(SetIndex)},
                                   {1, RegisterNativeFunction(GetIndex)},
                                   {2, RegisterNativeFunction(ScriptNativeEquals)},
                                   {3, RegisterNativeFunction(IsSet)}};
    static const Rows none;
    static const Rows globalsRef = {{0, RegisterNativeFunction(GetGlobals)}};
    switch (kind) {
        case NtGameValueScriptType::Kind::GameValue: return gameValue;
        case NtGameValueScriptType::Kind::Limit: return none;
        case NtGameValueScriptType::Kind::Difficulty: return difficulty;
        case NtGameValueScriptType::Kind::LevelInfo: return levelInfo;
        case NtGameValueScriptType::Kind::GlobalsRef: return globalsRef;
        case NtGameValueScriptType::Kind::Objective: return none;
        case NtGameValueScriptType::Kind::Symbol: break;
    }
    return symbol;
}

// The class whose rows the libraries above add for a kind: the limit's
// (instance joints and multibodies), the level info's rows past 3 and the
// objective's (level progress).
const char* AddedRowsClass(NtGameValueScriptType::Kind kind) {
    switch (kind) {
        case NtGameValueScriptType::Kind::Limit: return "NtLimit";
        case NtGameValueScriptType::Kind::LevelInfo: return "NtLevelInfo";
        case NtGameValueScriptType::Kind::Objective: return "NtObjective";
        default: return nullptr;
    }
}

}  // namespace

bool NtGameValueScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    // Rows past the compiled type's function table are skipped: with two functions, a LevelInfo
    // type gets rows 0 and 1 but not 2 and 3.
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : RowsOf(m_kind))
        if (row < count) SetNative(row, function);
    // Added sources are read at this point, so rows added later do not reach the type unless it is
    // bound again.
    if (const char* className = AddedRowsClass(m_kind))
        for (NativeRowSource source : AddedNativeRows(className))
            for (const auto& [row, function] : source())
                if (row < count) SetNative(row, function);
    return true;
}

void NtGameValueScriptType::ConstructValue(void* address, const void* source) {
    switch (m_kind) {
        case Kind::GameValue:
            // Without initial data the word is left as it is.
            if (source) std::memcpy(address, source, 2);
            break;
        // Ignores source, so a new limit starts at instance 0, which means none.
        case Kind::Limit: std::memset(address, 0, sizeof(NtLimit)); break;
        case Kind::Difficulty:
            if (source) std::memcpy(address, source, 4);
            break;
        case Kind::Symbol: {
            const uint16_t symbol = 0;
            std::memcpy(address, source ? source : &symbol, 2);
            break;
        }
        case Kind::LevelInfo: {
            // Zero would be a real level index that SetIndex refuses to replace, so the default
            // must be the unset value.
            const int32_t unset = kLevelInfoUnset;
            std::memcpy(address, source ? source : &unset, 4);
            break;
        }
        case Kind::GlobalsRef: std::memset(address, 0, 4); break;
        case Kind::Objective:
            // Without initial data the words are left as they are.
            if (source) std::memcpy(address, source, 16);
            break;
    }
}

void NtGameValueScriptType::CopyValue(void* destination, const void* source) {
    // memcpy needs separate ranges, so copying a value onto itself is skipped; a null source
    // leaves the destination unchanged. Unlike construction, the kind plays no part here, so a
    // limit's fields are carried over.
    if (source && destination != source) std::memcpy(destination, source, GetValueSize());
}

}  // namespace qel
