// A model instance drawn by the submission job on OpenGL through its
// materials' pass set-up: an opaque group through the depth and opaque colour
// passes, and a group faded to one half through the translucent pass; the
// demo's lit material shaded by the lights given to the frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/light_writer.h"
#include "datagen/material_writer.h"
#include "datagen/mesh_writer.h"
#include "datagen/shader_lib_writer.h"
#include "datagen/texture_writer.h"
#include "platform/gfx/gl_gfx.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_texture.h"
#include "render/backend/shader_lib_section.h"
#include "render/scene/render_view_desc.h"
#include "shaderasm/shader_asm.h"

namespace {

using namespace qel;

// Side of the square back buffer; PixelAt also relies on it as the row length of a captured
// picture.
constexpr uint32_t kSize = 64;
// The material IDs matter beyond loading: a fade is set on an instance by material ID, so the two
// groups need different ones.
constexpr uint32_t kPixelLib = 0x600, kOpaque = 0x610, kFaded = 0x611;

// The texture's colour with its alpha scaled by the group's fade (c98.x).
constexpr const char* kFadePixelShader = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mul r0.w, r0.w, c98.x
mov oC0, r0
)";

// Hands over the whole blob in one piece at offset 0, and only if StartResource cleared the skip
// flag.
void Load(ShaderLibSection& libs, uint32_t id, const datagen::Bytes& blob) {
    bool skip = true;
    const int32_t h = libs.StartResource(id, 0, static_cast<uint32_t>(blob.size()), &skip);
    if (!skip) libs.HandleResourceData(h, blob.data(), static_cast<uint32_t>(blob.size()), 0);
}

// Does by hand what loading a resource section needs: copy the bytes in, patch the references,
// then end the resource. The libraries named by the spec must already be in libs, because their
// addresses are written into the material here.
PCMaterial* LoadMaterial(MaterialSection& section, ShaderLibSection& libs, const datagen::MaterialSpec& spec) {
    const datagen::ResSectionSpec s = datagen::BuildMaterialSection(spec);
    bool skip = true;
    const int32_t h = section.StartResource(spec.id, 7, static_cast<uint32_t>(s.data.size()), &skip);
    // Sends the data without looking at skip, so give each material an ID its section does not
    // hold yet.
    section.HandleResourceData(h, s.data.data(), static_cast<uint32_t>(s.data.size()), 0);
    auto* data = static_cast<uint8_t*>(section.GetResourceDataPointer(h));
    // References inside the section: the four bytes at patchOffset receive the arena offset of the
    // place at targetOffset. References are 32-bit arena offsets, not pointers.
    for (const auto& f : s.table0) {
        const uint32_t offset = ArenaOffsetOf(data + f.targetOffset);
        std::memcpy(data + f.patchOffset, &offset, 4);
    }
    // References to shader libraries: the word holds a library ID and is replaced by that
    // library's arena offset, or by 0 if it is not loaded. patchWord counts 4-byte words, unlike
    // patchOffset above, which counts bytes.
    for (const auto& f : s.table4) {
        uint32_t id;
        std::memcpy(&id, data + 4 * f.patchWord, 4);
        const int32_t lh = libs.FindResource(id);
        const uint32_t offset = lh == -1 ? 0 : ArenaOffsetOf(libs.GetBaseResourcePointer(lh));
        std::memcpy(data + 4 * f.patchWord, &offset, 4);
    }
    // Must come after both patch loops, so that the section sees finished references rather than
    // IDs.
    section.HandleResourceEnd(h, ResSectionRecord{});
    return static_cast<PCMaterial*>(section.GetBaseResourcePointer(h));
}

