// The script containers: growth and element handling of dynamic arrays, sorted
// maps with their positional cursor, members built from compiled initial lists,
// the built-in methods and the operation codes that read containers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "script/native_built_in.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_object.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptDynArrayImpl;
using qel::ScriptMapImpl;
using qel::ScriptObject;

// The braces zero the other fields, so the spec carries a kind and nothing else.
qel::ScriptTypeSpec KindSpec(uint32_t kind) {
    qel::ScriptTypeSpec s{};
    s.kindWord = kind;
    return s;
}

// A null pointer reads as 0, so an absent element and a stored 0 look alike here; where that
// matters the tests also check the count or the pointer.
int32_t IntAt(const uint8_t* p) {
    int32_t v = 0;
    if (p) std::memcpy(&v, p, 4);
    return v;
}

// An element of string kind is a 32-bit reference, not the characters, so the slot address has to
// go through Get() once more. A null slot address gives nullptr, which EXPECT_STREQ treats as
// different from any text.
const char* StringAt(const uint8_t* p) { return p ? reinterpret_cast<const qel::Ref32<char>*>(p)->Get() : nullptr; }

// A string element passes to Push in its slot, as the interpreter hands it over.
void PushString(ScriptDynArrayImpl* array, const char* text) {
    // The slot can hold just an arena offset, so the text is first copied into the arena. The copy
    // is freed right after the push, and the tests read the element later, so they rely on the
    // array having made its own.
    char* copy = qel::ScriptStringCopy(text);
    const uint32_t slot = qel::ArenaOffsetOf(copy);
    // The built-ins take their container as a ScriptObject*. Going through GCObject first adjusts
    // the pointer to that base before the reinterpret_cast. The empty last argument is the result
    // reference, as Push returns nothing.
    qel::builtin::ArrayPush(reinterpret_cast<ScriptObject*>(static_cast<qel::GCObject*>(array)), 1, &slot, {});
    qel::ScriptStringFree(copy);
}

class Containers : public ScriptWorld {
protected:
    // Roots a container made with a bare new and hands the same pointer back, so that creation and
    // rooting fit in one expression and no container is left unrooted while a test uses it.
    template <class T>
    T* Hold(T* container) {
        m_roots.emplace_back(container);
        return container;
    }
    void TearDown() override {
        // The roots are dropped while the script world still stands; the base TearDown has to come
        // after.
        m_roots.clear();
        ScriptWorld::TearDown();
    }
    std::vector<qel::GCRoot> m_roots;
};

TEST_F(Containers, ArrayCapacityDoublesToOneTwentyEightThenGrowsBySteps) {
    auto* array = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindInt)));
    std::vector<uint32_t> capacities;
    // 130 pushes go two past 128, the last capacity reached by doubling from 1.
    for (int32_t i = 0; i < 130; ++i) {
        ASSERT_TRUE(array->Push(reinterpret_cast<const uint8_t*>(&i)));
        // A capacity is noted just when it differs from the last one, so the vector holds the
        // sequence of growths and not one entry per push.
        if (capacities.empty() || capacities.back() != array->GetCapacity()) capacities.push_back(array->GetCapacity());
    }
    // The 129th push finds 128 elements in a full array and moves it to 256; the 130th changes
    // nothing.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256}));
    EXPECT_EQ(array->GetCount(), 130u);
    EXPECT_EQ(IntAt(array->At(129)), 129);

    auto* small = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindInt)));
    small->Reserve(4);
    // Doubling 4 gives 8, which is far short of 200, so the capacity becomes the requested 200
    // exactly.
    ASSERT_TRUE(small->Resize(200));
    EXPECT_EQ(small->GetCapacity(), 200u) << "takes what it needs when doubling is not enough";
    EXPECT_EQ(IntAt(small->At(199)), 0) << "new elements are default-constructed";
}

