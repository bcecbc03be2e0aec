// Writes the camera settings items (data-table sub-type 60) from the layouts of
// src/camera/camera_settings.h.
#pragma once
#include <cstdint>
#include <vector>

#include "camera/camera_settings.h"
#include "datagen/res_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

struct TransitionSettingsSpec {
    uint32_t itemId = 0;
    float defaultDuration = 0.0f;
    std::vector<CameraTransitionPair> pairs;
};
// The transition record's layout (pointer slots as fixups) and its section.
SectionLayout LayOutTransitionSettings(const TransitionSettingsSpec& spec);
ResSectionSpec BuildTransitionSettingsSection(const TransitionSettingsSpec& spec);

// The demo's camera settings: the transition record the demo player names
// (default 0.4 s; game camera to combat camera 0.5 s).
inline constexpr uint32_t kDemoTransitionSettingsId = 0x0A00;
TransitionSettingsSpec DemoTransitionSettings();
std::vector<ResSectionSpec> DemoCameraSettingsSections();

}  // namespace datagen
