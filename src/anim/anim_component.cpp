/*
 * Looks after the lifetime and playback state of animation processors and the components that hold
 * them. A component allocates its processors in one block behind a small header; each processor
 * owns parallel arrays of tracks and weights, an expression evaluator made on demand, and an
 * optional alignment target. Programs run through start, update and stop entries, either native or
 * evaluated, and a failed start abandons the program. Sections keep their own clock and report
 * their end through a track's callback. Objects, animations and programs are looked up through one
 * shared set of instance hooks, so those must be installed before anything depends on them.
 */
#include "anim/anim_component.h"
#include "anim/anim_target.h"

#include <algorithm>
#include <new>

#include "anim/animation_data.h"
#include "anim/bone_controllers.h"
#include "anim/expr_evaluator.h"
#include "anim/pose_evaluator.h"
#include "core/memory/allocator.h"

namespace {
AnimInstanceHooks s_instanceHooks;

constexpr int32_t kMaxTracks = 255;   // the count is a byte

// Returns raw memory: the caller constructs elements that need it, and FreeTrackArrays destroys
// them by hand.
template <typename T>
T* AllocArray(int32_t n) {
    return static_cast<T*>(qel::GetDefaultAllocator()->Alloc(static_cast<size_t>(n) * sizeof(T), qel::kMemTagMisc));
}
}  // namespace

void ANIM_SetInstanceHooks(const AnimInstanceHooks& hooks) { s_instanceHooks = hooks; }
const AnimInstanceHooks& ANIM_GetInstanceHooks() { return s_instanceHooks; }

AnimProcessor::AnimProcessor() {
    alignmentTargetRotation = qel::kQuatIdentity;
    rootRotation = qel::kQuatIdentity;
    pendingRequest.Init(0, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 1, 1, -1, 0, 0, 255, -1, 0);
    // The track array does not exist until this call, so track 0 can be set up only after it. It
    // covers no bones until SetModel gives it a count.
    SetTrackCount(1);
    m_tracks[0].boneCount = 0;
    m_tracks[0].eventsEnabled = 1;
}

AnimProcessor::~AnimProcessor() {
    Release();
    pendingRequest.Release();
}

void AnimProcessor::FreeTrackArrays() {
    if (m_tracks != nullptr) {
        // Runs over the capacity, not the count, because every allocated slot was constructed even
        // if fewer tracks are in use.
        for (int32_t i = 0; i < m_trackCapacity; ++i) m_tracks[i].~AnimTrack();
        qel::GetDefaultAllocator()->Free(m_tracks);
    }
    if (weights != nullptr) qel::GetDefaultAllocator()->Free(weights);
    m_tracks = nullptr;
    weights = nullptr;
    m_trackCapacity = 0;
    m_trackCount = 0;
}

// Takes ownership of the target and deletes the one it replaces. Passing the current target again
// must return early, or the pointer just kept would be deleted.
void AnimProcessor::SetAnimTarget(qel::AnimTarget* target) {
    if (target == m_animTarget) return;
    qel::AnimTarget* old = m_animTarget;
    m_animTarget = target;
    delete old;
}

void AnimProcessor::Release() {
    SetAnimTarget(nullptr);
    // Must precede the deletion of the evaluator: a program's stop entry may run in it, and
    // GetExprEvaluator would otherwise create a new one that nothing here frees.
    StopProgram();
    delete m_evaluator;
    m_evaluator = nullptr;
    // Snapshots are reset while the track count still stands; FreeTrackArrays sets it to 0.
    for (int32_t i = 0; i < m_trackCount; ++i) ResetSnapshot(i);
    FreeTransitionChain();
    // Controllers come from a pool every processor shares: a processor that
    // goes without returning them would shrink it for good.
    BoneControllerFreeList(activeControllers);
    BoneControllerFreeList(inactiveControllers);
    FreeTrackArrays();
    pendingRequest.Release();
}

// Wipes the whole track, including its callback, animation and flags, and gives it weight 1. Three
// fresh tracks therefore weigh 1, 1 and 1 until something computes their blend.
void AnimProcessor::InitTrack(int32_t i) {
    AnimTrack& t = m_tracks[i];
    t = AnimTrack{};
    t.previousTime = -1.0f;
    t.timedCallbacks = nullptr;
    t.processor = this;
    t.rate = 1.0f;
    t.trackIndex = static_cast<uint8_t>(i);
    weights[i] = 1.0f;
}