TEST_F(Containers, ArrayResizeRefusesWhatCannotBeHeldAndTreatsNegativeAsZero) {
    auto* array = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindInt)));
    ASSERT_TRUE(array->Resize(3));
    // INT32_MAX elements of 4 bytes come to about 8 GB. A refused Resize returns false, logs the
    // failure and leaves the three elements and the capacity as they were.
    EXPECT_FALSE(array->Resize(INT32_MAX)) << "8 GB of elements";
    EXPECT_EQ(array->GetCount(), 3u);
    EXPECT_EQ(array->GetCapacity(), 3u);
    EXPECT_TRUE(Logged("ScriptCritical: ScriptDynArrayImpl: growth to"));
    // A negative size is not a refusal: the call succeeds and empties the array.
    EXPECT_TRUE(array->Resize(-5));
    EXPECT_EQ(array->GetCount(), 0u);
}

TEST_F(Containers, ArrayRemoveShiftsAndReleasesElements) {
    auto* array = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindString)));
    for (const char* s : {"a", "b", "c"}) PushString(array, s);
    array->Remove(0);
    ASSERT_EQ(array->GetCount(), 2u);
    EXPECT_STREQ(StringAt(array->At(0)), "b");
    EXPECT_STREQ(StringAt(array->At(1)), "c");
    // With two elements left, 2 is the first index past the end; -1 and INT32_MAX test both
    // extremes of the range. Remove ignores each of them without touching the count.
    for (int32_t outside : {-1, 2, INT32_MAX}) array->Remove(outside);
    EXPECT_EQ(array->GetCount(), 2u);
    array->Pop();
    ASSERT_EQ(array->GetCount(), 1u);
    EXPECT_STREQ(StringAt(array->At(0)), "b");
    array->Pop();
    // The Pop before this one took the last element, so this one meets an empty array and must not
    // wrap the count below 0.
    array->Pop();
    EXPECT_EQ(array->GetCount(), 0u);
    // Pushing an element of the array itself while it grows copies the right one.
    auto* one = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindString)));
    PushString(one, "x");
    // A capacity of 1 with one element means the next push has to grow. Its argument points into
    // the storage that growth replaces, so the value must still be readable after the move.
    ASSERT_EQ(one->GetCapacity(), 1u);
    ASSERT_TRUE(one->Push(one->At(0)));
    EXPECT_STREQ(StringAt(one->At(1)), "x");
}

TEST_F(Containers, AssignCopiesMatchingTypesAndAdoptsIntoAnEmptyType) {
    auto* ints = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindInt)));
    for (int32_t v : {4, 5, 6}) ints->Push(reinterpret_cast<const uint8_t*>(&v));
    auto* floats = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindFloat)));
    const float f = 1.5f;
    floats->Push(reinterpret_cast<const uint8_t*>(&f));
    // Assign compares element types first. An int array does not convert into a float array; the
    // target keeps its one float.
    floats->Assign(*ints);
    EXPECT_EQ(floats->GetCount(), 1u) << "other element type: unchanged";

    auto* untyped = Hold(new ScriptDynArrayImpl(KindSpec(qel::kKindNone)));
    // An array whose element kind is none has no type to clash with, so it takes over the source's
    // type along with its elements.
    untyped->Assign(*ints);
    EXPECT_EQ(untyped->GetElementType().kindWord, static_cast<uint32_t>(qel::kKindInt));
    ASSERT_EQ(untyped->GetCount(), 3u);
    // The source reached capacity 4 through its three pushes (1, 2, 4). The copy is sized by the
    // count, which gives 3.
    EXPECT_EQ(untyped->GetCapacity(), 3u);
    EXPECT_EQ(IntAt(untyped->At(2)), 6);
    // Assigning an array to itself must not clear the elements before reading them.
    ints->Assign(*ints);
    EXPECT_EQ(ints->GetCount(), 3u);

    auto* map = Hold(new ScriptMapImpl(KindSpec(qel::kKindString)));
    auto* other = Hold(new ScriptMapImpl(KindSpec(qel::kKindInt)));
    map->FindOrInsert("k");
    other->FindOrInsert("a");
    other->FindOrInsert("b");
    // Maps follow the same rule as arrays: string values against int values, so the target keeps
    // its single key "k".
    map->Assign(*other);
    EXPECT_EQ(map->GetCount(), 1u);
    auto* copy = Hold(new ScriptMapImpl(*other));
    EXPECT_EQ(copy->GetCount(), 2u);
    // Both pointers are value slots for the same key. Equal addresses would mean that the copy
    // constructor had shared the entries.
    EXPECT_NE(copy->Lookup("a"), other->Lookup("a")) << "values are copied, not shared";
}

