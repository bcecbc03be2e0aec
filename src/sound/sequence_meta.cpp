// The command language of the music's meta events: registers, jumps and
// loops, channel and slot selection, sequences, tempo, channel settings,
// track masks, fades by beats and the stream groups. Operands are the data
// bytes d0, d1, d2 (missing bytes read 0); an index outside its table makes
// the command do nothing, said once per command type.
#include <algorithm>
#include <bitset>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "sound/sequence_bank.h"

namespace qel {

namespace {

// One bit per meta type byte, shared by every bank in the process and not cleared by any command
// here. After the first bad operand of a type, later ones of that type stay silent, even when a
// different operand is at fault.
std::bitset<256> s_said;

// A short payload is not an error: the absent operands act as real zeros, so a command that misses
// its register byte works on register 0.
uint8_t D(const SequenceMetaContext& c, uint32_t i) { return i < c.payloadSize ? c.payload[i] : 0; }

void Bad(const SequenceMetaContext& c, const char* what, int32_t index) {
    const uint8_t type = c.type;
    if (s_said.test(type)) return;
    s_said.set(type);
    QEL_DPRINTF(g_dcSound, "Music command %u: %s %d outside its table; ignored\n", type, what, index);
}

// Null tells the caller to drop the whole command. The registers belong to no sequence, so a write
// through this pointer is seen by every other sequence that reads the same index.
uint8_t* Reg(SequenceMetaContext& c, uint8_t index) {
    if (index >= kMusicRegisterCount) {
        Bad(c, "register", index);
        return nullptr;
    }
    return &Music_Registers()[index];
}

// The sequence slot commands act on: the current slot's instance.
SequencePlayerState* Slot(SequenceMetaContext& c) { return c.current; }

// Labels come from the music file, so a bank built from plain data and a table has none and each
// label jump is refused. The conditions run in order: Label fills the offset before it is compared
// with the size of the track that jumps. A refused jump leaves the track reading on after the
// event.
void Jump(SequenceMetaContext& c, uint32_t label) {
    uint32_t offset = 0;
    if (c.bank == nullptr || c.bank->File() == nullptr || !c.bank->File()->Label(static_cast<int32_t>(label), &offset) ||
        offset >= c.track->size) {
        Bad(c, "label", static_cast<int32_t>(label));
        return;
    }
    c.track->readOffset = offset;
    // Every command here that moves readOffset sets this flag with it; keep the two together in a
    // new jump command.
    c.track->flags |= kTrackJumped;
}

// ---- registers ----
template <typename Op>
void RegisterOp(SequenceMetaContext& c, Op op) {
    // d0 is the operand and d1 the register, the reverse of the conditional jumps. The sum is done
    // in int and only the low byte is kept, so results wrap: 250 + 10 = 260 stores 4, and 5 - 10 =
    // -5 stores 251.
    if (uint8_t* r = Reg(c, D(c, 1))) *r = static_cast<uint8_t>(op(*r, D(c, 0)));
}
void Set(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return (void)r, d; }); }
// Copies register d0 to register d1. The target is looked up only when the source is valid, so
// nothing is written unless both are.
void Copy(SequenceMetaContext& c) {
    uint8_t* from = Reg(c, D(c, 0));
    uint8_t* to = from != nullptr ? Reg(c, D(c, 1)) : nullptr;
    if (to != nullptr) *to = *from;
}
void Add(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return r + d; }); }
void Sub(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return r - d; }); }
void Mul(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return r * d; }); }
// A zero divisor leaves the register as it was. The division drops the remainder: 7 / 2 stores 3.
void Div(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return d == 0 ? r : r / d; }); }
void Or(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return r | d; }); }
// Clears the bits named by d0 and keeps the rest: 15 with d0 = 5 leaves 10.
void AndNot(SequenceMetaContext& c) { RegisterOp(c, [](int r, int d) { return r & ~d; }); }

