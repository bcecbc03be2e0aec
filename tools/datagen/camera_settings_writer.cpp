#include "datagen/camera_settings_writer.h"

#include <cstddef>
#include <cstring>

#include "data/objects/object_definition.h"
#include "anim/anim_request.h"
#include "anim/event_list_format.h"
#include "datagen/object_writer.h"

namespace datagen {

SectionLayout LayOutTransitionSettings(const TransitionSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(CameraTransitionSettings));
    CameraTransitionSettings record{};
    record.header.mode = 3;
    record.defaultDuration = spec.defaultDuration;
    record.pairCount = static_cast<uint32_t>(spec.pairs.size());
    layout.Put(base, record);
    if (!spec.pairs.empty())
        layout.Ref(base + offsetof(CameraTransitionSettings, pairs), layout.AddArray(spec.pairs));
    return layout;
}

ResSectionSpec BuildTransitionSettingsSection(const TransitionSettingsSpec& spec) {
    ResSectionSpec section = LayOutTransitionSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

namespace {

// A counted list of definitions at `slot`: its header and its records.
void DefinitionList(SectionLayout& layout, uint32_t slot, const std::vector<TrackedPointDefinitionRecord>& defs) {
    if (defs.empty()) return;
    const uint32_t header = layout.Reserve(sizeof(TrackedPointDefinitionList));
    layout.Put(header + offsetof(TrackedPointDefinitionList, count), static_cast<uint32_t>(defs.size()));
    layout.Ref(header + offsetof(TrackedPointDefinitionList, definitions), layout.AddArray(defs));
    layout.Ref(slot, header);
}

}  // namespace

SectionLayout LayOutGameCameraSettings(const GameCameraSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t size = spec.withLookTuning ? sizeof(GameCameraSettings) : kGameCameraSettingsBaseSize;
    const uint32_t base = layout.Reserve(size);
    GameCameraSettings record = spec.record;
    record.header.mode = 11;
    record.pivotList = nullptr;
    record.lookList = nullptr;
    record.attachIdCount = static_cast<uint16_t>(spec.attachIds.size());
    record.attachIds = nullptr;
    record.modeEntryCount = static_cast<uint32_t>(spec.modeEntries.size());
    record.modeEntries = nullptr;
    record.contextClassCount = static_cast<uint32_t>(spec.contextClasses.size());
    record.contextClasses = nullptr;
    std::memcpy(layout.Data().data() + base, &record, size);
    DefinitionList(layout, base + offsetof(GameCameraSettings, pivotList), spec.pivotDefinitions);
    DefinitionList(layout, base + offsetof(GameCameraSettings, lookList), spec.lookDefinitions);
    if (!spec.attachIds.empty())
        layout.Ref(base + offsetof(GameCameraSettings, attachIds), layout.AddArray(spec.attachIds));
    if (!spec.modeEntries.empty()) {
        const uint32_t entries = layout.Reserve(sizeof(GameCameraModeEntry) * spec.modeEntries.size());
        layout.Ref(base + offsetof(GameCameraSettings, modeEntries), entries);
        for (size_t i = 0; i < spec.modeEntries.size(); ++i) {
            const uint32_t at = entries + static_cast<uint32_t>(i * sizeof(GameCameraModeEntry));
            const GameCameraSettingsSpec::ModeEntry& entry = spec.modeEntries[i];
            layout.Put(at + offsetof(GameCameraModeEntry, keyCount), static_cast<uint32_t>(entry.keys.size()));
            layout.Put(at + offsetof(GameCameraModeEntry, commandCount), static_cast<uint32_t>(entry.commands.size()));
            if (!entry.keys.empty()) layout.Ref(at + offsetof(GameCameraModeEntry, keys), layout.AddArray(entry.keys));
            if (!entry.commands.empty())
                layout.Ref(at + offsetof(GameCameraModeEntry, commands), layout.AddArray(entry.commands));
        }
    }
    if (!spec.contextClasses.empty()) {
        const uint32_t classes = layout.Reserve(sizeof(GameCameraContextClass) * spec.contextClasses.size());
        layout.Ref(base + offsetof(GameCameraSettings, contextClasses), classes);
        for (size_t i = 0; i < spec.contextClasses.size(); ++i) {
            const uint32_t at = classes + static_cast<uint32_t>(i * sizeof(GameCameraContextClass));
            const GameCameraSettingsSpec::ContextClass& entry = spec.contextClasses[i];
            layout.Put(at + offsetof(GameCameraContextClass, classNumber), entry.classNumber);
            layout.Put(at + offsetof(GameCameraContextClass, keyCount), static_cast<uint32_t>(entry.keys.size()));
            if (!entry.keys.empty())
                layout.Ref(at + offsetof(GameCameraContextClass, keys), layout.AddArray(entry.keys));
        }
    }
    return layout;
}

ResSectionSpec BuildGameCameraSettingsSection(const GameCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutGameCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

SectionLayout LayOutCameraResponseCurves(const std::vector<ByteCurve>& curves) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(CameraResponseCurveTable));
    layout.Put(base + offsetof(CameraResponseCurveTable, count), static_cast<uint32_t>(curves.size()));
    if (!curves.empty()) layout.Ref(base + offsetof(CameraResponseCurveTable, curves), layout.AddArray(curves));
    return layout;
}

