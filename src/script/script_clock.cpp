/*
 * Runs script clocks: each clock value points to a counted instance, and the instance holds a
 * thread which the script manager updates. The thread refers back weakly, so dropping the last
 * value destroys the instance and lets the thread end. Update adds frame time and raises the event
 * on the owner when the period has passed. The natives change or read the same instance fields
 * that the thread uses, and Bind connects them to the script type by row number.
 */
#include "script/script_clock.h"

#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

bool (*s_keepRunning)(const ScriptObject*) = nullptr;

NtClockInst* InstanceOf(const void* value) {
    return value ? static_cast<const NtClock*>(value)->instance.Get() : nullptr;
}

// Event 26's argument: a temporary clock value holding a counted reference.
void RaiseFired(ScriptObject* owner, NtClockInst* instance) {
    // The event receives an arena offset, so this value comes from the allocator and not from the
    // stack. It lives only until the event returns.
    auto* temp = static_cast<NtClock*>(GetDefaultAllocator()->Alloc(sizeof(NtClock), kMemTagMisc));
    instance->AddRef();
    new (temp) NtClock{Ref32<NtClockInst>(instance)};
    const uint32_t args[1] = {ArenaOffsetOf(temp)};
    RaiseScriptEvent(owner, NsCoreBaseType::Events(), 26, 1, args);
    GetDefaultAllocator()->Free(temp);
    instance->Release();
}

}  // namespace

void SetScreenKeepRunningQuery(bool (*query)(const ScriptObject*)) { s_keepRunning = query; }

NtClockInst::NtClockInst() {
    m_thread = new NtClockThread(this);
    m_thread->AddRef();
    // Without a manager the clock exists, but its time stands still until RestartThread adds the
    // thread.
    if (ScriptManager* manager = GetScriptManager()) manager->AddThread(m_thread);
}

NtClockInst::~NtClockInst() {
    m_owner.Release();
    // The thread notices through its weak reference and is dropped by the
    // manager at its next update.
    if (m_thread) m_thread->Release();
    m_thread = nullptr;
}

NtClockInst* NtClockThread::GetInstance() const { return m_instance.Get<NtClockInst>(); }

bool NtClockThread::IsAlive() const { return GetInstance() != nullptr; }

void NtClockThread::Update(float dt) {
    NtClockInst* c = GetInstance();
    if (!c || c->m_state != NtClockInst::kRunning) return;
    c->m_elapsed += dt;
    if (c->m_fired) return;
    // Written as a negation, the test also returns when either number is NaN. A period of 0 fires
    // on the first running update.
    if (!(c->m_period <= c->m_elapsed)) return;
    // Keeps the overshoot, so repeats do not drift: period 1.0 and elapsed 1.05 leave 0.05. One
    // update raises at most one event; with 2.5 elapsed, 1.5 stays and the next update fires
    // again.
    if (c->m_repeat) c->m_elapsed -= c->m_period;
    else c->m_fired = 1;
    // The owner's handler may drop the last value of this clock.
    c->AddRef();
    if (auto* owner = static_cast<ScriptObject*>(c->m_owner.Get())) RaiseFired(owner, c);
    c->Release();
}

bool NtClockThread::CanPause() const {
    NtClockInst* c = GetInstance();
    if (!c) return false;
    const auto* owner = static_cast<const ScriptObject*>(c->m_owner.Get());
    const ScriptManager* manager = GetScriptManager();
    if (owner && manager && manager->IsUiScreenObject(owner) && s_keepRunning && s_keepRunning(owner)) return false;
    return true;
}

void NtClockThread::Pause() {
    // Touches only a running clock, so that Resume cannot start one that was stopped.
    if (NtClockInst* c = GetInstance(); c && c->m_state == NtClockInst::kRunning) c->m_state = NtClockInst::kPaused;
}

void NtClockThread::Resume() {
    if (NtClockInst* c = GetInstance(); c && c->m_state == NtClockInst::kPaused) c->m_state = NtClockInst::kRunning;
}

// --- the value type ------------------------------------------------------------

