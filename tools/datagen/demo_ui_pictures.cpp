/*
 * Describes three native widget value types and places instances of them, with their initial
 * records, in the demo's menu screens. The first menu gets a bitmap, a meter and a slider along
 * with script code that reads each one and prints its answer; the main menu gets the same bitmap
 * without code. Callers chain the members by offset: a function starts at `at` and hands back the
 * next free offset through `end`. The script code counts on the row numbers, member offsets and
 * frame locals agreeing with what the builders declare.
 */
#include "datagen/demo_ui_pictures.h"

#include "datagen/mesh_writer.h"
#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t I = qel::kKindInt, F = qel::kKindFloat, S = qel::kKindString;
constexpr const char* kUiPath = "game/script/ui/ui";

// A value type of `rows` native rows; `results` the rows answering a kind,
// `params` the rows taking arguments of the kinds listed.
ScriptTypeBuilder PictureType(uint32_t id, uint16_t number, const char* name, uint32_t rows,
                              std::vector<std::pair<uint32_t, uint32_t>> results,
                              std::vector<std::pair<uint32_t, std::vector<uint32_t>>> params = {}) {
    ScriptTypeBuilder b(id, 32, number);
    // The 12 bytes set here are the step between neighbouring widget members in the two menu
    // functions below, so the two must change together.
    b.Name(name).PackagePath(kUiPath).ValueType().States({0}).DataSize(12);
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptFunctionSpec f;
        f.native = true;
        // Arguments follow one another from frame offset 4, a word each. The slider's SetValue has
        // its float at 4 and a frame of 8, while rows without arguments keep a frame of 4.
        uint16_t offset = 4;
        for (const auto& [r, kinds] : params) {
            if (r != row) continue;
            for (uint32_t kind : kinds) {
                f.params.push_back(ScriptMember{ScriptSpec::Kind(kind), offset, {}});
                offset += 4;
            }
        }
        f.frameSize = offset;
        f.returnType = ScriptSpec::Kind(0);
        for (auto [r, kind] : results)
            if (r == row) f.returnType = ScriptSpec::Kind(kind);
        b.Function(f);
    }
    return b;
}

// Record sizes: widget base, own fields, animation blocks, style source.
constexpr uint32_t kBitmapRecordBytes = 0xec, kMeterRecordBytes = 0x100;

// Takes a byte offset and turns it into a word index, so 0x18 becomes entry 6. The offset must be
// a multiple of 4 and lie inside the record, as the vector's index operator does not check it.
void PutFloat(std::vector<ScriptInitial>& record, uint32_t at, float f) { record[at / 4] = ScriptInitial::Float(f); }

// The bitmap: an opaque white square of the texture, centred.
std::vector<ScriptInitial> BitmapRecord() {
    // 0xec bytes make 59 words. They all start as zero, so a field not set below, such as the word
    // at 0x30 between pivot and size, stays zero.
    std::vector<ScriptInitial> record(kBitmapRecordBytes / 4, ScriptInitial::Word(0));
    // The third axis has no place in the square: it gets a fixed position of 0.5 and a size of 0,
    // which leaves the bitmap flat.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        PutFloat(record, 0x18 + 4 * axis, axis < 2 ? kDemoBitmapCentre[axis] : 0.5f);  // position
        PutFloat(record, 0x24 + 4 * axis, 0.5f);                                       // pivot
        PutFloat(record, 0x34 + 4 * axis, axis < 2 ? kDemoBitmapSide : 0.0f);          // size
    }
    record[0x4c / 4] = ScriptInitial::Word(0xFFFFFFFFu);  // colour
    record[0x54 / 4] = ScriptInitial::Word(0xFFFFFFFFu);  // selected colour
    record[0x58 / 4] = ScriptInitial::Word(0xFF808080u);  // disabled colour
    record[0x5c / 4] = ScriptInitial::Word(kDemoUnitObjectTextureId);
    return record;
}

}  // namespace

// Gives the same id that BitmapRecord writes at 0x5c.
uint32_t DemoBitmapTexture() { return kDemoUnitObjectTextureId; }

