// Loading compiled script types: sharing by id, packages, the link step, the
// release of groups of types and the checks on broken images.
#include <gtest/gtest.h>

#include <functional>

#include "../../fuzz/container/memory_file_system.h"
#include "../../fuzz/script/script_seed.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "script/native_built_in.h"
#include "script/native_script_type.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

using datagen::FunctionBuilder;
using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptStructSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptType;

// Feeds small compiled type images through the script section and checks what becomes of them. A
// test describes a type with a builder, turns it into section bytes and loads it, then looks the
// type up by id and inspects its reference count, linked image or log lines. Files, dependent
// types and live objects share ownership by counted references, so many checks follow a count down
// to zero. Refusal tests install a handler that stores the reason as "id: text" and expect the
// type to be gone afterwards. Two tests drive the steps by hand or through the real resource
// loader instead of the fixture's Load.
TEST_F(ScriptWorld, OneIdLoadedTwiceIsOneTypeWithTwoReferences) {
    LoadedFile& a = Load({Build(PlainType(100, 1))});
    ScriptType* type = Type(100);
    ASSERT_NE(type, nullptr);
    bool doNotLoad = false;
    // A second start of a loaded id hands back a handle to the same type, raises its count from 1
    // to 2 and asks the caller to skip the data, so no bytes are fed here.
    const int32_t again = GetScriptSection()->StartResource(100, 0, 80, &doNotLoad);
    EXPECT_TRUE(doNotLoad);
    EXPECT_EQ(GetScriptSection()->GetBaseResourcePointer(again), type);
    EXPECT_EQ(type->GetRefCount(), 2);
    Release(a);
    EXPECT_EQ(Type(100), type) << "the second file still holds it";
    // The last reference takes the type with it, then its entry in the section, and then package
    // 7, which held nothing else.
    GetScriptSection()->ReleaseResource(again);
    EXPECT_EQ(Type(100), nullptr);
    EXPECT_EQ(GetScriptSection()->FindResource(100), -1);
    EXPECT_EQ(GetScriptManager()->FindPackage(7), nullptr) << "the emptied package went";
}

// At shutdown some files are released one by one (the tracked objects') and
// the rest through ScriptSection_ReleaseLoadedTypes: a type must lose each
// file's reference once, never the one a live object holds.
TEST_F(ScriptWorld, ReleaseLoadedTypesDropsOnlyTheReferencesFilesStillHold) {
    LoadedFile& early = Load({Build(PlainType(100, 1))});
    Load({Build(PlainType(101, 2))});
    bool doNotLoad = false;
    // Only the start is made: the id is already loaded, so this alone adds the second file
    // reference to 101.
    GetScriptSection()->StartResource(101, 0, 80, &doNotLoad);  // a second file shares 101
    ScriptType* used = Type(100);
    ASSERT_NE(used, nullptr);
    // Type 100 now counts 2, one for its file and one for the pretended object. Releasing the file
    // leaves 1, and that one must survive the bulk release.
    used->AddRef();  // as a live object of the type does
    Release(early);
    ASSERT_EQ(used->GetRefCount(), 1);

    ScriptSection_ReleaseLoadedTypes();
    EXPECT_EQ(Type(100), used) << "its file already let go: the object's reference stays";
    EXPECT_EQ(used->GetRefCount(), 1);
    EXPECT_EQ(Type(101), nullptr) << "both files' references went";
    // The section has to remember which references it has dropped. If it counted them again, this
    // call would take the object's reference and destroy a type in use.
    ScriptSection_ReleaseLoadedTypes();
    EXPECT_EQ(used->GetRefCount(), 1) << "a second call drops nothing";
    // Gives back the reference taken by hand, without which the type would outlive the test.
    used->Release();
    EXPECT_EQ(Type(100), nullptr);
}

TEST_F(ScriptWorld, CancelDropsOnlyThisFilesReference) {
    Load({Build(PlainType(100, 1))});
    bool doNotLoad = false;
    const int32_t second = GetScriptSection()->StartResource(100, 0, 80, &doNotLoad);
    ASSERT_EQ(Type(100)->GetRefCount(), 2);
    // The second file is cancelled before any data arrives. The count drops from 2 to 1, and the
    // type loaded by the first file stays.
    GetScriptSection()->HandleResourceCancel(second);
    ASSERT_NE(Type(100), nullptr);
    EXPECT_EQ(Type(100)->GetRefCount(), 1);
}

