// Music sequences: a bank of sequence data addressed by id, up to eight player
// states (one per slot) that each play one sequence, the pool of sounding notes
// and the table of meta-event handlers indexed by the meta event's type byte.
//
// Sequence data starts with four 32-bit little-endian header words (the magic
// "QSMa", a timing word, a word, and a word whose low 16 bits are the track
// count), followed by one {u32 offset, u32 size} pair per track, both from the
// start of the sequence. The bank's table of (id, offset) pairs locates each
// sequence inside the bank's data.
//
// The mixer thread plays the states: whoever touches a state (the event loop,
// the meta handlers, a reset) holds the bank's lock. Least form: the event
// loop itself is not here, only what loading and resetting a state need.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qel {

constexpr int32_t kSequenceSlots = 8;
constexpr int32_t kSequenceChannels = 16;
constexpr int32_t kSequenceControllers = 128;
// Cursors a state holds; a sequence with more tracks plays only these.
constexpr int32_t kSequenceMaxTracks = 32;
constexpr int32_t kSequenceNotePoolSize = 256;
constexpr uint32_t kSequenceMagic = 0x614D5351;  // "QSMa" read little-endian
constexpr int32_t kSequenceMetaEventTypes = 256;

class SequenceBank;

// A sounding note, linked into its channel's list while it sounds.
struct SequenceNote {
    SequenceNote* next = nullptr;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

// Notes come from a fixed pool; a freed note goes back to its free list.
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

struct SequenceChannelSlot {
    uint8_t controllers[kSequenceControllers] = {};
    uint8_t stateBytes[2] = {};
    int32_t stateWords[2] = {};
    int32_t word512 = 512;
    int32_t enable = 0;
    SequenceNote* notes = nullptr;  // sounding notes
};

struct SequenceTrackCursor {
    uint64_t tick = 0;
    uint64_t readOffset = 0;
    uint32_t untouched[2] = {};
    int32_t flags = 0;  // bit 0: playing
    int32_t runningChannel = 0;
    int32_t runningKind = 0;
    const uint8_t* data = nullptr;  // the track's bytes (kept by a reset)
    uint32_t size = 0;
    int32_t last = -1;
};

struct SequencePlayerState {
    uint32_t header[4] = {};
    // One cursor per track up to kSequenceMaxTracks; null past the loaded ones.
    SequenceTrackCursor* cursors[kSequenceMaxTracks] = {};
    SequenceChannelSlot channels[kSequenceChannels];
    int32_t playA = 0, playB = 0;
    uint32_t timing = 0;  // header word 1 / 1000
    int32_t playC = 0;
    float playD = 0.0f;
    float loadValues[2] = {1.0f, 0.5f};
    uint8_t playE = 0;
    float playF = 1.0f;
    uint8_t playG = 0;
    float playH = 0.5f;
    int32_t resetRequest = 0;
    int32_t slotIndex = 0;
    int32_t sequenceId = 0;
    SequenceBank* owner = nullptr;
    int32_t currentSlotIndex = 0;
    int32_t currentChannel = 0;  // the channel slot meta events receive
    int32_t currentSequenceId = 0;
    int32_t playI = 0, playJ = 0, playK = 0;

    SequenceTrackCursor cursorStore[kSequenceMaxTracks];

    uint32_t TrackCount() const { return header[3] & 0xFFFFu; }
};

// What a meta-event handler is given: the event's place in the bank.
struct SequenceMetaContext {
    SequenceBank* bank = nullptr;
    SequencePlayerState* player = nullptr;
    SequenceTrackCursor* track = nullptr;
    int32_t currentSlot = 0;  // the slot the event loads into
    SequencePlayerState* current = nullptr;
    SequenceChannelSlot* channel = nullptr;
    const uint8_t* payload = nullptr;
    uint32_t payloadSize = 0;
};
using SequenceMetaHandler = void (*)(SequenceMetaContext& context);

class SequenceBank {
public:
    struct Entry {
        uint32_t id;
        uint32_t offset;  // into the bank's data
    };

    // The bank keeps its own copy of the data and the table; meta events 2
    // and 9 get their handlers.
    SequenceBank(std::vector<uint8_t> data, std::vector<Entry> table);
    SequenceBank(const SequenceBank&) = delete;
    SequenceBank& operator=(const SequenceBank&) = delete;

    // Held by whoever reads or changes the states (the mixer thread plays them).
    std::mutex& Lock() { return m_lock; }

    // Loads sequence `id` into `slot`'s state (made when the slot has none).
    // Null, with the state left as it was, when the slot is outside 0-7, the id
    // is not in the table, or the data is not a whole sequence with the "QSMa"
    // magic. Caller holds the lock.
    SequencePlayerState* Load(uint32_t id, int32_t slot);
    SequencePlayerState* State(int32_t slot);

    // The enable value stored in a channel slot (channels outside 0-15: 0).
    int32_t ChannelEnable(int32_t channel) const;
    void SetChannelEnable(int32_t channel, int32_t value);

    // While allowed, resets every state whose reset request is set (takes the lock).
    void SetResetsAllowed(bool allowed) { m_resetsAllowed = allowed; }
    void ServeResetRequests();

    // The handler of a meta event type (null: the event is skipped).
    SequenceMetaHandler MetaHandler(uint8_t type) const { return m_meta[type]; }
    void SetMetaHandler(uint8_t type, SequenceMetaHandler handler) { m_meta[type] = handler; }

    SequenceNotePool& Notes() { return m_notes; }

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_data;
    std::vector<Entry> m_table;
    std::unique_ptr<SequencePlayerState> m_states[kSequenceSlots];
    int32_t m_channelEnable[kSequenceChannels] = {};
    bool m_resetsAllowed = true;
    SequenceMetaHandler m_meta[kSequenceMetaEventTypes] = {};
    SequenceNotePool m_notes;
};

// Puts a state back to the start of its sequence: notes back to the pool,
// controller defaults, the play fields, every loaded track cursor rewound.
// A null state does nothing. Caller holds the bank's lock.
void SequencePlayer_Reset(SequencePlayerState* state);

// Meta event 2: loads the sequence whose id is the payload's first byte into
// the current slot, makes it the current state and resets it.
void SequenceMeta_LoadSequence(SequenceMetaContext& context);
// Meta event 9: resets the current state, when there is one.
void SequenceMeta_ResetCurrent(SequenceMetaContext& context);

}  // namespace qel
