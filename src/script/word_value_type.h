// Word-valued native types: a value of the registry row's size whose first
// word the construct and copy operations carry, and whose natives are the
// rows the libraries that own what they drive add for the class name
// (AddNativeRows). The UI's menu states, dialogs and game data and the
// online services' fixed-answer values are of this kind. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/native_classes.h"

namespace qel {

class WordValueScriptType : public NativeScriptType {
public:
    explicit WordValueScriptType(const NativeTypeRow& row);
    const char* GetName() const override { return m_name; }
    // Binds every row added for the class that the compiled type has.
    bool Bind(ScriptType* type) override;
    // The initial data's first word, 0 without; the rest of the value 0.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void*) override {}
    // The first word; a null source gives 0.
    void CopyValue(void* destination, const void* source) override;
    void StartMember(void*, ScriptObject*, ScriptFunctionEntry*) override {}

private:
    const char* m_className;
};

// Makes the class of `className` a word-valued type with these rows.
void RegisterWordValueClass(const char* className, NativeRowSource rows);

// (row, registered native) pairs of a table indexed by row; null entries
// are rows without a native.
template <size_t N>
NativeRowList NativeRowsOf(const ImmediateNative (&natives)[N]) {
    NativeRowList rows;
    for (size_t i = 0; i < N; ++i)
        if (natives[i] != nullptr) rows.emplace_back(static_cast<uint32_t>(i), RegisterNativeFunction(natives[i]));
    return rows;
}

}  // namespace qel
