/*
 * Plays sequenced music: loads sequences from a bank's bytes into a fixed set of slots and turns
 * their track events into note, controller and meta calls. Update drives it all: it moves a
 * fixed-point tick clock, serves reset requests, has ReadTracks run the events that are due, then
 * steps fades and voices. Meta events go through a handler table, whose handlers can load or
 * restart a sequence while its own track is being read; a generation counter in the state tells
 * the readers to stop. Notes, registers and the instance count are shared by all banks.
 */
#include "sound/sequence_bank.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_stream_handler.h"
#include "sound/wave_section.h"

namespace qel {
namespace {

// Controller 0 (bank) 0, 7 (volume) 127, 10 (pan) 64, the others 128: no value.
struct ControllerDefaults {
    uint8_t values[kSequenceControllers];
    ControllerDefaults() {
        // 128 lies outside the 0 to 127 that a controller event can store, so an untouched
        // controller never equals a real value. Controller 6 relies on this: it takes effect after
        // both 100 and 101 were explicitly set to 0.
        std::memset(values, 128, sizeof values);
        values[0] = 0;
        values[7] = 127;
        values[10] = 64;
    }
};
const ControllerDefaults kControllerDefaults;

// Reads little-endian byte by byte, so neither the host's byte order nor the alignment of p
// matters: 10 27 00 00 gives 0x2710, or 10000.
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Counts the player states of all banks together. Load adds one when it first fills a slot, and
// the bank's destructor takes it back.
int32_t s_liveInstances = 0;
uint8_t s_registers[kMusicRegisterCount] = {};

// Reading one track: every read stays inside the track's bytes; a read past
// them stops the track.
class TrackReader {
public:
    // Works on its own copy of the position. Until Commit the cursor is unchanged, so an event
    // that is not yet due, or is cut short, leaves readOffset at its delta time.
    explicit TrackReader(SequenceTrackCursor& t) : m_t(t), m_pos(t.readOffset) {}
    bool Byte(uint8_t* out) {
        if (m_pos >= m_t.size) return Fail();
        *out = m_t.data[m_pos++];
        return true;
    }
    // Seven bits per byte, highest first, with the top bit set on all but the last: 0x83 0x60
    // gives 3 * 128 + 96 = 480. A fourth byte that still has its top bit set fails, so the value
    // stays below 2^28.
    bool VarLength(uint32_t* out) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!Byte(&b)) return false;
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) {
                *out = value;
                return true;
            }
        }
        return Fail();
    }
    bool Skip(uint32_t n) {
        // Compares n with the bytes left instead of adding it to the position. The min keeps the
        // unsigned subtraction from wrapping if the position is past the end.
        if (n > m_t.size - std::min<uint64_t>(m_pos, m_t.size)) return Fail();
        m_pos += n;
        return true;
    }
    uint64_t Position() const { return m_pos; }
    void Commit() { m_t.readOffset = m_pos; }
    bool failed = false;

private:
    bool Fail() {
        failed = true;
        return false;
    }
    SequenceTrackCursor& m_t;
    uint64_t m_pos;
};

// Clears just the flag. ReadTrack then passes the track over until SequencePlayer_Reset sets the
// flag again.
void StopTrack(SequenceTrackCursor& t) { t.flags &= ~kTrackPlaying; }

// Controller 21 and '/': the innermost loop ends; an endless one (count 0)
// jumps back, a counted one jumps back while its count lasts and goes at 0.
void EndLoop(SequenceTrackCursor& t) {
    if (t.last < 0) return;
    SequenceLoop& loop = t.loops[t.last];
    // With a count of 3, the first two ends jump back and the third drops the loop, so the body
    // plays three times. The count is tested for 0 before the decrement, which keeps an endless
    // loop from being counted down.
    if (loop.count != 0 && --loop.count <= 0) {
        --t.last;
        return;
    }
    // The tick is left alone, so the repeated events follow on in time. kTrackJumped ends this
    // track's reading for the current update; without it, an endless loop whose events have no
    // delta time would never return.
    t.readOffset = loop.position;
    t.flags |= kTrackJumped;
}

