/*
 * Turns a MusicSpec into two byte images: the sequence file with its header, tables and records,
 * and the sample file with the banks laid end to end. The tables' sizes follow from the spec's
 * counts, so the body's place in the file is known while the body is still being filled. Both
 * builders must go through spec.samples in the same order, since descriptors in one file hold byte
 * positions in the other. PutDelta and the zone helpers prepare pieces of a spec, and DemoMusic
 * joins them into a small one.
 */
#include "datagen/music_writer.h"

#include <cstring>

#include "datagen/sample_bank_writer.h"

namespace datagen {

namespace {

// Copies the value's bytes as they lie in memory, so T must be a plain number or struct, and the
// file takes the byte order of the machine that runs this.
template <typename T>
void Append(Bytes& out, const T& value) {
    const size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}
void Word(Bytes& out, uint32_t value) { Append(out, value); }
void Align4(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

// Writes ticks in groups of seven bits, highest group first, with 0x80 set on each byte but the
// last. 480 splits into 0x60 and 3 and comes out as 0x83 0x60. Zero still gives one byte, because
// the loop body runs before its test; five groups cover all 32 bits.
void PutDelta(Bytes& track, uint32_t ticks) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(ticks & 0x7F);
        ticks >>= 7;
    } while (ticks != 0 && n < 5);
    for (int i = n - 1; i >= 0; --i) track.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

MusicInstrumentZone PlainZone(int32_t sample, int32_t root) {
    MusicInstrumentZone z{};
    z.pan = 0.5f;
    z.attack = 0.005f;
    z.sustain = 100.0f;
    z.release = 0.1f;
    z.rootKey = root;
    z.keyLow = 0;
    z.keyHigh = 127;
    z.velocityLow = 0;
    z.velocityHigh = 127;
    z.sample = sample;
    z.priority = 1.0f;
    return z;
}

MusicPresetZone WholePresetZone(int32_t instrument) {
    MusicPresetZone z{};
    z.keyLow = 0;
    z.keyHigh = 127;
    z.velocityLow = 0;
    z.velocityHigh = 127;
    z.instrument = instrument;
    return z;
}

Bytes BuildMusicFile(const MusicSpec& spec) {
    MusicFileHeader h{};
    h.version = spec.version;
    h.sequenceCount = static_cast<int32_t>(spec.sequences.size());
    h.streamGroupCount = static_cast<int32_t>(spec.streamGroups.size());
    h.sampleCount = static_cast<int32_t>(spec.samples.size());
    h.instrumentCount = static_cast<int32_t>(spec.instruments.size());
    h.presetCount = static_cast<int32_t>(spec.presets.size());
    // The tables' places first, then everything they point at.
    const uint32_t tables = kMusicHeaderBytes + 8 * spec.sequences.size();
    const uint32_t presetTable = tables + 4 * spec.instruments.size();
    const uint32_t descriptors = presetTable + 4 * spec.presets.size();
    Bytes body;   // from `start`
    // Must equal the bytes put into `out` ahead of the body: header, 8 per sequence, 4 per
    // instrument and preset, 52 per sample. If a table changes its size, the offsets from here()
    // shift with it.
    const uint32_t start = descriptors + 52 * spec.samples.size();
    auto here = [&] { return static_cast<uint32_t>(start + body.size()); };
    // Offset 0 stands for an empty list; the labels below follow the same rule.
    h.streamGroups = spec.streamGroups.empty() ? 0 : static_cast<int32_t>(here());
    for (const MusicStreamGroup& g : spec.streamGroups) Append(body, g);
    h.labels = spec.labels.empty() ? 0 : static_cast<int32_t>(here());
    for (uint32_t l : spec.labels) Word(body, l);
    std::vector<uint32_t> instruments, presets, sequences;
    for (const auto& zones : spec.instruments) {
        instruments.push_back(here());
        body.resize(body.size() + 20, 0);
        Word(body, static_cast<uint32_t>(zones.size()));
        for (const MusicInstrumentZone& z : zones) Append(body, z);
    }
    for (const MusicSpec::Preset& p : spec.presets) {
        presets.push_back(here());
        body.resize(body.size() + 20, 0);
        body.push_back(p.bank);
        body.resize(body.size() + 3, 0);
        body.push_back(p.program);
        body.resize(body.size() + 3, 0);
        Word(body, static_cast<uint32_t>(p.zones.size()));
        for (const MusicPresetZone& z : p.zones) Append(body, z);
    }
    for (const MusicSpec::Sequence& s : spec.sequences) {
        // The tracks before may end at any byte, so the padding has to come before the offset is
        // taken.
        Align4(body);
        const uint32_t at = here();
        sequences.push_back(at);
        Word(body, 0x614D5351);   // "QSMa"
        Word(body, s.tempoUs);
        Word(body, s.ticksPerBeat);
        Word(body, static_cast<uint32_t>(s.tracks.size()));
        // Track offsets count from the sequence's own start, past its header and this table.
        // Tracks are not padded: after a 10-byte track the next offset is 10 higher.
        uint32_t offset = kMusicSequenceHeaderBytes + 4 * s.tracks.size();
        for (const Bytes& t : s.tracks) {
            Word(body, offset);
            offset += static_cast<uint32_t>(t.size());
        }
        for (const Bytes& t : s.tracks) body.insert(body.end(), t.begin(), t.end());
    }
    Bytes out;
    Append(out, h);
    for (size_t i = 0; i < spec.sequences.size(); ++i) {
        Word(out, static_cast<uint32_t>(spec.sequences[i].id));
        Word(out, sequences[i]);
    }
    for (uint32_t o : instruments) Word(out, o);
    for (uint32_t o : presets) Word(out, o);
    uint32_t sampleOffset = 0;
    for (const MusicSpec::Sample& s : spec.samples) {
        MusicSampleDescriptor d{};
        // Counts from the start of the sample file: banks of 1000 and 500 bytes get offsets 0 and
        // 1000.
        d.dataOffset = static_cast<int32_t>(sampleOffset);
        d.dataSize = static_cast<int32_t>(s.bank.size());
        d.loopStart = s.loopStart;
        d.loopEnd = s.loopEnd;
        d.rootKey = s.rootKey;
        d.fineTune = s.fineTune;
        Append(out, d);
        sampleOffset += static_cast<uint32_t>(s.bank.size());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes BuildSampleFile(const MusicSpec& spec) {
    Bytes out;
    for (const MusicSpec::Sample& s : spec.samples) out.insert(out.end(), s.bank.begin(), s.bank.end());
    return out;
}

MusicSpec DemoMusic() {
    MusicSpec m;
    MusicSpec::Sequence s;
    const uint32_t beat = s.ticksPerBeat;
    Bytes t;
    PutDelta(t, 0);
    t.insert(t.end(), {0xC0, 0x00});                      // program 0
    PutDelta(t, 0);
    t.insert(t.end(), {0x90, 69, 100});                   // note 69, velocity 100
    PutDelta(t, beat);
    t.insert(t.end(), {0x80, 69, 0});                     // off after one beat
    PutDelta(t, beat / 2);
    t.insert(t.end(), {0xFF, '3', 2, 1, 3});              // R[3] = 1
    PutDelta(t, 0);
    t.insert(t.end(), {0xFF, '2', 1, 0});                 // back to label 0
    s.tracks.push_back(t);
    m.sequences.push_back(s);
    // Label 0 is byte 0 of the track, so the jump lands ahead of the program change.
    m.labels = {0};
    // 440 Hz at 44,000 Hz: 100 samples a cycle, so a whole second loops clean.
    MusicSpec::Sample sample;
    sample.bank = BuildSampleBank(SineSamples(440.0f, 1.0f, 44000), 44000);
    sample.loopStart = 0;
    sample.loopEnd = 44000;
    sample.rootKey = 69;
    m.samples.push_back(sample);
    // Zone to sample 0, preset to instrument 0, and the preset's default program 0 matches the
    // track's program change.
    m.instruments.push_back({PlainZone(0, 69)});
    MusicSpec::Preset preset;
    preset.zones.push_back(WholePresetZone(0));
    m.presets.push_back(preset);
    return m;
}

}  // namespace datagen
