/*
 * Drives the state manager over a null graphics system and checks the device calls that system
 * logs as text lines. The fixture creates a device, fetches its state manager and empties the log;
 * a test then sets state and looks for lines, either with Find and Count over the log so far or
 * with Calls, which hands the log over and empties it. Since the manager keeps a cache of what it
 * sent, several tests repeat a setting and expect silence. The Irradiance tests at the end are
 * plain arithmetic and use no device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "null_system_fixture.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_texture.h"

namespace {

using qel::PCDeviceManager;
using qel::PCStateManager;
using namespace qel::gfx;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

class StateManagerTest : public NullSystemTest {
protected:
    // The log is cleared last, so the calls made by device creation do not count in a test.
    void SetUp() override {
        Use({DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
        sm = manager->StateManager();
        ASSERT_NE(sm, nullptr);
        system_->Log().Clear();
    }
    // Releases the device and makes it again.
    void Recreate() {
        // A failed ASSERT leaves only this helper, not the test that called it. sm is not fetched
        // again here.
        manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
        ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    }
    // Returns the lines logged since the log was last cleared. Find and Count see nothing older
    // afterwards, so a bare Calls() serves to drop lines that a test does not want to match.
    std::vector<std::string> Calls() {
        auto lines = Log();
        system_->Log().Clear();
        return lines;
    }
    PCStateManager* sm = nullptr;
};

// SetUp cleared the log of the first creation, so the device is made a second time to see its
// calls.
TEST_F(StateManagerTest, DeviceCreationPutsThePipelineIntoAKnownState) {
    manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
    system_->Log().Clear();
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    // Each line is the Direct3D 9 call with its numeric arguments: "SetSamplerState 0 1 3" sets
    // address U (1) of sampler 0 to clamp (3). Samplers 257 to 260 are the vertex texture
    // samplers.
    for (const char* line : {"SetSamplerState 0 1 3", "SetSamplerState 260 3 3", "SetTexture 259 0", "SetFVF 2",
                             "SetRenderState 137 0", "SetRenderState 174 0", "SetRenderState 52 0", "SetRenderState 35 3",
                             "SetTextureStageState 0 2 2", "SetTextureStageState 0 3 0", "SetTextureStageState 4 1 1",
                             "SetTextureStageState 4 4 1", "SetPixelShader 0"})
        EXPECT_GE(Find(line), 0) << line;
    // Filter slots 16 and up belong to the vertex samplers: 257 has slot 16, so 260 has slot 19.
    EXPECT_EQ(sm->CacheWord(PCStateManager::kCacheFilter + 19), 512u);
    EXPECT_EQ(sm->CacheWord(PCStateManager::kCachePreset), 10u);
    // Render state 27 is alpha blending, whose real values are 0 and 1. All ones matches neither,
    // so the first blend mode is sent whatever it asks for.
    EXPECT_EQ(sm->CacheWord(PCStateManager::kCacheRenderState + 27), 0xFFFFFFFFu);
    EXPECT_EQ(sm->FogColor(), 0xFF000000u);
}

TEST_F(StateManagerTest, ARenderStateReachesTheDeviceOnceAndAgainAfterAReset) {
    sm->SetRenderState(kRsZFunc, kCmpLess);
    sm->SetRenderState(kRsZFunc, kCmpLess);
    EXPECT_EQ(Count("SetRenderState 23 2"), 1);
    // A new device starts from its own defaults, so the cached value must not suppress the next
    // call. The log is not cleared in between, hence a total of 2.
    Recreate();
    sm->SetRenderState(kRsZFunc, kCmpLess);
    EXPECT_EQ(Count("SetRenderState 23 2"), 2);
    sm->SetRenderState(kRsZFunc, 0xFFFFFFFFu);  // -1 always goes through
    sm->SetRenderState(kRsZFunc, 0xFFFFFFFFu);
    EXPECT_EQ(Count("SetRenderState 23 4294967295"), 2);
}

TEST_F(StateManagerTest, MatrixUploadsWriteOnlyWhatChanged) {
    float world[16] = {};
    // A diagonal of 2 makes the first row 2 0 0 0, which is recognisable in the log after the
    // register number.
    world[0] = world[5] = world[10] = world[15] = 2.0f;
    sm->UploadMatrices();  // after creation everything is dirty
    Calls();
    sm->SetWorldMatrix(world, 0.0f);
    sm->UploadMatrices();
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    // rfind(text, 0) == 0 is a prefix test: the register and the first row are checked, the rest
    // of the line is not.
    EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF 0 2 0 0 0", 0), 0u);
    EXPECT_EQ(calls[1].rfind("SetVertexShaderConstantF 4 2 0 0 0", 0), 0u);
    float view[16] = {};
    view[0] = view[5] = view[10] = view[15] = 1.0f;
    // Element 12 starts the last row, where the translation lies when vectors are rows.
    view[12] = 5.0f;
    sm->SetViewMatrix(view);
    sm->UploadMatrices();
    calls = Calls();
    // A new view alone causes four writes, against two for a new world matrix; registers 8 and 12
    // come first.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("SetVertexShaderConstantF 8 ", 0), 0u);
    EXPECT_EQ(calls[1].rfind("SetVertexShaderConstantF 12 ", 0), 0u);
    sm->UploadMatrices();
    EXPECT_TRUE(Calls().empty());
}

// The second argument of SetWorldMatrix is an offset along view-space z, applied between view and
// projection. The call returns true when that offset goes from 0 to 2 and false when it stays 0.
TEST_F(StateManagerTest, DepthScaleOffsetsBetweenViewAndProjection) {
    float identity[16] = {};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    float proj[16] = {};
    proj[0] = proj[5] = 1.0f;
    proj[10] = 0.5f;
    proj[11] = 1.0f;
    proj[14] = -0.25f;
    sm->SetViewMatrix(identity);
    sm->SetProjectionMatrix(proj);
    EXPECT_FALSE(sm->SetWorldMatrix(identity, 0.0f));
    sm->UploadMatrices();
    // memcmp compares bits, so with an identity view the product must equal the projection
    // exactly; even -0.0 in place of 0.0 would fail.
    EXPECT_EQ(std::memcmp(sm->ViewProjection(), proj, sizeof proj), 0);
    EXPECT_TRUE(sm->SetWorldMatrix(identity, 2.0f));
    sm->UploadMatrices();
    // T(0, 0, 2) x P adds 2 x row 2 of P to row 3.
    EXPECT_FLOAT_EQ(sm->ViewProjection()[14], -0.25f + 2.0f * 0.5f);
    // Row 2 of P ends in 1 and row 3 in 0, so the last element becomes 0 + 2 x 1.
    EXPECT_FLOAT_EQ(sm->ViewProjection()[15], 2.0f);
}

// The log line holds the first register and then one value per register. Going from 0100 to 1010
// changes bits 1, 2 and 3, so registers 1 to 3 are sent as 1 0 1; bit 0 is left out.
TEST_F(StateManagerTest, BoolMaskSendsOnlyTheChangedSpan) {
    sm->SetPixelShaderBoolMask(0b0100);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetPixelShaderConstantB 2 1"});
    sm->SetPixelShaderBoolMask(0b1010);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetPixelShaderConstantB 1 1 0 1"});
    sm->SetPixelShaderBoolMask(0b1010);
    EXPECT_TRUE(Calls().empty());
}

// The level is the smaller of request and setting, with 256 against 256 ending at 18. A request of
// 5 gives 0 although it lies below the limit of 18: it is not rounded to a neighbouring level.
TEST_F(StateManagerTest, FilterIsLimitedByTheDeviceSetting) {
    struct Case {
        int32_t setting, request;
        uint32_t level;
    } cases[] = {{2, 18, 2}, {18, 6, 6}, {6, 256, 6}, {256, 256, 18}, {256, 4, 4}, {18, 5, 0}, {18, 0, 0}};
    for (const Case& c : cases) {
        // The limit is read at each SetFilter, so changing the setting takes effect without a new
        // device.
        manager->CurrentSettings().bestTextureFilter = c.setting;
        sm->SetFilter(3, c.request);
        EXPECT_EQ(sm->CacheWord(PCStateManager::kCacheFilter + 3), c.level) << c.setting << " " << c.request;
    }
    manager->CurrentSettings().bestTextureFilter = 18;
    Calls();
    sm->SetFilter(257, 10);
    EXPECT_EQ(sm->CacheWord(PCStateManager::kCacheFilter + 16), 10u);
    // Level 10 on a vertex sampler: linear magnification (5), anisotropic minification (6), linear
    // mips (7) and a maximum anisotropy (10) of 8.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSamplerState 257 5 2", "SetSamplerState 257 6 3", "SetSamplerState 257 7 2",
                                                 "SetSamplerState 257 10 8"}));
    sm->SetFilter(257, 10);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(StateManagerTest, TexturesBindWithTheirFilterBiasAndAddressBits) {
    // Filter level 2; two levels, so the global bias of 0.5 applies.
    qel::PCDeviceTexture::SetGlobalLodBias(0.5f);
    qel::PCTexture tex(new qel::PCDeviceTexture(4, 4, kFmtA8R8G8B8, 2, qel::kTextureManaged, 2), 0);
    IGfxTexture* t = tex.GetD3DTexture();
    ASSERT_NE(t, nullptr);
    Calls();
    sm->SetTexture(1, &tex, 18, 0.25f);
    const auto calls = Calls();
    EXPECT_EQ(calls.front(), "SetTexture 1 " + std::to_string(t->Serial()));
    // Sampler state 8 is the mip bias. SetSamplerState takes an integer, so the float travels as
    // its bit pattern: 0.5 global + 0.25 from the call = 0.75.
    EXPECT_EQ(calls.back(), "SetSamplerState 1 8 " + std::to_string(std::bit_cast<uint32_t>(0.75f)));
    sm->SetTexture(1, &tex, 18, 0.25f);
    EXPECT_TRUE(Calls().empty());
    // A set bit means wrap (1), a clear one clamp (3): bits 0 and 1 cover U and V, and bit 2 is
    // clear for W.
    sm->SetAddress(1, 0b011);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetSamplerState 1 1 1", "SetSamplerState 1 2 1", "SetSamplerState 1 3 3"}));
    // Unbinding sends only the null texture; filter and bias are left as they are.
    sm->SetTexture(1, nullptr, 18, 0.0f);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetTexture 1 0"});
    // The global bias is static and outlives the fixture, so it has to go back to 0 for later
    // tests.
    qel::PCDeviceTexture::SetGlobalLodBias(0.0f);
}

TEST_F(StateManagerTest, BlendModesFollowTheTable) {
    sm->SetFogColor(0xFF112233u);
    sm->SetBlendMode(5, 0);
    // Mode 5 adds source colour times source alpha to the target (19 = 5, 20 = 2). Its fog colour
    // (34) is black, because any other colour would be added to the picture by fogged surfaces.
    for (const char* line : {"SetRenderState 27 1", "SetRenderState 206 0", "SetRenderState 171 1", "SetRenderState 19 5",
                             "SetRenderState 20 2", "SetRenderState 34 0", "SetRenderState 15 1", "SetRenderState 24 1"})
        EXPECT_GE(Find(line), 0) << line;
    Calls();
    sm->SetBlendMode(6, 0);
    // Blend operation 3 is reverse subtract: the source is taken away from the target.
    EXPECT_GE(Find("SetRenderState 171 3"), 0);
    sm->SetBlendMode(8, 0);
    // 2155905152 is 0x80808080, a half in each channel, used through source factor 14, the
    // constant blend factor.
    EXPECT_GE(Find("SetRenderState 193 2155905152"), 0);
    EXPECT_GE(Find("SetRenderState 19 14"), 0);
    sm->SetBlendMode(2, 0);
    // Mode 2 brings back the fog colour set at the top, which the black fog of mode 5 must not
    // have overwritten.
    EXPECT_GE(Find("SetRenderState 34 " + std::to_string(0xFF112233u)), 0);
    Calls();
    // Mode 0 switches off blending and the alpha test, so the reference of 100 has no effect.
    sm->SetBlendMode(0, 100);
    EXPECT_GE(Find("SetRenderState 27 0"), 0);
    EXPECT_GE(Find("SetRenderState 15 0"), 0);
}

TEST_F(StateManagerTest, AlphaTestOfMode1FollowsTheReference) {
    sm->SetBlendMode(1, 40);
    EXPECT_GE(Find("SetRenderState 24 40"), 0);
    // The reference goes to the pixel shader as a fraction too: 40 / 255 = 0.156862751 in constant
    // 2.
    EXPECT_GE(Find("SetPixelShaderConstantF 2 0.156862751 0 0 0"), 0);
    Calls();
    sm->SetBlendMode(1, 80);
    EXPECT_GE(Find("SetRenderState 24 80"), 0);
    Calls();
    sm->SetBlendMode(1, 80);
    EXPECT_TRUE(Calls().empty());
    // The reference is clamped to 8 bits, not cut: 300 gives 255, where masking would give 44.
    sm->SetAlphaTest(300);
    EXPECT_GE(Find("SetRenderState 24 255"), 0);
}

TEST_F(StateManagerTest, CullPresetsSwapForMirroredViews) {
    sm->SetCullPreset(1);
    EXPECT_GE(Find("SetRenderState 22 3"), 0);
    // Mirroring reverses the winding of triangles, so preset 1 turns from counter-clockwise (3)
    // into clockwise (2). The second call names the same preset and must still reach the device.
    // The flag is static and is put back below.
    PCStateManager::SetCullMirrored(true);
    sm->SetCullPreset(1);
    EXPECT_GE(Find("SetRenderState 22 2"), 0);
    EXPECT_EQ(PCStateManager::CullPresetMode(2), kCullCCW);
    PCStateManager::SetCullMirrored(false);
    EXPECT_EQ(PCStateManager::CullPresetMode(0), kCullNone);
}

TEST_F(StateManagerTest, DepthStateTurnsTheTestOffOnlyForAlwaysWithoutWrites) {
    // Direct3D 9 writes no depth while the depth test (state 7) is off. "Always" with writes
    // therefore needs the test on; only without writes can it be dropped.
    sm->SetDepthState(kCmpAlways, false);
    EXPECT_GE(Find("SetRenderState 7 0"), 0);
    sm->SetDepthState(kCmpAlways, true);
    EXPECT_GE(Find("SetRenderState 7 1"), 0);
    EXPECT_GE(Find("SetRenderState 14 1"), 0);
}

TEST_F(StateManagerTest, PresetsAreRecordedOnceThenApplied) {
    sm->SetTextureStagePreset(8);
    EXPECT_EQ(Count("BeginStateBlock"), 1);
    EXPECT_GE(Find("SetTextureStageState 2 1 1"), 0);  // stage 2 disabled
    EXPECT_GE(Find("SetTextureStageState 2 4 1"), 0);
    sm->SetTextureStagePreset(0);
    // Preset 8 already has its block, so it is applied but not recorded: two recordings (8 and 0)
    // and three applies (8, 0, 8).
    sm->SetTextureStagePreset(8);
    EXPECT_EQ(Count("BeginStateBlock"), 2);
    EXPECT_EQ(CountPrefix("Apply "), 3);
    sm->SetTextureStagePreset(8);
    EXPECT_EQ(CountPrefix("Apply "), 3);
    Calls();
    sm->SetTextureStagePreset(9);
    EXPECT_GE(Find("SetTextureStageState 0 4 3"), 0);  // alpha select diffuse
    EXPECT_GE(Find("SetTextureStageState 2 1 1"), 0);
    // A reset drops the blocks: the next use records again.
    Recreate();
    Calls();
    // Preset 9 was also the last one in use before the reset, so the remembered preset has to be
    // forgotten along with the blocks.
    sm->SetTextureStagePreset(9);
    EXPECT_EQ(Count("BeginStateBlock"), 1);
}

// Writes each word least significant byte first, whatever the byte order of the host.
std::vector<uint8_t> UsageList(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

TEST_F(StateManagerTest, WarmUpDrawsOncePerRecordedMask) {
    const uint8_t entry[] = {7, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // family 7, 24 bytes, no hash
                             0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};        // ps_3_0, end
    qel::PCPixelShader shader(entry, sizeof entry, true);
    EXPECT_EQ(shader.Identifier(), 7u);
    // Shader 7 with the masks 0 and 5. The 255 closes its masks and the 0 closes the list; neither
    // is counted, so UsageCount is 2.
    const auto list = UsageList({7, 0, 5, 255, 0});
    sm->LoadShaderUsage(list.data(), list.size());
    EXPECT_EQ(sm->UsageCount(), 2u);
    Calls();
    sm->WarmUpShader(&shader, nullptr, nullptr);
    // One triangle (type 4, count 1) of 16-byte vertices for each mask.
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP 4 1 16"), 2);
    // Mask 5 has bits 0 and 2 set. Coming from mask 0, the changed span is registers 0 to 2, sent
    // as 1 0 1.
    EXPECT_EQ(Count("SetPixelShaderConstantB 0 1 0 1"), 1);
    EXPECT_EQ(CountPrefix("CreatePixelShader"), 1);
    // With the 16 header bytes alone and no shader code, the warm-up makes no device call at all.
    qel::PCPixelShader unknown(entry, 16, false);
    Calls();
    sm->WarmUpShader(&unknown, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty());
}

// The submission job binds shaders; a data file's shader the device refuses
// cannot be right, and the next device check on the main thread says which
// file it was. A built-in shader is the device's own failure: the device is
// only given up, as for any resource it refuses.
TEST_F(StateManagerTest, ARefusedShaderOfADataFileEndsTheGameNamingTheFile) {
    const uint8_t entry[] = {7, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    qel::PCPixelShader builtIn(entry, sizeof entry, true);
    // Makes the next resource creation fail. The device shader is created when it is first bound,
    // so the fault hits SetPixelShader and not the constructor.
    system_->Faults().failResourceCreation = 1;
    sm->SetPixelShader(&builtIn);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotResettable);
    EXPECT_FALSE(manager->CheckDeviceLost());
    EXPECT_NE(manager->FailureText().find("the graphics system refuses the device"), std::string::npos)
        << manager->FailureText();

    Recreate();
    // The state manager is fetched again after the device was given up and remade.
    sm = manager->StateManager();
    qel::PCPixelShader fromFile(entry, sizeof entry, true);
    // The source name is what marks the shader as coming from a data file; it has to be set before
    // the bind that fails.
    fromFile.SetSource("PCENGLISH\\shaderlib.res");
    system_->Faults().failResourceCreation = 1;
    sm->SetPixelShader(&fromFile);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotResettable);
    // EXPECT_EXIT runs the statement in a child process, so the test itself survives the exit. The
    // pattern is a regular expression whose first dot matches the backslash of the path.
    EXPECT_EXIT(manager->CheckDeviceLost(), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "Corrupt shader library PCENGLISH.shaderlib.res: the graphics device refuses one of its shaders");
}

TEST(Irradiance, ConstantsMatchTheGoldenRows) {
    float L[9][4];
    // Each coefficient and channel gets its own number (coefficient 4 is 5.0 in red and 5.1 in
    // green), so a swapped index shows in the result.
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c) L[i][c] = static_cast<float>(i + 1) + 0.1f * static_cast<float>(c);
    float out[7][4];
    qel::ComputeIrradianceConstants(L, out);
    // Rows 0-1 are red, 2-3 green, 4-5 blue. In each pair the first row holds the xy, xz, yz and z
    // squared terms, the second the x, y, z and x squared minus y squared terms. Row 6 holds the
    // constant term of the three colours.
    const float golden[7][4] = {
        {2.0f * 0.429043f * 5.0f, 2.0f * 0.429043f * 8.0f, 2.0f * 0.429043f * 6.0f, 0.743125f * 7.0f},
        {2.0f * 0.511664f * 4.0f, 2.0f * 0.511664f * 2.0f, 2.0f * 0.511664f * 3.0f, 0.429043f * 9.0f},
        {2.0f * 0.429043f * 5.1f, 2.0f * 0.429043f * 8.1f, 2.0f * 0.429043f * 6.1f, 0.743125f * 7.1f},
        {2.0f * 0.511664f * 4.1f, 2.0f * 0.511664f * 2.1f, 2.0f * 0.511664f * 3.1f, 0.429043f * 9.1f},
        {2.0f * 0.429043f * 5.2f, 2.0f * 0.429043f * 8.2f, 2.0f * 0.429043f * 6.2f, 0.743125f * 7.2f},
        {2.0f * 0.511664f * 4.2f, 2.0f * 0.511664f * 2.2f, 2.0f * 0.511664f * 3.2f, 0.429043f * 9.2f},
        {0.886227f * 1.0f - 0.247708f * 7.0f, 0.886227f * 1.1f - 0.247708f * 7.1f, 0.886227f * 1.2f - 0.247708f * 7.2f, 0.0f},
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(out[r][c], golden[r][c], 1e-5f) << r << "," << c;
}

TEST(Irradiance, LightsProjectOntoTheNineCoefficients) {
    const qel::SHLight light{{1.0f, 0.5f, 0.25f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    float out[9][4];
    qel::ProjectLightsToSH(&light, 1, ambient, out);
    // 1.128379 is 1 / 0.886227, so the ambient colour comes out unchanged once the constants
    // multiply it by 0.886227. The light adds its colour times 0.282095.
    EXPECT_NEAR(out[0][0], 0.1f * 1.128379f + 0.282095f, 1e-6f);
    // The sign is negative because the light's direction is reversed before projection. The
    // quadratic terms below do not change under that reversal.
    EXPECT_NEAR(out[2][1], -0.488603f * 0.5f, 1e-6f);
    // 3 x z squared - 1 is 2 for a direction along z.
    EXPECT_NEAR(out[6][2], 0.315392f * 2.0f * 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(out[1][0], 0.0f);
    EXPECT_FLOAT_EQ(out[8][0], 0.0f);
}

}  // namespace
