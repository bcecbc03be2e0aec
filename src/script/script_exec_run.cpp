// The interpreter loop of the script executions.
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "script/script_exec.h"
#include "script/script_exec_internal.h"

namespace qel {

namespace {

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

// Words per instruction of each code, looked up once per instruction.
const std::array<uint8_t, 256> s_opLength = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(1 + OpExtraWords(i));
    return t;
}();

uint32_t F2W(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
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

}  // namespace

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

}  // namespace qel
