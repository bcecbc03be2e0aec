#include "script/script_exec.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "script/garbage_collector.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_data.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

constexpr uint32_t kFrameArenaSize = 16384;
constexpr int32_t kMaxExecutions = 100;
constexpr uint32_t kMaxFramesPerExecution = 1000;
constexpr float kFloatMax = 3.4028235e38f;
constexpr uint32_t kOpPushWord = 2;
constexpr uint32_t kOpPushImmediate = 3;
constexpr uint32_t kOpLoadFrameWord = 8;
constexpr uint32_t kOpLoadFrameWordW = 10;
constexpr uint32_t kOpLoadSelfWord = 14;
constexpr uint32_t kOpLoadSelfWordW = 16;
constexpr uint32_t kOpStoreWord = 47;
constexpr uint32_t kOpAddInt = 62;
constexpr uint32_t kOpJump = 99;
constexpr uint32_t kOpJumpIfFalse = 100;

std::vector<ScriptExec*> s_executions;
uint32_t s_counters[256];
uint8_t* s_arena = nullptr;
uint32_t s_arenaTop = 0;

// Words per instruction of each code, looked up once per instruction.
const std::array<uint8_t, 256> s_opLength = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(1 + OpExtraWords(i));
    return t;
}();

constexpr uint32_t Round16(uint32_t n) { return (n + 15u) & ~15u; }
// A frame record placed at the start of its own arena block.
constexpr uint32_t kFrameRecordBytes = Round16(sizeof(ScriptFrame));

// Inlined: every immediate call takes its frame here.
[[gnu::always_inline]] inline void* ArenaTake(uint32_t bytes) {
    if (!s_arena) s_arena = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(kFrameArenaSize, kMemTagMisc));
    bytes = Round16(bytes);
    if (bytes > kFrameArenaSize - s_arenaTop) return nullptr;
    void* p = s_arena + s_arenaTop;
    s_arenaTop += bytes;
    return p;
}

void* Take(uint32_t bytes) { return GetDefaultAllocator()->Alloc(bytes ? bytes : 4, kMemTagMisc); }

// Blocks given back while a block above them still lives (an execution made
// before another and stopped first): they go when the arena's top comes down
// to them. A block that finds the list full stays taken until the top drops
// below it.
struct DeadBlock {
    uint32_t from, to;
};
constexpr uint32_t kDeadBlocksMax = 32;
DeadBlock s_deadBlocks[kDeadBlocksMax];
uint32_t s_deadBlockCount = 0;

// After the top came down: forgets dead blocks now above it and takes back
// the ones it uncovers.
[[gnu::always_inline]] inline void ArenaSettle() {
    if (s_deadBlockCount == 0) return;
    for (bool moved = true; moved;) {
        moved = false;
        for (uint32_t i = 0; i < s_deadBlockCount;) {
            const DeadBlock d = s_deadBlocks[i];
            if (d.from >= s_arenaTop || d.to == s_arenaTop) {
                if (d.to == s_arenaTop) s_arenaTop = d.from;
                s_deadBlocks[i] = s_deadBlocks[--s_deadBlockCount];
                moved = true;
            } else {
                ++i;
            }
        }
    }
}

// Gives back the arena block [from, to): at once when it is the last one,
// else once the blocks above it have gone.
void ArenaGiveBack(uint32_t from, uint32_t to) {
    if (to >= s_arenaTop) {
        // The last block, or the arena already unwound below it.
        if (from < s_arenaTop) s_arenaTop = from;
        ArenaSettle();
        return;
    }
    if (s_deadBlockCount < kDeadBlocksMax) s_deadBlocks[s_deadBlockCount++] = {from, to};
}

// Frame records freed while script code runs are kept for the next call (a
// loop of calls would otherwise allocate and free one per call); the list is
// handed back to the allocator when the last execution leaves, so it is empty
// whenever no script code runs.
struct FreeFrame {
    FreeFrame* next;
};
static_assert(sizeof(ScriptFrame) >= sizeof(FreeFrame));
constexpr uint32_t kFramePoolMax = 64;
FreeFrame* s_framePool = nullptr;
uint32_t s_framePoolCount = 0;

ScriptFrame* NewFrame() {
    void* block = s_framePool;
    if (block) {
        s_framePool = s_framePool->next;
        --s_framePoolCount;
    } else {
        block = Take(sizeof(ScriptFrame));
    }
    return new (block) ScriptFrame();
}

void FreeFrameRecord(ScriptFrame* f) {
    // A record inside its frame's arena block goes with the block.
    if (f->recordInArena) return;
    f->~ScriptFrame();
    if (!s_executions.empty() && s_framePoolCount < kFramePoolMax) {
        auto* free = new (static_cast<void*>(f)) FreeFrame{s_framePool};
        s_framePool = free;
        ++s_framePoolCount;
        return;
    }
    GetDefaultAllocator()->Free(f);
}

void DrainFramePool() {
    while (s_framePool) {
        FreeFrame* next = s_framePool->next;
        GetDefaultAllocator()->Free(s_framePool);
        s_framePool = next;
    }
    s_framePoolCount = 0;
}

