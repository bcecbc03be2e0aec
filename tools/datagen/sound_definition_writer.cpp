/*
 * Assembles a sound definition as a tree of typed values in one byte buffer, children before
 * parents. A node method appends its data record, then a value that holds the node type and a
 * pointer to that record, and returns the value's offset for use as a child or as the root.
 * Pointers are kept as pairs of offsets in a fixup list, because the buffer moves as it grows.
 * Build comes last: it copies the root value to the front and emits the section. Offsets are
 * meaningful only within the builder that returned them.
 */
#include "datagen/sound_definition_writer.h"

#include <cstddef>
#include <cstring>


namespace datagen {

// Reserves the front of the buffer for the root value that Build fills in. As a result no appended
// block can start at offset 0, which lets Reaction, Overlap and Effect use 0 for "no block".
SoundDefinitionBuilder::SoundDefinitionBuilder() : m_bytes(sizeof(SoundValue), 0) {}

// Returns the offset after padding: 13 bytes held with align 4 gives 16. Null bytes append zeros,
// to be filled in later. The source must not lie inside m_bytes, since the insertion can
// reallocate it.
uint32_t SoundDefinitionBuilder::Append(const void* bytes, size_t size, uint32_t align) {
    while (m_bytes.size() % align != 0) m_bytes.push_back(0);
    const uint32_t at = static_cast<uint32_t>(m_bytes.size());
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p != nullptr) m_bytes.insert(m_bytes.end(), p, p + size);
    else m_bytes.resize(m_bytes.size() + size, 0);
    return at;
}

void SoundDefinitionBuilder::PutU32(uint32_t offset, uint32_t value) { PutWord(m_bytes, offset, value); }

void SoundDefinitionBuilder::Pointer(uint32_t patchOffset, uint32_t targetOffset) {
    m_pointers.push_back({patchOffset, targetOffset});
}

// The type goes at +0 and the pointer at +4. The pointer word stays zero in the bytes and exists
// only as a fixup; List and Build search for that fixup at +4.
uint32_t SoundDefinitionBuilder::Value(int32_t type, uint32_t dataOffset) {
    const uint32_t at = Append(nullptr, sizeof(SoundValue));
    PutU32(at, static_cast<uint32_t>(type));
    Pointer(at + 4, dataOffset);
    return at;
}

uint32_t SoundDefinitionBuilder::TimeIn(float seconds) { return Value(kSoundNodeTimeIn, Append(&seconds, 4)); }

uint32_t SoundDefinitionBuilder::Reference(int32_t definition) {
    return Value(kSoundNodeReference, Append(&definition, 4));
}

uint32_t SoundDefinitionBuilder::Wave(int32_t waveId, uint8_t priority, uint16_t restart) {
    const SoundWaveData d{waveId, priority, 0, restart};
    return Value(kSoundNodeWave, Append(&d, sizeof d));
}

uint32_t SoundDefinitionBuilder::Stream(const char* name, uint8_t mode, uint8_t distanceCull, int16_t priority) {
    // Stored with its terminator and no alignment; the next Append pads again for the record.
    const uint32_t text = Append(name, std::strlen(name) + 1, 1);
    SoundStreamData d{};
    d.mode = mode;
    d.distanceCull = distanceCull;
    d.priority = priority;
    const uint32_t at = Append(&d, sizeof d);
    Pointer(at + offsetof(SoundStreamData, name), text);
    return Value(kSoundNodeStream, at);
}

uint32_t SoundDefinitionBuilder::Assignment(uint32_t child, SoundAssignmentData data) {
    // Keeps an address from the running tool out of the stored bytes; the fixup below supplies the
    // reference.
    data.child = nullptr;
    const uint32_t at = Append(&data, sizeof data);
    Pointer(at + offsetof(SoundAssignmentData, child), child);
    return Value(kSoundNodeAssignment, at);
}

// Works in three passes, key lists, then records, then the envelope data, because the records must
// be contiguous and each needs the offset of its own key list.
uint32_t SoundDefinitionBuilder::EnvelopeOf(uint32_t child, const std::vector<Envelope>& envelopes) {
    std::vector<uint32_t> keyLists;
    for (const Envelope& e : envelopes) {
        // The third word is the key count, and the keys are appended right behind this head, so
        // nothing else may be appended in between.
        const int32_t head[3] = {-1, -1, static_cast<int32_t>(e.keys.size())};
        const uint32_t at = Append(head, sizeof head);
        for (const Key& k : e.keys) {
            const SoundEnvelopeKey key{k.time, k.value, k.flags};
            Append(&key, sizeof key);
        }
        keyLists.push_back(at);
    }
    const uint32_t records = Append(nullptr, envelopes.size() * sizeof(SoundEnvelopeRecord));
    for (size_t i = 0; i < envelopes.size(); ++i) {
        const uint32_t r = records + static_cast<uint32_t>(i * sizeof(SoundEnvelopeRecord));
        // The target takes the low half and hold starts at bit 16: target 3 with hold 1 gives
        // 0x00010003.
        PutU32(r, envelopes[i].target | static_cast<uint32_t>(envelopes[i].hold) << 16);
        Pointer(r + offsetof(SoundEnvelopeRecord, keys), keyLists[i]);
    }
    SoundEnvelopeData d{};
    d.count = static_cast<int32_t>(envelopes.size());
    const uint32_t at = Append(&d, sizeof d);
    Pointer(at + offsetof(SoundEnvelopeData, child), child);
    if (!envelopes.empty()) Pointer(at + offsetof(SoundEnvelopeData, records), records);
    return Value(kSoundNodeEnvelope, at);
}

