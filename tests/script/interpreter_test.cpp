// The interpreter: arithmetic with its defined edge values, memory access,
// calls and their frames, waits, forks and joins, and the nesting limits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "script/native_script_type.h"
#include "script/script_exec.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

TEST(ScriptArithmetic, DefinedValuesWhereHardwareWouldTrap) {
    struct Case {
        int32_t a, b, quotient, remainder;
    };
    for (const Case& c : {Case{7, 0, INT32_MAX, 0}, Case{-7, 0, INT32_MIN, 0}, Case{0, 0, 0, 0},
                          Case{INT32_MIN, -1, INT32_MIN, 0}, Case{7, 2, 3, 1}, Case{-7, 2, -3, -1}}) {
        EXPECT_EQ(qel::ScriptIntDivide(c.a, c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(qel::ScriptIntRemainder(c.a, c.b), c.remainder) << c.a << " % " << c.b;
    }
    EXPECT_EQ(qel::ScriptFloatDivide(1.0f, 0.0f), 3.4028235e38f);
    EXPECT_EQ(qel::ScriptFloatDivide(-1.0f, 0.0f), -3.4028235e38f);
    EXPECT_EQ(qel::ScriptFloatDivide(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(qel::ScriptFloatToInt(std::nanf("")), INT32_MIN);
    EXPECT_EQ(qel::ScriptFloatToInt(3e9f), INT32_MIN);
    EXPECT_EQ(qel::ScriptFloatToInt(-2.9f), -2);
    EXPECT_EQ(qel::ScriptStringToInt("12abc"), 12);
    EXPECT_EQ(qel::ScriptStringToInt("99999999999"), INT32_MAX);
    EXPECT_EQ(qel::ScriptStringToInt("-99999999999"), INT32_MIN);
    EXPECT_EQ(qel::ScriptStringToInt(nullptr), 0);
}

int g_nativeCalls = 0;

class Interpreter : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        g_nativeCalls = 0;
        m_result = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        *m_result = 0;
    }
    void TearDown() override {
        m_hold.Release();
        qel::GetDefaultAllocator()->Free(m_result);
        ScriptWorld::TearDown();
    }
    // One immediate function returning an int: frame word 0 is the result
    // address, the code ends storing its top into it.
    static ScriptFunctionSpec IntFunction(const std::string& body, uint16_t stack = 8, uint16_t frame = 16) {
        ScriptFunctionSpec f;
        f.returnType = ScriptSpec::Kind(qel::kKindInt);
        f.frameSize = frame;
        f.stackDepth = stack;
        std::string why;
        EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
        return f;
    }
    ScriptObject* Make(ScriptTypeBuilder& b) {
        Load({Build(b)});
        qel::ScriptType* t = Type(b.GetResourceId());
        EXPECT_NE(t, nullptr);
        ScriptObject* o = t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
        m_hold.Assign(o);
        return o;
    }
    int32_t Run(ScriptObject* o, uint32_t row, std::vector<uint32_t> args = {}) {
        *m_result = 0;
        o->CallFunction(&o->GetType()->GetImage()->functions.Get()[row], static_cast<int32_t>(args.size()),
                        args.data(), qel::Ref32<void>(m_result));
        return *m_result;
    }
    int32_t* m_result = nullptr;
    qel::GCRoot m_hold;
};

// "ldf.w 0" loads the result address; the value to return goes on top; st.w.
TEST_F(Interpreter, ComputesAndStoresTheResult) {
    ScriptTypeBuilder b = PlainType(500, 1);
    struct Case {
        const char* body;
        int32_t expected;
    };
    const Case cases[] = {
        {"pushi 7\npushi 0\ndiv.i", INT32_MAX},
        {"pushi -7\npushi 0\ndiv.i", INT32_MIN},
        {"pushi 7\npushi 0\nrem.i", 0},
        {"push 0x80000000\npushi -1\ndiv.i", INT32_MIN},
        {"push 0x7fffffff\npushi 1\nadd.i", INT32_MIN},
        {"pushi 1\npushi 33\nshl", 2},
        {"pushi -16\npushi 2\nsar", -4},
        {"pushi 5\npushi 3\nlt.i\nb2i", 0},
        {"push 0x40400000\nf2i", 3},
        {"pushi 3\njmp @skip\npop\npushi 9\nskip:", 3},
        {"pushi 0\njf @no\npushi 1\njmp @end\nno:\npushi 2\nend:", 2},
    };
    std::vector<uint32_t> rows;
    for (const Case& c : cases)
        rows.push_back(b.Function(IntFunction(std::string("ldf.w 0\n") + c.body + "\nst.w\nret")));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Run(o, rows[i]), cases[i].expected) << cases[i].body;
}

TEST_F(Interpreter, ArgumentsMembersAndImmediateCalls) {
    ScriptTypeBuilder b = PlainType(510, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, datagen::ScriptInitial::Word(40)});
    // add(a, b): result slot at 0, a at 4, b at 8.
    ScriptFunctionSpec add = IntFunction("ldf.w 0\nldf.w 4\nldf.w 8\nadd.i\nst.w\nret");
    add.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}, ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}}};
    const uint32_t addRow = b.Function(add);
    // main: return add(member, 2) through a local result slot at 4.
    ScriptFunctionSpec main = IntFunction("");
    main.code = {};
    main.code.Op(9, 4).Op(14, 4).Op(3, 2).Op(102).EntryWord(addRow);
    main.code.Op(8, 0).Op(8, 4).Op(47).Op(123);
    const uint32_t mainRow = b.Function(main);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Run(o, addRow, {5, 6}), 11);
    EXPECT_EQ(Run(o, mainRow), 42);
}