// The demo square split into a left and a right half, one group each.
datagen::MeshSpec TwoHalves() {
    datagen::MeshSpec spec = datagen::DemoModelSpec(1, 1);
    // With no textures listed and kMeshNoTexture in the groups, the halves are drawn with the
    // default white texture, which makes the expected colours simple.
    spec.textureIds.clear();
    spec.materialIds = {1, 2};
    const float h = datagen::kDemoModelHalfSize, z = datagen::kDemoModelDepth;
    // Each vertex is x, y, z, u, v. Vertices 0 to 2 run along the bottom and 3 to 5 along the top;
    // both halves share the middle pair 1 and 4, so no gap opens between them.
    const float vertices[6][5] = {{-h, -h, z, 0, 1}, {0, -h, z, 0.5f, 1}, {h, -h, z, 1, 1},
                                  {-h, h, z, 0, 0},  {0, h, z, 0.5f, 0},  {h, h, z, 1, 0}};
    spec.rows[0].vertexCount = 6;
    spec.rows[0].vertices.resize(sizeof vertices);
    std::memcpy(spec.rows[0].vertices.data(), vertices, sizeof vertices);
    spec.rows[0].groupCount = 2;
    datagen::MeshGroupSpec left = spec.groups[0];
    left.textures[0] = kMeshNoTexture;
    // An index into materialIds, not a material ID: 0 is the left group's entry, 1 the right's.
    left.material = 0;
    datagen::MeshGroupSpec right = left;
    // The left group uses the first six indices, so the right one starts at 6. The triangle count
    // comes along with the copied demo group.
    right.firstIndex = 6;
    right.material = 1;
    spec.groups = {left, right};
    // Clockwise as the camera sees them.
    spec.indices = {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2};
    return spec;
}