// Gathers values into one contiguous array, since values built one by one have their data records
// between them. The originals stay in the buffer. An empty list returns an offset with nothing
// behind it, so callers add no pointer to it.
uint32_t SoundDefinitionBuilder::List(const std::vector<uint32_t>& values) {
    const uint32_t at = Append(nullptr, values.size() * sizeof(SoundValue));
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t to = at + static_cast<uint32_t>(i * sizeof(SoundValue));
        // Only the type word is copied; the pointer has to be repeated as a new fixup for the new
        // position.
        std::memcpy(m_bytes.data() + to, m_bytes.data() + values[i], 4);
        // Iterates over a copy because Pointer appends to m_pointers, which could invalidate the
        // iteration.
        for (const ResSectionSpec::Local& p : std::vector<ResSectionSpec::Local>(m_pointers))
            if (p.patchOffset == values[i] + 4) Pointer(to + 4, p.targetOffset);
    }
    return at;
}

uint32_t SoundDefinitionBuilder::Random(const std::vector<uint32_t>& values, int8_t mode, int32_t state,
                                        const std::vector<int32_t>& weights) {
    const uint32_t list = List(values);
    const uint32_t w = weights.empty() ? 0 : Append(weights.data(), weights.size() * 4);
    SoundRandomData d{};
    d.count = static_cast<int32_t>(values.size());
    d.mode = mode;
    d.state = state;
    d.weightCount = static_cast<int32_t>(weights.size());
    const uint32_t at = Append(&d, sizeof d);
    // An empty list or weight set gets no fixup, so its pointer slot stays zero beside a count of
    // zero.
    if (!values.empty()) Pointer(at + offsetof(SoundRandomData, values), list);
    if (!weights.empty()) Pointer(at + offsetof(SoundRandomData, weights), w);
    return Value(kSoundNodeRandom, at);
}

// The entries lie directly behind the head and name other definitions by id, so they need no
// fixups, unlike the values of List.
uint32_t SoundDefinitionBuilder::MaterialList(const std::vector<MaterialEntry>& entries) {
    const SoundMaterialListData head{0, static_cast<int32_t>(entries.size())};
    const uint32_t at = Append(&head, sizeof head);
    for (const MaterialEntry& e : entries) {
        const SoundMaterialEntry entry{e.definition, e.material, 0};
        Append(&entry, sizeof entry);
    }
    return Value(kSoundNodeMaterialList, at);
}

uint32_t SoundDefinitionBuilder::Switch(const std::vector<SwitchEntry>& entries) {
    const SoundSwitchData head{static_cast<int32_t>(entries.size())};
    const uint32_t at = Append(&head, sizeof head);
    for (const SwitchEntry& e : entries) {
        const SoundSwitchEntry entry{e.definition, e.key};
        Append(&entry, sizeof entry);
    }
    return Value(kSoundNodeSwitch, at);
}

uint32_t SoundDefinitionBuilder::Reaction(uint32_t child, uint8_t flags, const std::vector<Rule>& rules) {
    std::vector<uint32_t> curves;
    // Curves are appended before the rule table so that they cannot split it. A rule without
    // points records 0 and gets no pointer.
    for (const Rule& r : rules) curves.push_back(r.points.empty() ? 0 : Append(r.points.data(), r.points.size() * 4));
    const uint32_t table = Append(nullptr, rules.size() * sizeof(SoundReactionRule));
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule& r = rules[i];
        SoundReactionRule rule{};
        rule.word = r.word;
        rule.disabled = r.disabled;
        rule.inputMin = r.inputMin;
        rule.inputMax = r.inputMax;
        rule.outputLow = r.outputLow;
        rule.outputHigh = r.outputHigh;
        // Points are stored flat, two values each: six values make three points.
        rule.pointCount = static_cast<int32_t>(r.points.size() / 2);
        const uint32_t at = table + static_cast<uint32_t>(i * sizeof rule);
        std::memcpy(m_bytes.data() + at, &rule, sizeof rule);
        if (curves[i] != 0) Pointer(at + offsetof(SoundReactionRule, points), curves[i]);
    }
    SoundReactionData d{};
    d.flags = flags;
    // The count is one byte, so 255 rules are the limit.
    d.ruleCount = static_cast<uint8_t>(rules.size());
    const uint32_t at = Append(&d, sizeof d);
    Pointer(at + offsetof(SoundReactionData, child), child);
    if (!rules.empty()) Pointer(at + offsetof(SoundReactionData, rules), table);
    return Value(kSoundNodeReaction, at);
}

