/*
 * Builds the sound info bank section, with the sound info record placed behind an empty object
 * definition, and the values the demo puts in it. BuildSoundInfoBankSection reserves the record
 * first, then adds the lists and blocks and links them to its fields by offset. DemoSoundInfo
 * fills the spec that the builder takes, using SoundGroup for its group records.
 */
#include "datagen/sound_info_writer.h"

#include <cstddef>

#include "datagen/object_writer.h"
#include "datagen/section_layout.h"
#include "platform/audio/sfx_reverb.h"

namespace datagen {

namespace {
// Sets the 3D values and the group to -1, which stands for unset; zero would be a real value, so
// clearing the record is not enough.
void Unset(Sound3DData& b) {
    for (float& v : b.values) v = -1.0f;
    b.group = -1;
    b.flags = 0;
    b.pad = 0;
}

// Writes the count even when it is zero, but adds an array and a reference only for a non-empty
// list. An empty list therefore leaves its reference slot as Reserve made it.
template <class T>
void List(SectionLayout& layout, uint32_t countAt, uint32_t refAt, const std::vector<T>& items) {
    layout.Put(countAt, static_cast<uint32_t>(items.size()));
    if (!items.empty()) layout.Ref(refAt, layout.AddArray(items));
}
}  // namespace

SoundGroupRecord SoundGroup(int32_t parent) {
    SoundGroupRecord g{};
    g.first = SoundValues{};
    g.second = SoundValues{};
    Unset(g.own3D);
    Unset(g.fallback3D);
    g.parent = parent;
    return g;
}

ResSectionSpec BuildSoundInfoBankSection(uint32_t id, const SoundInfoSpec& spec) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    // An offset rather than a pointer, so it still names the record after later additions to the
    // layout.
    const uint32_t info = layout.Reserve(sizeof(SoundInfo));
    layout.Ref(kSoundInfoBankRecordOffset, info);
    List(layout, info + offsetof(SoundInfo, globalSoundCount), info + offsetof(SoundInfo, globalSounds),
         spec.globalSounds);
    List(layout, info + offsetof(SoundInfo, groupCount), info + offsetof(SoundInfo, groups), spec.groups);
    List(layout, info + offsetof(SoundInfo, fallCount), info + offsetof(SoundInfo, fallGroups), spec.fallGroups);
    List(layout, info + offsetof(SoundInfo, deathCount), info + offsetof(SoundInfo, deathGroups), spec.deathGroups);
    List(layout, info + offsetof(SoundInfo, pausableCount), info + offsetof(SoundInfo, pausableGroups),
         spec.pausableGroups);
    layout.Ref(info + offsetof(SoundInfo, indices), layout.AddRecord(spec.indices));
    layout.Ref(info + offsetof(SoundInfo, lfeLevel), layout.AddRecord(spec.lfeLevel));
    layout.Ref(info + offsetof(SoundInfo, defaults), layout.AddRecord(spec.defaults));
    layout.Ref(info + offsetof(SoundInfo, reverb), layout.Add(spec.reverb, sizeof spec.reverb));
    // The table is 16-bit words led by its own count: objects {7, 9} become 2, 7, 9, six bytes in
    // all. The count must fit in 16 bits.
    if (!spec.switchKeyObjects.empty()) {
        std::vector<uint16_t> table{static_cast<uint16_t>(spec.switchKeyObjects.size())};
        table.insert(table.end(), spec.switchKeyObjects.begin(), spec.switchKeyObjects.end());
        layout.Ref(info + offsetof(SoundInfo, switchKeys), layout.Add(table.data(), table.size() * 2));
    }
    return layout.Section(11, id);
}

SoundInfoSpec DemoSoundInfo() {
    SoundInfoSpec s;
    // A group's number is its position here, and the lists and indices below use those numbers, so
    // a group inserted in the middle means renumbering them too.
    s.groups = {SoundGroup(-1), SoundGroup(0), SoundGroup(0), SoundGroup(0),
                SoundGroup(0),  SoundGroup(2), SoundGroup(2)};
    s.fallGroups = {2, 3, 6};
    s.deathGroups = {2, 3, 6};
    s.pausableGroups = {2, 3};
    s.indices = {1, 2, 3, 1, 2, 4, 0, 5};
    s.lfeLevel = 0.0f;
    SoundDefaultsBlock& d = s.defaults;
    d.maxDistance = 3000.0f;
    d.innerDistance = 100.0f;
    d.distanceShape = 0.0f;
    d.focusBlend = 0.0f;
    d.earBlend = 0.0f;
    d.rearLow = -1.0f;
    d.rearHigh = 0.0f;
    d.rearDistance = 500.0f;
    d.distanceScale = 1.0f;
    d.curveInputLinear = 1.0f;   // the curve group at full volume
    d.curveInputMillibel = 0.0f;
    d.millibelCurve = 0;
    d.positioningMode = 1;
    d.panLevel = 1.0f;
    for (int i = 0; i < kSoundReverbParameterCount; ++i) s.reverb[i] = qel::audio::kSfxReverbDefaults[i];
    return s;
}

}  // namespace datagen
