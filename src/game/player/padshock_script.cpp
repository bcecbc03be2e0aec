/*
 * Gives scripts a counted rumble effect: script values, running sequences and a pending end event
 * share one instance by reference count. Play starts the effect on a player's pad, and a
 * per-instance thread polls it and raises a script event on the owner once it is no longer active.
 * Each script value owns one reference, added and released by hand in construct, copy and
 * destruct. The type class at the end maps script rows to the small native functions, which do
 * nothing, or answer null or false, when the value has no instance.
 */
#include "game/player/padshock_script.h"

#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "game/player/player_manager.h"
#include "input/padshock.h"
#include "instance/record/instance.h"
#include "render/layer/padshock_play.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::ArgF;
using qel::ArgI;
using qel::Ref32;
using qel::ScriptObject;

namespace {

// The player flag that keeps scripts from rumbling the player's pad.
constexpr uint32_t kPlayerFlagNoRumble = 0x8;
// Longest effect name taken from compiled data.
constexpr uint32_t kMaxNameBytes = 256;

}  // namespace

// The returned instance carries one reference, which belongs to the caller. Null comes back when
// the allocation fails, and a null name becomes the empty string.
NtPadshockInst* NtPadshock_Create(const char* name, int32_t player, float rate, const float (&p)[4]) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(NtPadshockInst), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* inst = new (block) NtPadshockInst();
    inst->refs = 1;
    inst->name = name != nullptr ? name : "";
    inst->player = player;
    inst->rate = rate;
    for (int i = 0; i < 4; ++i) inst->p[i] = p[i];
    inst->thread = new NtPadshockThread(inst);
    // The instance keeps its own reference to the thread, given back in NtPadshock_Release.
    inst->thread->AddRef();
    if (qel::ScriptManager* manager = GetScriptManager()) manager->AddThread(inst->thread);
    return inst;
}

void NtPadshock_AddRef(NtPadshockInst* inst) {
    if (inst != nullptr) ++inst->refs;
}

void NtPadshock_Release(NtPadshockInst* inst) {
    if (inst == nullptr || --inst->refs > 0) return;
    if (inst->thread != nullptr) {
        // The manager was handed the thread too and may still update it, so it must let go of the
        // instance before the instance's memory is freed.
        inst->thread->Forget();
        inst->thread->Release();
    }
    inst->~NtPadshockInst();
    qel::GetDefaultAllocator()->Free(inst);
}

void NtPadshockInst::Play() {
    // The local `p` hides the parameter array of the same name, hence `this->p` below.
    Player* p = PlayerManager::GetPlayer(player);
    if (p == nullptr || (p->m_flags & kPlayerFlagNoRumble) != 0) return;
    // A player driven from the partner's machine rumbles there.
    if (p->m_instance != nullptr && p->m_instance->netOrigin == 2) return;
    const int32_t pad = p->m_inputSlot;
    if (pad < 0) return;
    auto frames = [](float v) { return static_cast<int32_t>(v); };
    // The three built-in shocks take their frame counts from the parameters, cut toward zero (2.9
    // gives 2). They leave `playing` and `handle` alone, so they start no end event and no running
    // sequence.
    if (name == "shock") {
        PadshockStartShock(pad, this->p[0] != 0.0f, frames(this->p[1]), frames(this->p[2]), frames(this->p[3]));
    } else if (name == "shock0") {
        PadshockStartShock0(pad, this->p[0] != 0.0f, frames(this->p[1]));
    } else if (name == "shock1") {
        PadshockStartShock1(pad, frames(this->p[2]), frames(this->p[3]));
    } else {
        // Arms the end event. If the handle is not active at the next Update, the event is raised
        // then.
        playing = true;
        handle = PadshockPlay(pad, name.c_str(), nullptr);
        if (PadshockSlot* slot = PadshockFindSlot(handle)) {
            slot->rate = rate;
            slot->scale = this->p[0];
            slot->started = true;
        }
    }
}

NtPadshockSequence::NtPadshockSequence(NtPadshockInst* inst) : m_inst(inst) { NtPadshock_AddRef(m_inst); }
NtPadshockSequence::~NtPadshockSequence() { NtPadshock_Release(m_inst); }

// False once Update has cleared `playing`, even if a script still holds the sequence, and false
// from the start if no named effect was played.
bool NtPadshockSequence::IsRunning() const {
    return m_inst != nullptr && m_inst->playing && PadshockIsActive(m_inst->handle);
}

// Gives up the sequence's reference without stopping the rumble. The null left behind makes a
// second Stop, or the destructor, harmless.
void NtPadshockSequence::Stop() {
    NtPadshock_Release(m_inst);
    m_inst = nullptr;
}

void NtPadshockThread::Update(float) {
    if (m_inst == nullptr || !m_inst->playing || PadshockIsActive(m_inst->handle)) return;
    // Cleared before the event is raised, so one play gives one event and a handler that plays the
    // effect again keeps its new `playing` state.
    m_inst->playing = false;
    qel::GCRoot owner(m_inst->owner.Get());
    auto* object = owner.Get<ScriptObject>();
    if (object == nullptr) return;
    // The event takes a padshock value holding its own reference.
    auto* value = static_cast<NtPadshock*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtPadshock), qel::kMemTagMisc));
    if (value == nullptr) return;
    NtPadshockInst* inst = m_inst;
    // The extra reference keeps the instance alive through the event, even if the handler drops
    // the last script value. It is released by hand at the end, after the temporary value's memory
    // is freed.
    NtPadshock_AddRef(inst);
    value->inst = Ref32<NtPadshockInst>(inst);
    const uint32_t args[1] = {qel::ArenaOffsetOf(value)};
    qel::RaiseScriptEvent(object, qel::NsGameBaseType::Events(), 11, 1, args);
    qel::GetDefaultAllocator()->Free(value);
    NtPadshock_Release(inst);
}

