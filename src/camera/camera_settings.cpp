/*
 * Hands out camera settings records that lie in loaded data items, after checking them against the
 * size of the item. A lookup by id goes through one helper and returns a pointer into the item
 * itself, not a copy. The two full checks differ in strictness: a transition record with a bad
 * pair list is refused whole, while a game camera record is accepted and each of its lists judged
 * separately. Callers keep those verdicts and pass them back when they pick a tracked-point
 * definition.
 */
#include "camera/camera_settings.h"

#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "data/res/section_span.h"

namespace {

constexpr int32_t kTransitionMode = 3;

const void* LoadedItem(int32_t id, uint32_t* size) {
    // Ids of 0 and below are refused before the cast, which would turn -1 into a huge unsigned id.
    // This path does not write size, so callers set it to 0 beforehand.
    if (id <= 0) return nullptr;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    *size = data != nullptr ? DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) : 0;
    return data;
}

}  // namespace

const CameraSettingsHeader* CAMERA_GetSettingsRecord(int32_t id, int32_t mode) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
    // The mode is the first word, so four bytes are enough to read it; the rest of the header may
    // lie outside the item.
    if (data == nullptr || size < sizeof(int32_t)) return nullptr;
    const auto* header = static_cast<const CameraSettingsHeader*>(data);
    return header->mode == mode ? header : nullptr;
}

bool CAMERA_CheckTransitionSettings(const void* data, uint32_t size, const char** why) {
    const char* reason = nullptr;
    const auto* record = static_cast<const CameraTransitionSettings*>(data);
    // The order of the tests matters: the size is proved before the mode is read, and the mode
    // before the pair count and reference are taken as such.
    if (data == nullptr || size < sizeof(CameraTransitionSettings)) {
        reason = "shorter than a transition record";
    } else if (record->header.mode != kTransitionMode) {
        reason = "not a transition record";
    } else if (!SectionSpan(data, size).Holds(record->pairs.Offset(), record->pairCount, sizeof(CameraTransitionPair),
                                             4)) {
        reason = "its pair list leaves the item";
    }
    // On success why is set to null, so a caller need not clear it first.
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

const CameraTransitionSettings* CAMERA_GetTransitionSettings(int32_t id) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
    // An item that is not loaded returns without a message; only one that is loaded but fails the
    // check is logged.
    if (data == nullptr) return nullptr;
    const char* why = nullptr;
    if (!CAMERA_CheckTransitionSettings(data, size, &why)) {
        QEL_DPRINTF(g_dcCamera, "camera settings %d not loaded: %s\n", id, why);
        return nullptr;
    }
    return static_cast<const CameraTransitionSettings*>(data);
}

namespace {

constexpr int32_t kGameMode = 11;

// The list the reference names, when its header and its definitions lie inside.
bool DefinitionListInside(const SectionSpan& span, qel::Ref32<const TrackedPointDefinitionList> ref) {
    // A list that is not given counts as inside. CAMERA_TrackedPointDefinition therefore tests for
    // null itself as well as taking this verdict.
    if (ref.IsNull()) return true;
    // The list's own 8 bytes must be proved inside before its count and reference can be read.
    // Three definitions then need 3 x 108 = 324 bytes.
    if (!span.Holds(ref.Offset(), 1, sizeof(TrackedPointDefinitionList), 4)) return false;
    const TrackedPointDefinitionList* list = ref.Get();
    return span.Holds(list->definitions.Offset(), list->count, sizeof(TrackedPointDefinitionRecord), 4);
}

bool ModeEntriesInside(const SectionSpan& span, const GameCameraSettings& record) {
    // The entry array is checked first because the loop reads the key and command references out
    // of it. One bad entry fails the whole group, and a count of 0 skips the loop.
    if (!span.Holds(record.modeEntries.Offset(), record.modeEntryCount, sizeof(GameCameraModeEntry), 4)) return false;
    for (uint32_t i = 0; i < record.modeEntryCount; ++i) {
        const GameCameraModeEntry& entry = record.modeEntries.Get()[i];
        if (!span.Holds(entry.keys.Offset(), entry.keyCount, sizeof(int32_t), 4) ||
            !span.Holds(entry.commands.Offset(), entry.commandCount, sizeof(CameraRequestEntry), 4))
            return false;
    }
    return true;
}

bool ContextClassesInside(const SectionSpan& span, const GameCameraSettings& record) {
    // Works in the same two stages as ModeEntriesInside, with only keys to follow in each class.
    if (!span.Holds(record.contextClasses.Offset(), record.contextClassCount, sizeof(GameCameraContextClass), 4))
        return false;
    for (uint32_t i = 0; i < record.contextClassCount; ++i) {
        const GameCameraContextClass& entry = record.contextClasses.Get()[i];
        if (!span.Holds(entry.keys.Offset(), entry.keyCount, sizeof(int32_t), 4)) return false;
    }
    return true;
}

}  // namespace

const GameCameraSettings* CAMERA_CheckGameCameraSettings(const void* data, uint32_t size,
                                                         GameCameraSettingsLists* lists) {
    // Cleared before any test, so a refused record leaves every verdict false.
    if (lists != nullptr) *lists = GameCameraSettingsLists{};
    // Compares with the 344-byte base and not with sizeof, which is 408 with the look tuning. A
    // record accepted here may end before lookTuning, so that member may be read only when its
    // verdict is true.
    if (data == nullptr || size < kGameCameraSettingsBaseSize) return nullptr;
    const auto* record = static_cast<const GameCameraSettings*>(data);
    if (record->header.mode != kGameMode) return nullptr;
    if (lists != nullptr) {
        const SectionSpan span(data, size);
        lists->pivot = DefinitionListInside(span, record->pivotList);
        lists->look = DefinitionListInside(span, record->lookList);
        lists->attachIds = span.Holds(record->attachIds.Offset(), record->attachIdCount, sizeof(int32_t), 4);
        lists->modeEntries = ModeEntriesInside(span, *record);
        lists->contextClasses = ContextClassesInside(span, *record);
        // True from 408 bytes up; a 344-byte item passes the check above but gets false here.
        lists->lookTuning = size >= sizeof(GameCameraSettings);
    }
    return record;
}

const TrackedPointDefinitionRecord* CAMERA_TrackedPointDefinition(const qel::Ref32<const TrackedPointDefinitionList>& ref,
                                                                  int32_t index, bool listInside) {
    // The reference is followed only once the check found its list inside
    // the item: a damaged one may point anywhere.
    if (!listInside || ref.IsNull() || index < 0) return nullptr;
    const TrackedPointDefinitionList* list = ref.Get();
    // The cast is sound because negative indexes were turned away above. A list with a count of 3
    // gives out indexes 0 to 2, and an empty one none.
    if (static_cast<uint32_t>(index) >= list->count) return nullptr;
    return &list->definitions.Get()[index];
}
