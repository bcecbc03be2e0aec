/*
 * Runs small animation programs on a stack of untyped 32-bit slots. Call saves the caller's
 * position in a frame and starts Run at one of the program's entries; Run then decodes one word at
 * a time, opcode in the top byte and signed operand in the low 24 bits, until that frame returns.
 * Natives take their arguments from the same stack and push answers back, which is how a program
 * reads its processor or queues plays. A failure anywhere sets one flag that Run tests before each
 * instruction, and Call then unwinds. The native tables, collectors and markup queries are
 * file-wide, shared by every evaluator.
 */
#include "anim/expr_evaluator.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"

namespace {

// A null slot means nothing is installed, and Native falls back to DefaultNative.
ExprNative s_table0[kExprNativeTable0Size] = {};
ExprNative s_table1[kExprNativeTable1Size] = {};
// Plain pointers, not owned: a collector must be unregistered with null before it is destroyed.
AnimPlayCollector* s_collectors[kAnimPlayCollectors] = {};
ExprPlayerMarkupQueries s_markup;

// Copies the bit pattern, not the number: 1.0f becomes 0x3F800000. The memcpy avoids aliasing a
// float as an integer.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Sign-extends the low 24 bits: 0xFFFFFE is 16777214, bit 23 is set, so the result is 16777214 -
// 16777216 = -2.
int32_t Operand(uint32_t word) {
    const int32_t low = static_cast<int32_t>(word & 0xFFFFFFu);
    return (low & 0x800000) ? low - 0x1000000 : low;
}

// Truncation toward zero; a value an int cannot hold is clamped (NaN gives 0).
int32_t TruncToInt(float f) {
    // 2147483520 is the largest float below 2^31. Casting anything above it would be undefined, so
    // the range is tested first; NaN fails both comparisons and is caught by f == f.
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return f == f ? static_cast<int32_t>(f) : 0;
}

// Table 0 entry 0: a queued play from the program's arguments.
void NativeQueuePlay(ExprEvaluator& e) {
    // Arguments come off in reverse: the program pushes request, flags, start, then fade. A failed
    // pop yields 0, so one Failed test after the last pop covers them all.
    const int32_t fade = TruncToInt(e.PopFloat());
    const int32_t start = TruncToInt(e.PopFloat());
    const int32_t flags = e.PopInt();
    const int32_t request = e.PopInt();
    AnimProcessor* p = e.owner;
    if (e.Failed() || p == nullptr) return;
    AnimQueueEntry entry;
    entry.requestIndex = static_cast<int16_t>(request);
    entry.flags = static_cast<uint8_t>(flags & kAnimQueueKindMask);
    // Above the kind bits, the program's flag bits are its own encoding and are translated one by
    // one into queue flags.
    if (flags & 0x8) entry.flags |= kAnimQueueLoop;
    if (flags & 0x80) entry.flags |= kAnimQueueMirrorIfNext;
    // Exclusive or: a mirrored play inside a mirrored program comes out unmirrored, and an
    // unmarked play there comes out mirrored.
    if (((flags & 0x10) != 0) != p->programMirror) entry.flags |= kAnimQueueMirror;
    entry.repeatCount = 1;
    entry.startFrame = static_cast<int16_t>(start);
    entry.crossFadeFrames = static_cast<int16_t>(fade);
    entry.animationObject = p->animationObject;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const AnimRequest* r = hooks.getObjectRequest != nullptr && request >= 0
                               ? hooks.getObjectRequest(p->instance, p->animationObject, request)
                               : nullptr;
    // The request's rate is fixed point with 4096 as 1.0, so 2048 plays at half speed. Without a
    // request the rate is 1.0.
    entry.rate = r != nullptr ? static_cast<float>(r->rate) / 4096.0f : 1.0f;
    // Between NativeCollect and NativeRunCollection plays are held back in `pending` instead of
    // reaching the processor. One too many fails the whole program.
    if (e.collecting) {
        if (e.pendingCount < ExprEvaluator::kPendingPlays)
            e.pending[e.pendingCount++] = entry;
        else
            e.Fail("more than 4 collected plays");
        return;
    }
    p->QueuePlay(entry);
}

// An id out of range or without a collector still turns collecting on, so the plays that follow
// are discarded by NativeRunCollection rather than queued.
void NativeCollect(ExprEvaluator& e) {
    const int32_t id = e.PopInt();
    if (e.Failed()) return;
    e.collector = id >= 0 && id < kAnimPlayCollectors ? s_collectors[id] : nullptr;
    e.collecting = true;
}

// Resets the state even when nothing ran; otherwise later plays would still be held back and these
// entries handed over a second time.
void NativeRunCollection(ExprEvaluator& e) {
    if (e.collector != nullptr && e.owner != nullptr) e.collector->Run(*e.owner, e.pending, e.pendingCount);
    e.collecting = false;
    e.collector = nullptr;
    e.pendingCount = 0;
}

void NativeRateInterpolation(ExprEvaluator& e) {
    const float end = e.PopFloat();
    const float start = e.PopFloat();
    if (e.Failed() || e.owner == nullptr) return;
    e.owner->rateInterpolation = true;
    e.owner->rateInterpolationStart = start;
    e.owner->rateInterpolationEnd = end;
}

// A missing owner or track still pushes 0, so the program finds one value whatever the answer.
void NativeTrackTime(ExprEvaluator& e) {
    const int32_t index = e.PopInt();
    if (e.Failed()) return;
    const AnimTrack* t = e.owner != nullptr ? e.owner->GetTrack(index) : nullptr;
    e.PushFloat(t != nullptr ? t->time : 0.0f);
}

const Instance* OwnerInstance(const ExprEvaluator& e) { return e.owner != nullptr ? e.owner->instance : nullptr; }

// The player's markup answers, false while the player code has not installed them.
bool SecondPathAligned(const Instance* o) { return s_markup.pathAligned != nullptr && s_markup.pathAligned(o, 1); }
bool PathAligned(const Instance* o) { return s_markup.pathAligned != nullptr && s_markup.pathAligned(o, 0); }
bool LinkedObjectAhead(const Instance* o) { return s_markup.linkedObjectAhead != nullptr && s_markup.linkedObjectAhead(o); }
bool PathTurnRight(const Instance* o) { return s_markup.pathTurn != nullptr && s_markup.pathTurn(o, 31); }
bool PathTurnLeft(const Instance* o) { return s_markup.pathTurn != nullptr && s_markup.pathTurn(o, 30); }

// The question is a template argument, so each instantiation has the plain ExprNative signature
// and fits a table slot. Ask is never called with a null instance.
template <bool (*Ask)(const Instance*)>
void NativeMarkupQuery(ExprEvaluator& e) {
    const Instance* owner = OwnerInstance(e);
    e.PushBool(owner != nullptr && Ask(owner));
}

void NativeFalse(ExprEvaluator& e) { e.PushBool(false); }

// An unknown index in table 0 gives null and the instruction then does nothing, leaving its
// arguments on the stack.
ExprNative DefaultNative(int32_t table, int32_t index) {
    if (table == 0) {
        switch (index) {
        case kExprNativeQueuePlay: return &NativeQueuePlay;
        case kExprNativeCollect: return &NativeCollect;
        case kExprNativeRunCollection: return &NativeRunCollection;
        case kExprNativeRateInterpolation: return &NativeRateInterpolation;
        case kExprNativeTrackTime: return &NativeTrackTime;
        default: return nullptr;
        }
    }
    // Table 1 answers a bool: false unless the player code says otherwise.
    switch (index) {
    case kExprNativeSecondPathAligned: return &NativeMarkupQuery<&SecondPathAligned>;
    case kExprNativePathAligned: return &NativeMarkupQuery<&PathAligned>;
    case kExprNativeLinkedObjectAhead: return &NativeMarkupQuery<&LinkedObjectAhead>;
    case kExprNativePathTurnRight: return &NativeMarkupQuery<&PathTurnRight>;
    case kExprNativePathTurnLeft: return &NativeMarkupQuery<&PathTurnLeft>;
    default: return &NativeFalse;
    }
}

// Looks in the owner's bound module (table 1 only), then the installed table, then the defaults.
// The index is not checked here: Run must have done so.
ExprNative Native(const AnimProcessor* owner, int32_t table, int32_t index) {
    if (table == 1 && owner != nullptr && owner->exprModule1 != nullptr)
        if (ExprNative bound = owner->exprModule1->entries[index]) return bound;
    const ExprNative installed = table == 0 ? s_table0[index] : s_table1[index];
    return installed != nullptr ? installed : DefaultNative(table, index);
}

}  // namespace

