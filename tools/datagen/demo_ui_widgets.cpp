/*
 * Builds the native widget types of a demo screen, the screen members that hold them with their
 * initial records, and the script text that queries them and prints the answers.
 * DemoWidgetValueTypes declares how many rows a type has and which of them take an int or give a
 * result. DemoMenu0Widgets places the members from a given offset and returns instructions that
 * use the same offsets, type ids and row numbers. A change to a row or an offset therefore has to
 * be made in the declaration, the layout and the text together.
 */
#include "datagen/demo_ui_widgets.h"

#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t I = qel::kKindInt, S = qel::kKindString;
constexpr const char* kUiPath = "game/script/ui/ui";

// Lays parameters out 4 bytes apart from offset 4, so one int gives a frame size of 8 and no
// parameters give 4.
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
// `intArgs`: the rows that take one int.
ScriptTypeBuilder WidgetType(uint32_t id, uint16_t package, uint16_t number, const char* name, uint32_t size,
                             uint32_t rows, std::vector<std::pair<uint32_t, uint32_t>> results,
                             std::vector<uint32_t> intArgs = {}) {
    ScriptTypeBuilder b(id, package, number);
    b.Name(name).PackagePath(kUiPath).ValueType().States({0}).DataSize(size);
    // Rows are numbered by the order they are added, so unlisted ones are filled with plain
    // natives of result kind 0. A row may be in both lists: row 20 of uimenuenumitem takes an int
    // and answers an int. `rows` must exceed the highest row a script calls; that type has 24 for
    // row 23.
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptSpec result = ScriptSpec::Kind(0);
        for (auto [r, kind] : results)
            if (r == row) result = ScriptSpec::Kind(kind);
        std::vector<uint32_t> params;
        for (uint32_t r : intArgs)
            if (r == row) params = {I};
        b.Function(Row(params, result));
    }
    return b;
}

// A member-path record of one symbol: {count, pointer (unused: the symbols
// follow), symbol}, 12 bytes.
void PathRecord(std::vector<ScriptInitial>* words, uint16_t symbol) {
    // The word 1 counts the symbols in this one path, not the paths in a list; a list's own count
    // is kept in the record that holds it.
    words->push_back(ScriptInitial::Word(1));
    words->push_back(ScriptInitial::Word(0));
    words->push_back(ScriptInitial::Word(symbol));
}

// Record offsets of the text (the widget-base part is all zero).
constexpr uint32_t kTextRecordBytes = 0x108;
// These are byte offsets, divided by 4 below to index a vector of words: kMaxChars 0x6c is word 27
// of the text record's 66.
constexpr uint32_t kFitMode = 0x60, kMaxChars = 0x6c, kAlignment = 0x74;
constexpr uint32_t kMenuRecordBytes = 0x7c, kChoiceRecordBytes = 0x80;

}  // namespace

std::vector<ScriptTypeBuilder> DemoWidgetValueTypes() {
    // The number 492 is given twice, to uitext with package 32 and to uimenuenumitem with package
    // 2, so the number alone does not identify a type.
    std::vector<ScriptTypeBuilder> types;
    // uitext: 18 GetMaxChars, 22 GetAlignment.
    types.push_back(WidgetType(kDemoUiTextId, 32, 492, "uitext", 12, 62, {{18, I}, {22, I}}));
    // uidebugtext: 39 GetText.
    types.push_back(WidgetType(kDemoUiDebugTextId, 32, 493, "uidebugtext", 12, 64, {{39, S}}));
    // uitextentry: 36 GetAllowedChars.
    types.push_back(WidgetType(kDemoUiTextEntryId, 32, 494, "uitextentry", 12, 56, {{36, S}}));
    // uimenu: 31 GetEntryCount.
    types.push_back(WidgetType(kDemoUiMenuId, 32, 495, "uimenu", 8, 72, {{31, I}}));
    // uimenuenumitem: 20 FindOption(id), 22 GetValue, 23 SetValue(n).
    types.push_back(WidgetType(kDemoUiEnumItemId, 2, 492, "uimenuenumitem", 8, 24, {{20, I}, {22, I}}, {20, 23}));
    return types;
}

