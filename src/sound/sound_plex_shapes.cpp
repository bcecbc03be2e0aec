// The nodes that shape their child's values: assignments (spreads, a
// duration, 3D defaults, a live-instance limit), envelopes (key frames) and
// reactions (the owner's inputs through rules and curves).
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/util/stubs.h"
#include "sound/sound_owner.h"
#include "sound/sound_plex_nodes.h"

namespace qel {

namespace {

// Returns a pointer into v, so callers write the field in place. Reaction rules carry a four-bit
// target, so 4 to 15 can arrive here; ApplyRules skips the null they give.
float* ValueField(SoundValues& v, uint32_t target) {
    switch (target) {
        case 0: return &v.volume;
        case 1: return &v.pitch;
        case 2: return &v.factor;
        case 3: return &v.send;
        default: return nullptr;
    }
}

// The own values of envelopes and reactions before their rules act.
SoundValues Neutral() {
    // Reaction rules multiply volume, factor and send but add to pitch, hence 1 for the former and
    // 0 for the latter.
    SoundValues v;
    v.volume = 1.0f;
    v.pitch = 0.0f;
    v.factor = 1.0f;
    v.send = 1.0f;
    v.flags = 0;
    return v;
}

// The child's state as its parent reports it: further along only.
void Follow(SoundPlex& node, const SoundPlex* child) {
    if (child == nullptr || node.IsEnding()) return;
    // Relies on the numeric order of the states. A waiting node is exempt from the comparison and
    // takes whatever state its child has.
    if (child->State() > node.State() || node.State() == SoundPlex::kWaiting) node.SetState(child->State());
    node.SetBusy(child->IsBusy());
}

}  // namespace

// ---- assignments ----

SoundPlexAssignment::SoundPlexAssignment(const SoundValueRef& value, const SoundValues* parent,
                                         const Sound3DBlock* block, SoundOwner* owner)
    : SoundPlexSingleChild(value, parent, block, owner) {
    SoundAssignmentData* d = Data();
    // The count lives in the shared definition data, so it covers every node built from it. It is
    // raised before the test and m_counted is set even for a node that is refused, so the
    // destructor always gives the count back. With maxLive 2, a third node sees 3 > 2 and dies; a
    // maxLive of 0 means no limit.
    ++d->liveCount;
    m_counted = true;
    if (d->maxLive != 0 && d->liveCount > d->maxLive) {
        SetState(kDead);
        return;
    }
    for (float& f : m_fresh.values) f = -1.0f;
    m_fresh.group = -1;
    m_fresh.flags = 0;
    m_own.volume = AddRandomSpread(d->volumeBase, d->volumeSpread);
    m_own.pitch = RandomPitch(d->pitchBase, d->pitchSpread);
    m_own.factor = 1.0f;
    m_own.send = d->send;
    m_own.flags = 0;
    // m_params keeps pointers to m_own and m_fresh, and the child is handed pointers into
    // m_params. These members must therefore stay in place for as long as the child lives.
    m_params.parentValues = parent;
    m_params.ownValues = &m_own;
    m_params.own3D = block;
    m_params.fallback3D = &m_fresh;
    // Has to come before Recompute, which finds m_fresh through fallback3D.
    Refresh3D();
    m_params.Recompute();
    // A result of zero or less sets no time limit, because Update counts down only from a positive
    // value.
    m_duration = AddRandomSpread(d->durationBase, d->durationSpread);
    const SoundValueRef child = SOUND_ValueAt(value, d->child);
    const float delay = AddRandomSpread(d->delayBase, d->delaySpread);
    m_child = delay > 0.0f ? SoundPlex_CreateTimeIn(delay, child, &m_params.combined, &m_params.resolved, owner, m_depth + 1)
                           : SoundPlex_Create(child, &m_params.combined, &m_params.resolved, owner, m_depth + 1);
    SetState(m_child != nullptr ? m_child->State() : kDead);
}

SoundPlexAssignment::~SoundPlexAssignment() {
    // The base destructor would delete the child too, but only after m_params and m_own are gone,
    // and the child points into them. Clearing the pointer keeps the base from deleting it again.
    delete m_child;
    m_child = nullptr;
    if (m_counted && Data()->liveCount > 0) --Data()->liveCount;
}

void SoundPlexAssignment::Refresh3D() {
    const SoundAssignmentData* d = Data();
    static const Sound3DBlock kUnset;
    // Without an incoming block a default-constructed one is read, so the code below needs no null
    // checks.
    const Sound3DBlock& in = m_block != nullptr ? *m_block : kUnset;
    // The group: the incoming one, else the data's.
    m_fresh.group = in.group == 0 || in.group == -1 ? d->group : in.group;
    const float defaults[5] = {d->value1, d->value2, d->value3, d->value4, d->value5};
    // A negative incoming value means unset and takes the data's default; an incoming 0 is a real
    // value and stays.
    for (int i = 0; i < 5; ++i) m_fresh.values[i] = in.values[i] >= 0.0f ? in.values[i] : defaults[i];
    // The low seven bits hold the mode and the top bit stops propagation: 0x86 is mode 6 without
    // propagation. The mode is used only if the incoming block has none.
    const uint8_t dataMode = d->modeAndFlags & 0x7F;
    const uint8_t mode = in.Mode() != 0 ? in.Mode() : dataMode;
    uint16_t flags = in.flags & kSound3DOn;
    // Either side can set this flag, whereas kSound3DOn is taken from the incoming block alone.
    if ((in.flags & kSoundNoPropagation) || (d->modeAndFlags & 0x80)) flags |= kSoundNoPropagation;
    m_fresh.flags = static_cast<uint16_t>(flags | mode);
    m_fresh.position = in.position;
    // Has to follow the loop above, since in mode 6 the data's angle replaces even a value the
    // incoming block had set.
    if (mode == 6) m_fresh.values[2] = d->panAngle;
}

SoundPlex* SoundPlexAssignment::Update(float dt) {
    // Time runs from the first real update, including any start delay of the child. A duration of
    // 0.5 with steps of 0.2 expires on the third update.
    if (dt != -1.0f && m_duration > 0.0f) {
        m_duration -= dt;
        if (m_duration <= 0.0f) {
            // Zero fails the test above, so the end command goes out once. The node itself stays
            // until the child has finished.
            m_duration = 0.0f;
            if (m_child != nullptr) m_child->Command(4);
        }
    }
    Refresh3D();
    Step(m_child, dt);
    if (m_child == nullptr) return nullptr;
    Follow(*this, m_child);
    return this;
}

// ---- envelopes ----

SoundPlexEnvelope::SoundPlexEnvelope(const SoundValueRef& value, const SoundValues* parent,
                                     const Sound3DBlock* block, SoundOwner* owner)
    : SoundPlexSingleChild(value, parent, block, owner), m_own(Neutral()) {
    const auto* d = reinterpret_cast<const SoundEnvelopeData*>(value.value->data.Get());
    m_params.parentValues = parent;
    m_params.ownValues = &m_own;
    m_params.own3D = block;
    // The child receives pointers to the combined and resolved results, so they are filled before
    // it is created.
    m_params.Recompute();
    m_child = SoundPlex_Create(SOUND_ValueAt(value, d->child), &m_params.combined, &m_params.resolved, owner,
                               m_depth + 1);
    if (m_child == nullptr) {
        SetState(kDead);
        return;
    }
    const SoundEnvelopeRecord* records = d->records.Get();
    for (int32_t i = 0; i < d->count; ++i) {
        const SoundEnvelopeKeys* list = records[i].keys.Get();
        // The keys lie directly behind their list header in memory.
        Track t{&records[i], reinterpret_cast<const SoundEnvelopeKey*>(list + 1), list->keyCount};
        for (int32_t k = 0; k < t.count; ++k) {
            // Only the first key flagged as loop start and the first flagged as loop end count; -1
            // means there is none.
            if ((t.keys[k].flags & kSoundKeyLoopStart) && t.loopStart < 0) t.loopStart = k;
            if ((t.keys[k].flags & kSoundKeyLoopEnd) && t.loopEnd < 0) t.loopEnd = k;
        }
        m_tracks.push_back(t);
        // The work goes on in the stored copy, not in t. Its fade points into m_own, so the
        // pointer stays good when the vector grows.
        Track& track = m_tracks.back();
        *Target(track) = track.keys[0].value;
        if (!Segment(track)) Advance(track);
    }
    // Needed a second time because the first keys have changed m_own since the child was created.
    m_params.Recompute();
    SetState(m_child->State());
}

float* SoundPlexEnvelope::Target(const Track& t) { return ValueField(m_own, t.record->target); }

bool SoundPlexEnvelope::Segment(Track& t) {
    // The last key has no segment after it. True here tells the caller not to advance, so a track
    // with a single key simply keeps that key's value.
    if (t.key + 1 >= t.count) {
        t.done = true;
        return true;
    }
    const SoundEnvelopeKey& next = t.keys[t.key + 1];
    // Key times are absolute: keys at 0.5 and 2.0 give a fade of 1.5 seconds.
    const float length = next.time - t.keys[t.key].time;
    t.fade.value = Target(t);
    t.fade.target = next.value;
    // Written as a negated test so that a negative or NaN length also jumps to the next key.
    if (!(length > 0.0f)) {
        // Keys at one time: no segment to divide, the value is there at once.
        *t.fade.value = next.value;
        t.fade.secondsLeft = 0.0f;
        return false;
    }
    t.fade.secondsLeft = length;
    return true;
}

void SoundPlexEnvelope::Kill() {
    // Stays set for good; Update and Command check it so that no track moves on after the kill.
    m_killed = true;
    SoundPlex::Command(6);
}

// Called when the segment leaving t.key is used up. It moves on key by key until a segment with
// length begins, the track is held or done, or the node is killed.
bool SoundPlexEnvelope::Advance(Track& t) {
    // Each pass reaches the next key; a loop whose keys all lie at one time
    // cannot spin: the passes are bounded by the keys, twice round.
    for (int32_t guard = 0; guard <= 2 * t.count + 2 && !t.done; ++guard) {
        const int32_t reached = t.key + 1;
        if (reached == t.loopEnd && !IsEnding()) {
            if (t.loopStart < 0) {
                // A loop end with no start: the sound ends here, every
                // envelope that does not hold jumping to its release.
                t.key = reached;
                // This runs the class's own override, which moves this track along with the
                // others, so t is left alone afterwards.
                Command(4);
                return !m_killed;
            }
            if (t.loopStart == t.loopEnd) {
                // Held at the loop key until the sound is told to end.
                t.key = reached;
                t.fade.secondsLeft = 0.0f;
                return true;
            }
            // With the loop from key 1 to key 3, reaching key 3 puts the track back on key 1 and
            // its value, and Segment then fades toward key 2. Once the node is ending this branch
            // is skipped and the track runs on past the loop end.
            t.key = t.loopStart;
            *Target(t) = t.keys[t.loopStart].value;
        } else {
            t.key = reached;
        }
        if (t.key + 1 >= t.count) {
            t.done = true;
            // A volume track that finishes on exactly zero leaves nothing to hear, so the whole
            // node is killed and not just the track. Other targets keep their last value.
            if (t.record->target == 0 && t.keys[t.count - 1].value == 0.0f) {
                Kill();
                return false;
            }
            return true;
        }
        if (Segment(t)) return true;
    }
    return !m_killed;
}

SoundPlex* SoundPlexEnvelope::Update(float dt) {
    float step = dt == -1.0f ? 0.0f : dt;
    // The key frames stand still while the node is busy, a flag last copied from the child by
    // Follow. The child below still gets the full dt.
    if ((m_own.flags & kSoundFlagPaused) || IsBusy()) step = 0.0f;
    for (Track& t : m_tracks) {
        if (t.done || step <= 0.0f || m_killed) continue;
        if (t.key == t.loopEnd && t.loopStart == t.loopEnd && !IsEnding()) continue;   // held
        t.fade.Step(step);
        // The next segment starts at its full length, so overshoot is dropped: with 0.03 seconds
        // left and a step of 0.05, the extra 0.02 is lost.
        if (t.fade.secondsLeft <= 0.0f && !Advance(t)) break;
    }
    // Comes before the child's step so that the child plays with this update's key values.
    m_params.Recompute();
    Step(m_child, dt);
    if (m_child == nullptr) return nullptr;
    Follow(*this, m_child);
    return this;
}

void SoundPlexEnvelope::Command(int32_t command) {
    // These commands send the tracks to their release, and only the first time. Any other command,
    // or one that arrives while the node is ending, goes straight to the base.
    if ((command == 1 || command == 4 || command == 5) && !IsEnding()) {
        bool allHold = true;
        for (const Track& t : m_tracks) allHold = allHold && t.record->hold != 0;
        // The base acts before the tracks move because Advance asks IsEnding() to decide whether
        // to loop or run on.
        SoundPlex::Command(command);
        if (allHold) return;
        for (Track& t : m_tracks) {
            if (t.record->hold != 0 || t.done || m_killed) continue;
            // On to the release: the loop end (or the last key) now.
            t.key = t.loopEnd >= 0 ? t.loopEnd : t.count - 1;
            *Target(t) = t.keys[t.key].value;
            // With five keys and the loop end at key 2, the track jumps to key 2 and fades toward
            // key 3. Without a loop end it jumps to key 4, the last, and is done at once.
            if (t.key + 1 >= t.count) {
                t.done = true;
                if (t.record->target == 0 && t.keys[t.key].value == 0.0f) Kill();
            } else if (!Segment(t)) {
                Advance(t);
            }
        }
        return;
    }
    SoundPlex::Command(command);
}

void SoundPlexEnvelope::RuntimeEdit(const void* list, const void* item) {
    const auto* d = reinterpret_cast<const SoundEnvelopeData*>(m_value.value->data.Get());
    // The edited list may be named by its first record or by the field that refers to it; both end
    // the node.
    if (list == d->records.Get() || list == &d->records) {
        Command(6);
        return;
    }
    SoundPlex::RuntimeEdit(list, item);
}

// ---- reactions ----

SoundPlexReaction::SoundPlexReaction(const SoundValueRef& value, const SoundValues* parent,
                                     const Sound3DBlock* block, SoundOwner* owner)
    : SoundPlexSingleChild(value, parent, block, owner), m_own(Neutral()) {
    m_params.parentValues = parent;
    m_params.ownValues = &m_own;
    m_params.own3D = block;
    m_params.Recompute();
    // No child is made yet. The first real update checks the start gate and creates one if the
    // volume allows.
    SetState(kWaiting);
}

bool SoundPlexReaction::TriggerBit() const { return m_owner != nullptr && (m_owner->switchKey & 0x80) != 0; }

namespace {

// The curve's y at t: linear between the two points around it, flat outside;
// no points: t itself.
float Curve(const SoundReactionRule& rule, float t) {
    // Points are x, y pairs and the search expects x to rise. For (0, 0), (0.5, 1), (1, 0) a t of
    // 0.25 gives 0.5.
    const float* p = rule.points.Get();
    if (p == nullptr || rule.pointCount <= 0) return t;
    if (t <= p[0]) return p[1];
    for (int32_t i = 1; i < rule.pointCount; ++i) {
        const float x0 = p[2 * (i - 1)], y0 = p[2 * (i - 1) + 1], x1 = p[2 * i], y1 = p[2 * i + 1];
        if (t <= x1) return x1 > x0 ? y0 + (y1 - y0) * (t - x0) / (x1 - x0) : y1;
    }
    return p[2 * (rule.pointCount - 1) + 1];
}

}  // namespace

bool SoundPlexReaction::ApplyRules() {
    const SoundReactionData* d = Data();
    const SoundReactionRule* rules = d->rules.Get();
    // Starting from neutral each time keeps the rules from piling up between updates. Within one
    // pass they do combine: two volume rules giving 0.5 each leave 0.25.
    m_own = Neutral();
    bool volumeCut = false;
    for (int32_t i = 0; i < d->ruleCount; ++i) {
        const SoundReactionRule& r = rules[i];
        if (r.disabled & 1) continue;
        // The word packs the input in bits 0-3, the target in bits 8-11, the sign mode in bits
        // 12-13 and the two range cuts in bits 14 and 15. A low byte of 0xFF asks for a random
        // output instead of an input.
        const uint32_t target = (r.word >> 8) & 0xF;
        float out;
        bool cut = false;
        if ((r.word & 0xFF) == 0xFF) {
            // Drawn afresh on every real update, so the value keeps changing while the node plays.
            out = r.outputLow + static_cast<float>(NextRandom15()) / 32767.0f * (r.outputHigh - r.outputLow);
        } else {
            const uint32_t input = r.word & 0xF;
            // Inputs 7-15 name no float input of the owner: they read 0.
            float x = input < 7 && m_owner != nullptr ? m_owner->inputs[input] : 0.0f;
            // Mode 0 takes the magnitude, mode 2 flips the sign, and the others leave x alone. An
            // input of -3 becomes 3 in modes 0 and 2 but cuts in mode 1, even if inputMin is below
            // zero.
            const uint32_t sign = (r.word >> 12) & 0x3;
            if (sign == 0 && x < 0.0f) x = -x;
            if (sign == 2) x = -x;
            if (x < 0.0f) cut = true;
            // An input outside the range is clamped to its edge, and cuts the output only if the
            // flag for that side is set.
            if (x < r.inputMin) {
                if (r.word & 0x4000) cut = true;
                x = r.inputMin;
            }
            if (x > r.inputMax) {
                if (r.word & 0x8000) cut = true;
                x = r.inputMax;
            }
            // An input range of no width maps onto the low output.
            const float t = r.inputMax > r.inputMin ? (x - r.inputMin) / (r.inputMax - r.inputMin) : 0.0f;
            // An input of 15 in the range 10 to 20 gives t = 0.5; without a curve, outputs 0.2 to
            // 1.0 then give 0.6. A cut gives 0, which silences a multiplied field but leaves pitch
            // unchanged.
            out = cut ? 0.0f : r.outputLow + Curve(r, t) * (r.outputHigh - r.outputLow);
            // Bypasses the curve, whose value at 0 need not be 0.
            if (!(r.inputMax > r.inputMin) && !cut) out = r.outputLow;
        }
        if (target == 1) m_own.pitch += out;
        else if (float* f = ValueField(m_own, target)) *f *= out;
        // Only a cut on volume is reported; cuts on other targets just show in their values.
        if (cut && target == 0) volumeCut = true;
    }
    return !volumeCut;
}

SoundPlex* SoundPlexReaction::Update(float dt) {
    const SoundReactionData* d = Data();
    if (dt != -1.0f) {
        if (State() == kWaiting) {
            // The start gate: a rule led by 0x00 asks for 1, one led by 0x20
            // for the trigger bit; a gate the trigger bit does not meet ends it.
            bool gate = false;
            const SoundReactionRule* rules = d->rules.Get();
            for (int32_t i = 0; i < d->ruleCount; ++i) {
                const uint8_t first = static_cast<uint8_t>(rules[i].word & 0xFF);
                if (first == 0x00) gate = true;
                if (first == 0x20) gate = TriggerBit();
            }
            // With neither kind of rule the gate stays false, so the node starts only while the
            // trigger bit is clear. A 0x20 rule that comes last compares the bit with itself and
            // always passes.
            if (gate != TriggerBit()) return nullptr;
            SetState(kStarting);
        }
        const bool kept = ApplyRules();
        // Has to follow ApplyRules and come before the child is created or stepped, because the
        // child reads the combined values.
        m_params.Recompute();
        // Without the flag the child plays on at zero volume and can be heard again when the
        // inputs change.
        if ((!kept || m_own.volume == 0.0f) && m_child != nullptr && (d->flags & kSoundReactionKillAtZero))
            m_child->Command(6);
        // The child is first made when the volume leaves zero. If it finishes while this node
        // lives on and is not ending, a later real update makes a new one.
        if (m_own.volume != 0.0f && m_child == nullptr && !IsEnding())
            m_child = SoundPlex_Create(SOUND_ValueAt(m_value, d->child), &m_params.combined, &m_params.resolved,
                                       m_owner, m_depth + 1);
    }
    Step(m_child, dt);
    if (m_child != nullptr) {
        Follow(*this, m_child);
        return this;
    }
    // With no child, a set trigger bit finishes the node on a real update. With the bit clear it
    // stays, ready to start another child.
    if (IsEnding() || (dt != -1.0f && TriggerBit())) return nullptr;
    return this;
}

}  // namespace qel