// Resets every track in use, even when the count stays the same; just the snapshot flag of track 0
// survives. Capacity does not shrink: going from 4 tracks to 2 and then to 3 reuses the same
// arrays.
void AnimProcessor::SetTrackCount(int32_t n) {
    n = std::clamp(n, 0, kMaxTracks);
    // Read before the arrays may be freed, since the flag lives in the track about to be wiped.
    const bool snapshot = m_trackCount > 0 && (m_tracks[0].flags & kAnimTrackHoldsSnapshot) != 0;
    if (m_trackCapacity < n) {
        FreeTrackArrays();
        m_tracks = AllocArray<AnimTrack>(n);
        weights = AllocArray<float>(n);
        for (int32_t i = 0; i < n; ++i) ::new (&m_tracks[i]) AnimTrack();
        m_trackCapacity = n;
    }
    m_trackCount = n;
    for (int32_t i = 0; i < n; ++i) InitTrack(i);
    if (snapshot && n > 0) m_tracks[0].flags |= kAnimTrackHoldsSnapshot;
}

// Unlike SetTrackCount, this keeps the existing tracks and their weights. Growth is by one slot
// and moves the arrays, so earlier track pointers, including ones returned from here, do not
// outlast a later call that grows.
AnimTrack* AnimProcessor::AddTrack(uint8_t firstBone, uint8_t boneCount) {
    if (m_trackCount >= kMaxTracks) return nullptr;
    if (m_trackCount == m_trackCapacity) {
        const int32_t capacity = m_trackCapacity + 1;
        AnimTrack* tracks = AllocArray<AnimTrack>(capacity);
        float* newWeights = AllocArray<float>(capacity);
        for (int32_t i = 0; i < capacity; ++i) ::new (&tracks[i]) AnimTrack();
        for (int32_t i = 0; i < m_trackCount; ++i) {
            tracks[i] = m_tracks[i];
            newWeights[i] = weights[i];
        }
        // FreeTrackArrays zeroes the count, so it is saved here and put back once the new arrays
        // are in place.
        const int32_t count = m_trackCount;
        FreeTrackArrays();
        m_tracks = tracks;
        weights = newWeights;
        m_trackCapacity = capacity;
        m_trackCount = count;
    }
    const int32_t i = m_trackCount++;
    InitTrack(i);
    m_tracks[i].firstBone = firstBone;
    m_tracks[i].boneCount = boneCount;
    return &m_tracks[i];
}

const Model* AnimProcessor::SetModel(const Model* newModel) {
    // Taken before the model is replaced, to compare the old bone count with the new.
    const int32_t oldBones = BoneCount();
    const bool hadModel = model != nullptr;
    const Model* before = model;
    model = newModel;
    // A snapshot is tied to the number of bones: switching from 40 to 60 drops them, while another
    // model with 40 keeps them. This runs before SetTrackCount so that all the old tracks are
    // covered.
    if (hadModel && before != newModel && BoneCount() != oldBones)
        for (int32_t i = 0; i < m_trackCount; ++i) ResetSnapshot(i);
    SetTrackCount(1);
    // The track's bone count is a byte, so a model with 300 bones is entered as 255.
    m_tracks[0].boneCount = static_cast<uint8_t>(std::min(BoneCount(), 255));
    return model;
}

void AnimProcessor::HoldAllTracks() {
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].flags |= kAnimTrackHold;
}

void AnimProcessor::ReleaseAllTracks() {
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].flags &= static_cast<uint16_t>(~kAnimTrackHold);
}

// Skips tracks without an animation, whereas SetTime moves them all.
void AnimProcessor::SetAllTrackValue40(float time) {
    for (int32_t i = 0; i < m_trackCount; ++i)
        if (m_tracks[i].animation != nullptr) m_tracks[i].SetTime(time);
}

// Places each track at the same fraction of its own animation: 0.5 puts durations of 1000 and 600
// at 500 and 300. Hold and loop are cleared as well, and an empty track goes to 0.
int32_t AnimProcessor::SetTracksTime(float fraction) {
    for (int32_t i = 0; i < m_trackCount; ++i) {
        AnimTrack& t = m_tracks[i];
        t.flags &= static_cast<uint16_t>(~(kAnimTrackHold | kAnimTrackLoop));
        t.SetTime(t.animation != nullptr ? fraction * t.animation->Duration() : 0.0f);
    }
    return m_trackCount;
}