// ---- jumps ----
void Always(SequenceMetaContext& c) { Jump(c, D(c, 0)); }
// d0 is the register, d1 the value and d2 the label. Both sides compare as 0-255, never as signed
// bytes, so 200 > 100 holds. The label is resolved only when the test passes, so a bad label in a
// branch not taken goes unreported.
template <typename Test>
void When(SequenceMetaContext& c, Test test) {
    const uint8_t* r = Reg(c, D(c, 0));
    if (r != nullptr && test(*r, D(c, 1))) Jump(c, D(c, 2));
}
void IfEq(SequenceMetaContext& c) { When(c, [](int r, int d) { return r == d; }); }
void IfNe(SequenceMetaContext& c) { When(c, [](int r, int d) { return r != d; }); }
void IfLt(SequenceMetaContext& c) { When(c, [](int r, int d) { return r < d; }); }
void IfGt(SequenceMetaContext& c) { When(c, [](int r, int d) { return r > d; }); }
void IfLe(SequenceMetaContext& c) { When(c, [](int r, int d) { return r <= d; }); }
void IfGe(SequenceMetaContext& c) { When(c, [](int r, int d) { return r >= d; }); }
void IfAny(SequenceMetaContext& c) { When(c, [](int r, int d) { return (r & d) != 0; }); }
void IfNone(SequenceMetaContext& c) { When(c, [](int r, int d) { return (r & d) == 0; }); }

// ---- loops ----
void LoopStart(SequenceMetaContext& c) {
    SequenceTrackCursor& t = *c.track;
    if (t.last + 1 >= kSequenceLoopDepth) return;   // deeper than its entries: not pushed
    ++t.last;
    // The count is how many times the body plays in all; 0 makes a loop that LoopEnd never
    // finishes by itself.
    t.loops[t.last] = {static_cast<uint32_t>(t.readOffset), D(c, 0)};
}
void LoopEnd(SequenceMetaContext& c) {
    SequenceTrackCursor& t = *c.track;
    if (t.last < 0) return;
    SequenceLoop& loop = t.loops[t.last];
    // With count 3 the first end leaves 2 and jumps back, the second leaves 1 and jumps back, and
    // the third reaches 0, pops the entry and reads on: three passes. A count of 0 skips the
    // decrement through the short circuit and jumps back each time.
    if (loop.count != 0 && --loop.count <= 0) {
        --t.last;
        return;
    }
    t.readOffset = loop.position;
    t.flags |= kTrackJumped;
}
void JumpTo(SequenceMetaContext& c) {
    // A 24-bit offset from the track's start, low byte first: d0 = 16, d1 = 2, d2 = 0 gives 528.
    // The tempo commands take their three bytes high byte first.
    const uint32_t at = D(c, 0) | D(c, 1) << 8 | D(c, 2) << 16;
    if (at >= c.track->size) {
        Bad(c, "position", static_cast<int32_t>(at));
        return;
    }
    c.track->readOffset = at;
    c.track->flags |= kTrackJumped;
    // This jump also leaves the innermost loop, which makes it the way out of an endless one.
    // Jumps to labels leave the loop stack as it is.
    if (c.track->last >= 0) --c.track->last;
}
// Acts on the track that holds the event, at once, even when that track waits for a
// synchronisation point; the queue in Change is not consulted.
void StopThisTrack(SequenceMetaContext& c) { c.track->flags &= ~kTrackPlaying; }

