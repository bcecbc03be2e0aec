/*
 * Switches jump helpers together with their kit links, and gives scripts a small value that names
 * one helper by unit and index. A switch goes down in three steps: the helper is found by id among
 * the loaded units, its state is stored in the level record, and the state is passed to the link
 * of its link group. The value looks up its record once, when it starts, and the query native
 * reads the record kept from then.
 */
#include "ai/jump_helpers.h"

#include <new>

#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "platform/nav/nav_kit.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_values.h"

namespace {

using qel::Ref32;
using qel::ScriptObject;

// A native's self pointer is the value's own address, so a plain cast is enough; null stays null
// and both natives test for it.
NtJumpHelper* ValueOf(ScriptObject* self) { return reinterpret_cast<NtJumpHelper*>(self); }

// Native 0 (on): by the value's helper id, not through what it resolved.
void SetEnabledNative(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const NtJumpHelper* value = ValueOf(self)) JUMPHELPER_FindById(value->HelperIndex(), qel::ArgB(argc, args, 0));
}

// Native 1: whether the resolved helper is switched on.
void IsEnabledNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtJumpHelper* value = ValueOf(self);
    const LevelJumpHelper* helper = value != nullptr ? value->helper.Get() : nullptr;
    qel::ResultB(result, helper != nullptr && helper->enabled != 0);
}

class NtJumpHelper_ScriptType : public qel::NativeValueType<NtJumpHelper> {
public:
    explicit NtJumpHelper_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, SetEnabledNative}, {1, IsEnabledNative}}) {}
    // With initial data: {its first word, 0, 0}; without: all clear.
    void ConstructValue(void* address, const void* source) override {
        // The slot and record stay empty until StartMember resolves them. A source word of
        // 0x00030012 means unit id 18 (low half) and helper index 3 (high half).
        auto* value = new (address) NtJumpHelper{};
        uint32_t word = 0;
        if (qel::ImageWords(source, &word, 1)) value->pair = word;
    }
    void DestructValue(void* address) override { *static_cast<NtJumpHelper*>(address) = NtJumpHelper{}; }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, ScriptObject*, qel::ScriptFunctionEntry*) override {
        static_cast<NtJumpHelper*>(address)->Resolve();
    }
};

}  // namespace

void NavLinkGroup::SetEnabled(bool enabled) const {
    if (group != nullptr && group->link != 0) NAVKIT_EnableLink(group->link, enabled);
}

void JumpHelper::SetEnabled(bool enabled) const {
    if (record == nullptr) return;
    // Stored before the link is looked at, so the state holds even for a helper with no link group
    // (a negative index) or no unit.
    record->enabled = enabled ? 1 : 0;
    if (unit == nullptr || unit->level == nullptr || record->linkGroup < 0) return;
    const LevelList<LevelNavLinkGroup> groups = LevelRecord_NavLinkGroups(unit->level, unit->levelSize);
    if (static_cast<uint32_t>(record->linkGroup) >= groups.count || groups.first.IsNull()) return;
    NavLinkGroup{&groups.first.Get()[record->linkGroup]}.SetEnabled(enabled);
}

bool JUMPHELPER_FindById(int32_t id, bool enabled) {
    // The search ends at the first match, so a later helper with the same id keeps its state. True
    // means the helper was found, even when it had no link to switch.
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<LevelJumpHelper> helpers = LevelRecord_JumpHelpers(unit->level, unit->levelSize);
        for (uint32_t i = 0; i < helpers.count && !helpers.first.IsNull(); ++i) {
            LevelJumpHelper& helper = helpers.first.Get()[i];
            if (helper.id != id) continue;
            JumpHelper{&helper, unit}.SetEnabled(enabled);
            return true;
        }
    }
    return false;
}

void NtJumpHelper::Resolve() {
    // Cleared first, so a failed resolution leaves no earlier slot or record behind. A pair of 0
    // counts as unset, so helper 0 of unit id 0 does not resolve.
    unitSlot = 0;
    helper = Ref32<LevelJumpHelper>();
    if (pair == 0) return;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(UnitId());
    if (unit == nullptr) return;
    // Slot 0 is stored as 1, which leaves 0 for no unit. An index past the helper count keeps the
    // slot and leaves just the record empty.
    unitSlot = static_cast<uint32_t>(STREAM_GetUnitSlotIndex(unit) + 1);
    const LevelList<LevelJumpHelper> helpers =
        unit->level != nullptr ? LevelRecord_JumpHelpers(unit->level, unit->levelSize) : LevelList<LevelJumpHelper>{0, {}};
    if (static_cast<uint32_t>(HelperIndex()) < helpers.count && !helpers.first.IsNull())
        helper = Ref32<LevelJumpHelper>(helpers.first.Get() + HelperIndex());
}

void JUMPHELPER_RegisterScriptType() {
    qel::RegisterNativeClassFactory("NtJumpHelper", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtJumpHelper_ScriptType(row);
    });
}
