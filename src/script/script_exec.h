// Script executions: a compiled script function running on behalf of an
// object. An execution owns a stack of frames and a list of child sequences;
// whoever owns it updates it once per frame and it runs its top frame until the
// frame finishes, pushes a call, or suspends. Operand stacks hold 32-bit words
// (ints, floats, bools and Ref32 addresses); frame data and operand stacks live
// in the engine arena, the nested immediate calls on a 16 KB frame arena.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/script_sequence.h"

namespace qel {

class ScriptObject;
struct ScriptFunctionEntry;

// Frame kinds: 0 latent top-level, 1 fork copy, 2 immediate, 3 latent.
struct ScriptFrame {
    uint8_t kind = 0;
    ScriptObject* self = nullptr;
    bool aborted = false;
    bool arena = false;        // the memory came from the frame arena
    uint8_t state = 0;         // the object's state when the frame was made
    uint32_t pc = 0;           // index of the next instruction word
    int32_t sp = -1;           // index of the top slot; -1 when empty
    uint32_t* stack = nullptr;
    uint8_t* data = nullptr;
    ScriptFunctionEntry* function = nullptr;
    uint32_t savedTop = 0;     // frame arena top before this frame took memory
    bool stackInArena = false;
    bool dataOwned = false;
    // Made by the plain-word call path: parameters of word kinds only and no
    // locals, so nothing in its data is released.
    bool plainWords = false;
    // The function's code was checked at load and the operand stack holds
    // what the check expects at pc: the interpreter runs it without bounds
    // checks. Lost when a suspension or a fork drops stacked words.
    bool trusted = false;
    // The record lies at the start of its frame's arena block (and goes back
    // with it) instead of being allocated on its own.
    bool recordInArena = false;
    ScriptFrame* next = nullptr;  // the caller
};

class ScriptExec : public ScriptSequence {
public:
    // A call of `entry` on `self`: one frame of the kind the function's kind
    // selects (none for an unknown kind).
    ScriptExec(ScriptObject* self, ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args,
               Ref32<void> result);
    // A fork: a kind-1 copy of `parent` continuing after its current instruction.
    explicit ScriptExec(const ScriptFrame& parent);
    ~ScriptExec() override;

    const char* GetTypeName() const override { return "ScriptExec"; }
    bool IsRunning() const override { return m_frames != nullptr; }
    void Stop() override;
    void Update(float dt) override;
    void Trace() override;

    ScriptFrame* TopFrame() const { return m_frames; }
    float GetWaitTime() const { return m_wait; }
    void AddChild(ScriptSequence* child);
    bool HasChildren() const { return m_children != nullptr; }

    // Runs the top frame; false suspends the execution.
    bool RunFrame();

private:
    struct Child {
        Child* next;
        ScriptSequence* sequence;
    };
    void PushFrame(ScriptFrame* frame);
    void PopFrame();
    // What SlowOp asks of the loop: go on, end RunFrame answering true (the
    // frame finished or a call was pushed), or suspend.
    enum { kOpContinue = 0, kOpDone = 1, kOpSuspend = 2 };
    int SlowOp(uint32_t op, uint32_t w, const uint32_t* x);
    // The interpreter loop for trusted frames or for the others; kRunSwitch
    // when the top frame wants the other loop. `nested` as in RunFrame.
    enum { kRunSuspend = 0, kRunDone = 1, kRunSwitch = 2 };
    template <bool kTrusted>
#if defined(__GNUC__) && !defined(__clang__)
    // GCC would merge the handlers' identical fetch-and-jump tails into one
    // shared jump, which is what the threaded dispatch exists to avoid.
    __attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
    int Run(uint32_t& nested);
    // 0: the frame continues; 1: a frame was pushed; 2: the frame suspends.
    int Call(uint32_t code, uint32_t operand, const uint32_t* words);

    float m_wait = 0.0f;
    Child* m_children = nullptr;
    ScriptFrame* m_frames = nullptr;
    uint32_t m_depth = 0;  // frames of this execution
};

// Executions running now (nested); 0 outside script code.
int32_t ScriptExec_GetDepth();
// Pushes an execution on the execution stack; past 100 the call stack is
// written on "ScriptCritical" and the game stops.
void ScriptExec_EnterExecution(ScriptExec* exec);
void ScriptExec_LeaveExecution();
// Marks aborted every frame of a running execution whose self is the object.
void ScriptExec_AbortFramesOf(ScriptObject* object);
// Counters of fetched operation codes (256 entries).
const uint32_t* ScriptExec_OpcodeCounters();
void ScriptExec_ResetOpcodeCounters();
// Writes "opcode %d: %u\n" per non-zero counter on "ScriptOptional".
void ScriptExec_LogOpcodeCounters();

// The arithmetic the interpreter defines where the hardware would trap or the
// language leaves a result open.
int32_t ScriptIntDivide(int32_t a, int32_t b);
int32_t ScriptIntRemainder(int32_t a, int32_t b);
float ScriptFloatDivide(float a, float b);
int32_t ScriptFloatToInt(float f);
int32_t ScriptStringToInt(const char* text);

}  // namespace qel