void PushLoop(SequenceTrackCursor& t, uint64_t position, int32_t count) {
    if (t.last + 1 >= kSequenceLoopDepth) return;   // deeper than its entries: not pushed
    ++t.last;
    t.loops[t.last] = {static_cast<uint32_t>(position), count};
}

}  // namespace

uint8_t* Music_Registers() { return s_registers; }

// ---- fades ----

void SequenceFade::Start(float& value, float to, float seconds) {
    if (seconds <= 0.0f) {
        value = to;
        active = false;
        return;
    }
    active = true;
    target = to;
    secondsLeft = seconds;
    rate = (to - value) / seconds;
}

void SequenceFade::Step(float& value, float dt) {
    if (!active) return;
    // The last step assigns the target itself, so rounding in the earlier steps cannot make the
    // value miss or overshoot it.
    if (dt >= secondsLeft) {
        value = target;
        active = false;
        secondsLeft = 0.0f;
        return;
    }
    value += rate * dt;
    secondsLeft -= dt;
}

// ---- the note pool ----

SequenceNotePool::SequenceNotePool() {
    // The free list runs through the notes' own next fields, so the pool allocates nothing after
    // construction.
    for (SequenceNote& note : m_notes) {
        note.next = m_free;
        m_free = &note;
        ++m_freeCount;
    }
}

SequenceNote* SequenceNotePool::Allocate() {
    SequenceNote* note = m_free;
    if (!note) return nullptr;
    // The next link has to be read before the note is cleared, or the rest of the free list would
    // be lost.
    m_free = note->next;
    *note = SequenceNote{};
    --m_freeCount;
    return note;
}

// The caller must take the note out of its channel's list first, because next is reused here for
// the free list. The voice is released before the note can be handed out again.
void SequenceNotePool::Free(SequenceNote* note) {
    if (!note) return;
    MusicVoice_Release(*note);
    note->next = m_free;
    m_free = note;
    ++m_freeCount;
}

SequenceNotePool& Sequence_GetNotePool() {
    static SequenceNotePool pool;
    return pool;
}

// ---- the bank ----

SequenceBank::SequenceBank(std::vector<uint8_t> data, std::vector<Entry> table)
    : m_data(std::move(data)), m_table(std::move(table)) {
    Init();
}

SequenceBank::SequenceBank(std::unique_ptr<MusicFile> file) : m_file(std::move(file)) {
    for (int32_t i = 0; i < m_file->Header().sequenceCount; ++i) {
        const MusicSequenceEntry e = m_file->Sequence(i);
        m_table.push_back({static_cast<uint32_t>(e.id), static_cast<uint32_t>(e.offset)});
    }
    for (int32_t i = 0; i < m_file->Header().streamGroupCount; ++i) m_streamGroups.push_back(m_file->StreamGroup(i));
    Init();
}

void SequenceBank::Init() {
    m_meta[2] = &SequenceMeta_LoadSequence;
    m_meta[9] = &SequenceMeta_ResetCurrent;
    SequenceMeta_Install(m_meta);
}

SequenceBank::~SequenceBank() {
    // Stopping comes first: it returns the notes to the shared pool, which would otherwise lose
    // them with the states, and releases their voices before the waves are destroyed.
    StopAll();
    for (auto& state : m_states)
        if (state) --s_liveInstances;
    for (Wave* w : m_waves) Wave_Destroy(w);
}

SequencePlayerState* SequenceBank::State(int32_t slot) {
    return slot >= 0 && slot < kSequenceSlots ? m_states[slot].get() : nullptr;
}