ResSectionSpec BuildCameraResponseCurvesSection(uint32_t itemId, const std::vector<ByteCurve>& curves) {
    ResSectionSpec section = LayOutCameraResponseCurves(curves).Section(7, itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

ByteCurve LinearByteCurve() {
    ByteCurve curve{};
    for (int32_t i = 0; i < kByteCurveSize; ++i)
        curve.values[i] = static_cast<uint8_t>((i * 255 + (kByteCurveSize - 1) / 2) / (kByteCurveSize - 1));
    return curve;
}

GameCameraSettingsSpec DemoGameCameraSettings() {
    GameCameraSettingsSpec spec;
    spec.itemId = kDemoGameCameraSettingsId;
    TrackedPointDefinitionRecord point{};
    point.offset[2] = kDemoCameraPivotHeight;
    spec.pivotDefinitions = {point};
    spec.lookDefinitions = {point};
    GameCameraSettings& r = spec.record;
    r.horizonAbove = 60.0f;
    r.horizonBelow = 60.0f;
    r.pivotIndex = 0;
    r.lookIndex = 0;
    r.distance = kDemoCameraDistance;
    r.fov = 60.0f;
    r.positionFollowSpeed = 3000.0f;
    r.idleDelay = 2.0f;
    r.idleFadeTime = 1.0f;
    r.idleTimeScale = 1.0f;
    r.yawForceSetIndex = -1;
    r.yawAngleIndex = -1;
    r.pitchAngleIndex = -1;
    r.collisionOn = 0;
    for (AxisTuning* axis : {&r.lookTuning.horizontal, &r.lookTuning.vertical}) {
        axis->curve = 0;
        axis->base = 90.0f;
        axis->accel = 720.0f;
        axis->decel = 720.0f;
        axis->fullTilt = 90.0f;
    }
    r.lookTuning.maxAbove = 60.0f;
    r.lookTuning.maxBelow = 60.0f;
    return spec;
}

TransitionSettingsSpec DemoTransitionSettings() {
    TransitionSettingsSpec spec;
    spec.itemId = kDemoTransitionSettingsId;
    spec.defaultDuration = 0.4f;
    spec.pairs = {{11, 12, 0.5f}};
    return spec;
}

std::vector<ResSectionSpec> DemoCameraSettingsSections() {
    return {BuildTransitionSettingsSection(DemoTransitionSettings()),
            BuildGameCameraSettingsSection(DemoGameCameraSettings()),
            BuildCameraResponseCurvesSection(kDemoCameraCurvesId, {LinearByteCurve()})};
}

ResSectionSpec BuildCameraShakeSection(uint32_t itemId, const CameraShakeDefinition& definition) {
    ResSectionSpec section;
    section.type = 7;
    section.subType = kCameraShakeItemSubType;
    section.id = itemId;
    section.data.resize(kCameraShakeDataSize);
    std::memcpy(section.data.data(), &definition, kCameraShakeDataSize);
    return section;
}

SectionLayout LayOutCameraShakesObject(const std::vector<CameraShakeKeyEntry>& entries) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t table = layout.Reserve(sizeof(CameraShakeKeyTable));
    layout.Ref(offsetof(ObjectDefinition, ownTables), table);
    layout.Put(table + offsetof(CameraShakeKeyTable, count), static_cast<uint32_t>(entries.size()));
    if (!entries.empty()) layout.Ref(table + offsetof(CameraShakeKeyTable, entries), layout.AddArray(entries));
    return layout;
}

ResSectionSpec BuildCameraShakesObjectSection(uint32_t objectId, const std::vector<CameraShakeKeyEntry>& entries) {
    return LayOutCameraShakesObject(entries).Section(11, objectId);
}

CameraShakeDefinition DemoShakeDefinition() {
    CameraShakeDefinition shake{};
    CameraShakeCurve& sway = shake.curves[kShakeCurveTranslateX];
    std::memset(sway.envelope, 255, sizeof sway.envelope);
    sway.amplitude = 10.0f;
    sway.period = 1.0f;
    sway.randomness = 0.0f;
    shake.duration = kDemoShakeSeconds;
    shake.falloffRadius = 1.0f;
    return shake;
}

ResFileSpec BuildDemoCameraShakesFile(uint32_t objectId) {
    ResFileSpec file;
    file.sections = {BuildCameraShakeSection(kDemoShakeItemId, DemoShakeDefinition()),
                     BuildCameraShakesObjectSection(
                         objectId, {CameraShakeKeyEntry{static_cast<int32_t>(kDemoShakeItemId), kDemoShakeSeconds,
                                                        kDemoShakeKey}})};
    return file;
}

AnimationSpec DemoShakerAnimation() {
    AnimationSpec spec;
    spec.id = kDemoShakerAnimationId;
    spec.keyCount = 70;
    spec.frameTime = 100;
    spec.bones.resize(2);
    return spec;
}

ObjectDefinitionSpec DemoShakerDefinition() {
    // The turntable's skeleton and program, playing its 70 frames once; the
    // command fires at frame 62.
    ObjectDefinitionSpec shaker = DemoTurntableDefinition();
    shaker.animIds = {kDemoShakerAnimationId};
    shaker.animRequests[0].record.playMode = kAnimPlayOnce;
    AnimEventSpec shake;
    shake.eventClass = kEventClassCommand;
    shake.frame = kDemoShakerEventFrame;
    shake.data = {11, 0, static_cast<uint8_t>(kDemoShakeKey), 0};
    shaker.animEvents = {AnimEventListBytes({shake})};
    return shaker;
}

}  // namespace datagen
