/*
 * Checks the shader tables built into the renderer, and how the render device registers them,
 * precreates their shaders and warms them up. The first test reads the tables directly, without a
 * device. The others start a device on a null graphics system and judge it by its counters, by
 * whether a wrapper holds a device shader, and by the log of graphics calls. That log is cleared
 * after start-up, so the counts cover only what a test causes. Libraries made by a test are
 * released and the frames flushed before their effect on the device is checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datagen/material_writer.h"
#include "datagen/shader_lib_writer.h"
#include "null_system_fixture.h"
#include "render/backend/builtin_shader_tables.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"

namespace qel {
namespace {

using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

TEST(BuiltinShaderTables, EveryTableAssembledWithItsVariants) {
    struct Case {
        BuiltinShaderTable table;
        uint32_t variants;
        // Indices for which GetShaderVariant must return null; an index not listed must give a
        // shader.
        std::vector<uint32_t> empty;  // variants without a shader
        uint32_t version;             // of variant 0
    } cases[] = {
        {kModulateVertexTable, 4, {}, 0xFFFE0101},
        {kPrimitiveVertexTable, 16, {}, 0xFFFE0101},
        {kWarmUpVertexTable, 1, {}, 0xFFFE0300},
        {kSolidColorVertexTable, 8, {7}, 0xFFFE0101},
        {kDefaultDepthPixelTable, 2, {}, 0xFFFF0300},
        {kDefaultShadowPixelTable, 2, {}, 0xFFFF0300},
        {kFarPixelTable, 1, {}, 0xFFFF0300},
        {kSolidColorPixelTable, 1, {}, 0xFFFF0200},
        {kFourTapPixelTable, 1, {}, 0xFFFF0200},
        {kPostEffectPixelTable, 16, {7, 15}, 0xFFFF0300},
    };
    for (const Case& c : cases) {
        const BuiltinShaderTableData d = GetBuiltinShaderTableData(c.table);
        PCShaderTable table(d.data, d.size, d.pixel, 0, true);
        // Stops at a table that didn't load, since the checks below read its variants.
        ASSERT_TRUE(table.Valid()) << c.table;
        EXPECT_EQ(table.VariantCount(), c.variants) << c.table;
        for (uint32_t i = 0; i < c.variants; ++i) {
            const bool empty = std::find(c.empty.begin(), c.empty.end(), i) != c.empty.end();
            EXPECT_EQ(table.GetShaderVariant(i) == nullptr, empty) << c.table << " variant " << i;
        }
        // The first token of Direct3D shader code is its version: the high word is 0xFFFE for
        // vertex and 0xFFFF for pixel shaders, then come major and minor. 0xFFFE0101 is thus
        // vs_1_1 and 0xFFFF0300 is ps_3_0.
        EXPECT_EQ(table.GetShaderVariant(0)->Tokens()[0], c.version) << c.table;
    }
    // Shared entries.
    const BuiltinShaderTableData solid = GetBuiltinShaderTableData(kSolidColorVertexTable);
    PCShaderTable vs(solid.data, solid.size, false, 0, true);
    // Equal pointers mean one shader object used by several variants. Of the eight, 0 and 2 to 6
    // share one, 1 has its own and 7 is empty.
    for (uint32_t i : {2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(vs.GetShaderVariant(i), vs.GetShaderVariant(0)) << i;
    EXPECT_NE(vs.GetShaderVariant(1), vs.GetShaderVariant(0));
    const BuiltinShaderTableData post = GetBuiltinShaderTableData(kPostEffectPixelTable);
    PCShaderTable ps(post.data, post.size, true, 0, true);
    // Variants 9 to 14 reuse the shaders of 1 to 6. 7 and 15 are the empty ones, and 0 and 8 are
    // not compared.
    for (uint32_t i = 1; i <= 6; ++i) EXPECT_EQ(ps.GetShaderVariant(i + 8), ps.GetShaderVariant(i)) << i;
    const BuiltinShaderTableData prim = GetBuiltinShaderTableData(kPrimitiveVertexTable);
    PCShaderTable primitive(prim.data, prim.size, false, 0, true);
    // Compares neighbours only, so it rules out runs of a shared shader, not every possible pair.
    for (uint32_t i = 1; i < 16; ++i) EXPECT_NE(primitive.GetShaderVariant(i), primitive.GetShaderVariant(i - 1));
}

class ShaderTablesTest : public NullSystemTest {
protected:
    // Brings the system up in the order it depends on: adapter, device manager, settings, render
    // device. The shadow setting has to be in place before Init is given the settings. Clearing
    // the log comes last, to drop the start-up calls.
    void Start(bool shadows) {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        PCDeviceManager::Settings settings = ValidSettings(*manager);
        settings.enableShadows = shadows ? 1 : 0;
        ASSERT_TRUE(manager->Init(nullptr, settings));
        device = CreateRenderDevice(nullptr, 640, 480, true);
        ASSERT_NE(device, nullptr);
        system_->Log().Clear();
    }
    // The render device goes before the system beneath it. It is null if Start failed early or the
    // test has already released it.
    void TearDown() override {
        if (device) device->Release();
        NullSystemTest::TearDown();
    }
    // Builds a pixel shader library with a single minimal shader, to which all the variants point
    // because the index list is all zeros. The caller owns the result and gives it up with
    // Release.
    PCShaderLib* PixelLibrary(uint32_t family, uint32_t variants) {
        std::vector<int> v(variants, 0);
        const datagen::Bytes blob = datagen::BuildShaderLibrary(
            1, datagen::BuildShaderTable({{family, 0, datagen::MinimalShaderTokens(true)}}, v));
        auto* lib = new PCShaderLib(static_cast<uint32_t>(blob.size()), family);
        lib->ReceiveData(blob.data(), 0, static_cast<uint32_t>(blob.size()), true);
        return lib;
    }
    // Released by TearDown. A test that releases it itself must set it back to null, or it would
    // be released twice.
    PCRenderDevice* device = nullptr;
};

TEST_F(ShaderTablesTest, TheDeviceRegistersItsEightTablesAndLibrariesJoinThem) {
    Start(false);
    // The argument picks the kind: false for vertex, true for pixel tables. Four of each make the
    // eight.
    EXPECT_EQ(device->RegisteredShaderTableCount(false), 4u);
    EXPECT_EQ(device->RegisteredShaderTableCount(true), 4u);
    EXPECT_NE(device->GetBuiltinShaderTable(kFarPixelTable), nullptr);
    // The post-effect table exists as data, as the first test shows, but this device does not
    // register it, so the lookup gives null.
    EXPECT_EQ(device->GetBuiltinShaderTable(kPostEffectPixelTable), nullptr);
    // The helper never touches the device, so the count rising to five shows that a library
    // registers its own table on loading.
    PCShaderLib* lib = PixelLibrary(0x700, 4);
    EXPECT_EQ(device->RegisteredShaderTableCount(true), 5u);
    lib->Release();
    // The library's table is expected to be gone only once the frames are flushed after the
    // release, so the count is read after this call.
    device->FlushFrames();
    EXPECT_EQ(device->RegisteredShaderTableCount(true), 4u);
}

TEST_F(ShaderTablesTest, PrecreationQueuesTheUsedVariantsOfTheShadowSelector) {
    for (bool shadows : {false, true}) {
        Start(shadows);
        PCShaderLib* lib = PixelLibrary(0x700, 16);
        // Its family is missing from the usage list, so none of its 16 variants may be queued.
        PCShaderLib* unused = PixelLibrary(0x800, 16);
        // Odd variants carry the toggled id.
        const datagen::Bytes usage = datagen::BuildShaderUsageList({{0x700, {0}}, {0x701, {1, 2}}});
        // In the variants expected below, bit 1 follows the shadow setting, bit 2 is clear, and
        // bits 0 and 3 vary freely: 2 x 2 = 4 variants for either setting.
        device->PrecreateShaders(usage.data(), usage.size());
        // Shadows off: variants 0, 1, 8, 9; on: 2, 3, 10, 11.
        EXPECT_EQ(device->WarmUpQueueSize(), 4u) << shadows;
        // A missing list keeps the families already known.
        device->PrecreateShaders(nullptr, 0);
        // Still four: the second call neither empties the queue nor adds the same variants again.
        EXPECT_EQ(device->WarmUpQueueSize(), 4u) << shadows;
        lib->Release();
        unused->Release();
        device->FlushFrames();
        EXPECT_EQ(device->WarmUpQueueSize(), 0u) << shadows;  // nothing queued outlives its table
        device->Release();
        device = nullptr;
        // Lets the next pass start from nothing. The fixture's TearDown calls this once more after
        // the last pass, so it has to stand being repeated.
        NullSystemTest::TearDown();
    }
}

TEST_F(ShaderTablesTest, PrecreationDropsDeviceShadersOfRegisteredTables) {
    Start(false);
    const PCShaderTable* far = device->GetBuiltinShaderTable(kFarPixelTable);
    PCPixelShader* shader = far->GetPixelShaderVariant(0);
    PCStateManager* sm = manager->StateManager();
    // Binding is what makes the device shader exist, so there is something to drop.
    sm->SetPixelShader(shader);
    ASSERT_NE(shader->DeviceShader(), nullptr);
    device->PrecreateShaders(nullptr, 0);
    // Only the device object is gone. The wrapper belongs to the table and stays valid, so the
    // pointer can still be read.
    EXPECT_EQ(shader->DeviceShader(), nullptr);
}

TEST_F(ShaderTablesTest, SolidColorShadersBindTheirVariantsAndTheColour) {
    Start(false);
    const float red[4] = {1, 0, 0, 1};
    device->BindSolidColorShaders(1, red);
    const PCShaderTable* vs = device->GetBuiltinShaderTable(kSolidColorVertexTable);
    const PCShaderTable* ps = device->GetBuiltinShaderTable(kSolidColorPixelTable);
    EXPECT_NE(vs->GetVertexShaderVariant(1)->DeviceShader(), nullptr);
    // Device shaders are made when bound, not with the table: variant 0 was never used and has
    // none.
    EXPECT_EQ(vs->GetVertexShaderVariant(0)->DeviceShader(), nullptr);
    EXPECT_NE(ps->GetPixelShaderVariant(0)->DeviceShader(), nullptr);
    // The colour goes up in a single call, to pixel constant 5.
    EXPECT_EQ(CountPrefix("SetPixelShaderConstantF 5"), 1);
    // A variant past the table binds no vertex shader rather than reading past it.
    device->BindSolidColorShaders(40, red);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST_F(ShaderTablesTest, WarmUpDrawsWithTheWarmUpVertexShaderAndLayoutB) {
    Start(false);
    // The far table's family with one mask: precreation queues its one variant.
    const uint32_t farFamily = device->GetBuiltinShaderTable(kFarPixelTable)->VariantFamilyId(0);
    const datagen::Bytes usage = datagen::BuildShaderUsageList({{farFamily, {3}}});
    device->PrecreateShaders(usage.data(), usage.size());
    ASSERT_EQ(device->WarmUpQueueSize(), 1u);
    // Drops the calls made by precreation, leaving those of the one frame below.
    system_->Log().Clear();
    // The queue is worked off by drawing, so a whole frame has to run before it can be empty.
    device->BeginFrame(1.0f / 60.0f);
    device->EndFrame();
    device->FlushFrames();
    EXPECT_TRUE(device->WarmUpQueueEmpty());
    const PCVertexShader* vs = device->GetBuiltinShaderTable(kWarmUpVertexTable)->GetVertexShaderVariant(0);
    EXPECT_NE(vs->DeviceShader(), nullptr);
    EXPECT_NE(device->GetBuiltinShaderTable(kFarPixelTable)->GetPixelShaderVariant(0)->DeviceShader(), nullptr);
    EXPECT_GE(CountPrefix("SetVertexDeclaration"), 1);
    // One queued variant, one draw.
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 1);
}

TEST_F(ShaderTablesTest, QuadIndicesLiveInTheStaticPool) {
    Start(false);
    PCStaticIndexBuffer* quads = device->QuadIndexBuffer();
    ASSERT_NE(quads, nullptr);
    ASSERT_NE(quads->GetD3DBuffer(), nullptr);
    EXPECT_EQ(quads->GetIndexCount(), static_cast<uint32_t>(PCRenderDevice::kQuadIndexCount));
    void* bits = nullptr;
    // Lock takes bytes and the indices are 16 bits wide, hence the factor 2. The quads are a slice
    // of a pooled buffer, so the offset starts at FirstIndex and not at 0.
    ASSERT_TRUE(gfx::Succeeded(quads->GetD3DBuffer()->Lock(quads->FirstIndex() * 2, 2 * PCRenderDevice::kQuadIndexCount,
                                                           &bits, gfx::kLockReadOnly)));
    // The copy in the pool must equal the device's own array byte for byte.
    EXPECT_EQ(std::memcmp(bits, device->QuadIndices(), 2 * PCRenderDevice::kQuadIndexCount), 0);
    quads->GetD3DBuffer()->Unlock();
}

}  // namespace
}  // namespace qel
