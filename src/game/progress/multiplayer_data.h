// The multiplayer data value ("multiplayerdata", 4 bytes): the script view of
// the players and their shared items. Its natives are filled in two tables,
// the player rows and the item rows.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"
#include "script/script_sequence.h"

namespace qel {

using MultiPlayerDataRows = std::vector<std::pair<uint32_t, uint32_t>>;

// Rows 0-85: players, their state and screens.
void MULTIPLAYERDATA_AddPlayerNatives(MultiPlayerDataRows& rows);
// Rows 86-172: items, gear and shared counters.
void MULTIPLAYERDATA_AddItemNatives(MultiPlayerDataRows& rows);

// The value's one word: a tag that marks a constructed value (the value has
// no data of its own, so copying copies nothing).
inline constexpr uint32_t kMultiPlayerDataTag = 0x4D504454u;
struct NtMultiPlayerData {
    uint32_t tag = kMultiPlayerDataTag;
};
static_assert(sizeof(NtMultiPlayerData) == 4);

class NtMultiPlayerData_ScriptType : public NativeScriptType {
public:
    NtMultiPlayerData_ScriptType(const char* package, const char* name) : NativeScriptType(package, name, 4, 4, false) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Stores the tag; any source is ignored.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    // Nothing to copy.
    void CopyValue(void* destination, const void* source) override;
};

// What WaitWhileNoPlayers (native 4) hands the script: running while not
// stopped and there are no players (the player manager holds none and the
// session player count is 0).
class ScriptMultiPlayerIsNotLoadedSequence : public ScriptSequence {
public:
    const char* GetTypeName() const override { return "ScriptMultiPlayerIsNotLoadedSequence"; }
    bool IsRunning() const override;
    void Stop() override { m_running = 0; }
    void Update(float) override {}

private:
    uint8_t m_running = 1;
    NtMultiPlayerData m_data;
};

// Adds the class maker to the native class registry; before the script
// manager exists.
void MULTIPLAYERDATA_RegisterNativeClass();

}  // namespace qel
