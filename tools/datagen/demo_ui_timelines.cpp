/*
 * Builds the script side of a small HUD demo: three native value types, the HUD members that hold
 * them, and the instruction text that drives those members. DemoTimelineValueTypes returns the
 * type builders. DemoHudTimelineMembers lays the members out from an offset the caller picks, then
 * writes those offsets and the type ids into the text it returns, so the text fits only a HUD laid
 * out by the same call. The row constants used in the calls must match the order in which
 * ValueType adds its functions.
 */
#include "datagen/demo_ui_timelines.h"

#include <cstring>

#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t I = qel::kKindInt, F = qel::kKindFloat, S = qel::kKindString;
constexpr const char* kUiPath = "game/script/ui/ui";

// Parameters sit 4 bytes apart from offset 4 on, in list order, and the frame ends after the last
// one. Row({F, I}) puts the float at 4 and the int at 8 with a frame size of 12; an empty list
// gives 4.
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

// A value type of `rows` native rows; `special` gives the rows with
// parameters or a result.
ScriptTypeBuilder ValueType(uint32_t id, uint16_t number, const char* name, uint32_t rows,
                            std::vector<std::pair<uint32_t, ScriptFunctionSpec>> special = {}) {
    ScriptTypeBuilder b(id, 32, number);
    b.Name(name).PackagePath(kUiPath).ValueType().States({0}).DataSize(8);
    for (uint32_t row = 0; row < rows; ++row) {
        // A function's row number is its position in this loop, so rows without an entry in
        // `special` are still added to keep the later ones in place.
        ScriptFunctionSpec f = Row({});
        for (const auto& [r, spec] : special)
            if (r == row) f = spec;
        b.Function(f);
    }
    return b;
}

// Script words and pushes carry raw bits, not converted values: 1.25f gives 0x3FA00000, which the
// push below spells as 1067450368.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Natives the HUD calls.
constexpr uint32_t kStartTimeline = 15;
constexpr uint32_t kAppendInt = 4, kAppendFloat = 5, kGetString = 6;
constexpr uint32_t kGetValue = 1;

}  // namespace

std::vector<ScriptTypeBuilder> DemoTimelineValueTypes() {
    std::vector<ScriptTypeBuilder> types;
    types.push_back(ValueType(kDemoUiFloatTimelineId, 500, "uifloattimeline", 20));
    types.push_back(ValueType(kDemoUiSignalId, 501, "uisignal", 14));
    types.push_back(ValueType(kDemoUiStringFactoryId, 502, "uistringfactory", 8,
                              {{kAppendInt, Row({I})}, {kAppendFloat, Row({F, I})},
                               {kGetString, Row({}, ScriptSpec::Kind(S))}}));
    return types;
}

DemoHudTimelineCode DemoHudTimelineMembers(ScriptTypeBuilder& hud, uint16_t at, uint32_t floatPropertyId,
                                           const std::string& coreN, uint16_t* end) {
    // Four 8-byte slots, then two 4-byte texts: with `at` 100 they start at 100, 108, 116, 124,
    // 132 and 136, and `*end` is 140. The property's type must fit its 8 bytes.
    const uint16_t timeline = at, property = at + 8, signal = at + 16, factory = at + 24;
    const uint16_t factoryLine = at + 32, doneLine = at + 36;
    *end = at + 40;
    for (uint32_t id : {kDemoUiFloatTimelineId, kDemoUiSignalId, kDemoUiStringFactoryId, floatPropertyId})
        hud.Dependency(id);

    // The timeline: mode 0, hold (the byte at +5), one binding path of one
    // symbol, two keys {time, value}.
    const std::vector<ScriptInitial> path = {ScriptInitial::Word(1), ScriptInitial::Word(0),
                                             ScriptInitial::Word(kDemoHudFloatSymbol)};
    const std::vector<ScriptInitial> keys = {ScriptInitial::Word(Bits(0.0f)), ScriptInitial::Word(Bits(0.0f)),
                                             ScriptInitial::Word(Bits(0.5f)), ScriptInitial::Word(Bits(1.0f))};
    // The second word covers bytes 4 to 7, so 0x100 sets byte 5, the hold flag. The words 1 and 2
    // count the paths and keys in the records after them and must change with those lists.
    hud.Member(ScriptMember{ScriptSpec::Native(kDemoUiFloatTimelineId), timeline,
                            ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Word(0x100),
                                                   ScriptInitial::Word(1), ScriptInitial::Record(path),
                                                   ScriptInitial::Word(2), ScriptInitial::Record(keys)})});
    ScriptSpec propertySpec = ScriptSpec::Native(floatPropertyId);
    // This id is the symbol in the binding path above; without it the path would name no member.
    propertySpec.id = kDemoHudFloatSymbol;
    hud.Member(ScriptMember{propertySpec, property, ScriptInitial::Record({ScriptInitial::Word(Bits(0.25f))})});
    hud.Member(ScriptMember{ScriptSpec::Native(kDemoUiSignalId), signal, {}});
    hud.Member(ScriptMember{ScriptSpec::Native(kDemoUiStringFactoryId), factory, {}});
    hud.NativeMember(kDemoUiFloatTimelineId, timeline);
    hud.NativeMember(floatPropertyId, property);
    hud.NativeMember(kDemoUiSignalId, signal);
    hud.NativeMember(kDemoUiStringFactoryId, factory);
    hud.Member(ScriptMember{ScriptSpec::Kind(S), factoryLine, ScriptInitial::Text("demo: factory ")});
    hud.Member(ScriptMember{ScriptSpec::Kind(S), doneLine, ScriptInitial::Text("demo: timeline done ")});

    auto n = [](uint32_t v) { return std::to_string(v); };
    // Goes right after an "lds.w <offset>", whose line the leading newline ends. coreN follows the
    // row number directly, so it must bring its own separator.
    const std::string print = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
    auto call = [&](uint32_t row, uint16_t member, uint32_t type) {
        return "lda.s " + n(member) + "\ncallm entry:" + n(row) + "@" + n(type) + "\n";
    };
    DemoHudTimelineCode code;
    // Arguments are pushed before the member's address: the float's bits, then 2 for the decimals,
    // as the row's {F, I} order asks. GetString is handed the address of local 20 first, and the
    // text is read back from there for printing.
    code.opened = call(kStartTimeline, timeline, kDemoUiFloatTimelineId) + "push " + n(Bits(1.25f)) + "\npushi 2\n" +
                  call(kAppendFloat, factory, kDemoUiStringFactoryId) + "pushi -7\n" +
                  call(kAppendInt, factory, kDemoUiStringFactoryId) + "lds.w " + n(factoryLine) + print +
                  "lda.f 20\n" + call(kGetString, factory, kDemoUiStringFactoryId) + "ldf.w 20\npushi 0\ncall entry:7" +
                  coreN + "\n";
    // The event comes while the frame that ended the timeline evaluates it;
    // that frame sets the property right after.
    code.finished = "yield\nlds.w " + n(doneLine) + print + "lda.f 12\n" + call(kGetValue, property, floatPropertyId) +
                    "ldf.w 12\npushi 0\ncall entry:6" + coreN + "\n";
    return code;
}

}  // namespace datagen
