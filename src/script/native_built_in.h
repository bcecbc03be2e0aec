// The built-in methods of the script containers (dynamic arrays and maps),
// described as native function-table rows so that code 101 calls them like any
// native method. One instance exists for the process, made by the script
// manager; the link step patches code 101's operands to its rows.
#pragma once
#include <cstdint>

#include "script/script_image.h"

namespace qel {

constexpr uint32_t kBuiltInMapMethods = 4;    // Size, Clear, Find, Erase
constexpr uint32_t kBuiltInArrayMethods = 6;  // Size, Clear, Resize, Remove, Push, Pop

class NativeBuiltIn {
public:
    virtual ScriptFunctionEntry* GetMethodTable(uint32_t kind) = 0;
    // True with kind 7 or 8 and the row when the entry is a row of a table.
    virtual bool FindMethod(const ScriptFunctionEntry* entry, uint32_t* kind, uint32_t* index) = 0;
    virtual ~NativeBuiltIn() = default;
    // Rows of a kind's table (0 for kinds without methods).
    static uint32_t MethodCount(uint32_t kind) {
        return kind == 7 ? kBuiltInArrayMethods : kind == 8 ? kBuiltInMapMethods : 0;
    }
};

class NativeBuiltInImpl final : public NativeBuiltIn {
public:
    NativeBuiltInImpl();
    ~NativeBuiltInImpl() override;
    ScriptFunctionEntry* GetMethodTable(uint32_t kind) override;
    bool FindMethod(const ScriptFunctionEntry* entry, uint32_t* kind, uint32_t* index) override;
    // "Size", "Push" ...; null for a row that does not exist.
    static const char* MethodName(uint32_t kind, uint32_t index);

private:
    // One arena block: the array rows, then the map rows, then the info rows.
    ScriptFunctionEntry* m_array = nullptr;
    ScriptFunctionEntry* m_map = nullptr;
    ScriptFunctionEntry* m_other = nullptr;
    ScriptFunctionInfo* m_infos = nullptr;
    void* m_block = nullptr;
};

}  // namespace qel
