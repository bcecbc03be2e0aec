// Our interpreter against Lua 5.4 on three identical small programs: an
// arithmetic loop, a loop calling a two-argument function, and a loop that
// reads, changes and writes an object member. The script programs are built
// with the datagen writers and loaded once; the Lua chunks are compiled once
// (luaL_loadstring); only the runs are timed. After the usual table the
// program prints each case's time as a ratio of Lua's (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/res/container_format.h"
#include "datagen/script_writer.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;

// The Lua chunks and the script programs spell this count out in their text, so all of them must
// change together; here it only scales the items-per-second figure.
constexpr int kIterations = 1000000;

const char* const kLuaSum =
    "local s = 0 local i = 0 "
    "while i < 1000000 do s = s + i * 3 % 7 i = i + 1 end return s";
const char* const kLuaCall =
    "local function add(a, b) return a + b end "
    "local s = 0 local i = 0 "
    "while i < 1000000 do s = add(s, i) i = i + 1 end return s";
// The table is made anew on each run, so every run returns 1,000,000. The script's object lives on
// between runs and needs ResetMember for the same result.
const char* const kLuaMember =
    "local o = {m = 0} local i = 0 "
    "while i < 1000000 do o.m = o.m + 1 i = i + 1 end return o.m";

// Frame: 0 result address, 4 i, 8 s, 12 scratch.
const char* const kSum = R"(
loop:
  ldf.w 4
  push 1000000
  lt.i
  jf @end
  lda.f 8
  ldf.w 8
  ldf.w 4
  pushi 3
  mul.i
  pushi 7
  rem.i
  add.i
  st.w
  lda.f 4
  ldf.w 4
  pushi 1
  add.i
  st.w
  jmp @loop
end:
  ldf.w 0
  ldf.w 8
  st.w
  ret
)";

// Row 0 is add(a, b); s = add(s, i) stores through the result address.
const char* const kCall = R"(
loop:
  ldf.w 4
  push 1000000
  lt.i
  jf @end
  lda.f 8
  ldf.w 8
  ldf.w 4
  call entry:0
  lda.f 4
  ldf.w 4
  pushi 1
  add.i
  st.w
  jmp @loop
end:
  ldf.w 0
  ldf.w 8
  st.w
  ret
)";

// lda.s and lds.w work on the object's data at offset 4, the member declared in ScriptPrograms and
// cleared by ResetMember. As in the other programs, the target address is pushed before the value
// that st.w stores there. Only i lives in the frame; s is declared but unused here.
const char* const kMember = R"(
loop:
  ldf.w 4
  push 1000000
  lt.i
  jf @end
  lda.s 4
  lds.w 4
  pushi 1
  add.i
  st.w
  lda.f 4
  ldf.w 4
  pushi 1
  add.i
  st.w
  jmp @loop
end:
  ldf.w 0
  lds.w 4
  st.w
  ret
)";

// Assembles one function that returns an int. If the text does not assemble, the reason goes to
// stderr and the spec is still returned.
ScriptFunctionSpec IntFunction(const char* text, uint16_t frame) {
    ScriptFunctionSpec f;
    f.returnType = ScriptSpec::Kind(qel::kKindInt);
    f.frameSize = frame;
    // The deepest program, kSum, has four values on the stack at once: the address of s, s, i and
    // the constant 3.
    f.stackDepth = 8;
    std::string why;
    if (!datagen::AssembleFunction(text, &f.code, &why)) std::fprintf(stderr, "assembly failed: %s\n", why.c_str());
    return f;
}

// The script system with one type holding the three programs, loaded the way
// the resource loader feeds a script section.
class ScriptPrograms {
public:
    ScriptPrograms() {
        CreateScriptManager();
        InitScriptSection();
        // The id 4000 must match the one given to FindScriptType below.
        datagen::ScriptTypeBuilder b(4000, 7, 1);
        b.Name("bench").PackagePath("bench/script").States({0, 1}).DataSize(16);
        b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        // Its frame is 12 bytes: the result address at 0, a at 4 and b at 8. The result address is
        // loaded first so that st.w finds it under the sum.
        ScriptFunctionSpec add = IntFunction("ldf.w 0\nldf.w 4\nldf.w 8\nadd.i\nst.w\nret", 12);
        add.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}},
                      ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}}};
        // Has to be the first function added, because kCall reaches it as entry:0.
        b.Function(add);
        const std::vector<ScriptMember> locals = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}},
                                                  ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}}};
        // This order gives the program numbers that Run takes. They are not row numbers, as add
        // comes before them, so m_rows keeps the row of each.
        for (const char* text : {kSum, kCall, kMember}) {
            ScriptFunctionSpec f = IntFunction(text, 16);
            f.locals = locals;
            m_rows.push_back(b.Function(f));
        }
        Load(b.Build());
        qel::ScriptType* type = ScriptSection::FindScriptType(4000);
        // If the type is not found the object stays null, Ready() returns false and the script
        // benchmarks are skipped with an error.
        m_object = type ? GetScriptManager()->CreateObject(type->GetPackageId(), type->GetScriptId()) : nullptr;
        // m_object is a raw pointer; the root is what holds the object against the garbage
        // collector for as long as the programs run.
        m_root.Assign(m_object);
        m_result = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    }
    // The order matters: the root is released first so that the collection can reclaim the object,
    // and only then do the type's resources, the manager, the collector and the section go.
    ~ScriptPrograms() {
        m_root.Release();
        qel::GetDefaultAllocator()->Free(m_result);
        qel::GetGarbageCollector()->CollectUntilStable();
        for (int32_t h : m_handles) GetScriptSection()->ReleaseResource(h);
        DeleteScriptManager();
        qel::ReleaseGarbageCollector();
        ShutdownScriptSection();
    }
    bool Ready() const { return m_object != nullptr; }
    // Program 0 sum, 1 call, 2 member.
    int32_t Run(int program) {
        // m_result is passed as the result address, which the programs find at frame offset 0 and
        // store through just before ret.
        qel::ScriptFunctionEntry* entry = &m_object->GetType()->GetImage()->functions.Get()[m_rows[program]];
        m_object->CallFunction(entry, 0, nullptr, qel::Ref32<void>(m_result));
        return *m_result;
    }
    // Without this the member would carry over, and a second run of kMember would return
    // 2,000,000.
    void ResetMember() { std::memset(m_object->GetData() + 4, 0, 4); }