void NtClockScriptType::ConstructValue(void* address, const void* source) {
    auto* c = new NtClockInst();
    c->AddRef();
    if (source) {
        NtClockInit init{};
        // Reads 9 bytes, 4 + 4 + 1, and not sizeof, which also counts the padding after the last
        // byte.
        std::memcpy(&init, source, 9);
        c->m_state = init.running != 0 ? NtClockInst::kRunning : NtClockInst::kStopped;
        c->m_period = init.period;
        c->m_repeat = init.repeat;
    }
    new (address) NtClock{Ref32<NtClockInst>(c)};
}

void NtClockScriptType::DestructValue(void* address) {
    auto* v = static_cast<NtClock*>(address);
    if (NtClockInst* c = v->instance.Get()) c->Release();
    v->instance = nullptr;
}

void NtClockScriptType::CopyValue(void* destination, const void* source) {
    auto* to = static_cast<NtClock*>(destination);
    NtClockInst* from = InstanceOf(source);
    // The new instance is counted before the old one is released, so copying a clock onto itself
    // cannot drop its last reference.
    if (from) from->AddRef();
    if (NtClockInst* old = to->instance.Get()) old->Release();
    to->instance = Ref32<NtClockInst>(from);
}

void NtClockScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    // The owner is stored in the instance, so values that share it also share one owner: the one
    // assigned last.
    if (NtClockInst* c = InstanceOf(address)) c->m_owner.Assign(owner);
}

namespace {

// For these natives self is the address of the NtClock value, not a real script object.
NtClockInst* Self(ScriptObject* self) { return InstanceOf(self); }

void Start(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    NtClockInst* c = Self(self);
    if (!c || c->m_state == NtClockInst::kRunning) return;
    c->m_fired = 0;
    c->m_elapsed = 0.0f;
    c->m_state = NtClockInst::kRunning;
}
void Stop(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtClockInst* c = Self(self)) c->m_state = NtClockInst::kStopped;
}
void Pause(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtClockInst* c = Self(self); c && c->m_state == NtClockInst::kRunning) c->m_state = NtClockInst::kPaused;
}
void Resume(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtClockInst* c = Self(self); c && c->m_state == NtClockInst::kPaused) c->m_state = NtClockInst::kRunning;
}
void IsRunning(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtClockInst* c = Self(self);
    ResultB(result, c && c->m_state == NtClockInst::kRunning);
}
void GetElapsed(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtClockInst* c = Self(self);
    ResultF(result, c ? c->m_elapsed : 0.0f);
}
void GetPeriod(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtClockInst* c = Self(self);
    ResultF(result, c ? c->m_period : 0.0f);
}
void SetPeriod(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtClockInst* c = Self(self);
    if (!c) return;
    c->m_period = ArgF(argc, args, 0);
    // Lets a clock that has fired once fire again. Elapsed time is kept, so a period already
    // passed fires on the next running update.
    c->m_fired = 0;
}
void Equals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtClock>(argc, args, 0);
    if (!other || !self) return;
    // Equal means the same shared instance, not equal times.
    ResultB(result, reinterpret_cast<const NtClock*>(self)->instance.Offset() == other->instance.Offset());
}
void RestartThread(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    NtClockInst* c = Self(self);
    ScriptManager* manager = GetScriptManager();
    // AddThread refuses a thread the manager already holds.
    if (c && c->m_thread && manager) manager->AddThread(c->m_thread);
}

const std::vector<std::pair<uint32_t, uint32_t>>& ClockNatives() {
    // Built once, on first use, and reused by later binds. Rows 7 and 8 repeat the functions of
    // rows 5 and 6.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        add(0, Start);
        add(1, Stop);
        add(2, Pause);
        add(3, Resume);
        add(4, IsRunning);
        add(5, GetElapsed);
        add(6, GetPeriod);
        add(7, GetElapsed);
        add(8, GetPeriod);
        add(9, SetPeriod);
        add(10, Equals);
        add(11, RestartThread);
        return n;
    }();
    return rows;
}

}  // namespace

bool NtClockScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    // Rows beyond the image's function count are skipped, so a type that declares fewer functions
    // still binds.
    for (const auto& [row, function] : ClockNatives())
        if (row < count) SetNative(row, function);
    return true;
}

}  // namespace qel