// Fills the slot but does not start it: the caller follows with SequencePlayer_Reset and then
// StartPlaying. A state already in the slot is reused, so pointers to it and its cursors stay
// valid. The track data is not copied; cursors point into the bank's bytes.
SequencePlayerState* SequenceBank::Load(uint32_t id, int32_t slot) {
    if (slot < 0 || slot >= kSequenceSlots) return nullptr;
    const Entry* entry = nullptr;
    // The search does not stop at a match, so the last of several entries with the same id wins.
    for (const Entry& e : m_table)
        if (e.id == id) entry = &e;
    if (!entry) return nullptr;
    const uint8_t* data = m_file ? m_file->Data() : m_data.data();
    const uint64_t dataSize = m_file ? m_file->Size() : m_data.size();
    // Everything is checked before the state is touched: data that cannot be
    // played leaves the slot as it was.
    const uint64_t start = entry->offset;
    if (start + kMusicSequenceHeaderBytes > dataSize) return nullptr;
    const uint8_t* base = data + start;
    uint32_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = LoadU32(base + 4 * i);
    if (header[0] != kSequenceMagic) return nullptr;
    const uint32_t tracks = header[3] & 0xFFFFu;
    const uint32_t loaded = std::min<uint32_t>(tracks, kSequenceMaxTracks);
    const uint64_t available = dataSize - start;
    if (kMusicSequenceHeaderBytes + uint64_t{4} * loaded > available) return nullptr;
    // Track offsets count from the start of the sequence. One equal to the available size passes
    // and gives an empty track, which stops at its first read.
    for (uint32_t t = 0; t < loaded; ++t)
        if (LoadU32(base + 16 + 4 * t) > available) return nullptr;
    if (!m_states[slot]) {
        if (s_liveInstances >= kSequenceInstanceLimit) {
            QEL_DPRINTF(g_dcSound, "Music: no free sequence instance for sequence %u\n", id);
            return nullptr;
        }
        m_states[slot] = std::make_unique<SequencePlayerState>();
        ++s_liveInstances;
    }
    SequencePlayerState& state = *m_states[slot];
    for (SequenceChannelSlot& channel : state.channels) {
        while (SequenceNote* note = channel.notes) {
            channel.notes = note->next;
            Notes().Free(note);
        }
        channel = SequenceChannelSlot{};
    }
    std::memcpy(state.header, header, sizeof header);
    // Whole milliseconds per beat, as Update uses it: 500000 in the header becomes 500. A header
    // value below 1000 becomes 0, and the clock then does not advance from dt.
    state.timing = header[1] / 1000;
    state.ticksPerBeat = header[2] != 0 ? header[2] : kMusicDefaultTicksPerBeat;
    state.loadValues[0] = 1.0f;
    state.loadValues[1] = 0.5f;
    state.slotIndex = slot;
    state.sequenceId = static_cast<int32_t>(id);
    state.owner = this;
    // Tells a ReadTrack still running on this state that its cursor has been replaced.
    ++state.generation;
    for (int32_t t = 0; t < kSequenceMaxTracks; ++t) {
        if (static_cast<uint32_t>(t) >= loaded) {
            state.cursors[t] = nullptr;
            continue;
        }
        SequenceTrackCursor& cursor = state.cursorStore[t];
        cursor = SequenceTrackCursor{};
        const uint32_t offset = LoadU32(base + 16 + 4 * t);
        cursor.data = base + offset;
        // The size reaches to the end of the bank's data, not to the next track, so the reader's
        // limit guards the memory rather than the border between tracks.
        cursor.size = static_cast<uint32_t>(available - offset);
        state.cursors[t] = &cursor;
    }
    return &state;
}

int32_t SequenceBank::ChannelEnable(int32_t channel) const {
    return channel >= 0 && channel < kSequenceChannels ? m_channelEnable[channel] : 0;
}

// SequencePlayer_Reset copies these values into the channels; setting one here does not itself
// change a channel that is already running.
void SequenceBank::SetChannelEnable(int32_t channel, int32_t value) {
    if (channel >= 0 && channel < kSequenceChannels) m_channelEnable[channel] = value;
}

void SequenceBank::ServeResetRequests() {
    if (!m_resetsAllowed) return;
    for (auto& state : m_states)
        if (state && state->resetRequest != 0) SequencePlayer_Reset(state.get());
}

