// Seeds of the cinematic data target: a cinematic with an origin, an actor
// with bones and an attachment, a camera track and an event channel over a
// few frames with subtitles, one with two camera tracks whose values move,
// turn the short way round and hold values no integer or number holds, and
// one with no origins.
#include <limits>
#include <string>
#include <vector>

#include "datagen/cinematic_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(cinematicdata) {
    datagen::CinematicSpec spec;
    spec.header.unitId = 1;
    spec.header.origins.push_back({1, 10, 0});
    CinematicActorEntry actor;
    actor.objectId = 20;
    actor.bones.resize(2);
    actor.attachments.resize(1);
    actor.extraChannels = 1;
    spec.header.actors.push_back(actor);
    spec.header.cameraTracks = {9 + 14 * 2 + 3 + 10 + 1};
    spec.header.events = {{7, 9 + 14 * 2 + 3 + 10 + 1 + 16}};
    spec.withEnds = true;
    const uint32_t channels = 9 + 14 * 2 + 3 + 10 + 1 + 16 + 1;
    std::vector<std::vector<float>> values(12, std::vector<float>(channels, 0.0f));
    for (size_t f = 0; f < values.size(); ++f) {
        values[f][0] = static_cast<float>(f);
        values[f][channels - 1] = f == 10 ? 1.0f : 0.0f;
    }
    std::vector<std::string> subtitles(12);
    subtitles[5] = "0\rGuide: demo line\r";
    subtitles[6] = "1\rune\nligne\r 2\rzeile\r";
    seeds.Input("full", datagen::BuildCinematicData(spec, values, subtitles));
    datagen::CinematicSpec camera;
    camera.header.origins.push_back({0, 0, 0});
    camera.header.cameraTracks = {9, 25};
    std::vector<std::vector<float>> tracks(4, std::vector<float>(41, 0.0f));
    for (size_t f = 0; f < tracks.size(); ++f) {
        std::vector<float>& v = tracks[f];
        v[9 + kCinematicCameraPosition] = 10.0f * static_cast<float>(f);
        v[9 + kCinematicCameraAngles] = f % 2 == 0 ? 0.1f : 6.2f;
        v[9 + kCinematicCameraFov] = f == 2 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
        v[9 + kCinematicFreezeChannelOffset] = f == 1 ? 1.0f : 0.0f;
        v[9 + kCinematicCameraFlags] = f == 3 ? 1e30f : 4.0f;
        v[25 + kCinematicCameraScale] = -1.0f;
        v[25 + kCinematicCameraFlags] = f == 0 ? std::numeric_limits<float>::infinity() : 12.0f;
    }
    seeds.Input("camera", datagen::BuildCinematicData(camera, tracks, {}));
    datagen::CinematicSpec bare;
    bare.header.events = {{1, 0}};
    seeds.Input("bare", datagen::BuildCinematicData(bare, {{0.0f}, {1.0f}, {0.0f}, {1.0f}}, {}));
    seeds.Word32("end", 0xFFFFFFFFu);
    seeds.Word32("run-flagged", 0x10000005u);
    seeds.Word32("bad-subtitle", 4095);
}