// Immediate calls on self: functions whose parameters are all one word and
// that have no locals take a shorter frame set-up than the others; both must
// give each parameter its own width and the locals their initial values.
TEST_F(Interpreter, ImmediateCallsGiveEachParameterItsWidth) {
    ScriptTypeBuilder b = PlainType(515, 1);
    // (bool at 4, int at 8, float at 12): the bool slot's whole word, plus the
    // int, plus the float as an int.
    ScriptFunctionSpec words = IntFunction("ldf.w 0\nldf.w 4\nldf.w 8\nadd.i\nldf.w 12\nf2i\nadd.i\nst.w\nret");
    words.params = {ScriptMember{ScriptSpec::Kind(qel::kKindBool), 4, {}},
                    ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}},
                    ScriptMember{ScriptSpec::Kind(qel::kKindFloat), 12, {}}};
    const uint32_t wordsRow = b.Function(words);
    // (int at 4) with an int local at 8 that starts at 40.
    ScriptFunctionSpec local = IntFunction("ldf.w 0\nldf.w 4\nldf.w 8\nadd.i\nst.w\nret");
    local.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    local.locals = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, datagen::ScriptInitial::Word(40)}};
    const uint32_t localRow = b.Function(local);
    // (int at 8, int at 4): words, but not in the order they lie on the stack;
    // returns the first minus the second.
    ScriptFunctionSpec swapped = IntFunction("ldf.w 0\nldf.w 8\nldf.w 4\nsub.i\nst.w\nret");
    swapped.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}},
                      ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    const uint32_t swappedRow = b.Function(swapped);
    struct Case {
        const char* name;
        std::string args;
        uint32_t row;
        int32_t expected;
    };
    const Case cases[] = {
        // A bool argument of 0x101 stores one byte: 1 + 5 + 3.
        {"words", "push 0x101\npushi 5\npush 0x40400000", wordsRow, 9},
        {"local", "pushi 2", localRow, 42},
        {"swapped", "pushi 10\npushi 3", swappedRow, 7},
    };
    std::vector<uint32_t> mains;
    for (const Case& c : cases) {
        // Twice in a row, so the second call reuses the first one's frame memory.
        const std::string call = "lda.f 4\n" + c.args + "\ncall entry:" + std::to_string(c.row) + "\n";
        mains.push_back(b.Function(IntFunction(call + call + "ldf.w 0\nldf.w 4\nst.w\nret")));
    }
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    for (size_t i = 0; i < mains.size(); ++i) EXPECT_EQ(Run(o, mains[i]), cases[i].expected) << cases[i].name;
}

