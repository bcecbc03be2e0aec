/*
 * Fills a script type's native table from a row list built once, on the first bind, and reused by
 * later binds. The registered maker creates the type object that does this binding.
 */
#include "game/player/multiplayer_data.h"

#include "script/native_classes.h"
#include "script/script_image.h"
#include "script/script_type.h"

namespace qel {

namespace {

NativeScriptType* MakeMultiPlayerData(const NativeTypeRow& row) {
    return new NtMultiPlayerDataScriptType(row.package, row.name);
}

}  // namespace

bool NtMultiPlayerDataScriptType::Bind(ScriptType* type) {
    static const MultiPlayerDataRows rows = [] {
        MultiPlayerDataRows r;
        MULTIPLAYERDATA_AddPlayerNatives(r);
        MULTIPLAYERDATA_AddItemNatives(r);
        return r;
    }();
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    // Rows past the image's function list are skipped: with 100 functions, row 99 is set and row
    // 100 is not.
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

void MULTIPLAYERDATA_RegisterNativeClass() {
    RegisterNativeClassFactory("NtMultiPlayerData", &MakeMultiPlayerData);
}

}  // namespace qel