TEST_F(ScriptWorld, TypesKeepingOnlyEachOtherAliveGoWithTheLastOutsideReference) {
    // Types 1 and 2 depend on each other, so each holds the other and plain counting would not
    // bring either to zero.
    LoadedFile& pair = Load({Build(PlainType(1, 1).Dependency(2)), Build(PlainType(2, 2).Dependency(1))});
    LoadedFile& holder = Load({Build(PlainType(3, 3).Dependency(1))});
    Release(pair);
    EXPECT_NE(Type(1), nullptr) << "a held type depends on A";
    EXPECT_NE(Type(2), nullptr);
    // Releasing type 3 removes the last reference from outside the pair. What remains is the
    // cycle, which has to be recognised and freed as a group, as the logged marking shows.
    Release(holder);
    EXPECT_EQ(Type(1), nullptr);
    EXPECT_EQ(Type(2), nullptr);
    EXPECT_EQ(Type(3), nullptr);
    EXPECT_TRUE(Logged("Marking recursive dependency"));
}

// A load cut short: the finished type depends on a type of the same file whose
// section never ended, so that type's image was never checked (here it is
// junk). Releasing the finished type must not walk it; the cancel buries it.
TEST_F(ScriptWorld, AReleaseNeverWalksATypeWhoseSectionNeverEnded) {
    // The steps are spelled out here because the fixture's Load ends every section, and this test
    // needs one left open.
    ScriptSection* s = GetScriptSection();
    const ResSectionSpec a = Build(PlainType(1, 1).Dependency(2));
    const ResSectionSpec b = Build(PlainType(2, 2));
    bool doNotLoad = false;
    // Both sections are started before any fix-up, so type 2 can already be found when type 1's
    // dependency is resolved.
    const int32_t ha = s->StartResource(1, 0, static_cast<uint32_t>(a.data.size()), &doNotLoad);
    const int32_t hb = s->StartResource(2, 0, static_cast<uint32_t>(b.data.size()), &doNotLoad);
    // Every byte is 0xA5, so counts and pointers read from this image would be nonsense and
    // following them would go astray.
    const std::vector<uint8_t> junk(b.data.size(), 0xA5);
    s->HandleResourceData(hb, junk.data(), static_cast<uint32_t>(junk.size()), 0);
    s->HandleResourceData(ha, a.data.data(), static_cast<uint32_t>(a.data.size()), 0);
    auto* image = static_cast<uint8_t*>(s->GetResourceDataPointer(ha));
    ASSERT_NE(image, nullptr);
    // Same two fix-up passes as in Load: first places inside the image, then ids of other types
    // replaced by their arena offsets, or 0 when not found.
    for (const auto& f : a.table0)
        qel::StoreLE32(image + f.patchOffset, qel::ArenaOffsetOf(image + f.targetOffset));
    for (const auto& f : a.table4) {
        uint8_t* word = image + f.patchWord * 4;
        const int32_t target = s->FindResource(qel::LoadLE32(word));
        qel::StoreLE32(word, target == -1 ? 0 : qel::ArenaOffsetOf(s->GetBaseResourcePointer(target)));
    }
    s->HandleResourceEnd(ha, ResSectionRecord{});
    ASSERT_NE(Type(1), nullptr);
    ASSERT_EQ(Type(1)->GetRefCount(), 1);

    // Dropping the finished type reaches its dependency on type 2, whose image is still junk. The
    // release must stop there without reading it.
    s->HandleResourceCancel(ha);
    EXPECT_EQ(Type(1), nullptr) << "nothing else held the finished type";
    s->HandleResourceCancel(hb);
    EXPECT_EQ(Type(2), nullptr);
}

