/*
 * Drives an object's animation: it sizes the bone buffers for a model, makes the component with
 * its tracks, starts and steps animations, and answers queries about them. Section 0 of processor
 * 0 carries the object's main animation, and most calls reach it through null-tolerant helpers.
 * Bone buffers must exist before INSTANCE_CreateAnimComponent, which makes the processor the play
 * calls need. Starting an object animation clears the ended flag in the object's state, and
 * PHYSOBJ_AnimEndCallback sets it when told of the end, so state code can wait on that flag. An
 * instance with an animation graph is stepped through the graph instead of its sections.
 */
#include "objects/family/object_anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/event_list_format.h"
#include "anim/animation_data.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_set.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_state.h"

namespace {

constexpr uint32_t kObjectNoAnimation = 0x800;      // second object flag word
constexpr uint32_t kObjectNotMultiBone = 0x40000;   // second object flag word
constexpr uint32_t kInstanceRootOnly = 0x80000;     // first instance flag word: one matrix

// Without a definition block the flags read as 0, so such an instance counts as animated.
uint32_t SecondObjectFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags2 : 0;
}

bool NotAnimated(const Instance* instance) { return (SecondObjectFlags(instance) & kObjectNoAnimation) != 0; }

// Null if the instance or its component is missing; the functions below lean on this instead of
// testing each link themselves.
AnimProcessor* Processor0(Instance* instance) {
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

AnimSection* SectionOf(Instance* instance, int32_t section) {
    AnimProcessor* p = Processor0(instance);
    return p != nullptr ? p->GetSection(section) : nullptr;
}

// The animation an index of the object's animation list names (null: not
// loaded, or no such entry).
const AnimationData* ObjectAnim(const Instance* instance, int32_t index) {
    return OBJECT_GetAnim(INSTANCE_GetDefinition(instance), index);
}

// The result is above zero even for an animation that is not loaded or has no frame time, so
// callers may divide by it.
float FrameDuration(const Instance* instance, int32_t index) {
    const AnimationData* data = ObjectAnim(instance, index);
    return data != nullptr && data->frameTime > 0 ? static_cast<float>(data->frameTime) : kObjectAnimTimeScale;
}

// Undone by PHYSOBJ_AnimEndCallback when the new animation ends. An instance without object state
// is left alone.
void ClearEnded(Instance* instance) {
    if (ObjState* state = OBJSTATE_Get(instance)) state->flags &= ~kObjStateAnimEnded;
}

// The index is checked against the definition's count before the table is read; a listed model can
// still come back null.
const ObjectModelHeader* ModelRecord(const Instance* instance, int32_t modelIndex) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || modelIndex < 0 || modelIndex >= def->modelCount || def->models.IsNull()) return nullptr;
    return def->models.Get()[modelIndex].Get();
}

}  // namespace

// The instance itself must not be null here; only a missing component or an empty one is
// tolerated.
AnimSection* OBJANIM_FirstSection(Instance* instance) {
    if (instance->anim == nullptr || instance->anim->processorCount <= 0) return nullptr;
    return instance->anim->processors[0].GetSection(0);
}

AnimComponent* INSTANCE_CreateAnimComponent(Instance* instance, int32_t animSetIndex) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return nullptr;
    // The new component is made before the old one is destroyed, so a failed creation leaves the
    // instance with the animation it had.
    AnimComponent* component = AnimComponent::Create(1, instance);
    if (component == nullptr) return nullptr;
    if (instance->anim != nullptr) AnimComponent::Destroy(instance->anim);
    instance->anim = component;
    AnimProcessor& p = component->processors[0];
    p.modelIndex = animSetIndex;
    p.SetModel(instance->model);  // one track over every bone
    p.weight = 1.0f;
    // Comes after SetModel, which makes the track the callback is put on. The callback gets the
    // instance as a plain number.
    p.SetCallbackForAllTracks(&INSTANCE_AnimTrackCallback, reinterpret_cast<uintptr_t>(instance));
    // Gives the bones a valid pose before any animation has been applied.
    INSTANCE_BuildRestMatrices(instance);
    return component;
}

