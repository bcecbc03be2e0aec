#include "datagen/padshock_writer.h"

#include <algorithm>
#include <cstring>

namespace datagen {

namespace {

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(w >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& out, size_t at, float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    PutWord(out, at, w);
}

}  // namespace

std::vector<uint8_t> BuildPadshockLibrary(const std::vector<padshock::Effect>& effects) {
    using namespace padshock;
    std::vector<uint8_t> out(kDirectoryOffset + kEntrySize * effects.size(), 0);
    PutWord(out, kCountOffset, static_cast<uint32_t>(effects.size()));
    for (size_t i = 0; i < effects.size(); ++i) {
        const Effect& e = effects[i];
        const size_t at = out.size();
        PutWord(out, kDirectoryOffset + kEntrySize * i + 4, static_cast<uint32_t>(at));
        const size_t tracks = std::min<size_t>(e.tracks.size(), kMaxTracks);
        out.resize(at + kTracksOffset, 0);
        std::memcpy(&out[at + kNameOffset], e.name.data(), std::min<size_t>(e.name.size(), kNameSize - 1));
        PutWord(out, at + kTrackCountOffset, static_cast<uint32_t>(tracks));
        PutWord(out, at + kLoopModeOffset, e.loopMode);
        PutFloat(out, at + kLoopStartOffset, e.loopStart);
        PutFloat(out, at + kLoopEndOffset, e.loopEnd);
        for (size_t t = 0; t < tracks; ++t) {
            const Track& tr = e.tracks[t];
            const size_t base = out.size();
            out.resize(base + 4 * kTrackHeaderWords + 8 * tr.keys.size(), 0);
            PutWord(out, base, static_cast<uint32_t>(tr.keys.size()));
            PutWord(out, base + 4, tr.kind);
            PutFloat(out, base + 12, tr.bias);
            PutFloat(out, base + 16, tr.gain);
            for (size_t k = 0; k < tr.keys.size(); ++k) {
                PutFloat(out, base + 20 + 8 * k, tr.keys[k].time);
                PutFloat(out, base + 24 + 8 * k, tr.keys[k].value);
            }
        }
    }
    return out;
}

std::vector<padshock::Effect> DemoPadshockEffects() {
    using padshock::Effect;
    using padshock::Track;
    Effect bump{"Bump", 0, 0.0f, 0.0f, {Track{padshock::kTrackStep, 0.0f, 1.0f, {{0.0f, 0.6f}, {0.2f, 0.0f}}}}};
    Effect engine{"engine_loop", 1, 0.5f, 1.5f,
                  {Track{padshock::kTrackLinear, 0.0f, 1.0f, {{0.0f, 0.0f}, {0.5f, 0.4f}, {1.5f, 0.4f}, {2.0f, 0.0f}}},
                   Track{padshock::kTrackStep, 0.0f, 1.0f, {{0.0f, 0.2f}, {2.0f, 0.0f}}}}};
    Effect hit{"Hit", 0, 0.0f, 0.0f, {Track{padshock::kTrackLinear, 0.0f, 1.0f, {{0.0f, 1.0f}, {0.4f, 0.0f}}}}};
    return {bump, engine, hit};
}

}  // namespace datagen