std::string DemoMenu0Widgets(ScriptTypeBuilder& screen, uint16_t at, uint32_t buttonTypeId, const std::string& coreN,
                             uint16_t* end) {
    // Slots follow the DataSize values declared above: 12 bytes for each of the first four
    // widgets, 8 for the menu and the choice, 4 for a text. With `at` 100 the menu is at 164, the
    // choice at 172 and `*end` is 192. The button's type comes from the caller and must fit 12
    // bytes.
    const uint16_t text = at, debug = at + 12, entry = at + 24, button = at + 36;
    const uint16_t textLine = at + 48, space = at + 52, debugLine = at + 56, entryLine = at + 60;
    const uint16_t menu = at + 64, choice = at + 72, menuLine = at + 80, choiceLine = at + 84, optionLine = at + 88;
    *end = at + 92;
    for (uint32_t id : {kDemoUiTextId, kDemoUiDebugTextId, kDemoUiTextEntryId, buttonTypeId, kDemoUiMenuId,
                        kDemoUiEnumItemId})
        screen.Dependency(id);
    // Starts as all zero words so that only the fields that matter need setting. The alignment
    // takes two words, at 0x74 and 0x78.
    std::vector<ScriptInitial> record(kTextRecordBytes / 4, ScriptInitial::Word(0));
    record[kFitMode / 4] = ScriptInitial::Word(4);
    record[kMaxChars / 4] = ScriptInitial::Word(12);
    record[kAlignment / 4] = ScriptInitial::Word(1);
    record[kAlignment / 4 + 1] = ScriptInitial::Word(8);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiTextId), text, ScriptInitial::Record(record)});
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiDebugTextId), debug, {}});
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiTextEntryId), entry, {}});
    screen.Member(ScriptMember{ScriptSpec::Native(buttonTypeId), button, {}});
    // Registers the same type and offset pairs as the Member calls above; the two must stay in
    // step.
    for (auto [id, offset] : {std::pair{kDemoUiTextId, text}, std::pair{kDemoUiDebugTextId, debug},
                              std::pair{kDemoUiTextEntryId, entry}, std::pair{buttonTypeId, button}})
        screen.NativeMember(id, offset);
    screen.Member(ScriptMember{ScriptSpec::Kind(S), textLine, ScriptInitial::Text("demo: text ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), space, ScriptInitial::Text(" ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), debugLine, ScriptInitial::Text("demo: debug ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), entryLine, ScriptInitial::Text("demo: entry ")});

    // The menu: one visible row, multi-row, two initial entries, the second
    // naming a member the screen does not have.
    std::vector<ScriptInitial> menuRecord(kMenuRecordBytes / 4, ScriptInitial::Word(0));
    menuRecord[0x58 / 4] = ScriptInitial::Word(1);  // selectable
    menuRecord[0x5c / 4] = ScriptInitial::Word(1);
    menuRecord[0x60 / 4] = ScriptInitial::Word(1);  // multi-row
    // Number of path records in the list stored at 0x6c; it must match the PathRecord calls below.
    menuRecord[0x68 / 4] = ScriptInitial::Word(2);
    std::vector<ScriptInitial> paths;
    PathRecord(&paths, kDemoChoiceSymbol);
    PathRecord(&paths, kDemoChoiceSymbol + 1);
    // The paths go in as a nested record in this one word's place, 6 words for the two entries.
    menuRecord[0x6c / 4] = ScriptInitial::Record(paths);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiMenuId), menu, ScriptInitial::Record(menuRecord)});
    // The choice item: options 101, 102 and 103, value 0.
    std::vector<ScriptInitial> choiceRecord(kChoiceRecordBytes / 4, ScriptInitial::Word(0));
    // Option count. The options are 16-bit values packed two to a word, low half first: 101 and
    // 102 make 0x00660065, and 103 sits alone in the second word. The count of 3 keeps that word's
    // empty high half from being taken as an option.
    choiceRecord[0x78 / 4] = ScriptInitial::Word(3);
    choiceRecord[0x7c / 4] = ScriptInitial::Record({ScriptInitial::Word(101u | 102u << 16), ScriptInitial::Word(103)});
    ScriptSpec choiceSpec = ScriptSpec::Native(kDemoUiEnumItemId);
    // Gives the item the symbol that the menu's first path names, which ties the entry to this
    // member.
    choiceSpec.id = kDemoChoiceSymbol;
    screen.Member(ScriptMember{choiceSpec, choice, ScriptInitial::Record(choiceRecord)});
    screen.NativeMember(kDemoUiMenuId, menu);
    screen.NativeMember(kDemoUiEnumItemId, choice);
    screen.Member(ScriptMember{ScriptSpec::Kind(S), menuLine, ScriptInitial::Text("demo: menu entries ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), choiceLine, ScriptInitial::Text("demo: choice ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), optionLine, ScriptInitial::Text("demo: option ")});

    auto n = [](uint32_t v) { return std::to_string(v); };
    // `print` expects a text already loaded, while the two int forms load local 12 themselves, so
    // an int answer has to be stored there first.
    const std::string print = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
    const std::string printInt = "ldf.w 12\npush 0\npushi 0\ncall entry:0" + coreN + "\n";
    const std::string printIntLine = "ldf.w 12\npushi 0\ncall entry:4" + coreN + "\n";
    // Pushes the address of the result local, then the member's address, then calls the row. It
    // has no place for arguments, which belong between those two addresses, so the FindOption call
    // at the end is written out by hand.
    auto ask = [&](uint32_t row, uint16_t member, uint32_t type, uint16_t local) {
        return "lda.f " + n(local) + "\nlda.s " + n(member) + "\ncallm entry:" + n(row) + "@" + n(type) + "\n";
    };
    // Int answers go to local 12 and texts to local 20, and both are reused, so each answer must
    // be consumed before the next query overwrites it. The allowed characters are read into 20
    // first, then core row 36 takes that text and puts its count in 12. The choice is set to 2
    // before row 22 reads it, so the value asked for is the new one and not the record's initial
    // 0.
    return "lds.w " + n(textLine) + print + ask(18, text, kDemoUiTextId, 12) + printInt + "lds.w " + n(space) +
           print + ask(22, text, kDemoUiTextId, 12) + printIntLine +
           // The debug text's start text.
           "lds.w " + n(debugLine) + print + ask(39, debug, kDemoUiDebugTextId, 20) +
           "ldf.w 20\npushi 0\ncall entry:7" + coreN + "\n" +
           // The entry's allowed characters, counted.
           "lds.w " + n(entryLine) + print + ask(36, entry, kDemoUiTextEntryId, 20) + "lda.f 12\nldf.w 20\ncall entry:36" +
           coreN + "\n" + printIntLine +
           // The menu's entries, then the choice set to 2 and its option 103.
           "lds.w " + n(menuLine) + print + ask(31, menu, kDemoUiMenuId, 12) + printIntLine + "pushi 2\nlda.s " +
           n(choice) + "\ncallm entry:23@" + n(kDemoUiEnumItemId) + "\n" + "lds.w " + n(choiceLine) + print +
           ask(22, choice, kDemoUiEnumItemId, 12) + printIntLine + "lds.w " + n(optionLine) + print +
           "lda.f 12\npushi 103\nlda.s " + n(choice) + "\ncallm entry:20@" + n(kDemoUiEnumItemId) + "\n" +
           printIntLine;
}

}  // namespace datagen