TEST_F(ScriptWorld, PendingTypesLinkInLinkOrderAndEqualOrdersInEndOrder) {
    // The low bytes of the orders are 2, 1 and 1, so 11 and 12 tie and keep the order in which
    // their sections ended, giving 11, 12, 10. Comparing the full value 0x101 (257) would put 11
    // last.
    Load({Build(PlainType(10, 10).LinkOrder(2)), Build(PlainType(11, 11).LinkOrder(0x101)),
          Build(PlainType(12, 12).LinkOrder(1))});
    std::vector<std::string> linked;
    for (const std::string& l : CapturedLog())
        if (l.find("Linked script") != std::string::npos) linked.push_back(l);
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_NE(linked[0].find("7/11 (t11)"), std::string::npos) << "only the low byte of the order counts";
    EXPECT_NE(linked[1].find("7/12 (t12)"), std::string::npos);
    EXPECT_NE(linked[2].find("7/10 (t10)"), std::string::npos);
    EXPECT_EQ(Type(10)->GetImage()->linkState, qel::kScriptLinkStateLinked);
}

TEST_F(ScriptWorld, LinkBindsNativeBaseOrDefaultTypesAndPatchesCode) {
    // "vector" of the core package is a registered value type.
    ScriptTypeBuilder vector(50, 1, 1);
    // The native type is found by name and package path together, so both have to match the
    // registered ones exactly.
    vector.Name("vector").PackagePath("game/script/core/core").ValueType().DataSize(16);
    ScriptTypeBuilder plain = PlainType(51, 2);
    // No native type is registered under this type's own name, so the link falls back to its base,
    // type 50.
    plain.Base(50);
    ScriptTypeBuilder user = PlainType(52, 3);
    user.NativeMember(50, 4);
    ScriptFunctionSpec f;
    f.frameSize = 16;
    f.stackDepth = 4;
    // Each op and each operand word takes one code word. The type word follows three ops and so
    // lands at index 3; the call's word comes after three more ops, at index 7.
    f.code.Op(9, 0).Op(9, 0).Op(59, 1).TypeWord(50);
    // The operand packs 1, 7 and 4 from the low byte upwards, 0x40701 in all. The link replaces it
    // with the arena offset of entry 4 in the built-in method table 7.
    f.code.Op(9, 0).Op(11).Op(101).Word(1 | 7 << 8 | 4 << 16);  // array Push: one argument, on an object
    f.code.Op(123);
    const uint32_t row = user.Function(f);
    Load({Build(vector), Build(plain), Build(user)});

    qel::NativeScriptType* native = GetScriptManager()->FindNativeType("vector", "game/script/core/core");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(Type(50)->GetNativeType(), native);
    EXPECT_EQ(Type(51)->GetNativeType(), native) << "no native type of its own: its base's";
    EXPECT_EQ(Type(52)->GetNativeType(), GetScriptManager()->GetDefaultNativeScript());
    const qel::ScriptTypeImage* image = Type(52)->GetImage();
    // The member's type word was written as script type 50 and now holds the native type's id. The
    // type word in the code gets the same treatment.
    EXPECT_EQ(image->nativeMembers.Get()[0].typeWord, native->GetId());
    const uint32_t* code = image->functions.Get()[row].code.Get();
    EXPECT_EQ(code[3], native->GetId());
    EXPECT_EQ(code[7], qel::ArenaOffsetOf(GetScriptManager()->GetBuiltIn()->GetMethodTable(7) + 4));
}

TEST_F(ScriptWorld, CallOperandWithoutTheMethodBitIsLeftAsItIs) {
    ScriptTypeBuilder b = PlainType(60, 1);
    ScriptFunctionSpec callee;
    callee.native = true;
    const uint32_t target = b.Function(callee);
    ScriptFunctionSpec f;
    f.stackDepth = 1;
    // The entry word lands at index 2, after two ops, and loading turns it into the arena offset
    // of the callee's row. The link must tell such an offset from a packed method operand and
    // leave it alone.
    f.code.Op(11).Op(101).EntryWord(target).Op(123);
    const uint32_t row = b.Function(f);
    Load({Build(b)});
    const qel::ScriptTypeImage* image = Type(60)->GetImage();
    EXPECT_EQ(image->functions.Get()[row].code.Get()[2], qel::ArenaOffsetOf(&image->functions.Get()[target]));
}

