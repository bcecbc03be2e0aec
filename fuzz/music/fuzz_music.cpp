// Checks arbitrary bytes as a music's sequence file (against a sample file of
// 64 KB) and, when they pass, plays its first sequence for two seconds of
// frames without the mixer: every table, zone and event the sequencer walks
// stays inside the bytes, and no command loops for ever.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/music_file.h"
#include "sound/sequence_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = std::make_unique<qel::MusicFile>(std::vector<uint8_t>(data, data + size));
    std::string why;
    if (!file->Check(65536, &why)) return 0;
    qel::SequenceBank bank(std::move(file));
    bank.ResetAndStart();
    for (int frame = 0; frame < 60; ++frame) bank.Update(1.0f / 30.0f);
    bank.StopAll();
    return 0;
}
