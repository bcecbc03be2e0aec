#include "script/native_built_in.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace qel {

NativeBuiltInImpl::NativeBuiltInImpl() {
    constexpr uint32_t rows = kBuiltInArrayMethods + kBuiltInMapMethods;
    const size_t bytes = rows * (sizeof(ScriptFunctionEntry) + sizeof(ScriptFunctionInfo)) + 16;
    m_block = GetDefaultAllocator()->Alloc(bytes, kMemTagMisc);
    std::memset(m_block, 0, bytes);
    auto* entries = static_cast<ScriptFunctionEntry*>(m_block);
    m_array = entries;
    m_map = entries + kBuiltInArrayMethods;
    m_other = entries + rows;  // an empty table
    m_infos = reinterpret_cast<ScriptFunctionInfo*>(entries + rows);
    for (uint32_t i = 0; i < rows; ++i) {
        entries[i].flags = kFunctionNative;
        entries[i].info = &m_infos[i];
        m_infos[i].kind = kFunctionImmediate;
    }
}

NativeBuiltInImpl::~NativeBuiltInImpl() { GetDefaultAllocator()->Free(m_block); }

ScriptFunctionEntry* NativeBuiltInImpl::GetMethodTable(uint32_t kind) {
    return kind == 7 ? m_array : kind == 8 ? m_map : m_other;
}

bool NativeBuiltInImpl::FindMethod(const ScriptFunctionEntry* entry, uint32_t* kind, uint32_t* index) {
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

}  // namespace qel
