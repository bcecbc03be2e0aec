/*
 * Implements the script value types for an animated instance and for an animation, with their
 * native functions. Starting a member binds it to its owner's instance by id, and later calls
 * resolve that id again, so a vanished instance makes them do nothing or give a default. Playing
 * an animation starts it on the instance's first processor and adds a thread that reports the end
 * to scripts. Latent calls return a sequence that watches the same finished bit.
 */
#include "instance/values/animated_value.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "instance/record/instance.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/record/instance_pool.h"
#include "instance/values/value_owner.h"
#include "script/native_args.h"
#include "script/script_caller.h"
#include "script/script_dispatcher.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::ArgF;
using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultF;
using qel::ScriptObject;

namespace {

// Compared with the start of the object's name; a match makes the animation go out through the
// broadcast hook as well.
constexpr char kNetworkedAnimationPrefix[] = "fx_trig_spiderglyph";
// The script's percent to a playback rate; the factor is the double nearest
// the single-precision 0.01.
constexpr double kPercentToRate = 0.009999999776482582;

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// Null when the instance, its animation state or the processor is absent; the callers below test
// just this one result.
AnimProcessor* ProcessorOf(Instance* instance) {
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

// Section 0's finished bit clear.
bool IsPlaying(Instance* instance) {
    AnimProcessor* processor = ProcessorOf(instance);
    const AnimSection* section = processor != nullptr ? processor->GetSection(0) : nullptr;
    // A missing processor or section counts as not playing, so waits on it end instead of hanging.
    return section != nullptr && (section->flags & kAnimSectionFinished) == 0;
}

Instance* OwnerInstance(const qel::GCHandle& owner) {
    // dynamic_cast of a null pointer gives null, so an empty handle and an owner of another class
    // both end as no instance.
    auto* object = dynamic_cast<qel::NsInstance*>(static_cast<ScriptObject*>(owner.Get()));
    return object != nullptr ? object->m_instance : nullptr;
}

uint32_t RequestWord(const AnimRequestRecord& request) {
    uint32_t word = 0;
    // Takes the first four bytes of the request as they lie in memory; the layout of
    // AnimationDescriptor's request therefore decides what is broadcast.
    std::memcpy(&word, &request, sizeof word);
    return word;
}

}  // namespace

// --- threads and sequences ---------------------------------------------------

NtAnimatedThread::NtAnimatedThread(ScriptObject* owner, const NtAnimation& animation) {
    m_owner.Assign(owner);
    // The thread needs its own copy, since the script's value may change or go before the
    // animation ends. It comes from the default allocator because Update passes its arena offset
    // to scripts.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(NtAnimation), qel::kMemTagMisc);
    m_animation = new (block) NtAnimation(animation);
}

// From here on the offset given to the finish events no longer names an animation.
NtAnimatedThread::~NtAnimatedThread() { qel::GetDefaultAllocator()->Free(m_animation); }

// Turns false once the end was reported or the owner has no instance any more; in the second case
// no finish event is sent.
bool NtAnimatedThread::IsAlive() const { return m_running && OwnerInstance(m_owner) != nullptr; }

void NtAnimatedThread::Update(float) {
    if (!IsAlive()) return;
    if (IsPlaying(OwnerInstance(m_owner))) return;
    // Cleared before any script runs, so the events go out once even if a handler leads back here.
    m_running = false;
    // Not null here: IsAlive has just found an instance through the same handle.
    auto* owner = static_cast<ScriptObject*>(m_owner.Get());
    // The owner's own event may end the owner: keep it for the dispatchers.
    qel::GCRoot hold(owner);
    const uint32_t animation = qel::ArenaOffsetOf(m_animation);
    // The owner hears of the end first, then the dispatchers; both get the same offset.
    qel::ScriptCaller(owner).CallAnimationFinished(animation);
    if (qel::ScriptDispatcherManager* manager = qel::GetDispatcherManager())
        manager->BroadcastAnimationFinished(owner, animation);
}

// Resolves the id at each check, so the wait also ends when the instance is destroyed.
bool NtAnimatedSequence::IsRunning() const {
    return m_running && IsPlaying(VALUE_InstanceFromId(m_instanceId));
}

// Plays the animation on the value's instance, then sets up the finish report, then broadcasts if
// the object's name asks for it. Each call adds a thread of its own, also when an earlier one is
// still waiting.
void NtAnimated_PlayAnimation(NtAnimated* value, const NtAnimation* animation) {
    Instance* instance = value != nullptr ? VALUE_InstanceFromId(value->instanceId) : nullptr;
    const AnimationDescriptor* descriptor = animation != nullptr ? animation->descriptor.Get() : nullptr;
    // A value built without compiled data names nothing to play.
    if (instance == nullptr || descriptor == nullptr) return;
    void* objectData = STREAM_GetLoadedObjectData(descriptor->objectId);
    // Without a processor nothing is played, but the thread below is still added; its first update
    // then finds nothing playing and reports the end.
    if (AnimProcessor* processor = ProcessorOf(instance)) processor->PlayAnimRequest(&descriptor->request, objectData, false);
    if (qel::ScriptManager* manager = GetScriptManager()) {
        auto* thread = new NtAnimatedThread(static_cast<ScriptObject*>(value->owner.Get()), *animation);
        // Holds the thread across AddThread; after Release it lives on by the references others
        // have taken.
        thread->AddRef();
        manager->AddThread(thread);
        thread->Release();
    }
    const char* name = instance->object != nullptr ? instance->object->name : nullptr;
    // sizeof counts the terminating zero, so 1 is taken off to compare the prefix alone.
    if (name == nullptr || std::strncmp(name, kNetworkedAnimationPrefix, sizeof kNetworkedAnimationPrefix - 1) != 0)
        return;
    // The hook may be unset. An object whose data is not loaded is broadcast as -1 in place of its
    // id.
    if (const auto broadcast = INSTANCE_GetGameHooks().broadcastAnimation)
        broadcast(instance, RequestWord(descriptor->request), 0, objectData != nullptr ? descriptor->objectId : -1);
}

namespace {

// --- animated ----------------------------------------------------------------

NtAnimated* Self(ScriptObject* self) { return reinterpret_cast<NtAnimated*>(self); }
// Null for a null value and for one whose instance is gone, so natives can pass the result
// straight to ProcessorOf.
Instance* Bound(ScriptObject* self) {
    const NtAnimated* value = Self(self);
    return value != nullptr ? VALUE_InstanceFromId(value->instanceId) : nullptr;
}

// Latent calls name no object: the compiled row passes the value as the first
// argument. A direct call gives the value as self and only the animation.
qel::ScriptSequence* PlayAndWait(ScriptObject* self, int32_t argc, const uint32_t* args) {
    // With two arguments, args[0] is the value and args[1] the animation; with one, self is the
    // value and args[0] the animation.
    const bool valueFirst = argc >= 2;
    NtAnimated* value = valueFirst ? ArgRef<NtAnimated>(argc, args, 0) : Self(self);
    const auto* animation = ArgRef<const NtAnimation>(argc, args, valueFirst ? 1 : 0);
    if (value == nullptr || animation == nullptr) return nullptr;
    NtAnimated_PlayAnimation(value, animation);
    // Returned even if nothing could be started; the sequence then is not running at its first
    // check and the script goes on.
    return new NtAnimatedSequence(value->instanceId);
}
void PlayAnimation(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const auto* animation = ArgRef<const NtAnimation>(argc, args, 0)) NtAnimated_PlayAnimation(Self(self), animation);
}
void Hold(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (AnimProcessor* processor = ProcessorOf(Bound(self))) processor->HoldAllSections();
}
qel::ScriptSequence* WaitForAnimation(ScriptObject* self, int32_t argc, const uint32_t* args) {
    const NtAnimated* value = argc >= 1 ? ArgRef<const NtAnimated>(argc, args, 0) : Self(self);
    // A missing value gives id 0, the unbound id, so the wait has nothing to watch.
    return new NtAnimatedSequence(value != nullptr ? value->instanceId : 0);
}
void GetAnimTime(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const AnimProcessor* processor = ProcessorOf(Bound(self));
    ResultF(result, processor != nullptr ? processor->GetCurrentAnimTime() : 0.0f);
}
void SetAnimFrame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    AnimProcessor* processor = ProcessorOf(Bound(self));
    if (processor == nullptr) return;
    // In 64 bits: a large frame must not wrap round to a small or negative time.
    const int64_t time = int64_t{ArgI(argc, args, 0)} * 100 - 100;
    // Frame 5 becomes time 400 and frame 1 becomes 0. Frame 1 and anything lower leave the
    // sections as they are.
    if (time <= 0) return;
    // Sections are set together so that they stay at the same time.
    for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s)
        processor->SetSectionTime(s, static_cast<float>(time));
}
void SetRate(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtAnimated* value = Self(self);
    if (value == nullptr) return;
    // 50 percent becomes a rate of about 0.5. The value keeps the rate even when there is no
    // processor to tell.
    value->rate = static_cast<float>(static_cast<double>(ArgF(argc, args, 0)) * kPercentToRate);
    if (AnimProcessor* processor = ProcessorOf(Bound(self))) processor->SetPlaybackRate(value->rate);
}
void IsBound(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // A null argument returns before the result is written, so the caller's result word stays as
    // it was.
    if (ArgRef<const void>(argc, args, 0) == nullptr) return;
    ResultB(result, Bound(self) != nullptr);
}
// Native 8 of animated and 0 of animation: the second words of both values,
// set and equal (the instance of an animated value, an animation's descriptor).
void SecondWordEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<const uint32_t>(argc, args, 0);
    if (other == nullptr) return;
    // Relies on both value types keeping the compared field in their second 32-bit word; moving a
    // field in either breaks this. Two unset values compare unequal, because 0 is ruled out first.
    const auto* words = reinterpret_cast<const uint32_t*>(self);
    ResultB(result, words != nullptr && words[1] != 0 && words[1] == other[1]);
}

