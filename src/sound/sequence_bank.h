// Music sequences: a music player (the bank) holds a sequence file
// (music_format.h) addressed by sequence id, up to eight sequence slots that
// each play one sequence instance, the music voices of its notes and the
// table of meta-event handlers indexed by the meta event's type byte. Tracks
// are MIDI event streams whose meta events carry a command language
// (registers, jumps, loops, channel and track masks, tempo and fades).
//
// A sequence: "QSMa", the tempo in microseconds per quarter note, ticks per
// quarter note, a word whose low 16 bits are the track count, then one int32
// offset per track from the sequence's start; a track runs at most to the
// end of the bank's data.
//
// Main thread only; the lock is kept for callers that step states elsewhere.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/music_file.h"
#include "sound/sound_info.h"

struct SoundVoice;
struct SoundParams;

namespace qel {

struct Wave;
class MultiplexStreamImpl;

constexpr int32_t kSequenceSlots = 8;
constexpr int32_t kSequenceChannels = 16;
constexpr int32_t kSequenceControllers = 128;
// Tracks a sequence instance plays; a sequence with more plays only these.
constexpr int32_t kSequenceMaxTracks = 16;
// Music voices shared by every player.
constexpr int32_t kSequenceNotePoolSize = 64;
// Sequence instances shared by every player.
constexpr int32_t kSequenceInstanceLimit = 10;
constexpr int32_t kSequenceLoopDepth = 8;
constexpr int32_t kMusicRegisterCount = 24;
constexpr uint32_t kSequenceMagic = 0x614D5351;  // "QSMa" read little-endian
constexpr int32_t kSequenceMetaEventTypes = 256;

class SequenceBank;
struct SequencePlayerState;
struct SequenceChannelSlot;

// Voice flag bits.
constexpr uint32_t kMusicVoiceActive = 0x1;
constexpr uint32_t kMusicVoiceHeld = 0x2;
constexpr uint32_t kMusicVoiceLevelChanged = 0x100;
constexpr uint32_t kMusicVoicePitchChanged = 0x400;

// A sounding note: one music voice, linked into its channel's list while it
// sounds (music_voice.cpp plays it).
struct SequenceNote {
    SequenceNote* next = nullptr;
    uint8_t key = 0;
    uint8_t velocity = 0;
    uint8_t bank = 0;
    uint8_t program = 0;
    uint8_t pressure = 0;
    MusicInstrumentZone zone{};
    MusicSampleDescriptor sample{};
    Wave* wave = nullptr;
    SoundVoice* voice = nullptr;
    SoundParams* params = nullptr;
    SoundValues own;
    SequencePlayerState* state = nullptr;
    int32_t channel = 0;
    float age = 0.0f;
    float releaseStart = -1.0f;     // the age at the note off; below 0 while held
    float level = 0.0f, peak = 0.0f, sustain = 0.0f, attack = 0.0f, hold = 0.0f;
    float decayTime = 0.0f, releaseTime = 0.0f, levelAtRelease = 0.0f, lastLevel = -1000.0f;
    float mod = 0.0f, modReleaseTime = 0.0f, modAtRelease = 0.0f, lastMod = 0.0f;
    float priority = 1.0f;
    float baseFrequency = 0.0f;
    uint32_t flags = 0;
};

// Notes come from one fixed pool; a freed note lets its voice go and goes
// back to the free list.
class SequenceNotePool {
public:
    SequenceNotePool();
    SequenceNotePool(const SequenceNotePool&) = delete;
    SequenceNotePool& operator=(const SequenceNotePool&) = delete;
    // A note from the pool, null when all are sounding.
    SequenceNote* Allocate();
    void Free(SequenceNote* note);
    int32_t FreeCount() const { return m_freeCount; }

private:
    SequenceNote m_notes[kSequenceNotePoolSize];
    SequenceNote* m_free = nullptr;
    int32_t m_freeCount = 0;
};
SequenceNotePool& Sequence_GetNotePool();

// Channel flag bits (the enable word).
constexpr int32_t kChannelOff = 0x1;          // note-ons ignored
constexpr int32_t kChannelNoTranspose = 0x2;

// A fade of one value {active, rate per second, seconds left} toward a target.
struct SequenceFade {
    bool active = false;
    float target = 0.0f;
    float rate = 0.0f;
    float secondsLeft = 0.0f;
    // Starts a fade of `value` to `target` over `seconds` (at once when not above 0).
    void Start(float& value, float to, float seconds);
    void Step(float& value, float dt);
};

struct SequenceChannelSlot {
    uint8_t controllers[kSequenceControllers] = {};
    uint8_t stateBytes[2] = {};   // the program, the channel pressure
    int32_t stateWords[2] = {};   // the pitch bend (-8192..8191), the transpose (signed)
    int32_t word512 = 512;        // the pitch-bend range in 1/256 semitone
    int32_t enable = 0;           // kChannelOff, kChannelNoTranspose
    SequenceNote* notes = nullptr;  // its voices
    int32_t volumeKind = 0;       // 0 music, 1 sound effects, other none
    float controllerValue[2] = {};   // volume and pan controllers while fading by beats
    SequenceFade controllerFade[2];

