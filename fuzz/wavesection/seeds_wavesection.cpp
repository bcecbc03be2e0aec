// Seeds of the wave section target: the demo's waves, a looping one and an
// ADPCM one, each led by the piece-count byte.
#include <string>
#include <vector>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/sample_bank.h"
#include "seeds/seed_registry.h"

namespace {
// The target splits the section into 1 + pieces % 4 parts, so 0 sends it whole and 3 cuts it in
// four. The last part also takes the remainder: 100 bytes in three go as 33, 33 and 34.
datagen::Bytes Led(uint8_t pieces, const datagen::Bytes& section) {
    datagen::Bytes out{pieces};
    out.insert(out.end(), section.begin(), section.end());
    return out;
}
}  // namespace

VEMRA_FUZZ_SEEDS(wavesection) {
    const std::vector<datagen::ResSectionSpec> demo = datagen::DemoWaveSections();
    seeds.Input("demo-short", Led(0, demo[1].data));
    seeds.Input("demo-three-pieces", Led(2, demo[1].data));
    const std::vector<int16_t> tone = datagen::SineSamples(440.0f, 0.02f, 22050);
    seeds.Input("looping", Led(1, datagen::BuildWaveSection(3, tone, 0, 50, 10, 200).data));
    datagen::ResSectionSpec adpcm = datagen::BuildWaveSection(4, {}, 22050, 50);
    const std::vector<uint8_t> bank = datagen::BuildSampleBank(tone, 22050, qel::audio::kSampleEncodingAdpcm);
    // Keeps just the first 16 bytes of the section built without samples; the ADPCM bank then
    // follows directly behind them.
    adpcm.data.resize(16);
    adpcm.data.insert(adpcm.data.end(), bank.begin(), bank.end());
    seeds.Input("adpcm", Led(3, adpcm.data));
    seeds.Word("magic", std::string(qel::audio::kSampleBankMagic, 4));
    // The explicit length keeps the three zero bytes, which a plain C string would drop.
    seeds.Word("version", std::string("\x01\x00\x00\x00", 4));
}
