// A text block drawn by the render device on OpenGL in the flat UI view: the
// demo font's texture shows its dots in the glyph colour inside the glyph
// cells, and everything else keeps the clear colour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen/font_writer.h"
#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"
#include "ui/text/screen_text.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

constexpr uint32_t kWidth = 320, kHeight = 240;
const PCTexture* g_fontTexture = nullptr;

TEST(TextGl, AGlyphCellShowsTheFontsDotsInTheTextColourAndNothingElse) {
    SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
    PCDeviceManager* manager = AcquireDeviceManager();
    if (!manager) {
        SetGfxSystemFactory(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    a.resolutions = {{static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight),
                      {{MakeFullscreenModeId(kWidth, kHeight, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = MakeFullscreenModeId(kWidth, kHeight, 60);
    ASSERT_TRUE(manager->CreateDevice(s));
    PCRenderDevice* device = CreateRenderDevice(nullptr, kWidth, kHeight, false);
    ASSERT_NE(device, nullptr);
    {
        PCTexture* texture = device->CreateTexture();
        const datagen::Bytes texels = datagen::BuildDemoFontTexture();
        texture->ReceiveData(texels.data(), static_cast<uint32_t>(texels.size()), 0);
        texture->Resolve();
        g_fontTexture = texture;
        FONT_SetTextureLookup([](uint32_t) -> const PCTexture* { return g_fontTexture; });
        const InstalledTestFont font(datagen::DemoFontSpec(1));
        ASSERT_NE(TextRenderer::Main(), nullptr);

        ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
        UI_SetScreenAspect(false);
        RenderViewDesc view = GetWidgetTree().views[1];
        view.clearMode = 3;
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(view.clearColor, clear, sizeof clear);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        UIRect rect;
        rect.min = Vector4(-5.0f, -4.0f, 20.01f, 0.0f);
        rect.max = Vector4(5.0f, 4.0f, 20.01f, 0.0f);
        ScreenText_SetColor(0xFFFF8000u);
        TextRenderer::Main()->AddText("HI", rect, 0, false);  // stretched to the rectangle
        DrawTextBlocks();
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        uint32_t w = 0, h = 0;
        uint8_t* pixels = device->CaptureBackBuffer(w, h);
        ASSERT_NE(pixels, nullptr) << manager->Device()->LastError();
        if (const char* dump = std::getenv("VEMRA_TEXT_GL_DUMP")) {
            FILE* f = std::fopen(dump, "wb");
            std::fprintf(f, "P6 %u %u 255\n", w, h);
            for (uint32_t i = 0; i < w * h; ++i) {
                const uint8_t rgb[3] = {pixels[i * 4 + 2], pixels[i * 4 + 1], pixels[i * 4]};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        // The stretch: two glyphs of advance 10 across 10 units, 17 high
        // across 8: cells 5.5 wide, 16 x 8 / 17 high, hanging from the top.
        const float sx = 10.0f / 20.0f, sy = 8.0f / 17.0f;
        const float cellW = 11.0f * sx, cellH = 16.0f * sy;
        const std::array<int, 3> clearColour{63, 127, 191}, orange{255, 128, 0};
        int dots = 0, blanks = 0;
        for (uint32_t py = 0; py < h; ++py) {
            for (uint32_t px = 0; px < w; ++px) {
                const float x = (static_cast<float>(px) + 0.5f - w * 0.5f) / (w * 0.5f) * 13.333334f;
                const float y = (h * 0.5f - (static_cast<float>(py) + 0.5f)) / (h * 0.5f) * 10.0f;
                // The cells overlap by what a glyph is wider than its
                // advance: pixels in both are not judged.
                int glyph = -1, cells = 0;
                float x0 = 0.0f;
                for (int g = 0; g < 2; ++g) {
                    const float left = rect.min.x + g * 10.0f * sx;
                    if (x >= left && x < left + cellW && y <= rect.max.y && y > rect.max.y - cellH) {
                        glyph = g;
                        x0 = left;
                        ++cells;
                    }
                }
                if (cells > 1) continue;
                if (glyph < 0) {
                    // Beside both cells, clear of their edges.
                    const bool nearCell = x > rect.min.x - 0.2f && x < rect.min.x + 10.0f * sx + cellW + 0.2f &&
                                          y < rect.max.y + 0.2f && y > rect.max.y - cellH - 0.2f;
                    if (!nearCell) {
                        ASSERT_EQ(at(px, py), clearColour) << px << " " << py;
                        ++blanks;
                    }
                    continue;
                }
                // The texel the pixel samples (10 texel steps across the
                // cell's width, 15 down its height) and its neighbours under
                // the filter: only pixels whose four agree are judged.
                const float tx = (x - x0) / cellW * 10.0f, ty = (rect.max.y - y) / cellH * 15.0f;
                const uint32_t code = glyph == 0 ? 'H' : 'I';
                const auto dot = [&](float u, float v) {
                    return datagen::DemoFontDot(code, static_cast<int32_t>(std::floor(u)),
                                                static_cast<int32_t>(std::floor(v)));
                };
                const bool d = dot(tx, ty);
                if (dot(tx - 0.6f, ty - 0.6f) != d || dot(tx + 0.6f, ty - 0.6f) != d ||
                    dot(tx - 0.6f, ty + 0.6f) != d || dot(tx + 0.6f, ty + 0.6f) != d)
                    continue;
                if (d) {
                    EXPECT_EQ(at(px, py), orange) << px << " " << py;
                    ++dots;
                } else {
                    EXPECT_EQ(at(px, py), clearColour) << px << " " << py;
                }
            }
        }
        EXPECT_GT(dots, 100);
        EXPECT_GT(blanks, 1000);
        device->FreeResourceData(pixels);
        texture->Release();
        FONT_SetTextureLookup(nullptr);
    }
    device->Release();
    while (GetDeviceManager()) GetDeviceManager()->Release();
    SetGfxSystemFactory(nullptr);
}

}  // namespace