TEST(ModelGl, AnOpaqueGroupIsExactAndAHalfFadedGroupBlendsOverTheClearColour) {
    SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
    PCDeviceManager* manager = AcquireDeviceManager();
    if (!manager) {
        // Nothing else was created yet, so resetting the factory is all the cleanup a skip needs
        // here.
        SetGfxSystemFactory(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = MakeFullscreenModeId(kSize, kSize, 60);
    ASSERT_TRUE(manager->CreateDevice(s));
    PCRenderDevice* device = CreateRenderDevice(nullptr, kSize, kSize, false);
    ASSERT_NE(device, nullptr);
    {
        // The inner block makes both sections go out of scope before the render device is released
        // below.
        ShaderLibSection libs;
        MaterialSection materials;
        Load(libs, datagen::kDemoVertexLibraryId, datagen::BuildDemoVertexLibrary());
        const shaderasm::Result pixel = shaderasm::Assemble(kFadePixelShader);
        ASSERT_TRUE(pixel.error.empty()) << pixel.error;
        Load(libs, kPixelLib, datagen::BuildShaderLibrary(1, datagen::BuildShaderTable({{0x601, 0, pixel.tokens}},
                                                                                      {0, 0, 0, 0, 0, 0, 0, 0})));
        datagen::MaterialSpec spec;
        spec.vertexLib = datagen::kDemoVertexLibraryId;
        spec.colorLib = kPixelLib;
        spec.passWord = 1;
        spec.slots[0] = datagen::MaterialSlotSpec{0, {datagen::SlotEntry(kAttrPosition, 1),
                                                      datagen::SlotEntry(kAttrTexcoord1, 9),
                                                      datagen::SlotEntry(kAttrColor1, 7, {1, 1, 1, 1})}};
        spec.groupBindings = 1;
        spec.bindings = {MaterialTextureBinding{{0, 0, 0, 1u | 2u << 16}}};
        // One spec is loaded twice with only the ID changed, so any difference between the halves
        // comes from the fade.
        spec.id = kOpaque;
        PCMaterial* opaque = LoadMaterial(materials, libs, spec);
        spec.id = kFaded;
        PCMaterial* faded = LoadMaterial(materials, libs, spec);
        // A null library here would mean that its ID was not found in libs while the material was
        // patched.
        ASSERT_NE(opaque->VertexLibrary(), nullptr);
        ASSERT_NE(opaque->ColorPixelLibrary(), nullptr);

        const datagen::MeshSpec mesh = TwoHalves();
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(mesh);
        // The model owns memory of the blob's size; the data is copied into it first and then
        // patched in place.
        PCRenderModel* model = device->CreateRenderModel(static_cast<uint32_t>(blob.data.size()));
        model->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = model->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        // The first three words of the model's data lead to the header, the texture table and the
        // material table.
        put(0, ArenaOffsetOf(data + blob.headerPos));
        put(4, ArenaOffsetOf(data + blob.textureTablePos));
        put(8, ArenaOffsetOf(data + blob.materialTablePos));
        // The cast comes before the offset is taken because the stored reference is to the
        // IMaterial part, whose address may differ from that of the whole PCMaterial.
        put(blob.materialTablePos + 4, ArenaOffsetOf(static_cast<IMaterial*>(opaque)));
        put(blob.materialTablePos + 8, ArenaOffsetOf(static_cast<IMaterial*>(faded)));
        // Resolve reads the references just written, so it has to follow all of them.
        model->Resolve();
        ASSERT_TRUE(model->IsUsable()) << model->UnusableReason();
        PCRenderModelInstance* instance = device->CreateModelInstance(model);
        // Acts on groups whose material has this ID: the right half is drawn at 0.5, the left
        // stays opaque.
        instance->SetMaterialFade(kFaded, 0.5f);

        ASSERT_TRUE(device->BeginFrame(1.0f / 60.0f));
        RenderViewDesc view;
        // 60 degrees in radians; the tests below use the same value to turn units into pixels.
        view.fieldOfView = 1.0471976f;
        view.aspect = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        view.clearMode = 3;
        // The clear colour is stored rounded down: 0.25 * 255 = 63.75 gives 63, 127.5 gives 127
        // and 191.25 gives 191.
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(view.clearColor, clear, sizeof clear);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        const Matrix4 identity;
        instance->DrawWithMatrices(identity.m[0]);
        device->EndScene();
        device->EndFrame();
        // The drawing is done by a submission job, so frames must be flushed before the back
        // buffer holds this picture.
        device->FlushFrames();
        uint32_t w = 0, h = 0;
        uint8_t* pixels = device->CaptureBackBuffer(w, h);
        ASSERT_NE(pixels, nullptr) << manager->Device()->LastError();
        auto at = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            // The captured bytes run blue, green, red; the result is turned into red, green, blue.
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        // Five pixels left of the middle lies in the opaque half, five right of it in the faded
        // one.
        EXPECT_EQ(at(w / 2 - 5, h / 2), (std::array<int, 3>{255, 255, 255})) << "opaque, the default white texture";
        const std::array<int, 3> blended = at(w / 2 + 5, h / 2);
        // Red, for example, is (255 + 63) / 2 = 159; a tolerance of 2 allows for rounding in the
        // blend.
        const std::array<int, 3> expected = {159, 191, 223};  // half white over (63, 127, 191)
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(blended[c] - expected[c]), 2) << "channel " << c;
        EXPECT_EQ(at(1, 1), (std::array<int, 3>{63, 127, 191}));
        // The captured picture is memory from the render device and goes back to it.
        device->FreeResourceData(pixels);

        instance->Release();
        model->Release();
        // The instance and model go first, then a flush lets pending frames finish before the
        // materials and libraries they draw with are released.
        device->FlushFrames();
        materials.ReleaseResource(static_cast<int32_t>(kOpaque));
        materials.ReleaseResource(static_cast<int32_t>(kFaded));
        // Releases until the count is zero, however many references are still held on each
        // library.
        for (uint32_t id : {datagen::kDemoVertexLibraryId, kPixelLib})
            while (libs.GetRefCount(static_cast<int32_t>(id)) > 0) libs.ReleaseResource(static_cast<int32_t>(id));
    }
    device->Release();
    while (GetDeviceManager()) GetDeviceManager()->Release();
    SetGfxSystemFactory(nullptr);
}

// Starts the OpenGL device at kSize x kSize and a render device on it; null
// (and the factory reset) when the machine has no OpenGL context.
PCRenderDevice* StartGl(bool shadows = false) {
    SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
    PCDeviceManager* manager = AcquireDeviceManager();
    if (!manager) {
        SetGfxSystemFactory(nullptr);
        return nullptr;
    }
    PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
    a.resolutions = {{static_cast<int32_t>(kSize), static_cast<int32_t>(kSize), {{MakeFullscreenModeId(kSize, kSize, 60), 60}}}};
    PCDeviceManager::Settings s;
    s.fullscreenModeId = MakeFullscreenModeId(kSize, kSize, 60);
    // Shadows are chosen when the device is created, so a test that needs them has to ask for them
    // here.
    s.enableShadows = shadows ? 1 : 0;
    // On this path the manager and the factory stay set. Callers answer a null result with
    // StopGl(nullptr), which clears both.
    if (!manager->CreateDevice(s)) return nullptr;
    return CreateRenderDevice(nullptr, kSize, kSize, false);
}

// Accepts null, so it also serves the skip path. The render device goes before the manager it was
// made on.
void StopGl(PCRenderDevice* device) {
    if (device) device->Release();
    while (GetDeviceManager()) GetDeviceManager()->Release();
    SetGfxSystemFactory(nullptr);
}

// The demo model (one square before the camera) with the demo's lit
// material and a one-colour texture of the demo's colour.
struct LitDemoModel {
    // Each object has its own sections, so a receiver and a caster can exist side by side without
    // their IDs meeting. Call Release while the render device still exists; there is no destructor
    // to do it.
    ShaderLibSection libs;
    MaterialSection materials;
    PCTexture* texture = nullptr;
    PCRenderModel* model = nullptr;
    PCRenderModelInstance* instance = nullptr;

    // Remembers which spec was loaded, so that Release frees the right material.
    uint32_t materialId = datagen::kDemoMaterialId;

    // Builds in order of dependence: libraries, material, texture, model, instance. The result is
    // false if the material has no colour library, the model is unusable or no instance could be
    // made.
    bool Load(PCRenderDevice* device, const datagen::MaterialSpec& spec = datagen::DemoMaterialSpec(),
              const datagen::MeshSpec& mesh = datagen::DemoModelSpec(1, 1)) {
        materialId = spec.id;
        // The libraries are loaded once per object. The leading :: picks the free function, since
        // the member Load hides it inside this struct.
        if (libs.FindResource(datagen::kDemoVertexLibraryId) == -1) {
            ::Load(libs, datagen::kDemoVertexLibraryId, datagen::BuildDemoVertexLibrary());
            ::Load(libs, datagen::kDemoLitPixelLibraryId, datagen::BuildDemoLitPixelLibrary());
        }
        PCMaterial* material = LoadMaterial(materials, libs, spec);
        if (!material || !material->ColorPixelLibrary()) return false;
        texture = device->CreateTexture();
        const datagen::Bytes texels = datagen::BuildSolidTexture(4, 4, datagen::kDemoModelTextureColor);
        texture->ReceiveData(texels.data(), static_cast<uint32_t>(texels.size()), 0);
        // The texture is resolved before the model's table refers to it.
        texture->Resolve();
        const datagen::MeshBlob blob = datagen::BuildMeshBlob(mesh);
        model = device->CreateRenderModel(static_cast<uint32_t>(blob.data.size()));
        model->ReceiveData(blob.data.data(), static_cast<uint32_t>(blob.data.size()), 0);
        uint8_t* data = model->GetData();
        auto put = [&](uint32_t pos, uint32_t value) { std::memcpy(data + pos, &value, 4); };
        put(0, ArenaOffsetOf(data + blob.headerPos));
        put(4, ArenaOffsetOf(data + blob.textureTablePos));
        put(8, ArenaOffsetOf(data + blob.materialTablePos));
        // Unlike the two-halves model, this one has a texture: its table entry takes the offset of
        // the TextureMap part, for the same reason as the cast to IMaterial in the next line.
        put(blob.textureTablePos + 4, ArenaOffsetOf(static_cast<TextureMap*>(texture)));
        put(blob.materialTablePos + 4, ArenaOffsetOf(static_cast<IMaterial*>(material)));
        model->Resolve();
        if (!model->IsUsable()) return false;
        instance = device->CreateModelInstance(model);
        return instance != nullptr;
    }
    // Checks each pointer for null, so it also works after a Load that stopped halfway. The flush
    // stands between the model and what its pending draws may use: texture, material and
    // libraries.
    void Release(PCRenderDevice* device) {
        if (instance) instance->Release();
        if (model) model->Release();
        device->FlushFrames();
        if (texture) texture->Release();
        materials.ReleaseResource(static_cast<int32_t>(materialId));
        for (uint32_t id : {datagen::kDemoVertexLibraryId, datagen::kDemoLitPixelLibraryId})
            while (libs.GetRefCount(static_cast<int32_t>(id)) > 0) libs.ReleaseResource(static_cast<int32_t>(id));
    }
};

// Draws one frame of `instance` lit by `lights` and reads the picture back:
// one draw for each of `worlds`, or with `skin` one draw taking all of them
// as the model's matrices.
std::vector<uint8_t> DrawLitFrame(PCRenderDevice* device, PCRenderModelInstance* instance,
                                  std::vector<PCRenderLight*> lights, std::vector<PCRenderLight*> shadowLights,
                                  const std::vector<Matrix4>& worlds, bool skin = false) {
    // An empty result means the frame could not begin or the picture could not be read; callers
    // check for it before looking at pixels.
    if (!device->BeginFrame(1.0f / 60.0f)) return {};
    RenderViewDesc view;
    view.fieldOfView = 1.0471976f;
    view.aspect = 1.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 1000.0f;
    view.clearMode = 3;
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(view.clearColor, clear, sizeof clear);
    device->BeginScene(view, nullptr, nullptr, nullptr);
    // The two vectors are this function's own copies, so their arrays stay valid until after the
    // flush below.
    device->SetLightLists(true, lights.data(), static_cast<int32_t>(lights.size()), shadowLights.data(),
                          static_cast<int32_t>(shadowLights.size()), 0, false);
    // A skinned draw gets a pointer to the first matrix and finds the others behind it in the
    // vector. worlds must then hold one matrix per bone, in palette order, and may not be empty.
    if (skin)
        instance->DrawWithMatrices(worlds[0].m[0]);
    else
        for (const Matrix4& world : worlds) instance->DrawWithMatrices(world.m[0]);
    device->EndScene();
    device->EndFrame();
    device->FlushFrames();
    uint32_t w = 0, h = 0;
    uint8_t* pixels = device->CaptureBackBuffer(w, h);
    if (!pixels) return {};
    // Copies the picture before giving the captured memory back.
    std::vector<uint8_t> out(pixels, pixels + static_cast<size_t>(w) * h * 4);
    device->FreeResourceData(pixels);
    return out;
}

// Takes a row as kSize pixels, so it fits only pictures of the full test target; it also swaps
// blue-first bytes into red, green, blue.
std::array<int, 3> PixelAt(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * kSize + x) * 4;
    return {p[2], p[1], p[0]};
}

