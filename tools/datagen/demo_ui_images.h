// The picture and model value types of the UI package that the demo's main
// menu screen (menu2) holds ("uirenderimage", "uimodel" of
// "game/script/ui/ui"), the two pictures of the data folder its render image
// names, and its members of them: a render image over the whole screen,
// centred, behind the screen's other widgets, naming the 4:3 picture, the
// 16:9 one and a 16:10 one the data folder lacks, and a model of the unit
// object's render model (the one model the front end has loaded). Its open
// event acquires the picture (the "UILOG" channel names the one taken:
// "Render image demo_title_w acquired" on a display wider than 4:3).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/archive_writer.h"
#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoUiRenderImageId = 12180;
constexpr uint32_t kDemoUiModelId = 12181;

// The pictures: the names the render image gives, and their one colour each
// (0xRRGGBB).
inline constexpr const char* kDemoTitleImage = "demo_title";
inline constexpr const char* kDemoTitleWideImage = "demo_title_w";
inline constexpr const char* kDemoTitleMissingImage = "demo_title_t";
constexpr uint32_t kDemoTitleColor = 0xC82828;
constexpr uint32_t kDemoTitleWideColor = 0x28C878;

// A one-level A8R8G8B8 render image of that size and colour, as the data
// folder's "image\<name>.raw" files hold them.
std::vector<uint8_t> BuildSolidRenderImage(uint32_t width, uint32_t height, uint32_t rgb);
// Adds the two pictures under the language folder.
void AddDemoTitleImages(ArchiveWriter& archive, const std::string& languageFolder);

// The value types, with the rows the demo's scripts call.
std::vector<ScriptTypeBuilder> DemoImageValueTypes();

// Adds menu2's render image and model from data offset `at` on (`*end`
// takes the first offset after them) and returns the open-event code that
// acquires the picture.
std::string DemoMenu2Images(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end);

}  // namespace datagen
