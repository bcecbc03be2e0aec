/*
 * The group records in the checked bank double as live state here. Nodes and fades are given
 * pointers into them, so a setter, a fade or a flag change writes the record itself and nothing
 * has to be copied back. The tree has to be built first: until then the table holds no info and a
 * count of 0, index lookups give null and the group functions do nothing. After that the step runs
 * the curve group and the fades each frame. The music and effects setters also keep a volume for
 * music voices beside the tree, and that part works even without one.
 */
#include "sound/sound_groups.h"

#include <cmath>

#include "sound/music.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"

namespace {
// Never destroyed, as the node registry it feeds.
VolumeGroupTable& s_table = *new VolumeGroupTable;
float s_musicVoiceVolume = 1.0f;
float s_effectsMusicVoiceVolume = 1.0f;
}  // namespace

VolumeGroupTable& SOUND_GetVolumeGroups() { return s_table; }

VolumeGroup* SOUND_GetGroup(int32_t index) {
    return index >= 0 && index < s_table.count ? &s_table.groups[static_cast<size_t>(index)] : nullptr;
}

void SOUND_DestroyGroupTree() {
    // Children first: a bus leaves its parent as it goes.
    for (auto it = s_table.groups.rbegin(); it != s_table.groups.rend(); ++it) {
        // Node B goes before node A because its parent values and own 3D block point into node A.
        it->nodeBOwn.reset();
        it->nodeA.reset();
    }
    // A fresh table also drops the record pointer and the count, so SOUND_GetGroup answers null
    // until the next build.
    s_table = VolumeGroupTable{};
}

void SOUND_BuildGroupTree(const SoundInfo* info) {
    // This comes before the null test, so a call with null simply takes the tree down.
    SOUND_DestroyGroupTree();
    if (info == nullptr) return;
    s_table.info = info;
    s_table.records = info->groups.Get();
    s_table.count = static_cast<int32_t>(info->groupCount);
    // Sized once, before any address is taken. The nodes keep pointers to own3D and fallback3D
    // inside these elements, so growing the vector later would leave them dangling.
    s_table.groups.resize(static_cast<size_t>(s_table.count));
    const int32_t musicNamed = info->indices->musicNamed;
    for (int32_t i = 0; i < s_table.count; ++i) {
        VolumeGroup& g = s_table.groups[static_cast<size_t>(i)];
        SoundGroupRecord& r = s_table.records[i];
        g.record = &r;
        g.own3D = Sound3DBlock::FromData(r.own3D);
        g.fallback3D = Sound3DBlock::FromData(r.fallback3D);
        g.volumeFade.value = &r.first.volume;
        // The target starts at the record's own volume, so value and target agree until a fade is
        // asked for.
        g.volumeFade.target = r.first.volume;
        g.pitchFade.value = &r.first.pitch;
        g.pitchFade.target = r.first.pitch;
        const char* name = i == musicNamed ? "music" : nullptr;
        g.nodeA = std::make_unique<SoundParams>();
        SoundParams& a = *g.nodeA;
        a.parentValues = &r.first;
        a.ownValues = &r.second;
        a.own3D = &g.own3D;
        a.fallback3D = &g.fallback3D;
        // Group 0 has no parent to combine with. Its node A also serves as node B, so its children
        // hang from it as they would from any other parent's node B.
        if (i == 0) {
            a.Recompute();
            a.bus.CreateChannelGroup(name);
            continue;
        }
        // The check made every parent an earlier group.
        SoundParams& parentB = *s_table.groups[static_cast<size_t>(r.parent)].NodeB();
        a.bus.SetParent(&parentB.bus);
        a.Recompute();
        a.bus.CreateChannelGroup(nullptr);
        g.nodeBOwn = std::make_unique<SoundParams>();
        SoundParams& b = *g.nodeBOwn;
        // The parent's values enter here and not in node A, which joins only the record's two
        // blocks. With volumes multiplying, a first block of 0.5 and a second of 0.8 give 0.4 in
        // node A, and a parent at 0.5 brings node B to 0.2.
        b.parentValues = &a.combined;
        b.ownValues = &parentB.combined;
        b.own3D = &a.resolved;
        b.fallback3D = &parentB.resolved;
        b.bus.SetParent(&parentB.bus);
        // Node A was recomputed above and the parent in an earlier pass, so both inputs are ready
        // by now.
        b.Recompute();
        b.bus.CreateChannelGroup(name);
    }
}