// Installing null brings the default back; a table or index out of range is ignored.
void ExprEvaluator_SetNative(int32_t table, int32_t index, ExprNative native) {
    if (table == 0 && index >= 0 && index < kExprNativeTable0Size) s_table0[index] = native;
    if (table == 1 && index >= 0 && index < kExprNativeTable1Size) s_table1[index] = native;
}

void ExprEvaluator_SetPlayerMarkupQueries(const ExprPlayerMarkupQueries& queries) { s_markup = queries; }

// Null removes the entry. An evaluator that is already collecting keeps the pointer it took in
// NativeCollect.
void ANIM_RegisterPlayCollector(int32_t id, AnimPlayCollector* collector) {
    if (id >= 0 && id < kAnimPlayCollectors) s_collectors[id] = collector;
}

ExprEvaluator::ExprEvaluator(AnimProcessor* ownerProcessor) : owner(ownerProcessor) {
    qel::Allocator* heap = qel::GetDefaultAllocator();
    m_values = static_cast<uint32_t*>(heap->Alloc(sizeof(uint32_t) * kValueSlots, qel::kMemTagMisc));
    m_frames = static_cast<Frame*>(heap->Alloc(sizeof(Frame) * kFrames, qel::kMemTagMisc));
    pending = static_cast<AnimQueueEntry*>(heap->Alloc(sizeof(AnimQueueEntry) * kPendingPlays, qel::kMemTagMisc));
    // The allocation is raw memory, so the entries are constructed in place before NativeQueuePlay
    // assigns to them.
    for (int32_t i = 0; i < kPendingPlays; ++i) ::new (&pending[i]) AnimQueueEntry();
    // PushBool keeps the upper bytes of a slot, so the slots need a defined value before their
    // first use. Frames need none, since Call writes each before it is read.
    std::memset(m_values, 0, sizeof(uint32_t) * kValueSlots);
}

