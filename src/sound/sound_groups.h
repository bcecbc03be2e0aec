// The volume groups: the tree of parameter nodes built from the sound info's
// group records, the user-facing volumes (0..128), group fades, pauses and
// mutes. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/sound_info.h"
#include "sound/sound_params.h"

// The running part of a group record.
struct VolumeGroup {
    SoundGroupRecord* record = nullptr;
    Sound3DBlock own3D;
    Sound3DBlock fallback3D;
    std::unique_ptr<SoundParams> nodeA;
    std::unique_ptr<SoundParams> nodeBOwn;   // null for group 0, whose node B is its node A
    SoundFade volumeFade;
    SoundFade pitchFade;
    bool effectAttached = false;

    SoundParams* NodeB() const { return nodeBOwn ? nodeBOwn.get() : nodeA.get(); }
};

struct VolumeGroupTable {
    const SoundInfo* info = nullptr;
    SoundGroupRecord* records = nullptr;
    int32_t count = 0;
    std::vector<VolumeGroup> groups;
};
VolumeGroupTable& SOUND_GetVolumeGroups();

// Builds the tree from a checked sound info (any tree before is taken down).
// With the mixer up every bus gets a channel group: "music" for the group the
// index block's musicNamed entry names, the others unnamed.
void SOUND_BuildGroupTree(const SoundInfo* info);
void SOUND_DestroyGroupTree();
// Null outside 0 .. count - 1.
VolumeGroup* SOUND_GetGroup(int32_t index);

// The per-frame step of the groups: the curve group's volume, every group's
// fades, and each group's effect attached to its node B bus once.
void SOUND_StepVolumeGroups(float dt);
// Every fade cleared; every group but the music, effects and voice groups back
// to volume 1, pitch 0, factors 1 and flags 0.
void SOUND_ResetGroupValues();

// Group fades by index (an index naming no group does nothing): by a delta or
// to a value, over `seconds`.
void SOUND_FadeGroupVolumeBy(int32_t index, float delta, float seconds);
void SOUND_FadeGroupVolumeTo(int32_t index, float value, float seconds);
void SOUND_FadeGroupPitchBy(int32_t index, float delta, float seconds);
void SOUND_FadeGroupPitchTo(int32_t index, float value, float seconds);

// Sets (or clears) `bits` in the first block of every group of a list.
void SOUND_SetListGroupBits(uint32_t count, const int32_t* list, uint32_t bits, bool set);
// Whether `index` lies in the subtree of `music` (walking the parents; -1 is
// outside; index 0 counts only when the music group is 0).
bool SOUND_GroupUnderMusic(int32_t index);

// The volumes music voices take: the music setter's and the effects setter's.
float SOUND_GetMusicVoiceVolume();
float SOUND_GetEffectsMusicVoiceVolume();