TEST_F(Interpreter, CallOnANullObjectPopsItsArgumentsAndResult) {
    ScriptTypeBuilder b = PlainType(520, 1);
    ScriptFunctionSpec callee = IntFunction("ldf.w 0\npushi 99\nst.w\nret");
    callee.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    const uint32_t calleeRow = b.Function(callee);
    // push 7 (stays), result address, argument, null object: the call does nothing.
    ScriptFunctionSpec main = IntFunction("");
    main.code.Op(3, 7).Op(9, 4).Op(3, 1).Op(3, 0).Op(105).EntryWord(calleeRow);
    main.code.Op(8, 0).Op(1).Op(47);  // store the 7 that was below
    main.code = {};
    main.code.Op(8, 0).Op(9, 4).Op(3, 1).Op(3, 0).Op(105).EntryWord(calleeRow).Op(3, 7).Op(47).Op(123);
    const uint32_t mainRow = b.Function(main);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Run(o, mainRow), 7) << "the stack below the call is as it was";
}

TEST_F(Interpreter, WaitResumesInTheThirdUpdateOfAFifthOfItsTime) {
    ScriptTypeBuilder b = PlainType(530, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    ScriptFunctionSpec f;
    f.kind = qel::kFunctionLatent;
    f.frameSize = 4;
    f.stackDepth = 3;
    std::string why;
    ASSERT_TRUE(datagen::AssembleFunction("push 0x3f000000\nwait\nlda.s 4\npushi 1\nst.w\nret", &f.code, &why)) << why;
    const uint32_t row = b.Function(f);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    auto* exec = new qel::ScriptExec(o, &o->GetType()->GetImage()->functions.Get()[row], 0, nullptr, {});
    qel::GCRoot hold(exec);
    exec->Update(0.0f);  // 0.5 s to wait
    exec->Update(0.2f);
    exec->Update(0.2f);
    EXPECT_EQ(o->GetData()[4], 0);
    exec->Update(0.2f);
    EXPECT_EQ(o->GetData()[4], 1);
    EXPECT_FALSE(exec->IsRunning());
    EXPECT_EQ(exec->GetWaitTime(), 0.0f) << "the negative rest is cleared";
}

// A suspension gives the operand stack back: words still on it are gone when
// the frame resumes, and the code after the wait then finds an empty stack
// (pops read 0) rather than the words the code check counted.
TEST_F(Interpreter, WordsLeftOnTheStackAcrossAWaitAreGoneAfterIt) {
    ScriptTypeBuilder b = PlainType(535, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}});
    ScriptFunctionSpec f;
    f.kind = qel::kFunctionLatent;
    f.frameSize = 4;
    f.stackDepth = 3;
    std::string why;
    // The address of member 4 waits on the stack; after the wait only the
    // value is pushed, so the store finds no address and writes nothing.
    // Member 8 shows the code after it ran.
    ASSERT_TRUE(datagen::AssembleFunction(
        "lda.s 4\npush 0x3e800000\nwait\npushi 5\nst.w\nlda.s 8\npushi 9\nst.w\nret", &f.code, &why))
        << why;
    const uint32_t row = b.Function(f);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    auto* exec = new qel::ScriptExec(o, &o->GetType()->GetImage()->functions.Get()[row], 0, nullptr, {});
    qel::GCRoot hold(exec);
    exec->Update(0.0f);
    EXPECT_TRUE(exec->IsRunning());
    exec->Update(0.5f);
    EXPECT_FALSE(exec->IsRunning());
    int32_t member4 = -1, member8 = -1;
    std::memcpy(&member4, o->GetData() + 4, 4);
    std::memcpy(&member8, o->GetData() + 8, 4);
    EXPECT_EQ(member4, 0);
    EXPECT_EQ(member8, 9);
}

TEST_F(Interpreter, OpcodeCountersCountEveryFetch) {
    ScriptTypeBuilder b = PlainType(540, 1);
    const uint32_t row = b.Function(IntFunction("ldf.w 0\npushi 1\npushi 2\nadd.i\nst.w\nret"));
    ScriptObject* o = Make(b);
    qel::ScriptExec_ResetOpcodeCounters();
    Run(o, row);
    EXPECT_EQ(qel::ScriptExec_OpcodeCounters()[3], 2u);
    EXPECT_EQ(qel::ScriptExec_OpcodeCounters()[62], 1u);
    qel::ScriptExec_LogOpcodeCounters();
    EXPECT_TRUE(Logged("opcode 3: 2\n"));
}

