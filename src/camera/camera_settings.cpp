#include "camera/camera_settings.h"

#include <algorithm>
#include <cmath>

#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "data/res/section_span.h"

namespace {

constexpr int32_t kTransitionMode = 3;

const void* LoadedItem(int32_t id, uint32_t* size) {
    if (id <= 0) return nullptr;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    *size = data != nullptr ? DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) : 0;
    return data;
}

}  // namespace

const CameraSettingsHeader* CAMERA_GetSettingsRecord(int32_t id, int32_t mode) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
    if (data == nullptr || size < sizeof(int32_t)) return nullptr;
    const auto* header = static_cast<const CameraSettingsHeader*>(data);
    return header->mode == mode ? header : nullptr;
}

bool CAMERA_CheckTransitionSettings(const void* data, uint32_t size, const char** why) {
    const char* reason = nullptr;
    const auto* record = static_cast<const CameraTransitionSettings*>(data);
    if (data == nullptr || size < sizeof(CameraTransitionSettings)) {
        reason = "shorter than a transition record";
    } else if (record->header.mode != kTransitionMode) {
        reason = "not a transition record";
    } else if (!SectionSpan(data, size).Holds(record->pairs.Offset(), record->pairCount, sizeof(CameraTransitionPair),
                                             4)) {
        reason = "its pair list leaves the item";
    }
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

const CameraTransitionSettings* CAMERA_GetTransitionSettings(int32_t id) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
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
    if (ref.IsNull()) return true;
    if (!span.Holds(ref.Offset(), 1, sizeof(TrackedPointDefinitionList), 4)) return false;
    const TrackedPointDefinitionList* list = ref.Get();
    return span.Holds(list->definitions.Offset(), list->count, sizeof(TrackedPointDefinitionRecord), 4);
}