std::vector<ScriptTypeBuilder> DemoPictureValueTypes() {
    std::vector<ScriptTypeBuilder> types;
    // uibitmap: 27 GetTexture.
    types.push_back(PictureType(kDemoUiBitmapId, 504, "uibitmap", 47, {{27, I}}));
    // uimeter: 29 GetValue.
    types.push_back(PictureType(kDemoUiMeterId, 505, "uimeter", 53, {{29, F}}));
    // uislider: 32 SetValue(value), 33 GetValue.
    types.push_back(PictureType(kDemoUiSliderId, 506, "uislider", 59, {{33, F}}, {{32, {F}}}));
    return types;
}

void DemoMenu2Picture(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end) {
    *end = at + 12;
    screen.Dependency(kDemoUiBitmapId);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiBitmapId), at, ScriptInitial::Record(BitmapRecord())});
    screen.NativeMember(kDemoUiBitmapId, at);
}

std::string DemoMenu0Pictures(ScriptTypeBuilder& screen, uint16_t at, const std::string& coreN, uint16_t* end) {
    // Three 12-byte widgets come first, then three one-word texts. With `at` 100 the widgets lie
    // at 100, 112 and 124, the texts at 136, 140 and 144, and the next free offset is 148.
    const uint16_t bitmap = at, meter = at + 12, slider = at + 24;
    const uint16_t meterLine = at + 36, sliderLine = at + 40, bitmapLine = at + 44;
    *end = at + 48;
    for (uint32_t id : {kDemoUiBitmapId, kDemoUiMeterId, kDemoUiSliderId}) screen.Dependency(id);

    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiBitmapId), bitmap, ScriptInitial::Record(BitmapRecord())});
    // The meter: range 0-100 and a value of 150 that the range clamps.
    std::vector<ScriptInitial> meterRecord(kMeterRecordBytes / 4, ScriptInitial::Word(0));
    PutFloat(meterRecord, 0x60, 0.0f);
    PutFloat(meterRecord, 0x64, 100.0f);
    PutFloat(meterRecord, 0x68, 150.0f);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiMeterId), meter, ScriptInitial::Record(meterRecord)});
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiSliderId), slider, {}});
    for (auto [id, offset] : {std::pair{kDemoUiBitmapId, bitmap}, std::pair{kDemoUiMeterId, meter},
                              std::pair{kDemoUiSliderId, slider}})
        screen.NativeMember(id, offset);
    screen.Member(ScriptMember{ScriptSpec::Kind(S), meterLine, ScriptInitial::Text("demo: meter ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), sliderLine, ScriptInitial::Text("demo: slider ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(S), bitmapLine, ScriptInitial::Text("demo: bitmap ")});

    auto n = [](uint32_t v) { return std::to_string(v); };
    const std::string print = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
    // The frame offsets are fixed: floats are read from 16 and ints from 12, so `ask` must be
    // given the local that matches the print line after it.
    const std::string printFloatLine = "ldf.w 16\npushi 0\ncall entry:6" + coreN + "\n";
    const std::string printIntLine = "ldf.w 12\npushi 0\ncall entry:4" + coreN + "\n";
    // The address of the local that takes the result is pushed first, then the address of the
    // widget inside the screen's data, and the call comes last.
    auto ask = [&](uint32_t row, uint16_t member, uint32_t type, uint16_t local) {
        return "lda.f " + n(local) + "\nlda.s " + n(member) + "\ncallm entry:" + n(row) + "@" + n(type) + "\n";
    };
    // The float argument is pushed as its raw bits: 0x43160000 is 128 * (1 + 22/128) = 150.0.
    return "lds.w " + n(meterLine) + print + ask(29, meter, kDemoUiMeterId, 16) + printFloatLine +
           // SetValue(150.0) on the slider, which keeps it.
           "push 0x43160000\nlda.s " + n(slider) + "\ncallm entry:32@" + n(kDemoUiSliderId) + "\n" + "lds.w " +
           n(sliderLine) + print + ask(33, slider, kDemoUiSliderId, 16) + printFloatLine + "lds.w " + n(bitmapLine) +
           print + ask(27, bitmap, kDemoUiBitmapId, 12) + printIntLine;
}

}  // namespace datagen
