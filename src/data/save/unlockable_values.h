// The one-word value types over the unlockables table: an unlock entry, an
// extra of each kind (cinematic, four image kinds, costume, movie, music), the
// counts-and-constructors system value, the reward queries and awards. The
// word is an index; an index outside its array reads as false, 0 or "".
// Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"

namespace qel {

enum class UnlockValueKind : uint8_t {
    Unlockable,
    Cinematic,
    ConceptImage,
    CharacterImage,
    EnvironmentImage,
    GearImage,
    Costume,
    Movie,
    Music,
    System,
    RewardSystem,
    Award,
};

class NtUnlockValueScriptType : public NativeScriptType {
public:
    NtUnlockValueScriptType(const char* package, const char* name, UnlockValueKind kind)
        : NativeScriptType(package, name, 4, 4, false), m_kind(kind) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Entries read the id the source's first word points at, awards one byte
    // of it; movies start at -1; the others keep what the storage holds.
    void ConstructValue(void* address, const void* source) override;
    // The system and reward-system values copy nothing.
    void CopyValue(void* destination, const void* source) override;
    UnlockValueKind Kind() const { return m_kind; }

private:
    UnlockValueKind m_kind;
};

// The natives (row, registry index) of a kind.
const std::vector<std::pair<uint32_t, uint32_t>>& UnlockValueNatives(UnlockValueKind kind);
// The movie natives queue movies through the game flow, which installs their
// rows here at start, before the script types bind; none until then.
void UnlockValue_SetMovieNatives(std::vector<std::pair<uint32_t, uint32_t>> rows);

}  // namespace qel

// Adds the unlock value types to the native class registry; call before the
// script manager is made.
void SAVE_RegisterUnlockableClasses();
