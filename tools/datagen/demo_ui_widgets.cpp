#include "datagen/demo_ui_widgets.h"

#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t I = qel::kKindInt, S = qel::kKindString;
constexpr const char* kUiPath = "game/script/ui/ui";

ScriptFunctionSpec Row(std::vector<uint32_t> params, ScriptSpec result = ScriptSpec::Kind(0)) {
    ScriptFunctionSpec f;
    f.native = true;
    uint16_t offset = 4;
    for (uint32_t kind : params) {
        f.params.push_back(ScriptMember{ScriptSpec::Kind(kind), offset, {}});
        offset += 4;
    }
    f.frameSize = offset;
    f.returnType = result;
    return f;
}

// A value type of `rows` native rows, those in `results` answering their kind.
ScriptTypeBuilder WidgetType(uint32_t id, uint16_t number, const char* name, uint32_t rows,
                             std::vector<std::pair<uint32_t, uint32_t>> results) {
    ScriptTypeBuilder b(id, 32, number);
    b.Name(name).PackagePath(kUiPath).ValueType().States({0}).DataSize(12);
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptSpec result = ScriptSpec::Kind(0);
        for (auto [r, kind] : results)
            if (r == row) result = ScriptSpec::Kind(kind);
        b.Function(Row({}, result));
    }
    return b;
}

// Record offsets of the text (the widget-base part is all zero).
constexpr uint32_t kTextRecordBytes = 0x108;
constexpr uint32_t kFitMode = 0x60, kMaxChars = 0x6c, kAlignment = 0x74;

}  // namespace

std::vector<ScriptTypeBuilder> DemoWidgetValueTypes() {
    std::vector<ScriptTypeBuilder> types;
    // uitext: 18 GetMaxChars, 22 GetAlignment.
    types.push_back(WidgetType(kDemoUiTextId, 492, "uitext", 62, {{18, I}, {22, I}}));
    // uidebugtext: 39 GetText.
    types.push_back(WidgetType(kDemoUiDebugTextId, 493, "uidebugtext", 64, {{39, S}}));
    // uitextentry: 36 GetAllowedChars.
    types.push_back(WidgetType(kDemoUiTextEntryId, 494, "uitextentry", 56, {{36, S}}));
    return types;
}

std::string DemoMenu0Widgets(ScriptTypeBuilder& screen, uint16_t at, uint32_t buttonTypeId, const std::string& coreN,
                             uint16_t* end) {
    const uint16_t text = at, debug = at + 12, entry = at + 24, button = at + 36;
    const uint16_t textLine = at + 48, space = at + 52, debugLine = at + 56, entryLine = at + 60;
    *end = at + 64;
    for (uint32_t id : {kDemoUiTextId, kDemoUiDebugTextId, kDemoUiTextEntryId, buttonTypeId}) screen.Dependency(id);
    std::vector<ScriptInitial> record(kTextRecordBytes / 4, ScriptInitial::Word(0));
    record[kFitMode / 4] = ScriptInitial::Word(4);
    record[kMaxChars / 4] = ScriptInitial::Word(12);
    record[kAlignment / 4] = ScriptInitial::Word(1);
    record[kAlignment / 4 + 1] = ScriptInitial::Word(8);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiTextId), text, ScriptInitial::Record(record)});
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiDebugTextId), debug, {}});
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiTextEntryId), entry, {}});
    screen.Member(ScriptMember{ScriptSpec::Native(buttonTypeId), button, {}});
    for (auto [id, offset] : {std::pair{kDemoUiTextId, text}, std::pair{kDemoUiDebugTextId, debug},
                              std::pair{kDemoUiTextEntryId, entry}, std::pair{buttonTypeId, button}})
        screen.NativeMember(id, offset);
    screen.Member(ScriptMember{ScriptSpec::Kind(S), textLine, ScriptInitial::Text("demo: text ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), space, ScriptInitial::Text(" ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), debugLine, ScriptInitial::Text("demo: debug ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), entryLine, ScriptInitial::Text("demo: entry ")});

    auto n = [](uint32_t v) { return std::to_string(v); };
    const std::string print = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
    const std::string printInt = "ldf.w 12\npush 0\npushi 0\ncall entry:0" + coreN + "\n";
    const std::string printIntLine = "ldf.w 12\npushi 0\ncall entry:4" + coreN + "\n";
    auto ask = [&](uint32_t row, uint16_t member, uint32_t type, uint16_t local) {
        return "lda.f " + n(local) + "\nlda.s " + n(member) + "\ncallm entry:" + n(row) + "@" + n(type) + "\n";
    };
    return "lds.w " + n(textLine) + print + ask(18, text, kDemoUiTextId, 12) + printInt + "lds.w " + n(space) +
           print + ask(22, text, kDemoUiTextId, 12) + printIntLine +
           // The debug text's start text.
           "lds.w " + n(debugLine) + print + ask(39, debug, kDemoUiDebugTextId, 20) +
           "ldf.w 20\npushi 0\ncall entry:7" + coreN + "\n" +
           // The entry's allowed characters, counted.
           "lds.w " + n(entryLine) + print + ask(36, entry, kDemoUiTextEntryId, 20) + "lda.f 12\nldf.w 20\ncall entry:36" +
           coreN + "\n" + printIntLine;
}

}  // namespace datagen