// Returns a loaded state to its beginning: notes freed, controllers at their defaults, cursors at
// the start of their tracks. It does not start playback, and it leaves the cursors at tick 0, so
// StartPlaying has to come after it.
void SequencePlayer_Reset(SequencePlayerState* state) {
    if (!state) return;
    state->resetRequest = 0;
    for (int32_t c = 0; c < kSequenceChannels; ++c) {
        SequenceChannelSlot& channel = state->channels[c];
        while (SequenceNote* note = channel.notes) {
            channel.notes = note->next;
            Sequence_GetNotePool().Free(note);
        }
        channel.stateBytes[0] = channel.stateBytes[1] = 0;
        std::memcpy(channel.controllers, kControllerDefaults.values, sizeof channel.controllers);
        channel.word512 = 512;
        channel.stateWords[0] = channel.stateWords[1] = 0;
        channel.enable = state->owner ? state->owner->ChannelEnable(c) : 0;
        channel.volumeKind = 0;
        channel.controllerFade[0] = channel.controllerFade[1] = SequenceFade{};
    }
    state->playA = state->playB = 0;
    state->playC = 0;
    state->playD = 0.0f;
    state->playE = 0;
    state->playF = 1.0f;
    state->playG = 0;
    state->playH = 0.5f;
    state->currentSlotIndex = state->slotIndex;
    state->currentChannel = 0;
    state->currentSequenceId = state->sequenceId;
    state->playI = state->playJ = state->playK = 0;
    state->faderFade[0] = state->faderFade[1] = SequenceFade{};
    // Ends any ReadTrack in progress on this state, which would otherwise go on with a cursor that
    // has just been rewound.
    ++state->generation;
    // A track count from the data above what the state holds resets only the
    // cursors that exist.
    const uint32_t tracks = state->TrackCount();
    for (uint32_t t = 0; t < tracks && t < static_cast<uint32_t>(kSequenceMaxTracks); ++t) {
        SequenceTrackCursor* cursor = state->cursors[t];
        if (!cursor) continue;
        cursor->tick = 0;
        cursor->readOffset = 0;
        cursor->flags = kTrackPlaying;
        cursor->runningChannel = 0;
        cursor->runningKind = 0;
        cursor->last = -1;
    }
}

namespace {
// A state started now plays from the player's clock.
void StartPlaying(SequencePlayerState* state) {
    if (state == nullptr) return;
    state->playA = kSequencePlaying;
    // The clock has 16 fractional bits, so the shift gives whole ticks. First deltas then count
    // from now; with ticks left at 0, a sequence started late would run all its events up to the
    // present in one burst.
    const uint64_t now = state->owner != nullptr ? state->owner->clock >> 16 : 0;
    for (SequenceTrackCursor* cursor : state->cursors)
        if (cursor != nullptr) cursor->tick = now;
}
}  // namespace

void SequenceMeta_LoadSequence(SequenceMetaContext& context) {
    if (!context.bank) return;
    if (!context.payload || context.payloadSize == 0) {
        QEL_DPRINTF(g_dcSound, "sequence meta event 2 without a sequence id: ignored\n");
        return;
    }
    const uint32_t id = context.payload[0];
    // A failed load returns before anything is reset, so whatever the slot was playing carries on.
    SequencePlayerState* state = context.bank->Load(id, context.currentSlot);
    if (!state) {
        QEL_DPRINTF(g_dcSound, "sequence meta event 2: sequence %u cannot be loaded into slot %d\n", id,
                    context.currentSlot);
        return;
    }
    if (context.current) context.current->currentSequenceId = static_cast<int32_t>(id);
    context.current = state;
    SequencePlayer_Reset(state);
    StartPlaying(state);
}

// Restarts the current slot's sequence from the present clock. If that is the sequence whose track
// sent the event, the new generation ends its reading for this update.
void SequenceMeta_ResetCurrent(SequenceMetaContext& context) {
    if (context.current == nullptr) return;
    SequencePlayer_Reset(context.current);
    StartPlaying(context.current);
}

// ---- the player ----

void SequenceBank::ResetAndStart() {
    StopAll();
    clock = 0;
    m_clockFraction = 0;
    // -1 lets a stream position of 0 pass the comparison in Update.
    lastStreamMs = -1;
    if (m_table.empty()) return;
    SequenceMetaContext c;
    c.bank = this;
    c.currentSlot = 0;
    const uint8_t id = static_cast<uint8_t>(m_table.front().id);
    c.payload = &id;
    c.payloadSize = 1;
    SequenceMeta_LoadSequence(c);
}

void SequenceBank::StopAll() {
    for (auto& state : m_states) {
        if (!state) continue;
        SequencePlayer_Reset(state.get());
        state->playA = kSequenceIdle;
    }
}