    uint8_t Program() const { return stateBytes[0]; }
    int32_t PitchBend() const { return stateWords[0]; }
    int32_t Transpose() const { return stateWords[1]; }
};

// Track flag bits.
constexpr int32_t kTrackPlaying = 0x1;
constexpr int32_t kTrackJumped = 0x4;
constexpr int32_t kTrackIndirectA = 0x1000;
constexpr int32_t kTrackIndirectB = 0x2000;
constexpr int32_t kTrackIndirectC = 0x4000;

struct SequenceLoop {
    uint32_t position = 0;
    int32_t count = 0;
};

struct SequenceTrackCursor {
    uint64_t tick = 0;
    uint64_t readOffset = 0;
    uint32_t untouched[2] = {};
    int32_t flags = 0;  // kTrack...
    int32_t runningChannel = 0;
    int32_t runningKind = 0;
    const uint8_t* data = nullptr;  // the track's bytes (kept by a reset)
    uint32_t size = 0;
    int32_t last = -1;              // the loop stack's depth: -1 empty
    SequenceLoop loops[kSequenceLoopDepth];
};

// Sequence states (playA).
constexpr int32_t kSequenceIdle = 0;
constexpr int32_t kSequenceReady = 1;
constexpr int32_t kSequencePlaying = 2;

// One sequence instance.
struct SequencePlayerState {
    uint32_t header[4] = {};
    // One cursor per track up to kSequenceMaxTracks; null past the loaded ones.
    SequenceTrackCursor* cursors[kSequenceMaxTracks] = {};
    SequenceChannelSlot channels[kSequenceChannels];
    int32_t playA = 0;            // the sequence state (kSequence...)
    int32_t playB = 0;            // synchronisation points passed
    uint32_t timing = 0;          // the tempo in milliseconds (header word 1 / 1000)
    int32_t playC = 0;
    float playD = 0.0f;
    float loadValues[2] = {1.0f, 0.5f};   // the volume fader and the pan fader
    uint8_t playE = 0;
    float playF = 1.0f;           // the sequence volume
    uint8_t playG = 0;
    float playH = 0.5f;           // the sequence pan
    int32_t resetRequest = 0;
    int32_t slotIndex = 0;
    int32_t sequenceId = 0;
    SequenceBank* owner = nullptr;
    int32_t currentSlotIndex = 0;
    int32_t currentChannel = 0;   // the channel meta events act on (-1 none)
    int32_t currentSequenceId = 0;
    int32_t playI = 0;            // the slot's mask ('L', 'M')
    int32_t playJ = 0;            // the synchronisation mask: tracks changed only at the next point
    int32_t playK = 0;            // queued changes: starts in the low 16 bits, stops in the high
    SequenceFade faderFade[2];    // of the volume fader and the pan fader
    uint32_t generation = 0;      // grows with every load and reset
    uint32_t ticksPerBeat = 0;

    SequenceTrackCursor cursorStore[kSequenceMaxTracks];

    uint32_t TrackCount() const { return header[3] & 0xFFFFu; }
    float& FaderVolume() { return loadValues[0]; }
    float& FaderPan() { return loadValues[1]; }
    float& Volume() { return playF; }
    float& Pan() { return playH; }
};

// What a meta-event handler is given: the event's place in the bank.
struct SequenceMetaContext {
    SequenceBank* bank = nullptr;
    SequencePlayerState* player = nullptr;   // the instance whose track holds the event
    SequenceTrackCursor* track = nullptr;
    int32_t currentSlot = 0;  // the slot the event loads into
    SequencePlayerState* current = nullptr;
    SequenceChannelSlot* channel = nullptr;
    const uint8_t* payload = nullptr;
    uint32_t payloadSize = 0;
    uint8_t type = 0;         // the meta event's type byte
};
using SequenceMetaHandler = void (*)(SequenceMetaContext& context);

// The registers every music shares.
uint8_t* Music_Registers();

class SequenceBank {
public:
    struct Entry {
        uint32_t id;
        uint32_t offset;  // into the bank's data
    };

    // The bank keeps its own copy of the data and the table; the meta events
    // get their handlers.
    SequenceBank(std::vector<uint8_t> data, std::vector<Entry> table);
    // A player over a checked sequence file.
    explicit SequenceBank(std::unique_ptr<MusicFile> file);
    ~SequenceBank();
    SequenceBank(const SequenceBank&) = delete;
    SequenceBank& operator=(const SequenceBank&) = delete;

    std::mutex& Lock() { return m_lock; }