void AnimProcessor::ClearTrackBit0() {
    for (int32_t i = 0; i < m_trackCount; ++i)
        if (m_tracks[i].animation != nullptr) m_tracks[i].flags &= static_cast<uint16_t>(~kAnimTrackHold);
}

void AnimProcessor::ClearPendingTime() {
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].pendingTime = 0.0f;
}

// A start of 1 leaves just the first weight standing; a negative start clears them all.
void AnimProcessor::ClearWeightsFrom(int32_t i) {
    for (int32_t k = std::max(i, 0); k < m_trackCount; ++k) weights[k] = 0.0f;
}

// Sections read the stored rate when they advance, but tracks receive it only here. InitTrack sets
// a track back to 1, so call this after the track count is settled.
int32_t AnimProcessor::SetPlaybackRate(float rate) {
    m_playbackRate = rate;
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].rate = rate;
    return m_trackCount;
}

int32_t AnimProcessor::SetTime(float time) {
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].SetTime(time);
    return m_trackCount;
}

// Reaches just the tracks in use now, and a later SetTrackCount wipes the callback again.
int32_t AnimProcessor::SetCallbackForAllTracks(AnimTrackCallback callback, uintptr_t data) {
    for (int32_t i = 0; i < m_trackCount; ++i) {
        m_tracks[i].callback = callback;
        m_tracks[i].callbackData = data;
    }
    return m_trackCount;
}

// Mirrored is the exclusive or of requested and taken: with both set, or neither, the result is
// unmirrored. The two results are derived, so this must be called again after either input flag
// changes.
void AnimProcessor::RecomputeMirrorFlags() {
    flags &= ~(kAnimProcessorMirrorTaken | kAnimProcessorMirrored);
    if (flags & kAnimProcessorUseMarkerB) flags |= kAnimProcessorMirrorTaken;
    const bool requested = (flags & kAnimProcessorRequestMirror) != 0;
    const bool taken = (flags & kAnimProcessorMirrorTaken) != 0;
    if (requested != taken) flags |= kAnimProcessorMirrored;
}

namespace {
AnimNativeProgram* s_nativePrograms[kAnimNativePrograms] = {};
}  // namespace

// The table keeps a bare pointer and does not own the program, which must stay alive while
// registered. An index out of range is ignored, and registering null empties the slot.
void ANIM_RegisterNativeProgram(int32_t index, AnimNativeProgram* program) {
    if (index >= 0 && index < kAnimNativePrograms) s_nativePrograms[index] = program;
}

ExprEvaluator* AnimProcessor::GetExprEvaluator() {
    if (m_evaluator == nullptr) m_evaluator = new ExprEvaluator(this);
    return m_evaluator;
}

// Having no program counts as success. False means the program could not be found or its evaluated
// call failed, which makes StartProgram abandon it.
bool AnimProcessor::RunProgramEntry(int32_t entry) {
    if (programIndex == -1) return true;
    if (programIsNative) {
        // StartProgram masks the index to 16 bits, so only the upper bound needs a test here.
        AnimNativeProgram* program = programIndex < kAnimNativePrograms ? s_nativePrograms[programIndex] : nullptr;
        if (program == nullptr) return false;
        if (entry == kAnimProgramStart) program->Start(*this);
        if (entry == kAnimProgramUpdate) program->Update(*this);
        if (entry == kAnimProgramStop) program->Stop(*this);
        return true;
    }
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const AnimProgramHeader* header =
        hooks.getObjectProgram != nullptr ? hooks.getObjectProgram(instance, animationObject, programIndex) : nullptr;
    ExprEvaluator* evaluator = GetExprEvaluator();
    if (header == nullptr) {
        evaluator->Fail("no such program in the object's table");
        return false;
    }
    return evaluator->Call(header, entry);
}

int32_t AnimProcessor::StartProgram(int32_t id) {
    programId = id;
    programResult = 0;
    // The upper 16 bits of the id tell native programs from evaluated ones, and the lower 16 are
    // the index within that kind, so an id ending in 0x0005 has index 5.
    programIsNative = (static_cast<uint32_t>(id) & 0xFFFF0000u) == static_cast<uint32_t>(kAnimNativeProgramFirst);
    programIndex = id & 0xFFFF;
    GetExprEvaluator();
    if (!RunProgramEntry(kAnimProgramStart)) AbandonProgram();
    return programResult;
}