void SequenceBank::MakeWaves(const uint8_t* sampleFile, uint32_t size) {
    for (Wave* w : m_waves) Wave_Destroy(w);
    m_waves.clear();
    if (!m_file) return;
    for (int32_t i = 0; i < m_file->Header().sampleCount; ++i) {
        const MusicSampleDescriptor d = m_file->Sample(i);
        const bool inside = d.dataOffset >= 0 && d.dataSize >= 0 &&
                            static_cast<uint64_t>(d.dataOffset) + static_cast<uint64_t>(d.dataSize) <= size;
        // A sample outside the file still gets an entry, a null one, so that wave indexes keep
        // matching sample indexes.
        m_waves.push_back(inside ? Wave_CreateFromBank(sampleFile + d.dataOffset, static_cast<uint32_t>(d.dataSize),
                                                       d.loopStart, d.loopEnd)
                                 : nullptr);
    }
}

Wave* SequenceBank::SampleWave(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(m_waves.size()) ? m_waves[index] : nullptr;
}

// The order matters: the clock moves before the tracks are read, and fades step after it, so a
// fade started by an event takes its first step in the same update and the voices are updated with
// the new levels.
void SequenceBank::Update(float dt) {
    // The clock.
    if (m_stream != nullptr && MultiplexStream_Exists(m_stream)) {
        const int32_t beatMs = !m_streamGroups.empty() ? m_streamGroups[0].beatMs : 0;
        const int32_t ms = static_cast<int32_t>(m_stream->GetPosition() / 30.0f * 1000.0f);
        const SequencePlayerState* first = nullptr;
        for (auto& s : m_states)
            if (s && first == nullptr) first = s.get();
        // A beat value of 0 says nothing of where the beats fall: the clock waits.
        if (beatMs > 0 && first != nullptr && ms >= lastStreamMs) {
            // Computed from the stream's absolute position, so errors do not add up: 1500 ms at
            // 500 ms per beat and 480 ticks per beat is 1440 ticks. Shifting before the division
            // keeps the fraction. If the position falls back, the clock holds until it catches up.
            clock = (static_cast<uint64_t>(ms) << 16) * first->ticksPerBeat / static_cast<uint64_t>(beatMs);
            lastStreamMs = ms;
        }
    } else {
        const SequencePlayerState* first = nullptr;
        for (auto& s : m_states)
            if (s && s->playA == kSequencePlaying && first == nullptr) first = s.get();
        if (first != nullptr && first->timing > 0 && dt > 0.0f) {
            // For example, 0.1 s at 500 ms per beat and 480 ticks per beat adds 96 ticks.
            const double ticks = static_cast<double>(dt) * 1000.0 / first->timing * first->ticksPerBeat;
            clock += static_cast<uint64_t>(ticks * 65536.0);
        }
    }
    ServeResetRequests();
    ReadTracks();
    // Fades and voices.
    const bool wasFading = fade.active;
    const float volumeBefore = volume;
    fade.Step(volume, dt);
    for (auto& s : m_states) {
        if (!s) continue;
        if (volume != volumeBefore)
            for (SequenceChannelSlot& c : s->channels) MusicVoice_MarkChannel(c, kMusicVoiceLevelChanged);
        s->faderFade[0].Step(s->FaderVolume(), dt);
        s->faderFade[1].Step(s->FaderPan(), dt);
        for (SequenceChannelSlot& c : s->channels) {
            for (int i = 0; i < 2; ++i) {
                if (!c.controllerFade[i].active) continue;
                // The fade runs on a float because the controller is a whole byte: slow steps of
                // less than 1 would be lost if they were added there. Index 0 drives controller 7,
                // index 1 controller 10.
                c.controllerFade[i].Step(c.controllerValue[i], dt);
                c.controllers[i == 0 ? 7 : 10] = static_cast<uint8_t>(std::clamp(c.controllerValue[i], 0.0f, 127.0f));
                MusicVoice_MarkChannel(c, kMusicVoiceLevelChanged);
            }
        }
        MusicVoice_UpdateState(*s, dt);
    }
    bool groupsMoved = false;
    for (MusicStreamGroup& g : m_streamGroups) {
        if (g.volumeBActive) {
            // A stream group keeps its fade in separate fields, so a temporary SequenceFade does
            // the step. Only the active flag and the time left are copied back, since Step changes
            // neither target nor rate.
            SequenceFade f{true, g.volumeBTarget, g.volumeBRate, g.volumeBSeconds};
            f.Step(g.volumeB, dt);
            g.volumeBActive = f.active;
            g.volumeBSeconds = f.secondsLeft;
            groupsMoved = true;
        }
        if (g.panActive) {
            SequenceFade f{true, g.panTarget, g.panRate, g.panSeconds};
            f.Step(g.pan, dt);
            g.panActive = f.active;
            g.panSeconds = f.secondsLeft;
            groupsMoved = true;
        }
    }
    if (groupsMoved || fade.active || wasFading) RefreshStreamGroups();
}

