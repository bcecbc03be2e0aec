#include "datagen/camera_settings_writer.h"

#include <cstddef>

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

}  // namespace datagen
