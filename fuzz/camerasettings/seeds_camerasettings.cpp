// Seeds of the camera settings items: the demo's transition record, one with
// many pairs and one without; the demo's game camera record, one without its
// look tuning and one naming every list a record has; the response curves;
// the demo's shake and its key table object; as the item's bytes with each
// pointer slot marked by its top bit and holding its target's offset (the
// harness makes the fixups from them).
#include <cstdint>

#include "camera/camera_settings.h"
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
    CameraRequestEntry command{};
    command.type = 3;
    full.modeEntries = {{{1, 6}, {command, command}}, {{19}, {}}};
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
    seeds.Word32("pairs-after-record", 0x80000000u | sizeof(CameraTransitionSettings));
}