TEST_F(ScriptWorld, FindByRuntimeIdChecksTheRequiredBase) {
    Load({Build(PlainType(70, 1)), Build(PlainType(71, 2).Base(70)), Build(PlainType(72, 3))});
    qel::ScriptManager* m = GetScriptManager();
    // Type 71 derives from 70 and passes. Type 72 exists but doesn't, so it gives null and a log
    // line built from the last argument.
    EXPECT_EQ(m->FindScriptTypeByRuntimeId(71, "unit", Type(70), "Unit"), Type(71));
    EXPECT_EQ(m->FindScriptTypeByRuntimeId(72, "unit", Type(70), "Unit"), nullptr);
    EXPECT_TRUE(Logged("Script 7/3 must inherit from Unit\n"));
    // With no required base only the id matters. An unknown id gives null, and the log line uses
    // the second argument as the kind of script.
    EXPECT_EQ(m->FindScriptTypeByRuntimeId(99, "unit", nullptr), nullptr);
    EXPECT_TRUE(Logged("Could not find unit script with runtime ID 99\n"));
}

TEST_F(ScriptWorld, DisassemblyOfAOneFunctionType) {
    ScriptTypeBuilder b = PlainType(80, 1);
    ScriptFunctionSpec f;
    f.frameSize = 8;
    f.stackDepth = 2;
    std::string why;
    // The label and the trailing # remark exist only in the source text. The jump at word 3 counts
    // from the word after it, so reaching word 2 is 2 - 4 = -2, as the disassembly prints.
    ASSERT_TRUE(datagen::AssembleFunction("  pushi 7\n  ldf.w 4\nloop:\n  add.i\n  jf @loop # back\n  ret\n", &f.code,
                                          &why))
        << why;
    EXPECT_EQ(datagen::DisassembleCode(f.code.Words()), "0: pushi 7\n1: ldf.w 4\n2: add.i\n3: jf -2\n4: ret\n");
    b.Function(f);
    const ResSectionSpec s = Build(b);
    // Header words of the image as written: version, flags, ids, data size, the
    // package id, and a fix-up for every pointer.
    EXPECT_EQ(qel::LoadLE32(s.data.data()), 4u);
    EXPECT_EQ(qel::LoadLE16(s.data.data() + 8), 1u);
    EXPECT_EQ(qel::LoadLE32(s.data.data() + 28), 16u);
    // The package id fills the last two bytes of the 80-byte header.
    EXPECT_EQ(qel::LoadLE16(s.data.data() + 78), 7u);
    // This table names other types by id. A type with no base or dependency has nothing to list
    // there.
    EXPECT_TRUE(s.table4.empty());
}

TEST_F(ScriptWorld, BrokenImagesAreRefused) {
    // Collects refusals so that the test can read the reasons. Teardown takes the handler out
    // again.
    SetScriptImageFailureHandler(&RecordFailure);
    // One function body with the limits it declares. Empty code means the body is put together
    // from raw ops further down.
    struct Case {
        const char* name;
        std::string code;
        uint16_t frame;
        uint16_t stack;
        const char* reason;
    };
    // The jump sits at word 2, after push and its operand, so -2 leads to 3 - 2 = 1, which is the
    // operand. A byte at offset 8 lies just past a frame of 8, and three pushes pass a declared
    // depth of 2.
    const Case cases[] = {
        {"operand past the end", "", 4, 4, "past the end"},
        {"jump into an instruction", "push 5\njmp -2\nret", 4, 4, "not an instruction"},
        {"frame offset at the frame size", "ldf.b 8\npop\nret", 8, 4, "frame offset"},
        {"stack deeper than declared", "pushi 1\npushi 2\npushi 3\npop\npop\npop\nret", 4, 2, "exceeds"},
        {"stack underflow", "pop\nret", 4, 4, "underflow"},
    };
    // Each case gets a fresh id, also used as the script id, so an earlier case can't answer for a
    // later one.
    uint32_t id = 200;
    for (const Case& c : cases) {
        ScriptTypeBuilder b = PlainType(id, static_cast<uint16_t>(id));
        ScriptFunctionSpec f;
        f.frameSize = c.frame;
        f.stackDepth = c.stack;
        std::string why;
        if (c.code.empty())
            f.code.Op(123).Op(2);  // "push" without its word
        else
            ASSERT_TRUE(datagen::AssembleFunction(c.code, &f.code, &why)) << c.name << ": " << why;
        b.Function(f);
        Failures().clear();
        Load({Build(b)});
        // Exactly one entry is expected: the first fault ends the checking of an image, and the
        // type must not remain findable.
        ASSERT_EQ(Failures().size(), 1u) << c.name;
        EXPECT_NE(Failures()[0].find(c.reason), std::string::npos) << c.name << ": " << Failures()[0];
        EXPECT_EQ(Type(id), nullptr) << c.name;
        ++id;
    }
}

