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

TransitionSettingsSpec DemoTransitionSettings() {
    TransitionSettingsSpec spec;
    spec.itemId = kDemoTransitionSettingsId;
    spec.defaultDuration = 0.4f;
    spec.pairs = {{11, 12, 0.5f}};
    return spec;
}

std::vector<ResSectionSpec> DemoCameraSettingsSections() { return {BuildTransitionSettingsSection(DemoTransitionSettings())}; }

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
