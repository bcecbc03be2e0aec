// Writes the camera settings items (data-table sub-type 60) from the layouts of
// src/camera/camera_settings.h.
#pragma once
#include <cstdint>
#include <vector>

#include "camera/camera_settings.h"
#include "datagen/animation_writer.h"
#include "datagen/object_writer.h"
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

// A camera shake item (data-table sub-type 50): the definition's 989 bytes.
ResSectionSpec BuildCameraShakeSection(uint32_t itemId, const CameraShakeDefinition& definition);
// The "camerashakes" object: an object definition whose own table is the
// shake key table.
SectionLayout LayOutCameraShakesObject(const std::vector<CameraShakeKeyEntry>& entries);
ResSectionSpec BuildCameraShakesObjectSection(uint32_t objectId, const std::vector<CameraShakeKeyEntry>& entries);

// The demo's shake: 2 s of a sideways sway, the x translation's envelope full
// (255), amplitude 10, period 1 s, no randomness, every other curve zero;
// key 7 of the demo's "camerashakes" table.
inline constexpr uint32_t kDemoShakeItemId = 0x0A10;
inline constexpr int32_t kDemoShakeKey = 7;
inline constexpr float kDemoShakeSeconds = 2.0f;
CameraShakeDefinition DemoShakeDefinition();
// The demo's "camerashakes" file: the shake item, then the object.
ResFileSpec BuildDemoCameraShakesFile(uint32_t objectId);

// "demo_shaker": a two-bone skeleton without a drawn model that plays its
// still animation once from birth; at frame 62 (about three seconds in, after
// the pictures are taken) its event list runs game command 11 with the demo
// shake's key, which shakes player 0's camera.
inline constexpr int16_t kDemoShakerAnimationId = 0x0B30;
inline constexpr int16_t kDemoShakerEventFrame = 62;
AnimationSpec DemoShakerAnimation();
ObjectDefinitionSpec DemoShakerDefinition();

}  // namespace datagen