// ---- reading state ----
void Into(SequenceMetaContext& c, uint8_t index, int32_t value) {
    if (uint8_t* r = Reg(c, index)) *r = static_cast<uint8_t>(value);
}
// 255 stands for a slot without an instance and cannot be confused with the sequence states, which
// are 0 to 2.
void SlotState(SequenceMetaContext& c) { Into(c, D(c, 0), Slot(c) != nullptr ? Slot(c)->playA : 255); }
void Tempo(SequenceMetaContext& c) {
    const uint32_t us = c.player->header[1];
    // Low byte first into the registers named by d0, d1 and d2: 500000 is 0x07A120, so they get
    // 0x20, 0xA1 and 0x07. SetTempo takes the same bytes in the opposite order.
    for (uint32_t i = 0; i < 3; ++i) Into(c, D(c, i), static_cast<int32_t>(us >> (8 * i)));
}
void State(SequenceMetaContext& c) { Into(c, D(c, 0), c.player->playA); }
// The fraction is dropped, not rounded: 1.0 gives 127 and 0.5 gives 63.
void VolumeInto(SequenceMetaContext& c) { Into(c, D(c, 0), static_cast<int32_t>(c.player->Volume() * 127.0f)); }
void PanInto(SequenceMetaContext& c) { Into(c, D(c, 0), static_cast<int32_t>(c.player->Pan() * 127.0f)); }
void ChannelVolumeInto(SequenceMetaContext& c) {
    // With no channel selected the register keeps its old value, so a script that tests it
    // afterwards sees whatever was there before.
    if (c.channel != nullptr) Into(c, D(c, 0), c.channel->controllers[7]);
}
void ChannelPanInto(SequenceMetaContext& c) {
    if (c.channel != nullptr) Into(c, D(c, 0), c.channel->controllers[10]);
}
void ProgramInto(SequenceMetaContext& c) {
    if (c.channel != nullptr) Into(c, D(c, 0), c.channel->Program());
}
void PlayingTracks(SequenceMetaContext& c) {
    int32_t mask = 0;
    for (int32_t i = 0; i < kSequenceMaxTracks; ++i)
        if (c.player->cursors[i] != nullptr && (c.player->cursors[i]->flags & kTrackPlaying)) mask |= 1 << i;
    // Tracks 0-7 go to the register named by d0 and tracks 8-15 to the one named by d1; track 9
    // playing alone gives 0 and 2.
    Into(c, D(c, 0), mask & 0xFF);
    Into(c, D(c, 1), mask >> 8);
}

// ---- channel and slot ----
void SelectChannel(SequenceMetaContext& c) {
    // Channels count from 1 in the data: 1 selects channel 0, 16 selects channel 15, 17 is refused
    // and 0 selects none. Only the stored index changes; the channel pointer in this context stays
    // as it was.
    const int32_t channel = D(c, 0) - 1;
    if (channel >= kSequenceChannels) {
        Bad(c, "channel", channel);
        return;
    }
    c.player->currentChannel = channel;   // -1: none
}
void SelectSlot(SequenceMetaContext& c) {
    const int32_t slot = D(c, 0);
    // 127 is accepted although it is no slot number, so code that reads currentSlotIndex must
    // check it before using it as an index.
    if (slot != 127 && slot >= kSequenceSlots) {
        Bad(c, "slot", slot);
        return;
    }
    c.player->currentSlotIndex = slot;
}

// ---- sequences ----
void StopSlot(SequenceMetaContext& c) {
    if (SequencePlayerState* s = Slot(c)) {
        // The reset comes first because it rewrites the play fields; the idle state has to be
        // written after it to last.
        SequencePlayer_Reset(s);
        s->playA = kSequenceIdle;
    }
}
void ResetSlotState(SequenceMetaContext& c) {
    if (SequencePlayerState* s = Slot(c)) {
        // Clearing playK drops the queued track starts and stops without carrying them out.
        // Cursors and track flags are not touched.
        s->playI = s->playJ = s->playK = 0;
        s->playA = kSequenceReady;
    }
}

