// The game's particle replay: a command stream built by the draw jobs' emit
// calls reaches the device as screen-space primitives of the current scene.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "data/stream/level_record.h"
#include "datagen/light_writer.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/scene_device_fixture.h"
#include "render/backend/vertex_layout.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

// Adds a particle command stream to the scene device fixture. A test opens a view, emits quads
// into the stream through state, replays it and then looks at what the current scene was given to
// draw.
class ParticleDeviceReplay : public testing_gfx::SceneDeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneDeviceTest::SetUp());
        SetParticleReplayHook(&ParticleDraw_DrawOnDevice);
        // The section registered below is a member of this fixture. The earlier handler is kept so
        // that TearDown can put it back before the member is destroyed and the table is left with
        // a dangling pointer.
        previousSection = GetSectionHandler(12);
        RegisterSectionHandler(12, &section);
        context.viewProjectionScale = 512.0f;
    }
    void TearDown() override {
        RegisterSectionHandler(12, previousSection);
        SetParticleReplayHook(nullptr);
        // TearDown also runs when SetUp failed, and then there may be no device. When there is
        // one, its frames are flushed before the materials are released, since primitives of those
        // frames may still refer to them.
        if (device) {
            device->FlushFrames();
            for (PCMaterial* m : materials) m->Release();
        }
        SceneDeviceTest::TearDown();
    }
    // A frame with one scene, and a stream in its memory.
    void BeginView() {
        // A failed assertion in a helper returns only from that helper, so this check is needed to
        // avoid opening a stream without a frame. Tests wrap their own BeginView call for the same
        // reason.
        ASSERT_NO_FATAL_FAILURE(SceneDeviceTest::BeginView());
        OpenStream();
    }
    // A stream in this frame's memory, as a draw job leaves it.
    void OpenStream() {
        // The commands live in the frame's memory, so a frame must be open and the stream is good
        // only as long as that frame. The test does not free it.
        context.commandStart = static_cast<uint8_t*>(device->AllocFrame(kParticleCommandBytes));
        ASSERT_NE(context.commandStart, nullptr);
        context.commandCapacity = static_cast<uint32_t>(kParticleCommandBytes);
        context.commandBytes = &bytes;
        context.drawn = &drawn;
        context.drawing = true;
        // A fresh state has no open block, so nothing from an earlier stream is carried on. It
        // must be pointed at the context again, because the assignment clears that link too.
        state = ParticleDrawState{};
        state.context = &context;
    }
    int32_t Replay() {
        // Quads are batched into an open block, so it has to be closed before the replay for the
        // last record to be complete. The result is the number of records replayed, which can be
        // less than the number of quads emitted.
        ParticleDraw_CloseBlock(state);
        context.drawing = false;
        return ParticleDraw_Replay(context);
    }
    PCMaterial* Material(uint32_t id) {
        // The record's memory is raw, so it is given its default values before the id is set. The
        // material is kept in the list so that TearDown can release it after the flush.
        auto* record = static_cast<MaterialRecord*>(AllocMaterialData(sizeof(MaterialRecord)));
        *record = MaterialRecord{};
        record->id = id;
        auto* material = new PCMaterial();
        material->SetData(record, sizeof(MaterialRecord));
        materials.push_back(material);
        return material;
    }
    // A resolved texture of the section under `id`.
    PCTexture* LoadTexture(uint32_t id) {
        bool skip = false;
        // A texture is loaded in two steps: the start returns a handle, and the end is given that
        // handle with a record of the same id. Only then is it looked up, and a failed load shows
        // as a null result that the caller must check.
        const int32_t h = section.StartTypedResource(id, kRenderResourceTexture, 0, 64, &skip);
        ResSectionRecord record{};
        record.type = 12;
        record.id = id;
        section.HandleResourceEnd(h, record);
        return section.FindTexture(id);
    }

    RenderResourceSection section;
    ResolveSection* previousSection = nullptr;
    std::vector<PCMaterial*> materials;
    ParticleDrawContext context;
    ParticleDrawState state;
    // Counters that the context points to instead of holding them, so they have to live as long as
    // the context is used.
    std::atomic<uint32_t> bytes{0};
    std::atomic<int32_t> drawn{0};
};

