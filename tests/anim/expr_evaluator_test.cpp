// The expression evaluator and the programs it runs: the opcode families,
// division by zero, natives, and programs that break a rule or never end.
#include "anim/expr_evaluator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"

namespace {

// The evaluator's stack and code hold raw 32-bit words, so a float goes into a program as its bit
// pattern. Copying the bytes is well defined where a pointer cast would break the aliasing rules.
uint32_t F(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Among these programs only jumps pass an operand. It is signed, so a jump can go backward as well
// as forward.
uint32_t Op(uint8_t op, int32_t operand = 0) { return ExprInstruction(op, operand); }

// A program in the engine arena: its code and the word offsets of its three
// entries.
struct Program {
    AnimProgramHeader* header = nullptr;
    uint32_t* entries = nullptr;
    uint32_t* code = nullptr;
    // The entry offsets count words, not bytes, and all default to 0, so a plain program has its
    // start, update and stop at the first word.
    Program(const std::vector<uint32_t>& words, uint32_t start = 0, uint32_t update = 0, uint32_t stop = 0) {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        header = static_cast<AnimProgramHeader*>(heap->Alloc(sizeof(AnimProgramHeader), qel::kMemTagMisc));
        entries = static_cast<uint32_t*>(heap->Alloc(3 * sizeof(uint32_t), qel::kMemTagMisc));
        // The four spare bytes keep the request above zero even for an empty program. They are not
        // counted in codeWords, so the evaluator's bounds still end at the last real word.
        code = static_cast<uint32_t*>(heap->Alloc(words.size() * sizeof(uint32_t) + 4, qel::kMemTagMisc));
        std::memcpy(code, words.data(), words.size() * sizeof(uint32_t));
        entries[0] = start;
        entries[1] = update;
        entries[2] = stop;
        header->entries = qel::Ref32<uint32_t>(entries);
        header->codeWords = static_cast<uint32_t>(words.size());
        header->code = qel::Ref32<uint32_t>(code);
    }
    // The three blocks belong to this object, so it must not be copied and must outlive every
    // processor that still runs its header.
    ~Program() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        heap->Free(code);
        heap->Free(entries);
        heap->Free(header);
    }
};

// Every case is a small program of its own, run from the start entry, with its answer read from
// the top of the stack.
TEST(ExprEvaluator, EachOpcodeFamilyComputesItsResult) {
    struct Case {
        const char* name;
        std::vector<uint32_t> code;
        uint32_t expected;
        bool isBool;
    };
    // The word after a push is data, not an instruction. The operand pushed first is the left one:
    // 2 then 3 gives -1 for subtract, and 3 then 2 gives 1.5 for divide.
    const uint32_t push = Op(kExprPushWord);
    // A jump's operand counts from the word after the jump. In the "jump" case the jump is word 0,
    // so an operand of 2 lands on word 3 and skips "push, 9". Conversion to int cuts toward zero:
    // -2.75 becomes -2, not -3.
    const Case cases[] = {
        {"add", {push, F(2), push, F(3), Op(kExprAdd)}, F(5), false},
        {"subtract", {push, F(2), push, F(3), Op(kExprSubtract)}, F(-1), false},
        {"multiply", {push, F(2), push, F(3), Op(kExprMultiply)}, F(6), false},
        {"divide", {push, F(3), push, F(2), Op(kExprDivide)}, F(1.5f), false},
        {"1/0", {push, F(1), push, F(0), Op(kExprDivide)}, F(FLT_MAX), false},
        {"-1/0", {push, F(-1), push, F(0), Op(kExprDivide)}, F(-FLT_MAX), false},
        {"0/0", {push, F(0), push, F(0), Op(kExprDivide)}, F(0), false},
        {"negate", {push, F(4), Op(kExprNegate)}, F(-4), false},
        {"less", {push, F(1), push, F(2), Op(kExprLess)}, 1, true},
        {"less equal", {push, F(2), push, F(2), Op(kExprLessEqual)}, 1, true},
        {"equal", {push, F(2), push, F(3), Op(kExprEqual)}, 0, true},
        {"not", {push, 0, Op(kExprNot)}, 1, true},
        {"and", {push, 1, push, 0, Op(kExprAnd)}, 0, true},
        {"or", {push, 1, push, 0, Op(kExprOr)}, 1, true},
        {"to int", {push, F(-2.75f), Op(kExprToInt)}, static_cast<uint32_t>(-2), false},
        {"to float", {push, 7, Op(kExprToFloat)}, F(7), false},
        {"drop", {push, 5, push, 6, Op(kExprDrop)}, 5, false},
        {"jump", {Op(kExprJump, 2), push, 9, push, 8}, 8, false},
        {"jump if false", {push, 0, Op(kExprJumpIfFalse, 2), push, 9, push, 8}, 8, false},
        {"no jump if true", {push, 1, Op(kExprJumpIfFalse, 2), push, 9, Op(kExprReturn)}, 9, false},
        {"unused opcodes", {push, 3, Op(0), Op(124), Op(79)}, 3, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = c.code;
        // Running off the end of the code counts as a failure, so each case needs a return. The
        // case that already has one never gets to this second one.
        words.push_back(Op(kExprReturn));
        Program program(words);
        // These opcodes touch nothing but the stack, so no processor is needed behind the
        // evaluator.
        ExprEvaluator e(nullptr);
        ASSERT_TRUE(e.Call(program.header, kAnimProgramStart)) << c.name;
        // Truth values are compared as truth only. Everything else is compared as raw bits, so a
        // float result must match exactly, the sign of FLT_MAX included.
        if (c.isBool)
            EXPECT_EQ(e.PopBool(), c.expected != 0) << c.name;
        else
            EXPECT_EQ(static_cast<uint32_t>(e.PopInt()), c.expected) << c.name;
    }
}

// The natives here are lambdas without captures, so they count through a global. The update test
// below clears it before counting.
int g_nativeCalls = 0;

// A native call takes its table and then its index from the top of the stack, with the native's
// own arguments below them. Here 21 lies under 1 and 101, and the native replaces it with 42.
TEST(ExprEvaluator, NativesAreCalledFromTheirTablesAndIndicesOutsideStopTheProgram) {
    ExprEvaluator_SetNative(1, 101, [](ExprEvaluator& e) {
        ++g_nativeCalls;
        e.PushFloat(e.PopFloat() * 2.0f);
    });
    const uint32_t push = Op(kExprPushWord);
    Program doubled({push, F(21), push, 1, push, 101, Op(kExprNative), Op(kExprReturn)});
    ExprEvaluator e(nullptr);
    ASSERT_TRUE(e.Call(doubled.header, 0));
    EXPECT_EQ(e.PopFloat(), 42.0f);
    EXPECT_EQ(g_nativeCalls, 1);
    // Installed natives are shared between evaluators, so a test takes its own out again before
    // others run.
    ExprEvaluator_SetNative(1, 101, nullptr);
    // A table-1 entry nobody installed answers false.
    Program markup({push, 1, push, 56, Op(kExprNative), Op(kExprReturn)});
    // The call itself succeeds: a missing entry inside the table pushes false and the program runs
    // on, unlike the bad indices below, which end it.
    ASSERT_TRUE(e.Call(markup.header, 0));
    EXPECT_FALSE(e.PopBool());
    // One index too high in table 0, one just past the 101 used above in table 1, and a table
    // number of 2. Each must make Call return false.
    for (const auto& bad : {std::vector<uint32_t>{push, 0, push, 7, Op(kExprNative), Op(kExprReturn)},
                            std::vector<uint32_t>{push, 1, push, 102, Op(kExprNative), Op(kExprReturn)},
                            std::vector<uint32_t>{push, 2, push, 0, Op(kExprNative), Op(kExprReturn)}}) {
        Program p(bad);
        EXPECT_FALSE(e.Call(p.header, 0));
    }
}

// Each callback appends its word, so one string checks both how often and in what order they ran.
std::string g_order;

struct Recorder : AnimNativeProgram {
    void Start(AnimProcessor&) override { g_order += "start "; }
    void Update(AnimProcessor&) override { g_order += "update "; }
    void Stop(AnimProcessor&) override { g_order += "stop "; }
};

// StartProgram tells registered programs from those in object data by number:
// kAnimNativeProgramFirst + 3 means slot 3, and programIndex then holds the plain 3.
TEST(AnimPrograms, ACodeRegisteredProgramStartsUpdatesAndStopsInOrder) {
    Recorder recorder;
    ANIM_RegisterNativeProgram(3, &recorder);
    AnimProcessor p;
    g_order.clear();
    p.StartProgram(kAnimNativeProgramFirst + 3);
    EXPECT_EQ(p.programIndex, 3);
    p.Update();
    p.Update();
    p.StopProgram();
    EXPECT_EQ(g_order, "start update update stop ");
    EXPECT_EQ(p.programIndex, -1);
    // Once stopped, the processor has no program, so a further update must not reach the recorder.
    p.Update();
    EXPECT_EQ(g_order, "start update update stop ");
    // The slot keeps a pointer to a local object, so it has to be cleared before the test returns.
    ANIM_RegisterNativeProgram(3, nullptr);
    p.StartProgram(kAnimNativeProgramFirst + 3);   // no longer registered: does not run
    EXPECT_EQ(p.programIndex, -1);
}

// The hook below has no captures and finds the program here. Set it before StartProgram, which
// asks the hook.
const AnimProgramHeader* g_program = nullptr;

// Lets a processor without a real object run compiled programs. The hook hands out g_program for
// index 0 and null for any other index, like an object whose table has one program.
class CompiledPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        AnimInstanceHooks hooks;
        hooks.getObjectProgram = [](const Instance*, const void*, int32_t index) {
            return index == 0 ? g_program : nullptr;
        };
        ANIM_SetInstanceHooks(hooks);
    }
    // Hooks are global, and by now g_program points at a program its test has already freed, so
    // both are put back.
    void TearDown() override {
        ANIM_SetInstanceHooks(AnimInstanceHooks{});
        g_program = nullptr;
    }
};

