// Small value types that give scripts handles on game state: a game option
// (NtGameValue), one axis of an instance's physics joint (NtLimit), a
// difficulty value that can be made current (NtGameDifficulty), a 16-bit
// script symbol (NtSymbol), a level's index (NtLevelInfo), a reference to
// the game-globals object (NtGlobalsRef) and a level's objective
// (NtObjective). The natives that reach instances (the limit's) and level
// progress (the level info's past row 3, the objective's) are added by their
// owners' libraries. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "script/native_script_type.h"

struct Instance;

namespace qel {

struct NtGameValue {
    uint16_t optionId;
    uint16_t reserved;
};
static_assert(sizeof(NtGameValue) == 4);

struct NtLimit {
    uint32_t instance;  // the instance's intro unique id (0 = none); filled by other types' natives
    int32_t jointId;
    int32_t axis;
};
static_assert(sizeof(NtLimit) == 12);

// A level of the current level set; -1 is unset.
constexpr int32_t kLevelInfoUnset = -1;

// The text of NtGameValue's Format: decimals <= 0 give the value truncated
// toward zero ("%d", with the interpreter's float-to-int rule); otherwise fixed
// point with that many decimals, at most kGameValueMaxDecimals, and never more
// than 1,023 characters.
constexpr int32_t kGameValueMaxDecimals = 64;
std::string FormatGameValue(float value, int32_t decimals);

// The difficulty the last MakeCurrent stored (0 until then).
int32_t GetCurrentScriptDifficulty();
void SetCurrentScriptDifficulty(int32_t value);

// The kinds share one class: a value type of `size` bytes whose construction
// and copy follow its kind, and whose natives are bound by index.
class NtGameValueScriptType : public NativeScriptType {
public:
    enum class Kind { GameValue, Limit, Difficulty, Symbol, LevelInfo, GlobalsRef, Objective };
    NtGameValueScriptType(const char* package, const char* name, Kind kind, uint32_t size, uint32_t alignment)
        : NativeScriptType(package, name, size, alignment, false), m_kind(kind) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;

private:
    Kind m_kind;
};

}  // namespace qel