// Forgets the program without running its stop entry; StopProgram runs that first and then comes
// here.
void AnimProcessor::AbandonProgram() {
    programIndex = -1;
    programId = -1;
    programIsNative = false;
    StopQueue();
}

int32_t AnimProcessor::RunProgram(int32_t id, bool mirror, const void* object) {
    // The old program stops before the object and mirror change, so its stop entry still sees the
    // values it ran with.
    StopProgram();
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    // An object passed in wins, then the instance's own, and failing both the previous object is
    // kept.
    animationObject = object != nullptr ? object
                                        : (hooks.instanceObject != nullptr && instance != nullptr
                                               ? hooks.instanceObject(instance)
                                               : animationObject);
    programMirror = mirror;
    StartProgram(id);
    // The new id is drawn after the start entry has run, so during the start the processor still
    // carries the previous request's id.
    previousRequestId = requestId;
    requestId = ANIM_NextRequestId();
    return requestId;
}

void AnimProcessor::StopProgram() {
    if (programIndex != -1) RunProgramEntry(kAnimProgramStop);
    AbandonProgram();
}

const AnimationData* AnimProcessor::GetCurrentAnimData() const {
    const AnimTrack* t = GetTrack(currentTrack);
    return t != nullptr ? t->animation : nullptr;
}

float AnimProcessor::GetCurrentAnimTime() const {
    const AnimTrack* t = GetTrack(currentTrack);
    return t != nullptr ? t->time : 0.0f;
}

float AnimProcessor::GetCurrentAnimDuration() const {
    const AnimationData* a = GetCurrentAnimData();
    if (a == nullptr || a->frameTime == 0) return 0.0f;
    const int64_t f = a->frameTime;
    const int64_t k = a->keyCount;
    // Integer division gives frame time times key count as long as there are no more keys than the
    // frame time: 30 and 30 give 929 / 30 = 30, hence 900. Beyond that it rounds higher: 30 and 31
    // give 960 / 30 = 32, hence 960.
    return static_cast<float>(f * ((k * (f + 1) - 1) / f));
}

float AnimProcessor::GetCurrentAnimSpeed() const {
    const AnimationData* a = GetCurrentAnimData();
    if (a == nullptr) return 0.0f;
    const float span = static_cast<float>(a->frameTime) * static_cast<float>(a->keyCount);
    // The root's y at the end is negated, so travel towards negative y counts as positive speed.
    const float y = -SampleRootTranslation(a, span).y;
    if (!(GetCurrentAnimDuration() > 0.0f) || !(span > 0.0f)) return y;
    // Distance per 100 time units: 3 units of travel over a span of 2000 give 0.15. Without a
    // usable duration the plain distance is returned above.
    return y * 100.0f / span;
}

bool AnimProcessor::IsTransitionActive() const {
    const AnimTrack* track = GetTrack(currentTrack);
    return track != nullptr && (track->flags & kAnimTrackHoldsSnapshot) != 0 && transition.chain != nullptr;
}

// Mode 2 is translation alone, 1 rotation alone and 3 both. The setters overwrite each other
// rather than combine: a rotation target set after this one clears the translation, so use
// SetTranslationRotationTarget for both.
void AnimProcessor::SetTranslationTarget(const qel::Vector3& position, float time) {
    alignmentTargetTranslation = position;
    alignmentTargetRotation = qel::kQuatIdentity;
    alignmentTargetTime = time;
    alignmentMode = 2;
}

void AnimProcessor::SetTranslationTargetOverAnim(const qel::Vector3& position) {
    const AnimTrack* t = GetTrack(0);
    const AnimationData* a = t != nullptr ? t->animation : nullptr;
    SetTranslationTarget(position, a != nullptr ? a->Duration() : 0.0f);
}

void AnimProcessor::SetRotationTargetOverAnim(const qel::Quat& rotation) {
    const AnimTrack* t = GetTrack(0);
    const AnimationData* a = t != nullptr ? t->animation : nullptr;
    alignmentTargetRotation = rotation;
    alignmentTargetTranslation = qel::Vector3();
    alignmentTargetTime = a != nullptr ? a->Duration() : 0.0f;
    alignmentMode = 1;
}