// ---- tempo ----
uint32_t SequenceTempo(SequenceMetaContext& c, uint32_t id, bool* found) {
    // Loaded instances are asked before the file, so a tempo changed while playing wins over the
    // stored one. When two slots hold the same id, the lower slot answers.
    for (int32_t slot = 0; slot < kSequenceSlots; ++slot)
        if (SequencePlayerState* s = c.bank->State(slot); s != nullptr && s->sequenceId == static_cast<int32_t>(id)) {
            *found = true;
            return s->header[1];
        }
    const MusicFile* f = c.bank->File();
    for (int32_t i = 0; f != nullptr && i < f->Header().sequenceCount; ++i)
        if (f->Sequence(i).id == static_cast<int32_t>(id)) {
            *found = true;
            // The tempo is the second word of a sequence, right after the magic, hence offset + 4.
            return static_cast<uint32_t>(f->Word(static_cast<uint32_t>(f->Sequence(i).offset) + 4));
        }
    *found = false;
    return 0;
}
void SetTempoTo(SequencePlayerState* s, uint32_t us) {
    // Zero is refused here for every tempo command, so callers need no check of their own.
    if (s == nullptr || us == 0) return;
    s->header[1] = us;
    // The milliseconds are cut down but kept at 1 or more, so 500 microseconds still gives 1 and a
    // fade by beats keeps a length. Fades already started keep the seconds they were given.
    s->timing = std::max<uint32_t>(1, us / 1000);
}
// High byte first: 0x07, 0xA1, 0x20 is 500000 microseconds per quarter note, or 120 beats per
// minute.
void SetTempo(SequenceMetaContext& c) { SetTempoTo(Slot(c), D(c, 0) << 16 | D(c, 1) << 8 | D(c, 2)); }
void CopyTempo(SequenceMetaContext& c) {
    bool found = false;
    const uint32_t us = SequenceTempo(c, D(c, 0), &found);
    if (!found) Bad(c, "sequence", D(c, 0));
    else SetTempoTo(Slot(c), us);
}
void ScaleTempo(SequenceMetaContext& c) {
    SequencePlayerState* s = Slot(c);
    if (s == nullptr || D(c, 0) == 0) return;   // 0 leaves the tempo as it is
    // d0 is a speed in percent: from 500000, 200 gives 250000 (twice as fast) and 50 gives
    // 1000000. It scales the present tempo, so repeated commands add up. The product is formed in
    // 64 bits because tempos above about 42.9 seconds per beat would overflow 32.
    SetTempoTo(s, static_cast<uint32_t>(uint64_t{s->header[1]} * 100 / D(c, 0)));
}
// The pointer goes into the bank's vector and holds only until that vector grows or shrinks; use
// it within the command and do not keep it.
MusicStreamGroup* Group(SequenceMetaContext& c, uint8_t index) {
    std::vector<MusicStreamGroup>& groups = c.bank->StreamGroups();
    if (index >= groups.size()) {
        Bad(c, "stream group", index);
        return nullptr;
    }
    return &groups[index];
}
void GroupBeat(SequenceMetaContext& c) {
    // Microseconds per beat, high byte first, cut to milliseconds. Unlike SetTempoTo there is no
    // lower limit: below 1000 the beat becomes 0 and the group's fades take effect at once.
    if (MusicStreamGroup* g = Group(c, D(c, 0)))
        g->beatMs = static_cast<int32_t>((D(c, 1) << 16 | D(c, 2) << 8 | D(c, 3)) / 1000);
}
void GroupBeatFromSequence(SequenceMetaContext& c) {
    MusicStreamGroup* g = Group(c, D(c, 0));
    bool found = false;
    const uint32_t us = g != nullptr ? SequenceTempo(c, D(c, 1), &found) : 0;
    // When the group itself is bad, Group has already reported it, so the sequence is neither
    // looked up nor reported.
    if (g != nullptr && !found) Bad(c, "sequence", D(c, 1));
    else if (g != nullptr) g->beatMs = static_cast<int32_t>(us / 1000);
}

// ---- sequence volume and pan ----
void MarkAll(SequencePlayerState* s) {
    if (s == nullptr) return;
    // Setting a volume or pan does not reach sounding voices by itself; the mark asks for their
    // level to be worked out again. Any new command that changes a level needs it too.
    for (SequenceChannelSlot& ch : s->channels) MusicVoice_MarkChannel(ch, kMusicVoiceLevelChanged);
}
void SequenceVolume(SequenceMetaContext& c) {
    // Volume and pan commands act on the instance whose track holds the event, not on the selected
    // slot as the tempo and track commands do.
    c.player->Volume() = D(c, 0) / 127.0f;
    MarkAll(c.player);
}
void SequencePan(SequenceMetaContext& c) {
    c.player->Pan() = D(c, 0) / 127.0f;
    MarkAll(c.player);
}

