// Seeds of the camera settings items: the demo's transition record, one with
// many pairs and one without; the demo's game camera record (with its mode
// entry), one without its look tuning and one naming every list a record
// has, its mode entry holding a command of every type; the combat, scope
// and vehicle records with their override sets and ride lists, the anchored record; the cheat and
// free records; the response curves;
// the demo's shake and its key table object; as the item's bytes with each
// pointer slot marked by its top bit and holding its target's offset (the
// harness makes the fixups from them).
#include <cstdint>
#include <vector>

#include "camera/camera_settings.h"
#include "camera/debug_cameras.h"
#include "datagen/camera_settings_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Item(const datagen::SectionLayout& built) {
    datagen::SectionLayout layout = built;
    for (const auto& f : layout.Fixups()) layout.Put(f.patchOffset, 0x80000000u | f.targetOffset);
    return layout.Data();
}

}  // namespace

VEMRA_FUZZ_SEEDS(camerasettings) {
    seeds.Input("demo-transition", Item(datagen::LayOutTransitionSettings(datagen::DemoTransitionSettings())));
    datagen::TransitionSettingsSpec many;
    many.defaultDuration = 1.0f;
    for (int32_t from = 3; from < 16; ++from) many.pairs.push_back({from, 11, 0.1f * static_cast<float>(from)});
    seeds.Input("many-pairs", Item(datagen::LayOutTransitionSettings(many)));
    datagen::TransitionSettingsSpec none;
    none.defaultDuration = 0.0f;
    seeds.Input("no-pairs", Item(datagen::LayOutTransitionSettings(none)));
    seeds.Input("demo-game", Item(datagen::LayOutGameCameraSettings(datagen::DemoGameCameraSettings())));
    datagen::GameCameraSettingsSpec plain = datagen::DemoGameCameraSettings();
    plain.withLookTuning = false;
    seeds.Input("game-no-tuning", Item(datagen::LayOutGameCameraSettings(plain)));
    datagen::GameCameraSettingsSpec full = datagen::DemoGameCameraSettings();
    full.lookDefinitions.push_back(full.lookDefinitions[0]);
    full.record.lookIndex = 1;
    full.attachIds = {3, 7};
    // A mode entry with a command of every type (zero payloads), one without any.
    std::vector<CameraRequestEntry> commands;
    for (int32_t type = 1; type <= 34; ++type) {
        CameraRequestEntry command{};
        command.type = type;
        commands.push_back(command);
    }
    full.modeEntries = {{{1, 6}, commands}, {{19}, {}}};
    full.contextClasses = {{2, {1, 19}}};
    seeds.Input("game-every-list", Item(datagen::LayOutGameCameraSettings(full)));
    seeds.Input("response-curves", Item(datagen::LayOutCameraResponseCurves({datagen::LinearByteCurve()})));
    seeds.Word32("transition-mode", 3);
    // A shake, and the demo's key table.
    const CameraShakeDefinition shake = datagen::DemoShakeDefinition();
    const auto* shakeBytes = reinterpret_cast<const uint8_t*>(&shake);
    seeds.Input("demo-shake", fuzzseeds::Bytes(shakeBytes, shakeBytes + kCameraShakeDataSize));
    seeds.Input("demo-key-table",
                Item(datagen::LayOutCameraShakesObject({CameraShakeKeyEntry{0x0A10, 2.0f, 7}})));
    seeds.Word32("game-mode", 11);
    // The player's combat, scope and vehicle records, a combat record with
    // an override set of every type and a vehicle record with both ride lists.
    seeds.Input("demo-combat", Item(datagen::LayOutCombatCameraSettings(datagen::DemoCombatCameraSettings())));
    datagen::CombatCameraSettingsSpec overrides = datagen::DemoCombatCameraSettings();
    overrides.extraSetups = {overrides.middle};
    overrides.extraLimits = {CameraAngleLimitRecord{}};
    overrides.extraCurves = {overrides.blendCurve};
    overrides.extraTunings = {overrides.lookTuning};
    datagen::CombatCameraSettingsSpec::OverrideSet every{{'0', '3', 1}, {}};
    for (int32_t type = 1; type <= 9; ++type) every.entries.push_back({type, 0, 0});
    overrides.overrideSets = {every, {{'4'}, {{6, -1, 0}}}};
    seeds.Input("combat-overrides", Item(datagen::LayOutCombatCameraSettings(overrides)));
    CheatCameraSettings cheat{};
    cheat.header.mode = 10;
    cheat.fov = 70.0f;
    cheat.look.maxAbove = 60.0f;
    cheat.look.maxBelow = 30.0f;
    const auto* cheatBytes = reinterpret_cast<const uint8_t*>(&cheat);
    seeds.Input("cheat", fuzzseeds::Bytes(cheatBytes, cheatBytes + sizeof cheat));
    FreeCameraSettings freeCamera{};
    freeCamera.header.mode = 5;
    freeCamera.fov = 60.0f;
    freeCamera.verticalSpeed = 100.0f;
    const auto* freeBytes = reinterpret_cast<const uint8_t*>(&freeCamera);
    seeds.Input("free", fuzzseeds::Bytes(freeBytes, freeBytes + sizeof freeCamera));
    seeds.Input("demo-scope", Item(datagen::LayOutScopeCameraSettings(datagen::DemoScopeCameraSettings())));
    seeds.Input("demo-vehicle", Item(datagen::LayOutVehicleCameraSettings(datagen::DemoVehicleCameraSettings())));
    datagen::VehicleCameraSettingsSpec ride = datagen::DemoVehicleCameraSettings();
    for (int32_t m = 0; m < 2; ++m)
        for (int32_t type = 1; type <= 7; ++type) {
            datagen::VehicleCameraSettingsSpec::Command command;
            command.command.type = type;
            if (type == 5 || type == 6) command.definitions = ride.slowPivot;
            ride.rideCommands[m].push_back(command);
        }
    seeds.Input("vehicle-ride-lists", Item(datagen::LayOutVehicleCameraSettings(ride)));
    seeds.Word32("combat-mode", 12);
    seeds.Input("demo-anchored", Item(datagen::LayOutAnchoredCameraSettings(datagen::DemoAnchoredCameraSettings())));
    seeds.Word32("pairs-after-record", 0x80000000u | sizeof(CameraTransitionSettings));
}
