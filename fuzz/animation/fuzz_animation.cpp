// Feeds arbitrary bytes to the animation section as one animation: start,
// data, end. A record the checks pass is then sampled at times across and
// past its length, its root read and a track advanced over it; a record they
// refuse must load as not loaded. Nothing may read outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_section.h"
#include "anim/pose_evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static AnimationSection section;
    static bool ready = false;
    if (!ready) {
        InitResolveSections("");
        ready = true;
    }
    // The section id is the one the record names, so the id check passes and
    // the record checks decide.
    int16_t id = 1;
    if (size >= 0x32) std::memcpy(&id, data + 0x30, 2);
    if (id < 1) id = 1;
    bool skip = false;
    const int32_t slot = section.StartResource(static_cast<uint32_t>(id), 0, static_cast<uint32_t>(size), &skip);
    if (slot < 0 || skip) __builtin_trap();
    section.HandleResourceData(slot, data, static_cast<uint32_t>(size), 0);
    section.HandleResourceEnd(slot, ResSectionRecord{});
    if (const AnimationData* anim = AnimationTable::GetData(slot)) {
        static AnimLocalPose pose[kPoseBufferBones];
        static AnimProcessor processor;
        AnimTrack* track = processor.GetTrack(0);
        track->flags = 0;
        track->SetAnimation(anim, 0, 0.0f, nullptr, AnimEventList{});
        track->boneCount = static_cast<uint8_t>(kPoseBufferBones);
        const float length = anim->Duration();
        const float times[] = {-5.0f, 0.0f, 1.0f, length * 0.5f, length - 1.0f, length, length + 250.0f};
        for (float t : times) {
            int32_t key;
            float u;
            AnimKeyAtTime(anim, t, key, u);
            track->SamplePose(pose, nullptr, key, u, 1.0f, 0.0f, true, false, false, nullptr, false);
            track->SamplePose(pose, nullptr, key, u, 0.5f, 0.5f, false, true, true, nullptr, true);
            qel::Quat q;
            qel::Vector3 p;
            SampleRootTrack(anim, t, q, p);
            SampleRootTranslation(anim, t);
        }
        track->flags |= kAnimTrackLoop;
        track->SetAnimation(anim, 0, 0.0f, nullptr, AnimEventList{});
        for (int i = 0; i < 4; ++i) {
            track->pendingTime = length * 0.4f + 1.0f;
            track->AdvanceTime();
        }
        track->SetAnimation(nullptr, 0, 0.0f, nullptr, AnimEventList{});
    }
    section.ReleaseResource(slot);
    return 0;
}