// ---- channels ----
void ChannelVolume(SequenceMetaContext& c) {
    if (c.channel == nullptr) return;
    // Controllers 7 and 10 are MIDI channel volume and pan; the mask keeps the stored value within
    // 0-127.
    c.channel->controllers[7] = D(c, 0) & 0x7F;
    MusicVoice_MarkChannel(*c.channel, kMusicVoiceLevelChanged);
}
void ChannelPan(SequenceMetaContext& c) {
    if (c.channel == nullptr) return;
    c.channel->controllers[10] = D(c, 0) & 0x7F;
    MusicVoice_MarkChannel(*c.channel, kMusicVoiceLevelChanged);
}
void Program(SequenceMetaContext& c) {
    // No voice is marked here, unlike for volume and pan: each note carries its own program
    // number.
    if (c.channel != nullptr) c.channel->stateBytes[0] = D(c, 0) & 0x7F;
}
void Transpose(SequenceMetaContext& c) {
    // The byte is read as signed, so 244 means -12.
    if (c.channel != nullptr) c.channel->stateWords[1] = static_cast<int8_t>(D(c, 0));
}
void NoTransposeOn(SequenceMetaContext& c) {
    if (c.channel != nullptr) c.channel->enable |= kChannelNoTranspose;
}
void NoTransposeOff(SequenceMetaContext& c) {
    if (c.channel != nullptr) c.channel->enable &= ~kChannelNoTranspose;
}
// d0 covers channels or tracks 0-7 and d1 covers 8-15: d0 = 3 with d1 = 128 gives 0x8003, that is
// 0, 1 and 15.
int32_t Mask(const SequenceMetaContext& c) { return D(c, 1) << 8 | D(c, 0); }
void RouteKind(SequenceMetaContext& c, int32_t kind) {
    const int32_t mask = Mask(c);
    for (int32_t i = 0; i < kSequenceChannels; ++i) {
        // Channels outside the mask keep the kind they had; nothing is reset to music.
        if (!(mask & (1 << i))) continue;
        c.player->channels[i].volumeKind = kind;
        MusicVoice_MarkChannel(c.player->channels[i], kMusicVoiceLevelChanged);
    }
}
void RouteMusic(SequenceMetaContext& c) { RouteKind(c, 0); }
void RouteEffects(SequenceMetaContext& c) { RouteKind(c, 1); }

