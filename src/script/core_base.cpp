/*
 * Provides the native side of the script base types: object lifetime and sequence threads, the
 * binding of native functions and events, and the core functions scripts call. Binding a type
 * fills its native rows by number and stores event slots in a cache, which RaiseScriptEvent later
 * uses to find the function for the object's current state. All objects share one random
 * generator, which exists only while at least one of them is alive. The print natives likewise
 * share one pending line, and natives read their arguments and write their results through the Arg
 * and Result helpers.
 */
#include "script/core_base.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "core/debug/debug_channels.h"
#include "script/game_base_natives.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_thread.h"
#include "script/script_type.h"
#include "script/ui_screen.h"
#include "core/tracker/game_flow_state.h"
#include "platform/os/clock.h"

namespace qel {

namespace {

// Created by the first NsCoreBase and deleted with the last, so code that uses it checks for null
// first.
RandomGenerator* s_random = nullptr;
int32_t s_liveCount = 0;
bool s_seedSent = false;
std::string s_pendingPrint;
void (*s_clearInputs)() = nullptr;

// The seed of the script generator. A driven run (headless) seeds from its
// clock, which its passes alone move, so that it repeats.
uint32_t TimeStampCounter() {
    // Only the low 32 bits are kept, here and in the branches below; a seed needs variation, not
    // the full time.
    if (IsClockDriven()) return static_cast<uint32_t>(QueryClockTicks());
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint32_t>(__rdtsc());
#else
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// One cache per native type, filled in its Bind. Event numbers are local to a type, so the same
// number can mean different slots in different caches.
ScriptEventCache s_coreEvents;
ScriptEventCache s_globalsEvents;
ScriptEventCache s_gameEvents;
ScriptEventCache s_unitEvents;

}  // namespace

// --- objects -----------------------------------------------------------------

NsCoreBase::NsCoreBase(ScriptType* type) : ScriptObject(type) {
    if (!s_random) {
        s_random = new RandomGenerator();
        s_random->i = 24;
        s_random->j = 55;
        s_random->Seed(12345);
        s_random->Seed(TimeStampCounter());
        // A fresh generator has a fresh seed, so any earlier record of having sent one no longer
        // applies.
        s_seedSent = false;
    }
    ++s_liveCount;
}

NsCoreBase::~NsCoreBase() {
    // The count has to fall on every destruction, including that of objects that were never
    // started, because the constructor raised it.
    if (--s_liveCount == 0) {
        delete s_random;
        s_random = nullptr;
    }
}

RandomGenerator* NsCoreBase::GetRandom() { return s_random; }
int32_t NsCoreBase::GetLiveCount() { return s_liveCount; }
bool NsCoreBase::SeedSent() { return s_seedSent; }
void NsCoreBase::SetSeedSent(bool sent) { s_seedSent = sent; }

void NsCoreBase::StartObject() {
    ScriptObject::StartObject();
    EnsureThread();
}

void NsCoreBase::EnsureThread() {
    // Repeated calls are harmless: an object has at most one current thread, and one without
    // sequences gets none. Without a manager nothing is created, so a later call can still
    // succeed.
    if (m_thread || !HasSequences()) return;
    ScriptManager* manager = GetScriptManager();
    if (!manager) return;
    m_thread = new ObjectThread(this);
    manager->AddThread(m_thread);
}

void NsCoreBase::ThreadFinished(ObjectThread* thread) {
    // The comparison keeps a late notice from an older thread from clearing the pointer to a newer
    // one.
    if (thread == m_thread) m_thread = nullptr;
}

void NsCoreBase::StopObject() {
    if (ObjectThread* thread = m_thread) {
        // The extra reference keeps the thread alive through RemoveThread and Finish, whatever
        // references those drop. The local pointer matters too, because ThreadFinished can clear
        // m_thread in the meantime; Release comes last for the same reason.
        thread->AddRef();
        if (ScriptManager* manager = GetScriptManager()) manager->RemoveThread(thread);
        thread->Finish();
        m_thread = nullptr;
        thread->Release();
    }
    ScriptObject::StopObject();
}

void NsCoreBase::Update(float dt) {
    // While the game is paused the whole base update is skipped, and the elapsed dt is dropped
    // rather than saved up.
    if (GameFlow::Mode() == GameFlow::kModePaused) return;
    ScriptObject::Update(dt);
}

// --- binding and events -----------------------------------------------------------

void ScriptEventCache::Cache(const ScriptType* type, std::initializer_list<uint32_t> events) {
    // Translates event numbers into the slots of this type's image. Numbers the image does not
    // have become -1, and so do gaps in the table: caching {25, 26} for an image with 26 events
    // stores the slot of 25, and -1 for 26 and for new entries 0 to 24. Binding again overwrites
    // the listed entries.
    const ScriptTypeImage* image = type ? type->GetImage() : nullptr;
    const uint32_t count = image ? CountedLength(image->events) : 0;
    for (uint32_t e : events) {
        if (e >= m_ids.size()) m_ids.resize(e + 1, -1);
        m_ids[e] = e < count ? image->events.Get()[e].slot : -1;
    }
}

void RaiseScriptEvent(ScriptObject* object, const ScriptEventCache& cache, uint32_t event, int32_t argc,
                      const uint32_t* args) {
    // A negative id means the bound type lacks the event, which is an ordinary case and raises
    // nothing.
    const int32_t id = cache.Get(event);
    if (!object || id < 0) return;
    ScriptObjectHandle handle(object);
    // The same event can lead to different functions in different states, so the lookup happens at
    // each raise instead of being cached. An object without data is looked up in state 0, and no
    // entry means no call.
    const uint32_t state = object->GetData() ? object->GetState() : 0;
    if (ScriptFunctionEntry* entry = object->GetStateFunction(state, static_cast<uint32_t>(id)))
        handle.Get()->CallFunction(entry, argc, args, Ref32<void>());
}

void NsCoreBaseType::BindNatives(const std::vector<std::pair<uint32_t, uint32_t>>& natives) {
    // Rows beyond the type's function table are skipped, so a script type with fewer functions can
    // be bound with the full list. Without a bound type the limit is 0 and nothing is set.
    const uint32_t rows = m_boundType ? CountedLength(m_boundType->GetImage()->functions) : 0;
    for (const auto& [row, function] : natives)
        if (row < rows) SetNative(row, function);
}

void NsCoreBaseType::BindNatives(const char* className) {
    // The Bind methods that also have a fixed list run this after it, so for a row named in both,
    // the added function is the last one set.
    for (NativeRowSource source : AddedNativeRows(className)) BindNatives(source());
}

bool NsCoreBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives(CoreBaseNatives());
    BindNatives("NsCoreBase");
    s_coreEvents.Cache(type, {25, 26});
    return true;
}

bool NsGameBaseType::Bind(ScriptType* type) {
    // Events 8-22, 64 and 65 are raised by the sounds, pad effects, sensors,
    // sticky values, input values and the unit listeners.
    NativeScriptType::Bind(type);
    BindNatives(GameBaseNatives());
    BindNatives("NsGameBase");
    s_gameEvents.Cache(type, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 64, 65});
    return true;
}

