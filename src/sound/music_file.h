// A loaded sequence file (music_format.h) checked whole before anything reads
// it: every table, offset, count and sample range lies inside the files, so
// the readers below index it without further doubt. Offsets stay offsets
// (the 64-bit build cannot write pointers into the file's 32-bit fields).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/music_format.h"

namespace qel {

class MusicFile {
public:
    // Takes the bytes; Check tells whether they can be played.
    explicit MusicFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // Every relocated offset, count and zone index against the file, and every
    // sample's range against a sample file of `sampleFileSize` bytes. False
    // with `why` naming the first fault.
    bool Check(uint32_t sampleFileSize, std::string* why);

    const uint8_t* Data() const { return m_bytes.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const MusicFileHeader& Header() const { return m_header; }

    template <typename T>
    T At(uint32_t offset) const {
        T value;
        std::memcpy(&value, m_bytes.data() + offset, sizeof value);
        return value;
    }
    int32_t Word(uint32_t offset) const { return At<int32_t>(offset); }

    // The sequence table (checked: each sequence's header and track table inside).
    MusicSequenceEntry Sequence(int32_t index) const { return At<MusicSequenceEntry>(kMusicHeaderBytes + 8 * index); }
    MusicSampleDescriptor Sample(int32_t index) const { return At<MusicSampleDescriptor>(m_samples + 52 * index); }
    uint32_t PresetOffset(int32_t index) const { return static_cast<uint32_t>(Word(m_presets + 4 * index)); }
    uint32_t InstrumentOffset(int32_t index) const { return static_cast<uint32_t>(Word(m_instruments + 4 * index)); }
    MusicStreamGroup StreamGroup(int32_t index) const {
        return At<MusicStreamGroup>(static_cast<uint32_t>(m_header.streamGroups) + 88 * index);
    }
    // Label `index`'s track byte offset; false when its word lies outside the file.
    bool Label(int32_t index, uint32_t* offset) const;

private:
    std::vector<uint8_t> m_bytes;
    MusicFileHeader m_header{};
    uint32_t m_instruments = 0;
    uint32_t m_presets = 0;
    uint32_t m_samples = 0;
};

}  // namespace qel