void AnimProcessor::SetTranslationRotationTarget(const qel::Quat& rotation, const qel::Vector3& position,
                                                 float time) {
    alignmentTargetRotation = rotation;
    alignmentTargetTranslation = position;
    alignmentTargetTime = time;
    alignmentMode = 3;
}

void AnimProcessor::SetAlignTargetAtAnimEnd(const qel::Quat& rotation, const qel::Vector3& position) {
    const AnimTrack* t = GetTrack(0);
    const AnimationData* a = t != nullptr ? t->animation : nullptr;
    SetTranslationRotationTarget(rotation, position, a != nullptr ? a->Duration() : 0.0f);
}

// The matrix supplies just the rotation; the position comes from `target`, whose w is dropped. The
// time is that of the current track's animation, while the setters ending in OverAnim use track 0.
void AnimProcessor::SetAlignTarget(const qel::Vector4& target, const qel::Matrix4& matrix) {
    const AnimationData* a = GetCurrentAnimData();
    qel::Quat rotation;
    qel::QuatFromMatrix4(rotation, matrix);
    SetTranslationRotationTarget(rotation, qel::Vector3(target.x, target.y, target.z), a != nullptr ? a->Duration() : 0.0f);
}

void AnimProcessor::StartAnimRequest(int32_t section, int32_t animIndex, int32_t param1, int32_t param2) {
    AnimSection* s = GetSection(section);
    if (s == nullptr) return;
    s->playState = 1;
    s->holdBits = 0;
    s->currentTime = 0.0f;
    s->flags &= ~kAnimSectionFinished;
    s->playFlags &= static_cast<uint16_t>(~kAnimSectionHold);
    // An end time of 0 makes AdvanceSection use the animation's own length.
    s->endTime = 0.0f;
    s->animIndex = animIndex;
    s->param1 = param1;
    s->param2 = param2;
    if (section == 0 && m_trackCount > 0) m_tracks[0].animIndex = animIndex;
}

// These bits are separate from kAnimSectionHold in `playFlags`, which is the one AdvanceSection
// tests. StartAnimRequest clears both.
void AnimProcessor::HoldAllSections() {
    for (AnimSection& section : m_sections) section.holdBits = 0xFFFFFFFFu;
}

// Returns 0 when any link is absent: the section, its animation index, an object, the hook or the
// data. With no explicit end time, AdvanceSection then finishes the section on its first forward
// step.
float AnimProcessor::GetSectionLength(int32_t section) const {
    if (section < 0 || section >= kSectionCount || m_sections[section].animIndex < 0) return 0.0f;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const void* object = animationObject;
    if (object == nullptr && instance != nullptr && hooks.instanceObject != nullptr) object = hooks.instanceObject(instance);
    if (object == nullptr || hooks.getObjectAnim == nullptr) return 0.0f;
    const AnimationData* data = hooks.getObjectAnim(object, static_cast<uint16_t>(m_sections[section].animIndex));
    return data != nullptr ? data->Duration() : 0.0f;
}

void AnimProcessor::AdvanceSection(int32_t section, float step) {
    AnimSection* s = GetSection(section);
    if (s == nullptr || s->playState == 0 || (s->playFlags & kAnimSectionHold)) return;
    // At rate 2, a step of 40 takes 950 to 1030; with an end of 1000 the time is cut to 1000 and
    // the section finishes.
    s->currentTime += step * m_playbackRate;
    const float end = s->endTime > 0.0f ? s->endTime : GetSectionLength(section);
    if (s->currentTime < end) return;
    s->currentTime = end;
    // The hold makes later calls return early, so the end is reported once per start. The callback
    // comes last, when the section's state is final, so it can start the next request without
    // having it overwritten here.
    s->playFlags |= kAnimSectionHold;
    s->flags |= kAnimSectionFinished;
    AnimTrack& track = m_tracks[section];
    track.processor = this;
    if (track.callback != nullptr)
        track.callback(this, requestId, nullptr, section, kAnimCallbackEnded, static_cast<intptr_t>(end), 0,
                       track.callbackData);
}

// Negative times become 0. A finished section stays held, since the hold flag is not cleared.
void AnimProcessor::SetSectionTime(int32_t section, float time) {
    if (AnimSection* s = GetSection(section)) s->currentTime = time > 0.0f ? time : 0.0f;
}