// Codes that share a handler with another code, and a comparison taking its
// conditional jump without a dispatch of its own, are each counted under
// their own code, in checked code as elsewhere.
TEST_F(Interpreter, OpcodeCountersCountSharedHandlersAndFusedJumpsByCode) {
    ScriptTypeBuilder b = PlainType(545, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, datagen::ScriptInitial::Word(3)});
    const uint32_t row = b.Function(IntFunction(
        "ldf.w 0\npush 1\npushw 2\nadd.i\nldf.r 4\nadd.i\nlds.w 4\nadd.i\nlds.r 4\nadd.i\n"
        "i2b\nr2b\npushi 1\npushi 2\nlt.i\njf @x\nx:\nst.w\nret"));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->GetType()->GetImage()->functions.Get()[row].checked & qel::kCodeChecked, 0u)
        << "the program runs in the checked-code loop";
    qel::ScriptExec_ResetOpcodeCounters();
    EXPECT_EQ(Run(o, row), 1);  // 1 + 2 + 0 + 3 + 3 as a bool
    const uint32_t* counters = qel::ScriptExec_OpcodeCounters();
    const std::pair<uint32_t, uint32_t> expected[] = {{2, 1},  {5, 1},  {8, 1},  {10, 1},  {14, 1},  {16, 1},
                                                      {93, 1}, {98, 1}, {67, 1}, {100, 1}, {62, 4},  {3, 2},
                                                      {47, 1}, {123, 1}};
    uint32_t total = 0;
    for (const auto& [code, count] : expected) {
        EXPECT_EQ(counters[code], count) << "code " << code;
        total += count;
    }
    uint32_t all = 0;
    for (uint32_t i = 0; i < 256; ++i) all += counters[i];
    EXPECT_EQ(all, total) << "no other code counted";
}

// Checked code runs some pairs of operations in one handler (a frame word and
// the operand beside it, a result and its store, a store and the jump after
// it): the results, and the counts of every code as fetched, are those of the
// operations one by one, also where a jump lands between the two of a pair.
TEST_F(Interpreter, PairsRunTogetherInCheckedCodeKeepTheirResultsAndCounts) {
    ScriptTypeBuilder b = PlainType(546, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, datagen::ScriptInitial::Word(7)});
    // Sums i * i for i below 3 in frame word 8.
    const uint32_t loop = b.Function(IntFunction(
        "loop:\nldf.w 4\npush 3\nlt.i\njf @end\n"
        "lda.f 8\nldf.w 8\nldf.w 4\nldf.w 4\nmul.i\nadd.i\nst.w\n"
        "lda.f 4\nldf.w 4\npushi 1\nadd.i\nst.w\njmp @loop\n"
        "end:\nldf.w 0\nldf.w 8\nst.w\nret"));
    struct Case {
        const char* body;
        int32_t expected;
    };
    const Case cases[] = {
        // The jump lands on add.i, past the constant that would run with it.
        {"ldf.w 0\npushi 5\npushi 6\npushi 0\njf @mid\npop\npushi 7\nmid:\nadd.i\nst.w\nret", 11},
        {"ldf.w 0\npushi 5\npushi 6\npushi 1\njf @mid\npop\npushi 7\nmid:\nadd.i\nst.w\nret", 12},
        // A result stored through a null address is dropped, as st.w drops it.
        {"ldf.w 0\npushi 9\nst.w\npushi 0\npushi 1\npushi 2\nmul.i\nst.w\npushi 0\npushi 4\npushi 1\nadd.i\n"
         "st.w\nret",
         9},
        // A member read back where it is about to be stored.
        {"lda.s 4\nlds.w 4\npushi 3\nmul.i\nst.w\nlda.s 4\nlds.r 4\npushi 1\nadd.i\nst.w\nldf.w 0\nlds.w 4\nst.w\nret",
         22},
        // A frame word beside a wide constant and beside another frame word.
        {"lda.f 4\npush 100000\nst.w\nlda.f 8\npushi 3\nst.w\nldf.w 0\nldf.w 4\nldf.w 8\nsub.i\nst.w\nret",
         99997},
    };
    std::vector<uint32_t> rows;
    for (const Case& c : cases) rows.push_back(b.Function(IntFunction(c.body)));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    for (uint32_t row : rows)
        ASSERT_NE(o->GetType()->GetImage()->functions.Get()[row].checked & qel::kCodeChecked, 0u) << row;
    ASSERT_NE(o->GetType()->GetImage()->functions.Get()[loop].checked & qel::kCodeChecked, 0u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Run(o, rows[i]), cases[i].expected) << cases[i].body;

    qel::ScriptExec_ResetOpcodeCounters();
    EXPECT_EQ(Run(o, loop), 5);
    // Four loop tests, three passes of the body, the end.
    const std::pair<uint32_t, uint32_t> expected[] = {{8, 18}, {2, 4},  {67, 4}, {100, 4}, {9, 6},  {64, 3},
                                                      {62, 6}, {47, 7}, {3, 3},  {99, 3},  {123, 1}};
    const uint32_t* counters = qel::ScriptExec_OpcodeCounters();
    uint32_t total = 0;
    for (const auto& [code, count] : expected) {
        EXPECT_EQ(counters[code], count) << "code " << code;
        total += count;
    }
    uint32_t all = 0;
    for (uint32_t i = 0; i < 256; ++i) all += counters[i];
    EXPECT_EQ(all, total) << "no other code counted";
}