void INSTANCE_InitAnimTracks(Instance* instance, int32_t n) {
    AnimProcessor* p = Processor0(instance);
    if (p == nullptr) return;
    // New tracks cover every bone of the processor's skeleton.
    const auto bones = static_cast<uint8_t>(std::clamp(p->BoneCount(), 0, 255));
    // The condition does the work: tracks are added until there are n or AddTrack fails. Existing
    // tracks are not removed when there are already more.
    while (p->TrackCount() < n && p->AddTrack(0, bones) != nullptr) {
    }
    // Set after the loop so that the tracks just added get it too.
    p->SetCallbackForAllTracks(&INSTANCE_AnimTrackCallback, reinterpret_cast<uintptr_t>(instance));
}

void INSTANCE_SetModel(Instance* instance, int32_t modelIndex) {
    const ObjectModelHeader* model = instance != nullptr ? ModelRecord(instance, modelIndex) : nullptr;
    // An unknown index changes nothing; the instance keeps its present model and buffers.
    if (model == nullptr) return;
    // A model that lists no segments still gets one bone.
    const int32_t segments = std::max(model->segmentCount, 1);
    const bool animated = !NotAnimated(instance);
    // This only reports the content error; the model is set all the same.
    if (!animated && model->segmentCount > 1) {
        QEL_DPRINTF(g_dcInstance,
                    "CONTENT ERROR: Multibone objects are required to be animated. Please add at least 1 fragment to "
                    "object %s.\n",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?");
    }
    // The root sits in front of the buffers: they hold the segments, then the
    // model's blend matrices (objects without animation keep the segments).
    const ObjectModelBlendTable* blends = animated ? ObjectModel_GetBlendMatrices(model) : nullptr;
    // An animated model with 20 segments and 6 blend matrices needs 26 entries, the same model
    // without animation 20. Blend matrices beyond 255 get no room.
    const int32_t bones = segments + (blends != nullptr ? static_cast<int32_t>(std::min<uint32_t>(blends->count, 255)) : 0);
    const auto index = static_cast<uint8_t>(modelIndex);
    // First model of this instance: there are no buffers yet, so they are made and no processor
    // needs to be rebound.
    if (instance->boneBlock == nullptr) {
        INSTANCE_SetBoneCount(instance, bones);
        instance->modelIndex = instance->animModelIndex = index;
    } else if (index == instance->animModelIndex) {
        // The buffers already fit this model, so only the shown index changes and the running pose
        // is kept.
        instance->modelIndex = index;
    } else {
        instance->modelIndex = instance->animModelIndex = index;
        // Only a changed bone count brings new buffers, and only those need a rest pose and a
        // processor pointed at the model.
        if (INSTANCE_GetBoneCount(instance) != bones && INSTANCE_SetBoneCount(instance, bones)) {
            INSTANCE_BuildRestMatrices(instance);
            if (AnimProcessor* p = animated ? Processor0(instance) : nullptr) {
                // Rebound to the new model with section 0's callback kept; its
                // tracks go on with the current animation at once.
                p->modelIndex = modelIndex;
                p->model = instance->model;
            }
        }
    }
    instance->multiBone = model->segmentCount > 1 && !(SecondObjectFlags(instance) & kObjectNotMultiBone) ? 1 : 0;
}

// Writes the pose the model has without animation: the root from the instance's rotation, scale
// and position, then each segment placed from its parent.
void INSTANCE_BuildRestMatrices(Instance* instance) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return;
    // The flip exchanges the buffers, so the pointers are read after it; ones taken earlier could
    // name the wrong buffer.
    INSTANCE_FlipBoneBuffers(instance, 1);
    qel::Matrix4* current = instance->boneMatrices;
    qel::Matrix4* previous = instance->prevBoneMatrices;
    if (current == nullptr) return;
    qel::Matrix4& root = current[-1];
    // Saved because building the rotation writes into the same matrix; the old value is put back
    // once the position is in.
    const float w = root.m[3][3];
    qel::Matrix4BuildRotationZYX(root, instance->rotation);
    Matrix4ScaleRows(root, instance->scale);
    root.m[3][0] = instance->position.x;
    root.m[3][1] = instance->position.y;
    root.m[3][2] = instance->position.z;
    root.m[3][3] = w;
    const int32_t count = INSTANCE_GetBoneCount(instance);
    if (NotAnimated(instance) || (instance->flags & kInstanceRootOnly) || instance->model == nullptr) {
        // Both buffers now hold the same root, so PHYSOBJ_GetVelocity sees no movement from a
        // rebuild.
        if (previous != nullptr) previous[-1] = root;
        return;
    }
    // The smaller of the two counts keeps the loop inside the buffer when the model has more
    // segments than it holds.
    const int32_t segments = std::min(instance->model->segmentCount, count);
    for (int32_t s = 0; s < segments; ++s) {
        const ModelSegment& seg = instance->model->segments[s];
        // A parent counts only if it comes earlier, since only then is its matrix already built.
        // Segment 3 naming parent 5 hangs from the root at index -1 instead.
        const int32_t parent = seg.parent >= 0 && seg.parent < s ? seg.parent : -1;
        const qel::Matrix4& from = current[parent];
        qel::Matrix4& m = current[s];
        m = from;
        m.m[3][0] = from.m[3][0] + seg.localTranslation.x;
        m.m[3][1] = from.m[3][1] + seg.localTranslation.y;
        m.m[3][2] = from.m[3][2] + seg.localTranslation.z;
        m.m[3][3] = 1.0f;
    }
    // Copies the root as well, hence the start at -1, so no bone appears to have moved since the
    // frame before.
    if (previous != nullptr)
        for (int32_t s = -1; s < segments; ++s) previous[s] = current[s];
}