// Tells the script system how to build, copy, destroy and bind an animated value in raw memory,
// and which natives it has.
class NtAnimated_ScriptType : public qel::NativeValueType<NtAnimated> {
public:
    using NativeValueType::NativeValueType;
    const Rows& Natives() const override {
        // Built at the first call and then shared, so each native is registered once. The first
        // number of a row is the native's index in the type and must stay with its function.
        static const Rows rows = [] {
            Rows r;
            r.emplace_back(0, qel::RegisterNativeFunction(PlayAndWait));
            r.emplace_back(1, qel::RegisterNativeFunction(PlayAnimation));
            r.emplace_back(2, qel::RegisterNativeFunction(Hold));
            r.emplace_back(3, qel::RegisterNativeFunction(WaitForAnimation));
            r.emplace_back(4, qel::RegisterNativeFunction(GetAnimTime));
            r.emplace_back(5, qel::RegisterNativeFunction(SetAnimFrame));
            r.emplace_back(6, qel::RegisterNativeFunction(SetRate));
            r.emplace_back(7, qel::RegisterNativeFunction(IsBound));
            r.emplace_back(8, qel::RegisterNativeFunction(SecondWordEquals));
            return r;
        }();
        return rows;
    }
    // The source is ignored: a new value is unbound, at rate 1, until StartMember or a copy fills
    // it.
    void ConstructValue(void* address, const void*) override { new (address) NtAnimated{{}, 0, 1.0f}; }
    void DestructValue(void* address) override { static_cast<NtAnimated*>(address)->~NtAnimated(); }
    void CopyValue(void* destination, const void* source) override {
        // With no source the destination keeps what it had.
        if (source == nullptr || destination == source) return;
        auto* to = static_cast<NtAnimated*>(destination);
        const auto* from = static_cast<const NtAnimated*>(source);
        // The copy is bound to the source's owner and instance, not to whatever object contains
        // the copy.
        to->owner = from->owner;
        to->instanceId = from->instanceId;
        to->rate = from->rate;
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtAnimated*>(address);
        bool instanceOwner = false;
        Instance* instance = VALUE_StartOwnerInstance(owner, "Animated", &instanceOwner);
        // An owner of the wrong script type leaves the value untouched.
        if (!instanceOwner) return;
        value->owner.Assign(owner);
        // The id is set only if the handle holds the owner, since playing an animation passes that
        // owner on to its thread.
        value->instanceId = value->owner.Get() != nullptr ? VALUE_InstanceId(instance) : 0;
    }
};