// An immediate function called from latent code may wait: its frame, made in
// the frame arena by the plain call, must outlive the update that suspended it
// while other script code reuses that arena. Also for a frame of only the
// call's words, which the call makes on the caller's stack.
TEST_F(Interpreter, AnImmediateCallThatWaitsResumesAfterOtherCodeReusedTheFrameArena) {
    for (const uint16_t incFrame : {uint16_t{16}, uint16_t{8}}) {
        SCOPED_TRACE(incFrame);
        ScriptTypeBuilder b = PlainType(incFrame == 16 ? 547 : 549, 1);
        b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        // inc(a at 4) waits a quarter second, then returns a + 1.
        ScriptFunctionSpec inc =
            IntFunction("push 0x3e800000\nwait\nldf.w 0\nldf.w 4\npushi 1\nadd.i\nst.w\nret", 8, incFrame);
        inc.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
        const uint32_t incRow = b.Function(inc);
        ScriptFunctionSpec main;
        main.kind = qel::kFunctionLatent;
        main.frameSize = 4;
        main.stackDepth = 3;
        std::string why;
        ASSERT_TRUE(datagen::AssembleFunction("lda.s 4\npushi 41\ncall entry:" + std::to_string(incRow) + "\nret",
                                              &main.code, &why))
            << why;
        const uint32_t mainRow = b.Function(main);
        // Fills a deep frame with words: it takes the arena memory the waiting
        // call had.
        ScriptFunctionSpec fill = IntFunction("ldf.w 0\npush 0x7777\npush 0x7777\npush 0x7777\npush 0x7777\n"
                                              "add.i\nadd.i\nadd.i\nst.w\nret", 8, 256);
        const uint32_t fillRow = b.Function(fill);
        ScriptObject* o = Make(b);
        ASSERT_NE(o, nullptr);
        const uint16_t checked = o->GetType()->GetImage()->functions.Get()[incRow].checked;
        ASSERT_NE(checked & qel::kCodePlainCall, 0u);
        EXPECT_EQ((checked & qel::kCodeStackFrame) != 0, incFrame == 8);
        auto* exec = new qel::ScriptExec(o, &o->GetType()->GetImage()->functions.Get()[mainRow], 0, nullptr, {});
        qel::GCRoot hold(exec);
        exec->Update(0.0f);
        EXPECT_TRUE(exec->IsRunning());
        EXPECT_EQ(Run(o, fillRow), 4 * 0x7777);
        exec->Update(0.5f);
        EXPECT_FALSE(exec->IsRunning());
        int32_t member = 0;
        std::memcpy(&member, o->GetData() + 4, 4);
        EXPECT_EQ(member, 42);
    }
}