// Groups occupy consecutive channels in order: with groups of 2 and 1, the first takes channels 0
// and 1, the second channel 2. A group that states no channels still takes one. Pan is passed for
// groups of fewer than two channels; the others pass -1.
void SequenceBank::RefreshStreamGroups() {
    if (m_stream == nullptr || !MultiplexStream_Exists(m_stream) || m_stream->Audio() == nullptr) return;
    SoundStreamHandlerImpl* audio = m_stream->Audio();
    int32_t channel = 0;
    for (const MusicStreamGroup& g : m_streamGroups) {
        const int32_t n = std::max(1, g.channels);
        const float gain = volume * g.volumeB * g.volumeA * g.volumeC;
        for (int32_t i = 0; i < n && channel < audio->GetChannelCount(); ++i, ++channel)
            audio->SetChannelVolume(channel, gain, g.channels < 2 ? g.pan : -1.0f);
    }
}

void SequenceBank::ReadTracks() {
    for (auto& s : m_states) {
        if (!s || s->playA != kSequencePlaying) continue;
        for (SequenceTrackCursor* t : s->cursors) {
            if (t == nullptr) continue;
            t->flags &= ~kTrackJumped;
            const uint32_t generation = s->generation;
            ReadTrack(*s, *t);
            // An event replaced, reset or stopped this sequence, so its remaining tracks wait for
            // the next update.
            if (s->generation != generation || s->playA != kSequencePlaying) break;
        }
    }
}