uint32_t F2W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
float W2F(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
uint8_t* At(uint32_t offset) { return static_cast<uint8_t*>(ArenaPointer(offset)); }
uint32_t Load(uint32_t offset, uint32_t width) {
    if (offset == 0) return 0;
    const uint8_t* p = At(offset);
    if (width == 1) return *p;
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The string operations' results as stack words. Out of line: the loop keeps
// no register live across them.
[[gnu::noinline]] uint32_t StringsEqual(uint32_t a, uint32_t b) {
    const void* pa = ArenaPointer(a);
    const void* pb = ArenaPointer(b);
    return (pa && pb) ? std::strcmp(static_cast<const char*>(pa), static_cast<const char*>(pb)) == 0 : pa == pb;
}
[[gnu::noinline]] uint32_t StringToIntWord(uint32_t a) {
    return static_cast<uint32_t>(ScriptStringToInt(static_cast<const char*>(ArenaPointer(a))));
}
[[gnu::noinline]] uint32_t StringToFloatWord(uint32_t a) {
    const void* p = ArenaPointer(a);
    return F2W(p ? std::strtof(static_cast<const char*>(p), nullptr) : 0.0f);
}
uint32_t Width(uint32_t code, uint32_t first) {
    const uint32_t i = code - first;  // byte, 16-bit, word, (address), word
    return i == 0 ? 1 : i == 1 ? 2 : 4;
}

// The container a reference on the operand stack designates (null when none
// or of the other kind).
template <class T>
T* ContainerRef(uint32_t reference) {
    return reference ? dynamic_cast<T*>(static_cast<GCObject*>(ArenaPointer(reference))) : nullptr;
}
uint32_t AddressOf(const uint8_t* p) { return p ? ArenaOffsetOf(p) : 0; }

ScriptFunctionInfo* InfoOf(const ScriptFunctionEntry* entry) { return entry ? entry->info.Get() : nullptr; }
bool Returns(const ScriptFunctionInfo* info) {
    return info && (info->returnType.kindWord & kKindMask) != kKindNone;
}

// Copies argument i into the frame data: kinds 6, 10 and 12 arrive as
// addresses, the others by value in their slot.
void CopyArgument(const ScriptMemberDesc& param, uint8_t* data, uint32_t slot) {
    uint8_t* to = data + param.offset;
    const uint32_t kind = param.type.kindWord & kKindMask;
    switch (kind) {
        case kKindFixedArray: case kKindNativeValue: case kKindStruct:
            CopyConstructValue(param.type, to, slot ? At(slot) : nullptr);
            return;
        case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
            *to = static_cast<uint8_t>(slot);
            return;
        case kKindInt: case kKindFloat: case kKindWord14:
            std::memcpy(to, &slot, 4);
            return;
        default:
            CopyConstructValue(param.type, to, reinterpret_cast<const uint8_t*>(&slot));
            return;
    }
}

// Plain words never need releasing; only the other kinds ask the type.
bool NeedsRelease(const ScriptTypeSpec& type) {
    switch (type.kindWord & kKindMask) {
        case kKindString: case kKindFixedArray: case kKindNativeValue: case kKindStruct: case kKindDtpRef:
            return ScriptValueNeedsRelease(type);
        default:
            return false;
    }
}

void ReleaseMembers(Ref32<ScriptMemberDesc> members, uint8_t* data) {
    const uint32_t n = CountedLength(members);
    const ScriptMemberDesc* list = members.Get();
    for (uint32_t i = 0; i < n; ++i) {
        const ScriptMemberDesc& m = list[i];
        if (NeedsRelease(m.type)) ReleaseValue(m.type, data + m.offset);
    }
}

void TraceMembers(Ref32<ScriptMemberDesc> members, uint8_t* data) {
    const uint32_t n = CountedLength(members);
    for (uint32_t i = 0; i < n; ++i) TraceValue(members.Get()[i].type, data + members.Get()[i].offset);
}

void DumpCallStack() {
    QEL_DPRINTF(g_dcScriptCritical, "\n============================================================\n");
    QEL_DPRINTF(g_dcScriptCritical, "============================================================\n");
    QEL_DPRINTF(g_dcScriptCritical, "Script call stack:\n");
    for (size_t e = s_executions.size(); e-- > 0;) {
        ScriptExec* exec = s_executions[e];
        if (!exec) continue;
        std::vector<ScriptFrame*> frames;
        for (ScriptFrame* f = exec->TopFrame(); f; f = f->next) frames.push_back(f);
        for (size_t i = frames.size(); i-- > 0;) {
            const ScriptFrame* f = frames[i];
            const ScriptTypeImage* image = f->self ? f->self->GetType()->GetImage() : nullptr;
            uint32_t stateId = 0;
            if (image && f->state < CountedLength(image->states)) stateId = image->states.Get()[f->state].id;
            const ScriptFunctionInfo* info = InfoOf(f->function);
            QEL_DPRINTF(g_dcScriptCritical, "Obj=%p, PC=%d, Func=%d.%d.%d%s", static_cast<void*>(f->self),
                        static_cast<int32_t>(f->pc), image ? image->instantiatedId : 0, stateId,
                        info ? info->dumpNumber : 0, f->aborted ? " -- TERMINATED\n" : "\n");
        }
    }
    QEL_DPRINTF(g_dcScriptCritical, "============================================================\n");
    QEL_DPRINTF(g_dcScriptCritical, "============================================================\n");
}

[[noreturn]] void Overflow() {
    DumpCallStack();
    FatalError("FATAL ERROR: Script callstack overflowed... see log for stack.");
}

// A kind-2 frame's one zeroed block, operand stack first, then the frame data
// (16-aligned): from the frame arena, else from the allocator.
[[gnu::always_inline]] inline uint32_t ImmediateBlockBytes(const ScriptFunctionEntry* entry) {
    const uint32_t frameSize = entry->frameSize < 4 ? 4 : entry->frameSize;
    return Round16(Round16(entry->stackDepth * 4u) + frameSize);
}

[[gnu::always_inline]] inline void TakeImmediateBlock(ScriptFrame* f, const ScriptFunctionEntry* entry) {
    const uint32_t stackBytes = Round16(entry->stackDepth * 4u);
    const uint32_t total = ImmediateBlockBytes(entry);
    f->savedTop = s_arenaTop;
    void* block = ArenaTake(total);
    f->arena = block != nullptr;
    if (!block) block = Take(total);
    // Only the frame data is cleared: an operand stack slot is always written
    // before it is read. A small multiple of 16, cleared inline rather than by
    // a call.
    for (uint32_t i = stackBytes; i < total; i += 16) std::memset(static_cast<uint8_t*>(block) + i, 0, 16);
    f->stack = static_cast<uint32_t*>(block);
    f->data = static_cast<uint8_t*>(block) + stackBytes;
}

// A frame for a call; null for an unknown function kind.
ScriptFrame* MakeFrame(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
                       Ref32<void> result) {
    const ScriptFunctionInfo* info = InfoOf(entry);
    if (!info || info->kind > kFunctionLatentTop) return nullptr;
    ScriptFrame* f = NewFrame();
    f->kind = info->kind == kFunctionImmediate ? 2 : info->kind == kFunctionLatent ? 3 : 0;
    f->self = self;
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(self);
    f->state = self ? self->GetState() : 0;
    f->function = entry;
    f->trusted = (entry->checked & kCodeChecked) != 0;
    const uint32_t frameSize = entry->frameSize < 4 ? 4 : entry->frameSize;
    if (f->kind == 2) {
        TakeImmediateBlock(f, entry);
    } else {
        f->data = static_cast<uint8_t*>(Take(frameSize));
        std::memset(f->data, 0, frameSize);
        f->dataOwned = true;
    }
    if (Returns(info)) std::memcpy(f->data, &result, 4);
    const uint32_t params = CountedLength(info->params);
    for (uint32_t i = 0; i < params; ++i)
        CopyArgument(info->params.Get()[i], f->data, i < static_cast<uint32_t>(argc) && args ? args[i] : 0);
    const uint32_t locals = CountedLength(entry->locals);
    for (uint32_t i = 0; i < locals; ++i) {
        const ScriptMemberDesc& m = entry->locals.Get()[i];
        InitialiseValue(m.type, f->data + m.offset, m.initial);
    }
    const uint32_t natives = CountedLength(entry->nativeLocals);
    for (uint32_t i = 0; i < natives; ++i) {
        const ScriptNativeRow& row = entry->nativeLocals.Get()[i];
        if (NativeScriptType* native = NativeScriptType::FromId(row.typeWord))
            native->StartMember(f->data + row.offset, self, entry);
    }
    for (uint32_t i = 0; i < locals; ++i) {
        const ScriptMemberDesc& m = entry->locals.Get()[i];
        StartNestedValues(m.type, f->data + m.offset, self);
    }
    return f;
}

// The usual call of an immediate function: parameters of word kinds only, no
// locals and no native locals. Such a frame constructs and releases nothing, so
// it is made without the general copies (the same frame MakeFrame would make);
// null when the function is not of that form.
bool IsPlainWordCall(const ScriptFunctionEntry* entry, const ScriptFunctionInfo* info, uint32_t argc) {
    if (CountedLength(entry->locals) != 0 || CountedLength(entry->nativeLocals) != 0) return false;
    const ScriptMemberDesc* params = argc ? info->params.Get() : nullptr;
    for (uint32_t i = 0; i < argc; ++i)
        if (!PlainWordKind(params[i].type.kindWord)) return false;
    return true;
}

// The frame of a call known to be of that form. Kept out of the interpreter
// loop, whose registers it would otherwise take.
[[gnu::noinline]] ScriptFrame* MakeKnownPlainWordFrame(ScriptObject* self, ScriptFunctionEntry* entry,
                                                  const ScriptFunctionInfo* info, uint32_t argc, const uint32_t* args,
                                                  uint32_t result, bool returns) {
    const ScriptMemberDesc* params = argc ? info->params.Get() : nullptr;
    ScriptFrame* f = NewFrame();
    f->kind = 2;
    f->self = self;
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(self);
    f->state = self ? self->GetState() : 0;
    f->function = entry;
    f->plainWords = true;
    f->trusted = (entry->checked & kCodeChecked) != 0;
    TakeImmediateBlock(f, entry);
    if (returns) std::memcpy(f->data, &result, 4);
    for (uint32_t i = 0; i < argc; ++i) {
        uint8_t* to = f->data + params[i].offset;
        switch (params[i].type.kindWord & kKindMask) {
            case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
                *to = static_cast<uint8_t>(args[i]);
                break;
            default:
                std::memcpy(to, &args[i], 4);
                break;
        }
    }
    return f;
}

ScriptFrame* MakePlainWordFrame(ScriptObject* self, ScriptFunctionEntry* entry, const ScriptFunctionInfo* info,
                                uint32_t argc, const uint32_t* args, uint32_t result) {
    if (!IsPlainWordCall(entry, info, argc)) return nullptr;
    return MakeKnownPlainWordFrame(self, entry, info, argc, args, result, Returns(info));
}

void GiveBackStack(ScriptFrame* f) {
    if (!f->stack || f->kind == 2) return;
    // Words dropped from the stack: the code no longer finds what it expects.
    if (f->sp != -1) f->trusted = false;
    if (f->stackInArena)
        ArenaGiveBack(f->savedTop, f->savedTop + Round16(f->function->stackDepth ? f->function->stackDepth * 4u : 4u));
    else
        GetDefaultAllocator()->Free(f->stack);
    f->stack = nullptr;
    f->stackInArena = false;
    f->sp = -1;
}

void TakeStack(ScriptFrame* f) {
    if (f->stack || f->kind == 2) return;
    const uint32_t bytes = f->function->stackDepth * 4u;
    f->savedTop = s_arenaTop;
    void* block = ArenaTake(bytes ? bytes : 4);
    f->stackInArena = block != nullptr;
    if (!block) block = Take(bytes);
    f->stack = static_cast<uint32_t*>(block);
    f->sp = -1;
}

// The arena block of a kind-2 frame: its record too when the record lies in
// it, its data unless the frame is its caller's stack words.
uint32_t ArenaBlockBytes(const ScriptFrame* f) {
    if (!f->recordInArena) return ImmediateBlockBytes(f->function);
    const ScriptFunctionEntry* entry = f->function;
    const uint32_t data =
        (entry->checked & kCodeStackFrame) ? 0u : Round16(entry->frameSize < 4 ? 4u : entry->frameSize);
    return kFrameRecordBytes + Round16(entry->stackDepth * 4u) + data;
}

void DestroyFrame(ScriptFrame* f) {
    if (f->kind != 1 && f->function && !f->plainWords) {
        if (const ScriptFunctionInfo* info = InfoOf(f->function)) ReleaseMembers(info->params, f->data);
        ReleaseMembers(f->function->locals, f->data);
    }
    if (f->kind == 2) {
        if (f->arena)
            ArenaGiveBack(f->savedTop, f->savedTop + ArenaBlockBytes(f));
        else
            GetDefaultAllocator()->Free(f->stack);
    } else {
        GiveBackStack(f);
        if (f->dataOwned) GetDefaultAllocator()->Free(f->data);
    }
    FreeFrameRecord(f);
}

// Moves a kind-2 frame's arena block to the allocator, so the frame can live
// past the update (an immediate function suspended) while the arena unwinds; a
// record kept in that block moves to a record of its own. Answers the frame's
// record, for the link that held the old one.
ScriptFrame* Evacuate(ScriptFrame* f) {
    if (f->kind != 2 || !f->arena) return f;
    const uint32_t stackBytes = Round16(f->function->stackDepth * 4u);
    const uint32_t frameSize = f->function->frameSize < 4 ? 4 : f->function->frameSize;
    const uint32_t total = Round16(stackBytes + frameSize);
    auto* block = static_cast<uint8_t*>(Take(total));
    // The data may lie apart from the stack (a frame made on its caller's
    // stack words).
    std::memcpy(block, f->stack, stackBytes);
    std::memcpy(block + stackBytes, f->data, frameSize);
    std::memset(block + stackBytes + frameSize, 0, total - stackBytes - frameSize);
    if (f->recordInArena) {
        ScriptFrame* const moved = NewFrame();
        *moved = *f;
        moved->recordInArena = false;
        f = moved;
    }
    f->stack = reinterpret_cast<uint32_t*>(block);
    f->data = block + stackBytes;
    f->arena = false;
    return f;
}

}  // namespace

// --- arithmetic ----------------------------------------------------------------

int32_t ScriptIntDivide(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? INT32_MIN : a == 0 ? 0 : INT32_MAX;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}

int32_t ScriptIntRemainder(int32_t a, int32_t b) {
    if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
    return a % b;
}

float ScriptFloatDivide(float a, float b) {
    if (b == 0.0f) return a < 0.0f ? -kFloatMax : a == 0.0f ? 0.0f : kFloatMax;
    return a / b;
}

int32_t ScriptFloatToInt(float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;  // NaN or out of range
    return static_cast<int32_t>(f);
}

int32_t ScriptStringToInt(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// --- executions ------------------------------------------------------------------

int32_t ScriptExec_GetDepth() { return static_cast<int32_t>(s_executions.size()); }

void ScriptExec_EnterExecution(ScriptExec* exec) {
    s_executions.push_back(exec);
    if (static_cast<int32_t>(s_executions.size()) > kMaxExecutions) Overflow();
}

void ScriptExec_LeaveExecution() {
    if (!s_executions.empty()) s_executions.pop_back();
    if (s_executions.empty()) DrainFramePool();
}

void ScriptExec_AbortFramesOf(ScriptObject* object) {
    for (ScriptExec* e : s_executions)
        if (e)
            for (ScriptFrame* f = e->TopFrame(); f; f = f->next)
                if (f->self == object) f->aborted = true;
}

const uint32_t* ScriptExec_OpcodeCounters() { return s_counters; }
void ScriptExec_ResetOpcodeCounters() { std::memset(s_counters, 0, sizeof s_counters); }
void ScriptExec_LogOpcodeCounters() {
    for (uint32_t i = 0; i < 256; ++i)
        if (s_counters[i]) QEL_DPRINTF(g_dcScriptOptional, "opcode %d: %u\n", static_cast<int32_t>(i), s_counters[i]);
}

ScriptExec::ScriptExec(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
                       Ref32<void> result) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced;
    ScriptFrame* f = MakeFrame(self, entry, argc, args, result);
    if (!f) return;
    // Made while script code runs (a native starting a state or a call): the
    // running update hands the arena back to where it stood when it began, so
    // a frame that may wait to run cannot stay in it.
    if (!s_executions.empty() && f->kind == 2 && f->arena) {
        const uint32_t from = f->savedTop;
        const uint32_t to = from + ArenaBlockBytes(f);
        f = Evacuate(f);
        ArenaGiveBack(from, to);
    }
    PushFrame(f);
}

ScriptExec::ScriptExec(const ScriptFrame& parent) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced;
    ScriptFrame* f = NewFrame();
    f->kind = 1;
    f->self = parent.self;
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(f->self);
    f->pc = parent.pc;
    f->data = parent.data;
    f->function = parent.function;
    f->state = f->self ? f->self->GetState() : 0;
    // The copy starts on an empty stack.
    f->trusted = parent.trusted && parent.sp == -1;
    PushFrame(f);
}

