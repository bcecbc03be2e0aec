// Feeds arbitrary bytes to the wave section as one wave resource, split into
// pieces where the input's first byte says, with the mixer on its no-sound
// output. Bad wave data must be skipped, never read outside its bytes; every
// wave that loads is played and mixed once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_system.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"
#include "sound/wave_section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static const bool kit = [] {
        SOUND_InitFMOD();
        return true;
    }();
    (void)kit;
    const uint32_t pieces = 1 + data[0] % 4;
    std::vector<uint8_t> bytes(data + 1, data + size);
    qel::WaveSection section;
    bool skip = false;
    const int32_t handle = section.StartResource(9, 0, static_cast<uint32_t>(bytes.size()), &skip);
    if (!skip) {
        const uint32_t total = static_cast<uint32_t>(bytes.size());
        uint32_t at = 0;
        for (uint32_t i = 0; i < pieces; ++i) {
            const uint32_t n = i + 1 == pieces ? total - at : total / pieces;
            // Each piece in a buffer of its own, so reading past it is caught.
            std::vector<uint8_t> piece(bytes.begin() + at, bytes.begin() + at + n);
            section.HandleResourceData(handle, piece.data(), n, at);
            at += n;
        }
        section.HandleResourceEnd(handle, ResSectionRecord{});
    }
    if (const qel::WaveSlot* slot = section.Find(9); slot != nullptr && slot->wave != nullptr) {
        qel::audio::Channel ch;
        SOUND_GetAudioSystem()->playSound(qel::audio::kChannelFree, slot->wave->playable, false, &ch);
        std::vector<float> out(2 * 2048);
        SOUND_GetAudioSystem()->render(out.data(), 2048);
        ch.stop();
        SOUND_GetAudioSystem()->update();
    }
    section.ReleaseResource(handle);
    return 0;
}