// --- animation ---------------------------------------------------------------

class NtAnimation_ScriptType : public qel::NativeValueType<NtAnimation> {
public:
    using NativeValueType::NativeValueType;
    const Rows& Natives() const override {
        static const Rows rows = {{0, qel::RegisterNativeFunction(SecondWordEquals)}};
        return rows;
    }
    // The source's first word names the descriptor; one that does not lie
    // whole in a loaded script image is not taken.
    void ConstructValue(void* address, const void* source) override {
        // Starts with no descriptor, and each early return below leaves it so; playing such a
        // value does nothing.
        auto* value = new (address) NtAnimation{0, nullptr};
        // The four bytes must lie in a live image before they are read.
        if (source == nullptr || !qel::ScriptType::LiveImageHolds(source, 4)) return;
        uint32_t word = 0;
        std::memcpy(&word, source, 4);
        // 0 names no descriptor, and the range is tested before the offset becomes a pointer.
        if (word == 0 || word >= qel::ArenaSize()) return;
        const void* descriptor = qel::ArenaPointer(word);
        if (qel::ScriptType::LiveImageHolds(descriptor, sizeof(AnimationDescriptor)))
            value->descriptor = Ref32<const AnimationDescriptor>::FromOffset(word);
    }
    void CopyValue(void* destination, const void* source) override {
        // Copies the instance id along with the descriptor, so a copy of a started animation
        // counts as started.
        if (source != nullptr && destination != source)
            *static_cast<NtAnimation*>(destination) = *static_cast<const NtAnimation*>(source);
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry* function) override {
        auto* value = static_cast<NtAnimation*>(address);
        // A function entry means the value is a local of that function; it gets no instance id
        // from this call.
        if (function != nullptr) {
            QEL_DPRINTF(g_dcScriptCritical,
                        "Data type Animation can't be defined inside functions.  Define the type directly in an "
                        "Instance script instead.\n");
            return;
        }
        // A value that already has an instance keeps it, whether from an earlier start or from a
        // copy.
        if (value->instanceId != 0) return;
        value->instanceId = VALUE_InstanceId(VALUE_StartOwnerInstance(owner, "Animation"));
    }
};

}  // namespace

// The type classes are local to this file, so other code obtains them through these two factories.
qel::NativeScriptType* INSTANCE_CreateAnimatedValueType(const qel::NativeTypeRow& row) {
    return new NtAnimated_ScriptType(row);
}

qel::NativeScriptType* INSTANCE_CreateAnimationValueType(const qel::NativeTypeRow& row) {
    return new NtAnimation_ScriptType(row);
}