TEST_F(CompiledPrograms, BrokenProgramsStopWithoutWritingOutside) {
    const uint32_t push = Op(kExprPushWord);
    std::vector<uint32_t> overflow;
    // Two pushes more than the stack has slots, so the program must be stopped before its return
    // is reached.
    for (int i = 0; i < ExprEvaluator::kValueSlots + 2; ++i) overflow.insert(overflow.end(), {push, 1});
    overflow.push_back(Op(kExprReturn));
    // From word 0 this lands on word 1001 of a program with two words.
    const std::vector<uint32_t> badJump = {Op(kExprJump, 1000), Op(kExprReturn)};
    const std::vector<uint32_t> underflow = {Op(kExprAdd), Op(kExprReturn)};
    // Counted from the word after the jump, -1 leads back to the jump itself. The program has no
    // way out, so the run ends only if the evaluator gives up on it.
    const std::vector<uint32_t> loop = {Op(kExprJump, -1)};
    // The code ends where the word to push should be, so the evaluator must check the bounds for
    // that word too.
    const std::vector<uint32_t> offTheEnd = {push};
    for (const auto& code : {overflow, badJump, underflow, loop, offTheEnd}) {
        Program program(code);
        g_program = program.header;
        // A fresh processor for each program, so the failure seen below belongs to this one. Being
        // declared after the program, it is also destroyed first, while the header is still there.
        AnimProcessor p;
        p.StartProgram(0);
        // A start that fails leaves no program running, yet the evaluator still reports the
        // failure afterward. The code size in the message tells which program it was.
        EXPECT_EQ(p.programIndex, -1) << code.size();
        EXPECT_TRUE(p.GetExprEvaluator()->Failed());
    }
    AnimProcessor p;
    p.StartProgram(5);   // past the object's table
    EXPECT_EQ(p.programIndex, -1);
}

