// A one-node terrain drawn by the submission job on OpenGL through its
// group's material: the strip shows its texture's colour, the rest of the
// view the clear colour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/material_writer.h"
#include "datagen/terrain_writer.h"
#include "datagen/texture_writer.h"
#include "platform/gfx/gl_gfx.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/pc_texture.h"
#include "render/backend/shader_lib_section.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

// The side in pixels of both the display mode and the render device. A quarter and three quarters
// of it, 16 and 48, are whole pixel columns, which lets the edge checks below be exact.
constexpr uint32_t kSize = 64;

// Hands the whole blob over in one piece at offset 0. skip starts out true, so a section that does
// not ask for the bytes is sent none.
void Load(ShaderLibSection& libs, uint32_t id, const datagen::Bytes& blob) {
    bool skip = true;
    const int32_t h = libs.StartResource(id, 0, static_cast<uint32_t>(blob.size()), &skip);
    if (!skip) libs.HandleResourceData(h, blob.data(), static_cast<uint32_t>(blob.size()), 0);
}

// The section's bytes with its fix-ups applied as the loader applies them.
PCMaterial* LoadMaterial(MaterialSection& section, ShaderLibSection& libs, const datagen::ResSectionSpec& s,
                         uint32_t id) {
    bool skip = true;
    const int32_t h = section.StartResource(id, 7, static_cast<uint32_t>(s.data.size()), &skip);
    section.HandleResourceData(h, s.data.data(), static_cast<uint32_t>(s.data.size()), 0);
    auto* data = static_cast<uint8_t*>(section.GetResourceDataPointer(h));
    // These fix-ups point inside the section itself: the word at patchOffset becomes the arena
    // offset of the byte at targetOffset, since four bytes hold an offset and not a full pointer.
    for (const auto& f : s.table0) {
        const uint32_t offset = ArenaOffsetOf(data + f.targetOffset);
        std::memcpy(data + f.patchOffset, &offset, 4);
    }
    // Here the place is counted in words, hence the factor 4. The word first holds a shader
    // library's id and is replaced by the arena offset of that library, or by 0 when the id is not
    // found, so the libraries have to be loaded before the material.
    for (const auto& f : s.table4) {
        uint32_t ref;
        std::memcpy(&ref, data + 4 * f.patchWord, 4);
        const int32_t lh = libs.FindResource(ref);
        const uint32_t offset = lh == -1 ? 0 : ArenaOffsetOf(libs.GetBaseResourcePointer(lh));
        std::memcpy(data + 4 * f.patchWord, &offset, 4);
    }
    // The end call follows both patch loops, so by then the section's data holds offsets where it
    // held ids and unpatched words.
    section.HandleResourceEnd(h, ResSectionRecord{});
    return static_cast<PCMaterial*>(section.GetBaseResourcePointer(h));
}