ScriptExec::~ScriptExec() {
    while (m_frames) PopFrame();
    while (m_children) {
        Child* c = m_children;
        m_children = c->next;
        GetDefaultAllocator()->Free(c);
    }
}

void ScriptExec::PushFrame(ScriptFrame* frame) {
    if (++m_depth > kMaxFramesPerExecution) {
        // Unbounded recursion inside one execution: the same stop as too many
        // nested executions, with the call stack written first.
        frame->next = m_frames;
        m_frames = frame;
        Overflow();
    }
    frame->next = m_frames;
    m_frames = frame;
}

void ScriptExec::PopFrame() {
    ScriptFrame* f = m_frames;
    m_frames = f->next;
    --m_depth;
    DestroyFrame(f);
}

void ScriptExec::AddChild(ScriptSequence* child) {
    if (!child) return;
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(child);
    auto* c = static_cast<Child*>(Take(sizeof(Child)));
    c->next = m_children;
    c->sequence = child;
    m_children = c;
}

void ScriptExec::Stop() {
    for (ScriptExec* e : s_executions) {
        if (e != this) continue;
        // Running further up: the aborted top frame ends it there.
        if (m_frames && !m_frames->aborted) DumpCallStack();
        return;
    }
    while (m_children) {
        Child* c = m_children;
        m_children = c->next;
        ScriptSequence* s = c->sequence;
        GetDefaultAllocator()->Free(c);
        DestroySequence(s);
    }
    while (m_frames) PopFrame();
}

void ScriptExec::Trace() {
    for (ScriptFrame* f = m_frames; f; f = f->next) {
        if (f->kind != 1 && f->function) {
            if (const ScriptFunctionInfo* info = InfoOf(f->function)) TraceMembers(info->params, f->data);
            TraceMembers(f->function->locals, f->data);
        }
        ShadeGCObject(f->self);
    }
    for (Child* c = m_children; c; c = c->next) ShadeGCObject(c->sequence);
}

void ScriptExec::Update(float dt) {
    if (!IsRunning()) return;
    if (m_frames->aborted) {
        Stop();
        return;
    }
    ScriptExec_EnterExecution(this);
    // When the update ends no frame of this execution is left in the frame
    // arena (each finished or moved to the allocator), so the arena goes back
    // to where it stood before the first of them took memory: the call's own
    // frame, made with the execution, took its block below the present top.
    // Only while that block is still the arena's last one: an execution made
    // and queued before another took arena memory must not give the other's
    // block away.
    uint32_t arenaTop = s_arenaTop;
    for (const ScriptFrame* f = m_frames; f; f = f->next)
        if (f->kind == 2 && f->arena && f->function && f->savedTop < arenaTop &&
            f->savedTop + ImmediateBlockBytes(f->function) == arenaTop)
            arenaTop = f->savedTop;
    for (Child** link = &m_children; *link;) {
        Child* c = *link;
        c->sequence->Update(dt);
        if (!c->sequence->IsRunning()) {
            *link = c->next;
            ScriptSequence* s = c->sequence;
            GetDefaultAllocator()->Free(c);
            DestroySequence(s);
        } else {
            link = &c->next;
        }
        if (m_frames && m_frames->aborted) {
            ScriptExec_LeaveExecution();
            Stop();
            return;
        }
    }
    if (m_children) {
        ScriptExec_LeaveExecution();
        return;
    }
    m_wait -= dt;
    if (m_wait > 0.0f) {
        ScriptExec_LeaveExecution();
        return;
    }
    TakeStack(m_frames);
    while (m_frames) {
        ScriptFrame* top = m_frames;
        if (!top->aborted) {
            if (!RunFrame()) break;
            if (m_frames != top) {
                TakeStack(m_frames);
                continue;
            }
        }
        PopFrame();
        if (m_frames) TakeStack(m_frames);
    }
    // Operand stacks go back; a suspended immediate frame keeps its data.
    for (ScriptFrame** link = &m_frames; *link; link = &(*link)->next) {
        GiveBackStack(*link);
        *link = Evacuate(*link);
    }
    // Never above where the frames given back left it: a block below that
    // waited for this one to go has gone with it.
    if (arenaTop < s_arenaTop) s_arenaTop = arenaTop;
    ArenaSettle();
    if (m_wait < 0.0f) m_wait = 0.0f;
    ScriptExec_LeaveExecution();
    if (!m_frames && m_children) Stop();
}