TEST_F(ScriptWorld, TruncatedAndOverlongDataAreRefused) {
    SetScriptImageFailureHandler(&RecordFailure);
    ResSectionSpec s = Build(PlainType(300, 1));
    ResSectionSpec shortImage = s;
    shortImage.data.resize(60);
    // Some fix-ups would still be written into the 60 bytes left, so they are removed to make the
    // length the only fault.
    shortImage.table0.clear();
    Load({shortImage});
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find("shorter than 80"), std::string::npos);

    // A counted array whose count runs past the end of the image.
    ResSectionSpec cut = Build(PlainType(301, 2));
    // The header word at 32 gives the offset of the state list, and the list's count sits in the
    // word just before it. Changing that count from 2 to 1000 makes the list run past the image.
    const uint32_t states = qel::LoadLE32(cut.data.data() + 32);
    qel::StoreLE32(cut.data.data() + states - 4, 1000);
    Failures().clear();
    Load({cut});
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find("past the image"), std::string::npos);

    // A pointer slot that no fix-up turned into a place in the image.
    ResSectionSpec wild = Build(PlainType(302, 3));
    // Without its fix-up the slot keeps a plain image offset instead of an arena offset, which
    // doesn't point into the image and must be caught.
    wild.table0.erase(wild.table0.begin());  // the name's fix-up
    Failures().clear();
    Load({wild});
    EXPECT_EQ(Failures().size(), 1u);
    EXPECT_EQ(Type(302), nullptr);
}

