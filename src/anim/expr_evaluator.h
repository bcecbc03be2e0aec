// The expression evaluator that runs compiled animation programs: a small
// stack machine over 32-bit value slots with call frames and two tables of
// native functions. Program code is object data: every stack, jump, native
// index and entry is checked, and a program that breaks a rule or runs past
// its instruction budget stops with a line, never reading or writing outside.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

class AnimProcessor;
struct Instance;
struct AnimQueueEntry;

// A compiled program as object data (our layout): its code words and the word
// offsets of its three entries (start, update, stop).
struct AnimProgramHeader {
    qel::Ref32<uint32_t> entries;   // three word offsets into the code
    uint32_t codeWords;
    qel::Ref32<uint32_t> code;
};
static_assert(sizeof(AnimProgramHeader) == 12);
// An entry of an object's program table (count, then these).
struct AnimProgramEntry {
    qel::Ref32<AnimProgramHeader> header;
    uint32_t word1;
};
static_assert(sizeof(AnimProgramEntry) == 8);
inline constexpr int32_t kAnimProgramStart = 0;
inline constexpr int32_t kAnimProgramUpdate = 1;
inline constexpr int32_t kAnimProgramStop = 2;

// Instruction word: opcode in bits 24-31, a signed 24-bit operand below.
inline constexpr uint32_t ExprInstruction(uint8_t opcode, int32_t operand = 0) {
    return (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(operand) & 0xFFFFFFu);
}
enum : uint8_t {
    kExprDrop = 1,
    kExprPushWord = 2,
    kExprNegate = 71,
    kExprAdd = 72,
    kExprSubtract = 73,
    kExprMultiply = 74,
    kExprDivide = 75,
    kExprLess = 76,
    kExprLessEqual = 77,
    kExprEqual = 78,
    kExprNot = 80,
    kExprAnd = 81,
    kExprOr = 82,
    kExprToInt = 90,
    kExprToFloat = 92,
    kExprJump = 99,
    kExprJumpIfFalse = 100,
    kExprNative = 101,
    kExprReturn = 123,
};

class ExprEvaluator;
using ExprNative = void (*)(ExprEvaluator& evaluator);
inline constexpr int32_t kExprNativeTable0Size = 7;
inline constexpr int32_t kExprNativeTable1Size = 102;
// Installs a native; null restores the default (below).
void ExprEvaluator_SetNative(int32_t table, int32_t index, ExprNative native);
// A table 1 of natives of its own, bound to the processors whose programs
// use it (AnimProcessor::exprModule1): a processor bound to one calls its
// entries, and an entry left null falls back to the table described below.
struct ExprNativeTable {
    ExprNative entries[kExprNativeTable1Size] = {};
};

// Table 0 by default:
//   0 queue play: pops cross-fade frames (float, top), start frame (float),
//     flags (int) and request index (int), and queues that request (or, while
//     collecting, keeps it in the pending list);
//   2 collect: pops a play-collector id (int) and starts collecting;
//   3 run the collection: the collector runs with the processor and the
//     pending plays; collecting stops and the collector is forgotten;
//   4 rate interpolation: pops the end rate (float, top) and the start rate
//     (float); track 0's rate then follows its time from one to the other;
//   5 track time: pops a track index (int), pushes that track's time (float;
//     0 for a track the processor lacks);
//   1 and 6 do nothing.
// Table 1 holds the player's questions; by default each pushes false. Entries
// 56, 57, 85, 93 and 94 ask the player markup queries below.
enum : int32_t {
    kExprNativeQueuePlay = 0,
    kExprNativeCollect = 2,
    kExprNativeRunCollection = 3,
    kExprNativeRateInterpolation = 4,
    kExprNativeTrackTime = 5,
    kExprNativeSecondPathAligned = 56,
    kExprNativePathAligned = 57,
    kExprNativeLinkedObjectAhead = 85,
    kExprNativePathTurnRight = 93,   // the turn test of type 31
    kExprNativePathTurnLeft = 94,    // the turn test of type 30
};