const ScriptEventCache& NsGameBaseType::Events() { return s_gameEvents; }

bool NsUnitType::Bind(ScriptType* type) {
    // Its own rows only: the game-base rows and events stay the game-base type's.
    NativeScriptType::Bind(type);
    BindNatives("NsUnit");
    // 4-7 come with the markup attach code, 8 is raised by nobody, 9 by the
    // instances, 16 by the player code, 17 and 18 by the unit manager.
    s_unitEvents.Cache(type, {4, 5, 6, 7, 8, 9, 16, 17, 18});
    return true;
}

const ScriptEventCache& NsUnitType::Events() { return s_unitEvents; }

bool NsGameGlobalsBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    s_globalsEvents.Cache(type, {0, 1});
    return true;
}

const ScriptEventCache& NsCoreBaseType::Events() { return s_coreEvents; }
const ScriptEventCache& NsGameGlobalsBaseType::Events() { return s_globalsEvents; }

ScriptObject* NsCoreBaseType::CreateObject(ScriptType* type) {
    // The layout is checked before anything is allocated, so a refused type leaves nothing to
    // clean up and the caller gets null.
    if (!type->LayoutIsSound()) return nullptr;
    ScriptObject* object = MakeObject(type);
    object->SetNativePart(MakeProxy(object));
    return object;
}

