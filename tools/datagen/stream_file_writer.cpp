/*
 * Assembles multiplexed stream files in memory and describes the demo's two streams. Samples are
 * encoded to ADPCM units, the units are wrapped into audio blocks, and BuildMultiplexStreamFile
 * writes the header area and then the blocks in the order of the spec. Other block kinds are
 * inserted between the audio blocks, so their place in the vector is their place in the file.
 */
#include "datagen/stream_file_writer.h"

#include "datagen/cinematic_writer.h"

#include <algorithm>
#include <cstring>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/adpcm.h"

namespace datagen {

namespace {
// Aligns by the buffer's whole size, so the buffer must start where the file starts. An aligned
// buffer gets nothing.
void Pad16(Bytes& bytes) {
    while (bytes.size() % kStreamBlockAlign != 0) bytes.push_back(0);
}
// Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

MultiplexStreamHeader StreamHeader(int32_t rate, uint32_t channels, int32_t end, float frames) {
    MultiplexStreamHeader h{};
    h.sampleRate = rate;
    h.loopStart = -1;
    h.end = end;
    h.channels = channels;
    h.resumeOffset = -1;
    h.duration = frames;
    for (uint32_t c = 0; c < kStreamMaxChannels; ++c) h.leftGain[c] = h.rightGain[c] = 1.0f;
    return h;
}

Bytes AdpcmUnits(const std::vector<int16_t>& samples) {
    using namespace qel::audio;
    // Rounds up, so leftover samples get a unit of their own; no samples give no units.
    const size_t units = (samples.size() + kAdpcmUnitSamples - 1) / kAdpcmUnitSamples;
    Bytes out(units * kAdpcmUnitBytes, 0);
    for (size_t u = 0; u < units; ++u) {
        const size_t at = u * kAdpcmUnitSamples;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kAdpcmUnitSamples, samples.size() - at));
        AdpcmEncodeUnit(samples.data() + at, n, out.data() + u * kAdpcmUnitBytes);
    }
    return out;
}

StreamBlockSpec AudioBlock(const std::vector<Bytes>& channelUnits) {
    StreamBlockSpec b;
    size_t data = 0;
    for (const Bytes& c : channelUnits) data += c.size();
    // The audio header's first word is the byte total over the channels: two channels of 72 bytes
    // give 144. The rest of the header is zero.
    Put32(b.payload, static_cast<uint32_t>(data));
    b.payload.resize(kStreamAudioHeaderBytes, 0);
    for (const Bytes& c : channelUnits) b.payload.insert(b.payload.end(), c.begin(), c.end());
    return b;
}

Bytes BuildMultiplexStreamFile(const MultiplexStreamSpec& spec) {
    Bytes out(kStreamHeaderArea, 0);
    std::memcpy(out.data(), &spec.header, sizeof spec.header);
    for (const StreamBlockSpec& b : spec.blocks) {
        Put32(out, b.kind);
        // The size leaves out the 16-byte block header and the padding. A 40-byte payload is
        // stored as 40, yet from an aligned start the block takes 64 bytes.
        Put32(out, static_cast<uint32_t>(b.payload.size()));
        Put32(out, 0);
        Put32(out, 0);
        out.insert(out.end(), b.payload.begin(), b.payload.end());
        Pad16(out);
    }
    return out;
}

namespace {
// A tone's units cut into audio blocks of `perBlock` units.
std::vector<StreamBlockSpec> ToneBlocks(float hz, float seconds, uint32_t rate, size_t perBlock) {
    const Bytes units = AdpcmUnits(SineSamples(hz, seconds, rate, 0.5f));
    std::vector<StreamBlockSpec> blocks;
    const size_t unitBytes = qel::audio::kAdpcmUnitBytes;
    for (size_t at = 0; at < units.size(); at += perBlock * unitBytes) {
        const size_t n = std::min(perBlock * unitBytes, units.size() - at);
        blocks.push_back(AudioBlock({Bytes(units.begin() + static_cast<std::ptrdiff_t>(at),
                                           units.begin() + static_cast<std::ptrdiff_t>(at + n))}));
    }
    return blocks;
}
}  // namespace

MultiplexStreamSpec DemoSpeechStream() {
    MultiplexStreamSpec s;
    // 44,100 samples are the 2 s of tone at 22,050 Hz, and 60 frames are the same 2 s at 30 a
    // second; change them together with the tone below.
    s.header = StreamHeader(22050, 1, 44100, 60.0f);
    s.blocks = ToneBlocks(660.0f, 2.0f, 22050, 200);
    StreamBlockSpec skipped;
    skipped.kind = kStreamBlockSkipped;
    skipped.payload = Bytes(40, 0xEE);
    s.blocks.insert(s.blocks.begin() + 1, skipped);
    return s;
}

MultiplexStreamSpec DemoCinematicStream() {
    MultiplexStreamSpec s;
    // Its audio clock runs a little past the cinematic's 60 frames.
    s.header = StreamHeader(22050, 1, 48510, 66.0f);
    s.header.fullCinematic = 1;
    s.blocks = ToneBlocks(330.0f, 2.2f, 22050, 100);
    // The cinematic data in two blocks, the first after the first audio block.
    const Bytes data = DemoCinematicData();
    // With an odd size the second half takes the extra byte.
    const size_t half = data.size() / 2;
    StreamBlockSpec first, second;
    first.kind = second.kind = kStreamBlockCinematic;
    first.payload = Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half));
    second.payload = Bytes(data.begin() + static_cast<std::ptrdiff_t>(half), data.end());
    s.blocks.insert(s.blocks.begin() + 1, first);
    // Position 3 counts the block just inserted: the order becomes audio, first half, audio,
    // second half, then the remaining audio. Swapping the two inserts would change it.
    s.blocks.insert(s.blocks.begin() + 3, second);
    return s;
}

}  // namespace datagen