// A frame of only the words a call takes (its result address and arguments)
// is made on the caller's stack where they lie: the function may change its
// parameters there, and the caller's words below them are untouched.
TEST_F(Interpreter, AFrameOfOnlyTheCallsWordsRunsWhereTheyLie) {
    ScriptTypeBuilder b = PlainType(551, 1);
    // twice(a at 4): a = a + a, then answers a + 1.
    ScriptFunctionSpec twice = IntFunction(
        "lda.f 4\nldf.w 4\nldf.w 4\nadd.i\nst.w\nldf.w 0\nldf.w 4\npushi 1\nadd.i\nst.w\nret", 8, 8);
    twice.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    const uint32_t twiceRow = b.Function(twice);
    // 1000 stays on the stack under the call; twice(5) lands in frame word 8.
    const uint32_t main = b.Function(IntFunction("ldf.w 0\npush 1000\nlda.f 8\npushi 5\ncall entry:" +
                                                 std::to_string(twiceRow) + "\nldf.w 8\nadd.i\nst.w\nret"));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->GetType()->GetImage()->functions.Get()[twiceRow].checked & qel::kCodeStackFrame, 0u);
    EXPECT_EQ(Run(o, main), 1011);
    EXPECT_EQ(Run(o, main), 1011) << "and again on the same stack";
}

// Every call from outside script code gives back the frame arena memory its
// frames took: the thousandth call's frames lie where the first call's did
// (the arena holds far fewer than a thousand frames).
TEST_F(Interpreter, CallsFromOutsideGiveTheirFrameMemoryBack) {
    ScriptTypeBuilder b = PlainType(548, 1);
    // where() answers the address of its own frame; outer() answers where().
    const uint32_t where = b.Function(IntFunction("ldf.w 0\nlda.f 0\nst.w\nret", 4, 4));
    const uint32_t outer = b.Function(IntFunction("ldf.w 0\ncall entry:" + std::to_string(where) + "\nret", 4, 4));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->GetType()->GetImage()->functions.Get()[where].checked & qel::kCodePlainCall, 0u);
    const int32_t first = Run(o, outer);
    ASSERT_NE(first, 0);
    int32_t last = first;
    for (int i = 0; i < 1000 && last == first; ++i) last = Run(o, outer);
    EXPECT_EQ(last, first);
}

// Two executions made before either runs: the first one's update gives back
// only its own frame memory, never the second one's block above it, so the
// second still finds its argument after another call has used the arena.
TEST_F(Interpreter, AnExecutionMadeEarlierKeepsItsFrameWhenAnotherRunsFirst) {
    ScriptTypeBuilder b = PlainType(549, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    // keep(x) writes x into the object's member at 4.
    ScriptFunctionSpec keep;
    keep.frameSize = 4;
    keep.stackDepth = 4;
    keep.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 0, {}}};
    std::string why;
    ASSERT_TRUE(datagen::AssembleFunction("lda.s 4\nldf.w 0\nst.w\nret", &keep.code, &why)) << why;
    const uint32_t row = b.Function(keep);
    // A call whose cleared frame data covers the arena just above its own start.
    const uint32_t other = b.Function(IntFunction("ldf.w 0\npushi 5\nst.w\nret", 4, 64));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    qel::ScriptFunctionEntry* entry = &o->GetType()->GetImage()->functions.Get()[row];
    const uint32_t first = 11, second = 22;
    auto* a = new qel::ScriptExec(o, entry, 1, &first, {});
    qel::GCRoot holdA(a);
    auto* z = new qel::ScriptExec(o, entry, 1, &second, {});
    qel::GCRoot holdZ(z);
    a->Update(0.0f);
    EXPECT_EQ(o->GetData()[4], 11);
    EXPECT_EQ(Run(o, other), 5);
    z->Update(0.0f);
    EXPECT_EQ(o->GetData()[4], 22) << "the second execution's frame was given away";
}