namespace {
// While no query is installed, new components count as not networked.
bool (*s_networkLoggedOn)() = nullptr;
}  // namespace

void ANIM_SetNetworkLoggedOnQuery(bool (*query)()) { s_networkLoggedOn = query; }

AnimComponent* AnimComponent::Init(AnimComponent* component, Instance* owner, int32_t count,
                                   qel::Allocator* allocator) {
    if (component == nullptr) return nullptr;
    if (count < 1) count = 1;
    if (count > kMaxProcessors) count = kMaxProcessors;
    if (allocator == nullptr) allocator = qel::GetDefaultAllocator();
    component->self = component;
    component->word1 = 0;
    component->poseTime = 0.0f;
    component->blendParameter = 1.0f;
    component->word3 = 0;
    component->owner = owner;
    component->modelData = nullptr;
    component->arrayAllocator = allocator;
    static_assert(kArrayHeaderBytes % alignof(AnimProcessor) == 0);
    void* block = allocator->Alloc(kArrayHeaderBytes + static_cast<size_t>(count) * sizeof(AnimProcessor),
                                   qel::kMemTagMisc);
    // The component is still returned when the array cannot be had, so callers have to check
    // `processors` rather than the return value.
    if (block == nullptr) {
        // Callers walk the count: with no array there must be nothing to walk.
        component->processors = nullptr;
        component->processorCount = 0;
        return component;
    }
    *static_cast<int32_t*>(block) = count;
    // The processors begin a fixed number of bytes into the block, behind the count. Release steps
    // back by the same amount to find the address to free, so the two must stay in step.
    auto* array = reinterpret_cast<AnimProcessor*>(static_cast<unsigned char*>(block) + kArrayHeaderBytes);
    const bool networked = s_networkLoggedOn != nullptr && s_networkLoggedOn();
    for (int32_t i = 0; i < count; ++i) {
        AnimProcessor* p = ::new (&array[i]) AnimProcessor();
        p->instance = owner;
        p->component = component;
        // Decided once, when the component is set up; a later log-on does not number existing
        // processors.
        if (networked) p->networkIndex = static_cast<uint8_t>(i);
    }
    component->processors = array;
    component->processorCount = count;
    return component;
}

void AnimComponent::AdvanceAll(float units) {
    if (processors == nullptr) return;
    for (int32_t i = 0; i < processorCount; ++i) processors[i].Advance(units / 100.0f);
}

// Frees what the component holds but not the component, and leaves it empty, so a second call
// finds nothing to free. The array goes back to the allocator it came from, while the side buffer
// belongs to the default one.
void AnimComponent::Release(AnimComponent* component) {
    if (component == nullptr) return;
    if (component->processors != nullptr) {
        for (int32_t i = component->processorCount - 1; i >= 0; --i) component->processors[i].~AnimProcessor();
        qel::Allocator* allocator =
            component->arrayAllocator != nullptr ? component->arrayAllocator : qel::GetDefaultAllocator();
        allocator->Free(reinterpret_cast<unsigned char*>(component->processors) - kArrayHeaderBytes);
    }
    if (component->sideBuffer != nullptr) qel::GetDefaultAllocator()->Free(component->sideBuffer);
    component->sideBuffer = nullptr;
    component->processors = nullptr;
    component->processorCount = 0;
}

AnimComponent* AnimComponent::Create(int32_t count, Instance* owner) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(AnimComponent), qel::kMemTagMisc);
    return Init(::new (block) AnimComponent(), owner, count);
}

// Counterpart of Create, for components allocated there. One placed in other memory and set up
// with Init needs Release instead, because this also returns the component's own block to the
// default allocator.
void AnimComponent::Destroy(AnimComponent* component) {
    if (component == nullptr) return;
    Release(component);
    component->~AnimComponent();
    qel::GetDefaultAllocator()->Free(component);
}

// Affects the current track only, and InitTrack wipes the flag, so set it after the tracks have
// been set up.
void AnimProcessor::SetTrackBit3() {
    if (AnimTrack* track = GetTrack(currentTrack)) track->flags |= kAnimTrackDiscardRootTranslation;
}

void AnimProcessor::ClearTrackBit3() {
    if (AnimTrack* track = GetTrack(currentTrack)) track->flags &= static_cast<uint16_t>(~kAnimTrackDiscardRootTranslation);
}