uint32_t SoundDefinitionBuilder::Sequence(const std::vector<uint32_t>& values, int16_t passes, uint8_t tailMode) {
    const uint32_t list = List(values);
    SoundSequenceData d{};
    d.count = static_cast<int32_t>(values.size());
    d.passes = passes;
    d.tailMode = tailMode;
    const uint32_t at = Append(&d, sizeof d);
    if (!values.empty()) Pointer(at + offsetof(SoundSequenceData, values), list);
    return Value(kSoundNodeSequence, at);
}

uint32_t SoundDefinitionBuilder::Overlap(const std::vector<uint32_t>& values, float duration, int32_t endCommand,
                                         const std::vector<float>& delays) {
    const uint32_t list = List(values);
    // The delays are copied flat; delaysPresent and the pointer are both set only when there are
    // some.
    const uint32_t pairs = delays.empty() ? 0 : Append(delays.data(), delays.size() * 4);
    SoundOverlapData d{};
    d.count = static_cast<int32_t>(values.size());
    d.duration = duration;
    d.endCommand = endCommand;
    d.delaysPresent = delays.empty() ? 0 : 1;
    const uint32_t at = Append(&d, sizeof d);
    if (!values.empty()) Pointer(at + offsetof(SoundOverlapData, values), list);
    if (pairs != 0) Pointer(at + offsetof(SoundOverlapData, delays), pairs);
    return Value(kSoundNodeOverlap, at);
}

uint32_t SoundDefinitionBuilder::Effect(uint32_t child, uint16_t kind, const std::vector<uint8_t>& block) {
    const uint32_t parameters = block.empty() ? 0 : Append(block.data(), block.size());
    SoundEffectData d{};
    d.effect.kind = kind;
    const uint32_t at = Append(&d, sizeof d);
    Pointer(at + offsetof(SoundEffectData, child), child);
    // The parameter pointer sits inside the embedded effect record, so the two offsets add up.
    if (parameters != 0) Pointer(at + offsetof(SoundEffectData, effect) + offsetof(SoundEffectDefinition, parameters),
                                 parameters);
    return Value(kSoundNodeEffect, at);
}

uint32_t SoundDefinitionBuilder::Oscillator(float rate, float seconds, int32_t waveform) {
    const SoundOscillatorData d{rate, seconds, waveform};
    return Value(kSoundNodeOscillator, Append(&d, sizeof d));
}

// Works on a copy of the bytes and fixups, so the builder is left unchanged. The root must be an
// offset returned by a node method of this builder.
ResSectionSpec SoundDefinitionBuilder::Build(uint32_t id, uint32_t root, uint8_t subType) const {
    ResSectionSpec s;
    s.type = 7;
    s.subType = subType;
    s.id = id;
    s.data = m_bytes;
    while (s.data.size() % 16 != 0) s.data.push_back(0);
    std::memcpy(s.data.data(), m_bytes.data() + root, sizeof(SoundValue));
    s.table0 = m_pointers;
    // The copied root needs its own fixup: a root at 40 with the pair {44, 28} also gets {4, 28}.
    // Without it the front value would have a type but no data.
    for (const ResSectionSpec::Local& p : m_pointers)
        if (p.patchOffset == root + 4) s.table0.push_back({4, p.targetOffset});
    return s;
}

// Fields not set here stay zero, and Assignment fills in the child.
SoundAssignmentData NeutralAssignment() {
    SoundAssignmentData d{};
    d.volumeBase = 1.0f;
    d.send = 1.0f;
    d.value1 = d.value2 = d.value3 = d.value4 = d.value5 = -1.0f;
    return d;
}

std::vector<ResSectionSpec> DemoSoundDefinitions() {
    SoundDefinitionBuilder tone;
    // The inner calls run first, so each child exists before its parent refers to it. Each
    // definition has its own builder, as Build emits the whole buffer.
    const uint32_t toneRoot = tone.Assignment(tone.Sequence({tone.Wave(1)}, 2), NeutralAssignment());
    SoundDefinitionBuilder ping;
    const uint32_t pingRoot = ping.Assignment(ping.Wave(2), NeutralAssignment());
    SoundDefinitionBuilder speech;
    const uint32_t speechRoot = speech.Stream("demo_speech", 0, 0, 50);
    return {tone.Build(kDemoToneSoundId, toneRoot), speech.Build(kDemoSpeechSoundId, speechRoot),
            ping.Build(kDemoPingSoundId, pingRoot)};
}

ResSectionSpec BuildSilentSoundDefinition(uint32_t id, float seconds) {
    SoundDefinitionBuilder b;
    // TimeIn runs before the body of Build, so the value is already in the buffer when Build
    // copies it.
    return b.Build(id, b.TimeIn(seconds));
}

}  // namespace datagen