TEST(ModelGl, ARedOmniLightOfIntensityOneShowsTheTexturesRedOnly) {
    PCRenderDevice* device = StartGl();
    if (!device) {
        StopGl(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    {
        LitDemoModel demo;
        ASSERT_TRUE(demo.Load(device));
        PCLightResource* resource =
            device->CreateLightResource(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 1.0f, 1000.0f));
        ASSERT_NE(resource, nullptr);
        std::unique_ptr<PCRenderLight> light(device->CreateRenderLight(resource));
        Matrix4 place;
        // Row 3 of a matrix holds the translation.
        place.m[3][2] = 40.0f;  // between the camera and the square
        light->SetMatrix(place);
        light->SetEnabled(true);

        const std::vector<uint8_t> lit = DrawLitFrame(device, demo.instance, {light.get()}, {}, {Matrix4{}});
        ASSERT_FALSE(lit.empty()) << GetDeviceManager()->Device()->LastError();
        // The expected red is the texture's own red byte, bits 16 to 23: full red light at
        // intensity one leaves it as it is and multiplies green and blue by zero.
        const int t = static_cast<int>((datagen::kDemoModelTextureColor >> 16) & 0xFFu);
        const std::array<int, 3> centre = PixelAt(lit, kSize / 2, kSize / 2);
        EXPECT_NEAR(centre[0], t, 2);
        EXPECT_NEAR(centre[1], 0, 2);
        EXPECT_NEAR(centre[2], 0, 2);
        EXPECT_EQ(PixelAt(lit, 1, 1), (std::array<int, 3>{63, 127, 191})) << "the clear colour around it";

        // Without lights the lit material gets nothing.
        const std::vector<uint8_t> dark = DrawLitFrame(device, demo.instance, {}, {}, {Matrix4{}});
        ASSERT_FALSE(dark.empty());
        // Black, not the clear colour (63, 127, 191), shows that the square was drawn but received
        // no light.
        EXPECT_EQ(PixelAt(dark, kSize / 2, kSize / 2), (std::array<int, 3>{0, 0, 0}));

        // The light goes first, a flush lets pending frames finish with it, and only then is its
        // resource released.
        light.reset();
        device->FlushFrames();
        resource->Release();
        demo.Release(device);
    }
    StopGl(device);
}

TEST(ModelGl, ASpotLightsCasterShadowsTheReceiverWhereItCoversIt) {
    // The demo's arrangement: the square 50 before the camera receives, a
    // quarter-size copy with the casting material halfway between it and a
    // red spot light 20 above the camera, aimed at the square's centre,
    // casts. The centre lies in the shadow; the square's sides do not.
    PCRenderDevice* device = StartGl(true);
    if (!device) {
        StopGl(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    {
        LitDemoModel receiver, caster;
        ASSERT_TRUE(receiver.Load(device));
        ASSERT_TRUE(caster.Load(device, datagen::DemoCasterMaterialSpec()));
        // Without a shadow map the comparison further down would say nothing about shadows, so the
        // test stops here.
        ASSERT_NE(device->LightManager().ShadowMap(), nullptr);
        PCLightResource* resource = device->CreateLightResource(
            datagen::ShadowSpotLightRecord(255, 0, 0, 1.0f, 1000.0f, 1.0f, 1.2f, 1024));
        ASSERT_NE(resource, nullptr);
        std::unique_ptr<PCRenderLight> spot(device->CreateRenderLight(resource));
        const Vector3 position{0.0f, 20.0f, 0.0f, 0.0f};
        // The direction from the light to the square's centre, (0, -20, 50), has length 53.9 and
        // must be normalised to serve as an axis.
        Vector3 forward = Vector3{0.0f, 0.0f, 50.0f, 0.0f} - position;
        Vector3Normalize(forward);
        // The light has no sideways tilt, so the x axis is already at right angles to forward, and
        // the cross product of the two unit vectors needs no normalising.
        const Vector3 right{1.0f, 0.0f, 0.0f, 0.0f};
        Vector3 up;
        Vector3Cross(up, forward, right);
        Matrix4 place;
        Matrix4FromAxesAndPosition(place, right, up, forward, position);
        spot->SetMatrix(place);
        spot->SetEnabled(true);
        Matrix4 quarter;
        // The scale takes the square's depth from 50 to 12.5 and the translation adds 12.5, so the
        // copy stands at (0, 10, 25), the midpoint between the light and the square's centre.
        quarter.m[0][0] = quarter.m[1][1] = quarter.m[2][2] = 0.25f;
        // Height 10 at depth 25 appears to the camera like height 20 at depth 50. That is above
        // the square, which reaches about 10, so the caster does not itself hide the centre pixel.
        quarter.m[3][1] = 10.0f;
        quarter.m[3][2] = 12.5f;

        const int t = static_cast<int>((datagen::kDemoModelTextureColor >> 16) & 0xFFu);
        auto draw = [&](bool withCaster) {
            // The result is stored and tested with EXPECT because ASSERT cannot return from a
            // lambda that gives back a vector.
            const bool ok = device->BeginFrame(1.0f / 60.0f);
            EXPECT_TRUE(ok);
            if (!ok) return std::vector<uint8_t>{};
            RenderViewDesc view;
            view.fieldOfView = 1.0471976f;
            view.aspect = 1.0f;
            view.nearPlane = 1.0f;
            view.farPlane = 1000.0f;
            view.clearMode = 3;
            device->BeginScene(view, nullptr, nullptr, nullptr);
            PCRenderLight* lights[] = {spot.get()};
            // The same light is passed in both lists: the first lets it light the frame, the
            // second lets it cast shadows.
            device->SetLightLists(true, lights, 1, lights, 1, 0, false);
            const Matrix4 identity;
            receiver.instance->DrawWithMatrices(identity.m[0]);
            if (withCaster) caster.instance->DrawWithMatrices(quarter.m[0]);
            device->EndScene();
            device->EndFrame();
            device->FlushFrames();
            uint32_t w = 0, h = 0;
            uint8_t* pixels = device->CaptureBackBuffer(w, h);
            if (!pixels) return std::vector<uint8_t>{};
            std::vector<uint8_t> out(pixels, pixels + static_cast<size_t>(w) * h * 4);
            device->FreeResourceData(pixels);
            return out;
        };
        const std::vector<uint8_t> shadowed = draw(true);
        ASSERT_FALSE(shadowed.empty());
        const std::array<int, 3> centre = PixelAt(shadowed, kSize / 2, kSize / 2);
        // Only red light is in the scene, so an unlit centre has almost no red.
        EXPECT_LE(centre[0], 2) << "the centre in the caster's shadow";
        // The square's sides (8 of its 11 pixels either side of the centre; the
        // shadow reaches about 5).
        for (uint32_t x : {kSize / 2 - 8, kSize / 2 + 8}) {
            const std::array<int, 3> side = PixelAt(shadowed, x, kSize / 2);
            EXPECT_NEAR(side[0], t, 2) << "x " << x << " lit";
            EXPECT_EQ(side[1], 0);
        }
        // Without the caster the centre is lit: the receiver does not shadow itself.
        const std::vector<uint8_t> open = draw(false);
        ASSERT_FALSE(open.empty());
        // Shows that the dark centre above came from the caster and not from a light that misses
        // the square or from the receiver's own depth in the shadow map.
        EXPECT_NEAR(PixelAt(open, kSize / 2, kSize / 2)[0], t, 2);

        spot.reset();
        device->FlushFrames();
        resource->Release();
        // Both models are released only after the light and the flush, while the render device
        // still exists.
        caster.Release(device);
        receiver.Release(device);
    }
    StopGl(device);
}

}  // namespace

// The demo square skinned (mesh kind 1) on two bones: its left half rides on
// bone 0, its right half on bone 1. Each vertex follows its own bone's
// matrix through the demo material's skinned vertex shader: with both bones
// at rest the square is whole; with bone 1 moved 12 to the right only the
// right half moves, leaving a gap where it stood.
TEST(ModelGl, ASkinnedModelsVerticesFollowTheirOwnBones) {
    PCRenderDevice* device = StartGl();
    if (!device) {
        StopGl(nullptr);
        GTEST_SKIP() << "no OpenGL context on this machine";
    }
    {
        datagen::MeshSpec mesh = datagen::DemoModelSpec(1, 1);
        // The demo's plain mesh is turned into a skinned one here; flags, kind, bones, palette and
        // vertex layout have to agree with each other.
        mesh.flags = kMeshSkinned;
        mesh.kind = 1;
        mesh.bones = {0, 1};
        const float h = datagen::kDemoModelHalfSize, z = datagen::kDemoModelDepth;
        // Position, bone, texture coordinates; the halves' bottom-left,
        // bottom-right, top-right and top-left corners.
        const float vertices[8][6] = {{-h, -h, z, 0, 0, 1}, {0, -h, z, 0, 0.5f, 1}, {0, h, z, 0, 0.5f, 0},
                                      {-h, h, z, 0, 0, 0},  {0, -h, z, 1, 0.5f, 1}, {h, -h, z, 1, 1, 1},
                                      {h, h, z, 1, 1, 0},   {0, h, z, 1, 0.5f, 0}};
        datagen::MeshRowSpec& row = mesh.rows[0];
        // Six floats a vertex make 24 bytes.
        row.stride = 24;
        row.vertexCount = 8;
        row.vertices.resize(sizeof vertices);
        std::memcpy(row.vertices.data(), vertices, sizeof vertices);
        // Maps the vertices' bone numbers to the mesh's bones, here one to one; the matrices given
        // to the draw follow the same order.
        row.palette = {0, 1};
        // The offsets follow the vertex array: three floats of position end at 12, the single bone
        // float at 16, and the texture coordinates fill the rest.
        const VertexLayoutElement elements[3] = {{VertexAttributeKey(kAttrPosition), 0, 2, 0},
                                                 {VertexAttributeKey(kAttrSkinIndices), 12, 0, 0},
                                                 {VertexAttributeKey(kAttrTexcoord1), 16, 1, 0}};
        row.elements.resize(sizeof elements);
        std::memcpy(row.elements.data(), elements, sizeof elements);
        // One group draws both halves, two triangles each, so a single draw has to take both
        // bones' matrices.
        mesh.groups[0].triangleCount = 4;
        mesh.indices = {0, 3, 2, 0, 2, 1, 4, 7, 6, 4, 6, 5};
        LitDemoModel demo;
        ASSERT_TRUE(demo.Load(device, datagen::DemoMaterialSpec(), mesh));
        PCLightResource* resource =
            device->CreateLightResource(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 1.0f, 1000.0f));
        ASSERT_NE(resource, nullptr);
        std::unique_ptr<PCRenderLight> light(device->CreateRenderLight(resource));
        Matrix4 place;
        place.m[3][2] = 40.0f;
        light->SetMatrix(place);
        light->SetEnabled(true);

        // Pixels at x = -5, 5 and 17 units on the square's plane (32 / (50
        // tan 30 degrees) pixels a unit from the middle).
        const double perUnit = (kSize / 2.0) / (z * std::tan(1.0471976 / 2.0));
        auto column = [&](float x) { return static_cast<uint32_t>(kSize / 2.0 + x * perUnit); };
        const int t = static_cast<int>((datagen::kDemoModelTextureColor >> 16) & 0xFFu);
        const std::array<int, 3> lit{t, 0, 0}, clear{63, 127, 191};
        // Allows a difference of 2 per channel, so small rounding in the lighting does not fail
        // the test.
        auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[c] - b[c]) > 2) return false;
            return true;
        };
        Matrix4 moved;
        // Moves bone 1 by 12 units, which takes the point seen at x = 5 to x = 17.
        moved.m[3][0] = 12.0f;
        // Two matrices, one per bone, are given even at rest, because a skinned draw reads past
        // the first.
        const std::vector<uint8_t> rest = DrawLitFrame(device, demo.instance, {light.get()}, {}, {Matrix4{}, Matrix4{}}, true);
        ASSERT_FALSE(rest.empty()) << GetDeviceManager()->Device()->LastError();
        const std::vector<uint8_t> apart = DrawLitFrame(device, demo.instance, {light.get()}, {}, {Matrix4{}, moved}, true);
        ASSERT_FALSE(apart.empty()) << GetDeviceManager()->Device()->LastError();
        const uint32_t y = kSize / 2;
        EXPECT_TRUE(near(PixelAt(rest, column(-5.0f), y), lit));
        EXPECT_TRUE(near(PixelAt(rest, column(5.0f), y), lit));
        // Column 17 must be empty at rest, or finding it lit after the move would prove nothing.
        EXPECT_TRUE(near(PixelAt(rest, column(17.0f), y), clear));
        EXPECT_TRUE(near(PixelAt(apart, column(-5.0f), y), lit)) << "the left half stays on bone 0";
        // Catches a draw that used bone 0's matrix for all the vertices: the right half would then
        // still be here.
        EXPECT_TRUE(near(PixelAt(apart, column(5.0f), y), clear)) << "the right half left its place";
        EXPECT_TRUE(near(PixelAt(apart, column(17.0f), y), lit)) << "and stands 12 to the right";

        light.reset();
        device->FlushFrames();
        resource->Release();
        demo.Release(device);
    }
    StopGl(device);
}