// The interpreter loop. The operations that only move words between the
// operand stack, the frame, the object's data and the arena run here on a
// program counter and stack index held in registers, with the arena base read
// once; everything that can call out of the interpreter (calls, forks, object
// creation, container and value copies, waits) goes through SlowOp with the
// frame's pc and sp written back first and read again after.
//
// Frames of checked code whose operand stack is as the check left it run in
// the trusted loop: there the check has already proved that no operation
// takes the stack below empty or past its depth, that the program counter
// stays inside the code and that frame offsets lie inside the frame, so those
// tests are left out. Everything else runs in the loop that makes them.
bool ScriptExec::RunFrame() {
    uint32_t nested = 0;
    for (;;) {
        const int r = m_frames->trusted ? Run<true>(nested) : Run<false>(nested);
        if (r != kRunSwitch) return r == kRunDone;
    }
}

#define QEL_LEAVE(result)        \
    do {                         \
        nestedFrames = nested;   \
        return result;           \
    } while (0)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QEL_PINNED(type, name, reg) register type name asm(reg)
#else
#define QEL_PINNED(type, name, reg) type name
#endif

template <bool kTrusted>
int ScriptExec::Run(uint32_t& nestedFrames) {
    // Counted in a local: the caller's counter is only updated when the loop
    // is left.
    uint32_t nested = nestedFrames;
    const uintptr_t base = ArenaBase();
    const size_t arenaSize = detail::g_arenaSize;
    uint32_t none = 0;  // what an empty stack's top reads and absorbs
    // Immediate script calls run here too: a pushed immediate frame is entered
    // and, when it finishes, popped and its caller resumed, as Update's loop
    // would. `nested` counts the frames entered so; the frame Update passed in
    // is only ever left by returning to it.
    // The running frame is always the top one: read through the member, so
    // the operations that do not use it keep no register for it.
    ScriptFrame*& f = m_frames;
    const uint32_t* code = nullptr;
    uint32_t n = 0;
    uint32_t* st = nullptr;
    int32_t depth = 0;
    uint32_t frameData = 0;
    // Word index of the next instruction and slot index of the top (-1 when
    // empty), full width so that stepping and indexing need no conversion;
    // they only ever hold 32-bit values.
    size_t pc = 0;
    ptrdiff_t sp = -1;
    // The trusted loop holds a pointer to the top slot instead (one below the
    // stack when empty), steps a pointer into the code, and reads frame words
    // through a pointer to the frame's data. These three are pinned to callee-saved registers where the compiler allows it:
    // left to itself, GCC keeps them in memory across the whole threaded loop
    // (the dispatch's computed jumps make every handler a merge point), which
    // costs loads and stores of them in every operation.
    QEL_PINNED(uint32_t*, tp, "r12") = nullptr;
    QEL_PINNED(const uint32_t*, ip, "r13") = nullptr;
    QEL_PINNED(const uint8_t*, fp, "r14") = nullptr;

    // The frame record's pc and sp are written back before anything outside
    // this loop can see the frame (calls, traces, dumps, aborts) and read again
    // after.
#define QEL_WRITE_BACK()                                                                      \
    do {                                                                                      \
        f->pc = kTrusted ? static_cast<uint32_t>(ip - code) : static_cast<uint32_t>(pc);      \
        f->sp = kTrusted ? static_cast<int32_t>(tp - f->stack) : static_cast<int32_t>(sp);    \
    } while (0)
#define QEL_READ_BACK()                  \
    do {                                 \
        if (kTrusted) {                  \
            ip = code + f->pc;           \
            tp = f->stack + f->sp;       \
        } else {                         \
            pc = f->pc;                  \
            sp = f->sp;                  \
        }                                \
    } while (0)
    // Arena address of a non-zero offset; past the reservation is fatal, as
    // for every arena reference.
    auto at = [base, arenaSize](uint32_t offset) -> uint8_t* {
        if (offset >= arenaSize) detail::ArenaRangeError(0, offset);
        return reinterpret_cast<uint8_t*>(base + offset);
    };
    auto load = [&](uint32_t offset, uint32_t width) -> uint32_t {
        if (offset == 0) return 0;
        const uint8_t* p = at(offset);
        if (width == 1) return *p;
        if (width == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    // The data block of the object at an arena offset (0 for none).
    auto dataAt = [&](uint32_t object) -> uint32_t {
        if (object == 0) return 0;
        const auto* o = reinterpret_cast<const ScriptObject*>(at(object));
        const uint8_t* d = o->GetData();
        return d ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d) - base) : 0;
    };
    auto selfData = [&]() -> uint32_t {
        const ScriptObject* o = f->self;
        const uint8_t* d = o ? o->GetData() : nullptr;
        return d ? ArenaOffsetOf(d) : 0;
    };
#define QEL_PUSH(v)                                         \
    do {                                                    \
        const uint32_t pushed_ = (v);                       \
        if (kTrusted)                                       \
            *++tp = pushed_;                                \
        else if (sp + 1 < depth)                            \
            st[++sp] = pushed_;                             \
    } while (0)
#define QEL_POP() (kTrusted ? *tp-- : sp >= 0 ? st[sp--] : 0u)
#define QEL_TOP() (*(kTrusted ? tp : sp >= 0 ? &st[sp] : &(none = 0)))
    (void)none;
    (void)depth;

    // Threaded dispatch: every handler ends with its own fetch and indirect
    // jump, so the branch predictor sees which operation follows which.
    static const void* const kHandlers[256] = {
        &&op_nop, &&op_pop, &&op_pushw, &&op_pushi, &&op_pushb, &&op_pushw5, &&op_ldf1, &&op_ldf2, &&op_ldf4,
        &&op_ldfa, &&op_ldf4w, &&op_self, &&op_lds1, &&op_lds2, &&op_lds4, &&op_ldsa, &&op_lds4w, &&op_ldo,
        &&op_ldo, &&op_ldo, &&op_ldoa, &&op_ldo, &&op_ldp1, &&op_ldp2, &&op_ldp4, &&op_ldpa, &&op_ldp4,
        &&op_lde, &&op_lde, &&op_lde, &&op_ldea, &&op_lde, &&op_slow, &&op_33, &&op_34, &&op_slow, &&op_slow,
        &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow,
        &&op_stb, &&op_stw, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_54,
        &&op_slow, &&op_slow, &&op_57, &&op_57, &&op_slow, &&op_slow, &&op_61, &&op_62, &&op_63, &&op_64,
        &&op_65, &&op_66, &&op_67, &&op_68, &&op_69, &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75,
        &&op_76, &&op_77, &&op_78, &&op_79, &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86,
        &&op_87, &&op_88, &&op_89, &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
        &&op_98, &&op_99, &&op_100, &&op_slow, &&op_call, &&op_slow, &&op_slow, &&op_slow, &&op_slow,
        &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow,
        &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_ret, &&op_slow,
        &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow, &&op_slow,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop, &&op_nop,
        &&op_nop, &&op_nop
    };
    uint32_t w = 0;
    size_t op = 0;
#define QEL_NEXT()                            \
    do {                                      \
        if (!kTrusted && pc >= n) goto finished; \
        w = kTrusted ? *ip : code[pc];        \
        op = OpCode(w);           \
        goto* kHandlers[op];      \
    } while (0)
// Every handler counts its own code as fetched: a constant slot for the
// handlers of one code, the fetched code for the shared ones.
#define QEL_COUNT(k) (void)++s_counters[(k)]
#define QEL_COUNT_FETCHED() (void)++s_counters[op]
#define QEL_OPERAND() OpOperand(w)
// A call out of the loop from an operation that does not otherwise leave it:
// pc and stack go through the frame record around it, so the loop's own
// registers for them never have to survive a call (which keeps the compiler
// from moving them to memory for every operation).
#define QEL_CALLING(...)  \
    do {                  \
        QEL_WRITE_BACK();      \
        __VA_ARGS__;      \
        QEL_READ_BACK();       \
    } while (0)
#define QEL_STEP(k) (kTrusted ? (void)(ip += (k)) : (void)(pc += (k)))
#define QEL_WORD(i) (kTrusted ? ip[i] : code[pc + (i)])
#define QEL_LOAD1(a) static_cast<uint32_t>(*at(a))
#define QEL_LOAD2(a) [&](uint32_t o_) { uint16_t v_; std::memcpy(&v_, at(o_), 2); return static_cast<uint32_t>(v_); }(a)
#define QEL_LOAD4(a) [&](uint32_t o_) { uint32_t v_; std::memcpy(&v_, at(o_), 4); return v_; }(a)
    // A frame word: checked code only names offsets inside its frame.
#define QEL_FRAME_AT(operand) (kTrusted ? fp + (operand) : at(frameData + (operand)))
    // Pairs of operations that checked code mostly runs back to back are run
    // by the first one's handler without a dispatch of the second (which is
    // still counted as fetched). Only in the trusted loop: there the check has
    // proved that the second follows in the code and that the stack holds
    // what it takes. The fused forms do what the two handlers would in turn.
    // The value `v`, meant for the top slot, is stored through the address
    // below it instead (the st.w at ip); a jump after that is taken too.
#define QEL_FUSE_STORE(v)                                     \
    do {                                                      \
        QEL_COUNT(kOpStoreWord);                              \
        ++ip;                                                 \
        const uint32_t stored_ = (v);                         \
        const uint32_t address_ = tp[-1];                     \
        tp -= 2;                                              \
        if (address_) std::memcpy(at(address_), &stored_, 4); \
        QEL_FUSE_JUMP();                                      \
        QEL_NEXT();                                           \
    } while (0)
#define QEL_FUSE_JUMP()                                 \
    do {                                                \
        if (OpCode(*ip) == kOpJump) {                   \
            w = *ip;                                    \
            QEL_COUNT(kOpJump);                         \
            ip += 1 + OpOperandSigned(w);               \
        }                                               \
    } while (0)
#define QEL_FUSE_CONSTANT()                                   \
    do {                                                      \
        const uint32_t next_ = OpCode(*ip);                   \
        if (next_ == kOpPushImmediate) {                      \
            QEL_COUNT(kOpPushImmediate);                      \
            *++tp = static_cast<uint32_t>(OpOperandSigned(*ip)); \
            ++ip;                                             \
        } else if (next_ == kOpPushWord) {                    \
            QEL_COUNT(kOpPushWord);                           \
            *++tp = ip[1];                                    \
            ip += 2;                                          \
        } else if (next_ == kOpLoadFrameWord) {               \
            QEL_COUNT(kOpLoadFrameWord);                      \
            uint32_t v_;                                      \
            std::memcpy(&v_, fp + OpOperand(*ip), 4);         \
            *++tp = v_;                                       \
            ++ip;                                             \
        }                                                     \
    } while (0)

enter:
    if (f->trusted != kTrusted) QEL_LEAVE(kRunSwitch);
    // Checked code lies in a loaded image and never runs past its end; frame
    // data always lies in the arena.
    if (kTrusted) {
        code = reinterpret_cast<const uint32_t*>(base + f->function->code.Offset());
    } else {
        code = f->function->code.Get();
        n = CountedLength(f->function->code);
    }
    st = f->stack;
    depth = f->function->stackDepth;
    if (!kTrusted) frameData = ArenaOffsetOf(f->data);
    fp = f->data;
    QEL_READ_BACK();
    QEL_NEXT();

op_nop:
    QEL_COUNT_FETCHED();
    QEL_STEP(1);
    QEL_NEXT();
op_pop:
    QEL_COUNT(1);
    QEL_STEP(1);
    (void)QEL_POP();
    QEL_NEXT();
op_pushw5:
    QEL_COUNT(5);
    goto op_pushw_body;
op_pushw:
    QEL_COUNT(2);
op_pushw_body:
    QEL_PUSH(QEL_WORD(1));
    QEL_STEP(2);
    QEL_NEXT();
op_pushi:
    QEL_COUNT(3);
    QEL_STEP(1);
    // A small constant added (a counter's step): in checked code the addition
    // and the store that usually follows are done here.
    if (kTrusted && OpCode(*ip) == kOpAddInt) {
        QEL_COUNT(kOpAddInt);
        ++ip;
        const uint32_t r = *tp + static_cast<uint32_t>(OpOperandSigned(w));
        if (OpCode(*ip) == kOpStoreWord) QEL_FUSE_STORE(r);
        *tp = r;
        QEL_NEXT();
    }
    QEL_PUSH(static_cast<uint32_t>(OpOperandSigned(w)));
    QEL_NEXT();
op_pushb:
    QEL_COUNT(4);
    QEL_STEP(1);
    QEL_PUSH(w & 0xFF);
    QEL_NEXT();
    // Frame words: the frame's data is never at offset 0 of the arena.
op_ldf1:
    QEL_COUNT(6);
    QEL_STEP(1);
    QEL_PUSH(static_cast<uint32_t>(*QEL_FRAME_AT(QEL_OPERAND())));
    QEL_NEXT();
op_ldf2:
    QEL_COUNT(7);
    QEL_STEP(1);
    {
        uint16_t v;
        std::memcpy(&v, QEL_FRAME_AT(QEL_OPERAND()), 2);
        QEL_PUSH(static_cast<uint32_t>(v));
    }
    QEL_NEXT();
op_ldf4w:
    QEL_COUNT(10);
    goto op_ldf4_body;
op_ldf4:
    QEL_COUNT(8);
op_ldf4_body:
    QEL_STEP(1);
    {
        uint32_t v;
        std::memcpy(&v, QEL_FRAME_AT(QEL_OPERAND()), 4);
        QEL_PUSH(v);
    }
    // A frame word is most often an operand beside a constant or another
    // frame word: in checked code that one is pushed here.
    if (kTrusted) QEL_FUSE_CONSTANT();
    QEL_NEXT();
op_ldfa:
    QEL_COUNT(9);
    QEL_STEP(1);
    QEL_PUSH((kTrusted ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fp) - base) : frameData) + QEL_OPERAND());
    // `x = x op ...` reads the word it is about to store: in checked code
    // that read is done here.
    if (kTrusted && (OpCode(*ip) == kOpLoadFrameWord || OpCode(*ip) == kOpLoadFrameWordW)) {
        w = *ip;
        QEL_COUNT(OpCode(w));
        ++ip;
        uint32_t v;
        std::memcpy(&v, fp + OpOperand(w), 4);
        *++tp = v;
    }
    QEL_NEXT();