    // Loads sequence `id` into `slot`'s state (made when the slot has none and
    // fewer than ten instances live). Null, with the state left as it was,
    // when the slot is outside 0-7, the id is not in the table, or the data is
    // not a whole sequence with the "QSMa" magic.
    SequencePlayerState* Load(uint32_t id, int32_t slot);
    SequencePlayerState* State(int32_t slot);

    // The enable value stored in a channel slot (channels outside 0-15: 0).
    int32_t ChannelEnable(int32_t channel) const;
    void SetChannelEnable(int32_t channel, int32_t value);

    // While allowed, resets every state whose reset request is set.
    void SetResetsAllowed(bool allowed) { m_resetsAllowed = allowed; }
    void ServeResetRequests();

    // The handler of a meta event type (null: the event is skipped).
    SequenceMetaHandler MetaHandler(uint8_t type) const { return m_meta[type]; }
    void SetMetaHandler(uint8_t type, SequenceMetaHandler handler) { m_meta[type] = handler; }

    SequenceNotePool& Notes() { return Sequence_GetNotePool(); }

    // ---- the music player ----
    const MusicFile* File() const { return m_file.get(); }
    // Every state back to its start; slot 0 loads the file's first sequence
    // and plays it; the clock starts again.
    void ResetAndStart();
    // Every state stopped and its voices let go.
    void StopAll();
    // One frame: the clock (from the stream when locked to one, else by the
    // tempo), every playing track read up to it, voices and fades stepped.
    void Update(float dt);
    // Reads every playing track up to the clock (tests drive it directly).
    void ReadTracks();
    // The waves of the samples, made from the sample file (a sample that
    // cannot be made stays silent).
    void MakeWaves(const uint8_t* sampleFile, uint32_t size);
    Wave* SampleWave(int32_t index) const;
    // The stream the clock follows (null: the tempo).
    void LockToStream(MultiplexStreamImpl* stream) { m_stream = stream; }
    MultiplexStreamImpl* Stream() const { return m_stream; }
    // After any stream-group change: each group's channels get their volume and pan.
    void RefreshStreamGroups();
    std::vector<MusicStreamGroup>& StreamGroups() { return m_streamGroups; }

    float volume = 1.0f;
    SequenceFade fade;
    bool stopWhenFaded = false;
    uint64_t clock = 0;            // ticks, 16.16
    int32_t lastStreamMs = -1;

private:
    void Init();
    void ReadTrack(SequencePlayerState& state, SequenceTrackCursor& track);
    void RunMeta(SequencePlayerState& state, SequenceTrackCursor& track, uint8_t type, uint8_t* data, uint32_t length);

    std::mutex m_lock;
    std::vector<uint8_t> m_data;
    std::vector<Entry> m_table;
    std::unique_ptr<MusicFile> m_file;
    std::unique_ptr<SequencePlayerState> m_states[kSequenceSlots];
    int32_t m_channelEnable[kSequenceChannels] = {};
    bool m_resetsAllowed = true;
    SequenceMetaHandler m_meta[kSequenceMetaEventTypes] = {};
    std::vector<Wave*> m_waves;
    std::vector<MusicStreamGroup> m_streamGroups;
    MultiplexStreamImpl* m_stream = nullptr;
    uint64_t m_clockFraction = 0;
};

// Puts a state back to the start of its sequence: notes back to the pool,
// controller defaults, the play fields, every loaded track cursor rewound.
// A null state does nothing.
void SequencePlayer_Reset(SequencePlayerState* state);

// Meta event 2: loads the sequence whose id is the payload's first byte into
// the current slot, makes it the current state, resets it and plays it.
void SequenceMeta_LoadSequence(SequenceMetaContext& context);
// Meta event 9: resets the current state and plays it, when there is one.
void SequenceMeta_ResetCurrent(SequenceMetaContext& context);
// The other commands of the language (sequence_meta.cpp).
void SequenceMeta_Install(SequenceMetaHandler (&table)[kSequenceMetaEventTypes]);

// Music voices (music_voice.cpp).
// A note on `channel` of `state`; velocity 0 is a note off.
void MusicVoice_NoteOn(SequencePlayerState& state, int32_t channel, int32_t key, int32_t velocity);
void MusicVoice_NoteOff(SequencePlayerState& state, int32_t channel, int32_t key);
// Marks the channel's voices for a level (or pitch) update.
void MusicVoice_MarkChannel(SequenceChannelSlot& channel, uint32_t flags);
// Every voice of the state stepped by dt: envelopes, frequency and level.
void MusicVoice_UpdateState(SequencePlayerState& state, float dt);
// The voice's SoundVoice and node let go (the pool's Free calls it).
void MusicVoice_Release(SequenceNote& note);
// Voices started since start-up (tests and the exit line).
int32_t MusicVoice_NotesPlayed();

}  // namespace qel
