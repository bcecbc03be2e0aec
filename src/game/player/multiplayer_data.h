// The multiplayer data value ("multiplayerdata", 4 bytes): the script view of
// the players and their shared items. Its natives are filled in two tables,
// the player rows and the item rows.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"

namespace qel {

using MultiPlayerDataRows = std::vector<std::pair<uint32_t, uint32_t>>;

// Rows 0-85: players, their state and screens.
void MULTIPLAYERDATA_AddPlayerNatives(MultiPlayerDataRows& rows);
// Rows 86-172: items, gear and shared counters.
void MULTIPLAYERDATA_AddItemNatives(MultiPlayerDataRows& rows);

class NtMultiPlayerDataScriptType : public NativeScriptType {
public:
    NtMultiPlayerDataScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, false) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
};

// Adds the class maker to the native class registry; before the script
// manager exists.
void MULTIPLAYERDATA_RegisterNativeClass();

}  // namespace qel
