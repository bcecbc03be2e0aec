/*
 * Turns the header's counts into the positions of the instrument, preset and sample tables, then
 * walks every entry they lead to and stops at the first one that does not fit. The readers in the
 * class index through the positions stored here and test nothing themselves, so Check has to
 * return true before they are used. Label is the exception: the header holds no label count, so it
 * tests its index on each call.
 */
#include "sound/music_file.h"

namespace qel {

namespace {

// [offset, offset + bytes) inside `size`.
bool Inside(int64_t offset, int64_t bytes, uint32_t size) {
    // The sum is made in 64 bits, so an offset and a size near the 32-bit limit cannot wrap round
    // to a small number. A range of no bytes may start exactly at the end.
    return offset >= 0 && bytes >= 0 && offset + bytes <= static_cast<int64_t>(size);
}

}  // namespace

bool MusicFile::Check(uint32_t sampleFileSize, std::string* why) {
    const uint32_t size = Size();
    // Stores the reason and returns false, so each test below is a single return.
    auto fail = [why](std::string text) {
        *why = std::move(text);
        return false;
    };
    if (size < kMusicHeaderBytes) return fail("shorter than its header");
    m_header = At<MusicFileHeader>(0);
    const MusicFileHeader& h = m_header;
    if (h.sequenceCount < 0 || h.streamGroupCount < 0 || h.sampleCount < 0 || h.instrumentCount < 0 ||
        h.presetCount < 0)
        return fail("a negative count");
    // The tables lie back to back, so each start follows from the counts before it. With 2
    // sequences, 3 instruments and 1 preset they start at 60 + 16 = 76, 76 + 12 = 88 and 88 + 4 =
    // 92.
    const int64_t tables = kMusicHeaderBytes + int64_t{8} * h.sequenceCount;
    m_instruments = static_cast<uint32_t>(std::min<int64_t>(tables, size));
    const int64_t presets = tables + int64_t{4} * h.instrumentCount;
    const int64_t samples = presets + int64_t{4} * h.presetCount;
    if (!Inside(0, samples + int64_t{52} * h.sampleCount, size)) return fail("tables past its end");
    m_presets = static_cast<uint32_t>(presets);
    m_samples = static_cast<uint32_t>(samples);
    if (h.streamGroupCount > 0 && !Inside(h.streamGroups, int64_t{88} * h.streamGroupCount, size))
        return fail("stream groups past its end");
    if (h.labels != 0 && !Inside(h.labels, 0, size)) return fail("a label table outside it");

    for (int32_t i = 0; i < h.sequenceCount; ++i) {
        const MusicSequenceEntry e = Sequence(i);
        if (!Inside(e.offset, kMusicSequenceHeaderBytes, size)) return fail("sequence " + std::to_string(e.id) + " outside it");
        // The track count is only read once the 16-byte header is known to be inside; the track
        // table is then tested with that count.
        const uint32_t tracks = At<uint16_t>(static_cast<uint32_t>(e.offset) + 12);
        if (!Inside(e.offset, kMusicSequenceHeaderBytes + int64_t{4} * tracks, size))
            return fail("sequence " + std::to_string(e.id) + "'s track table past its end");
        for (uint32_t t = 0; t < tracks; ++t) {
            const int64_t track = int64_t{e.offset} + Word(static_cast<uint32_t>(e.offset) + 16 + 4 * t);
            if (!Inside(track, 0, size)) return fail("sequence " + std::to_string(e.id) + "'s track outside it");
        }
    }
    for (int32_t i = 0; i < h.instrumentCount; ++i) {
        // A negative stored offset comes back as an unsigned value of 2^31 or more, which Inside
        // then measures against the size.
        const int64_t at = InstrumentOffset(i);
        if (!Inside(at, kMusicInstrumentZonesOffset, size)) return fail("instrument " + std::to_string(i) + " outside it");
        const int32_t zones = Word(static_cast<uint32_t>(at) + kMusicInstrumentZoneCountOffset);
        if (zones < 0 || !Inside(at + kMusicInstrumentZonesOffset, int64_t{104} * zones, size))
            return fail("instrument " + std::to_string(i) + "'s zones past its end");
        for (int32_t z = 0; z < zones; ++z) {
            const auto zone = At<MusicInstrumentZone>(static_cast<uint32_t>(at) + kMusicInstrumentZonesOffset + 104 * z);
            if (zone.sample < 0 || zone.sample >= h.sampleCount)
                return fail("instrument " + std::to_string(i) + " naming sample " + std::to_string(zone.sample));
        }
    }
    for (int32_t i = 0; i < h.presetCount; ++i) {
        const int64_t at = PresetOffset(i);
        if (!Inside(at, kMusicPresetZonesOffset, size)) return fail("preset " + std::to_string(i) + " outside it");
        const int32_t zones = Word(static_cast<uint32_t>(at) + kMusicPresetZoneCountOffset);
        if (zones < 0 || !Inside(at + kMusicPresetZonesOffset, int64_t{12} * zones, size))
            return fail("preset " + std::to_string(i) + "'s zones past its end");
        for (int32_t z = 0; z < zones; ++z) {
            const auto zone = At<MusicPresetZone>(static_cast<uint32_t>(at) + kMusicPresetZonesOffset + 12 * z);
            if (zone.instrument < 0 || zone.instrument >= h.instrumentCount)
                return fail("preset " + std::to_string(i) + " naming instrument " + std::to_string(zone.instrument));
        }
    }
    for (int32_t i = 0; i < h.sampleCount; ++i) {
        const MusicSampleDescriptor d = Sample(i);
        // Sample data lies in the other file, hence the other size.
        if (!Inside(d.dataOffset, d.dataSize, sampleFileSize)) return fail("sample " + std::to_string(i) + " outside the sample file");
    }
    return true;
}

bool MusicFile::Label(int32_t index, uint32_t* offset) const {
    if (index < 0 || m_header.labels == 0) return false;
    // With the table at 1000, index 3 reads the word at 1012. On false, offset is left as it was.
    const int64_t at = int64_t{m_header.labels} + int64_t{4} * index;
    if (!Inside(at, 4, Size())) return false;
    const int32_t value = Word(static_cast<uint32_t>(at));
    if (value < 0) return false;
    *offset = static_cast<uint32_t>(value);
    return true;
}

}  // namespace qel
