// The script target's base input: a file of two linked types (a base with
// members of several kinds, a structure, a fixed array and a function; a
// derived type with an object member and a data reference). Inputs whose first
// byte has its low three bits clear are whole resource files; any other input
// is a list of (offset low, offset high, xor) patches on this file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace scriptfuzz {

constexpr uint8_t kWholeFile = 0;

inline std::vector<uint8_t> BuildSeed() {
    using namespace datagen;
    ScriptTypeBuilder base(11, 3, 1);
    base.Name("base").PackagePath("test/script/test/test").States({0, 1}).DataSize(32);
    base.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, ScriptInitial::Word(7)});
    ScriptStructSpec pair;
    pair.size = 8;
    pair.flags = qel::kStructNeedsRelease;
    pair.members.push_back(ScriptMember{ScriptSpec::Kind(qel::kKindString), 0, ScriptInitial::Text("a")});
    pair.members.push_back(ScriptMember{ScriptSpec::Kind(qel::kKindFloat), 4, ScriptInitial::Float(1.5f)});
    const int32_t s = base.Struct(pair);
    base.Member(ScriptMember{ScriptSpec::Struct(s), 8, ScriptInitial::List({{1, ScriptInitial::Float(2.0f)}})});
    base.Member(ScriptMember{ScriptSpec::FixedArray(ScriptSpec::Kind(qel::kKindInt), 3), 16,
                             ScriptInitial::List({{2, ScriptInitial::Word(9)}})});
    ScriptFunctionSpec f;
    f.frameSize = 8;
    f.stackDepth = 3;
    std::string why;
    AssembleFunction("pushi 1\nldf.w 4\nadd.i\njf @end\nlds.w 4\npop\nend:\nret\n", &f.code, &why);
    const uint32_t row = base.Function(f);
    base.StateEntry(1, row).Slot(0, {static_cast<int32_t>(row)});

    ScriptTypeBuilder derived(12, 3, 2);
    derived.Name("derived").PackagePath("test/script/test/test").Base(11).Dependency(11).States({0, 1}).DataSize(40);
    derived.Member(ScriptMember{ScriptSpec::Object(11), 32, ScriptInitial::Type(11)});
    derived.Member(ScriptMember{ScriptSpec::Kind(qel::kKindDtpRef), 36, {}});
    ScriptFunctionSpec g;
    g.stackDepth = 2;
    g.code.Op(11).Op(106).InfoWord(0).Op(123);
    derived.Function(g);

    ResFileSpec file;
    file.sections.push_back(base.Build());
    file.sections.push_back(derived.Build());
    return BuildResFile(file);
}

}  // namespace scriptfuzz
