/*
 * Builds sequences byte by byte, gathers them into a bank and checks how slots are loaded and
 * reset. The usual path is to load a sequence into a slot, overwrite its player state, then reset
 * or reload it and compare with the start values. Resets are reached three ways: by a direct call,
 * through a meta handler, and by a request flag the bank serves later. The tests hold the bank's
 * lock while they load a state or write to it.
 */
#include "sound/sequence_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qel {
namespace {

// Little-endian whatever the host: 48000 (0xBB80) becomes the bytes 80 BB 00 00.
void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A sequence with `tracks` tracks of 4 bytes each (track count word as given),
// one offset per track.
std::vector<uint8_t> Sequence(uint32_t trackCountWord, uint32_t tracks, uint32_t magic = kSequenceMagic) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, magic);
    PutU32(bytes, 48000);
    PutU32(bytes, 0);
    PutU32(bytes, trackCountWord);
    // Four header words take 16 bytes, then comes one offset word per track. Offsets count from
    // the sequence's own start, not the bank's: two tracks give dataStart 24, offsets 24 and 28,
    // and 32 bytes in all. The track count word plays no part here, so a test can make it disagree
    // with the real tracks.
    const uint32_t dataStart = 16 + 4 * tracks;
    for (uint32_t t = 0; t < tracks; ++t) PutU32(bytes, dataStart + 4 * t);
    for (uint32_t t = 0; t < tracks; ++t) PutU32(bytes, 0x2FFF00u + t);
    return bytes;
}

// A bank of the given sequences, ids 1, 2, ... in order.
std::unique_ptr<SequenceBank> Bank(const std::vector<std::vector<uint8_t>>& sequences) {
    std::vector<uint8_t> data;
    std::vector<SequenceBank::Entry> table;
    for (size_t i = 0; i < sequences.size(); ++i) {
        // Must come before the insert, while data.size() is still where this sequence starts.
        // After a first Sequence(1, 1) of 24 bytes, the second entry is {2, 24}.
        table.push_back({static_cast<uint32_t>(i + 1), static_cast<uint32_t>(data.size())});
        data.insert(data.end(), sequences[i].begin(), sequences[i].end());
    }
    return std::make_unique<SequenceBank>(std::move(data), std::move(table));
}

// Plays the state a little: notes sounding, controllers and cursors moved.
void Disturb(SequenceBank& bank, SequencePlayerState& s) {
    // Takes no lock itself, so the caller must hold the bank's. The notes come from the bank's
    // shared pool, three per channel, each pushed at the head of its channel's list; a reset has
    // to hand them all back.
    for (SequenceChannelSlot& c : s.channels) {
        for (int n = 0; n < 3; ++n) {
            SequenceNote* note = bank.Notes().Allocate();
            note->next = c.notes;
            c.notes = note;
        }
        std::memset(c.controllers, 5, sizeof c.controllers);
        c.stateBytes[0] = c.stateBytes[1] = 9;
        c.stateWords[0] = c.stateWords[1] = 9;
        c.word512 = 7;
    }
    for (SequenceTrackCursor* cursor : s.cursors) {
        if (!cursor) continue;
        cursor->tick = cursor->readOffset = 99;
        cursor->flags = 0;
        cursor->runningChannel = cursor->runningKind = 3;
        cursor->last = 3;
        // Marks a field that a reset must leave as it is; the reset test looks for the 77
        // afterwards.
        cursor->untouched[0] = 77;
    }
    s.playA = s.playB = s.playC = s.playI = s.playJ = s.playK = 4;
    s.playD = 3.0f;
    s.playE = s.playG = 1;
    s.playF = s.playH = 9.0f;
    s.resetRequest = 1;
    s.currentChannel = 6;
    s.currentSlotIndex = 5;
    s.currentSequenceId = 44;
}