// Splits a step at the graph's own change points and returns how many parts it took. With step 50
// and changes due after 20 and then 100, it advances by 20, then by 30, and returns 2.
int32_t OBJANIM_StepGraph(float step, float (*timeToNext)(void*), void (*advance)(void*, float), void* graph) {
    int32_t steps = 0;
    // The cap ends the loop even if the graph keeps reporting 0 until its next change; time still
    // left over is then dropped.
    for (; steps < kObjectAnimGraphSubSteps; ++steps) {
        const float t = timeToNext(graph);
        if (step <= t) {
            advance(graph, step);
            return steps + 1;
        }
        advance(graph, t);
        step -= t;
    }
    return steps;
}

void INSTANCE_UpdateAnimation(Instance* instance) {
    if (instance == nullptr) return;
    const float frameTime = gGT.frameTime;
    if (instance->animGraph != nullptr) {
        // Sub-steps end where the graph next changes.
        auto next = [](void* g) { return static_cast<AnimGraphHolder*>(g)->RemainingTime(); };
        // The step is counted in scaled time so that it can be compared with RemainingTime, and
        // divided back here: a frame time of 2 reaches the graph as 2 in total.
        auto advance = [](void* g, float s) { static_cast<AnimGraphHolder*>(g)->Update(s / kObjectAnimTimeScale); };
        OBJANIM_StepGraph(frameTime * kObjectAnimTimeScale, next, advance, instance->animGraph);
        return;
    }
    AnimComponent* anim = instance->anim;
    if (anim == nullptr) return;
    for (int32_t i = 0; i < anim->processorCount; ++i) {
        AnimProcessor& p = anim->processors[i];
        qel::ScratchStack_Alloc(kObjectAnimScratchBytes);
        p.AdvanceLayerWeight(frameTime);
        for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s) p.AdvanceSection(s, frameTime * kObjectAnimTimeScale);
        // Released before the check below, so that leaving early does not keep the scratch block
        // taken.
        qel::ScratchStack_Free(kObjectAnimScratchBytes);
        // A section's callback may have torn the component down.
        if (instance->anim != anim) return;
    }
}

void INSTANCE_UpdateAnimationIfAnimated(Instance* instance) {
    if (instance == nullptr || instance->object == nullptr || NotAnimated(instance)) return;
    INSTANCE_UpdateAnimation(instance);
}

void INSTANCE_PlayObjectAnim(Instance* instance, int32_t index) {
    if (instance == nullptr) return;
    // Having no animation to play counts as one that has ended, so a state waiting for the end
    // moves on instead of hanging.
    if (index == kObjectAnimNone) {
        if (ObjState* state = OBJSTATE_Get(instance)) state->flags |= kObjStateAnimEnded;
        return;
    }
    INSTANCE_PlayAnim(instance, 0, index, 0, 0);
    INSTANCE_SetAnimPlayMode(instance, 0, kAnimPlayModeRun);
    // Cleared last, so an end noted for the previous animation is not taken for the end of this
    // one.
    ClearEnded(instance);
}

// Returns 0 when there is nothing to start, and unlike INSTANCE_PlayObjectAnim then leaves the
// ended flag as it was. The restart mode sets the section to run from 0 to its full length.
int32_t INSTANCE_PlayObjectAnimOnce(Instance* instance, int32_t index) {
    if (instance == nullptr || index == kObjectAnimNone) return 0;
    INSTANCE_PlayAnim(instance, 0, index, 0, 0);
    INSTANCE_SetAnimPlayMode(instance, 0, kAnimPlayModeRestart);
    ClearEnded(instance);
    return 1;
}

