/*
 * Finds sound definitions among the loaded data items and bounds-checks the values inside them. A
 * walk starts with SOUND_FindDefinition, which pairs the root value with the span of its item;
 * SOUND_CheckValue tests one value's slots against that span, and SOUND_ValueAt steps to a child
 * carrying the same span along. The check does not descend, so a caller has to run it again on
 * each child it reaches. Nothing is copied: the results point into the item's loaded data.
 */
#include "sound/sound_definition.h"

#include <cstring>

#include "data/res/dtp_data_section.h"

namespace {

// Counted without the terminator, so the search for a name's end covers at most 128 bytes.
constexpr uint32_t kMaxStreamName = 127;

// The fixed data size of each node type.
constexpr uint32_t kDataBytes[kSoundNodeTypeCount] = {
    4, 4, sizeof(SoundWaveData), sizeof(SoundStreamData), sizeof(SoundAssignmentData), sizeof(SoundEnvelopeData),
    sizeof(SoundRandomData), sizeof(SoundMaterialListData), sizeof(SoundSwitchData), sizeof(SoundReactionData),
    sizeof(SoundSequenceData), sizeof(SoundOverlapData), sizeof(SoundEffectData), sizeof(SoundOscillatorData)};

// Returns false in every case, so a check can give its reason and leave in one statement. A null
// why is allowed, and the reasons are string literals, so the pointer outlives the call.
bool Fail(const char** why, const char* text) {
    if (why) *why = text;
    return false;
}

// A child slot: null, or a whole value inside the item.
bool ChildHolds(const SectionSpan& span, qel::Ref32<SoundValue> child) {
    // Only the child's own eight bytes are tested; its type and data wait for a SOUND_CheckValue
    // call on the child.
    return child.IsNull() || span.Holds(child.Offset(), 1, sizeof(SoundValue), 4);
}

// The sign is tested before the cast, because a count of -1 from the data would turn into a huge
// unsigned number.
bool ListHolds(const SectionSpan& span, uint32_t offset, int32_t count, uint32_t stride) {
    return count >= 0 && span.Holds(offset, static_cast<uint64_t>(count), stride, 4);
}

// Works from the outside in: records, then each record's key header, then its keys. Each level is
// read only after it was found inside the span, so the order of the tests matters.
bool CheckEnvelopes(const SectionSpan& span, const SoundEnvelopeData& d, const char** why) {
    if (!ChildHolds(span, d.child)) return Fail(why, "an envelope's child lies outside its definition");
    if (!ListHolds(span, d.records.Offset(), d.count, sizeof(SoundEnvelopeRecord)))
        return Fail(why, "an envelope's records lie outside its definition");
    const SoundEnvelopeRecord* records = d.records.Get();
    for (int32_t i = 0; i < d.count; ++i) {
        const SoundEnvelopeRecord& r = records[i];
        if (r.target > 3) return Fail(why, "an envelope names no target");
        // A null key list fails, although a null child passes. The header has to be inside before
        // keyCount is read from it.
        if (r.keys.IsNull() || !span.Holds(r.keys.Offset(), 1, sizeof(SoundEnvelopeKeys), 4))
            return Fail(why, "an envelope's key list lies outside its definition");
        const SoundEnvelopeKeys* keys = r.keys.Get();
        // The keys begin straight after the 12-byte header: a list at offset 400 with 3 keys needs
        // bytes 412 to 447. An empty list is refused.
        if (keys->keyCount < 1 ||
            !ListHolds(span, r.keys.Offset() + sizeof(SoundEnvelopeKeys), keys->keyCount, sizeof(SoundEnvelopeKey)))
            return Fail(why, "an envelope's keys lie outside its definition");
    }
    return true;
}

// Covers where the rules and their curves lie, not what the rule words or ranges say. A curve
// point is an x, y pair of floats, so 5 points need 40 bytes.
bool CheckRules(const SectionSpan& span, const SoundReactionData& d, const char** why) {
    if (!ChildHolds(span, d.child)) return Fail(why, "a reaction's child lies outside its definition");
    if (!ListHolds(span, d.rules.Offset(), d.ruleCount, sizeof(SoundReactionRule)))
        return Fail(why, "a reaction's rules lie outside its definition");
    const SoundReactionRule* rules = d.rules.Get();
    for (int32_t i = 0; i < d.ruleCount; ++i)
        if (!ListHolds(span, rules[i].points.Offset(), rules[i].pointCount, 8))
            return Fail(why, "a reaction rule's curve lies outside its definition");
    return true;
}

}  // namespace