TEST(SequencePlayerReset, ReturnsEveryNoteAndRestoresTheStartState) {
    auto bank = Bank({Sequence(2, 2)});
    bank->SetChannelEnable(3, 1);
    // Declared after the bank, so the mutex is unlocked before the bank is destroyed.
    std::lock_guard<std::mutex> hold(bank->Lock());
    SequencePlayerState* s = bank->Load(1, 4);
    ASSERT_NE(s, nullptr);
    // Counted after the load and before Disturb, so equality later means the notes Disturb took
    // are back in the pool.
    const int32_t freeBefore = bank->Notes().FreeCount();
    Disturb(*bank, *s);
    const uint8_t* trackData = s->cursors[1]->data;
    SequencePlayer_Reset(s);

    EXPECT_EQ(bank->Notes().FreeCount(), freeBefore);
    for (int32_t c = 0; c < kSequenceChannels; ++c) {
        const SequenceChannelSlot& slot = s->channels[c];
        EXPECT_EQ(slot.notes, nullptr);
        EXPECT_EQ(slot.controllers[0], 0);
        EXPECT_EQ(slot.controllers[7], 127);
        EXPECT_EQ(slot.controllers[10], 64);
        EXPECT_EQ(slot.controllers[1], 128);
        EXPECT_EQ(slot.controllers[127], 128);
        EXPECT_EQ(slot.stateBytes[0] | slot.stateBytes[1], 0);
        EXPECT_EQ(slot.stateWords[0] | slot.stateWords[1], 0);
        EXPECT_EQ(slot.word512, 512);
        // The enable set on channel 3 before the load outlives the reset, unlike the controllers.
        EXPECT_EQ(slot.enable, c == 3 ? 1 : 0);
    }
    // The OR is zero only if every operand is, so one check covers six fields.
    EXPECT_EQ(s->playA | s->playB | s->playC | s->playI | s->playJ | s->playK, 0);
    EXPECT_EQ(s->playD, 0.0f);
    EXPECT_EQ(s->playF, 1.0f);
    EXPECT_EQ(s->playH, 0.5f);
    EXPECT_EQ(s->playE | s->playG, 0);
    EXPECT_EQ(s->resetRequest, 0);
    EXPECT_EQ(s->currentChannel, 0);
    // Slot and id return to those given to Load(1, 4), not to zero; Disturb had set 5 and 44.
    EXPECT_EQ(s->currentSlotIndex, 4);
    EXPECT_EQ(s->currentSequenceId, 1);
    EXPECT_EQ(s->timing, 48u);
    for (int t = 0; t < 2; ++t) {
        const SequenceTrackCursor& c = *s->cursors[t];
        EXPECT_EQ(c.tick, 0u);
        EXPECT_EQ(c.readOffset, 0u);
        EXPECT_EQ(c.flags, 1);
        EXPECT_EQ(c.runningChannel | c.runningKind, 0);
        EXPECT_EQ(c.last, -1);
        EXPECT_EQ(c.untouched[0], 77u);
    }
    EXPECT_EQ(s->cursors[1]->data, trackData);
    SequencePlayer_Reset(nullptr);  // nothing to do
}

TEST(SequencePlayerReset, TouchesOnlyTheCursorsOfTheTrackCountThatExist) {
    auto bank = Bank({Sequence(0, 0), Sequence(2, 2)});
    std::lock_guard<std::mutex> hold(bank->Lock());
    // Track count 0: a cursor left from elsewhere stays as it is.
    SequencePlayerState* empty = bank->Load(1, 0);
    ASSERT_NE(empty, nullptr);
    SequenceTrackCursor stray;
    stray.tick = 5;
    empty->cursors[0] = &stray;
    SequencePlayer_Reset(empty);
    EXPECT_EQ(stray.tick, 5u);

    // A header naming more tracks than the state holds cursors for.
    SequencePlayerState* s = bank->Load(2, 1);
    ASSERT_NE(s, nullptr);
    // Overwritten after the load, so the reset itself has to bound its loop by the cursor array
    // and not rely on the header.
    s->header[3] = 0xFFFF;
    s->cursors[0]->tick = 8;
    SequencePlayer_Reset(s);
    EXPECT_EQ(s->cursors[0]->tick, 0u);
}

TEST(SequenceBankLoad, RefusesWhatCannotBePlayedAndLeavesTheSlotAlone) {
    std::vector<uint8_t> truncated = Sequence(3, 3);
    // Sets the high byte of the third offset word (bytes 24 to 27), turning 36 into 0x7F000024 in
    // a sequence of 40 bytes.
    truncated[16 + 4 * 2 + 3] = 0x7F;   // its last track far past the data
    auto bank = Bank({Sequence(1, 1), Sequence(1, 1, 0x12345678), truncated, Sequence(300, 300)});
    std::lock_guard<std::mutex> hold(bank->Lock());
    EXPECT_EQ(bank->Load(1, -1), nullptr);
    EXPECT_EQ(bank->Load(1, kSequenceSlots), nullptr);
    EXPECT_EQ(bank->Load(99, 0), nullptr);   // not in the table
    EXPECT_EQ(bank->Load(2, 0), nullptr);    // wrong magic
    EXPECT_EQ(bank->Load(3, 0), nullptr);    // tracks past the data
    // The refused loads left slot 0 empty, with no half-built state.
    EXPECT_EQ(bank->State(0), nullptr);
    SequencePlayerState* many = bank->Load(4, 0);  // more tracks than cursors: the first ones load
    ASSERT_NE(many, nullptr);
    EXPECT_NE(many->cursors[kSequenceMaxTracks - 1], nullptr);
    ASSERT_NE(bank->Load(1, 0), nullptr);
    EXPECT_EQ(bank->State(0)->sequenceId, 1);
}

