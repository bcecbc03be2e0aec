/*
 * Builds, in one zeroed allocation, the function tables through which script code reaches the
 * methods of arrays (kind 7) and maps (kind 8). The constructor walks two static tables, registers
 * each row's function and fills an entry, an info and a parameter block for it. Afterwards
 * GetMethodTable hands out a table's first entry, FindMethod turns an entry's address back into
 * kind and row, and MethodName looks that row up in the static tables, so one row order serves
 * them all.
 */
#include "script/native_built_in.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"

namespace qel {

namespace {

// The static description of a built-in method: its function, name, result kind
// and up to two parameters {name, kind}; a table ends with a null function.
struct BuiltInParam {
    const char* name;
    uint32_t kind;
};
struct BuiltInRow {
    ImmediateNative function;
    const char* name;
    uint32_t resultKind;
    BuiltInParam params[2];
};

const BuiltInRow kMapRows[] = {
    {builtin::MapSize, "Size", kKindInt, {}},
    {builtin::MapClear, "Clear", kKindNone, {}},
    {builtin::MapFind, "Find", kKindBool, {{"key", kKindString}, {}}},
    {builtin::MapErase, "Erase", kKindNone, {{"key", kKindString}, {}}},
    {nullptr, nullptr, 0, {}},
};
const BuiltInRow kArrayRows[] = {
    {builtin::ArraySize, "Size", kKindInt, {}},
    {builtin::ArrayClear, "Clear", kKindNone, {}},
    {builtin::ArrayResize, "Resize", kKindNone, {{"size", kKindInt}, {}}},
    {builtin::ArrayRemove, "Remove", kKindNone, {{"index", kKindInt}, {}}},
    {builtin::ArrayPush, "Push", kKindNone, {{"value", kKindByte9}, {}}},
    {builtin::ArrayPop, "Pop", kKindNone, {}},
    {nullptr, nullptr, 0, {}},
};
// The loop that builds a table stops at the null function, while the block is sized from the
// header's counts. A row added without raising its count would be written past its table, so both
// must change together: 4 map methods make 5 rows here.
static_assert(sizeof(kMapRows) / sizeof(kMapRows[0]) == kBuiltInMapMethods + 1);
static_assert(sizeof(kArrayRows) / sizeof(kArrayRows[0]) == kBuiltInArrayMethods + 1);

uint32_t ParamCount(const BuiltInRow& row) {
    // A null name ends the list: Find has "key" and then an empty parameter, giving 1, while Size
    // gives 0.
    uint32_t n = 0;
    while (n < 2 && row.params[n].name) ++n;
    return n;
}

// Per row: a counted parameter array {u32 count, up to two descriptors}.
constexpr size_t kParamBlock = 4 + 2 * sizeof(ScriptMemberDesc);

}  // namespace

NativeBuiltInImpl::NativeBuiltInImpl() {
    constexpr uint32_t rows = kBuiltInArrayMethods + kBuiltInMapMethods;
    // Entries (each table followed by a zero row that ends it), infos, params.
    const size_t entryBytes = (rows + 2) * sizeof(ScriptFunctionEntry);
    // With 6 array and 4 map methods there are 12 entries: array rows 0 to 5, a zero row 6, map
    // rows 7 to 10, a zero row 11. The empty table shares row 11, and the infos start right after
    // it.
    const size_t bytes = entryBytes + rows * sizeof(ScriptFunctionInfo) + rows * kParamBlock + 16;
    m_block = GetDefaultAllocator()->Alloc(bytes, kMemTagMisc);
    std::memset(m_block, 0, bytes);
    auto* entries = static_cast<ScriptFunctionEntry*>(m_block);
    m_array = entries;
    m_map = entries + kBuiltInArrayMethods + 1;
    m_other = entries + rows + 1;  // an empty table: its first row ends it
    m_infos = reinterpret_cast<ScriptFunctionInfo*>(entries + rows + 2);
    auto* params = reinterpret_cast<uint8_t*>(m_infos + rows);

    // Runs on across both build calls, so array rows take infos 0 to 5 and map rows 6 to 9, while
    // the slot restarts at 0 for each table.
    uint32_t info = 0;
    auto build = [&](const BuiltInRow* table, ScriptFunctionEntry* out) {
        for (uint32_t i = 0; table[i].function; ++i, ++info) {
            const BuiltInRow& row = table[i];
            ScriptFunctionInfo& fi = m_infos[info];
            fi.kind = kFunctionImmediate;
            fi.slot = static_cast<uint16_t>(i);
            fi.returnType.kindWord = row.resultKind;
            const uint32_t n = ParamCount(row);
            uint8_t* block = params + size_t{info} * kParamBlock;
            std::memcpy(block, &n, 4);
            auto* descs = reinterpret_cast<ScriptMemberDesc*>(block + 4);
            for (uint32_t p = 0; p < n; ++p) {
                descs[p].type.kindWord = row.params[p].kind;
                descs[p].offset = static_cast<uint16_t>(4 + 4 * p);
            }
            // Points past the count, which stays in the four bytes before the first descriptor. A
            // row without parameters keeps the null from the memset.
            if (n) fi.params = descs;
            out[i].info = &fi;
            out[i].flags = kFunctionNative;
            out[i].nativeFunction = RegisterNativeFunction(row.function);
        }
    };
    build(kArrayRows, m_array);
    build(kMapRows, m_map);
}

NativeBuiltInImpl::~NativeBuiltInImpl() { GetDefaultAllocator()->Free(m_block); }

ScriptFunctionEntry* NativeBuiltInImpl::GetMethodTable(uint32_t kind) {
    return kind == 7 ? m_array : kind == 8 ? m_map : m_other;
}

bool NativeBuiltInImpl::FindMethod(const ScriptFunctionEntry* entry, uint32_t* kind, uint32_t* index) {
    // The bounds leave out the zero rows, so an end marker is not taken for a method; on false,
    // kind and index stay unwritten.
    if (entry >= m_map && entry < m_map + kBuiltInMapMethods) {
        *kind = 8;
        *index = static_cast<uint32_t>(entry - m_map);
        return true;
    }
    if (entry >= m_array && entry < m_array + kBuiltInArrayMethods) {
        *kind = 7;
        *index = static_cast<uint32_t>(entry - m_array);
        return true;
    }
    return false;
}

const char* NativeBuiltInImpl::MethodName(uint32_t kind, uint32_t index) {
    if (kind == 7 && index < kBuiltInArrayMethods) return kArrayRows[index].name;
    if (kind == 8 && index < kBuiltInMapMethods) return kMapRows[index].name;
    return nullptr;
}

}  // namespace qel