TEST_F(ParticleDeviceReplay, PlainRecordsBecomeQuadPrimitivesAndLitRecordsDrawThroughTheirMaterials) {
    ASSERT_NO_FATAL_FAILURE(BeginView());
    const ParticlePlainVertex plain[4] = {{0.1f, -0.1f, 40.0f, 0xFF808080u, 1, 1, {}},
                                          {-0.1f, -0.1f, 40.0f, 0xFF808080u, 0, 1, {}},
                                          {-0.1f, 0.1f, 40.0f, 0xFF808080u, 0, 0, {}},
                                          {0.1f, 0.1f, 40.0f, 0xFF808080u, 1, 0, {}}};
    const ParticleLitVertex lit[4] = {};
    PCMaterial* lamp = Material(1);
    PCMaterial* glass = Material(2);
    static ParticleRigLightEntry rigs[kChainNodeCount];
    // Rows 0 and 2 have a black colour, so they add no light in spite of their intensity of 1.
    // Only row 1 has a direction and a colour, which makes it easy to recognise in the material
    // parameters.
    rigs[5].rows[0] = rigs[5].rows[2] = ParticleRigLightRow{{0.0f, 0.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
    rigs[5].rows[1] = ParticleRigLightRow{{0.0f, 0.6f, 0.8f}, 2.0f, {1.0f, 0.5f, 0.25f, 1.0f}};
    context.rigLights = rigs;
    // Two quads batched in one record, a third under another texture; two lit
    // quads of one material and rig 5, one of another material without a rig.
    ParticleDraw_EmitPlainQuad(state, 4, 7, plain, 40.0f);
    // This quad has the same blend code and texture as the one before, so it joins that record.
    // The next quad changes both and has to open a new one.
    ParticleDraw_EmitPlainQuad(state, 4, 7, plain, 40.0f);
    ParticleDraw_EmitPlainQuad(state, 5, 8, plain, 30.0f);
    // The rig is stored plus one above the lowest bit: rig 5 becomes 6, and (6 << 1) | 1 is 13.
    // That leaves 0 free to mean no rig, as the glass quad below uses it.
    ParticleDraw_EmitLitQuad(state, 0, lamp, lit, (6u << 1) | 1u, 30.0f);
    ParticleDraw_EmitLitQuad(state, 0, lamp, lit, (6u << 1) | 1u, 30.0f);
    ParticleDraw_EmitLitQuad(state, 0, glass, lit, 0u, 30.0f);
    // Six quads make four records: two plain ones with 2 and 1 quads, and two lit ones with 2 and
    // 1.
    EXPECT_EQ(Replay(), 4);

    // This local hides the fixture's counter of the same name for the rest of the test.
    const std::vector<const PCPrimitive*> drawn = Drawn<PCPrimitive>();
    ASSERT_EQ(drawn.size(), 2u) << "one primitive a plain record";
    // A multiset compares the counts without relying on the order in which the scene returns its
    // primitives.
    std::multiset<uint32_t> counts;
    for (const PCPrimitive* p : drawn) {
        counts.insert(p->PrimitiveCount());
        EXPECT_NE(p->Flags() & kPrimNoMatrix, 0u) << "the record's flags";
        EXPECT_EQ(p->Flags() & kPrimKindMask, kPrimKindQuads << kPrimKindShift);
        EXPECT_NE(p->Vertices().buffer, nullptr) << "the vertices were copied to the frame's pool";
    }
    EXPECT_EQ(counts, (std::multiset<uint32_t>{1u, 2u}));

    const std::vector<const PCNGAPrimitive*> lits = Drawn<PCNGAPrimitive>();
    ASSERT_EQ(lits.size(), 2u) << "one primitive a lit record";
    for (const PCNGAPrimitive* p : lits) {
        ASSERT_NE(p->Params(), nullptr);
        // Light n takes two rows, 2n for direction and intensity and 2n + 1 for colour. So light 0
        // has its intensity at [0][3], and light 1 is found in rows 2 and 3.
        const float(*params)[4] = p->Params()->materialParams;
        if (p->Material() == lamp) {
            EXPECT_EQ(p->PrimitiveCount(), 2u);
            EXPECT_FLOAT_EQ(params[0][3], 1.0f) << "rig light 0 is off";
            EXPECT_FLOAT_EQ(params[2][1], 0.6f) << "rig light 1's direction";
            EXPECT_FLOAT_EQ(params[2][3], 2.0f) << "and intensity";
            EXPECT_FLOAT_EQ(params[3][1], 0.5f) << "and colour";
        } else {
            EXPECT_EQ(p->Material(), glass);
            EXPECT_EQ(p->PrimitiveCount(), 1u);
            EXPECT_FLOAT_EQ(params[2][3], 0.0f) << "no rig";
        }
    }
    EndView();
}

TEST_F(ParticleDeviceReplay, EachBlendCodeReachesTheDeviceAsItsBlendMode) {
    ASSERT_NO_FATAL_FAILURE(BeginView());
    const ParticlePlainVertex quad[4] = {};
    const uint32_t codes[] = {0, 4, 5, 6, 7};
    // The texture is the same throughout and only the blend code changes, which alone is enough to
    // start a new record. Hence five quads give five records and five primitives, one for each
    // mode.
    for (uint32_t code : codes) ParticleDraw_EmitPlainQuad(state, code, 7, quad, 40.0f);
    EXPECT_EQ(Replay(), 5);
    std::multiset<int32_t> modes;
    for (const PCPrimitive* p : Drawn<PCPrimitive>()) modes.insert(p->BlendMode());
    EXPECT_EQ(modes, (std::multiset<int32_t>{0, 4, 5, 6, 7}));
    EndView();
}

TEST_F(ParticleDeviceReplay, ARecordDrawsWithTheTextureItsFrameIdNamesOrWhiteWithoutOne) {
    PCTexture* spot = LoadTexture(0x0740);
    ASSERT_NE(spot, nullptr);
    ASSERT_NO_FATAL_FAILURE(BeginView());
    const ParticlePlainVertex quad[4] = {{0.1f, -0.1f, 40.0f, 0xFFFFFFFFu, 1, 0, {}},
                                         {-0.1f, -0.1f, 40.0f, 0xFFFFFFFFu, 0, 0, {}},
                                         {-0.1f, 0.1f, 40.0f, 0xFFFFFFFFu, 0, 1, {}},
                                         {0.1f, 0.1f, 40.0f, 0xFFFFFFFFu, 1, 1, {}}};
    ParticleDraw_EmitPlainQuad(state, 5, 0x0740, quad, 40.0f);
    // An id that finds no texture does not drop the record: the primitive is still drawn, with a
    // null texture.
    ParticleDraw_EmitPlainQuad(state, 5, 0x0741, quad, 40.0f);   // names nothing loaded
    EXPECT_EQ(Replay(), 2);
    std::multiset<const PCTexture*> textures;
    for (const PCPrimitive* p : Drawn<PCPrimitive>()) textures.insert(p->Texture());
    EXPECT_EQ(textures, (std::multiset<const PCTexture*>{spot, nullptr}));
    EndView();
    // The texture is released only after the view has ended, as the primitive drawn above refers
    // to it.
    section.ReleaseResource(0x0740);
}

TEST_F(ParticleDeviceReplay, WithoutAViewProjectionScaleNothingIsDrawn) {
    // SetUp gave the context a scale of 512, so it has to be cleared here for the case to be
    // tested at all.
    context.viewProjectionScale = 0.0f;
    ASSERT_NO_FATAL_FAILURE(BeginView());
    const ParticlePlainVertex quad[4] = {};
    ParticleDraw_EmitPlainQuad(state, 5, 7, quad, 40.0f);
    // The count says how many records were read from the stream and not how many were drawn, so 1
    // and an empty scene do not contradict each other.
    EXPECT_EQ(Replay(), 1) << "replayed, but the device is handed nothing it could place";
    EXPECT_TRUE(Drawn<PCPrimitive>().empty());
    EndView();
}

TEST_F(ParticleDeviceReplay, AViewsPassTakesOnlyTheFrameMemoryItsStreamFilled) {
    auto system = std::make_unique<ParticleSystem>();
    system->Reset();
    Particle& p = system->particles[0];
    p = Particle{};
    p.kind = (1 << 5) | 1;   // draw class 1, a camera-facing quad
    p.position = Vector3(0.0f, 0.0f, 100.0f);
    p.size = 10.0f;
    p.ramp = 4096;
    p.colour = 0xFF808080u;
    // The draw list is filled by hand with a single entry, because no update runs in this test to
    // build it. drawCount has to agree with the entries written.
    system->writer->draw[0] = ParticleDrawEntry{0, 0};
    system->writer->drawCount = 1;
    // The frame and scene are opened directly and not through the fixture's BeginView, as that
    // would also open a stream. FX_DrawView takes its own command memory, and that memory is what
    // is measured here.
    ASSERT_TRUE(device->BeginFrame(0.0f));
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    // Taken after the scene has begun, so that what the frame and the scene use themselves does
    // not count towards the pass.
    const size_t before = device->CurrentFrameHeap()->BytesUsed();
    FX_DrawView(system.get(), Matrix4{}, nullptr);
    EXPECT_EQ(system->particlesDrawn, 1);
    // One vertex block and one command block; without a view projection
    // scale the replay hands the device nothing that would take more.
    EXPECT_EQ(device->CurrentFrameHeap()->BytesUsed() - before,
              static_cast<size_t>(kParticleVertexBlock + kParticleCommandBlock));
    EndView();
    system->ReleaseChains();
}

// The particle vertex format is made once and lays out the lit vertex.
TEST(ParticleVertexFormat, IsMadeOnceAndLaysOutTheLitVertex) {
    const VertexLayout* format = ParticleDraw_VertexFormat();
    ASSERT_NE(format, nullptr);
    // The same pointer on a second call means that the format is shared, so callers must not
    // change or free it.
    EXPECT_EQ(ParticleDraw_VertexFormat(), format);
    // The stride and the offsets are compared with the struct itself. If a field of
    // ParticleLitVertex is moved or added without changing the format, this test fails before the
    // device reads the wrong bytes.
    EXPECT_EQ(format->stride0, sizeof(ParticleLitVertex));
    EXPECT_NE(format->hash, 0u);
    // Asserted and not just expected, because the loop below reads five elements.
    ASSERT_EQ(format->count, 5u);
    const struct {
        VertexAttribute attribute;
        size_t offset;
    } expected[] = {{kAttrPosition, offsetof(ParticleLitVertex, position)},
                    {kAttrColor1, offsetof(ParticleLitVertex, colour)},
                    {kAttrTexcoord1, offsetof(ParticleLitVertex, u)},
                    {kAttrNormal, offsetof(ParticleLitVertex, normal)},
                    {kAttrTangent, offsetof(ParticleLitVertex, tangent)}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(format->Elements()[k].key, VertexAttributeKey(expected[k].attribute)) << k;
        EXPECT_EQ(format->Elements()[k].offset, expected[k].offset) << k;
        EXPECT_EQ(format->Elements()[k].stream, 0u) << k;
    }
}

// Lights light the particle pass when their reach is in view: in front of
// the near distance, short of the far plane, inside the virtual screen's sides.
TEST(ParticleLights, ASphereIsInViewWhenItReachesPastEverySide) {
    ParticleDrawContext context;
    context.viewProjectionScale = 256.0f;   // the sides at |x| = z and |y| = z x 0.875
    context.farPlane = 1000.0f;
    // In depth the sphere's nearest or farthest point decides. At 10 a radius of 7 reaches 17 and
    // is in, while 5 reaches 15 and is out, so the near distance lies between the two. At 1100 a
    // radius of 150 comes back to 950, inside the far plane at 1000, but 50 only gets to 1050.
    struct Case {
        const char* what;
        Vector3 centre;
        float radius;
        bool in;
    } cases[] = {
        {"ahead", Vector3(0, 0, 100), 1.0f, true},
        {"behind the eye", Vector3(0, 0, -50), 10.0f, false},
        {"reaching past the near distance", Vector3(0, 0, 10), 7.0f, true},
        {"short of the near distance", Vector3(0, 0, 10), 5.0f, false},
        {"beyond the far plane", Vector3(0, 0, 1100), 50.0f, false},
        {"reaching back over the far plane", Vector3(0, 0, 1100), 150.0f, true},
        {"off to the right", Vector3(200, 0, 100), 50.0f, false},
        {"off to the right, reaching in", Vector3(200, 0, 100), 80.0f, true},
        {"below", Vector3(0, -150, 100), 30.0f, false},
        {"below, reaching in", Vector3(0, -150, 100), 60.0f, true},
    };
    // At the sides the distance square to the slanted plane counts. From (200, 0, 100) to x = z it
    // is 100 / 1.414, about 70.7, so a radius of 50 misses and 80 reaches in. From y = -150 to the
    // lower side it is about 47, between 30 and 60. Comparing only along x would wrongly reject
    // the 80: 200 - 80 is 120, still more than 100.
    for (const Case& c : cases) EXPECT_EQ(ParticleDraw_SphereInView(context, c.centre, c.radius), c.in) << c.what;
}

// The pass's own render lights: made from the light's resource, then given
// what the unit's light record sets, the radius and the placement, and gone
// from the device once the pass releases them.
TEST_F(ParticleDeviceReplay, ThePassMakesItsLightsFromTheResourceAndReleasesThem) {
    PCLightResource* resource = device->CreateLightResource(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 2.0f, 1000.0f));
    ASSERT_NE(resource, nullptr);
    // Counted after the resource was made, so the difference is made up of the pass's lights
    // alone.
    const size_t before = device->LightManager().LightCount();
    LevelLight own{};
    // The record's colour and intensity count only when their enable fields are set. The record
    // none has zeros in both and must still leave the resource's red and 2, since otherwise the
    // light would go black.
    own.colourEnable = 1;
    // Record colours are bytes and the light's are fractions: 51 / 255 is 0.2 and 255 is 1. The
    // fourth component comes out as 1.
    own.colour[0] = 0, own.colour[1] = 51, own.colour[2] = 255;
    own.intensityEnable = 1;
    own.intensity = 3.0f;
    LevelLight none{};
    Matrix4 at;
    at.m[3][0] = 10.0f, at.m[3][1] = 20.0f, at.m[3][2] = 30.0f;
    struct Case {
        const char* what;
        const LevelLight* record;
        float colour[4];
        float intensity;
    } cases[] = {
        {"no record: the resource's colour and intensity", nullptr, {1, 0, 0, 1}, 2.0f},
        {"a record that sets neither", &none, {1, 0, 0, 1}, 2.0f},
        {"the record's own colour and intensity", &own, {0, 0.2f, 1, 1}, 3.0f},
    };
    ParticlePassLights lights;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCRenderLight* light = ParticleDraw_MakeLight(*device, resource, c.record, 250.0f, at);
        ASSERT_NE(light, nullptr);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(light->Color()[k], c.colour[k], 1e-6f) << k;
        EXPECT_FLOAT_EQ(light->Intensity(), c.intensity);
        EXPECT_FLOAT_EQ(light->Range(), 250.0f) << "the radius, not the resource's range";
        EXPECT_FLOAT_EQ(light->WorldMatrix().m[3][2], 30.0f);
        // The list takes the light, and count is what the release goes by. A light that is made
        // but not entered here would stay on the device and break the last LightCount check.
        lights.lights[lights.count++] = light;
        ++lights.made;
    }
    EXPECT_EQ(device->LightManager().LightCount(), before + std::size(cases));
    // This puts the lights on the device's active list, so the release has to take them off that
    // list as well as out of the manager. Without this call the last ActiveCount check would prove
    // nothing.
    device->SetLightLists(true, lights.lights, lights.count, nullptr, 0, 0, false);
    EXPECT_EQ(device->LightManager().ActiveCount(), lights.count);
    EXPECT_EQ(ParticleDraw_MakeLight(*device, nullptr, &own, 1.0f, at), nullptr) << "no resource, no light";
    ParticleDraw_ReleaseLights(lights);
    EXPECT_EQ(lights.count, 0);
    EXPECT_EQ(device->LightManager().LightCount(), before);
    EXPECT_EQ(device->LightManager().ActiveCount(), 0) << "nothing released is left in the device's list";
    // Releasing the lights does not give up the test's own reference to the resource, so it is
    // released separately, after the lights that were made from it.
    resource->Release();
}