TEST(TerrainGl, AOneNodeTerrainDrawsItsTextureColour) {
    // The factory has to be in place before the manager is acquired. Without a manager it is
    // cleared again before the skip, so later tests in the process do not start on OpenGL.
    SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
    PCDeviceManager* manager = AcquireDeviceManager();
    if (!manager) {
        SetGfxSystemFactory(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    // The adapter's own mode list is replaced by a single 64 x 64 mode at 60 Hz, so the mode id in
    // the settings names a listed mode whatever display the machine has.
    a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = MakeFullscreenModeId(kSize, kSize, 60);
    ASSERT_TRUE(manager->CreateDevice(s));
    PCRenderDevice* device = CreateRenderDevice(nullptr, kSize, kSize, false);
    ASSERT_NE(device, nullptr);
    {
        // Both sections live in this inner scope, so they are destroyed before the device is
        // released below it.
        ShaderLibSection libs;
        MaterialSection materials;
        Load(libs, datagen::kDemoTerrainVertexLibraryId, datagen::BuildDemoTerrainVertexLibrary());
        Load(libs, datagen::kDemoPixelLibraryId, datagen::BuildDemoPixelLibrary());
        // The demo terrain's material: the texture's colour, unlit.
        const datagen::MaterialSpec spec = datagen::DemoTerrainMaterialSpec();
        PCMaterial* material = LoadMaterial(materials, libs, datagen::BuildMaterialSection(spec), spec.id);
        ASSERT_NE(material, nullptr);

        PCTexture* texture = device->CreateTexture();
        const datagen::Bytes texels = datagen::BuildSolidTexture(4, 4, datagen::kDemoTerrainColor);
        texture->ReceiveData(texels.data(), static_cast<uint32_t>(texels.size()), 0);
        texture->Resolve();

        // The middle half of the view, as the demo strip is made: at depth 1
        // in units of the view's half extent, scaled to depth 10.
        const datagen::TerrainSpec terrainSpec =
            datagen::DemoTerrainSpec(1, 2, -0.5f, 0.5f, -0.5f, 0.5f, 1.0f);
        const datagen::TerrainBlob blob = datagen::BuildTerrainBlob(terrainSpec);
        // The terrain is made with the blob's exact size and its data is then patched in place.
        // All patches must be written before Resolve.
        PCRenderTerrain* terrain = device->CreateTerrain(static_cast<uint32_t>(blob.data.size()));
        terrain->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = terrain->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        // Words 1 to 3 hold positions counted from the start of the blob. Each is read first and
        // then overwritten with the arena offset of the place it named.
        for (uint32_t word = 1; word <= 3; ++word) {
            uint32_t pos;
            std::memcpy(&pos, data + word * 4, 4);
            put(word * 4, ArenaOffsetOf(data + pos));
        }
        // The casts choose which base class the offset leads to. With several bases, a base's
        // address can differ from the object's own, and a reader of the table would then follow
        // the wrong one.
        put(blob.textureTablePos + 4, ArenaOffsetOf(static_cast<TextureMap*>(texture)));
        put(blob.materialTablePos + 4, ArenaOffsetOf(static_cast<IMaterial*>(material)));
        terrain->Resolve();
        ASSERT_TRUE(terrain->IsUsable()) << terrain->UnusableReason();

        ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
        RenderViewDesc view;
        view.fieldOfView = 1.0471976f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        view.clearMode = 3;
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(view.clearColor, clear, sizeof clear);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        // At depth 10 the view reaches 10 * tan(30 degrees), about 5.77, to each side. The strip's
        // x and y of -0.5 to 0.5 are scaled by that same number and its z of 1 by 10, so it covers
        // half the view's width: columns 16 to 47 of 64.
        const float half = std::tan(view.fieldOfView * 0.5f);
        Matrix4 world;
        world.m[0][0] = world.m[1][1] = half * 10.0f;
        world.m[2][2] = 10.0f;
        // Draw is given one entry for each terrain node; the entries start zeroed, so visible has
        // to be set for the node to count as seen.
        std::vector<TerrainNodeLights> inputs(terrain->GetNodeCount(), TerrainNodeLights{});
        for (TerrainNodeLights& in : inputs) in.visible = 1;
        terrain->Draw(nullptr, 0, &world, inputs.data(), false);
        device->EndScene();
        device->EndFrame();
        // The frame is drawn by a job, so it is flushed before the back buffer is read.
        device->FlushFrames();
        uint32_t w = 0, h = 0;
        uint8_t* pixels = device->CaptureBackBuffer(w, h);
        ASSERT_NE(pixels, nullptr) << manager->Device()->LastError();
        // Rows are w * 4 bytes apart with no padding, and blue comes first in memory, so bytes 2,
        // 1 and 0 are returned as red, green and blue.
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        EXPECT_EQ(at(w / 2, h / 2), (std::array<int, 3>{0, 255, 0})) << manager->Device()->LastError();
        // Its edges where the view puts them: x from a quarter to three quarters.
        for (uint32_t x : {w / 4, 3 * w / 4 - 1}) EXPECT_EQ(at(x, h / 2), (std::array<int, 3>{0, 255, 0})) << x;
        // Columns 15 and 48 are the first ones outside the strip. The clear colour arrives rounded
        // down: 0.25 * 255 = 63.75 gives 63, 0.5 gives 127 and 0.75 gives 191.
        for (uint32_t x : {w / 4 - 1, 3 * w / 4}) EXPECT_EQ(at(x, h / 2), (std::array<int, 3>{63, 127, 191})) << x;
        EXPECT_EQ(at(1, 1), (std::array<int, 3>{63, 127, 191}));
        EXPECT_EQ(at(w - 2, h - 2), (std::array<int, 3>{63, 127, 191}));
        // The captured pixels belong to the caller and go back through the device. Terrain and
        // texture are released next and the frames flushed once more, all while the device still
        // exists.
        device->FreeResourceData(pixels);
        terrain->Release();
        texture->Release();
        device->FlushFrames();
    }
    device->Release();
    while (GetDeviceManager()) GetDeviceManager()->Release();
    SetGfxSystemFactory(nullptr);
}

}  // namespace