// The pointer arrives as void*, so the cast is right only if the stored native part was a
// NeCoreBase pointer. Deleting null does nothing.
void NsCoreBaseType::DestroyObject(void* nativePart) { delete static_cast<NeCoreBase*>(nativePart); }

// --- random seed agreement ------------------------------------------------------

void ReceiveScriptRandomSeed(uint32_t seed) {
    // A seed that arrives while no object is alive is logged and dropped, not kept: the next
    // generator seeds itself from TimeStampCounter.
    if (!s_random) {
        QEL_DPRINTF(g_dcScriptCritical,
                    "RandomSeedPacket::Receive Unable to obtain NsCoreBase::GetRandom.  Skipping applying of seed=%u\n",
                    seed);
        return;
    }
    s_random->Seed(seed);
}

// --- core natives ------------------------------------------------------------------

const std::string& PendingScriptPrint() { return s_pendingPrint; }
void SetScriptClearInputsHook(void (*hook)()) { s_clearInputs = hook; }

namespace {

// Text gathers until a call ends the line, so printing the integer 3 and then the line " left"
// logs "3 left" once. A null text adds nothing but can still end the line. The buffer is shared,
// so pieces from different objects join in call order.
void Print(const char* text, bool endLine) {
    s_pendingPrint += text ? text : "";
    if (!endLine) return;
    QEL_DPRINTF(g_dcScriptLog, "%s\n", s_pendingPrint.c_str());
    s_pendingPrint.clear();
}

std::string Format(const char* format, double value) {
    // Enough for "%f" with the largest float: 39 digits, a point, 6 decimals and a sign make 47
    // characters plus the terminator.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
std::string FormatInt(int32_t value) {
    // The longest value, -2147483648, takes 11 characters plus the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    return buffer;
}

void PrintInt(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(FormatInt(ArgI(argc, args, 0)).c_str(), false);
}
void PrintBool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(ArgB(argc, args, 0) ? "true" : "false", false);
}
void PrintFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(Format("%f", ArgF(argc, args, 0)).c_str(), false);
}
void PrintString(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(ArgStr(argc, args, 0), false);
}
void PrintIntLine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(FormatInt(ArgI(argc, args, 0)).c_str(), true);
}
void PrintBoolLine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(ArgB(argc, args, 0) ? "true" : "false", true);
}
void PrintFloatLine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(Format("%f", ArgF(argc, args, 0)).c_str(), true);
}
void PrintStringLine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Print(ArgStr(argc, args, 0), true);
}