private:
    void Load(const datagen::ResSectionSpec& sec) {
        ScriptSection* s = GetScriptSection();
        bool skip = false;
        const int32_t h = s->StartResource(sec.id, 0, static_cast<uint32_t>(sec.data.size()), &skip);
        // Kept so that the destructor can release the resource.
        m_handles.push_back(h);
        s->HandleResourceData(h, sec.data.data(), static_cast<uint32_t>(sec.data.size()), 0);
        auto* image = static_cast<uint8_t*>(s->GetResourceDataPointer(h));
        // Turns section-relative references into arena offsets. An entry with patchOffset 8 and
        // targetOffset 64 writes the arena offset of image + 64 into the four bytes at image + 8.
        // It must come after the data is in place, which would overwrite it, and before the end
        // and loaded steps.
        for (const auto& f : sec.table0) qel::StoreLE32(image + f.patchOffset, qel::ArenaOffsetOf(image + f.targetOffset));
        s->HandleResourceEnd(h, ResSectionRecord{});
        s->HandleResourceLoaded(h, ResSectionRecord{});
    }
    std::vector<uint32_t> m_rows;
    std::vector<int32_t> m_handles;
    qel::ScriptObject* m_object = nullptr;
    qel::GCRoot m_root;
    int32_t* m_result = nullptr;
};

// Loaded once, by the first script benchmark to run, and shared by the others.
ScriptPrograms& Programs() {
    static ScriptPrograms programs;
    return programs;
}

void RunScript(benchmark::State& state, int program) {
    ScriptPrograms& p = Programs();
    if (!p.Ready()) {
        state.SkipWithError("the script programs did not load");
        return;
    }
    for (auto _ : state) {
        // Keeps the reset out of the measured time.
        state.PauseTiming();
        p.ResetMember();
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.Run(program));
    }
    // One item is one pass of the inner loop, so script and Lua rates compare directly.
    state.SetItemsProcessed(state.iterations() * kIterations);
}

void RunLua(benchmark::State& state, const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, chunk) != LUA_OK) {
        // The message belongs to the Lua state, so it is read before lua_close.
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        // lua_call consumes the function it calls, so a copy is pushed and the compiled chunk
        // stays at the top for the next run. The pop below takes off the result and restores that
        // state.
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kIterations);
}

// Finalize rebuilds these names from the case name, so a renamed benchmark drops out of the ratio
// table without a message.
void BM_SumLoop_Script(benchmark::State& state) { RunScript(state, 0); }
void BM_SumLoop_Lua(benchmark::State& state) { RunLua(state, kLuaSum); }
void BM_CallLoop_Script(benchmark::State& state) { RunScript(state, 1); }
void BM_CallLoop_Lua(benchmark::State& state) { RunLua(state, kLuaCall); }
void BM_MemberLoop_Script(benchmark::State& state) { RunScript(state, 2); }
void BM_MemberLoop_Lua(benchmark::State& state) { RunLua(state, kLuaMember); }

BENCHMARK(BM_SumLoop_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumLoop_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallLoop_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallLoop_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberLoop_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberLoop_Lua)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median of the repetitions is used (a
        // shared machine's load moves single runs); otherwise the one run.
        for (const Run& run : runs) {
            // A skipped benchmark has no usable time and must not enter a ratio.
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[name] = run.GetAdjustedCPUTime();
                // Marks the name as settled, so that a single run reported later cannot replace
                // its median.
                m_median.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !m_median.count(name)) {
                m_times[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %12s\n", "case", "script/Lua");
        for (const char* name : {"SumLoop", "CallLoop", "MemberLoop"}) {
            const std::string ours = std::string("BM_") + name + "_Script";
            const std::string lua = std::string("BM_") + name + "_Lua";
            // Leaves out a case when either side was filtered out or failed, and avoids dividing
            // by zero.
            if (!m_times.count(ours) || !m_times.count(lua) || m_times[lua] <= 0) continue;
            std::printf("%-12s %12.3f\n", name, m_times[ours] / m_times[lua]);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_median;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