bool ModeEntriesInside(const SectionSpan& span, const GameCameraSettings& record) {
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
    if (lists != nullptr) *lists = GameCameraSettingsLists{};
    if (data == nullptr || size < kGameCameraSettingsBaseSize) return nullptr;
    const auto* record = static_cast<const GameCameraSettings*>(data);
    if (record->header.mode != kGameMode) return nullptr;
    // The mode entries and context classes decide what every rebuild reads:
    // a record whose tables leave it is refused whole.
    const SectionSpan span(data, size);
    if (!ModeEntriesInside(span, *record) || !ContextClassesInside(span, *record)) return nullptr;
    if (lists != nullptr) {
        lists->pivot = DefinitionListInside(span, record->pivotList);
        lists->look = DefinitionListInside(span, record->lookList);
        lists->attachIds = span.Holds(record->attachIds.Offset(), record->attachIdCount, sizeof(int32_t), 4);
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
    if (static_cast<uint32_t>(index) >= list->count) return nullptr;
    return &list->definitions.Get()[index];
}

// ---- The combat, scope and vehicle cameras ----

namespace {

constexpr int32_t kCombatMode = 12;
constexpr int32_t kVehicleMode = 13;
constexpr int32_t kScopeMode = 14;

// One record of `T` at the reference (null passes).
template <class T>
bool RecordInside(const SectionSpan& span, qel::Ref32<const T> ref) {
    return ref.IsNull() || span.Holds(ref.Offset(), 1, sizeof(T), 4);
}

bool SetupInside(const SectionSpan& span, qel::Ref32<const CombatSetupSettings> ref) {
    if (!RecordInside(span, ref)) return false;
    return ref.IsNull() || (DefinitionListInside(span, ref->pivotList) && DefinitionListInside(span, ref->lookList));
}

// The record an override entry's value names lies inside, by its type.
bool OverrideEntryInside(const SectionSpan& span, const CameraRequestEntry& entry) {
    const uint32_t value = entry.payload[0];
    switch (entry.type) {
        case kCombatOverrideMiddle:
        case kCombatOverrideLow:
        case kCombatOverrideHigh:
            return SetupInside(span, qel::Ref32<const CombatSetupSettings>::FromOffset(value));
        case kCombatOverridePitchLimit:
        case kCombatOverrideYawLimit:
            return RecordInside(span, qel::Ref32<const CameraAngleLimitRecord>::FromOffset(value));
        case kCombatOverrideBlendCurve:
            return RecordInside(span, qel::Ref32<const CombatBlendCurve>::FromOffset(value));
        case kCombatOverrideLookTuning: return RecordInside(span, qel::Ref32<const LookTuning>::FromOffset(value));
        default: return true;
    }
}

template <class T>
const T* Refuse(const char** why, const char* reason) {
    if (why != nullptr) *why = reason;
    return nullptr;
}

}  // namespace

const CombatCameraSettings* CAMERA_CheckCombatCameraSettings(const void* data, uint32_t size, const char** why) {
    using R = CombatCameraSettings;
    if (why != nullptr) *why = nullptr;
    if (data == nullptr || size < sizeof(R)) return Refuse<R>(why, "shorter than a combat camera record");
    const auto* record = static_cast<const R*>(data);
    if (record->header.mode != kCombatMode) return Refuse<R>(why, "not a combat camera record");
    const SectionSpan span(data, size);
    if (!SetupInside(span, record->middle) || !SetupInside(span, record->low) || !SetupInside(span, record->high))
        return Refuse<R>(why, "a setup or its definitions leave the item");
    if (!RecordInside(span, record->blendCurve) || !RecordInside(span, record->lookTuning))
        return Refuse<R>(why, "its blend curve or look tuning leaves the item");
    const uint64_t sets = static_cast<uint64_t>(record->overrideSetCount) * sizeof(CombatOverrideSet);
    if (sets > size - sizeof(R)) return Refuse<R>(why, "its override sets leave the item");
    const CombatOverrideSet* set = CAMERA_CombatOverrideSets(record);
    for (uint32_t i = 0; i < record->overrideSetCount; ++i) {
        if (!span.Holds(set[i].keys.Offset(), set[i].keyCount, sizeof(int32_t), 4) ||
            !span.Holds(set[i].entries.Offset(), set[i].entryCount, sizeof(CameraRequestEntry), 4))
            return Refuse<R>(why, "an override set's keys or entries leave the item");
        for (uint32_t k = 0; k < set[i].entryCount; ++k)
            if (!OverrideEntryInside(span, set[i].entries.Get()[k]))
                return Refuse<R>(why, "an override entry's record leaves the item");
    }
    return record;
}

const ScopeCameraSettings* CAMERA_CheckScopeCameraSettings(const void* data, uint32_t size, const char** why) {
    using R = ScopeCameraSettings;
    if (why != nullptr) *why = nullptr;
    if (data == nullptr || size < sizeof(R)) return Refuse<R>(why, "shorter than a scope camera record");
    const auto* record = static_cast<const R*>(data);
    if (record->header.mode != kScopeMode) return Refuse<R>(why, "not a scope camera record");
    if (!DefinitionListInside(SectionSpan(data, size), record->eyeList))
        return Refuse<R>(why, "its eye point definitions leave the item");
    return record;
}

const VehicleCameraSettings* CAMERA_CheckVehicleCameraSettings(const void* data, uint32_t size, const char** why) {
    using R = VehicleCameraSettings;
    if (why != nullptr) *why = nullptr;
    if (data == nullptr || size < sizeof(R)) return Refuse<R>(why, "shorter than a vehicle camera record");
    const auto* record = static_cast<const R*>(data);
    if (record->header.mode != kVehicleMode) return Refuse<R>(why, "not a vehicle camera record");
    const SectionSpan span(data, size);
    for (const VehicleSetupSettings* setup : {&record->slow, &record->fast})
        if (!DefinitionListInside(span, setup->pivotList) || !DefinitionListInside(span, setup->lookList))
            return Refuse<R>(why, "a setup's definitions leave the item");
    for (const VehicleCameraCommandList& list : record->rideCommands) {
        if (!span.Holds(list.commands.Offset(), list.count, sizeof(VehicleCameraCommand), 4))
            return Refuse<R>(why, "a command list leaves the item");
        for (uint32_t i = 0; i < list.count; ++i) {
            const VehicleCameraCommand& command = list.commands.Get()[i];
            if ((command.type == kVehicleCommandPivot || command.type == kVehicleCommandLook) &&
                !DefinitionListInside(span, qel::Ref32<const TrackedPointDefinitionList>::FromOffset(command.value)))
                return Refuse<R>(why, "a command's definitions leave the item");
        }
    }
    return record;
}

const TrackedPointDefinitionRecord* CAMERA_ListDefinition(qel::Ref32<const TrackedPointDefinitionList> list,
                                                          int32_t index) {
    return CAMERA_TrackedPointDefinition(list, index, true);
}

float CAMERA_AnchoredRate(const AnchoredRateRecord& rate, float a) {
    constexpr float kToRadians = 0.01745329f;
    const float deadZone = rate.deadZone * kToRadians;
    const float m = std::fabs(a);
    if (!(m >= deadZone)) return 0.0f;
    const float ramp = rate.ramp * kToRadians;
    const float x = ramp > 0.0f ? std::clamp((m - deadZone) / ramp, 0.0f, 1.0f) : 1.0f;
    // A maximum that is not a number (or not finite) turns nothing.
    const float r = EvaluateByteCurve(rate.curve, x) * rate.maximum * kToRadians;
    return std::isfinite(r) ? r : 0.0f;
}

const AnchoredCameraSettings* CAMERA_CheckAnchoredCameraSettings(const void* data, uint32_t size) {
    if (data == nullptr || size < sizeof(AnchoredCameraSettings)) return nullptr;
    const auto* record = static_cast<const AnchoredCameraSettings*>(data);
    return record->header.mode == 4 ? record : nullptr;   // the anchored camera's mode
}
