#include "sound/sequence_bank.h"

#include <cstring>

#include "core/debug/debug_channels.h"

namespace qel {
namespace {

// Controller 0 (bank) 0, 7 (volume) 127, 10 (pan) 64, the others 128: no value.
struct ControllerDefaults {
    uint8_t values[kSequenceControllers];
    ControllerDefaults() {
        std::memset(values, 128, sizeof values);
        values[0] = 0;
        values[7] = 127;
        values[10] = 64;
    }
};
const ControllerDefaults kControllerDefaults;

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

SequenceNotePool::SequenceNotePool() {
    for (SequenceNote& note : m_notes) Free(&note);
}

SequenceNote* SequenceNotePool::Allocate() {
    SequenceNote* note = m_free;
    if (!note) return nullptr;
    m_free = note->next;
    note->next = nullptr;
    --m_freeCount;
    return note;
}

void SequenceNotePool::Free(SequenceNote* note) {
    if (!note) return;
    note->next = m_free;
    m_free = note;
    ++m_freeCount;
}

SequenceBank::SequenceBank(std::vector<uint8_t> data, std::vector<Entry> table)
    : m_data(std::move(data)), m_table(std::move(table)) {
    m_meta[2] = &SequenceMeta_LoadSequence;
    m_meta[9] = &SequenceMeta_ResetCurrent;
}

SequencePlayerState* SequenceBank::State(int32_t slot) {
    return slot >= 0 && slot < kSequenceSlots ? m_states[slot].get() : nullptr;
}

SequencePlayerState* SequenceBank::Load(uint32_t id, int32_t slot) {
    if (slot < 0 || slot >= kSequenceSlots) return nullptr;
    const Entry* entry = nullptr;
    for (const Entry& e : m_table)
        if (e.id == id) entry = &e;
    if (!entry) return nullptr;
    // Everything is checked before the state is touched: data that cannot be
    // played leaves the slot as it was.
    const uint64_t start = entry->offset;
    if (start + 16 > m_data.size()) return nullptr;
    const uint8_t* base = m_data.data() + start;
    uint32_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = LoadU32(base + 4 * i);
    if (header[0] != kSequenceMagic) return nullptr;
    const uint32_t tracks = header[3] & 0xFFFFu;
    const uint32_t loaded = tracks < kSequenceMaxTracks ? tracks : kSequenceMaxTracks;
    const uint64_t available = m_data.size() - start;
    if (16 + uint64_t{8} * loaded > available) return nullptr;
    for (uint32_t t = 0; t < loaded; ++t) {
        const uint64_t offset = LoadU32(base + 16 + 8 * t), size = LoadU32(base + 20 + 8 * t);
        if (offset + size > available) return nullptr;
    }

    if (!m_states[slot]) m_states[slot] = std::make_unique<SequencePlayerState>();
    SequencePlayerState& state = *m_states[slot];
    for (SequenceChannelSlot& channel : state.channels) {
        while (SequenceNote* note = channel.notes) {
            channel.notes = note->next;
            m_notes.Free(note);
        }
        channel = SequenceChannelSlot{};
    }
    std::memcpy(state.header, header, sizeof header);
    state.timing = header[1] / 1000;
    state.loadValues[0] = 1.0f;
    state.loadValues[1] = 0.5f;
    state.slotIndex = slot;
    state.sequenceId = static_cast<int32_t>(id);
    state.owner = this;
    for (int32_t t = 0; t < kSequenceMaxTracks; ++t) {
        if (static_cast<uint32_t>(t) >= loaded) {
            state.cursors[t] = nullptr;
            continue;
        }
        SequenceTrackCursor& cursor = state.cursorStore[t];
        cursor = SequenceTrackCursor{};
        cursor.data = base + LoadU32(base + 16 + 8 * t);
        cursor.size = LoadU32(base + 20 + 8 * t);
        state.cursors[t] = &cursor;
    }
    return &state;
}

int32_t SequenceBank::ChannelEnable(int32_t channel) const {
    return channel >= 0 && channel < kSequenceChannels ? m_channelEnable[channel] : 0;
}

void SequenceBank::SetChannelEnable(int32_t channel, int32_t value) {
    if (channel >= 0 && channel < kSequenceChannels) m_channelEnable[channel] = value;
}

void SequenceBank::ServeResetRequests() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_resetsAllowed) return;
    for (auto& state : m_states)
        if (state && state->resetRequest != 0) SequencePlayer_Reset(state.get());
}

void SequencePlayer_Reset(SequencePlayerState* state) {
    if (!state) return;
    state->resetRequest = 0;
    for (int32_t c = 0; c < kSequenceChannels; ++c) {
        SequenceChannelSlot& channel = state->channels[c];
        while (SequenceNote* note = channel.notes) {
            channel.notes = note->next;
            if (state->owner) state->owner->Notes().Free(note);
        }
        channel.stateBytes[0] = channel.stateBytes[1] = 0;
        std::memcpy(channel.controllers, kControllerDefaults.values, sizeof channel.controllers);
        channel.word512 = 512;
        channel.stateWords[0] = channel.stateWords[1] = 0;
        channel.enable = state->owner ? state->owner->ChannelEnable(c) : 0;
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
    // A track count from the data above what the state holds resets only the
    // cursors that exist.
    const uint32_t tracks = state->TrackCount();
    for (uint32_t t = 0; t < tracks && t < static_cast<uint32_t>(kSequenceMaxTracks); ++t) {
        SequenceTrackCursor* cursor = state->cursors[t];
        if (!cursor) continue;
        cursor->tick = 0;
        cursor->readOffset = 0;
        cursor->flags = 1;
        cursor->runningChannel = 0;
        cursor->runningKind = 0;
        cursor->last = -1;
    }
}

void SequenceMeta_LoadSequence(SequenceMetaContext& context) {
    if (!context.bank) return;
    if (!context.payload || context.payloadSize == 0) {
        QEL_DPRINTF(g_dcSound, "sequence meta event 2 without a sequence id: ignored\n");
        return;
    }
    const uint32_t id = context.payload[0];
    SequencePlayerState* state = context.bank->Load(id, context.currentSlot);
    if (!state) {
        QEL_DPRINTF(g_dcSound, "sequence meta event 2: sequence %u cannot be loaded into slot %d\n", id,
                    context.currentSlot);
        return;
    }
    if (context.current) context.current->currentSequenceId = static_cast<int32_t>(id);
    context.current = state;
    SequencePlayer_Reset(state);
}

void SequenceMeta_ResetCurrent(SequenceMetaContext& context) { SequencePlayer_Reset(context.current); }

}  // namespace qel
