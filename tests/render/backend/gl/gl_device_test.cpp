/*
 * Draws through the OpenGL implementation of the graphics interface and checks the pixels that
 * come back. The fixture brings up a device manager with a 32 x 32 back buffer for each of its
 * tests; a test then clears, draws a triangle or strip, and calls Pixels, which copies the back
 * buffer into a system memory surface and from there into a vector. Shader tests assemble their
 * source into tokens first and draw in clip space. The last test creates its device straight from
 * the graphics system, without the manager. Where no OpenGL context can be made the tests skip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_state_manager.h"
#include "shaderasm/shader_asm.h"

namespace {

using namespace qel::gfx;
using qel::PCDeviceManager;

constexpr uint32_t kSize = 32;

// The order must match kFvfXyzRhw | kFvfDiffuse: four floats of position, then the packed colour.
// sizeof(Vertex), 20 bytes, is passed as the stride.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
};

class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory has to be in place before the manager is acquired, since the manager gets
        // its graphics system from it.
        qel::SetGfxSystemFactory([] { return CreateGlGfxSystem(); });
        manager = qel::AcquireDeviceManager();
        // A skip here prevents the test body from running, but GoogleTest still calls TearDown,
        // which therefore checks the surfaces for null.
        if (!manager) GTEST_SKIP() << "no OpenGL context on this machine";
        PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
        // Replaces the adapter's mode list by one 32 x 32 mode, so the mode ID put in the settings
        // is found whatever the machine's display offers.
        a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{qel::MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
        PCDeviceManager::Settings s;
        s.fullscreenModeId = qel::MakeFullscreenModeId(kSize, kSize, 60);
        ASSERT_TRUE(manager->CreateDevice(s));
        device = manager->Device();
        sm = manager->StateManager();
        ASSERT_EQ(device->GetBackBuffer(&backBuffer), kOk);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, kFmtA8R8G8B8, kPoolSystemMem, &readBack), kOk);
    }
    void TearDown() override {
        // The surfaces go before the manager that owns their device. The manager is then released
        // until none is left, so the next test starts with a new one.
        if (readBack) readBack->Release();
        if (backBuffer) backBuffer->Release();
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    // The back buffer as A8R8G8B8 words, row 0 first.
    std::vector<uint32_t> Pixels() {
        // Uses EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns the pixels.
        EXPECT_EQ(device->GetRenderTargetData(backBuffer, readBack), kOk);
        LockedRect r;
        EXPECT_EQ(readBack->LockRect(r, kLockReadOnly), kOk);
        std::vector<uint32_t> out(kSize * kSize);
        // Copies row by row because the locked pitch may be larger than the 128 bytes of a row.
        for (uint32_t y = 0; y < kSize; ++y)
            std::memcpy(&out[y * kSize], static_cast<uint8_t*>(r.bits) + static_cast<size_t>(y) * r.pitch, kSize * 4);
        readBack->UnlockRect();
        return out;
    }
    uint32_t At(const std::vector<uint32_t>& p, uint32_t x, uint32_t y) { return p[y * kSize + x]; }
    // A pre-transformed triangle covering the whole target in one colour.
    void DrawCovering(uint32_t color) {
        // The long edge runs along x + y = 63.5. The farthest pixel centre, (31, 31), sums to 62
        // and so lies inside, and one triangle covers the target without a seam.
        const Vertex v[3] = {{-0.5f, -0.5f, 0.5f, 1.0f, color},
                             {2.0f * kSize, -0.5f, 0.5f, 1.0f, color},
                             {-0.5f, 2.0f * kSize, 0.5f, 1.0f, color}};
        device->SetFVF(kFvfXyzRhw | kFvfDiffuse);
        ASSERT_EQ(device->DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(Vertex)), kOk);
    }
    std::vector<uint32_t> Tokens(const char* source) {
        const auto r = shaderasm::Assemble(source);
        // A failed assembly is recorded as a test failure, but the method still returns whatever
        // tokens there are.
        EXPECT_TRUE(r.error.empty()) << r.error;
        return r.tokens;
    }

    // The fixture holds one reference to the manager and owns the two surfaces; device and sm are
    // borrowed from the manager and are not released here.
    PCDeviceManager* manager = nullptr;
    IGfxDevice* device = nullptr;
    qel::PCStateManager* sm = nullptr;
    IGfxSurface* backBuffer = nullptr;
    IGfxSurface* readBack = nullptr;
};

TEST_F(GlDeviceTest, AD3DColorTriangleIsExact) {
    device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    DrawCovering(0x80FF4020u);
    const auto p = Pixels();
    // Counts all the wrong pixels but prints only the first ten, so a completely wrong picture
    // does not flood the log.
    int wrong = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            if (At(p, x, y) != 0x80FF4020u && wrong++ < 10) ADD_FAILURE() << x << "," << y << " " << std::hex << At(p, x, y);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GlDeviceTest, TheTopLeftOfATargetIsTheOrigin) {
    device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    // Pixels (0, 0) to (3, 1): centres on integer coordinates, edges half a pixel off.
    const Vertex v[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFF0000u},
                         {3.5f, -0.5f, 0.5f, 1.0f, 0xFFFF0000u},
                         {-0.5f, 1.5f, 0.5f, 1.0f, 0xFFFF0000u},
                         {3.5f, 1.5f, 0.5f, 1.0f, 0xFFFF0000u}};
    device->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    ASSERT_EQ(device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(Vertex)), kOk);
    const auto p = Pixels();
    // Draws the top-left 6 x 4 pixels as text, with '/' ending a row. A flipped or shifted
    // rectangle is then readable from the failure message.
    std::string picture;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x) picture += At(p, x, y) == 0xFFFF0000u ? 'R' : '.';
        picture += '/';
    }
    EXPECT_EQ(picture, "RRRR../RRRR../....../....../");
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 3, 1), 0xFFFF0000u);
    EXPECT_EQ(At(p, 4, 0), 0xFF000000u);
    EXPECT_EQ(At(p, 0, 2), 0xFF000000u);
    EXPECT_EQ(At(p, kSize - 1, kSize - 1), 0xFF000000u);
}

TEST_F(GlDeviceTest, AViewportPlacesTheDrawingFromTheTopLeft) {
    device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    // The viewport covers columns 8 to 15 and rows 4 to 11.
    Viewport v;
    v.x = 8;
    v.y = 4;
    v.width = 8;
    v.height = 8;
    device->SetViewport(v);
    device->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);  // clears only the viewport
    // Pre-transformed positions are given in target coordinates, not relative to the viewport. The
    // long edge runs along x + y = 27.5, so the far corner pixel (15, 11), sum 26, is covered.
    const Vertex tri[3] = {{7.5f, 3.5f, 0.5f, 1.0f, 0xFF00FF00u},
                           {8.0f + 2.0f * 8, 3.5f, 0.5f, 1.0f, 0xFF00FF00u},
                           {7.5f, 4.0f + 2.0f * 8, 0.5f, 1.0f, 0xFF00FF00u}};
    device->SetFVF(kFvfXyzRhw | kFvfDiffuse);
    ASSERT_EQ(device->DrawPrimitiveUP(kPrimTriangleList, 1, tri, sizeof(Vertex)), kOk);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 8, 4), 0xFF00FF00u);
    EXPECT_EQ(At(p, 15, 4), 0xFF00FF00u);
    EXPECT_EQ(At(p, 8, 11), 0xFF00FF00u);
    EXPECT_EQ(At(p, 15, 11), 0xFF00FF00u);
    EXPECT_EQ(At(p, 15, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 7, 4), 0xFF000000u);
    EXPECT_EQ(At(p, 8, 3), 0xFF000000u);
    // (16, 11) sums to 27 and lies inside the triangle, as does (8, 12); both stay black only
    // because the viewport cuts the drawing off.
    EXPECT_EQ(At(p, 16, 11), 0xFF000000u);
    EXPECT_EQ(At(p, 8, 12), 0xFF000000u);
}

// Hands position and colour on unchanged, so the vertices must already be in clip space.
constexpr const char* kPassVertex =
    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_color v1\n"
    "dcl_position o0\n"
    "dcl_color o1\n"
    "mov o0, v0\n"
    "mov o1, v1\n";

struct ClipVertex {
    float x, y, z, w;
    uint32_t color;
};

// ASSERT leaves only this function, so after a failed declaration the calling test goes on to its
// own checks.
void DrawClipCovering(IGfxDevice* device, uint32_t color) {
    // The offsets 0 and 16 follow ClipVertex: four floats, then the colour.
    const VertexElement decl[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0}, {0, 16, kDeclColor, 0, kUsageColor, 0}, kDeclEnd};
    IGfxVertexDeclaration* d = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(decl, &d), kOk);
    device->SetVertexDeclaration(d);
    // Clip space runs from -1 to 1. The long edge from (3, 1) to (-1, -3) passes exactly through
    // the corner (1, -1), so the whole target is covered.
    const ClipVertex v[3] = {{-1.0f, 1.0f, 0.5f, 1.0f, color}, {3.0f, 1.0f, 0.5f, 1.0f, color}, {-1.0f, -3.0f, 0.5f, 1.0f, color}};
    EXPECT_EQ(device->DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(ClipVertex)), kOk) << device->LastError();
    d->Release();
}

TEST_F(GlDeviceTest, AnAssembledVertexAndPixelShaderPairLinks) {
    const auto vs = Tokens(kPassVertex);
    // The vertex shader writes colour to o1 and this one reads it from v0: the two are joined by
    // the declared usage, not by the register number.
    const auto ps = Tokens("ps_3_0\ndcl_color v0\nmov oC0, v0\n");
    IGfxVertexShader* v = nullptr;
    IGfxPixelShader* f = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &v), kOk) << device->LastError();
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &f), kOk) << device->LastError();
    device->SetVertexShader(v);
    device->SetPixelShader(f);
    device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    DrawClipCovering(device, 0xFF20C040u);
    const auto p = Pixels();
    // Opposite corners show that the triangle reached the whole target and that the colour came
    // through both shaders unchanged.
    EXPECT_EQ(At(p, 0, 0), 0xFF20C040u);
    EXPECT_EQ(At(p, kSize - 1, kSize - 1), 0xFF20C040u);
    // The shaders are unbound before their references are dropped.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    v->Release();
    f->Release();
}

TEST_F(GlDeviceTest, AnInputDeclaredWithUsageZeroFailsToLinkWithTheLinkersText) {
    const auto vs = Tokens(kPassVertex);
    // What the assembler library alone writes: the colour input declared with usage 0.
    auto ps = Tokens("ps_3_0\ndcl_color v0\nmov oC0, v0\n");
    // Starts at 1 to pass over the version token and stops where i + 2 would leave the vector. A
    // declaration is the instruction, then its usage token, then its register; opcode 0x1F with
    // register type 1 picks the declared inputs, and the middle token is overwritten.
    for (size_t i = 1; i + 2 < ps.size(); ++i)
        if ((ps[i] & 0xFFFF) == 0x1F && ((ps[i + 2] >> 28) & 7) == 1) ps[i + 1] = 0x80000000u;
    IGfxVertexShader* v = nullptr;
    IGfxPixelShader* f = nullptr;
    // Each shader is valid alone, so creation succeeds; the mismatch appears only when the draw
    // links the pair.
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &v), kOk);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &f), kOk);
    device->SetVertexShader(v);
    device->SetPixelShader(f);
    // Zeroed vertices are enough, since the draw has to fail whatever the geometry.
    const ClipVertex tri[3] = {};
    IGfxVertexDeclaration* d = nullptr;
    const VertexElement decl[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0}, {0, 16, kDeclColor, 0, kUsageColor, 0}, kDeclEnd};
    ASSERT_EQ(device->CreateVertexDeclaration(decl, &d), kOk);
    device->SetVertexDeclaration(d);
    EXPECT_EQ(device->DrawPrimitiveUP(kPrimTriangleList, 1, tri, sizeof(ClipVertex)), kErrCreateFailed);
    EXPECT_FALSE(device->LastError().empty());
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    d->Release();
    v->Release();
    f->Release();

    // A valid ps_3_0 version token and end token enclose a token that is no instruction, so the
    // failure comes at creation, and the output pointer must stay null.
    const uint32_t garbage[] = {0xFFFF0300u, 0x12345678u, 0x0000FFFFu};
    IGfxPixelShader* bad = nullptr;
    EXPECT_EQ(device->CreatePixelShader(garbage, &bad), kErrCreateFailed);
    EXPECT_EQ(bad, nullptr);
    EXPECT_FALSE(device->LastError().empty());
}

TEST_F(GlDeviceTest, ABooleanBranchSelectsItsConstant) {
    const auto vs = Tokens(kPassVertex);
    const auto ps = Tokens(
        "ps_3_0\n"
        "dcl_color v0\n"
        "if b0\n"
        "mov oC0, c5\n"
        "else\n"
        "mov oC0, c6\n"
        "endif\n");
    IGfxVertexShader* v = nullptr;
    IGfxPixelShader* f = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &v), kOk) << device->LastError();
    ASSERT_EQ(device->CreatePixelShader(ps.data(), &f), kOk) << device->LastError();
    device->SetVertexShader(v);
    device->SetPixelShader(f);
    // c5 is green and c6 is blue, while the vertices are white, so the pixel tells which branch
    // ran.
    const float c5[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float c6[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device->SetPixelShaderConstantF(5, c5, 1);
    device->SetPixelShaderConstantF(6, c6, 1);
    // Both values go through the same bound pair, so the second draw also shows that a changed
    // boolean reaches a program already in use.
    for (int b : {1, 0}) {
        const int32_t value = b;
        device->SetPixelShaderConstantB(0, &value, 1);
        device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        DrawClipCovering(device, 0xFFFFFFFFu);
        EXPECT_EQ(At(Pixels(), 7, 9), b ? 0xFF00FF00u : 0xFF0000FFu) << b;
    }
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    v->Release();
    f->Release();
}

// The cast keeps the low eight bits after the shift: Channel(0xFF604020, 16) is 0x60.
uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>(c >> shift); }

TEST_F(GlDeviceTest, BlendModesOverAKnownBackground) {
    const uint32_t background = 0xFF604020u;
    const uint32_t source = 0x80C08040u;  // alpha 128
    // Expected colour per mode, channel by channel, from the mode's factors.
    auto expect = [&](int mode, int shift) -> int {
        // Works on values from 0 to 1. Mode 2 on red: 192 * 128/255 + 96 * 127/255 = 144.2, which
        // rounds to 144.
        const double s = Channel(source, shift) / 255.0, d = Channel(background, shift) / 255.0, a = 128.0 / 255.0;
        double r = 0;
        switch (mode) {
            case 0: case 1: r = s; break;
            case 2: case 3: case 4: r = s * a + d * (1 - a); break;
            case 5: r = s * a + d; break;
            case 6: r = d - s * a; break;
            case 7: r = s * d + d * a; break;
            case 8: r = s * (128 / 255.0) + d * (128 / 255.0); break;
            case 9: r = s + d * (1 - a); break;
        }
        // The clamp matters for mode 6 on blue: 32 - 64 * 128/255 is slightly below zero and must
        // give 0.
        r = std::min(1.0, std::max(0.0, r));
        return static_cast<int>(r * 255.0 + 0.5);
    };
    for (int mode = 0; mode <= 9; ++mode) {
        device->Clear(kClearTarget, background, 1.0f, 0);
        sm->SetBlendMode(mode, 0);
        sm->SetAlphaTest(0);
        DrawCovering(source);
        const uint32_t got = At(Pixels(), 5, 5);
        // Compares the colour channels only, with one step of tolerance for the device's rounding;
        // the stored alpha is not checked.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(got, shift), expect(mode, shift), 1) << "mode " << mode << " shift " << shift;
    }
}

TEST_F(GlDeviceTest, AStateManagerShaderThatCannotBeMadeFailsTheDevice) {
    // A 16-byte header, then three tokens stored low byte first: the same unusable program as the
    // garbage array above. The 28 equals the length of the whole entry.
    const uint8_t entry[] = {1, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x00, 0x03, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0, 0};
    qel::PCPixelShader shader(entry, sizeof entry, true);
    sm->SetPixelShader(&shader);
    EXPECT_EQ(shader.DeviceShader(), nullptr);
    // The failed creation must not stay inside the shader object: the state manager passes it on,
    // and the device manager's state changes.
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotResettable);
}

TEST(GlDeviceScenes, BracketsNestOnceAndTheFaultRefusesTheFirstBeginnings) {
    // The argument 1 makes the first BeginScene fail and lets the second through.
    std::unique_ptr<IGfxSystem> system = CreateGlGfxSystem(1);
    if (!system) GTEST_SKIP() << "no OpenGL context on this machine";
    PresentParameters p;
    p.backBufferWidth = kSize;
    p.backBufferHeight = kSize;
    p.backBufferFormat = kFmtA8R8G8B8;
    IGfxDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, kDeviceHardware, nullptr, 0, p, &device), kOk);
    EXPECT_EQ(device->BeginScene(), kErrInvalidCall) << "refused by the fault";
    // The refused BeginScene opened nothing, so there is no scene to end.
    EXPECT_EQ(device->EndScene(), kErrInvalidCall);
    EXPECT_EQ(device->BeginScene(), kOk);
    EXPECT_EQ(device->BeginScene(), kErrInvalidCall) << "already open";
    EXPECT_EQ(device->EndScene(), kOk);
    EXPECT_EQ(device->Present(), kOk);
    // The device goes before its system, which the unique_ptr destroys when the test returns.
    device->Release();
}

}  // namespace
