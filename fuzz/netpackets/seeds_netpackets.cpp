// Seeds of the packet and item target: each packet kind as a partner sends it
// (for the partner's instance 40 and for ids nobody knows), an empty and a
// tinted environment record, a camera-shake item and a sound bank's data of
// two sequences.
#include <vector>

#include "datagen/environment_writer.h"
#include "net/grapple_packets.h"
#include "net/jump_packets.h"
#include "render/backend/formats/environment_format.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Tagged(uint8_t tag, const uint8_t* bytes, size_t n) {
    fuzzseeds::Bytes out{tag};
    out.insert(out.end(), bytes, bytes + n);
    return out;
}

fuzzseeds::Bytes Item(uint8_t tag, uint8_t chunking, const fuzzseeds::Bytes& item) {
    fuzzseeds::Bytes out{tag, chunking};
    out.insert(out.end(), item.begin(), item.end());
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(netpackets) {
    uint8_t target[GrappleTargetPacket::kSize];
    GrappleTargetPacket(40, 41, -1, 3).ToBytes(target);
    seeds.Input("grapple-target", Tagged(0, target, sizeof target));
    uint8_t release[GrappleReleasePacket::kSize];
    GrappleReleasePacket(40, 2).ToBytes(release);
    seeds.Input("grapple-release", Tagged(1, release, sizeof release));
    const JumpPacketMid mid(qel::Vector3(1.0f, 2.0f, 30.0f), 40);
    seeds.Input("mid-jump", Tagged(2, mid.Bytes(), JumpPacketMid::kSize));
    const JumpPacketFlight flight(40, qel::Vector3(100.0f, 0.0f, 50.0f), 30.0f, 4);
    seeds.Input("flight", Tagged(3, flight.Bytes(), JumpPacketFlight::kSize));
    const JumpPacketFlight unknown(77, qel::Vector3(1.0f, 2.0f, 3.0f), 3600.0f, 0);
    seeds.Input("flight-unknown", Tagged(3, unknown.Bytes(), JumpPacketFlight::kSize));

    const qel::EnvironmentRecord empty = datagen::EmptyEnvironmentRecord();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&empty);
    seeds.Input("environment-empty", Item(4, 3, fuzzseeds::Bytes(bytes, bytes + sizeof empty)));
    qel::EnvironmentRecord tinted = empty;
    tinted.colorDof[0].enabled = 1;
    tinted.colorDof[0].blurRadius = 3.0f;
    tinted.colorDof[0].opacity = 0.5f;
    tinted.finish.enabled = 1;
    tinted.finish.intensity = 1.5f;
    tinted.noise.enabled = 1;
    tinted.noise.alpha = 200;
    tinted.noise.tileSize = 64;
    tinted.feedback.enabled = 1;
    const auto* t = reinterpret_cast<const uint8_t*>(&tinted);
    seeds.Input("environment-tinted", Item(4, 7, fuzzseeds::Bytes(t, t + sizeof tinted)));
    seeds.Input("camera-shake", Item(5, 1, fuzzseeds::Bytes(64, 0x11)));
    // Two sequences: "QSMa", timing, a word, two tracks; each track four bytes.
    fuzzseeds::Bytes sequences = {6, 10};
    for (int copy = 0; copy < 2; ++copy) {
        const uint32_t words[] = {0x614D5351u, 96000, 0, 2, 32, 4, 36, 4};
        for (uint32_t w : words)
            for (int k = 0; k < 4; ++k) sequences.push_back(static_cast<uint8_t>(w >> (8 * k)));
        for (uint8_t b : {0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00, 0x00}) sequences.push_back(b);
    }
    seeds.Input("sound-sequences", sequences);
}