op_self:
    QEL_COUNT(11);
    QEL_STEP(1);
    QEL_PUSH(f->self ? ArenaOffsetOf(f->self) : 0);
    QEL_NEXT();
op_lds1:
    QEL_COUNT(12);
    QEL_STEP(1);
    {
        const uint32_t d = selfData();
        QEL_PUSH(d ? load(d + QEL_OPERAND(), 1) : 0);
    }
    QEL_NEXT();
op_lds2:
    QEL_COUNT(13);
    QEL_STEP(1);
    {
        const uint32_t d = selfData();
        QEL_PUSH(d ? load(d + QEL_OPERAND(), 2) : 0);
    }
    QEL_NEXT();
op_lds4w:
    QEL_COUNT(16);
    goto op_lds4_body;
op_lds4:
    QEL_COUNT(14);
op_lds4_body:
    QEL_STEP(1);
    {
        const uint32_t d = selfData();
        QEL_PUSH(d ? load(d + QEL_OPERAND(), 4) : 0);
    }
    QEL_NEXT();
op_ldsa:
    QEL_COUNT(15);
    QEL_STEP(1);
    {
        const uint32_t d = selfData();
        QEL_PUSH(d ? d + QEL_OPERAND() : 0);
        // `m = m op ...` on a member, as for frame words.
        if (kTrusted && (OpCode(*ip) == kOpLoadSelfWord || OpCode(*ip) == kOpLoadSelfWordW)) {
            w = *ip;
            QEL_COUNT(OpCode(w));
            ++ip;
            *++tp = d ? load(d + OpOperand(w), 4) : 0;
        }
    }
    QEL_NEXT();
op_ldo:
    QEL_COUNT_FETCHED();
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        const uint32_t d = dataAt(t);
        t = d ? load(d + QEL_OPERAND(), Width(op, 17)) : 0;
    }
    QEL_NEXT();
op_ldoa:
    QEL_COUNT(20);
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        const uint32_t d = dataAt(t);
        t = d ? d + QEL_OPERAND() : 0;
    }
    QEL_NEXT();
op_ldp1:
    QEL_COUNT(22);
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        t = t ? load(t + QEL_OPERAND(), 1) : 0;
    }
    QEL_NEXT();
op_ldp2:
    QEL_COUNT(23);
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        t = t ? load(t + QEL_OPERAND(), 2) : 0;
    }
    QEL_NEXT();
op_ldp4:
    QEL_COUNT_FETCHED();
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        t = t ? load(t + QEL_OPERAND(), 4) : 0;
    }
    QEL_NEXT();
op_ldpa:
    QEL_COUNT(25);
    QEL_STEP(1);
    {
        uint32_t& t = QEL_TOP();
        t = t ? t + QEL_OPERAND() : 0;
    }
    QEL_NEXT();
op_lde:
    QEL_COUNT_FETCHED();
    QEL_STEP(1);
    {
        const uint32_t index = QEL_POP();
        const uint32_t width = Width(op, 27);
        uint32_t& t = QEL_TOP();
        if (t) t = load(t + index * width, width);
    }
    QEL_NEXT();
op_ldea:
    QEL_COUNT(30);
    QEL_STEP(1);
    {
        const uint32_t index = QEL_POP();
        uint32_t& t = QEL_TOP();
        if (t) t = t + QEL_OPERAND() * index;
    }
    QEL_NEXT();
op_33:
    QEL_COUNT(33);
    QEL_STEP(1);
    {
        const uint32_t index = QEL_POP();
        if (index >= QEL_OPERAND()) QEL_TOP() = 0;
        QEL_PUSH(index);
    }
    QEL_NEXT();
op_34:
    QEL_COUNT(34);
    QEL_STEP(1);
    {
        const uint32_t index = QEL_POP();
        const uint32_t count = QEL_POP();
        if (index < count) {
            QEL_PUSH(index);
        } else {
            QEL_TOP() = 0;
            QEL_PUSH(0);
        }
    }
    QEL_NEXT();