// The sizes match how far the effect code reads into a block, so a new read there needs a new size
// here. Echo's last read is the byte at 16, which makes 17. A result of 0 also serves as the test
// for a kind without a unit.
uint32_t SOUND_EffectParameterBytes(uint16_t kind) {
    switch (kind) {
        case 1: return 32;   // chorus: b0-b7
        case 2: return 16;   // compressor: b0-b3
        case 3: return 4;    // distortion
        case 4: return 17;   // echo: b0-b3 and a byte at 16
        case 5: return 12;   // parametric equaliser
        case 6: return 16;   // flange
        case 7: return 8;    // high-pass
        case 8: return 8;    // low-pass
        case 9: return 12;   // normalise
        case 10: return 8;   // pitch shift: b0, a u16 at 4, bytes at 6 and 7
        case 11: return 21;  // reverb: b0-b4 and a byte at 20
        default: return 0;
    }
}

// A kind of size 0 passes whatever its parameters slot holds, even null.
bool SOUND_CheckEffectDefinition(const SoundEffectDefinition& effect, const SectionSpan& span) {
    const uint32_t bytes = SOUND_EffectParameterBytes(effect.kind);
    return bytes == 0 || (!effect.parameters.IsNull() && span.Holds(effect.parameters.Offset(), 1, bytes, 4));
}

// Writes out only on success; out may be null when the caller just asks whether the definition is
// there. The root's data slot is still unchecked afterwards.
bool SOUND_FindDefinition(int32_t id, SoundDefinition* out) {
    // Rejecting negative ids here keeps the unsigned casts below from turning them into large
    // indices.
    if (id <= 0 || id >= static_cast<int32_t>(kDTPStoreSize)) return false;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    if (data == nullptr || size < sizeof(SoundValue)) return false;
    if (out != nullptr) {
        out->id = id;
        out->value = static_cast<const SoundValue*>(data);
        out->span = SectionSpan(data, size);
    }
    return true;
}

// A null result stands for both an empty slot and one outside the item, so callers test IsNull
// first. A value that is returned still needs SOUND_CheckValue before its data is followed.
SoundValueRef SOUND_ValueAt(const SoundValueRef& within, qel::Ref32<SoundValue> slot) {
    if (slot.IsNull() || !within.span.Holds(slot.Offset(), 1, sizeof(SoundValue), 4)) return SoundValueRef{};
    return SoundValueRef{slot.Get(), within.span};
}