void SOUND_StepVolumeGroups(float dt) {
    const SoundInfo* info = s_table.info;
    if (info == nullptr) return;
    const SoundDefaultsBlock& d = *info->defaults.Get();
    // An index of -1 finds no group and skips the curve. The result goes to the second block,
    // which leaves the first block to the setters and fades.
    if (VolumeGroup* curve = SOUND_GetGroup(info->indices->curve)) {
        if (d.millibelCurve != 0) {
            const float v = SOUND_RampCurve(d.curveInputMillibel, -6400.0f, 0.0f, d.groupCurveShapeMillibel);
            // Maps v from 0..1 to -6400..0 hundredths of a decibel, then to an amplitude: 1 gives
            // 1.0, 0.5 gives about 0.025 and 0 gives about 0.0006, so the result never quite
            // reaches silence.
            curve->record->second.volume = std::pow(10.0f, (6400.0f * v - 6400.0f) / 2000.0f);
        } else {
            curve->record->second.volume = SOUND_RampCurve(d.curveInputLinear, 0.0f, 1.0f, d.groupCurveShapeLinear);
        }
    }
    for (VolumeGroup& g : s_table.groups) {
        g.volumeFade.Step(dt);
        g.pitchFade.Step(dt);
        const uint16_t* effect = g.record->effect.Get();
        // A definition whose first word is 0 counts as none. A bus that already carries effects is
        // left alone, and the flag keeps a later frame from adding the effect again.
        if (!g.effectAttached && effect != nullptr && *effect != 0 && g.NodeB()->bus.effects.empty()) {
            g.NodeB()->bus.AddEffect(effect);
            g.effectAttached = true;
        }
    }
}

void SOUND_ResetGroupValues() {
    const SoundInfo* info = s_table.info;
    if (info == nullptr) return;
    const SoundGroupIndexBlock& x = *info->indices.Get();
    for (int32_t i = 0; i < s_table.count; ++i) {
        VolumeGroup& g = s_table.groups[static_cast<size_t>(i)];
        g.volumeFade.Clear();
        g.pitchFade.Clear();
        // The groups behind the user's volume settings keep their values; only their fades were
        // cleared above.
        if (i == x.music || i == x.effects || i == x.voice) continue;
        // This wipes the flags too, so a pause or mute set on the group ends here. The fade
        // targets below are set to match the new values.
        g.record->first = SoundValues{};
        g.volumeFade.target = 1.0f;
        g.pitchFade.target = 0.0f;
    }
}

namespace {
void Fade(SoundFade& fade, float target, float seconds) {
    // A NaN or infinite argument is dropped before anything is stored, so a fade already running
    // carries on and the record never receives such a value.
    if (fade.value == nullptr || !std::isfinite(target) || !std::isfinite(seconds)) return;
    fade.target = target;
    fade.secondsLeft = seconds;
}
}  // namespace

void SOUND_FadeGroupVolumeBy(int32_t index, float delta, float seconds) {
    // The delta counts from the volume at this moment, not from the target of a running fade: at
    // 0.5 on the way to 1.0, a delta of 0.2 gives a target of 0.7.
    if (VolumeGroup* g = SOUND_GetGroup(index)) Fade(g->volumeFade, g->record->first.volume + delta, seconds);
}
void SOUND_FadeGroupVolumeTo(int32_t index, float value, float seconds) {
    if (VolumeGroup* g = SOUND_GetGroup(index)) Fade(g->volumeFade, value, seconds);
}
void SOUND_FadeGroupPitchBy(int32_t index, float delta, float seconds) {
    if (VolumeGroup* g = SOUND_GetGroup(index)) Fade(g->pitchFade, g->record->first.pitch + delta, seconds);
}
void SOUND_FadeGroupPitchTo(int32_t index, float value, float seconds) {
    if (VolumeGroup* g = SOUND_GetGroup(index)) Fade(g->pitchFade, value, seconds);
}

