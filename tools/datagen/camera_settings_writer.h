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

// A game camera record (mode 11): its fields as given (the writer sets the
// mode and the list words) and the lists it names. Without the look tuning
// the record ends at its 344 bytes.
struct GameCameraSettingsSpec {
    uint32_t itemId = 0;
    GameCameraSettings record{};
    bool withLookTuning = true;
    std::vector<TrackedPointDefinitionRecord> pivotDefinitions;   // none: no pivot list
    std::vector<TrackedPointDefinitionRecord> lookDefinitions;
    std::vector<int32_t> attachIds;
    struct ModeEntry {
        std::vector<int32_t> keys;
        std::vector<CameraRequestEntry> commands;
    };
    std::vector<ModeEntry> modeEntries;
    struct ContextClass {
        int8_t classNumber = 0;
        std::vector<int32_t> keys;
    };
    std::vector<ContextClass> contextClasses;
};
SectionLayout LayOutGameCameraSettings(const GameCameraSettingsSpec& spec);
ResSectionSpec BuildGameCameraSettingsSection(const GameCameraSettingsSpec& spec);

// A combat camera record (mode 12): its fields as given (the writer sets
// the mode, the references and the set count) and what they name. Override
// entries name their record (a setup, limit, curve or tuning by their type)
// by an index into the extra lists; a negative index writes 0.
struct CombatSetupSpec {
    CombatSetupSettings record{};
    std::vector<TrackedPointDefinitionRecord> pivotDefinitions;   // none: no list
    std::vector<TrackedPointDefinitionRecord> lookDefinitions;
};
struct CombatCameraSettingsSpec {
    uint32_t itemId = 0;
    CombatCameraSettings record{};
    CombatSetupSpec middle, low, high;
    bool withBlendCurve = true;
    CombatBlendCurve blendCurve{};
    bool withLookTuning = true;
    LookTuning lookTuning{};
    struct Override {
        int32_t type = 0;
        int32_t index = -1;   // into the extra list of its type
        uint32_t value = 0;   // the word itself for the other types
    };
    struct OverrideSet {
        std::vector<int32_t> keys;
        std::vector<Override> entries;
    };
    std::vector<OverrideSet> overrideSets;
    std::vector<CombatSetupSpec> extraSetups;
    std::vector<CameraAngleLimitRecord> extraLimits;
    std::vector<CombatBlendCurve> extraCurves;
    std::vector<LookTuning> extraTunings;
};
SectionLayout LayOutCombatCameraSettings(const CombatCameraSettingsSpec& spec);
ResSectionSpec BuildCombatCameraSettingsSection(const CombatCameraSettingsSpec& spec);

// A scope camera record (mode 14) and its eye point definitions.
struct ScopeCameraSettingsSpec {
    uint32_t itemId = 0;
    ScopeCameraSettings record{};
    std::vector<TrackedPointDefinitionRecord> eyeDefinitions;   // none: no list
};
SectionLayout LayOutScopeCameraSettings(const ScopeCameraSettingsSpec& spec);
ResSectionSpec BuildScopeCameraSettingsSection(const ScopeCameraSettingsSpec& spec);

// A vehicle camera record (mode 13), its setups' definitions and the two
// ride-mode command lists; commands of types 5 and 6 name their own list of
// definitions.
struct VehicleCameraSettingsSpec {
    uint32_t itemId = 0;
    VehicleCameraSettings record{};
    std::vector<TrackedPointDefinitionRecord> slowPivot, slowLook, fastPivot, fastLook;
    struct Command {
        VehicleCameraCommand command{};
        std::vector<TrackedPointDefinitionRecord> definitions;   // types 5 and 6
    };
    std::vector<Command> rideCommands[2];
};
SectionLayout LayOutVehicleCameraSettings(const VehicleCameraSettingsSpec& spec);
ResSectionSpec BuildVehicleCameraSettingsSection(const VehicleCameraSettingsSpec& spec);