TEST_F(CompiledPrograms, TheUpdateEntryRunsEveryFrameAndAFailingUpdateStopsTheProgram) {
    const uint32_t push = Op(kExprPushWord);
    // start: return; update: native 1/100 (counts); stop: return.
    ExprEvaluator_SetNative(1, 100, [](ExprEvaluator&) { ++g_nativeCalls; });
    // By word: 0 is the return shared by start and stop, 1 to 6 are the update that calls the
    // native, and 7 and 8 are an add and a return that no entry points at yet.
    Program program({Op(kExprReturn), push, 1, push, 100, Op(kExprNative), Op(kExprReturn), Op(kExprAdd),
                     Op(kExprReturn)},
                    0, 1, 0);
    g_program = program.header;
    AnimProcessor p;
    g_nativeCalls = 0;
    p.StartProgram(0);
    p.Update();
    p.Update();
    // Two updates give exactly two calls, so the start did not run the update code as well.
    EXPECT_EQ(g_nativeCalls, 2);
    EXPECT_EQ(p.programIndex, 0);
    // The offset is looked up again at each update, so changing it in the running program takes
    // effect on the next one.
    program.entries[1] = 7;   // the update now adds with an empty stack
    p.Update();
    EXPECT_EQ(p.programIndex, -1);
    ExprEvaluator_SetNative(1, 100, nullptr);
}