void SOUND_SetListGroupBits(uint32_t count, const int32_t* list, uint32_t bits, bool set) {
    for (uint32_t i = 0; list != nullptr && i < count; ++i) {
        // Entries of 0 or less are skipped, so a list cannot flag group 0. Entries past the last
        // group find null, which matters because the bank check lets them through.
        VolumeGroup* g = list[i] > 0 ? SOUND_GetGroup(list[i]) : nullptr;
        if (g == nullptr) continue;
        if (set) g->record->first.flags |= bits;
        else g->record->first.flags &= ~bits;
    }
}

bool SOUND_GroupUnderMusic(int32_t index) {
    const SoundInfo* info = s_table.info;
    if (info == nullptr) return false;
    const int32_t music = info->indices->music;
    // The parents only ever point to earlier groups, so the walk ends.
    for (int32_t i = index; i >= 0 && i < s_table.count;) {
        if (i == music) return true;
        // The test for the music group comes first, so group 0 still counts when it is the music
        // group itself. With parents -1, 0, 1 and music 1, index 2 steps to 1 and answers true,
        // while index 0 answers false.
        if (i == 0) return false;
        i = s_table.records[i].parent;
    }
    return false;
}

float SOUND_GetMusicVoiceVolume() { return s_musicVoiceVolume; }
float SOUND_GetEffectsMusicVoiceVolume() { return s_effectsMusicVoiceVolume; }

// ---- the volumes facing the user (0..128) ----

namespace {
VolumeGroup* NamedGroup(int32_t SoundGroupIndexBlock::*which) {
    const SoundInfo* info = s_table.info;
    if (info == nullptr) return nullptr;
    const int32_t index = info->indices.Get()->*which;
    // An index of 0 counts as no group, so a user level never acts on the root of the tree.
    return index >= 1 ? SOUND_GetGroup(index) : nullptr;
}
int GetLevel(int32_t SoundGroupIndexBlock::*which) {
    const VolumeGroup* g = NamedGroup(which);
    // Levels stored by SetLevel are multiples of 1/128 and come back exactly. A value in the
    // middle of a fade is cut down: 0.3 gives 38.4 and reads as 38.
    return g != nullptr ? static_cast<int>(g->record->first.volume * 128.0f) : 128;
}
float SetLevel(int32_t SoundGroupIndexBlock::*which, int level) {
    const float v = static_cast<float>(level < 0 ? 0 : level > 128 ? 128 : level) / 128.0f;
    if (VolumeGroup* g = NamedGroup(which)) {
        g->record->first.volume = v;
        // The target moves with the value, so the fade does not keep an older goal.
        g->volumeFade.target = v;
    }
    // The clamped level is returned even when no group was found, so the callers' music voice
    // volumes still follow the setting.
    return v;
}
}  // namespace

int SOUND_GetMusicVolume() { return GetLevel(&SoundGroupIndexBlock::music); }
int SOUND_GetSfxVolume() { return GetLevel(&SoundGroupIndexBlock::effects); }
int SOUND_GetVoiceVolume() { return GetLevel(&SoundGroupIndexBlock::voice); }

void SOUND_SetMusicVolume(int volume) {
    // Stored before the refresh, so that the getter already gives the new level while the slots
    // are refreshed.
    s_musicVoiceVolume = SetLevel(&SoundGroupIndexBlock::music, volume);
    MUSIC_RefreshSlotVolumes();
}
void SOUND_SetSfxVolume(int volume) {
    s_effectsMusicVoiceVolume = SetLevel(&SoundGroupIndexBlock::effects, volume);
    MUSIC_RefreshSlotVolumes();
}
void SOUND_SetVoiceVolume(int volume) { SetLevel(&SoundGroupIndexBlock::voice, volume); }