ExprEvaluator::~ExprEvaluator() {
    qel::Allocator* heap = qel::GetDefaultAllocator();
    heap->Free(m_values);
    heap->Free(m_frames);
    heap->Free(pending);
}

// Prints only the first reason. It does not unwind: the current native or opcode runs on until it
// tests the flag or Run does. Call clears the flag.
void ExprEvaluator::Fail(const char* why) {
    if (!m_failed)
        QEL_DPRINTF(g_dcInstance, "Animation program %d stopped: %s\n", owner != nullptr ? owner->programId : -1, why);
    m_failed = true;
}

bool ExprEvaluator::Push(uint32_t value) {
    if (m_top + 1 >= kValueSlots) {
        Fail("value stack full");
        return false;
    }
    m_values[++m_top] = value;
    return true;
}

// m_base is the floor, so a called program cannot consume values its caller had on the stack. A
// failed pop gives 0, keeping the typed pops defined.
bool ExprEvaluator::Pop(uint32_t& value) {
    if (m_top <= m_base) {
        Fail("value stack empty");
        value = 0;
        return false;
    }
    value = m_values[m_top--];
    return true;
}

float ExprEvaluator::PopFloat() {
    uint32_t v;
    Pop(v);
    return BitsFloat(v);
}

int32_t ExprEvaluator::PopInt() {
    uint32_t v;
    Pop(v);
    return static_cast<int32_t>(v);
}

// Tests only the byte PushBool writes. A float 1.0f, 0x3F800000, therefore reads as false.
bool ExprEvaluator::PopBool() {
    uint32_t v;
    Pop(v);
    return (v & 0xFFu) != 0;
}

void ExprEvaluator::PushFloat(float value) { Push(FloatBits(value)); }
void ExprEvaluator::PushInt(int32_t value) { Push(static_cast<uint32_t>(value)); }

void ExprEvaluator::PushBool(bool value) {
    // Only the low byte is written: the rest of the slot keeps what it held.
    if (m_top + 1 >= kValueSlots) {
        Fail("value stack full");
        return;
    }
    // Pushing true onto a slot that last held 0x3F800000 leaves 0x3F800001, so a bool should be
    // read back with PopBool, not PopInt.
    ++m_top;
    m_values[m_top] = (m_values[m_top] & ~0xFFu) | (value ? 1u : 0u);
}

// On success the program's results stay on the stack for the caller to pop.
bool ExprEvaluator::Call(const AnimProgramHeader* header, int32_t entry) {
    m_failed = false;
    if (header == nullptr || entry < 0 || entry > 2 || header->code.IsNull() || header->entries.IsNull()) {
        Fail("no such program entry");
        return false;
    }
    if (m_frameCount >= kFrames) {
        Fail("frame stack full");
        return false;
    }
    // Taken before the frame is pushed, so Run recognises the return that ends this call and not
    // an outer one.
    const int32_t depth = m_frameCount;
    const int32_t entryTop = m_top;
    m_frames[m_frameCount++] = Frame{m_header, m_pc, m_base};
    m_header = header;
    m_code = header->code.Get();
    m_codeWords = static_cast<int32_t>(header->codeWords);
    m_base = m_top;
    // Not range-checked here; Run tests m_pc before the first fetch.
    m_pc = static_cast<int32_t>(header->entries.Get()[entry]);
    if (Run(depth)) return true;
    // Nothing of the broken call stays: the caller's frame and stack come back.
    const Frame f = m_frames[depth];
    // m_failed stays set, so when a native made this call the outer Run stops too.
    m_frameCount = depth;
    m_top = entryTop;
    m_header = f.header;
    m_code = m_header != nullptr ? m_header->code.Get() : nullptr;
    m_codeWords = m_header != nullptr ? static_cast<int32_t>(m_header->codeWords) : 0;
    m_pc = f.pc;
    m_base = f.base;
    return false;
}