TEST_F(Containers, MapKeepsKeysSortedAndItsCursorStepsForward) {
    auto* map = Hold(new ScriptMapImpl(KindSpec(qel::kKindInt)));
    for (const char* key : {"delta", "alpha", "charlie", "bravo"}) {
        // The value is the key's first letter, so a value read by position shows which key it
        // belongs to.
        const int32_t v = key[0];
        // FindOrInsert returns the address of the value, for a new key as well as an existing one,
        // and the caller writes through it.
        std::memcpy(map->FindOrInsert(key), &v, 4);
    }
    EXPECT_EQ(map->FindOrInsert("alpha"), map->Lookup("alpha")) << "an existing key is not inserted again";
    ASSERT_EQ(map->GetCount(), 4u);
    // The keys went in as delta, alpha, charlie, bravo; positions 0 to 3 must give a, b, c, d
    // whatever the order of insertion.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(map->KeyAt(i)[0], "abcd"[i]);
    EXPECT_EQ(map->Lookup("echo"), nullptr);

    // Reading by position moves a cursor along the entries. Position 0 needs no step, positions 1
    // and 2 need one each, which makes the 2 checked below.
    EXPECT_EQ(IntAt(map->ValueAt(0)), 'a');
    EXPECT_EQ(IntAt(map->ValueAt(1)), 'b');
    EXPECT_EQ(IntAt(map->ValueAt(2)), 'c');
    EXPECT_EQ(map->GetCursorSteps(), 2u) << "one step per read in order";
    // The cursor stands at 2 and cannot step back, so it returns to the first entry and takes one
    // step to reach 1: 2 + 1 = 3 in total.
    EXPECT_EQ(IntAt(map->ValueAt(1)), 'b');
    EXPECT_EQ(map->GetCursorSteps(), 3u) << "a lower index restarts from the first entry";
    // Position 4 equals the count and is the first one past the end. Positions outside the map
    // give nullptr.
    EXPECT_EQ(map->ValueAt(4), nullptr);
    EXPECT_EQ(map->ValueAt(-1), nullptr);

    // Erasing while iterating leaves the cursor on a live entry.
    map->ValueAt(3);
    // The read before this left the cursor on position 3, the very entry that is erased, so the
    // cursor must be reset to the first entry.
    map->Erase("delta");
    EXPECT_EQ(map->GetCursor(), 0);
    // Three entries remain, and position 2 is reached again from the start.
    EXPECT_EQ(IntAt(map->ValueAt(2)), 'c');
    map->Erase("missing");
    EXPECT_EQ(map->GetCount(), 3u);
    map->Clear();
    EXPECT_EQ(map->GetCursor(), 0);
    EXPECT_EQ(map->ValueAt(0), nullptr);
}