TEST(SequenceMetaEvents, LoadAndResetThroughTheBanksTable) {
    auto bank = Bank({Sequence(1, 1), Sequence(2, 2)});
    std::lock_guard<std::mutex> hold(bank->Lock());
    SequencePlayerState* first = bank->Load(1, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(bank->MetaHandler(2), &SequenceMeta_LoadSequence);
    ASSERT_EQ(bank->MetaHandler(9), &SequenceMeta_ResetCurrent);

    SequenceMetaContext ctx;
    ctx.bank = bank.get();
    ctx.currentSlot = 2;
    ctx.current = first;
    const uint8_t id2[] = {2};
    ctx.payload = id2;
    ctx.payloadSize = 1;
    Disturb(*bank, *first);
    bank->MetaHandler(2)(ctx);
    // The handler replaces the context's current state, so the checks read ctx.current from here
    // on and not first.
    ASSERT_EQ(ctx.current, bank->State(2));
    EXPECT_EQ(ctx.current->sequenceId, 2);
    EXPECT_EQ(ctx.current->currentSequenceId, 2);
    EXPECT_EQ(ctx.current->TrackCount(), 2u);
    EXPECT_EQ(ctx.current->cursors[1]->flags, 1);
    EXPECT_EQ(ctx.current->resetRequest, 0);
    EXPECT_EQ(bank->Notes().FreeCount(), kSequenceNotePoolSize);

    // An empty payload or an id the bank cannot load changes nothing.
    SequencePlayerState* before = ctx.current;
    // The slot already holds sequence 2, so a wrongly accepted id2 would still show the same
    // sequenceId; the 6 is there to expose a reload.
    ctx.current->playA = 6;
    const uint8_t unknown[] = {77};
    // The second case has a readable byte but size 0, so the size decides, not the pointer. The
    // first element spells out the pair type because the braced ones cannot be deduced.
    for (auto [payload, size] : {std::pair<const uint8_t*, uint32_t>{nullptr, 0}, {id2, 0}, {unknown, 1}}) {
        ctx.payload = payload;
        ctx.payloadSize = size;
        bank->MetaHandler(2)(ctx);
        EXPECT_EQ(ctx.current, before);
        EXPECT_EQ(ctx.current->playA, 6);
        EXPECT_EQ(ctx.current->sequenceId, 2);
    }

    ctx.current->playC = 6;
    // Unlike a bare SequencePlayer_Reset, which leaves playA at 0, this handler also sets the
    // state playing.
    bank->MetaHandler(9)(ctx);
    EXPECT_EQ(ctx.current->playC, 0);
    EXPECT_EQ(ctx.current->playA, kSequencePlaying) << "reset and played";
    SequenceMetaContext none;
    none.bank = bank.get();
    bank->MetaHandler(9)(none);  // no current state: nothing happens
    EXPECT_EQ(none.current, nullptr);
}

TEST(SequenceBank, ServesResetRequestsOnlyWhileAllowed) {
    auto bank = Bank({Sequence(1, 1)});
    SequencePlayerState* s;
    {
        // The inner block gives the lock back before the bank is asked to serve requests;
        // std::mutex is not recursive, so a callee locking it again on this thread could not
        // proceed.
        std::lock_guard<std::mutex> hold(bank->Lock());
        s = bank->Load(1, 0);
        ASSERT_NE(s, nullptr);
        s->playA = 3;
        s->resetRequest = 1;
    }
    bank->SetResetsAllowed(false);
    bank->ServeResetRequests();
    EXPECT_EQ(s->playA, 3);
    bank->SetResetsAllowed(true);
    // The request is not raised again: the one refused above stayed pending and is served now,
    // which also clears it.
    bank->ServeResetRequests();
    EXPECT_EQ(s->playA, 0);
    EXPECT_EQ(s->resetRequest, 0);
}

}  // namespace
}  // namespace qel
