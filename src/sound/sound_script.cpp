/*
 * Lets scripts start, place, time, stop and wait for sounds through counted instances. A script
 * value points at an NtSoundInst, which several values and sequences can share. Playing fills the
 * instance's handle and attaches a thread; the thread's Update then follows the anchor, counts
 * down a time limit and raises events on the owning script object. An empty handle is the common
 * sign that the sound is over. Values built from script data also count the uses of their
 * definition, and the last one to go releases that definition's sounds.
 */
#include "sound/sound_script.h"

#include <cstring>
#include <map>
#include <new>

#include "core/memory/allocator.h"
#include "instance/messages/anchor.h"
#include "instance/values/instance_values.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "sound/sound_definition.h"
#include "sound/sound_plex.h"

using qel::ArgF;
using qel::Ref32;
using qel::ScriptObject;

namespace {

constexpr int32_t kCommandKill = 6;
constexpr uint32_t kEventStarted = 8;
constexpr uint32_t kEventEnding = 9;
constexpr uint32_t kEventFinished = 10;

// Counts, per definition, the script values built from data; an entry is erased when its count
// reaches zero.
std::map<int32_t, int32_t>& CueUses() {
    static std::map<int32_t, int32_t> uses;
    return uses;
}

// Tells the owning script object of a sound event, the sound value its argument.
void Raise(NtSoundInst* inst, uint32_t event) {
    qel::GCRoot owner(inst->owner.Get());
    auto* object = owner.Get<ScriptObject>();
    if (object == nullptr) return;
    auto* value = static_cast<NtSoundInstRef*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtSoundInstRef), qel::kMemTagMisc));
    if (value == nullptr) return;
    // Keeps the instance alive through the event, since a handler may drop every other reference
    // to it.
    NtSound_AddRef(inst);
    value->inst = Ref32<NtSoundInst>(inst);
    // Event arguments are passed as arena offsets, which is why the value is allocated and not a
    // local.
    const uint32_t args[1] = {qel::ArenaOffsetOf(value)};
    qel::RaiseScriptEvent(object, qel::NsGameBaseType::Events(), event, 1, args);
    // Freed as plain memory: DestructValue would also send the sound a stop. The reference is
    // given back by hand on the next line.
    qel::GetDefaultAllocator()->Free(value);
    NtSound_Release(inst);
}

// Runs after each successful Play, also when the sound was already playing. It reuses an attached
// thread, cancels a time limit and lets the ending be reported once more.
void Watch(NtSoundInst* inst) {
    if (inst->thread == nullptr) {
        inst->thread = new NtSoundThread(inst);
        // This is the instance's own hold on the thread, given back by EndThread or Finish.
        inst->thread->AddRef();
        if (qel::ScriptManager* manager = GetScriptManager()) manager->AddThread(inst->thread);
    }
    if (qel::SoundOwner* o = inst->handle.Get()) o->SetHeld(false);
    inst->timed = false;
    inst->watching = true;
    inst->endingReported = false;
}

// The thread lets go of its instance (the script manager then drops it).
void EndThread(NtSoundInst* inst) {
    NtSoundThread* thread = inst->thread;
    if (thread == nullptr) return;
    // Cleared before the release, because Finish tests this field and would otherwise give up the
    // same hold twice.
    inst->thread = nullptr;
    thread->Forget();
    thread->Release();
}

}  // namespace

// The caller owns the first reference. Null when the allocation fails.
NtSoundInst* NtSound_Create(int32_t definition) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(NtSoundInst), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* inst = new (block) NtSoundInst();
    inst->refs = 1;
    inst->definition = definition;
    return inst;
}

void NtSound_AddRef(NtSoundInst* inst) {
    if (inst != nullptr) ++inst->refs;
}

void NtSound_Release(NtSoundInst* inst) {
    if (inst == nullptr || --inst->refs > 0) return;
    // The thread points back at the instance, so it has to let go before the memory does.
    EndThread(inst);
    delete inst->anchor;
    // Built by placement new in allocator memory, so it is destroyed and freed in two steps.
    inst->~NtSoundInst();
    qel::GetDefaultAllocator()->Free(inst);
}

int32_t NtSound_CueUses(int32_t definition) {
    const auto it = CueUses().find(definition);
    return it != CueUses().end() ? it->second : 0;
}

void NtSoundInst::Play() {
    // A sound still playing is not restarted. If the start fails the handle stays empty and
    // nothing is watched.
    if (handle.Get() == nullptr) SoundOwnerList::Get().StartSound(handle, definition, 0.0f);
    if (handle.Get() != nullptr) Watch(this);
}

// Without a usable anchor nothing is played at all. The instance keeps its own copy of the
// reference, replaced only when it names another anchor, and the thread goes on reading positions
// from it.
void NtSoundInst::PlayAtAnchor(const AnchorRef* at) {
    if (at == nullptr || at->m_anchor == nullptr) return;
    if (anchor == nullptr || anchor->m_anchor != at->m_anchor) {
        delete anchor;
        anchor = new AnchorRef(*at);
    }
    qel::Vector3 position;
    anchor->GetPosition(position);
    Play();
    // Only possible after Play, which is what fills the handle.
    if (qel::SoundOwner* o = handle.Get()) qel::SoundOwner::SetPosition(o, position);
}