void INSTANCE_PlayObjectAnimRow(Instance* instance, int32_t row, float timeOffset, float startFrame, int32_t playMode) {
    AnimSection* section = SectionOf(instance, 0);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // The section test also proves that processor 0 exists, which the unchecked call to it below
    // relies on.
    if (section == nullptr || def == nullptr || row < 0 || row >= def->animCount) return;
    // The row's play-request block stops before the row starts.
    section->playFlags &= static_cast<uint16_t>(~kAnimSectionRequestBlock);
    INSTANCE_PlayAnim(instance, 0, row, static_cast<int32_t>(timeOffset * kObjectAnimTimeScale), 0);
    // Frames become section time through the row's own frame duration: frame 3 at a duration of
    // 100 is time 300.
    Processor0(instance)->SetSectionTime(0, startFrame * FrameDuration(instance, row));
    INSTANCE_SetAnimPlayMode(instance, 0, playMode);
    section->playFlags &= static_cast<uint16_t>(~kAnimSectionRowPlay);
}

void INSTANCE_PlayAnimRequest(const InstancePlayObjectAnimData* request) {
    if (request == nullptr || request->instance == nullptr || NotAnimated(request->instance)) return;
    Instance* instance = request->instance;
    // A request that names no source takes the entry from the instance itself.
    const Instance* source = request->source != nullptr ? request->source : instance;
    if (!INSTANCE_PlayAnimFromObject(instance, source, request->entry, static_cast<float>(request->start), 1.0f,
                                     request->mode))
        return;
    // Reached only when the animation started, so a refused request does not change the speed of
    // what is playing. The rate is set on the processor, not on a single section.
    if (AnimProcessor* p = Processor0(instance)) p->SetPlaybackRate(request->rate);
}

AnimSection* INSTANCE_SetAnimPlayMode(Instance* instance, int32_t index, int32_t mode) {
    AnimSection* section = SectionOf(instance, index);
    if (section == nullptr) return nullptr;
    switch (mode) {
    case kAnimPlayModeHold:
        // Hold leaves the restart flag untouched; only the run mode clears both.
        section->playFlags |= kAnimSectionHold;
        break;
    case kAnimPlayModeRun:
        section->playFlags &= static_cast<uint16_t>(~(kAnimSectionHold | kAnimSectionRestart));
        break;
    // Any value other than hold and run lands here. The finished mark has to go along with the
    // time, or the section would still count as done.
    default: {
        // Restart: from 0 to the end of what plays (frame count x frame duration).
        section->playFlags &= static_cast<uint16_t>(~kAnimSectionHold);
        section->playFlags |= kAnimSectionRestart;
        section->currentTime = 0.0f;
        section->flags &= ~kAnimSectionFinished;
        section->endTime = Processor0(instance)->GetSectionLength(index);
        break;
    }
    }
    // The track of the same index remembers the mode too; a section without such a track still
    // changes.
    if (AnimTrack* track = Processor0(instance)->GetTrack(index)) track->playMode = mode;
    return section;
}

void INSTANCE_ApplyAnimPlayType(Instance* instance, int32_t playType) {
    // Types 1 and 3 both run and 2 holds; any other value, 0 and negatives included, restarts.
    const int32_t mode = playType == 1 || playType == 3 ? kAnimPlayModeRun
                         : playType == 2                ? kAnimPlayModeHold
                                                        : kAnimPlayModeRestart;
    INSTANCE_SetAnimPlayMode(instance, 0, mode);
}

void INSTANCE_SetAnimTrackFrameRange(Instance* instance, int32_t index, int32_t first, int32_t last) {
    AnimSection* section = SectionOf(instance, index);
    if (section == nullptr) return;
    section->firstFrame = first;
    // Both ends belong to the range: 10 to 19 is 10 frames. The order is not checked, so first
    // must not be above last.
    section->frameCount = last - first + 1;
}

// Replaces the callback of one track, but returns the section of the same index; null means there
// was no such track and nothing was stored.
AnimSection* INSTANCE_SetAnimTrackCallback(Instance* instance, int32_t index, AnimTrackCallback callback,
                                           uintptr_t data) {
    AnimProcessor* p = Processor0(instance);
    AnimTrack* track = p != nullptr ? p->GetTrack(index) : nullptr;
    if (track == nullptr) return nullptr;
    track->callback = callback;
    track->callbackData = data;
    return p->GetSection(index);
}

