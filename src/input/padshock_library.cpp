/*
 * Turns the bytes of a rumble library into a list of effects, following each count or offset only
 * after checking it against the file size. The walk goes from the directory to each record, then
 * to its tracks and their keys. Effects are gathered in a local list and moved to the caller at
 * the end, so a file that fails halfway leaves the caller's list empty.
 */
#include "input/padshock_library.h"

#include <cstring>

namespace padshock {

namespace {

uint32_t Word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Copies the bits with memcpy, since reading the word through a float pointer would break the
// aliasing rules; 0x3F800000 becomes 1.0.
float Float(const uint8_t* p) {
    const uint32_t w = Word(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

bool Fail(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
}

}  // namespace

bool ParseLibrary(const uint8_t* data, uint32_t size, std::vector<Effect>* out, std::string* why) {
    if (data == nullptr || out == nullptr) return Fail(why, "no data");
    out->clear();
    if (size < kDirectoryOffset) return Fail(why, "shorter than its header");
    const uint32_t count = Word(data + kCountOffset);
    // Dividing the room left avoids the 32-bit overflow that count * 8 could have; a 40-byte file
    // has room for (40 - 8) / 8 = 4 entries.
    if (count > (size - kDirectoryOffset) / kEntrySize) return Fail(why, "effect count past the end of the file");
    std::vector<Effect> effects;
    effects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Word(data + kDirectoryOffset + kEntrySize * i + 4);
        const std::string which = "effect " + std::to_string(i);
        // The first test must come first: size - at would wrap for an offset past the end.
        if (at > size || size - at < kTracksOffset) return Fail(why, which + ": record past the end of the file");
        const uint8_t* record = data + at;
        const void* nul = std::memchr(record + kNameOffset, 0, kNameSize);
        if (nul == nullptr) return Fail(why, which + ": name does not end within its 64 bytes");
        Effect e;
        e.name.assign(reinterpret_cast<const char*>(record + kNameOffset));
        const uint32_t trackCount = Word(record + kTrackCountOffset);
        if (trackCount > kMaxTracks) return Fail(why, which + ": more than 8 tracks");
        e.loopMode = Word(record + kLoopModeOffset);
        e.loopStart = Float(record + kLoopStartOffset);
        e.loopEnd = Float(record + kLoopEndOffset);
        // pos never passes size, because each step forward is checked first; that keeps size - pos
        // below from wrapping.
        uint64_t pos = static_cast<uint64_t>(at) + kTracksOffset;
        for (uint32_t t = 0; t < trackCount; ++t) {
            if (size - pos < 4 * kTrackHeaderWords) return Fail(why, which + ": track past the end of the file");
            const uint8_t* track = data + pos;
            const uint32_t keyCount = Word(track);
            pos += 4 * kTrackHeaderWords;
            // Counted after the track header is skipped: 24 bytes left allow 3 keys of 8 bytes.
            if (keyCount > (size - pos) / 8) return Fail(why, which + ": keys past the end of the file");
            Track tr;
            tr.kind = Word(track + 4);
            tr.bias = Float(track + 12);
            tr.gain = Float(track + 16);
            tr.keys.resize(keyCount);
            for (uint32_t k = 0; k < keyCount; ++k) {
                tr.keys[k].time = Float(data + pos + 8 * k);
                tr.keys[k].value = Float(data + pos + 8 * k + 4);
            }
            pos += 8ull * keyCount;
            e.tracks.push_back(std::move(tr));
        }
        effects.push_back(std::move(e));
    }
    *out = std::move(effects);
    return true;
}

}  // namespace padshock