void NtSoundInst::Stop() {
    if (qel::SoundOwner* o = handle.Get()) o->Stop(kCommandKill);
    // With the handle empty the next Play starts a new sound, and a thread still watching sees the
    // sound as finished at its next Update.
    handle = SoundHandle{};
    timed = false;
}

// ---- sequences ----

SoundSequenceOfSound::SoundSequenceOfSound(NtSoundInst* inst) : m_inst(inst) { NtSound_AddRef(m_inst); }
SoundSequenceOfSound::~SoundSequenceOfSound() { NtSound_Release(m_inst); }
bool SoundSequenceOfSound::IsRunning() const { return m_inst != nullptr && m_inst->handle.Get() != nullptr; }
// Ends the waiting only; the sound plays on. Clearing the pointer keeps the destructor from
// releasing a second time.
void SoundSequenceOfSound::Stop() {
    NtSound_Release(m_inst);
    m_inst = nullptr;
}

// Waits only for the sound to get going: it ends once the root is past its starting state, is no
// longer busy or is gone.
bool NtCueingSoundSequence::IsRunning() const {
    const qel::SoundOwner* o = m_inst != nullptr ? m_inst->handle.Get() : nullptr;
    if (o == nullptr || o->root == nullptr) return false;
    return o->root->State() <= qel::SoundPlex::kStarting && o->root->IsBusy();
}

// ---- the watcher ----

void NtSoundThread::Finish() {
    // Does nothing if EndThread has already detached the thread. The pointers are cleared before
    // Release, which may destroy this object.
    if (m_inst != nullptr && m_inst->thread == this) {
        m_inst->thread = nullptr;
        NtSoundInst* inst = m_inst;
        m_inst = nullptr;
        Release();   // the instance's hold
        (void)inst;
    }
}

void NtSoundThread::Update(float dt) {
    NtSoundInst* inst = m_inst;
    if (inst == nullptr) return;
    NtSound_AddRef(inst);   // events may drop the script's values
    if (inst->timed) {
        inst->timeLeft -= dt;
        // Strictly below zero: with 1.0 left and steps of 0.5 the values are 0.5, 0.0 and -0.5, so
        // the third update stops the sound.
        if (inst->timeLeft < 0.0f) {
            inst->timed = false;
            inst->Stop();
            EndThread(inst);
            NtSound_Release(inst);
            return;
        }
    }
    if (inst->watching) {
        if (qel::SoundOwner* o = inst->handle.Get()) {
            // The flag limits this to one event per play, although the ending state can last many
            // updates.
            if (o->root != nullptr && o->root->State() == qel::SoundPlex::kEnding && !inst->endingReported) {
                inst->endingReported = true;
                Raise(inst, kEventEnding);
            }
            // The handle is read again because the ending event's handler may have stopped the
            // sound.
            if (inst->anchor != nullptr && (o = inst->handle.Get()) != nullptr) {
                qel::Vector3 position;
                inst->anchor->GetPosition(position);
                qel::SoundOwner::SetPosition(o, position);
            }
        } else {
            inst->handle = SoundHandle{};
            inst->watching = false;
            Raise(inst, kEventFinished);
            EndThread(inst);
        }
    }
    NtSound_Release(inst);
}