void RandomInt(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t min = ArgI(argc, args, 0);
    // Without a generator the answer is the lower bound, so the script still gets a defined value.
    ResultI(result, s_random ? s_random->NextInt(min, ArgI(argc, args, 1)) : min);
}
void RandomFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const float min = ArgF(argc, args, 0);
    ResultF(result, s_random ? s_random->NextFloat(min, ArgF(argc, args, 1)) : min);
}
void ArcTangent2(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The first argument is y and the second x, as in the C library: (1, 0) gives half of pi.
    // Angles here and in the two functions below are in radians.
    ResultF(result, std::atan2(ArgF(argc, args, 0), ArgF(argc, args, 1)));
}
void Cosine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultF(result, std::cos(ArgF(argc, args, 0)));
}
void Sine(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultF(result, std::sin(ArgF(argc, args, 0)));
}
void IsOdd(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Testing the low bit also works for negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1 and
    // would fail a comparison with 1.
    ResultB(result, (ArgI(argc, args, 0) & 1) != 0);
}
void ToLower(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    auto* text = const_cast<char*>(ArgStr(argc, args, 0));
    if (text)
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    ResultStr(result, text);
}
void ReturnFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
void ReturnTrue(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, true); }
void MakeVector(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // A script vector takes four words, so the unused fourth is written as 0 instead of leaving
    // old contents in the result.
    const float v[4] = {ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), 0.0f};
    ResultWords(result, v, sizeof v);
}
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void Self(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // The result slot holds an object reference, so it is written through StoreReference rather
    // than as a plain word; a null slot is skipped.
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(self));
}
void SetScriptFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    GameFlow::ScriptFlag() = ArgB(argc, args, 0) ? 1 : 0;
}
void Truncate(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // At most 1,999 characters; negative lengths give the empty string.
    char buffer[2000] = {};
    const char* text = ArgStr(argc, args, 0);
    int32_t length = ArgI(argc, args, 1);
    // The upper limit leaves buffer[1999], the last element, for the terminator. "garden" with
    // length 3 gives "gar", with -2 the empty string, and with 50 the whole word.
    if (length < 0) length = 0;
    if (length > 1999) length = 1999;
    if (text) std::strncpy(buffer, text, static_cast<size_t>(length));
    // strncpy writes no terminator when the text is at least as long as the limit, so one is set
    // explicitly.
    buffer[length] = 0;
    ResultStr(result, buffer);
}
void StringLength(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const char* text = ArgStr(argc, args, 0);
    // Counts bytes before the terminator, so a multi-byte character counts more than once; null
    // has length 0.
    ResultI(result, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}
void ClearInputs(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    // The hook is optional, and until one is set the native does nothing.
    if (s_clearInputs) s_clearInputs();
}
void ReturnMinusOne(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, -1); }
// The global screen object's functions; nothing without the object.
void CallGlobalScreenFunction7(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    UISCREEN_CallFunction(UISCREEN_GetGlobalScreenObject(), 7, Ref32<void>());
}
void CallGlobalScreenFunction6(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    UISCREEN_CallFunction(UISCREEN_GetGlobalScreenObject(), 6, Ref32<void>());
}
void QueryGlobalScreen(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // False goes in first, as the answer when there is no screen object; writing it after the call
    // would wipe out the screen's own reply.
    ResultB(result, false);
    UISCREEN_CallFunction(UISCREEN_GetGlobalScreenObject(), 94, result);
}

}  // namespace

const std::vector<std::pair<uint32_t, uint32_t>>& CoreBaseNatives() {
    // Built on the first call and then kept, so the functions are registered once however many
    // types bind them. Each pair is a row and the number RegisterNativeFunction returned.
    static const std::vector<std::pair<uint32_t, uint32_t>> natives = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        add(0, PrintInt);
        add(1, PrintBool);
        add(2, PrintFloat);
        add(3, PrintString);
        add(4, PrintIntLine);
        add(5, PrintBoolLine);
        add(6, PrintFloatLine);
        add(7, PrintStringLine);
        add(8, RandomInt);
        add(9, RandomFloat);
        add(10, ArcTangent2);
        add(11, Cosine);
        add(12, Sine);
        add(13, IsOdd);
        add(14, ToLower);
        // Rows that share a fixed behaviour share one function. Rows 20 and 25 to 27 are absent
        // from this list, so binding it leaves them untouched.
        for (uint32_t r : {15u, 16u}) add(r, ReturnFalse);
        for (uint32_t r : {17u, 18u, 19u}) add(r, ReturnTrue);
        for (uint32_t r : {21u, 22u, 23u, 24u}) add(r, MakeVector);
        for (uint32_t r : {28u, 29u}) add(r, NoOperation);
        add(31, CallGlobalScreenFunction7);
        add(32, CallGlobalScreenFunction6);
        // The order of these calls does not matter, since each entry carries its own row number; a
        // row should still appear only once, because the later entry would be set last.
        add(30, Self);
        add(33, QueryGlobalScreen);
        add(34, SetScriptFlag);
        add(35, Truncate);
        add(36, StringLength);
        add(37, ClearInputs);
        add(38, ReturnMinusOne);
        return n;
    }();
    return natives;
}

}  // namespace qel