// An anchored camera record (mode 4): its fields as given.
struct AnchoredCameraSettingsSpec {
    uint32_t itemId = 0;
    AnchoredCameraSettings record{};
};
SectionLayout LayOutAnchoredCameraSettings(const AnchoredCameraSettingsSpec& spec);
ResSectionSpec BuildAnchoredCameraSettingsSection(const AnchoredCameraSettingsSpec& spec);

// The cameras' response curve table (the general bank names its id at byte
// 456): the count, then the 64-byte curves.
SectionLayout LayOutCameraResponseCurves(const std::vector<ByteCurve>& curves);
ResSectionSpec BuildCameraResponseCurvesSection(uint32_t itemId, const std::vector<ByteCurve>& curves);
// A curve rising linearly from 0 to 255 over its 64 bytes.
ByteCurve LinearByteCurve();

// The demo's camera settings: the transition record the demo player names
// (default 0.4 s; game camera to combat camera 0.5 s); its default game
// camera record (pivot and look point 150 above the player's root, 1,200
// away by the record and 900 by its mode entry for situation 1, 60 degrees,
// kept out of the level by a probe of radius 20 and pulled in no nearer
// than 100, 60 degrees above and below the horizon, turning by itself
// after 2 s and in full 1 s later, following at 3,000 a second, its
// distance changing at up to 600 a second (back out after a pull-in), the stick
// turning it at 90 degrees a second within 720 degrees a second squared,
// through curve 0; its yaw force set the demo player's set 0, and its mode
// entry for situation 1 also turns the pivot frame with the hero's heading
// by command 32, so the camera settles behind the hero); and the response
// curves (curve 0 linear).
inline constexpr uint32_t kDemoTransitionSettingsId = 0x0A00;
inline constexpr uint32_t kDemoGameCameraSettingsId = 0x0A01;
inline constexpr uint32_t kDemoCameraCurvesId = 0x0A02;
inline constexpr float kDemoCameraPivotHeight = 150.0f;
inline constexpr float kDemoCameraDistance = 1200.0f;
inline constexpr float kDemoCameraModeDistance = 900.0f;
// The record's default distance rate (units a second, reached at that many
// units a second squared): back out from a pull-in to 100 in about two seconds.
inline constexpr float kDemoCameraDistanceRate = 600.0f;
// The game camera's collision probe and the least distance a pull-in leaves.
inline constexpr float kDemoCameraCollisionRadius = 20.0f;
inline constexpr float kDemoCameraCollisionMinimum = 100.0f;
// The demo player's yaw force set 0, which the game camera's settings name:
// an angle fixed in the hero's frame, behind it, and the rate the camera
// turns there at (degrees a second) once it is left alone.
inline constexpr float kDemoCameraBehindAngle = 0.0f;
inline constexpr float kDemoCameraSettleRate = 180.0f;
// The demo player's combat, scope and vehicle records: the same pivot and
// look points 150 above the root, the combat setups at 900 (low 700, high
// 1,100) and 60 degrees; the scope from the point 150 up, 20 to 60 degrees
// at 40 a second; the vehicle's slow setup 900 away, its fast one 1,200 at a
// speed of 600.
inline constexpr uint32_t kDemoCombatCameraSettingsId = 0x0A03;
inline constexpr uint32_t kDemoScopeCameraSettingsId = 0x0A04;
inline constexpr uint32_t kDemoVehicleCameraSettingsId = 0x0A05;
// The demo player's anchored record: 60 degrees, turning after its focus
// from 2 degrees off at up to 90 a second (full past 30), free look over 30
// degrees either way through curve 0, back at 60 a second.
inline constexpr uint32_t kDemoAnchoredCameraSettingsId = 0x0A06;
AnchoredCameraSettingsSpec DemoAnchoredCameraSettings();
CombatCameraSettingsSpec DemoCombatCameraSettings();
ScopeCameraSettingsSpec DemoScopeCameraSettings();
VehicleCameraSettingsSpec DemoVehicleCameraSettings();
TransitionSettingsSpec DemoTransitionSettings();
GameCameraSettingsSpec DemoGameCameraSettings();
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
