/*
 * Proves a bank sound once, so that the code using it can follow its references and index its
 * groups without bounds tests of its own. The checks run from the outside in: a table's place is
 * tested before its contents are read, and the first failure ends the check with null and a text.
 * The switch-key lookup relies on this, as it scans the table by the count stored in it.
 */
#include "sound/sound_info.h"

#include <cstring>

#include "data/res/section_span.h"
#include "sound/sound_definition.h"

const SoundInfo* SoundInfo_Check(const void* bank, uint32_t size, std::string* why) {
    auto fail = [why](const char* text) -> const SoundInfo* {
        if (why) *why = text;
        return nullptr;
    };
    // The record word itself must fit, so a bank shorter than 32 bytes is refused before it is
    // read.
    if (bank == nullptr || size < kSoundInfoBankRecordOffset + 4) return fail("no sound info record");
    const SectionSpan span(bank, size);
    qel::Ref32<SoundInfo> ref;
    std::memcpy(&ref, static_cast<const uint8_t*>(bank) + kSoundInfoBankRecordOffset, 4);
    if (ref.IsNull() || !span.Holds(ref.Offset(), 1, sizeof(SoundInfo), 4)) return fail("sound info outside the bank");
    const SoundInfo* info = ref.Get();
    if (!span.Holds(info->globalSounds.Offset(), info->globalSoundCount, 4, 4))
        return fail("global sound table outside the bank");
    if (info->groupCount == 0 || info->groups.IsNull() ||
        !span.Holds(info->groups.Offset(), info->groupCount, sizeof(SoundGroupRecord), 4))
        return fail("group records outside the bank");
    const struct {
        uint32_t count;
        qel::Ref32<int32_t> list;
    } lists[] = {{info->fallCount, info->fallGroups}, {info->deathCount, info->deathGroups},
                 {info->pausableCount, info->pausableGroups}};
    for (const auto& l : lists)
        if (!span.Holds(l.list.Offset(), l.count, 4, 4)) return fail("group list outside the bank");
    if (info->indices.IsNull() || !span.Holds(info->indices.Offset(), 1, sizeof(SoundGroupIndexBlock), 4) ||
        info->lfeLevel.IsNull() || !span.Holds(info->lfeLevel.Offset(), 1, 4, 4) || info->defaults.IsNull() ||
        !span.Holds(info->defaults.Offset(), 1, sizeof(SoundDefaultsBlock), 4) || info->reverb.IsNull() ||
        !span.Holds(info->reverb.Offset(), kSoundReverbParameterCount, 4, 4))
        return fail("sound info block outside the bank");
    const SoundGroupRecord* groups = info->groups.Get();
    const int32_t count = static_cast<int32_t>(info->groupCount);
    if (groups[0].parent != -1) return fail("group 0 has a parent");
    // A parent with a smaller index rules out cycles and lets the tree be built in one forward
    // pass. Parents -1, 0, 0, 2 pass; -1, 2, 1 fail at group 1, because 2 is not earlier than 1.
    for (int32_t i = 1; i < count; ++i)
        if (groups[i].parent < 0 || groups[i].parent >= i) return fail("a group's parent is not an earlier group");
    const SoundGroupIndexBlock& x = *info->indices.Get();
    for (int32_t index : {x.music, x.effects, x.voice, x.musicNamed, x.defaultGroup, x.cinematic})
        if (index < 0 || index >= count) return fail("the group-index block names no group");
    // The curve is tested apart from the others because -1 is allowed for it.
    if (x.curve < -1 || x.curve >= count) return fail("the curve group names no group");
    // An effect definition's kind must be readable, and a kind that makes a
    // unit needs its whole definition and parameter block.
    for (int32_t i = 0; i < count; ++i) {
        if (groups[i].effect.IsNull()) continue;
        if (!span.Holds(groups[i].effect.Offset(), 1, 2, 2)) return fail("a group's effect definition lies outside the bank");
        const uint16_t kind = *groups[i].effect.Get();
        if (kind == 0 || SOUND_EffectParameterBytes(kind) == 0) continue;
        if (!span.Holds(groups[i].effect.Offset(), 1, sizeof(SoundEffectDefinition), 4) ||
            !SOUND_CheckEffectDefinition(*reinterpret_cast<const SoundEffectDefinition*>(groups[i].effect.Get()), span))
            return fail("a group's effect parameters lie outside the bank");
    }
    if (!info->switchKeys.IsNull()) {
        // The order matters: the second test reads the count, so the first must have shown that
        // the count lies inside. A table of 3 keys needs 2 + 6 bytes.
        if (!span.Holds(info->switchKeys.Offset(), 1, 2, 2) ||
            !span.Holds(info->switchKeys.Offset() + 2, *info->switchKeys.Get(), 2, 2))
            return fail("the switch-key table lies outside the bank");
    }
    return info;
}

uint8_t SoundInfo_SwitchKey(const SoundInfo* info, int32_t objectId) {
    if (info == nullptr || info->switchKeys.IsNull()) return 0;
    const uint16_t* table = info->switchKeys.Get();
    // With the table 3, 40, 7, 9 the object 7 gets key 1. Object 40 gets 0, the same as an absent
    // object, and of duplicate ids the first wins.
    for (uint32_t i = 0; i < table[0]; ++i)
        if (table[1 + i] == objectId) return static_cast<uint8_t>(i);
    return 0;
}