TEST_F(Containers, BuiltInMethodsFollowTheirRows) {
    qel::NativeBuiltIn* builtIn = GetScriptManager()->GetBuiltIn();
    struct Row {
        uint32_t kind, index;
        const char* name;
        uint32_t params, resultKind;
    };
    // Kind 8 rows are map methods and kind 7 rows are array methods. The index is the row in that
    // kind's table, and compiled code depends on it, so reordering a table shows up here.
    const Row rows[] = {{8, 0, "Size", 0, qel::kKindInt}, {8, 2, "Find", 1, qel::kKindBool},
                        {8, 3, "Erase", 1, qel::kKindNone}, {7, 2, "Resize", 1, qel::kKindNone},
                        {7, 4, "Push", 1, qel::kKindNone},  {7, 5, "Pop", 0, qel::kKindNone}};
    for (const Row& r : rows) {
        // Each kind has a contiguous table of entries, so the row's address is the table start
        // plus the index.
        qel::ScriptFunctionEntry* entry = builtIn->GetMethodTable(r.kind) + r.index;
        EXPECT_STREQ(qel::NativeBuiltInImpl::MethodName(r.kind, r.index), r.name);
        EXPECT_EQ(entry->flags & qel::kFunctionNative, qel::kFunctionNative);
        EXPECT_NE(qel::GetNativeFunction(entry->nativeFunction).immediate, nullptr) << r.name;
        EXPECT_EQ(qel::CountedLength(entry->info.Get()->params), r.params) << r.name;
        EXPECT_EQ(entry->info.Get()->returnType.kindWord, r.resultKind) << r.name;
        uint32_t kind = 0, index = 0;
        // FindMethod is the way back: from an entry's address alone it must recover the kind and
        // index used to reach it.
        EXPECT_TRUE(builtIn->FindMethod(entry, &kind, &index));
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(index, r.index);
    }
    // The array methods fill rows 0 to 5, so row 6 is the end mark that a scan of the table stops
    // at.
    EXPECT_EQ(builtIn->GetMethodTable(7)[6].info.Offset(), 0u) << "a null row ends the table";

    // Methods on nothing, or on the other kind of container, do nothing.
    auto* map = Hold(new ScriptMapImpl(KindSpec(qel::kKindInt)));
    map->FindOrInsert("k");
    // Results are written through a 32-bit reference, so the slot comes from the arena allocator
    // and not from the stack. It starts at -1, which shows that the 0 below was really written.
    auto* size = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *size = -1;
    // An array method handed a map has to notice the wrong container kind; the map keeps its key.
    qel::builtin::ArrayClear(reinterpret_cast<ScriptObject*>(static_cast<qel::GCObject*>(map)), 0, nullptr, {});
    EXPECT_EQ(map->GetCount(), 1u);
    // Even without an array, Size writes its result, so a script reads 0 and not what the slot
    // held before.
    qel::builtin::ArraySize(nullptr, 0, nullptr, qel::Ref32<void>(size));
    EXPECT_EQ(*size, 0);
    qel::GetDefaultAllocator()->Free(size);
}

// A type with container members; its functions exercise the operation codes.
class ContainerCode : public Containers {
protected:
    void SetUp() override {
        Containers::SetUp();
        // Script functions return through a 32-bit reference, which needs arena memory.
        m_result = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    }
    void TearDown() override {
        // The held object and the result slot are given back before the base fixture tears down
        // the world they belong to.
        m_hold.Release();
        qel::GetDefaultAllocator()->Free(m_result);
        Containers::TearDown();
    }
    // Assembles a function returning int. Frame word 0 holds the address for the result, so bodies
    // push it with ldf.w 0, then the value, and st.w stores it. For a method call the order is
    // result address, arguments, container, then callm. A failed assembly is reported, yet the
    // function is still returned.
    static ScriptFunctionSpec IntFunction(const std::string& body) {
        ScriptFunctionSpec f;
        f.returnType = ScriptSpec::Kind(qel::kKindInt);
        f.frameSize = 16;
        f.stackDepth = 8;
        std::string why;
        EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why << "\n" << body;
        return f;
    }
    // Builds and loads the type, so every function must have been added to the builder beforehand.
    // The object made from it stays rooted in m_hold until the next Make or TearDown.
    ScriptObject* Make(ScriptTypeBuilder& b) {
        Load({Build(b)});
        qel::ScriptType* t = Type(b.GetResourceId());
        EXPECT_NE(t, nullptr);
        ScriptObject* o = t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
        m_hold.Assign(o);
        return o;
    }
    // Calls the function at the row number that the builder's Function returned. The slot is set
    // to -1 first, so a function that stores no result yields -1.
    int32_t Run(ScriptObject* o, uint32_t row) {
        *m_result = -1;
        o->CallFunction(&o->GetType()->GetImage()->functions.Get()[row], 0, nullptr, qel::Ref32<void>(m_result));
        return *m_result;
    }
    int32_t* m_result = nullptr;
    qel::GCRoot m_hold;
};

