/*
 * Gives scripts a value without data of its own, through which they reach the player and item
 * natives. The registered maker creates the type object, and its Bind places the functions in the
 * script class.
 */
#include "game/progress/multiplayer_data.h"

#include <new>

#include "game/player/player_manager.h"

#include "script/native_classes.h"
#include "script/script_image.h"
#include "script/script_type.h"

namespace qel {

namespace {

NativeScriptType* MakeMultiPlayerData(const NativeTypeRow& row) {
    return new NtMultiPlayerData_ScriptType(row.package, row.name);
}

}  // namespace

bool NtMultiPlayerData_ScriptType::Bind(ScriptType* type) {
    // Static, so the functions are registered once even if Bind runs again.
    static const MultiPlayerDataRows rows = [] {
        MultiPlayerDataRows r;
        MULTIPLAYERDATA_AddPlayerNatives(r);
        MULTIPLAYERDATA_AddItemNatives(r);
        return r;
    }();
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    // Rows past the class's function count are skipped, so a script class with fewer natives still
    // binds.
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

void NtMultiPlayerData_ScriptType::ConstructValue(void* address, const void*) {
    if (address != nullptr) new (address) NtMultiPlayerData();
}

void NtMultiPlayerData_ScriptType::DestructValue(void* address) {
    if (address != nullptr) static_cast<NtMultiPlayerData*>(address)->~NtMultiPlayerData();
}

void NtMultiPlayerData_ScriptType::CopyValue(void*, const void*) {}

bool ScriptMultiPlayerIsNotLoadedSequence::IsRunning() const {
    // Checked live on each call, so the wait ends as soon as either source reports a player.
    return m_running != 0 && PlayerManager::GetPlayer(0) == nullptr && PlayerManager::GetSessionPlayerCount() == 0;
}

void MULTIPLAYERDATA_RegisterNativeClass() {
    RegisterNativeClassFactory("NtMultiPlayerData", &MakeMultiPlayerData);
}

}  // namespace qel