namespace {

NtPadshockInst* Inst(ScriptObject* self) {
    const auto* value = reinterpret_cast<const NtPadshock*>(self);
    return value != nullptr ? value->inst.Get() : nullptr;
}

void Play(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtPadshockInst* inst = Inst(self)) inst->Play();
}
// Only watches the effect and does not start it; PlayAsPlayer does both.
qel::ScriptSequence* Sequence(ScriptObject* self, int32_t, const uint32_t*) {
    NtPadshockInst* inst = Inst(self);
    return inst != nullptr ? new NtPadshockSequence(inst) : nullptr;
}
qel::ScriptSequence* PlayAsPlayer(ScriptObject* self, int32_t argc, const uint32_t* args) {
    NtPadshockInst* inst = Inst(self);
    if (inst == nullptr) return nullptr;
    // The player is stored in the shared instance, so later Play calls, and copies of the value,
    // use it too.
    inst->player = ArgI(argc, args, 0);
    inst->Play();
    return new NtPadshockSequence(inst);
}
// Stopping leaves `playing` set, so the thread still raises the end event once the effect is
// inactive.
void SoftStop(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtPadshockInst* inst = Inst(self)) PadshockStop(inst->handle, true);
}
void HardStop(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtPadshockInst* inst = Inst(self)) PadshockStop(inst->handle, false);
}
void IsActive(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtPadshockInst* inst = Inst(self);
    qel::ResultB(result, inst != nullptr && PadshockIsActive(inst->handle));
}
void IsLooping(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtPadshockInst* inst = Inst(self);
    qel::ResultB(result, inst != nullptr && PadshockIsLooping(inst->handle));
}
void SetRate(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (NtPadshockInst* inst = Inst(self)) PadshockSetRate(inst->handle, ArgF(argc, args, 0));
}
void SetScale(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (NtPadshockInst* inst = Inst(self)) PadshockSetScale(inst->handle, ArgF(argc, args, 0));
}
void Nothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// The effect name of compiled constructor arguments, when it lies whole in a
// loaded script image.
std::string NameAt(uint32_t word) {
    // Every byte is checked before it is read. A name of 255 characters plus its terminator still
    // fits; with no terminator in 256 bytes the result is empty, not a cut-off name.
    if (word == 0 || word >= qel::ArenaSize()) return {};
    const auto* text = static_cast<const char*>(qel::ArenaPointer(word));
    std::string name;
    for (uint32_t i = 0; i < kMaxNameBytes; ++i) {
        if (!qel::ScriptType::LiveImageHolds(text + i, 1)) return {};
        if (text[i] == '\0') return name;
        name += text[i];
    }
    return {};
}

class NtPadshock_ScriptType : public qel::NativeValueType<NtPadshock> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override {
        static const qel::NativeRows rows = qel::MakeNativeRows({
            {0, qel::ScriptNativeEquals},
            {1, Play},
            {2, Sequence},
            {3, PlayAsPlayer},
            {4, SoftStop},
            {5, HardStop},
            {6, IsActive},
            {7, IsLooping},
            {8, SetRate},
            {9, SetScale},
            {10, Nothing},
            {11, Nothing},
        });
        return rows;
    }
    // From compiled arguments {name, player, rate, p1, p2, p3, p4}; without
    // them an empty name, player 0 and the rest 1.0.
    void ConstructValue(void* address, const void* source) override {
        float p[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::string name;
        int32_t player = 0;
        float rate = 1.0f;
        // Seven 4-byte words make the 28 bytes. The floats are copied bit for bit, so the word
        // 0x3F800000 becomes 1.0, where a cast would give a huge number.
        if (source != nullptr && qel::ScriptType::LiveImageHolds(source, 28)) {
            uint32_t words[7];
            std::memcpy(words, source, sizeof words);
            name = NameAt(words[0]);
            player = static_cast<int32_t>(words[1]);
            std::memcpy(&rate, &words[2], 4);
            std::memcpy(p, &words[3], 16);
        }
        auto* value = new (address) NtPadshock{};
        // The reference from NtPadshock_Create passes to the value, so none is added here;
        // DestructValue gives it back.
        value->inst = Ref32<NtPadshockInst>(NtPadshock_Create(name.c_str(), player, rate, p));
    }
    void DestructValue(void* address) override {
        auto* value = static_cast<NtPadshock*>(address);
        NtPadshock_Release(value->inst.Get());
        value->inst = Ref32<NtPadshockInst>();
    }
    // The destination must already be constructed, since its old instance is released. Adding
    // first keeps a shared instance alive: two values on one instance go from 2 to 3 and back to
    // 2.
    void CopyValue(void* destination, const void* source) override {
        if (source == nullptr || destination == source) return;
        auto* to = static_cast<NtPadshock*>(destination);
        NtPadshockInst* from = static_cast<const NtPadshock*>(source)->inst.Get();
        NtPadshock_AddRef(from);
        NtPadshock_Release(to->inst.Get());
        to->inst = Ref32<NtPadshockInst>(from);
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        // The owner sits in the instance, not the value, so copies share it and the last member
        // started receives the end event.
        if (NtPadshockInst* inst = static_cast<NtPadshock*>(address)->inst.Get()) inst->owner.Assign(owner);
    }
};

qel::NativeScriptType* MakePadshock(const qel::NativeTypeRow& row) { return new NtPadshock_ScriptType(row); }

}  // namespace

void PLAYER_RegisterPadshockClass() { qel::RegisterNativeClassFactory("NtPadshock", &MakePadshock); }
