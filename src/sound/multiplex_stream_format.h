// Multiplexed stream files (".mul"): one file interleaving up to 12 channels
// of compressed audio with a cinematic's data, read in one sequential pass.
// The demo builder writes them from this header and the stream reader reads
// them; this is the one definition. All words little-endian.
//
// Bytes 0-2047: the header area; its first 720 bytes are the header record
// below, the rest is not read. A file of 2048 bytes or fewer holds no stream.
// From byte 2048: blocks, each starting on a multiple of 16 from the file's
// start: a 16-byte block header {u32 kind, u32 payload bytes, 2 reserved
// words}, the payload, zero padding to the next multiple of 16. Kinds:
//   0 audio: a 16-byte audio header whose word 0 is the size of the channel
//     data, then channel 0's data, channel 1's ... in equal shares, each a
//     whole number of 36-byte IMA ADPCM units (platform/audio/adpcm.h)
//   1 cinematic data, for the cinematic handler's buffer
//   2, 3 skipped
// Any other kind: its 16-byte header is consumed and the next 16 bytes are
// taken as a block header.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kStreamHeaderArea = 2048;
inline constexpr uint32_t kStreamBlockAlign = 16;
inline constexpr uint32_t kStreamMaxChannels = 12;
inline constexpr int32_t kStreamMaxMarkers = 128;

// The header record (720 bytes, 180 words).
struct MultiplexStreamHeader {
    int32_t sampleRate;           // 0: Hz, every channel
    int32_t loopStart;            // 4: in samples; -1 when the stream does not loop
    int32_t end;                  // 8: end of the audio in samples (the loop end when looping)
    uint32_t channels;            // 12: 1 to 12
    uint32_t reserved16[4];
    uint32_t fullCinematic;       // 32: not 0: a full cinematic (cameras, actors)
    uint32_t eventData;           // 36: not 0: data for the small cinematic buffer
    uint32_t reserved40;
    int32_t resumeOffset;         // 44: where reading resumes after the end when looping; -1: it stops
    uint32_t reserved48[2];
    float duration;               // 56: in frames of 1/30 second
    float leftGain[12];           // 60: per channel, front left
    float rightGain[12];          // 108: per channel, front right
    int32_t loopSkip[12];         // 156: per channel, samples skipped at a loop's restart
    int32_t markerCount;          // 204
    int32_t markers[128];         // 208: in samples (no operation reads them)
};
static_assert(sizeof(MultiplexStreamHeader) == 720);
static_assert(offsetof(MultiplexStreamHeader, fullCinematic) == 32 && offsetof(MultiplexStreamHeader, resumeOffset) == 44 &&
              offsetof(MultiplexStreamHeader, duration) == 56 && offsetof(MultiplexStreamHeader, loopSkip) == 156 &&
              offsetof(MultiplexStreamHeader, markerCount) == 204);

enum MultiplexBlockKind : uint32_t {
    kStreamBlockAudio = 0,
    kStreamBlockCinematic = 1,
    kStreamBlockSkipped = 2,
    kStreamBlockSkippedToo = 3,
};

struct MultiplexBlockHeader {
    uint32_t kind;
    uint32_t payloadBytes;
    uint32_t reserved[2];
};
static_assert(sizeof(MultiplexBlockHeader) == 16);

inline constexpr uint32_t kStreamAudioHeaderBytes = 16;