// Members: int array at 4 (initially [10, 0, 30]), int map at 8 ({"a": 1,
// "b": 2}), the string "c" at 12, a second int array at 16, a string-keyed
// map of strings at 20.
ScriptTypeBuilder ContainerType(uint32_t id) {
    ScriptTypeBuilder b = PlainType(id, 1);
    b.DataSize(32);
    const ScriptSpec intSpec = ScriptSpec::Kind(qel::kKindInt);
    // The list names indices 0 and 2. The highest index sets the count, 3, and the gap at index 1
    // is default-constructed to 0.
    b.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, intSpec), 4,
                          ScriptInitial::List({{0, ScriptInitial::Word(10)}, {2, ScriptInitial::Word(30)}})});
    // The keys are given as b, a on purpose; the built map has to sort them.
    b.Member(ScriptMember{ScriptSpec::Container(qel::kKindMap, intSpec), 8,
                          ScriptInitial::Keyed({{"b", ScriptInitial::Word(2)}, {"a", ScriptInitial::Word(1)}})});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindString), 12, ScriptInitial::Text("c")});
    b.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, intSpec), 16, {}});
    b.Member(ScriptMember{ScriptSpec::Container(qel::kKindMap, ScriptSpec::Kind(qel::kKindString)), 20,
                          ScriptInitial::Keyed({{"x", ScriptInitial::Text("ex")}})});
    return b;
}

TEST_F(ContainerCode, MembersAreBuiltFromTheirInitialLists) {
    ScriptTypeBuilder b = ContainerType(1600);
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    // The member's word holds a reference to the container. ScriptArrayAt takes the arena offset
    // of that word, not of the container itself.
    ScriptDynArrayImpl* array = qel::ScriptArrayAt(qel::ArenaOffsetOf(o->GetData() + 4));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetCount(), 3u);
    EXPECT_EQ(IntAt(array->At(0)), 10);
    EXPECT_EQ(IntAt(array->At(1)), 0);
    EXPECT_EQ(IntAt(array->At(2)), 30);
    ScriptMapImpl* map = qel::ScriptMapAt(qel::ArenaOffsetOf(o->GetData() + 8));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetCount(), 2u);
    EXPECT_STREQ(map->KeyAt(0), "a");
    EXPECT_EQ(IntAt(map->Lookup("b")), 2);
    ScriptDynArrayImpl* empty = qel::ScriptArrayAt(qel::ArenaOffsetOf(o->GetData() + 16));
    ASSERT_NE(empty, nullptr) << "a member without a list holds a new empty array";
    EXPECT_EQ(empty->GetCount(), 0u);
    ScriptMapImpl* texts = qel::ScriptMapAt(qel::ArenaOffsetOf(o->GetData() + 20));
    ASSERT_NE(texts, nullptr);
    EXPECT_STREQ(StringAt(texts->Lookup("x")), "ex");
}