// Packs the section index above the low 16 bits and the animation below: section 1 playing
// animation 0x25 gives 0x10025, and with nothing playing 0x1FFFF.
uint32_t INSTANCE_GetCurrentAnim(Instance* instance, int32_t index) {
    const AnimSection* section = SectionOf(instance, index);
    const uint32_t anim = section != nullptr && section->animIndex >= 0 ? static_cast<uint32_t>(section->animIndex) & 0xFFFF
                                                                         : 0xFFFFu;
    return static_cast<uint32_t>(index) << 16 | anim;
}

int32_t INSTANCE_GetAnimFrameCount(Instance* instance, int32_t index) {
    const AnimSection* section = SectionOf(instance, index);
    const AnimationData* data = section != nullptr ? ObjectAnim(instance, section->animIndex) : nullptr;
    // The key count of the whole animation, whatever range INSTANCE_SetAnimTrackFrameRange has set
    // on the section.
    return data != nullptr ? data->keyCount : 0;
}

int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t index) {
    const AnimSection* section = SectionOf(instance, index);
    // -1 says that nothing is playing, which a caller can tell from frame 0.
    if (section == nullptr || section->animIndex < 0) return -1;
    const float frame = section->currentTime / FrameDuration(instance, section->animIndex);
    // Drops the fraction: time 250 at a duration of 100 is frame 2. The bounds turn negative,
    // not-a-number and oversized values into 0, as converting those to an integer is not defined
    // or makes no sense as a frame.
    return frame > 0.0f && frame < 2.0e9f ? static_cast<int32_t>(frame) : 0;
}

void PHYSOBJ_AnimEndCallback(AnimProcessor* processor, int32_t section, const void*, int32_t, int32_t kind,
                             intptr_t code, intptr_t payload, uintptr_t) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    if (instance == nullptr) return;
    if (kind == kAnimCallbackEnded) {
        // The end is only noted in the object's state and is not forwarded.
        if (ObjState* state = OBJSTATE_Get(instance)) state->flags |= kObjStateAnimEnded;
        return;
    }
    if (kind == kAnimCallbackEvent && (code & 0xF) == 2) {
        uint16_t op[2] = {0, 0};
        // Copied out instead of read through a cast pointer, since the payload need not be aligned
        // for 16-bit access.
        if (payload != 0) std::memcpy(op, reinterpret_cast<const void*>(payload), sizeof op);
        if (payload != 0 && op[0] == kObjectEventReattach) {
            // Read before detaching, so the same parent is still at hand for the new attachment.
            // The second word of the payload is passed on as a signed number. The event counts as
            // handled even without a parent.
            Instance* parent = instance->attachment.parentInstance;
            if (parent != nullptr) {
                INSTANCE_Detach(&instance->attachment);
                INSTANCE_AttachTo(&instance->attachment, parent, 0, static_cast<int16_t>(op[1]), 0, -1);
            }
            return;
        }
        // Bits 8 to 15 are cleared before the event is passed on: 0x51232 goes out as 0x50032.
        code &= ~static_cast<intptr_t>(0xFF00);
    }
    INSTANCE_ForwardTrackEvent(instance, processor, section, kind, code, payload);
}

// Blends element by element and does not make the axes unit length again, so two far-apart
// rotations give shortened rows in between. t is not clamped. The fourth column is set to 0, 0, 0,
// 1 whatever the inputs hold. out may be a or b, as each element depends only on its own place.
void Matrix4Lerp(const qel::Matrix4& a, const qel::Matrix4& b, qel::Matrix4& out, float t) {
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 3; ++c) out.m[r][c] = (1.0f - t) * a.m[r][c] + t * b.m[r][c];
        out.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

// Turns v by the first three rows of m, leaving out m's translation, and adds w times the result
// to out's position. It accumulates, so out needs a starting value before the first of several
// weighted calls.
void Matrix4AddWeightedOffset(qel::Matrix4& out, const qel::Matrix4& m, const qel::Vector3& v, float w) {
    for (int32_t c = 0; c < 3; ++c) out.m[3][c] += w * (v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c]);
}

bool INSTANCE_SetModelParam(Instance* instance, int32_t slot, const qel::Vector4& value) {
    // A null instance gives false before its model set is touched.
    return instance != nullptr && InstanceModelSet::SetParameter(instance->modelSet, slot, value);
}