// ---- tracks ----
// Starts or stops track i of the slot's sequence, or queues the change when
// the track waits for the next synchronisation point.
void Change(SequencePlayerState* s, int32_t i, bool start) {
    // Tracks the sequence does not have are passed over in silence, because the mask commands walk
    // all sixteen indexes whatever the track count.
    if (s == nullptr || i < 0 || i >= kSequenceMaxTracks || s->cursors[i] == nullptr) return;
    if (s->playJ & (1 << i)) {
        // Both queue bits are cleared before one is set, so the last request wins and a track
        // never has a start and a stop queued together. Track 3 uses 0x8 for a start and 0x80000
        // for a stop.
        s->playK &= ~((1 << i) | (1 << (i + 16)));
        s->playK |= start ? (1 << i) : (1 << (i + 16));
        return;
    }
    SequenceTrackCursor& t = *s->cursors[i];
    if (start && !(t.flags & kTrackPlaying)) {
        t.flags |= kTrackPlaying;
        // The clock is 16.16, so the shift gives whole ticks. A track stopped at tick 960 and
        // started at clock tick 1920 goes on from 1920; with its old tick it would have 960 ticks
        // of events due at once. A tick already ahead of the clock is kept, and a track that is
        // playing is not moved.
        if (s->owner != nullptr) t.tick = std::max<uint64_t>(t.tick, s->owner->clock >> 16);
    } else if (!start) {
        // The read position stays, so a later start resumes where the track stopped.
        t.flags &= ~kTrackPlaying;
    }
}
void TracksOnly(SequenceMetaContext& c) {
    const int32_t mask = Mask(c);
    // Bits that are clear count as stops, so this sets the whole group of playing tracks;
    // TracksStart only adds to it.
    for (int32_t i = 0; i < kSequenceMaxTracks; ++i) Change(Slot(c), i, (mask & (1 << i)) != 0);
}
void TracksStart(SequenceMetaContext& c) {
    const int32_t mask = Mask(c);
    for (int32_t i = 0; i < kSequenceMaxTracks; ++i)
        if (mask & (1 << i)) Change(Slot(c), i, true);
}
void TrackOfChannel(SequenceMetaContext& c, bool start) {
    // The selected channel number doubles as the track index. It comes from the instance that
    // holds the event, while the track belongs to the selected slot's sequence. With no channel
    // selected the index is -1 and the command is refused.
    const int32_t i = c.player->currentChannel;
    if (Slot(c) == nullptr || i < 0 || i >= kSequenceMaxTracks || Slot(c)->cursors[i] == nullptr) {
        Bad(c, "track", i);
        return;
    }
    Change(Slot(c), i, start);
}
void TrackStart(SequenceMetaContext& c) { TrackOfChannel(c, true); }
void TrackStop(SequenceMetaContext& c) { TrackOfChannel(c, false); }
void SyncSet(SequenceMetaContext& c) {
    // Adds tracks to those already waiting; only SyncClear or a reset of the slot state takes them
    // off here.
    if (SequencePlayerState* s = Slot(c)) s->playJ |= Mask(c);
}
void SyncClear(SequenceMetaContext& c) {
    SequencePlayerState* s = Slot(c);
    if (s == nullptr) return;
    const int32_t mask = Mask(c);
    // The waiting bits must go before Change is called: with them still set, Change would queue
    // the request again and the clearing at the end of the loop would lose it. For track 2 with a
    // stop queued (0x40000), mask 4 frees the track, stops it and then empties its queue bits.
    s->playJ &= ~mask;
    for (int32_t i = 0; i < kSequenceMaxTracks; ++i) {
        if (!(mask & (1 << i))) continue;
        if (s->playK & (1 << i)) Change(s, i, true);
        else if (s->playK & (1 << (i + 16))) Change(s, i, false);
        s->playK &= ~((1 << i) | (1 << (i + 16)));
    }
    // Counted on every call with an instance, even when the mask is 0 or nothing was queued.
    ++s->playB;   // a synchronisation point passed
}
// Replaces the whole mask, where SyncSet adds to its own, and acts on the instance that holds the
// event.
void ChannelSwitches(SequenceMetaContext& c) { c.player->playI = Mask(c); }

// ---- fades by beats ----
float Beats(const SequencePlayerState& s, int32_t beats) { return static_cast<float>(s.timing) * 0.001f * beats; }
void ControllerFade(SequenceMetaContext& c, int32_t which) {
    // A length of 0 beats makes this command do nothing, whereas FaderFade takes 0 as a change at
    // once.
    if (c.channel == nullptr || D(c, 0) == 0) return;
    SequenceChannelSlot& ch = *c.channel;
    // The fade runs on a float copy because the controller is a whole byte and would lose the
    // small steps. The copy starts from the present controller value, and is written back after
    // Start since Start may already have set it to the target.
    ch.controllerValue[which] = ch.controllers[which == 0 ? 7 : 10];
    ch.controllerFade[which].Start(ch.controllerValue[which], D(c, 1) & 0x7F, Beats(*c.player, D(c, 0)));
    ch.controllers[which == 0 ? 7 : 10] = static_cast<uint8_t>(ch.controllerValue[which]);
    MusicVoice_MarkChannel(ch, kMusicVoiceLevelChanged);
}
void VolumeControllerFade(SequenceMetaContext& c) { ControllerFade(c, 0); }
void PanControllerFade(SequenceMetaContext& c) { ControllerFade(c, 1); }
void FaderFade(SequenceMetaContext& c, int32_t which) {
    SequencePlayerState& s = *c.player;
    float& value = which == 0 ? s.FaderVolume() : s.FaderPan();
    // d0 is the length in beats and d1 the target, 127 being 1.0. The faders are values apart from
    // the sequence volume and pan, which this leaves alone.
    s.faderFade[which].Start(value, D(c, 1) / 127.0f, D(c, 0) == 0 ? 0.0f : Beats(s, D(c, 0)));
    MarkAll(&s);
}
void VolumeFader(SequenceMetaContext& c) { FaderFade(c, 0); }
void PanFader(SequenceMetaContext& c) { FaderFade(c, 1); }