bool SOUND_CheckValue(const SoundValueRef& ref, const char** why) {
    const SectionSpan& span = ref.span;
    if (ref.value == nullptr || !span.Holds(qel::ArenaOffsetOf(ref.value), 1, sizeof(SoundValue), 4))
        return Fail(why, "a value lies outside its definition");
    const SoundValue& v = *ref.value;
    // Has to come before the kDataBytes lookup, since a type of -1 or 14 would index outside the
    // table.
    if (v.type < 0 || v.type >= kSoundNodeTypeCount) return true;
    const uint32_t at = v.data.Offset();
    // From here on the type's fixed part can be read; the cases below deal only with what that
    // part points to or what follows it.
    if (v.data.IsNull() || !span.Holds(at, 1, kDataBytes[v.type], 4)) return Fail(why, "a value's data lies outside its definition");
    const uint8_t* data = v.data.Get();
    switch (v.type) {
        case kSoundNodeStream: {
            const auto& d = *reinterpret_cast<const SoundStreamData*>(data);
            const uint32_t room = span.Remaining(d.name.Offset());
            if (d.name.IsNull() || room == 0) return Fail(why, "a stream's name lies outside its definition");
            // The search stops at the item's end or after 128 bytes, whichever comes first: with
            // 40 bytes left it looks at 40, with 500 left at 128.
            const uint32_t limit = room < kMaxStreamName + 1 ? room : kMaxStreamName + 1;
            if (std::memchr(d.name.Get(), 0, limit) == nullptr) return Fail(why, "a stream's name has no end");
            return true;
        }
        case kSoundNodeAssignment:
            if (!ChildHolds(span, reinterpret_cast<const SoundAssignmentData*>(data)->child))
                return Fail(why, "an assignment's child lies outside its definition");
            return true;
        case kSoundNodeEnvelope: return CheckEnvelopes(span, *reinterpret_cast<const SoundEnvelopeData*>(data), why);
        case kSoundNodeRandom: {
            const auto& d = *reinterpret_cast<const SoundRandomData*>(data);
            if (!ListHolds(span, d.values.Offset(), d.count, sizeof(SoundValue)))
                return Fail(why, "a random choice's values lie outside its definition");
            // Weights are tested only when there is one per value. With 4 values and 3 weights the
            // value passes with its weights unchecked, so a reader must compare the counts before
            // using them.
            if (d.weightCount == d.count && !ListHolds(span, d.weights.Offset(), d.weightCount, 4))
                return Fail(why, "a random choice's weights lie outside its definition");
            return true;
        }
        case kSoundNodeMaterialList: {
            const auto& d = *reinterpret_cast<const SoundMaterialListData*>(data);
            // The entries have no slot of their own but follow the 8-byte head: 3 entries take the
            // bytes from at + 8 to at + 31.
            if (!ListHolds(span, at + sizeof d, d.count, sizeof(SoundMaterialEntry)))
                return Fail(why, "a material list's entries lie outside its definition");
            return true;
        }
        case kSoundNodeSwitch: {
            const auto& d = *reinterpret_cast<const SoundSwitchData*>(data);
            if (!ListHolds(span, at + sizeof d, d.count, sizeof(SoundSwitchEntry)))
                return Fail(why, "a switch's entries lie outside its definition");
            return true;
        }
        case kSoundNodeReaction: return CheckRules(span, *reinterpret_cast<const SoundReactionData*>(data), why);
        case kSoundNodeSequence: {
            const auto& d = *reinterpret_cast<const SoundSequenceData*>(data);
            if (!ListHolds(span, d.values.Offset(), d.count, sizeof(SoundValue)))
                return Fail(why, "a sequence's values lie outside its definition");
            return true;
        }
        case kSoundNodeOverlap: {
            const auto& d = *reinterpret_cast<const SoundOverlapData*>(data);
            if (!ListHolds(span, d.values.Offset(), d.count, sizeof(SoundValue)))
                return Fail(why, "an overlap's values lie outside its definition");
            // The list's length is the child count, one 8-byte pair each; delaysPresent only says
            // whether there is a list.
            if (d.delaysPresent != 0 && !ListHolds(span, d.delays.Offset(), d.count, 8))
                return Fail(why, "an overlap's delays lie outside its definition");
            return true;
        }
        case kSoundNodeEffect: {
            const auto& d = *reinterpret_cast<const SoundEffectData*>(data);
            if (!ChildHolds(span, d.child)) return Fail(why, "an effect's child lies outside its definition");
            if (!SOUND_CheckEffectDefinition(d.effect, span))
                return Fail(why, "an effect's parameters lie outside its definition");
            return true;
        }
        // Time-in, reference, wave and oscillator data have no slots, so the size test above was
        // enough. A reference's target id is not looked up here.
        default: return true;
    }
}