op_stb:
    QEL_COUNT(46);
    QEL_STEP(1);
    {
        const uint32_t v = QEL_POP();
        const uint32_t a = QEL_POP();
        if (a) *at(a) = static_cast<uint8_t>(v);
    }
    QEL_NEXT();
op_stw:
    QEL_COUNT(47);
    QEL_STEP(1);
    {
        const uint32_t v = QEL_POP();
        const uint32_t a = QEL_POP();
        if (a) std::memcpy(at(a), &v, 4);
    }
    if (kTrusted) QEL_FUSE_JUMP();
    QEL_NEXT();
op_54:
    QEL_COUNT(54);
    QEL_STEP(1);
    {
        const uint32_t s = QEL_POP();
        const uint32_t d = QEL_POP();
        QEL_CALLING(if (d && s) std::memmove(at(d), at(s), QEL_OPERAND()));
    }
    QEL_NEXT();
op_57:
    QEL_COUNT_FETCHED();
    QEL_STEP(1);
    {
        const uint32_t s = QEL_POP();
        const uint32_t d = QEL_POP();
        QEL_CALLING(if (d && s && d != s) std::memmove(at(d), at(s), size_t{QEL_OPERAND()} * 4));
    }
    QEL_NEXT();
#define QEL_BINARY(k, expr)               \
    op_##k:                               \
    QEL_COUNT(k);                         \
    QEL_STEP(1);                          \
    {                                     \
        const uint32_t b = QEL_POP();     \
        uint32_t& t = QEL_TOP();          \
        const uint32_t a = t;             \
        (void)a;                          \
        (void)b;                          \
        const uint32_t r = (expr);        \
        if (kTrusted && OpCode(*ip) == kOpStoreWord) QEL_FUSE_STORE(r); \
        t = r;                            \
    }                                     \
    QEL_NEXT();
    // A comparison is most often followed by its conditional jump: in checked
    // code the jump is taken here, without a dispatch of its own (it is
    // still counted as fetched).
#define QEL_COMPARE(k, expr)                                            \
    op_##k:                                                             \
    QEL_COUNT(k);                                                       \
    QEL_STEP(1);                                                        \
    {                                                                   \
        const uint32_t b = QEL_POP();                                   \
        uint32_t& t = QEL_TOP();                                        \
        const uint32_t a = t;                                           \
        const bool holds = (expr);                                      \
        if (kTrusted && OpCode(*ip) == kOpJumpIfFalse) {                \
            w = *ip;                                                    \
            QEL_COUNT(100);                                             \
            --tp;                                                       \
            ip += holds ? 1 : 1 + static_cast<ptrdiff_t>(OpOperandSigned(w)); \
            QEL_NEXT();                                                 \
        }                                                               \
        t = holds;                                                      \
    }                                                                   \
    QEL_NEXT();
#define QEL_UNARY(k, expr)       \
    op_##k:                      \
    QEL_COUNT(k);                \
    QEL_STEP(1);                 \
    {                            \
        uint32_t& t = QEL_TOP(); \
        const uint32_t a = t;    \
        t = (expr);              \
    }                            \
    QEL_NEXT();
#define QEL_I(v) static_cast<int32_t>(v)
#define QEL_B(v) (((v) & 0xFFu) != 0)
    QEL_UNARY(61, 0u - a)
    QEL_BINARY(62, a + b)
    QEL_BINARY(63, a - b)
    QEL_BINARY(64, a * b)
    QEL_BINARY(65, static_cast<uint32_t>(ScriptIntDivide(QEL_I(a), QEL_I(b))))
    QEL_BINARY(66, static_cast<uint32_t>(ScriptIntRemainder(QEL_I(a), QEL_I(b))))
    QEL_COMPARE(67, QEL_I(a) < QEL_I(b))
    QEL_COMPARE(68, QEL_I(a) <= QEL_I(b))
    QEL_COMPARE(69, a == b)
    QEL_BINARY(70, (a & 0xFF) == (b & 0xFF))
    QEL_UNARY(71, F2W(-W2F(a)))
    QEL_BINARY(72, F2W(W2F(a) + W2F(b)))
    QEL_BINARY(73, F2W(W2F(a) - W2F(b)))
    QEL_BINARY(74, F2W(W2F(a) * W2F(b)))
    QEL_BINARY(75, F2W(ScriptFloatDivide(W2F(a), W2F(b))))
    QEL_COMPARE(76, W2F(a) < W2F(b))
    QEL_COMPARE(77, W2F(a) <= W2F(b))
    QEL_COMPARE(78, W2F(a) == W2F(b))
op_79:
    QEL_COUNT(79);
    QEL_STEP(1);
    {
        const uint32_t b = QEL_POP();
        const uint32_t a = QEL_TOP();
        uint32_t r;
        QEL_CALLING(r = StringsEqual(a, b));
        QEL_TOP() = r;
    }
    QEL_NEXT();
    QEL_UNARY(80, (a & 0xFF) == 0)
    QEL_BINARY(81, QEL_B(a) && QEL_B(b))
    QEL_BINARY(82, QEL_B(a) || QEL_B(b))
    QEL_BINARY(83, QEL_B(a) != QEL_B(b))
    QEL_BINARY(84, a & b)
    QEL_BINARY(85, a | b)
    QEL_BINARY(86, a ^ b)
    QEL_BINARY(87, a << (b & 31))
    QEL_BINARY(88, static_cast<uint32_t>(QEL_I(a) >> (b & 31)))
    QEL_UNARY(89, ~a)
    QEL_UNARY(90, static_cast<uint32_t>(ScriptFloatToInt(W2F(a))))
    QEL_UNARY(91, W2F(a) != 0.0f)
    QEL_UNARY(92, F2W(static_cast<float>(QEL_I(a))))
    QEL_UNARY(93, a != 0)
    QEL_UNARY(98, a != 0)
    QEL_UNARY(94, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a & 0xFF))))
    QEL_UNARY(95, F2W(static_cast<float>(static_cast<int8_t>(a & 0xFF))))
op_96:
    QEL_COUNT(96);
    QEL_STEP(1);
    {
        const uint32_t a = QEL_TOP();
        uint32_t r;
        QEL_CALLING(r = StringToIntWord(a));
        QEL_TOP() = r;
    }
    QEL_NEXT();
op_97:
    QEL_COUNT(97);
    QEL_STEP(1);
    {
        const uint32_t a = QEL_TOP();
        uint32_t r;
        QEL_CALLING(r = StringToFloatWord(a));
        QEL_TOP() = r;
    }
    QEL_NEXT();
#undef QEL_BINARY
#undef QEL_COMPARE
#undef QEL_UNARY
#undef QEL_I
#undef QEL_B
op_99:
    QEL_COUNT(99);
    if (kTrusted)
        ip += 1 + OpOperandSigned(w);
    else
        pc = static_cast<uint32_t>(static_cast<int64_t>(pc) + 1 + OpOperandSigned(w));
    QEL_NEXT();
op_100:
    QEL_COUNT(100);
    QEL_STEP(1);
    if ((QEL_POP() & 0xFF) == 0) {
        if (kTrusted)
            ip += OpOperandSigned(w);
        else
            pc = static_cast<uint32_t>(static_cast<int64_t>(pc) + OpOperandSigned(w));
    }
    QEL_NEXT();
