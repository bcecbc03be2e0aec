// The packed event-instruction lists of object data (an object's event list,
// and the event list of each entry of its animation list) and of the global
// animation-event lists. Little-endian, read through the helpers below; the
// demo builder writes them from the same definitions.
//
// An object event entry: u16 header, s16 delay, u8 key, three class-data bytes,
// then 4 x (header >> 12) further class-data bytes; a header of 0xFFFF ends
// the list. In an animation's event list the s16 after the header is the frame
// the event fires at and the key byte its command; that list starts with one
// Ref32 word handed to the track's callback. A global animation-event entry:
// u16 header, u16 frame, u32 target intro unique id, u16 composite section
// (0xFFFF = the target itself), u8 key, one byte kept, then the same extra
// class data from offset 12.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kEventListEnd = 0xFFFF;

// Header bits.
inline constexpr uint16_t kEventClassMask = 0x3;
inline constexpr uint16_t kEventClassSound = 0;
inline constexpr uint16_t kEventClassEffect = 1;      // effect or script instruction
inline constexpr uint16_t kEventClassCommand = 2;     // game command
inline constexpr uint16_t kEventClassRandomSound = 3;
inline constexpr uint16_t kEventDisabled = 0x4;
inline constexpr uint16_t kEventNotOnLoop = 0x8;      // not fired by an advance that looped
inline constexpr uint16_t kEventFilterShift = 4;      // bits 4-9: variant filter, 0 = any
inline constexpr uint16_t kEventFilterMask = 0x3F;
inline constexpr uint16_t kEventSectionBits = 0xC00;  // bits 10-11
inline constexpr uint16_t kEventPhaseShift = 10;      // animation events: the section bits are the phase
inline constexpr uint16_t kEventPhaseTimed = 0;
inline constexpr uint16_t kEventPhaseSet = 1;         // the animation was set
inline constexpr uint16_t kEventPhaseLeft = 2;        // the animation was replaced or cleared
inline constexpr uint16_t kEventPhaseSetAgain = 3;    // the same animation was set again
inline constexpr uint16_t kEventExtraShift = 12;      // bits 12-15: extra length in 4-byte units

inline constexpr uint32_t kObjectEventHeaderSize = 8;
inline constexpr uint32_t kGlobalEventHeaderSize = 12;
inline constexpr uint32_t EventEntrySize(uint16_t header, uint32_t headerSize) {
    return headerSize + 4u * (header >> kEventExtraShift);
}
inline constexpr uint32_t EventFilter(uint16_t header) { return (header >> kEventFilterShift) & kEventFilterMask; }

// Effect and script instructions (class 1): s16 op, s16 argument, u32 word.
inline constexpr int16_t kEventOpNothing = 48;
inline constexpr int16_t kEventOpCreateScript = 49;   // the script type id in the u32 at 4
inline constexpr int16_t kEventOpScriptEvent = 51;    // the argument at 2 goes to the script

// Sound instruction kinds (class 0, first byte).
inline constexpr uint8_t kSoundKindData = 0;      // {kind, flags, s16 segment, Ref32 sound data}
inline constexpr uint8_t kSoundKindById = 1;      // EventSoundById
inline constexpr uint8_t kSoundKindNothing = 2;
inline constexpr uint8_t kSoundKindSpeech = 3;    // {kind, 3 bytes, Ref32 sound data}

// Class data of a kind-1 sound, 28 bytes.
struct EventSoundById {
    uint8_t kind;            // 0
    uint8_t segment;         // 1: used when the caller's segment argument ends in 255
    int16_t time;            // 2: 0 or more becomes the sound's time
    uint8_t volume;          // 4: 0 to 127
    uint8_t volumeSpread;    // 5
    uint8_t reserved6[2];
    uint32_t soundId;        // 8
    float pitch;             // 12: semitones
    float pitchSpread;       // 16
    float start;             // 20
    float startSpread;       // 24
};
static_assert(sizeof(EventSoundById) == 28);
static_assert(offsetof(EventSoundById, soundId) == 8);

// Class data of a random sound (class 3), 48 bytes.
struct EventRandomSound {
    int16_t time;            // 0
    uint8_t weights[3];      // 2
    uint8_t volumes[3];      // 5
    uint8_t volumeSpreads[3];  // 8
    uint8_t unused11;
    uint32_t soundIds[3];    // 12
    float pitches[3];        // 24
    float pitchSpreads[3];   // 36
};
static_assert(sizeof(EventRandomSound) == 48);
static_assert(offsetof(EventRandomSound, soundIds) == 12);
static_assert(offsetof(EventRandomSound, pitchSpreads) == 36);

// Game commands (class 2): s16 command at 0, s16 value at 2 (its bytes are
// "byte 2" and "byte 3"), bytes 4 and 5, a word at 4 and a word at 8.
inline constexpr int16_t kGameCommandFadeOut = 1;
inline constexpr int16_t kGameCommandFadeTo = 2;
inline constexpr int16_t kGameCommandFadeDefault = 3;
inline constexpr int16_t kGameCommandCameraShake = 11;
inline constexpr int16_t kGameCommandSoundSlot = 96;
inline constexpr int16_t kGameCommandGlobalByte = 102;
inline constexpr int16_t kGameCommandSoundSystem1 = 107;
inline constexpr int16_t kGameCommandSoundSystem2 = 108;

inline uint16_t EventLoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t EventLoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The class data of an event a track or the delayed events hand on starts 8
// bytes after its entry's header, which gives the data's length. A header of
// another class, or with another filter than a code that keeps one, is no such
// entry: nothing of the data is read then. The header handed on carries the
// code's filter (a callback may have cleared it).
inline uint32_t EventPayloadSize(intptr_t code, intptr_t payload, uint16_t& header) {
    const auto filter = static_cast<uint16_t>((code >> 8) & kEventFilterMask);
    header = static_cast<uint16_t>((code & kEventClassMask) | filter << kEventFilterShift);
    if (payload == 0) return 0;
    const uint16_t entry = EventLoadU16(reinterpret_cast<const uint8_t*>(payload) - kObjectEventHeaderSize);
    if ((entry & kEventClassMask) != (code & kEventClassMask) || (filter != 0 && EventFilter(entry) != filter)) return 0;
    header = static_cast<uint16_t>((entry & ~(kEventFilterMask << kEventFilterShift)) | filter << kEventFilterShift);
    return EventEntrySize(entry, kObjectEventHeaderSize) - kObjectEventHeaderSize;
}