// ---- stream groups ----
void GroupVolumeA(SequenceMetaContext& c) {
    MusicStreamGroup* g = Group(c, D(c, 0));
    if (g == nullptr) return;
    g->volumeA = D(c, 1) / 127.0f;
    // Ends a running fade of volumeB; volumeB itself keeps the value it had reached.
    g->volumeBActive = 0;
    c.bank->RefreshStreamGroups();
}
void GroupVolumeFade(SequenceMetaContext& c, float share) {
    MusicStreamGroup* g = Group(c, D(c, 0));
    if (g == nullptr) return;
    // share is the part of a beat that one unit of d1 stands for: with beatMs 500 and d1 = 4, a
    // share of 1 gives 2 seconds and 1/32 gives 0.0625.
    const float seconds = g->beatMs * 0.001f * D(c, 1) * share;
    // The temporary fade only does the arithmetic; the group stores a fade as separate fields, so
    // its results are copied over. Start works on volumeB itself, so an immediate change lands
    // there without any later step.
    SequenceFade f;
    f.Start(g->volumeB, D(c, 2) / 127.0f, seconds < 0.001f ? 0.0f : seconds);
    g->volumeBActive = f.active;
    g->volumeBTarget = f.target;
    g->volumeBRate = f.rate;
    g->volumeBSeconds = f.secondsLeft;
    c.bank->RefreshStreamGroups();
}
void GroupVolumeB(SequenceMetaContext& c) { GroupVolumeFade(c, 1.0f); }
void GroupVolumeBShort(SequenceMetaContext& c) { GroupVolumeFade(c, 1.0f / 32.0f); }
// 64 is taken as the exact centre, since 64 / 127 would give about 0.504.
float PanValue(uint8_t d) { return d == 64 ? 0.5f : d / 127.0f; }
void GroupPan(SequenceMetaContext& c) {
    MusicStreamGroup* g = Group(c, D(c, 0));
    if (g == nullptr) return;
    g->pan = D(c, 2) == 64 ? 0.5f : D(c, 1) / 127.0f;
    g->panActive = 0;
    c.bank->RefreshStreamGroups();
}
void GroupPanFade(SequenceMetaContext& c, float share) {
    MusicStreamGroup* g = Group(c, D(c, 0));
    if (g == nullptr) return;
    const float seconds = g->beatMs * 0.001f * D(c, 1) * share;
    SequenceFade f;
    // Only d1 = 0 is singled out as immediate; other lengths go to Start as they are, without the
    // one-millisecond threshold of the volume fade.
    f.Start(g->pan, PanValue(D(c, 2)), D(c, 1) == 0 ? 0.0f : seconds);
    g->panActive = f.active;
    g->panTarget = f.target;
    g->panRate = f.rate;
    g->panSeconds = f.secondsLeft;
    c.bank->RefreshStreamGroups();
}
void GroupPanB(SequenceMetaContext& c) { GroupPanFade(c, 1.0f); }
void GroupPanShort(SequenceMetaContext& c) { GroupPanFade(c, 1.0f / 32.0f); }

// ---- indirection ----
void IndirectA(SequenceMetaContext& c) { c.track->flags |= kTrackIndirectA; }
void IndirectB(SequenceMetaContext& c) { c.track->flags |= kTrackIndirectB; }
void IndirectC(SequenceMetaContext& c) { c.track->flags |= kTrackIndirectC; }

}  // namespace