// The engine reads words and references in place, so a layout that puts one
// off its 4-byte alignment is refused at load, wherever the offset sits.
TEST_F(ScriptWorld, ValuesOffTheirAlignmentAreRefused) {
    SetScriptImageFailureHandler(&RecordFailure);
    auto word = [](uint32_t kind) { return ScriptSpec::Kind(kind); };
    // Here the fault lies in the layout, so each case adds its own member or function to an
    // otherwise valid type.
    struct Case {
        const char* name;
        std::function<void(ScriptTypeBuilder&)> add;
        const char* reason;
    };
    const Case cases[] = {
        {"object reference at an odd offset",
         [&](ScriptTypeBuilder& b) { b.Member(ScriptMember{ScriptSpec::Object(0), 7, {}}); }, "offset 7"},
        {"int at 6", [&](ScriptTypeBuilder& b) { b.Member(ScriptMember{word(qel::kKindInt), 6, {}}); }, "offset 6"},
        {"text inside a structure at 2",
         [&](ScriptTypeBuilder& b) {
             // The text is at 2 within the structure and so at 6 in the object, since the
             // structure starts at 4. The reason reports the offset inside the structure.
             ScriptStructSpec st;
             st.size = 8;
             st.flags = qel::kStructNeedsRelease;
             st.members.push_back(ScriptMember{word(qel::kKindString), 2, ScriptInitial::Text("x")});
             b.Member(ScriptMember{ScriptSpec::Struct(b.Struct(st)), 4, {}});
         },
         "structure member 0: offset 2"},
        {"structure holding a word placed at 2",
         [&](ScriptTypeBuilder& b) {
             // Here the float is aligned within its structure, but placing the structure at 2
             // moves it to 6. A structure that holds a word therefore needs an aligned place
             // itself.
             ScriptStructSpec st;
             st.size = 8;
             st.members.push_back(ScriptMember{word(qel::kKindFloat), 4, {}});
             b.Member(ScriptMember{ScriptSpec::Struct(b.Struct(st)), 2, {}});
         },
         "offset 2"},
        {"array of 6-byte structures holding a word",
         [&](ScriptTypeBuilder& b) {
             // The first element starts at 4 and is aligned, the second at 4 + 6 = 10 and is not.
             // The element size must be a multiple of 4 when the elements hold a word.
             ScriptStructSpec st;
             st.size = 6;
             st.members.push_back(ScriptMember{word(qel::kKindInt), 0, {}});
             b.Member(ScriptMember{ScriptSpec::FixedArray(ScriptSpec::Struct(b.Struct(st)), 2), 4, {}});
         },
         "array elements of 6 bytes"},
        {"dynamic array of 6-byte structures holding a word",
         [&](ScriptTypeBuilder& b) {
             // The same stride rule for an array whose elements live outside the object: the
             // member's own offset of 4 is fine, so only the element size can be refused.
             ScriptStructSpec st;
             st.size = 6;
             st.members.push_back(ScriptMember{word(qel::kKindInt), 0, {}});
             b.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, ScriptSpec::Struct(b.Struct(st))), 4, {}});
         },
         "array elements of 6 bytes"},
        {"parameter at 5",
         [&](ScriptTypeBuilder& b) {
             // Frame offsets follow the same rule as object data. The frame of 12 has room for the
             // int at 5, so alignment is the only fault.
             ScriptFunctionSpec f;
             f.frameSize = 12;
             f.stackDepth = 1;
             f.params.push_back(ScriptMember{word(qel::kKindInt), 5, {}});
             f.code.Op(123);
             b.Function(f);
         },
         "parameter 0: offset 5"},
        {"local map at 9",
         [&](ScriptTypeBuilder& b) {
             ScriptFunctionSpec f;
             f.frameSize = 16;
             f.stackDepth = 1;
             f.locals.push_back(ScriptMember{ScriptSpec::Container(qel::kKindMap, word(qel::kKindInt)), 9, {}});
             f.code.Op(123);
             b.Function(f);
         },
         "local 0: offset 9"},
    };
    // Eight cases use ids 320 to 327, which leaves 328 for the type of bytes below.
    uint32_t id = 320;
    for (const Case& c : cases) {
        ScriptTypeBuilder b = PlainType(id, static_cast<uint16_t>(id));
        c.add(b);
        Failures().clear();
        Load({Build(b)});
        ASSERT_EQ(Failures().size(), 1u) << c.name;
        EXPECT_NE(Failures()[0].find(c.reason), std::string::npos) << c.name << ": " << Failures()[0];
        EXPECT_NE(Failures()[0].find("alignment"), std::string::npos) << c.name << ": " << Failures()[0];
        EXPECT_EQ(Type(id), nullptr) << c.name;
        ++id;
    }

    // One-byte values need no alignment: odd offsets, byte arrays and
    // structures of bytes load and initialise.
    ScriptTypeBuilder bytes = PlainType(id, static_cast<uint16_t>(id));
    ScriptStructSpec pair;
    pair.size = 2;
    pair.members.push_back(ScriptMember{word(qel::kKindBool), 0, ScriptInitial::Word(1)});
    pair.members.push_back(ScriptMember{word(qel::kKindByte5), 1, ScriptInitial::Word(5)});
    // Two 2-byte pairs from offset 1 fill bytes 1 to 4 with 1, 5, 1, 5. The bool follows at 5,
    // three more bytes take 6 to 8, and the int waits for the aligned offset 12.
    bytes.Member(ScriptMember{ScriptSpec::FixedArray(ScriptSpec::Struct(bytes.Struct(pair)), 2), 1, {}});
    bytes.Member(ScriptMember{word(qel::kKindBool), 5, ScriptInitial::Word(1)});
    bytes.Member(ScriptMember{ScriptSpec::FixedArray(word(qel::kKindByte9), 3), 6, {}});
    bytes.Member(ScriptMember{word(qel::kKindInt), 12, ScriptInitial::Word(12)});
    Failures().clear();
    Load({Build(bytes)});
    // The message is evaluated only when the check fails, so the index is not applied to an empty
    // list.
    EXPECT_TRUE(Failures().empty()) << Failures()[0];
    ASSERT_NE(Type(id), nullptr);
    qel::ScriptObject* o = GetScriptManager()->CreateObject(7, static_cast<uint16_t>(id));
    ASSERT_NE(o, nullptr);
    // Roots the object while its bytes are read. The root goes at the end of the test, before
    // teardown collects.
    qel::GCRoot hold(o);
    const uint8_t* data = o->GetData();
    // The last value compared is the low byte of the int at 12, which is stored low byte first.
    EXPECT_EQ((std::vector<uint8_t>{data[1], data[2], data[3], data[4], data[5], data[12]}),
              (std::vector<uint8_t>{1, 5, 1, 5, 1, 12}));
}