// The player's markup answers of table 1, installed by the player code; each
// gets the instance the program animates. A query not installed is false.
struct ExprPlayerMarkupQueries {
    // 0: the current markup item, 1: the second one; set and aligned with
    // the owner's facing along the item's path.
    bool (*pathAligned)(const Instance* owner, int32_t which) = nullptr;
    // The current item is set and the linked object lies ahead.
    bool (*linkedObjectAhead)(const Instance* owner) = nullptr;
    // The path turns past 60 degrees: type 30 one way, 31 the other.
    bool (*pathTurn)(const Instance* owner, int32_t type) = nullptr;
};
void ExprEvaluator_SetPlayerMarkupQueries(const ExprPlayerMarkupQueries& queries);

// A code-registered receiver of collected plays (table 0 entries 2 and 3).
class AnimPlayCollector {
public:
    virtual ~AnimPlayCollector() = default;
    virtual void Run(AnimProcessor& processor, const AnimQueueEntry* plays, int32_t count) = 0;
};
inline constexpr int32_t kAnimPlayCollectors = 16;
// Registers collector `id` (null removes it); ids outside the table are ignored.
void ANIM_RegisterPlayCollector(int32_t id, AnimPlayCollector* collector);

class ExprEvaluator {
public:
    static constexpr int32_t kValueSlots = 128;
    static constexpr int32_t kFrames = 16;
    static constexpr int32_t kPendingPlays = 4;
    static constexpr int32_t kInstructionBudget = 65536;

    explicit ExprEvaluator(AnimProcessor* owner);
    ~ExprEvaluator();
    ExprEvaluator(const ExprEvaluator&) = delete;
    ExprEvaluator& operator=(const ExprEvaluator&) = delete;

    // Runs entry `entry` (0-2) of the program to its outermost return; false
    // when the program broke a rule (it is then to be stopped).
    bool Call(const AnimProgramHeader* header, int32_t entry);

    // Value access for natives; a pop from an empty frame or a push onto a
    // full stack marks the evaluator failed and gives 0.
    float PopFloat();
    int32_t PopInt();
    bool PopBool();
    void PushFloat(float value);
    void PushInt(int32_t value);
    void PushBool(bool value);
    void Fail(const char* why);
    bool Failed() const { return m_failed; }

    AnimProcessor* owner = nullptr;
    // The processor's context record its natives read and set: a word, a
    // float, an integer, a second word and a flag byte the game's states set
    // (an attach that is busy).
    struct Context {
        int32_t word = 0;
        float value = 0.0f;
        int32_t integer = 0;
        int32_t second = 0;
        uint8_t flag = 0;
    } context;
    // The input word the program's natives read as their argument (callers
    // reset it before they start a play on the processor).
    int32_t input = 0;
    // The play collection: while collecting, queued plays wait here for the
    // collector.
    AnimPlayCollector* collector = nullptr;
    bool collecting = false;
    int32_t pendingCount = 0;
    AnimQueueEntry* pending = nullptr;   // kPendingPlays entries

private:
    bool Run(int32_t depth);
    bool Jump(int32_t operand);
    bool Push(uint32_t value);
    bool Pop(uint32_t& value);

    uint32_t* m_values = nullptr;        // kValueSlots
    struct Frame {
        const AnimProgramHeader* header;
        int32_t pc;
        int32_t base;
    };
    Frame* m_frames = nullptr;           // kFrames
    int32_t m_frameCount = 0;
    const AnimProgramHeader* m_header = nullptr;
    const uint32_t* m_code = nullptr;
    int32_t m_codeWords = 0;
    int32_t m_pc = 0;       // word index of the next instruction
    int32_t m_base = 0;     // slot 0 of the current frame
    int32_t m_top = 0;      // the top value (slots base+1..top are the current frame's)
    bool m_failed = false;
};