bool ExprEvaluator::Jump(int32_t operand) {
    // Relative to the word after the jump, as m_pc has already advanced: a jump at word 10 with
    // operand -3 lands on 8. The 64-bit sum cannot overflow.
    const int64_t target = static_cast<int64_t>(m_pc) + operand;
    if (target < 0 || target >= m_codeWords) {
        Fail("jump outside its code");
        return false;
    }
    m_pc = static_cast<int32_t>(target);
    return true;
}

bool ExprEvaluator::Run(int32_t depth) {
    // The budget counts per Run, ending programs that loop forever; a nested Call starts its own
    // count.
    for (int32_t steps = 0;; ++steps) {
        if (m_failed) return false;
        if (steps >= kInstructionBudget) {
            Fail("past its instruction budget");
            return false;
        }
        if (m_pc < 0 || m_pc >= m_codeWords) {
            Fail("ran outside its code");
            return false;
        }
        const uint32_t word = m_code[m_pc++];
        const uint8_t op = static_cast<uint8_t>(word >> 24);
        switch (op) {
        case kExprDrop: {
            uint32_t v;
            Pop(v);
            break;
        }
        case kExprPushWord:
            // The literal is the next word, which the check at the top of the loop did not cover.
            if (m_pc >= m_codeWords) {
                Fail("ran outside its code");
                return false;
            }
            Push(m_code[m_pc++]);
            break;
        case kExprNegate:
            PushFloat(-PopFloat());
            break;
        case kExprAdd:
        case kExprSubtract:
        case kExprMultiply:
        case kExprDivide:
        case kExprLess:
        case kExprLessEqual:
        case kExprEqual: {
            // The right operand was pushed last, so it comes off first.
            const float b = PopFloat();
            const float a = PopFloat();
            if (op == kExprAdd) PushFloat(a + b);
            if (op == kExprSubtract) PushFloat(a - b);
            if (op == kExprMultiply) PushFloat(a * b);
            // Division by zero stays finite: 3/0 gives FLT_MAX, -3/0 gives -FLT_MAX and 0/0 gives
            // 0.
            if (op == kExprDivide) PushFloat(b != 0.0f ? a / b : (a < 0.0f ? -FLT_MAX : (a > 0.0f ? FLT_MAX : 0.0f)));
            if (op == kExprLess) PushBool(a < b);
            if (op == kExprLessEqual) PushBool(a <= b);
            if (op == kExprEqual) PushBool(a == b);
            break;
        }
        case kExprNot:
            PushBool(!PopBool());
            break;
        case kExprAnd:
        case kExprOr: {
            // Both operands are popped before combining; short-circuiting the pops would leave one
            // on the stack.
            const bool b = PopBool();
            const bool a = PopBool();
            PushBool(op == kExprAnd ? (a && b) : (a || b));
            break;
        }
        case kExprToInt:
            PushInt(TruncToInt(PopFloat()));
            break;
        case kExprToFloat:
            PushFloat(static_cast<float>(PopInt()));
            break;
        case kExprJump:
            if (!Jump(Operand(word))) return false;
            break;
        case kExprJumpIfFalse:
            // A failed pop also reads as false, so m_failed is tested before jumping.
            if (!PopBool() && !m_failed && !Jump(Operand(word))) return false;
            break;
        case kExprNative: {
            const int32_t index = PopInt();
            const int32_t table = PopInt();
            // Two failed pops would read as table 0, index 0, which is a real native.
            if (m_failed) return false;
            // Any other table has size 0, so every index into it fails.
            const int32_t size = table == 0 ? kExprNativeTable0Size : (table == 1 ? kExprNativeTable1Size : 0);
            if (index < 0 || index >= size) {
                Fail("native outside its tables");
                return false;
            }
            if (ExprNative native = Native(owner, table, index)) native(*this);
            break;
        }
        case kExprReturn: {
            // Code pointer and length are not saved in the frame but derived again from its
            // header; the outermost frame may hold a null one.
            const Frame f = m_frames[--m_frameCount];
            m_header = f.header;
            m_code = m_header != nullptr ? m_header->code.Get() : nullptr;
            m_codeWords = m_header != nullptr ? static_cast<int32_t>(m_header->codeWords) : 0;
            m_pc = f.pc;
            m_base = f.base;
            if (m_frameCount == depth) return !m_failed;
            break;
        }
        default:
            break;   // opcode 0, the unused ones and those above 123 do nothing
        }
    }
}