// The index is the meta event's type byte, so the keys are part of the data format and cannot be
// renumbered freely. Entries not named here keep what the table held. The array reference makes
// the compiler reject a table of another size.
void SequenceMeta_Install(SequenceMetaHandler (&t)[kSequenceMetaEventTypes]) {
    t[static_cast<uint8_t>('3')] = &Set;
    t[static_cast<uint8_t>('4')] = &Copy;
    t[static_cast<uint8_t>('5')] = &Add;
    t[static_cast<uint8_t>('6')] = &Sub;
    t[static_cast<uint8_t>('P')] = &Mul;
    t[static_cast<uint8_t>('Q')] = &Div;
    t[static_cast<uint8_t>('7')] = &Or;
    t[static_cast<uint8_t>('8')] = &AndNot;
    t[static_cast<uint8_t>('2')] = &Always;
    // Two type bytes lead to the same jump, as 8 and 11 do to ResetSlotState; the once-only report
    // still counts them apart because it goes by type.
    t[static_cast<uint8_t>('H')] = &Always;
    t[static_cast<uint8_t>('9')] = &IfEq;
    t[static_cast<uint8_t>(':')] = &IfNe;
    t[static_cast<uint8_t>(';')] = &IfLt;
    t[static_cast<uint8_t>('<')] = &IfGt;
    t[static_cast<uint8_t>('=')] = &IfLe;
    t[static_cast<uint8_t>('>')] = &IfGe;
    t[static_cast<uint8_t>('?')] = &IfAny;
    t[64] = &IfNone;
    t[static_cast<uint8_t>('.')] = &LoopStart;
    t[static_cast<uint8_t>('/')] = &LoopEnd;
    t[static_cast<uint8_t>('0')] = &JumpTo;
    t[static_cast<uint8_t>('D')] = &StopThisTrack;
    t[static_cast<uint8_t>('"')] = &SlotState;
    t[static_cast<uint8_t>('#')] = &Tempo;
    t[static_cast<uint8_t>('$')] = &State;
    t[static_cast<uint8_t>('%')] = &VolumeInto;
    t[static_cast<uint8_t>('&')] = &PanInto;
    t[static_cast<uint8_t>('\'')] = &ChannelVolumeInto;
    t[static_cast<uint8_t>('(')] = &ChannelPanInto;
    t[static_cast<uint8_t>(',')] = &ProgramInto;
    t[static_cast<uint8_t>(')')] = &PlayingTracks;
    t[0] = &SelectChannel;
    t[1] = &SelectSlot;
    t[2] = &SequenceMeta_LoadSequence;
    t[9] = &SequenceMeta_ResetCurrent;
    t[10] = &StopSlot;
    t[8] = &ResetSlotState;
    t[11] = &ResetSlotState;
    t[5] = &SetTempo;
    t[6] = &CopyTempo;
    t[7] = &ScaleTempo;
    t[static_cast<uint8_t>('d')] = &GroupBeat;
    t[static_cast<uint8_t>('e')] = &GroupBeatFromSequence;
    t[14] = &SequenceVolume;
    t[15] = &SequencePan;
    t[16] = &ChannelVolume;
    t[17] = &ChannelPan;
    t[26] = &Program;
    t[28] = &Transpose;
    t[29] = &NoTransposeOn;
    t[30] = &NoTransposeOff;
    t[static_cast<uint8_t>('N')] = &RouteMusic;
    t[static_cast<uint8_t>('O')] = &RouteEffects;
    t[static_cast<uint8_t>('K')] = &TracksOnly;
    t[20] = &TracksStart;
    t[18] = &TrackStart;
    t[19] = &TrackStop;
    t[static_cast<uint8_t>('L')] = &SyncSet;
    t[static_cast<uint8_t>('M')] = &SyncClear;
    t[21] = &ChannelSwitches;
    t[22] = &VolumeControllerFade;
    t[23] = &PanControllerFade;
    t[24] = &VolumeFader;
    t[25] = &PanFader;
    t[static_cast<uint8_t>('`')] = &GroupVolumeA;
    t[static_cast<uint8_t>('b')] = &GroupVolumeB;
    t[static_cast<uint8_t>('f')] = &GroupVolumeBShort;
    t[static_cast<uint8_t>('a')] = &GroupPan;
    t[static_cast<uint8_t>('c')] = &GroupPanB;
    t[static_cast<uint8_t>('g')] = &GroupPanShort;
    t[static_cast<uint8_t>('A')] = &IndirectA;
    t[static_cast<uint8_t>('B')] = &IndirectB;
    t[static_cast<uint8_t>('C')] = &IndirectC;
}

}  // namespace qel