// The array goes from [10, 0, 30] to [10, 0, 30, 40] by Push, to [10, 30, 40] by Remove(1), to
// empty by Resize(-3), and to four elements by Resize(5) and Pop. The map gains "c": 42 after a
// read of the absent key gave 0, so position 2 then holds 42 and position 3 gives 0. Moving a case
// changes what later ones expect.
TEST_F(ContainerCode, OperationCodesReadAndWriteContainers) {
    ScriptTypeBuilder b = ContainerType(1610);
    struct Case {
        const char* body;
        int32_t expected;
    };
    // Each case runs after the ones before it on the same object.
    const Case cases[] = {
        // Indexed read through 32 (open), 34 (bounds) and 29.
        {"ldf.w 0\nlds.r 4\narr.open\npushi 2\nchk.dyn\nldx.w\nst.w", 30},
        {"ldf.w 0\nlds.r 4\narr.open\npushi 3\nchk.dyn\nldx.w\nst.w", 0},
        // Push then Size through code 101.
        {"pushi 40\nlds.r 4\ncallm array:Push\nldf.w 0\nlds.r 4\ncallm array:Size", 4},
        {"pushi 1\nlds.r 4\ncallm array:Remove\nldf.w 0\nlds.r 4\narr.open\npushi 1\nchk.dyn\nldx.w\nst.w", 30},
        {"pushi -3\nlds.r 4\ncallm array:Resize\nldf.w 0\nlds.r 4\ncallm array:Size", 0},
        {"pushi 5\nlds.r 4\ncallm array:Resize\nlds.r 4\ncallm array:Pop\nldf.w 0\nlds.r 4\ncallm array:Size", 4},
        // Map reads by key (35-39), insertion (40) and by position (41-45).
        {"ldf.w 0\nlds.r 8\nlds.w 12\nmap.w\nst.w", 0},
        {"lds.r 8\nlds.w 12\nmap.ins\npushi 42\nst.w\nldf.w 0\nlds.r 8\nlds.w 12\nmap.w\nst.w", 42},
        {"ldf.w 0\nlds.r 8\nlds.w 12\nmap.a\nldp.w\nst.w", 42},
        {"ldf.w 0\nlds.r 8\npushi 1\nmapi.w\nst.w", 2},
        {"ldf.w 0\nlds.r 8\npushi 2\nmapi.a\nldp.w\nst.w", 42},
        {"ldf.w 0\nlds.r 8\npushi 3\nmapi.w\nst.w", 0},
        {"ldf.w 0\nlds.r 8\ncallm map:Size", 3},
        {"lda.f 4\nlds.w 12\nlds.r 8\ncallm map:Find\nldf.w 0\nldf.b 4\nb2i\nst.w", 1},
        {"lds.w 12\nlds.r 8\ncallm map:Erase\nlda.f 4\nlds.w 12\nlds.r 8\ncallm map:Find\nldf.w 0\nldf.b 4\nb2i\nst.w", 0},
        // Whole-container copies (50, 51) into the members' own containers.
        {"lda.s 16\nlds.r 4\nst.arr\nldf.w 0\nlds.r 16\ncallm array:Size", 4},
        {"pushi 7\nlds.r 16\ncallm array:Push\nldf.w 0\nlds.r 4\ncallm array:Size", 4},
        {"lds.r 8\ncallm map:Clear\nldf.w 0\nlds.r 8\ncallm map:Size", 0},
        // Null containers read as 0 and take no calls.
        {"ldf.w 0\npushi 0\narr.open\nadd.i\nst.w", 0},
        {"ldf.w 0\npushi 0\nlds.w 12\nmap.w\nst.w", 0},
        {"ldf.w 0\npushi 0\ncallm array:Size\nldf.w 0\npushi 5\nst.w", 5},
    };
    std::vector<uint32_t> rows;
    // A function ends with ret, which is appended here so that the case bodies can leave it out.
    for (const Case& c : cases) rows.push_back(b.Function(IntFunction(std::string(c.body) + "\nret")));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    // Rows run in the order of the cases, which the shared object requires.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Run(o, rows[i]), cases[i].expected) << cases[i].body;
}

