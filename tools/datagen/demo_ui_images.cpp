#include "datagen/demo_ui_images.h"

#include "datagen/mesh_writer.h"
#include "datagen/texture_writer.h"
#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t B = qel::kKindBool;
constexpr const char* kUiPath = "game/script/ui/ui";
// Format index 3 of the render image header: A8R8G8B8.
constexpr uint32_t kRenderImageArgb = 3;

// A value type of `rows` native rows; `results` the rows answering a kind.
ScriptTypeBuilder ImageType(uint32_t id, uint16_t number, const char* name, uint32_t rows,
                            std::vector<std::pair<uint32_t, uint32_t>> results) {
    ScriptTypeBuilder b(id, 32, number);
    b.Name(name).PackagePath(kUiPath).ValueType().States({0}).DataSize(8);
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptFunctionSpec f;
        f.native = true;
        f.frameSize = 4;
        f.returnType = ScriptSpec::Kind(0);
        for (auto [r, kind] : results)
            if (r == row) f.returnType = ScriptSpec::Kind(kind);
        b.Function(f);
    }
    return b;
}

// Record sizes of the two types.
constexpr uint32_t kRenderImageRecordBytes = 0x30, kModelRecordBytes = 0x40;

}  // namespace

std::vector<uint8_t> BuildSolidRenderImage(uint32_t width, uint32_t height, uint32_t rgb) {
    Bytes texels;
    texels.reserve(static_cast<size_t>(width) * height * 4);
    for (uint32_t i = 0; i < width * height; ++i) {
        // Little-endian A8R8G8B8: blue, green, red, alpha.
        texels.push_back(static_cast<uint8_t>(rgb));
        texels.push_back(static_cast<uint8_t>(rgb >> 8));
        texels.push_back(static_cast<uint8_t>(rgb >> 16));
        texels.push_back(0xFF);
    }
    return BuildRenderImage(kRenderImageArgb, width, height, texels);
}

void AddDemoTitleImages(ArchiveWriter& archive, const std::string& languageFolder) {
    const std::string folder = languageFolder + "\\image\\";
    archive.AddFile(folder + kDemoTitleImage + ".raw", BuildSolidRenderImage(32, 24, kDemoTitleColor));
    archive.AddFile(folder + kDemoTitleWideImage + ".raw", BuildSolidRenderImage(64, 36, kDemoTitleWideColor));
}

std::vector<ScriptTypeBuilder> DemoImageValueTypes() {
    std::vector<ScriptTypeBuilder> types;
    // uirenderimage: 15 GetKeepAspect (22 AcquireImage takes nothing).
    types.push_back(ImageType(kDemoUiRenderImageId, 518, "uirenderimage", 32, {{15, B}}));
    // uimodel: 4 to 6 GetFitX, GetFitY, GetFitZ.
    types.push_back(ImageType(kDemoUiModelId, 519, "uimodel", 24, {{4, B}, {5, B}, {6, B}}));
    return types;
}

std::string DemoMenu2Images(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end) {
    const uint16_t image = at, model = at + 8;
    *end = at + 16;
    screen.Dependency(kDemoUiRenderImageId).Dependency(kDemoUiModelId);

    // The whole screen, centred (no anchor flags), opaque white; the 16:10
    // variant names a file the data folder does not hold.
    std::vector<ScriptInitial> picture(kRenderImageRecordBytes / 4, ScriptInitial::Word(0));
    for (uint32_t axis = 0; axis < 2; ++axis) picture[0x08 / 4 + axis] = ScriptInitial::Float(0.5f);
    picture[0x10 / 4] = ScriptInitial::Float(21.0f);
    picture[0x14 / 4] = ScriptInitial::Float(1.0f);
    picture[0x18 / 4] = ScriptInitial::Float(1.0f);
    picture[0x20 / 4] = ScriptInitial::Word(0xFFFFFFFFu);
    picture[0x24 / 4] = ScriptInitial::Text(kDemoTitleImage);
    picture[0x28 / 4] = ScriptInitial::Text(kDemoTitleWideImage);
    picture[0x2c / 4] = ScriptInitial::Text(kDemoTitleMissingImage);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiRenderImageId), image, ScriptInitial::Record(picture)});
    screen.NativeMember(kDemoUiRenderImageId, image);

    // The model in the perspective layer, fitted on every axis, turned a
    // little about y.
    std::vector<ScriptInitial> shape(kModelRecordBytes / 4, ScriptInitial::Word(0));
    shape[0] = ScriptInitial::Word(0x80);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        shape[0x14 / 4 + axis] = ScriptInitial::Float(0.5f);
        shape[0x20 / 4 + axis] = ScriptInitial::Float(0.25f);
    }
    shape[0x2c / 4 + 1] = ScriptInitial::Float(30.0f);
    shape[0x38 / 4] = ScriptInitial::Word(0x010101);
    shape[0x3c / 4] = ScriptInitial::Word(kDemoUnitObjectModelId);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiModelId), model, ScriptInitial::Record(shape)});
    screen.NativeMember(kDemoUiModelId, model);

    // AcquireImage.
    return "lda.s " + std::to_string(image) + "\ncallm entry:22@" + std::to_string(kDemoUiRenderImageId) + "\n";
}

}  // namespace datagen