// A plain vertex (its x and y times its depth) lifted to the world is the
// point the builders projected, for views turned and moved.
TEST(ParticleLift, TakesAProjectedPointBackToTheWorld) {
    struct Case {
        const char* what;
        float scale;
        Vector3 eye, point;
        float turn;   // about the view's y axis, radians
    } cases[] = {
        {"straight ahead", 512.0f, Vector3(0, 0, 0), Vector3(0, 0, 50), 0.0f},
        {"off to a corner", 443.4f, Vector3(0, 0, 0), Vector3(30, -20, 80), 0.0f},
        {"moved and turned", 600.0f, Vector3(100, -40, 7), Vector3(-25, 12, 300), 0.7f},
    };
    // Each case goes there and back: the world point is projected with the scaled view, then
    // lifted again with a matrix made from the context. It only works out if the context holds the
    // same scale and view as the projection used.
    for (const Case& c : cases) {
        ParticleDrawContext context;
        context.viewProjectionScale = c.scale;
        Matrix4 view;
        view.m[0][0] = std::cos(c.turn);
        view.m[0][2] = -std::sin(c.turn);
        view.m[2][0] = std::sin(c.turn);
        view.m[2][2] = std::cos(c.turn);
        // The translation is in row 3, the same row that holds a light's position in its placement
        // matrix.
        view.m[3][0] = c.eye.x;
        view.m[3][1] = c.eye.y;
        view.m[3][2] = c.eye.z;
        context.instanceView = view;
        Matrix4 screenView, lift;
        ParticleDraw_ScaleToScreen(view, screenView, c.scale);
        Vector3 screen;
        ParticleDraw_Project(c.point, screenView, screen);
        // Checked first, so that a case whose point is too near fails here with its name and not
        // later as a puzzling difference in the result.
        ASSERT_GE(screen.z, gParticleNearDistance) << c.what;
        ASSERT_TRUE(ParticleDraw_LiftToWorld(context, lift)) << c.what;
        Vector3 back;
        // Projection divides x and y by the depth but leaves the depth itself in z. Multiplying
        // them by z undoes the division, which a matrix alone could not do, and the lift then
        // takes off the scale and the view.
        Matrix4TransformPoint(back, lift, Vector3(screen.x * screen.z, screen.y * screen.z, screen.z));
        EXPECT_NEAR(back.x, c.point.x, 1e-3f) << c.what;
        EXPECT_NEAR(back.y, c.point.y, 1e-3f) << c.what;
        EXPECT_NEAR(back.z, c.point.z, 1e-3f) << c.what;
    }
}

}  // namespace
