// Two script value types that act on many properties at once. An animation
// value holds a widget-framework animation: timelines of every value type,
// usually built from the member's script data, played, stopped, paused and
// resumed as one, telling the screen's root when it has finished. A signal
// value holds (property, value) targets that, fired, set each property to
// its value, so a script switches a group of properties to a preset state
// with one call. Both are handles {object, external}: made on first use,
// owned by the value that made them, only referred to by copies. Main
// thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"

namespace qel {

class ScriptObject;
class UIAnimation;
class UISignal;

class NtUIAnimationScriptType : public NativeScriptType {
public:
    explicit NtUIAnimationScriptType(const NativeTypeRow& row);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // With an initial-data record: the animation built from it.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    // Owner := the screen's root when it has none; every float, int,
    // Vector3 and colour timeline binds the properties its paths name.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
};

class NtUISignalScriptType : public NativeScriptType {
public:
    explicit NtUISignalScriptType(const NativeTypeRow& row);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Always empty and owned: a signal has no initial data.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    void CopyValue(void* destination, const void* source) override;
    void StartMember(void*, ScriptObject*, ScriptFunctionEntry*) override {}
};

// An animation built from an animation record (ui_timeline_layout.h): its
// float, int, Vector3, colour and texture timelines, then notify-on-finish.
// A list that leaves its script image adds nothing (reported once).
UIAnimation* UIAnimation_Build(const void* record);

// The natives of the two types, in table order.
const std::vector<std::pair<uint32_t, uint32_t>>& UIAnimationNatives();
const std::vector<std::pair<uint32_t, uint32_t>>& UISignalNatives();

// How many targets a signal holds (all five lists), for tests.
int32_t UISignal_TargetCount(const UISignal* signal);

}  // namespace qel

// Adds the animation and signal types to the native class registry.
void UI_RegisterAnimationClasses();
