// Scripts hold widget properties as values of nine native types (bool, int,
// float, Vector2, Vector3, colour, string, localised text, texture): each
// value is a handle to one property object of the widget framework, made on
// first use, owned by the value that made it and only referred to by its
// copies. Through the natives a script reads the value, sets it silently,
// normally or forced, binds one property to drive another and names the
// widget that owns it. A handle given as the argument of another property
// type is ignored. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"
#include "ui/screens/script_screen.h"

namespace qel {

enum class UIPropertyValueKind : uint8_t { Bool = 1, Int, Float, Vec2, Vec3, Colour, String, LocalStr, Texture };

class NtUIPropertyScriptType : public NativeScriptType {
public:
    NtUIPropertyScriptType(const NativeTypeRow& row, UIPropertyValueKind kind);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // With an initial-data record: the property made and set from it;
    // without: no property yet, owned.
    void ConstructValue(void* address, const void* source) override;
    // An owned property is destroyed.
    void DestructValue(void* address) override;
    // The copy refers to the same property and does not own it.
    void CopyValue(void* destination, const void* source) override;
    // A member of a screen that holds a property takes the screen's root
    // widget as its owner (bool members excepted).
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
    UIPropertyValueKind Kind() const { return m_kind; }

private:
    UIPropertyValueKind m_kind;
};

// The (row, registry index) natives of a kind, in the type's table order.
const std::vector<std::pair<uint32_t, uint32_t>>& UIPropertyNatives(UIPropertyValueKind kind);
// The property of a handle of that kind, made (owned) when it holds none;
// null for a handle of another kind.
void* UIProperty_Acquire(NtUIHandle* handle, UIPropertyValueKind kind);
// The property a handle of that kind holds, never made; null when it holds
// none or is of another kind (int and texture handles share their class).
void* UIProperty_Get(const NtUIHandle* handle, UIPropertyValueKind kind);

// Whether an initial-data record of `bytes` bytes can be read: one that
// starts inside a loaded script image must end inside it too (records built
// in memory by native code are taken as they are). A record that does not
// fit is reported once under `what`.
bool UIRecordFits(const void* record, uint32_t bytes, const char* what);
// The C string a record's word names (null for 0). When the record lies in
// a script image the text must lie in one and end there, else false (and
// reported once).
bool UIRecordString(const void* record, uint32_t word, const char** text);

}  // namespace qel

// Adds the nine property value types to the native class registry.
void UI_RegisterPropertyClasses();
