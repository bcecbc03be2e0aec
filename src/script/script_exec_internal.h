// The script executions' shared state and frame helpers: the frame arena, the
// frame record pool, the list of running executions and the opcode counters,
// with the helpers that make, move and free frames. Shared by the executions'
// bookkeeping (script_exec.cpp) and the interpreter loop (script_exec_run.cpp);
// not for other callers.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "script/garbage_collector.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

// Inline: both files name these unqualified, as one file did, while the names
// stay apart from the rest of qel's.
inline namespace script_exec_internal {

inline constexpr uint32_t kFrameArenaSize = 16384;
inline constexpr int32_t kMaxExecutions = 100;
inline constexpr uint32_t kMaxFramesPerExecution = 1000;
inline constexpr float kFloatMax = 3.4028235e38f;

inline std::vector<ScriptExec*> s_executions;
inline uint32_t s_counters[256];
inline uint8_t* s_arena = nullptr;
inline uint32_t s_arenaTop = 0;

inline constexpr uint32_t Round16(uint32_t n) { return (n + 15u) & ~15u; }
// A frame record placed at the start of its own arena block.
inline constexpr uint32_t kFrameRecordBytes = Round16(sizeof(ScriptFrame));

// Inlined: every immediate call takes its frame here.
[[gnu::always_inline]] inline void* ArenaTake(uint32_t bytes) {
    if (!s_arena) s_arena = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(kFrameArenaSize, kMemTagMisc));
    bytes = Round16(bytes);
    if (bytes > kFrameArenaSize - s_arenaTop) return nullptr;
    void* p = s_arena + s_arenaTop;
    s_arenaTop += bytes;
    return p;
}

inline void* Take(uint32_t bytes) { return GetDefaultAllocator()->Alloc(bytes ? bytes : 4, kMemTagMisc); }

// Blocks given back while a block above them still lives (an execution made
// before another and stopped first): they go when the arena's top comes down
// to them. A block that finds the list full stays taken until the top drops
// below it.
struct DeadBlock {
    uint32_t from, to;
};
inline constexpr uint32_t kDeadBlocksMax = 32;
inline DeadBlock s_deadBlocks[kDeadBlocksMax];
inline uint32_t s_deadBlockCount = 0;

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
inline void ArenaGiveBack(uint32_t from, uint32_t to) {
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
inline constexpr uint32_t kFramePoolMax = 64;
inline FreeFrame* s_framePool = nullptr;
inline uint32_t s_framePoolCount = 0;

inline ScriptFrame* NewFrame() {
    void* block = s_framePool;
    if (block) {
        s_framePool = s_framePool->next;
        --s_framePoolCount;
    } else {
        block = Take(sizeof(ScriptFrame));
    }
    return new (block) ScriptFrame();
}

inline void FreeFrameRecord(ScriptFrame* f) {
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

inline void DrainFramePool() {
    while (s_framePool) {
        FreeFrame* next = s_framePool->next;
        GetDefaultAllocator()->Free(s_framePool);
        s_framePool = next;
    }
    s_framePoolCount = 0;
}

inline float W2F(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline uint8_t* At(uint32_t offset) { return static_cast<uint8_t*>(ArenaPointer(offset)); }
inline uint32_t Load(uint32_t offset, uint32_t width) {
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

inline uint32_t Width(uint32_t code, uint32_t first) {
    const uint32_t i = code - first;  // byte, 16-bit, word, (address), word
    return i == 0 ? 1 : i == 1 ? 2 : 4;
}

// The container a reference on the operand stack designates (null when none
// or of the other kind).
template <class T>
T* ContainerRef(uint32_t reference) {
    return reference ? dynamic_cast<T*>(static_cast<GCObject*>(ArenaPointer(reference))) : nullptr;
}
inline uint32_t AddressOf(const uint8_t* p) { return p ? ArenaOffsetOf(p) : 0; }

inline ScriptFunctionInfo* InfoOf(const ScriptFunctionEntry* entry) { return entry ? entry->info.Get() : nullptr; }
inline bool Returns(const ScriptFunctionInfo* info) {
    return info && (info->returnType.kindWord & kKindMask) != kKindNone;
}

// Copies argument i into the frame data: kinds 6, 10 and 12 arrive as
// addresses, the others by value in their slot.
inline void CopyArgument(const ScriptMemberDesc& param, uint8_t* data, uint32_t slot) {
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
inline bool NeedsRelease(const ScriptTypeSpec& type) {
    switch (type.kindWord & kKindMask) {
        case kKindString: case kKindFixedArray: case kKindNativeValue: case kKindStruct: case kKindDtpRef:
            return ScriptValueNeedsRelease(type);
        default:
            return false;
    }
}

inline void ReleaseMembers(Ref32<ScriptMemberDesc> members, uint8_t* data) {
    const uint32_t n = CountedLength(members);
    const ScriptMemberDesc* list = members.Get();
    for (uint32_t i = 0; i < n; ++i) {
        const ScriptMemberDesc& m = list[i];
        if (NeedsRelease(m.type)) ReleaseValue(m.type, data + m.offset);
    }
}

inline void TraceMembers(Ref32<ScriptMemberDesc> members, uint8_t* data) {
    const uint32_t n = CountedLength(members);
    for (uint32_t i = 0; i < n; ++i) TraceValue(members.Get()[i].type, data + members.Get()[i].offset);
}

inline void DumpCallStack() {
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

[[noreturn]] inline void Overflow() {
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
inline ScriptFrame* MakeFrame(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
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

inline void GiveBackStack(ScriptFrame* f) {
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

inline void TakeStack(ScriptFrame* f) {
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
inline uint32_t ArenaBlockBytes(const ScriptFrame* f) {
    if (!f->recordInArena) return ImmediateBlockBytes(f->function);
    const ScriptFunctionEntry* entry = f->function;
    const uint32_t data =
        (entry->checked & kCodeStackFrame) ? 0u : Round16(entry->frameSize < 4 ? 4u : entry->frameSize);
    return kFrameRecordBytes + Round16(entry->stackDepth * 4u) + data;
}

inline void DestroyFrame(ScriptFrame* f) {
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
inline ScriptFrame* Evacuate(ScriptFrame* f) {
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

}  // namespace script_exec_internal

}  // namespace qel