// The same two executions, the first stopped before it ever runs: stopping it
// gives back its own block only, and once the second has finished too the
// arena is whole again (the next outside call's frame lies where the first
// execution's did).
TEST_F(Interpreter, AnExecutionStoppedBeforeItRunsGivesBackOnlyItsOwnFrame) {
    ScriptTypeBuilder b = PlainType(552, 1);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    ScriptFunctionSpec keep;
    keep.frameSize = 4;
    keep.stackDepth = 4;
    keep.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 0, {}}};
    std::string why;
    ASSERT_TRUE(datagen::AssembleFunction("lda.s 4\nldf.w 0\nst.w\nret", &keep.code, &why)) << why;
    const uint32_t row = b.Function(keep);
    const uint32_t other = b.Function(IntFunction("ldf.w 0\npushi 5\nst.w\nret", 4, 64));
    const uint32_t where = b.Function(IntFunction("ldf.w 0\nlda.f 0\nst.w\nret", 4, 4));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    const int32_t home = Run(o, where);
    qel::ScriptFunctionEntry* entry = &o->GetType()->GetImage()->functions.Get()[row];
    const uint32_t first = 11, second = 22;
    auto* a = new qel::ScriptExec(o, entry, 1, &first, {});
    qel::GCRoot holdA(a);
    auto* z = new qel::ScriptExec(o, entry, 1, &second, {});
    qel::GCRoot holdZ(z);
    a->Stop();
    EXPECT_FALSE(a->IsRunning());
    EXPECT_EQ(Run(o, other), 5);
    z->Update(0.0f);
    EXPECT_EQ(o->GetData()[4], 22) << "the second execution's frame was given away";
    EXPECT_EQ(Run(o, where), home) << "the stopped execution's block came back once the arena above it was free";
}

// An object type whose objects get an ObjectThread, as native bases give them.
class ThreadedObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void EnsureThread() override {
        if (m_thread) return;
        m_thread = new qel::ObjectThread(this);
        GetScriptManager()->AddThread(m_thread);
        ++s_threadsMade;
    }
    void ThreadFinished(qel::ObjectThread*) override { m_thread = nullptr; }
    qel::ObjectThread* m_thread = nullptr;
    static int s_threadsMade;
};
int ThreadedObject::s_threadsMade = 0;

class ThreadedType : public qel::NativeScriptType {
public:
    ThreadedType() : NativeScriptType("test/script/test/test", "threaded") {}
    ScriptObject* CreateObject(qel::ScriptType* type) override { return new ThreadedObject(type); }
};

TEST_F(Interpreter, WaitingEntryGetsOneObjectThreadGoneWithItsLastSequence) {
    GetScriptManager()->RegisterNativeScriptType(new ThreadedType);
    ThreadedObject::s_threadsMade = 0;
    ScriptTypeBuilder b(560, 7, 1);
    b.Name("threaded").PackagePath("test/script/test/test").States({0, 1}).DataSize(8);
    ScriptFunctionSpec entry;
    entry.kind = qel::kFunctionLatentTop;
    entry.frameSize = 4;
    entry.stackDepth = 2;
    std::string why;
    ASSERT_TRUE(datagen::AssembleFunction("yield\nyield\nret", &entry.code, &why)) << why;
    b.StateEntry(0, b.Function(entry));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    o->StartObject();
    EXPECT_EQ(ThreadedObject::s_threadsMade, 1);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 1u);
    GetScriptManager()->PauseThreads();  // object threads cannot pause
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 1u) << "still waiting";
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u) << "the last sequence ended: the thread went";
    EXPECT_FALSE(o->HasSequences());
    EXPECT_EQ(ThreadedObject::s_threadsMade, 1);
}

qel::ScriptSequence* NoSequence(ScriptObject*, int32_t, const uint32_t*) { return nullptr; }

TEST_F(Interpreter, SequenceThreadsRunTheStartUpFunction) {
    ScriptTypeBuilder b = PlainType(570, 1);
    ScriptFunctionSpec startup;
    startup.kind = qel::kFunctionLatent;
    startup.functionId = 33;
    startup.frameSize = 4;
    startup.stackDepth = 1;
    std::string why;
    ASSERT_TRUE(datagen::AssembleFunction("yield\nret", &startup.code, &why)) << why;
    b.Function(startup);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(qel::StartScriptSequenceThread(o, 34), nullptr) << "no function with that id";
    EXPECT_TRUE(Logged("has no start-up function 34"));
    ASSERT_NE(qel::StartScriptSequenceThread(o, 33), nullptr);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 1u);
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u);

    // A sequence thread without a sequence is finished in the next update.
    GetScriptManager()->AddThread(new qel::ScriptSequenceThread(NoSequence(o, 0, nullptr)));
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u);
    GetScriptManager()->FinishAllThreads();
}