TEST_F(ScriptWorld, UnboundNativeRowsHoldNoFunction) {
    ScriptTypeBuilder b = PlainType(310, 1);
    ScriptFunctionSpec f;
    f.native = true;
    b.Function(f);
    ResSectionSpec s = Build(b);
    // The header word at 56 gives the offset of the function table, and the native function's id
    // is 20 bytes into its first row.
    const uint32_t functions = qel::LoadLE32(s.data.data() + 56);
    qel::StoreLE32(s.data.data() + functions + 20, 0xDEADBEEF);  // stale bytes in the file
    // Loading must clear the field. If the stale value were kept, a call could take it for a
    // registered function.
    Load({s});
    EXPECT_EQ(Type(310)->GetImage()->functions.Get()[0].nativeFunction, 0u);
}

// Found by fuzzing: the script fuzz target's base file (two linked types) with
// one byte patched, in the target's own input form {mode, offset low, offset
// high, xor}. It retargets the fix-up of the derived type's function table to
// image offset 24, so the table's count word is the header's owner slot, which
// the file holds as 0 and the loader fills with the type itself. The image must be refused,
// not linked over rows nobody checked.
TEST_F(ScriptWorld, AFunctionTableOverTheImageHeaderIsRefused) {
    SetScriptImageFailureHandler(&RecordFailure);
    // Keeps the resource loader's own corruption reports out of the way, so the script failure
    // handler is what the test observes.
    SetResolveCorruptHandler([](const char*, const char*) {});
    const uint8_t input[] = {0x01, 0xE8, 0x02, 0xC8};
    std::vector<uint8_t> file = scriptfuzz::BuildSeed();
    // Rebuilds the patch from the input: the offset is 0xE8 | 0x02 << 8 = 0x2E8 (744), wrapped to
    // the file size, and that byte is XORed with 0xC8. Four input bytes allow a single pass.
    for (size_t i = 1; i + 2 < sizeof input; i += 3) file[(input[i] | input[i + 1] << 8) % file.size()] ^= input[i + 2];

    fuzzfs::MemoryFileSystem memory;
    memory.m_files["s.res"] = file;
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);
    ResolveObject* object = ResolveObject::Load("s.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(object, nullptr);
    // The load advances only while the file system is pumped. The limit turns a load that gets
    // stuck into a failed check instead of an endless loop.
    for (int i = 0; i < 100000 && memory.GetStatus() == 1; ++i) memory.Process();

    // One refusal is expected, and its text starts with the id that RecordFailure puts in front,
    // here type 12. Type 11 from the same file must be unaffected.
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find("12: "), std::string::npos) << Failures()[0];
    EXPECT_NE(Failures()[0].find("overlaps the image header"), std::string::npos) << Failures()[0];
    EXPECT_EQ(Type(12), nullptr);
    ASSERT_NE(Type(11), nullptr);
    EXPECT_TRUE(Type(11)->IsLinked()) << "the file's sound type still links";

    // Drops every remaining reference, so the object is gone before its file system is.
    while (object->Release() > 0) {
    }
    memory.Process();
    // The file system is a local of this test, so the global pointer to it has to be cleared
    // before it goes out of scope.
    qel::SetMultiFileSystemWrapper(nullptr);
    SetResolveCorruptHandler(nullptr);
}

using ScriptWorldDeath = ScriptWorld;

TEST_F(ScriptWorldDeath, VersionFiveIsFatal) {
    // The load runs in a child process, which must exit with code 3 and print this text, so the
    // fixture's own state is untouched. The builder otherwise writes version 4. Unlike a broken
    // image, a wrong version ends the program instead of going to the failure handler.
    EXPECT_EXIT(Load({Build(PlainType(400, 1).Version(5))}), ::testing::ExitedWithCode(3),
                "Invalid script type version; try rebuilding resources");
}

}  // namespace
}  // namespace scripttest