TEST_F(ContainerCode, ArgumentsOfContainerKindAreCopies) {
    ScriptTypeBuilder b = ContainerType(1620);
    // grow(array): pushes 9 into its copy and returns the copy's size.
    ScriptFunctionSpec grow = IntFunction(
        "pushi 9\nldf.r 4\ncallm array:Push\nldf.w 0\nldf.r 4\ncallm array:Size\nret");
    // The parameter sits at frame offset 4, right after the result address in word 0.
    grow.params = {ScriptMember{ScriptSpec::Container(qel::kKindDynArray, ScriptSpec::Kind(qel::kKindInt)), 4, {}}};
    const uint32_t growRow = b.Function(grow);
    // IntFunction gives just the return type and frame sizes here. The body must name growRow, so
    // it is assembled separately below.
    ScriptFunctionSpec call = IntFunction("");
    call.code = {};
    std::string why;
    // Frame word 4 receives the callee's result: its address is pushed, then the array member as
    // argument, then the call by row number. The last lines copy that word to this function's own
    // result.
    ASSERT_TRUE(datagen::AssembleFunction("lda.f 4\nlds.r 4\ncall entry:" + std::to_string(growRow) +
                                              "\nldf.w 0\nldf.w 4\nst.w\nret",
                                          &call.code, &why))
        << why;
    const uint32_t callRow = b.Function(call);
    const uint32_t sizeRow = b.Function(IntFunction("ldf.w 0\nlds.r 4\ncallm array:Size\nret"));
    ScriptObject* o = Make(b);
    ASSERT_NE(o, nullptr);
    // The copy has the three initial elements plus the 9, so 4 comes back.
    EXPECT_EQ(Run(o, callRow), 4);
    EXPECT_EQ(Run(o, sizeRow), 3) << "the caller's array is unchanged";
    // A second call gives 4 again and not 5: each call starts from a fresh copy of the member.
    EXPECT_EQ(Run(o, callRow), 4);
}

TEST_F(ContainerCode, ContainersKeepTheirElementsAliveAndGoWithTheirObject) {
    qel::GarbageCollector* gc = qel::GetGarbageCollector();
    ScriptTypeBuilder element = PlainType(1630, 2);
    ScriptTypeBuilder owner = PlainType(1631, 3);
    owner.DataSize(16).Dependency(1630);
    // Just index 1 gets an object; index 0 stays a null reference. The array therefore counts two
    // elements but holds one object.
    owner.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, ScriptSpec::Object(1630)), 4,
                              ScriptInitial::List({{1, ScriptInitial::Type(1630)}})});
    owner.Member(ScriptMember{ScriptSpec::Container(qel::kKindMap, ScriptSpec::Object(1630)), 8,
                              ScriptInitial::Keyed({{"k", ScriptInitial::Type(1630)}})});
    Load({Build(element), Build(owner)});
    // Leftovers are collected first, so that the live count taken next is a stable base for the
    // later comparisons.
    gc->CollectUntilStable();
    const int32_t before = gc->GetLiveCount();
    ScriptObject* o = GetScriptManager()->CreateObject(7, 3);
    ASSERT_NE(o, nullptr);
    qel::GCRoot hold(o);
    ScriptDynArrayImpl* array = qel::ScriptArrayAt(qel::ArenaOffsetOf(o->GetData() + 4));
    ScriptMapImpl* map = qel::ScriptMapAt(qel::ArenaOffsetOf(o->GetData() + 8));
    ASSERT_NE(array, nullptr);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(array->GetCount(), 2u);
    // A GCHandle follows an object without keeping it alive and reads null once the object is
    // collected. That lets the test see both the survival and the end of each element.
    qel::GCHandle inArray(reinterpret_cast<qel::Ref32<qel::GCObject>*>(array->At(1))->Get());
    qel::GCHandle inMap(reinterpret_cast<qel::Ref32<qel::GCObject>*>(map->Lookup("k"))->Get());
    ASSERT_NE(inArray.Get(), nullptr);
    ASSERT_NE(inMap.Get(), nullptr);
    gc->FullCollect();
    EXPECT_NE(inArray.Get(), nullptr) << "reachable through the array";
    EXPECT_NE(inMap.Get(), nullptr) << "reachable through the map";
    // The count covers the owner, its array, its map, and one object in each container; the null
    // at array index 0 adds nothing.
    EXPECT_EQ(gc->GetLiveCount(), before + 5) << "owner, two containers, two elements";
    // With the owner's root gone, nothing else reaches the containers, so they and their elements
    // must go too.
    hold.Release();
    gc->CollectUntilStable();
    EXPECT_EQ(inArray.Get(), nullptr);
    EXPECT_EQ(inMap.Get(), nullptr);
    // Both handles are let go before the count is compared with the starting one.
    inArray.Release();
    inMap.Release();
    EXPECT_EQ(gc->GetLiveCount(), before);
}

}  // namespace
}  // namespace scripttest