// Forks, joins and state changes, update by update. A fork's child is a copy
// of the frame that continues after the fork (sharing its data): "fork" (120)
// suspends the parent until its children are done, "forkc" (121) lets it go
// on at once; "join" (122) repeats while children run, then finishes the
// frame; "state" (125) switches the object's state and finishes the frame.
TEST_F(Interpreter, ForkJoinAndStateCodesUpdateByUpdate) {
    // Adds 1 to the member at 4.
    const std::string bump = "lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\n";
    struct Step {
        int32_t member;
        bool running;
    };
    struct Case {
        const char* name;
        std::string code;
        std::vector<Step> steps;  // after each update
        uint8_t state;            // the object's state at the end
    };
    const Case cases[] = {
        // The child bumps and yields; the parent waits for it, then bumps too.
        {"fork suspends the parent", "fork\n" + bump + "yield\nret", {{1, true}, {2, true}, {2, false}}, 0},
        // The child bumps and yields, the parent bumps at once.
        {"forkc continues the parent", "forkc\n" + bump + "yield\nret", {{2, true}, {2, false}}, 0},
        // The first to bump (the child) yields three times; the parent waits
        // at the join until the child has returned, and the join ends it
        // (the store after it never runs).
        {"join repeats until the children finish",
         "forkc\n" + bump + "lds.w 4\npushi 1\neq.i\njf @parent\nyield\nyield\nyield\nret\n"
                            "parent:\njoin\nlda.s 4\npushi 100\nst.w\nret",
         {{2, true}, {2, true}, {2, true}, {2, false}}, 0},
        {"join without children finishes at once", "join\n" + bump + "ret", {{0, false}}, 0},
        {"state switches and finishes the frame", "pushi 1\nstate\n" + bump + "ret", {{0, false}}, 1},
        {"state past the type's states is ignored", "pushi 2\nstate\n" + bump + "ret", {{0, false}}, 0},
    };
    uint32_t id = 580;
    for (const Case& c : cases) {
        ScriptTypeBuilder b = PlainType(id, static_cast<uint16_t>(id));
        ++id;
        b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        ScriptFunctionSpec f;
        f.kind = qel::kFunctionLatent;
        f.frameSize = 4;
        f.stackDepth = 4;
        std::string why;
        ASSERT_TRUE(datagen::AssembleFunction(c.code, &f.code, &why)) << c.name << ": " << why;
        const uint32_t row = b.Function(f);
        ScriptObject* o = Make(b);
        ASSERT_NE(o, nullptr) << c.name;
        auto* exec = new qel::ScriptExec(o, &o->GetType()->GetImage()->functions.Get()[row], 0, nullptr, {});
        qel::GCRoot hold(exec);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            exec->Update(0.1f);
            EXPECT_EQ(qel::LoadLE32(o->GetData() + 4), static_cast<uint32_t>(c.steps[i].member))
                << c.name << ", update " << i + 1;
            EXPECT_EQ(exec->IsRunning(), c.steps[i].running) << c.name << ", update " << i + 1;
        }
        EXPECT_EQ(o->GetState(), c.state) << c.name;
    }
}

using InterpreterDeath = Interpreter;

TEST_F(InterpreterDeath, RecursionOfAThousandAndOneFramesStopsTheGame) {
    ScriptTypeBuilder b = PlainType(550, 1);
    ScriptFunctionSpec f;
    f.frameSize = 4;
    f.stackDepth = 1;
    f.code.Op(102).EntryWord(0).Op(123);  // calls itself
    b.Function(f);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    EXPECT_EXIT(Run(o, 0), ::testing::ExitedWithCode(3), "Script callstack overflowed");
}

TEST_F(InterpreterDeath, ExecutionsNestedPastOneHundredStopTheGame) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 101; ++i) qel::ScriptExec_EnterExecution(nullptr);
        },
        ::testing::ExitedWithCode(3), "FATAL ERROR: Script callstack overflowed... see log for stack.");
}

}  // namespace
}  // namespace scripttest
