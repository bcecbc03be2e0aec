// A triangle from the static pool whose layout has positions only, drawn with
// library shaders that read a colour: the colour comes from the signature's
// defaults on stream 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datagen/material_writer.h"
#include "datagen/shader_lib_writer.h"
#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/vertex_layout.h"
#include "shaderasm/shader_asm.h"

namespace {

using namespace qel::gfx;
using qel::PCDeviceManager;

// Draws one triangle directly through the graphics device and state manager, without a render
// device or frame. A layout and a material signature are combined into a stream declaration, two
// shaders assembled from text pass position and colour through, and two pixels of the back buffer
// are compared with the signature's default. The vertex data holds no colour, so a match can only
// come from that default.
constexpr uint32_t kSize = 16;

// Assembles the source, wraps the tokens in a table with a single shader and hands the whole blob
// to a new library in one call. That shader is therefore variant 0 of the table. The caller
// releases the library. The check is an EXPECT because the fatal ASSERT forms work only in
// functions returning void.
qel::PCShaderLib* Library(bool pixel, const char* source) {
    const shaderasm::Result code = shaderasm::Assemble(source);
    EXPECT_EQ(code.error, "");
    const datagen::Bytes blob = datagen::BuildShaderLibrary(
        pixel ? 1 : 0, datagen::BuildShaderTable({{pixel ? 0x51u : 0x50u, 0, code.tokens}}, {0}));
    auto* lib = new qel::PCShaderLib(static_cast<uint32_t>(blob.size()));
    lib->ReceiveData(blob.data(), 0, static_cast<uint32_t>(blob.size()), true);
    return lib;
}

TEST(StreamDefaultsGl, ALayoutWithoutColourDrawsTheSignaturesDefaultColour) {
    qel::SetGfxSystemFactory([] { return CreateGlGfxSystem(); });
    PCDeviceManager* manager = qel::AcquireDeviceManager();
    if (!manager) {
        qel::SetGfxSystemFactory(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{qel::MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = qel::MakeFullscreenModeId(kSize, kSize, 60);
    ASSERT_TRUE(manager->CreateDevice(s));
    IGfxDevice* device = manager->Device();
    qel::PCStateManager* sm = manager->StateManager();
    {
        // The pool is declared before the declaration cache and the vertex buffer that take its
        // address, so it is destroyed after them, and the block ends before the manager is
        // released.
        qel::PCStaticPool pool(qel::PCStaticPool::kVertexBlockSize, qel::PCStaticPool::kIndexBlockSize, false);
        qel::PCStreamDeclCache decls(&pool);
        // Positions only, already in clip space, covering the target.
        const qel::VertexLayoutElement position{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0};
        qel::VertexLayout* layout = qel::BuildVertexLayout(&position, 1, 0);
        ASSERT_NE(layout, nullptr);
        // One oversized triangle: its long edge runs from (3, 1) to (-1, -3) and just touches the
        // corner (1, -1), so the whole -1 to 1 square is covered.
        const float vertices[] = {-1, 1, 0.5f, 3, 1, 0.5f, -1, -3, 0.5f};
        qel::PCStaticVertexBuffer buffer(&pool);
        ASSERT_TRUE(buffer.Init(vertices, 12, 3, nullptr));
        // The material's signature: a position and Color1 defaulting to (0.25, 0.5, 0.75, 1).
        datagen::MaterialSpec material;
        material.id = 1;
        material.slots[0] = datagen::MaterialSlotSpec{
            0, {datagen::SlotEntry(qel::kAttrPosition, 1), datagen::SlotEntry(qel::kAttrColor1, 7, {0.25f, 0.5f, 0.75f, 1})}};
        const datagen::ResSectionSpec record = datagen::BuildMaterialSection(material);
        // The pointer leads into the bytes of record, which must stay alive while the signature is
        // in use.
        const auto* signature =
            reinterpret_cast<const qel::MaterialSlotBlock*>(record.data.data() + record.table0[0].targetOffset);
        qel::PCStreamDecl* decl = decls.GetStreamDeclForSignature(layout, signature, 2, false, false);
        ASSERT_NE(decl, nullptr);

        qel::PCShaderLib* vs = Library(false, "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\n"
                                              "mov o0, v0\nmov o1, v1\n");
        qel::PCShaderLib* ps = Library(true, "ps_3_0\ndcl_color v0\nmov oC0, v0\n");
        sm->SetVertexShader(vs->Table()->GetVertexShaderVariant(0));
        sm->SetPixelShader(ps->Table()->GetPixelShaderVariant(0));
        decl->Apply(sm);
        sm->SetVertexBuffer(buffer.GetD3DBuffer(), 12);
        // Black differs from the default colour in all three channels, so a draw that left no
        // pixels would fail the checks below.
        device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitive(kPrimTriangleList, buffer.GetBaseVertex(), 1), kOk) << device->LastError();

        IGfxSurface* backBuffer = nullptr;
        IGfxSurface* readBack = nullptr;
        ASSERT_EQ(device->GetBackBuffer(&backBuffer), kOk);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, kFmtA8R8G8B8, kPoolSystemMem, &readBack), kOk);
        ASSERT_EQ(device->GetRenderTargetData(backBuffer, readBack), kOk);
        LockedRect r;
        ASSERT_EQ(readBack->LockRect(r, kLockReadOnly), kOk);
        // Column equals row, so this reads (0, 0) and (15, 15), opposite corners of the target.
        // Rows are stepped by pitch, which may be larger than 16 * 4 bytes.
        for (uint32_t y : {0u, kSize - 1}) {
            uint32_t pixel;
            std::memcpy(&pixel, static_cast<uint8_t*>(r.bits) + static_cast<size_t>(y) * r.pitch + 4 * y, 4);
            const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            // 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, so the tolerance of 1 accepts either
            // rounding.
            EXPECT_LE(std::abs(red - 64), 1) << std::hex << pixel;
            EXPECT_LE(std::abs(green - 128), 1) << std::hex << pixel;
            EXPECT_LE(std::abs(blue - 191), 1) << std::hex << pixel;
        }
        readBack->UnlockRect();
        readBack->Release();
        backBuffer->Release();
        // The shaders are unbound before their libraries are released, so the state manager is not
        // left with variants from them.
        sm->SetVertexShader(nullptr);
        sm->SetPixelShader(nullptr);
        vs->Release();
        ps->Release();
        qel::FreeVertexLayout(layout);
    }
    while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
    qel::SetGfxSystemFactory(nullptr);
}

}  // namespace
