/*
 * Values of these types carry a single 32-bit word: construction zeroes the whole value before
 * filling that word, and copying touches nothing beyond it. Registration stores a factory and a
 * row source under one class name, and Bind later looks the sources up by that name.
 */
#include "script/word_value_type.h"

#include <cstring>

#include "script/script_type.h"

namespace qel {

WordValueScriptType::WordValueScriptType(const NativeTypeRow& row)
    : NativeScriptType(row.package, row.name, row.size, row.alignment, row.startFlag != 0), m_className(row.className) {}

bool WordValueScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    // Rows at or past the compiled type's function count are skipped: with a count of 3, rows 0 to
    // 2 bind and row 3 is dropped.
    for (NativeRowSource source : AddedNativeRows(m_className))
        for (const auto& [row, function] : source())
            if (row < count) SetNative(row, function);
    return true;
}

void WordValueScriptType::ConstructValue(void* address, const void* source) {
    if (address == nullptr) return;
    std::memset(address, 0, m_valueSize);
    if (source != nullptr && m_valueSize >= 4) std::memcpy(address, source, 4);
}

void WordValueScriptType::CopyValue(void* destination, const void* source) {
    if (destination == nullptr || m_valueSize < 4) return;
    const uint32_t zero = 0;
    std::memcpy(destination, source != nullptr ? source : &zero, 4);
}

namespace {
NativeScriptType* MakeWordType(const NativeTypeRow& row) { return new WordValueScriptType(row); }
}  // namespace

void RegisterWordValueClass(const char* className, NativeRowSource rows) {
    RegisterNativeClassFactory(className, &MakeWordType);
    AddNativeRows(className, rows);
}

}  // namespace qel