// The player markup natives of table 1 answer false until the player code
// installs its queries, then ask them with the animated instance.
const Instance* g_asked = nullptr;
// Each query adds its word or its argument, so the string shows which query ran, with what, and in
// what order.
std::string g_queries;

TEST(ExprEvaluator, MarkupNativesAskTheInstalledQueriesWithTheAnimatedInstance) {
    const uint32_t push = Op(kExprPushWord);
    // The natives only pass the instance on: any distinct address serves.
    alignas(16) unsigned char ownerBytes[16] = {};
    Instance* owner = reinterpret_cast<Instance*>(ownerBytes);
    AnimProcessor p;
    p.instance = owner;
    const int32_t natives[] = {kExprNativeSecondPathAligned, kExprNativePathAligned, kExprNativeLinkedObjectAhead,
                               kExprNativePathTurnRight, kExprNativePathTurnLeft};
    for (int32_t index : natives) {
        Program program({push, 1, push, static_cast<uint32_t>(index), Op(kExprNative), Op(kExprReturn)});
        // The evaluator is bound to the processor, since that is where the natives get the
        // instance they pass on.
        ExprEvaluator e(&p);
        ASSERT_TRUE(e.Call(program.header, 0)) << index;
        EXPECT_FALSE(e.PopBool()) << index << " answers false with nothing installed";
    }
    ExprPlayerMarkupQueries queries;
    // Only the value 1 is answered with true, so mixing up the two path natives would show in the
    // answers as well as in the string.
    queries.pathAligned = [](const Instance* o, int32_t which) {
        g_asked = o;
        g_queries += which == 0 ? "current " : "second ";
        return which == 1;
    };
    queries.linkedObjectAhead = [](const Instance*) {
        g_queries += "ahead ";
        return true;
    };
    queries.pathTurn = [](const Instance*, int32_t type) {
        g_queries += std::to_string(type) + " ";
        return type == 31;
    };
    ExprEvaluator_SetPlayerMarkupQueries(queries);
    // In the order of natives: the second path asks with 1 and gets true, the current one asks
    // with 0 and gets false, the object ahead is always true, a right turn asks with 31 and gets
    // true, a left turn with 30 and gets false.
    const bool expected[] = {true, false, true, true, false};
    g_queries.clear();
    for (int i = 0; i < 5; ++i) {
        Program program({push, 1, push, static_cast<uint32_t>(natives[i]), Op(kExprNative), Op(kExprReturn)});
        ExprEvaluator e(&p);
        ASSERT_TRUE(e.Call(program.header, 0));
        EXPECT_EQ(e.PopBool(), expected[i]) << natives[i];
    }
    EXPECT_EQ(g_asked, owner);
    EXPECT_EQ(g_queries, "second current ahead 31 30 ");
    // A processor without an instance asks nothing.
    AnimProcessor lone;
    Program program({push, 1, push, static_cast<uint32_t>(kExprNativeLinkedObjectAhead), Op(kExprNative),
                     Op(kExprReturn)});
    // The installed query would answer true, so a false here shows that it was not asked.
    ExprEvaluator e(&lone);
    ASSERT_TRUE(e.Call(program.header, 0));
    EXPECT_FALSE(e.PopBool());
    ExprEvaluator_SetPlayerMarkupQueries(ExprPlayerMarkupQueries{});
}

// Takes the request numbers out during Run, because the evaluator's pending list is empty again
// afterward. The run count shows whether the plays came as one batch.
struct Collector : AnimPlayCollector {
    std::vector<int16_t> requests;
    int32_t runs = 0;
    void Run(AnimProcessor&, const AnimQueueEntry* plays, int32_t count) override {
        ++runs;
        for (int32_t i = 0; i < count; ++i) requests.push_back(plays[i].requestIndex);
    }
};