op_call: {
    QEL_COUNT(102);
    // A call of an immediate script function on self, the usual call: its
    // frame is made and entered here. Anything else (natives, other function
    // kinds, no self, many arguments) takes the general path in Call.
    constexpr uint32_t kFewArgs = kCodePlainArgs;
    // Checked code names a function entry of a loaded image here, whose info
    // and parameter list the load checked as well.
    auto* entry = kTrusted ? reinterpret_cast<ScriptFunctionEntry*>(base + QEL_WORD(1))
                           : static_cast<ScriptFunctionEntry*>(ArenaPointer(QEL_WORD(1)));
    if (kTrusted && (entry->checked & kCodePlainCall) && f->self) {
        // The load already found the frame's form: the frame (as
        // MakeKnownPlainWordFrame makes it) takes its arguments straight from
        // the operand stack.
        const uint32_t checked = entry->checked;
        const bool returns = (checked & kCodeReturns) != 0;
        // The arguments lie on the stack in order, above the result address;
        // the caller's pc and stack are written back before anything is
        // called.
        const uint32_t taken = checked >> kCodeTakenShift;
        const uint32_t* const from = tp + 1 - taken;
        tp -= taken;
        QEL_STEP(2);
        QEL_WRITE_BACK();
        ScriptObject* const self = f->self;
        // The record, operand stack and data in one arena block where it has
        // room (given back with the block, nothing to free); else as
        // MakeKnownPlainWordFrame makes them.
        const uint32_t stackBytes = Round16(entry->stackDepth * 4u);
        // A frame of only the taken words is those words where they lie on
        // the stack: no data of its own to take, clear or fill.
        bool inPlace = (checked & kCodeStackFrame) != 0;
        const uint32_t dataBytes = inPlace ? 0u : Round16(entry->frameSize < 4 ? 4u : entry->frameSize);
        const uint32_t savedTop = s_arenaTop;
        ScriptFrame* callee;
        uint8_t* data;
        uint32_t* calleeStack;
        if (auto* block = static_cast<uint8_t*>(ArenaTake(kFrameRecordBytes + stackBytes + dataBytes))) {
            callee = new (block) ScriptFrame();
            callee->recordInArena = true;
            callee->arena = true;
            callee->savedTop = savedTop;
            calleeStack = reinterpret_cast<uint32_t*>(block + kFrameRecordBytes);
            callee->stack = calleeStack;
            data = inPlace ? reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(from))
                           : block + kFrameRecordBytes + stackBytes;
            callee->data = data;
            for (uint32_t i = 0; i < dataBytes; i += 16) std::memset(data + i, 0, 16);
        } else {
            callee = NewFrame();
            TakeImmediateBlock(callee, entry);
            data = callee->data;
            calleeStack = callee->stack;
            inPlace = false;
        }
        callee->kind = 2;
        callee->self = self;
        if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(self);
        callee->state = self->GetState();
        callee->function = entry;
        callee->plainWords = true;
        callee->trusted = (checked & kCodeChecked) != 0;
        if (inPlace) {
            // The words are the frame.
        } else if (checked & kCodeWordFrame) {
            // The frame begins with the taken words as they lay on the stack.
            for (uint32_t i = 0; i < taken; ++i) std::memcpy(data + 4 * i, from + i, 4);
        } else {
            const auto* info = reinterpret_cast<const ScriptFunctionInfo*>(base + entry->info.Offset());
            const auto* params = reinterpret_cast<const ScriptMemberDesc*>(base + info->params.Offset());
            const uint32_t* const args = from + (returns ? 1 : 0);
            if (returns) std::memcpy(data, from, 4);
            for (uint32_t i = 0; i < taken - (returns ? 1 : 0); ++i) {
                uint8_t* to = data + params[i].offset;
                switch (params[i].type.kindWord & kKindMask) {
                    case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
                        *to = static_cast<uint8_t>(args[i]);
                        break;
                    default:
                        std::memcpy(to, &args[i], 4);
                        break;
                }
            }
        }
        PushFrame(callee);
        ++nested;
        if (!callee->trusted) goto enter;
        // Entered here: its code from the start on an empty stack.
        code = reinterpret_cast<const uint32_t*>(base + entry->code.Offset());
        ip = code;
        // From the registers that made the frame, not read back from the
        // record just written: the callee's first operations wait on these.
        tp = calleeStack - 1;
        fp = data;
        QEL_NEXT();
    }
    const ScriptFunctionInfo* info = InfoOf(entry);
    if (!info || !f->self || (entry->flags & kFunctionNative) || info->kind != kFunctionImmediate ||
        CountedLength(info->params) > kFewArgs)
        goto op_slow_counted;
    QEL_STEP(2);
    uint32_t args[kFewArgs];
    const uint32_t argc = CountedLength(info->params);
    for (uint32_t i = argc; i-- > 0;) args[i] = QEL_POP();
    const uint32_t result = Returns(info) ? QEL_POP() : 0;
    QEL_WRITE_BACK();
    ScriptFrame* frame = MakePlainWordFrame(f->self, entry, info, argc, args, result);
    if (!frame)
        frame = MakeFrame(f->self, entry, static_cast<int32_t>(argc), args, Ref32<void>::FromOffset(result));
    if (!frame) {
        QEL_READ_BACK();
        QEL_NEXT();
    }
    PushFrame(frame);
    ++nested;
    goto enter;
}
op_ret:
    QEL_COUNT(123);
    // A frame entered here is dropped at once: its pc is never read again.
    if (nested == 0) {
        QEL_STEP(1);
        QEL_WRITE_BACK();
    }
    goto done;
op_slow:
    QEL_COUNT_FETCHED();
op_slow_counted: {
    const uint32_t* x = &QEL_WORD(1);
    QEL_STEP(s_opLength[op]);
    QEL_WRITE_BACK();
    const ScriptFrame* const running = f;
    const int r = SlowOp(op, w, x);
    if (r == kOpSuspend) QEL_LEAVE(kRunSuspend);
    if (r == kOpDone) {
        if (m_frames == running) goto done;
        // A call pushed a frame: an immediate one runs on here.
        if (m_frames->kind != 2 || m_frames->aborted || !m_frames->stack) QEL_LEAVE(kRunDone);
        ++nested;
        goto enter;
    }
    // The frame is written back: the other loop reads it again at `enter`.
    if (f->trusted != kTrusted) QEL_LEAVE(kRunSwitch);
    QEL_READ_BACK();
    QEL_NEXT();
}
finished:
#undef QEL_NEXT
#undef QEL_OPERAND
#undef QEL_CALLING
#undef QEL_FRAME_AT
#undef QEL_FUSE_STORE
#undef QEL_FUSE_JUMP
#undef QEL_FUSE_CONSTANT
#undef QEL_COUNT
#undef QEL_COUNT_FETCHED
#undef QEL_STEP
#undef QEL_WORD
#undef QEL_LOAD1
#undef QEL_LOAD2
#undef QEL_LOAD4
#undef QEL_PUSH
#undef QEL_POP
#undef QEL_TOP
    QEL_WRITE_BACK();
#undef QEL_WRITE_BACK
#undef QEL_READ_BACK
#undef QEL_PINNED
done:  // the frame finishes
    if (nested > 0) {
        --nested;
        ScriptFrame* const finished = m_frames;
        if (finished->plainWords && finished->arena) {
            // Nothing to release: the frame's block goes back to the arena.
            m_frames = finished->next;
            --m_depth;
            s_arenaTop = finished->savedTop;
            ArenaSettle();
            if (!finished->recordInArena) FreeFrameRecord(finished);
        } else {
            PopFrame();
        }
        TakeStack(m_frames);
        if (m_frames->aborted) QEL_LEAVE(kRunDone);
        goto enter;
    }
    QEL_LEAVE(kRunDone);
#undef QEL_LEAVE
}