namespace {

// The script object's address is the value itself, so it is read directly as an NtSoundInstRef.
NtSoundInst* Inst(ScriptObject* self) {
    const auto* value = reinterpret_cast<const NtSoundInstRef*>(self);
    return value != nullptr ? value->inst.Get() : nullptr;
}
const AnchorRef* AnchorArg(int32_t argc, const uint32_t* args) {
    const NtAnchor* a = qel::ArgRef<NtAnchor>(argc, args, 0);
    return a != nullptr ? a->Get() : nullptr;
}

qel::ScriptSequence* PlayAtAnchorAndWait(ScriptObject* self, int32_t argc, const uint32_t* args) {
    NtSoundInst* inst = Inst(self);
    if (inst == nullptr) return nullptr;
    inst->PlayAtAnchor(AnchorArg(argc, args));
    // Returned even when nothing started; the sequence then reports not running and the script's
    // wait ends at once.
    return new SoundSequenceOfSound(inst);
}
qel::ScriptSequence* PlayAndWait(ScriptObject* self, int32_t, const uint32_t*) {
    NtSoundInst* inst = Inst(self);
    if (inst == nullptr) return nullptr;
    inst->Play();
    return new SoundSequenceOfSound(inst);
}
void PlayAtAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (NtSoundInst* inst = Inst(self)) inst->PlayAtAnchor(AnchorArg(argc, args));
}
void Play(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtSoundInst* inst = Inst(self)) inst->Play();
}
void End(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtSoundInst* inst = Inst(self);
    const auto* end = qel::ArgRef<const int32_t>(argc, args, 0);
    if (inst == nullptr || end == nullptr) return;
    // Passes the script's own stop command on and keeps the handle, so the thread can still report
    // the ending and the finish. StopSound, by contrast, kills the sound and lets go of it.
    if (qel::SoundOwner* o = inst->handle.Get()) o->Stop(*end);
}
qel::ScriptSequence* Wait(ScriptObject* self, int32_t, const uint32_t*) {
    NtSoundInst* inst = Inst(self);
    return inst != nullptr ? new SoundSequenceOfSound(inst) : nullptr;
}
qel::ScriptSequence* Cue(ScriptObject* self, int32_t, const uint32_t*) {
    NtSoundInst* inst = Inst(self);
    return inst != nullptr ? new NtCueingSoundSequence(inst) : nullptr;
}
void PlayFor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtSoundInst* inst = Inst(self);
    if (inst == nullptr) return;
    // A sound already playing keeps the time limit it has.
    if (inst->handle.Get() == nullptr) {
        inst->Play();
        const float seconds = ArgF(argc, args, 0);
        if (seconds != 0.0f && inst->handle.Get() != nullptr) {
            // Set after Play because Watch clears it. Zero seconds leaves the sound without a
            // limit.
            inst->timed = true;
            inst->timeLeft = seconds;
        }
    }
    Raise(inst, kEventStarted);
}
void StopSound(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtSoundInst* inst = Inst(self)) inst->Stop();
}

}  // namespace

const qel::NativeRows& SOUND_SoundScriptRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({
        {0, qel::ScriptNativeEqualsNonNull},
        {1, PlayAtAnchorAndWait},
        {2, PlayAndWait},
        {3, PlayAtAnchor},
        {4, Play},
        {5, End},
        {6, Wait},
        {7, Cue},
        {8, PlayFor},
        {9, StopSound},
    });
    return rows;
}

namespace {

class NtSound_ScriptType : public qel::NativeValueType<NtSoundInstRef> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return SOUND_SoundScriptRows(); }
    // From compiled words {definition}: the value owns the definition's cue
    // use; without them an empty instance.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtSoundInstRef{};
        uint32_t word = 0;
        // The source is read only if it holds the full four bytes; otherwise the instance is made
        // with definition -1 and counts no use.
        const bool fromData = source != nullptr && qel::ScriptType::LiveImageHolds(source, 4);
        if (fromData) std::memcpy(&word, source, 4);
        NtSoundInst* inst = NtSound_Create(fromData ? static_cast<int32_t>(word) : -1);
        if (inst != nullptr && fromData) {
            ++CueUses()[inst->definition];
            // Marks this one value as the holder of the use. Copies share the instance but have
            // other addresses, so they are never counted.
            inst->cueOwner = address;
        }
        value->inst = Ref32<NtSoundInst>(inst);
    }
    void DestructValue(void* address) override {
        auto* value = static_cast<NtSoundInstRef*>(address);
        NtSoundInst* inst = value->inst.Get();
        if (inst != nullptr && inst->cueOwner == address) {
            // Cleared so that a later value at the same address is not taken for the holder.
            inst->cueOwner = nullptr;
            // The last use of the cue: every sound of the definition goes.
            auto it = CueUses().find(inst->definition);
            // With two values of one definition, the first to go takes the count from 2 to 1 and
            // leaves the sounds alone; the second erases the entry and releases them.
            if (it != CueUses().end() && --it->second <= 0) {
                CueUses().erase(it);
                SOUND_ReleaseDefinitionOwners(inst->definition);
            }
        } else if (inst != nullptr) {
            // A value that holds no use, such as a copy, asks the shared sound to stop with
            // command 1.
            if (qel::SoundOwner* o = inst->handle.Get()) o->Stop(1);
        }
        NtSound_Release(inst);
        value->inst = Ref32<NtSoundInst>();
    }
    void CopyValue(void* destination, const void* source) override {
        if (source == nullptr || destination == source) return;
        auto* to = static_cast<NtSoundInstRef*>(destination);
        NtSoundInst* from = static_cast<const NtSoundInstRef*>(source)->inst.Get();
        // Added before the old one is released: if both values share an instance with a single
        // reference left, the other order would destroy it.
        NtSound_AddRef(from);
        NtSound_Release(to->inst.Get());
        to->inst = Ref32<NtSoundInst>(from);
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        // Sets the object that Raise sends events to; without an owner, events are dropped.
        if (NtSoundInst* inst = static_cast<NtSoundInstRef*>(address)->inst.Get()) inst->owner.Assign(owner);
    }
};

qel::NativeScriptType* MakeSound(const qel::NativeTypeRow& row) { return new NtSound_ScriptType(row); }

}  // namespace

void SOUND_RegisterSoundScriptClass() { qel::RegisterNativeClassFactory("NtSound", &MakeSound); }
