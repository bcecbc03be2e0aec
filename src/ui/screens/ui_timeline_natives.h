// Scripts animate widget properties with key-frame timelines held as values
// of six native types (int, float, Vector2, Vector3, colour and texture, an
// int timeline that always steps) and four style types (colour, Vector2,
// Vector3, texture) whose timelines are built from script data and never run
// by themselves. A value is a handle {timeline, external}: made on first use
// or from the member's initial data, owned by the value that made it, only
// referred to by copies. When the owning screen object starts, a timeline
// takes the screen's root as its owner and binds the properties its binding
// paths name. The evaluation each frame is the widget framework's. Main
// thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"

namespace qel {

class ScriptObject;
class UIColorTimeLine;
class UIFloatTimeLine;
class UIIntTimeLine;
class UIVec2TimeLine;
class UIVec3TimeLine;

enum class UITimelineKind : uint8_t {
    Int = 1, Float, Vec2, Vec3, Colour, Texture, ColourStyle, Vec2Style, Vec3Style, TexStyle
};

class NtUITimelineScriptType : public NativeScriptType {
public:
    NtUITimelineScriptType(const NativeTypeRow& row, UITimelineKind kind);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // With an initial-data record: the timeline built from it; without: no
    // timeline yet, owned.
    void ConstructValue(void* address, const void* source) override;
    // An owned timeline is destroyed (it leaves its update list).
    void DestructValue(void* address) override;
    // The copy refers to the same timeline and does not own it.
    void CopyValue(void* destination, const void* source) override;
    // Owner := the screen's root when it has none; timelines then bind the
    // properties of their binding paths. A style without a timeline gets one.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
    UITimelineKind Kind() const { return m_kind; }

private:
    UITimelineKind m_kind;
};

// The address a pointer word of script data names; null for 0 and for a
// word past the arena (outside data may hold anything).
void* UIRecordPointer(uint32_t word);

// The (row, registry index) natives of a kind, in the type's table order.
const std::vector<std::pair<uint32_t, uint32_t>>& UITimelineNatives(UITimelineKind kind);
// The registry index of IsNull, shared by the timeline, style and animation
// tables.
uint32_t UITimeline_IsNullNative();

// Timelines built from initial-data records (the layouts of
// ui_timeline_layout.h). A record, key list or binding-path list that leaves
// its script image builds an empty timeline (reported once).
UIIntTimeLine* UITimeline_BuildInt(const void* record);
UIIntTimeLine* UITimeline_BuildTexture(const void* record);
UIFloatTimeLine* UITimeline_BuildFloat(const void* record);
UIVec3TimeLine* UITimeline_BuildVector3(const void* record);
UIColorTimeLine* UITimeline_BuildColor(const void* record);

// Binds to the timeline the property every binding path it keeps names from
// `owner`; a path that does not resolve to a property of its type binds
// nothing.
void UITimeline_BindPaths(UIIntTimeLine* timeline, ScriptObject* owner);
void UITimeline_BindPaths(UIFloatTimeLine* timeline, ScriptObject* owner);
void UITimeline_BindPaths(UIVec2TimeLine* timeline, ScriptObject* owner);
void UITimeline_BindPaths(UIVec3TimeLine* timeline, ScriptObject* owner);
void UITimeline_BindPaths(UIColorTimeLine* timeline, ScriptObject* owner);
// Binds the properties `count` packed binding-path records from `paths` name.
void UITimeline_BindPathList(UIIntTimeLine* timeline, ScriptObject* owner, uint32_t count, const void* paths);
void UITimeline_BindPathList(UIFloatTimeLine* timeline, ScriptObject* owner, uint32_t count, const void* paths);
void UITimeline_BindPathList(UIVec3TimeLine* timeline, ScriptObject* owner, uint32_t count, const void* paths);
void UITimeline_BindPathList(UIColorTimeLine* timeline, ScriptObject* owner, uint32_t count, const void* paths);

// The timeline a member path names from `owner` when it is a timeline value
// (not a style) of `kind`'s class (int and texture timelines share theirs);
// null otherwise.
void* UITimeline_ResolveMember(ScriptObject* owner, uint32_t count, const uint16_t* symbols, UITimelineKind kind);

}  // namespace qel

// Adds the ten timeline and style types to the native class registry.
void UI_RegisterTimelineClasses();
