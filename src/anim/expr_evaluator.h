// The expression evaluator that runs compiled animation programs: a small
// stack machine over 32-bit value slots with call frames and two tables of
// native functions. Program code is object data: every stack, jump, native
// index and entry is checked, and a program that breaks a rule or runs past
// its instruction budget stops with a line, never reading or writing outside.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

class AnimProcessor;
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
// Installs a native (the player code installs its markup tests); null
// restores the default, which pushes false (table 1) or does nothing.
void ExprEvaluator_SetNative(int32_t table, int32_t index, ExprNative native);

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
    // The play collection: while collecting, queued plays wait here.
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