TEST(ExprEvaluator, CollectedPlaysGoToTheCollectorInsteadOfTheQueue) {
    Collector collector;
    ANIM_RegisterPlayCollector(2, &collector);
    const uint32_t push = Op(kExprPushWord);
    // The last two zeros name table 0, entry 0, the native that plays. The four values before them
    // are its arguments, the request first.
    auto play = [&](uint32_t request) {
        return std::vector<uint32_t>{push, request, push, 2, push, F(-1), push, F(-1), push, 0, push, 0,
                                     Op(kExprNative)};
    };
    // Collecting starts with the number of a registered collector, here 2. Plays after this are
    // held in the evaluator until the run native hands them over.
    std::vector<uint32_t> code = {push, 2, push, 0, push, kExprNativeCollect, Op(kExprNative)};
    for (uint32_t r : {4u, 5u}) {
        const auto words = play(r);
        code.insert(code.end(), words.begin(), words.end());
    }
    code.insert(code.end(), {push, 0, push, kExprNativeRunCollection, Op(kExprNative), Op(kExprReturn)});
    Program program(code);
    AnimProcessor p;
    ExprEvaluator e(&p);
    ASSERT_TRUE(e.Call(program.header, 0));
    EXPECT_EQ(collector.runs, 1);
    EXPECT_EQ(collector.requests, (std::vector<int16_t>{4, 5}));
    // Handing over the batch must also end the collecting, or later plays would be held back too.
    EXPECT_FALSE(e.collecting);
    EXPECT_EQ(e.collector, nullptr);
    EXPECT_EQ(e.pendingCount, 0);
    EXPECT_TRUE(p.QueueIsEmpty()) << "nothing reached the queue";
    // Five plays while collecting overflow the pending list: the program stops.
    std::vector<uint32_t> many = {push, 2, push, 0, push, kExprNativeCollect, Op(kExprNative)};
    for (int i = 0; i < 5; ++i) {
        const auto words = play(1);
        many.insert(many.end(), words.begin(), words.end());
    }
    many.push_back(Op(kExprReturn));
    Program overflow(many);
    // A new evaluator, so nothing left from the first program counts toward the overflow.
    ExprEvaluator f(&p);
    EXPECT_FALSE(f.Call(overflow.header, 0));
    ANIM_RegisterPlayCollector(2, nullptr);
}

TEST(ExprEvaluator, RateInterpolationAndTrackTimeNativesWorkOnTheOwner) {
    const uint32_t push = Op(kExprPushWord);
    AnimProcessor p;
    ASSERT_NE(p.GetTrack(0), nullptr);
    p.GetTrack(0)->time = 250.0f;
    // The rate native takes its start and then its end, 0.5 and 2.0. The track time native
    // replaces a track number with that track's time, so track 0's 250 lies below track 9's 0 and
    // the checks pop them in reverse.
    Program program({push, F(0.5f), push, F(2.0f), push, 0, push, kExprNativeRateInterpolation, Op(kExprNative),
                     push, 0, push, 0, push, kExprNativeTrackTime, Op(kExprNative),
                     push, 9, push, 0, push, kExprNativeTrackTime, Op(kExprNative), Op(kExprReturn)});
    ExprEvaluator e(&p);
    ASSERT_TRUE(e.Call(program.header, 0));
    EXPECT_EQ(e.PopFloat(), 0.0f) << "a track the processor lacks reads 0";
    EXPECT_EQ(e.PopFloat(), 250.0f);
    EXPECT_TRUE(p.rateInterpolation);
    EXPECT_EQ(p.rateInterpolationStart, 0.5f);
    EXPECT_EQ(p.rateInterpolationEnd, 2.0f);
}

TEST(ExprEvaluator, AProcessorsOwnTable1AnswersAndItsEmptyEntriesFallBack) {
    const uint32_t push = Op(kExprPushWord);
    ExprNativeTable table;
    table.entries[7] = [](ExprEvaluator& e) { e.PushInt(70); };
    // Calls entry 7 and then entry 8, so the answer of entry 8 is on top and is popped first.
    Program own({push, 1, push, 7, Op(kExprNative), push, 1, push, 8, Op(kExprNative), Op(kExprReturn)});
    AnimProcessor bound, shared;
    // The processor only points at the table, which is declared earlier and so outlives it.
    bound.exprModule1 = &table;
    ExprEvaluator e(&bound);
    ASSERT_TRUE(e.Call(own.header, 0));
    EXPECT_FALSE(e.PopBool()) << "entry 8 is not in the processor's table: the shared default";
    EXPECT_EQ(e.PopInt(), 70);
    ExprEvaluator f(&shared);
    ASSERT_TRUE(f.Call(own.header, 0));
    EXPECT_FALSE(f.PopBool());
    EXPECT_FALSE(f.PopBool()) << "a processor without a table of its own keeps the shared one";
}

}  // namespace
