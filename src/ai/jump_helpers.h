// The jump helpers: navigation shortcuts of the stream units (the level
// record's jump-helper list) that scripts switch on and off by id through
// the "jumphelper" value, each switching its link group's link in the
// path-finding kit. Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

struct LevelJumpHelper;
struct LevelNavLinkGroup;
struct StreamUnit;

// A link group of a unit and the kit's link made for it.
struct NavLinkGroup {
    LevelNavLinkGroup* group = nullptr;
    // The kit's link of the group on or off (nothing while the kit holds no
    // link for it).
    void SetEnabled(bool enabled) const;
};

// A helper of a loaded unit.
struct JumpHelper {
    LevelJumpHelper* record = nullptr;
    StreamUnit* unit = nullptr;
    // Stores the state and switches the link group it names.
    void SetEnabled(bool enabled) const;
};

// The first helper with that id among the loaded units' helpers, in unit
// slot order, switched on or off; false (nothing switched) when none has it.
bool JUMPHELPER_FindById(int32_t id, bool enabled);

// The script value (twelve bytes): the pair {16-bit unit id, 16-bit helper
// index} the script gives, the unit's slot + 1 and the helper record, both
// resolved when the value starts (0 / none when the unit is not loaded or
// the index is not below its helper count).
struct NtJumpHelper {
    uint32_t pair = 0;
    uint32_t unitSlot = 0;
    qel::Ref32<LevelJumpHelper> helper;
    int32_t UnitId() const { return static_cast<int32_t>(pair & 0xFFFF); }
    int32_t HelperIndex() const { return static_cast<int32_t>(pair >> 16); }
    // The resolution (the value's start).
    void Resolve();
};
static_assert(sizeof(NtJumpHelper) == 12);

// Adds "NtJumpHelper" to the native class registry; before the script
// manager is made.
void JUMPHELPER_RegisterScriptType();