void SequenceBank::ReadTrack(SequencePlayerState& state, SequenceTrackCursor& t) {
    const uint32_t generation = state.generation;
    while ((t.flags & kTrackPlaying) && !(t.flags & kTrackJumped) && state.generation == generation &&
           state.playA == kSequencePlaying) {
        TrackReader r(t);
        uint32_t delta = 0;
        if (!r.VarLength(&delta)) {
            StopTrack(t);
            return;
        }
        const uint64_t time = t.tick + delta;
        // Returns without Commit, so the same delta is read again next time. A track at tick 480
        // with a delta of 96 waits until the clock reaches tick 576.
        if ((time << 16) > clock) return;
        uint8_t status = 0;
        if (!r.Byte(&status)) {
            StopTrack(t);
            return;
        }
        if (status == 0xFF) {
            // A meta event: its type, a one-byte length, its data.
            uint8_t type = 0, length = 0;
            // A one-byte length is at most 255, so the buffer always holds the data. It is also a
            // copy that RunMeta may alter without touching the bank.
            uint8_t data[256] = {};
            bool ok = r.Byte(&type) && r.Byte(&length);
            for (uint32_t i = 0; ok && i < length; ++i) ok = r.Byte(&data[i]);
            if (!ok) {
                StopTrack(t);
                return;
            }
            // Position and tick are stored before the handler runs. Stored afterwards, they would
            // overwrite a rewind or jump that the handler made.
            r.Commit();
            t.tick = time;
            RunMeta(state, t, type, data, length);
            continue;
        }
        if (status == 0xF0) {
            uint32_t length = 0;
            if (!r.VarLength(&length) || !r.Skip(length)) {
                StopTrack(t);
                return;
            }
            r.Commit();
            t.tick = time;
            continue;
        }
        uint8_t first = 0;
        if (status & 0x80) {
            // Status bytes 0xF1 to 0xFE stop the track. For the rest, 0x93 gives kind 9 on channel
            // 3.
            if ((status >> 4) == 0xF || !r.Byte(&first)) {
                StopTrack(t);
                return;
            }
            t.runningKind = status >> 4;
            t.runningChannel = status & 0x0F;
        } else if (t.runningKind < 0x8) {
            StopTrack(t);   // data with no status before it
            return;
        } else {
            first = status;   // running status: the byte was the first operand
        }
        const int32_t ch = t.runningChannel;
        SequenceChannelSlot& channel = state.channels[ch];
        uint8_t second = 0;
        bool ok = true;
        switch (t.runningKind) {
            case 0x8:
                ok = r.Byte(&second);
                if (ok) MusicVoice_NoteOff(state, ch, first & 0x7F);
                break;
            case 0x9:
                ok = r.Byte(&second);
                if (ok) MusicVoice_NoteOn(state, ch, first & 0x7F, second & 0x7F);
                break;
            case 0xA:
                ok = r.Byte(&second);
                if (ok)
                    for (SequenceNote* n = channel.notes; n != nullptr; n = n->next)
                        if (n->key == (first & 0x7F)) n->pressure = second;
                break;
            case 0xB: {
                ok = r.Byte(&second);
                if (!ok) break;
                const uint8_t number = first & 0x7F, value = second & 0x7F;
                channel.controllers[number] = value;
                // With 100 and 101 both at 0, controller 6 sets the pitch bend range in 256ths of
                // a semitone: a value of 2 gives 512, the same as after a reset.
                if (number == 6 && channel.controllers[101] == 0 && channel.controllers[100] == 0)
                    channel.word512 = value * 256;
                else if (number == 7 || number == 10)
                    MusicVoice_MarkChannel(channel, kMusicVoiceLevelChanged);
                else if (number == 20)
                    PushLoop(t, r.Position(), value);
                if (number == 21) {
                    // Committed before EndLoop, because EndLoop may move readOffset back. The
                    // continue skips the commit at the bottom, which would undo that jump.
                    r.Commit();
                    t.tick = time;
                    EndLoop(t);
                    continue;
                }
                break;
            }
            case 0xC: channel.stateBytes[0] = first & 0x7F; break;
            case 0xD: channel.stateBytes[1] = first & 0x7F; break;
            case 0xE:
                ok = r.Byte(&second);
                if (ok) {
                    // Two 7-bit halves, low one first, centred on 0: operands 0x00 and 0x40 make
                    // 8192 and so 0. The range is -8192 to 8191.
                    channel.stateWords[0] = ((first & 0x7F) | (second & 0x7F) << 7) - 8192;
                    MusicVoice_MarkChannel(channel, kMusicVoicePitchChanged);
                }
                break;
            default: ok = false; break;
        }
        if (!ok) {
            StopTrack(t);
            return;
        }
        r.Commit();
        t.tick = time;
    }
}

void SequenceBank::RunMeta(SequencePlayerState& state, SequenceTrackCursor& t, uint8_t type, uint8_t* data,
                           uint32_t length) {
    const bool indirection = type == 'A' || type == 'B' || type == 'C';
    // Pending indirection flags apply to the next meta event of another type, one flag for each of
    // its first three bytes. With kTrackIndirectB set, data 5, 7 and register 7 holding 100, the
    // handler sees 5, 100. A flag is used up even if its byte is absent or names no register.
    if (!indirection && (t.flags & (kTrackIndirectA | kTrackIndirectB | kTrackIndirectC))) {
        const int32_t bits[3] = {kTrackIndirectA, kTrackIndirectB, kTrackIndirectC};
        for (int i = 0; i < 3; ++i) {
            if (!(t.flags & bits[i])) continue;
            t.flags &= ~bits[i];
            if (static_cast<uint32_t>(i) < length && data[i] < kMusicRegisterCount) data[i] = s_registers[data[i]];
        }
    }
    SequenceMetaHandler handler = m_meta[type];
    if (handler == nullptr) return;
    SequenceMetaContext c;
    c.bank = this;
    c.player = &state;
    c.track = &t;
    // 127 selects the slot the sequence itself plays in. The chosen slot may be empty, so handlers
    // must expect a null current.
    c.currentSlot = state.currentSlotIndex == 127 ? state.slotIndex : state.currentSlotIndex;
    c.current = State(c.currentSlot);
    c.channel = state.currentChannel >= 0 && state.currentChannel < kSequenceChannels
                    ? &state.channels[state.currentChannel]
                    : nullptr;
    c.payload = data;
    c.payloadSize = length;
    c.type = type;
    handler(c);
}

}  // namespace qel