// The operations that may call out of the interpreter, on the frame's own pc
// and sp.
int ScriptExec::SlowOp(uint32_t op, uint32_t w, const uint32_t* x) {
    ScriptFrame* f = m_frames;
    uint32_t* st = f->stack;
    const int32_t depth = f->function->stackDepth;
    const uint32_t operand = OpOperand(w);
    auto push = [&](uint32_t v) {
        if (f->sp + 1 < depth) st[++f->sp] = v;
    };
    auto pop = [&]() -> uint32_t { return f->sp >= 0 ? st[f->sp--] : 0; };
    auto top = [&]() -> uint32_t& {
        static uint32_t none;
        none = 0;
        return f->sp >= 0 ? st[f->sp] : none;
    };
    auto self = [&]() { return f->self; };
    (void)w;
    switch (op) {
            case 32: {
                const ScriptDynArrayImpl* array = ContainerRef<ScriptDynArrayImpl>(top());
                top() = array ? AddressOf(array->GetStorage()) : 0;
                push(array && array->GetStorage() ? array->GetCount() : 0);
                break;
            }
            case 35: case 36: case 37: case 38: case 39: case 40: {
                const auto* key = static_cast<const char*>(ArenaPointer(pop()));
                ScriptMapImpl* map = ContainerRef<ScriptMapImpl>(top());
                const uint8_t* value = !map ? nullptr : op == 40 ? map->FindOrInsert(key) : map->Lookup(key);
                top() = op >= 38 && op != 39 ? AddressOf(value) : value ? Load(AddressOf(value), Width(op, 35)) : 0;
                break;
            }
            case 41: case 42: case 43: case 44: case 45: {
                const int32_t index = static_cast<int32_t>(pop());
                ScriptMapImpl* map = ContainerRef<ScriptMapImpl>(top());
                const uint8_t* value = map ? map->ValueAt(index) : nullptr;
                top() = op == 44 ? AddressOf(value) : value ? Load(AddressOf(value), Width(op, 41)) : 0;
                break;
            }
            case 48: {
                const uint32_t o = pop();
                const uint32_t a = pop();
                if (a) StoreReference(reinterpret_cast<Ref32<GCObject>*>(At(a)), static_cast<GCObject*>(ArenaPointer(o)));
                break;
            }
            case 49: {
                const uint32_t s = pop();
                const uint32_t a = pop();
                if (a) {
                    auto* slot = reinterpret_cast<Ref32<char>*>(At(a));
                    char* copy = ScriptStringCopy(static_cast<const char*>(ArenaPointer(s)));
                    ScriptStringFree(slot->Get());
                    *slot = copy;
                }
                break;
            }
            case 50: {
                ScriptMapImpl* source = ContainerRef<ScriptMapImpl>(pop());
                ScriptMapImpl* to = ScriptMapAt(pop());
                if (to && source) to->Assign(*source);
                break;
            }
            case 51: {
                ScriptDynArrayImpl* source = ContainerRef<ScriptDynArrayImpl>(pop());
                ScriptDynArrayImpl* to = ScriptArrayAt(pop());
                if (to && source) to->Assign(*source);
                break;
            }
            case 52: case 59: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                NativeScriptType* native = NativeScriptType::FromId(x[0]);
                if (!d || !s || !native || (op == 59 && d == s)) break;
                if (op == 52) {
                    native->CopyValue(At(d), At(s));
                } else {
                    const uint32_t size = native->GetValueSize();
                    for (uint32_t i = 0; i < operand; ++i) native->CopyValue(At(d + i * size), At(s + i * size));
                }
                break;
            }
            case 53: case 60: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                const auto* desc = static_cast<const ScriptStructDesc*>(ArenaPointer(x[0]));
                if (!d || !s || !desc || (op == 60 && d == s) || d == s) break;
                const uint32_t count = op == 53 ? 1 : operand;
                for (uint32_t k = 0; k < count; ++k) {
                    uint8_t* to = At(d + k * desc->size);
                    const uint8_t* from = At(s + k * desc->size);
                    for (uint32_t i = 0; i < CountedLength(desc->members); ++i) {
                        const ScriptMemberDesc& m = desc->members.Get()[i];
                        if (ScriptValueNeedsRelease(m.type)) ReleaseValue(m.type, to + m.offset);
                        CopyConstructValue(m.type, to + m.offset, from + m.offset);
                    }
                }
                break;
            }
            case 55: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                if (!d || !s || d == s) break;
                for (uint32_t i = 0; i < operand; ++i)
                    StoreReference(reinterpret_cast<Ref32<GCObject>*>(At(d + 4 * i)),
                                   reinterpret_cast<Ref32<GCObject>*>(At(s + 4 * i))->Get());
                break;
            }
            case 56: {
                const uint32_t s = pop();
                const uint32_t d = pop();
                if (!d || !s || d == s) break;
                for (uint32_t i = 0; i < operand; ++i) {
                    auto* to = reinterpret_cast<Ref32<char>*>(At(d + 4 * i));
                    char* copy = ScriptStringCopy(reinterpret_cast<Ref32<char>*>(At(s + 4 * i))->Get());
                    ScriptStringFree(to->Get());
                    *to = copy;
                }
                break;
            }
            case 120: case 121: {
                ScriptFrame copy = *f;
                auto* fork = new ScriptExec(copy);
                AddChild(fork);
                fork->Update(0.0f);
                if (op == 120 || f->aborted) return kOpSuspend;
                break;
            }
            case 122:
                if (!m_children) return kOpDone;
                f->pc -= 1;
                return kOpSuspend;
            case 123: return kOpDone;
            case 124: return f->aborted ? kOpDone : kOpSuspend;
            case 125: {
                const int32_t state = static_cast<int32_t>(pop());
                if (self()) self()->ChangeState(state);
                return kOpDone;
            }
            case 126: {
                auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
                auto* o = static_cast<ScriptObject*>(ArenaPointer(top()));
                if (o && !(type && o->GetType()->DerivesFrom(type))) top() = 0;
                break;
            }
            case 127: {
                auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
                ScriptObject* o = nullptr;
                if (type && type->IsLinked() && type->GetNativeType()) o = type->GetNativeType()->CreateObject(type);
                if (o) o->StartObject();
                push(o ? ArenaOffsetOf(o) : 0);
                break;
            }
            case 128:
                m_wait += W2F(pop());
                if (m_wait > 0.0f) return kOpSuspend;
                break;
            case 129: case 130: case 131: case 132: {
                auto* ref = static_cast<ScriptDtpStructRef*>(ArenaPointer(top()));
                void* record = ref ? ref->GetRecord() : nullptr;
                if (!record || !ArenaContains(record)) {
                    top() = 0;
                } else {
                    const uint32_t base = ArenaOffsetOf(record);
                    top() = op == 132 ? base + operand : Load(base + operand, op == 129 ? 1 : op == 130 ? 2 : 4);
                }
                break;
            }
            case 133: {
                const uint32_t r = pop();
                const uint32_t a = pop();
                if (!a) break;
                auto* slot = reinterpret_cast<Ref32<ScriptDtpStructRef>*>(At(a));
                auto* ref = static_cast<ScriptDtpStructRef*>(ArenaPointer(r));
                if (ref) ref->AddRef();
                if (ScriptDtpStructRef* old = slot->Get()) old->Release();
                *slot = ref;
                break;
            }
            default:
                if (op >= 101 && op <= 119) {
                    const int r = Call(op, operand, x);
                    if (r == 1) return kOpDone;   // a frame was pushed
                    if (r == 2) return kOpSuspend;  // suspend
                }
                break;  // 0 and 134-255: ignored

    }
    return kOpContinue;
}

int ScriptExec::Call(uint32_t code, uint32_t operand, const uint32_t* x) {
    ScriptFrame* f = m_frames;
    uint32_t* st = f->stack;
    auto pop = [&]() -> uint32_t { return f->sp >= 0 ? st[f->sp--] : 0; };
    const bool onObject =
        code == 101 || code == 105 || code == 106 || code == 111 || code == 112 || code == 117 || code == 118;
    const bool needsData = onObject && code != 101;
    const bool immediate = code <= 106;
    const bool suspends = (code >= 107 && code <= 112) || (code == 119 && operand == 0);
    if (code == 119 && x[0] == 0) return 0;

    ScriptObject* target = f->self;
    if (onObject) target = static_cast<ScriptObject*>(ArenaPointer(pop()));
    const ScriptFunctionInfo* info = nullptr;
    ScriptFunctionEntry* entry = nullptr;
    auto slotEntry = [](ScriptObject* o, uint32_t slot) -> ScriptFunctionEntry* {
        return o && o->GetData() ? o->GetStateFunction(o->GetState(), slot) : nullptr;
    };
    switch (code) {
        case 104: case 110: case 116:
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[0]));
            entry = info ? slotEntry(f->self, info->slot) : nullptr;
            break;
        case 106: case 112: case 118:
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[0]));
            entry = info ? slotEntry(target, info->slot) : nullptr;
            break;
        case 103: case 109: case 115: {
            info = static_cast<const ScriptFunctionInfo*>(ArenaPointer(x[1]));
            auto* type = static_cast<ScriptType*>(ArenaPointer(x[0]));
            const ScriptTypeImage* image = type ? type->GetImage() : nullptr;
            if (info && image && info->slot < image->slotCount && !image->slots.IsNull() && f->self) {
                if (ScriptSlotBlock* block = image->slots.Get()[info->slot].Get()) {
                    const uint32_t state = f->self->GetState();
                    if (block->count) entry = block->Entries()[state < block->count ? state : 0].Get();
                }
            }
            break;
        }
        default:
            entry = static_cast<ScriptFunctionEntry*>(ArenaPointer(x[0]));
            info = InfoOf(entry);
            break;
    }
    // Arguments, then the result address below them. With no function
    // description (a call the link step could not bind) fewer words are taken
    // than the code check counted.
    if (!info) f->trusted = false;
    const uint32_t argc = info ? CountedLength(info->params) : 0;
    // Arguments of the usual counts stay off the heap.
    uint32_t fewArgs[16];
    std::vector<uint32_t> manyArgs;
    uint32_t* args = fewArgs;
    if (argc > 16) {
        manyArgs.resize(argc);
        args = manyArgs.data();
    }
    for (uint32_t i = argc; i-- > 0;) args[i] = pop();
    const uint32_t result = immediate && Returns(info) ? pop() : 0;
    const Ref32<void> resultRef = Ref32<void>::FromOffset(result);

    bool skip = !entry || !target || (needsData && !target->GetData());
    const bool native = code == 101 || code == 107 || code == 113 || (entry && (entry->flags & kFunctionNative));
    NativeFunction nf;
    if (!skip && native) {
        nf = GetNativeFunction(entry->nativeFunction);
        if (!nf.immediate && !nf.latent) {
            QEL_DPRINTF(g_dcScriptCritical, "Call of an unbound native function (code %u)\n", code);
            skip = true;
        }
    }
    if (skip) return suspends ? 2 : 0;

    if (immediate) {
        if (native) {
            if (code == 101 && Returns(info) && result == 0) return 0;
            NativeCall(nf.immediate, target, static_cast<int32_t>(argc), args, resultRef);
            return 0;
        }
        if (code == 101) return 0;
        if (info->kind == kFunctionImmediate) {
            if (ScriptFrame* frame = MakeFrame(target, entry, static_cast<int32_t>(argc), args, resultRef)) {
                PushFrame(frame);
                return 1;
            }
            return 0;
        }
        auto* exec = new ScriptExec(target, entry, static_cast<int32_t>(argc), args, resultRef);
        GCRoot hold(exec);
        exec->Update(0.0f);
        hold.Release();
        if (exec->IsRunning())
            target->AddSequence(exec);
        else
            DestroySequence(exec);
        return 0;
    }
    ScriptSequence* child = nullptr;
    if (native) {
        if (nf.latent) child = nf.latent(target, static_cast<int32_t>(argc), args);
    } else {
        child = new ScriptExec(target, entry, static_cast<int32_t>(argc), args, Ref32<void>());
    }
    if (child) {
        AddChild(child);
        child->Update(0.0f);
    }
    if (suspends) return 2;
    return f->aborted ? 2 : 0;
}

}  // namespace qel
