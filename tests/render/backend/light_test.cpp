// Lights: what a light resource derives from its record, render lights and
// their per-frame records, the light sets the manager interns, the constants
// a set loads, the frame tables and the falloff texture's rows, and light
// items of the data table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "datagen/light_writer.h"
#include "null_system_fixture.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/render_resource_section.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;

// The base record of these tests: pure red, intensity 1, range 1000. The spot angles are full cone
// angles in radians, so the half angles used further down are 0.25 and 0.5.
LightDataRecord Record(uint32_t kind, bool shadows = false) {
    LightDataRecord r = datagen::PlainLightRecord(kind, 255, 0, 0, 1.0f, 1000.0f);
    r.spotInner = 0.5f;
    r.spotOuter = 1.0f;
    r.castsShadows = shadows ? 1 : 0;
    return r;
}

TEST(LightResource, ResolveDerivesColourFlickerAndFalloffTexels) {
    LightDataRecord r = Record(kLightOmni, true);
    // 51 / 255 = 0.2, the green value expected below.
    r.color[1] = 51;
    r.flickerPeriod = 4.0f;
    const float values[] = {std::nanf(""), -1.0f, 2.0f, 0.5f, 1.0f, std::numeric_limits<float>::infinity()};
    // Falloff values are clamped to 0..1, scaled by 255, rounded down and put into bits 16 to 23.
    // NaN and -1 give 0, 2 and infinity give 255, and 0.5 gives 127 from 127.5.
    const uint32_t texels[] = {0, 0, 255u << 16, 127u << 16, 255u << 16, 255u << 16};
    for (size_t i = 0; i < std::size(values); ++i) r.falloff[i] = values[i];
    // Resources are reference counted, so they are made with new and let go with Release, not
    // delete.
    auto* resource = new PCLightResource();
    resource->ReceiveData(reinterpret_cast<const uint8_t*>(&r), sizeof r, 0);
    resource->Resolve();
    EXPECT_FLOAT_EQ(resource->Color()[0], 1.0f);
    EXPECT_FLOAT_EQ(resource->Color()[1], 0.2f);
    EXPECT_FLOAT_EQ(resource->Color()[3], 1.0f);
    EXPECT_FLOAT_EQ(resource->FlickerReciprocal(), 0.25f);
    EXPECT_EQ(resource->Record().castsShadows, 0);  // omni lights cast no shadows
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(resource->FalloffTexels()[i], texels[i]) << i;
    // -1 stands for a resource that has no place in a frame's table yet.
    EXPECT_EQ(resource->frameIndex, -1);
    resource->Release();

    LightDataRecord d = Record(kLightDirectional, true);
    // Resolve lowers a shadow map size of 4096 to 1024, keeps the shadow flag it cleared for the
    // omni light, and turns a period of 0 into a reciprocal of 0 instead of infinity.
    d.shadowMapSize = 4096;
    d.flickerPeriod = 0.0f;
    auto* directional = new PCLightResource();
    directional->ReceiveData(reinterpret_cast<const uint8_t*>(&d), sizeof d, 0);
    directional->Resolve();
    EXPECT_EQ(directional->Record().shadowMapSize, 1024u);
    EXPECT_EQ(directional->Record().castsShadows, 1);
    EXPECT_FLOAT_EQ(directional->FlickerReciprocal(), 0.0f);
    directional->Release();
}

TEST(LightResource, BytesPastTheRecordAreRefused) {
    auto* resource = new PCLightResource();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    resource->ReceiveData(bytes, 8, 0);
    EXPECT_FALSE(resource->Bad());
    // Starting four bytes before the end, only half of the eight bytes fit; the whole piece is
    // refused and the resource is marked bad.
    resource->ReceiveData(bytes, 8, sizeof(LightDataRecord) - 4);
    EXPECT_TRUE(resource->Bad());
    // 0xFFFFFFF8 + 8 is 0 in 32 bits, so a bound that adds offset and size would let this through.
    // The record's first four bytes, still 1, 2, 3, 4, show that nothing was written.
    resource->ReceiveData(bytes, 8, 0xFFFFFFF8u);  // no wrap in the bound
    EXPECT_EQ(resource->Record().kind, 0x04030201u);
    resource->Release();
}

TEST(LightMaths, FractionalPartStaysInTheUnitIntervalForAnyInput) {
    // Negative input counts up from the integer below, so -0.25 gives 0.75. For -1e-12 that sum
    // rounds to exactly 1.0 in a float, which is outside the interval, so 0 is expected, as it is
    // for NaN and infinity.
    const float cases[][2] = {{2.25f, 0.25f}, {-0.25f, 0.75f}, {-3.0f, 0.0f}, {-1e-12f, 0.0f},
                              {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(FractionalPart(c[0]), c[1]) << c[0];
}

TEST(LightMaths, Lookup2HashesKnownInputs) {
    // Every byte length takes another tail of the mix; equal input, equal hash.
    const uint8_t bytes[28] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    EXPECT_EQ(Lookup2Hash(bytes, 28, 0), Lookup2Hash(bytes, 28, 0));
    // The hash works in blocks of 12 bytes: 28 bytes are two blocks and a tail of four, 24 are two
    // blocks and no tail.
    EXPECT_NE(Lookup2Hash(bytes, 28, 0), Lookup2Hash(bytes, 24, 0));
    EXPECT_NE(Lookup2Hash(bytes, 4, 0), Lookup2Hash(bytes, 4, 1));
    // The hash of no bytes is pinned to a fixed number, because the checks above only compare
    // results with each other and would miss a changed mixing step.
    EXPECT_EQ(Lookup2Hash(bytes, 0, 0), 0xBD49D10Du);
}

TEST(LightMaths, Lookup2OverWordsEqualsLookup2OverTheirBytes) {
    // Light sets are hashed as words; every count 0-7 must give the chain the
    // byte form gives, whatever the initial value and the top bytes.
    const uint32_t words[7] = {0x00000010u, 0x12345678u, 0xFFFFFFF0u, 0x80000001u, 0x0000ABCDu, 0x7F00FF00u, 0xDEADBEEFu};
    // The bytes are spelled out lowest first by shifting, so the comparison does not depend on the
    // byte order of the machine.
    uint8_t bytes[28];
    for (int i = 0; i < 7; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    // Three words fill a block, so counts 0 to 7 meet an empty input, partial tails, exact blocks
    // at 3 and 6, and two blocks with a tail at 7.
    for (uint32_t initial : {0u, 1u, 0x9E3779B9u})
        for (uint32_t n = 0; n <= 7; ++n)
            EXPECT_EQ(Lookup2HashWords(words, n, initial), Lookup2Hash(bytes, 4 * n, initial)) << n << " " << initial;
}

class LightTest : public testing_gfx::NullSystemTest {
protected:
    // Virtual, so a derived fixture can start with other settings; it then calls Start itself in
    // place of this SetUp.
    void SetUp() override { Start({}); }
    void Start(PCDeviceManager::Settings settings) {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        PCDeviceManager::Settings s = testing_gfx::ValidSettings(*manager);
        // Only enableShadows is taken from the argument. The rest comes from settings valid for
        // the acquired manager, so other fields a caller fills in have no effect.
        s.enableShadows = settings.enableShadows;
        ASSERT_TRUE(manager->Init(nullptr, s));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    // Takes things down in the reverse of their making: render lights before the resources they
    // were made from, both before the device, the base fixture last. The device is null when Start
    // stopped early.
    void TearDown() override {
        lights.clear();
        for (PCLightResource* r : resources) r->Release();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // The fixture keeps both halves: the resource until TearDown releases it, the render light in
    // a unique_ptr. The returned pointer is borrowed and dies with its entry in lights.
    PCRenderLight* Light(const LightDataRecord& record) {
        PCLightResource* resource = device->CreateLightResource(record);
        resources.push_back(resource);
        lights.emplace_back(device->CreateRenderLight(resource));
        return lights.back().get();
    }
    // The texture is set on the resource after the render light was made, so the light must look
    // it up through its resource and not rely on what it saw at creation.
    PCRenderLight* Projected(uint32_t kind) {
        PCRenderLight* light = Light(Record(kind));
        light->Resource()->SetProjectedTexture(device->GetBuiltinTexture(PCRenderDevice::kWhite));
        return light;
    }
    // Opens a frame and one scene in it. A test that wants a second scene opens and closes that
    // one itself, then calls End for this one.
    void Begin() {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
    }
    // Closes in the reverse order and flushes, so the frame is finished when End returns.
    void End() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    // Gives the manager a list with no shadow lights and an empty view mask, then asks for its
    // set. The vector need only live for the call.
    LightSet* SetOf(const std::vector<PCRenderLight*>& given) {
        device->LightManager().SetActiveLights(given.data(), static_cast<int32_t>(given.size()), nullptr, 0, 0);
        return device->LightManager().GetLightSet();
    }
    // Looks only at the first count records; places beyond them are not part of the set.
    bool Contains(const LightSet* set, const PCRenderLight* light) const {
        for (int i = 0; i < set->count; ++i)
            if (set->records[i]->light == light) return true;
        return false;
    }
    PCRenderDevice* device = nullptr;
    std::vector<PCLightResource*> resources;
    std::vector<std::unique_ptr<PCRenderLight>> lights;
};

TEST_F(LightTest, RenderLightsStartFromTheirResource) {
    PCRenderLight* omni = Light(Record(kLightOmni));
    // A new light has the shadow bit and nothing else, so it starts disabled. The bit alone does
    // not make it cast: CastsShadows is still false below, as the resource is an omni light.
    EXPECT_EQ(omni->State(), PCRenderLight::kStateShadows);
    // Scale 0 and offset 1 make the cone factor cos * 0 + 1 = 1 in every direction, so an omni
    // light goes through the same formula as a spot.
    EXPECT_FLOAT_EQ(omni->SpotTerms()[0], 0.0f);
    EXPECT_FLOAT_EQ(omni->SpotTerms()[1], 1.0f);
    EXPECT_FLOAT_EQ(omni->Intensity(), 1.0f);
    EXPECT_FLOAT_EQ(omni->Range(), 1000.0f);
    EXPECT_FLOAT_EQ(omni->Color()[0], 1.0f);
    // The default shadow terms; SetShadowParams with false brings them back further down.
    EXPECT_FLOAT_EQ(omni->ShadowParams()[0], 1.0f / 65536.0f);
    EXPECT_FLOAT_EQ(omni->ShadowParams()[1], 2.2f);
    EXPECT_EQ(omni->ShadowViewCount(), 0);
    EXPECT_FALSE(omni->CastsShadows());
    EXPECT_EQ(device->LightManager().LightCount(), 1u);

    PCRenderLight* sun = Light(Record(kLightDirectional, true));
    // A directional light has four shadow views and starts with all of them on, mask 15 = binary
    // 1111. A spot has one view and a mask of 0.
    EXPECT_EQ(sun->ShadowViewCount(), 4);
    EXPECT_EQ(sun->ShadowViewMask(), 15u);
    EXPECT_TRUE(sun->CastsShadows());
    sun->SetShadowCasting(false);
    EXPECT_FALSE(sun->CastsShadows());
    sun->SetSecondaryFlag(true, 1, 2, 3);
    EXPECT_EQ(sun->State() & PCRenderLight::kStateSecondary, 0u);  // never for directional lights
    // The flag is refused for a directional light, yet the three floats are stored all the same.
    EXPECT_FLOAT_EQ(sun->SecondaryFloats()[2], 3.0f);

    PCRenderLight* spot = Light(Record(kLightSpot, true));
    EXPECT_EQ(spot->ShadowViewCount(), 1);
    EXPECT_EQ(spot->ShadowViewMask(), 0u);
    spot->SetSecondaryFlag(true, 1, 2, 3);
    EXPECT_NE(spot->State() & PCRenderLight::kStateSecondary, 0u);
    spot->SetShadowParams(true, 4, 5, 6);
    EXPECT_FLOAT_EQ(spot->ShadowParams()[2], 6.0f);
    spot->SetShadowParams(false, 4, 5, 6);
    EXPECT_FLOAT_EQ(spot->ShadowParams()[1], 2.2f);
    // SetEnabled returns whether the state changed, so the second call with the same value gives
    // false.
    EXPECT_TRUE(spot->SetEnabled(true));
    EXPECT_FALSE(spot->SetEnabled(true));
    EXPECT_TRUE(spot->IsEnabled());

    // A light that goes away leaves the manager's list.
    lights.erase(lights.begin());
    // Three lights were made and the first was destroyed through its unique_ptr; its resource
    // stays until TearDown.
    EXPECT_EQ(device->LightManager().LightCount(), 2u);
}

TEST_F(LightTest, ConeScalesStayFiniteAndSpanTheCone) {
    PCRenderLight* spot = Light(Record(kLightSpot));
    // An ordinary cone, equal angles, an inner angle wider than the outer, a cone of no width and
    // one almost so. The scale divides by the difference of the two cosines, which is zero,
    // negative or tiny in the last four.
    const float cases[][2] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, 0.0f}, {0.3f, 0.30001f}};
    for (const auto& c : cases) {
        spot->SetSpotAngles(c[0], c[1]);
        const float scale = spot->SpotTerms()[0], offset = spot->SpotTerms()[1];
        EXPECT_TRUE(std::isfinite(scale) && scale > 0.0f) << c[0] << " " << c[1];
        EXPECT_TRUE(std::isfinite(offset));
        // The cone factor is 0 at the outer edge.
        EXPECT_NEAR(std::cos(c[1] * 0.5f) * scale + offset, 0.0f, 1e-3f);
    }
    // With half angles 0.25 and 0.5 the cosines are 0.9689 and 0.8776, so the scale is 1 / 0.0913,
    // about 10.95, and the offset about -9.61: factor 1 at the inner edge, 0 at the outer.
    spot->SetSpotAngles(0.5f, 1.0f);
    EXPECT_NEAR(std::cos(0.25f) * spot->SpotTerms()[0] + spot->SpotTerms()[1], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(spot->TanHalfOuter(), std::tan(0.5f));
    // Omni lights keep their terms.
    PCRenderLight* omni = Light(Record(kLightOmni));
    omni->SetSpotAngles(0.1f, 0.2f);
    EXPECT_FLOAT_EQ(omni->SpotTerms()[1], 1.0f);
}

TEST_F(LightTest, FlickerPhaseIndexesTheCurveForAnyPeriodSeedOrTime) {
    // Time is in milliseconds and the period in seconds. 2000 ms at period 4 is phase 0.5, and 0.5
    // * 255 = 127.5 gives index 127. At period -4, 1000 ms is -0.25, which wraps to 0.75 and gives
    // 191.
    struct Case {
        float period;
        uint32_t time;
        int32_t index;
    } cases[] = {
        {0.0f, 123456, 0},            // period 0: phase 0
        {4.0f, 2000, 127},            // half a period
        {-4.0f, 1000, 191},           // a negative period runs backwards, still inside
        {std::nanf(""), 5000, 0},     // not finite: index 0
        {1e-30f, 4000000000u, 0},
    };
    for (const Case& c : cases) {
        LightDataRecord r = Record(kLightOmni);
        r.flickerOn = 1;
        r.flickerPeriod = c.period;
        PCRenderLight* light = Light(r);
        // Both outputs start outside their valid ranges, so a call that leaves one unwritten fails
        // the checks.
        int32_t index = -1;
        float fraction = -1.0f;
        light->FlickerPhase(c.time, index, fraction);
        EXPECT_GE(index, 0);
        EXPECT_LE(index, 255);
        EXPECT_EQ(index, c.index) << c.period;
        EXPECT_GE(fraction, 0.0f);
        EXPECT_LT(fraction, 1.0f);
        EXPECT_TRUE(std::isfinite(light->AnimatedIntensity(c.time)));
    }
}

TEST_F(LightTest, RecordsCarryTheShaderTermsOncePerFrame) {
    PCRenderLight* omni = Light(Record(kLightOmni));
    LightDataRecord s = Record(kLightSpot);
    s.sourceRadius = 10.0f;
    PCRenderLight* spot = Light(s);
    // The translation sits in the matrix's last row, so this moves the light 100 along x.
    Matrix4 place;
    place.m[3][0] = 100.0f;
    spot->SetMatrix(place);
    Begin();
    LightRecord* a = omni->GetRecord();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(omni->GetRecord(), a);  // once per frame
    // For range 1000 the first term is its reciprocal. The fourth is the middle of the resource's
    // row in a texture of 128 rows, 0.5 / 128 for the first resource to ask and 1.5 / 128 for the
    // second.
    EXPECT_FLOAT_EQ(a->rangeTerms[0], 0.001f);
    EXPECT_FLOAT_EQ(a->rangeTerms[2], 0.0f);
    EXPECT_FLOAT_EQ(a->rangeTerms[3], 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(a->nearOffset, -1001.0f);
    EXPECT_FLOAT_EQ(a->color[0], 1.0f);
    EXPECT_FLOAT_EQ(a->color[3], 0.3f);
    // Places in the frame's table are given out from 1 in the order of the GetRecord calls, so the
    // omni light has 1 and the spot 2.
    EXPECT_EQ(a->frameIndex, 1);
    EXPECT_FLOAT_EQ(a->shadow[3][2], -1.0f);

    LightRecord* b = spot->GetRecord();
    ASSERT_NE(b, nullptr);
    // A source of radius 10 is modelled by moving the cone's tip back until the cone is 10 wide at
    // the light's place: 10 / tan(0.5), about 18.3. The range grows by the same length, so the far
    // end stays where it was.
    const float nearOffset = 10.0f / std::tan(0.5f);
    EXPECT_FLOAT_EQ(b->nearOffset, nearOffset);
    EXPECT_FLOAT_EQ(b->range, 1000.0f + nearOffset);
    EXPECT_FLOAT_EQ(b->position[2], -nearOffset);  // moved back along +z
    EXPECT_FLOAT_EQ(b->position[0], 100.0f);
    EXPECT_FLOAT_EQ(b->rangeTerms[2], -nearOffset / (1000.0f + nearOffset));
    EXPECT_FLOAT_EQ(b->rangeTerms[3], 1.5f / 128.0f);  // its resource has the second row
    EXPECT_EQ(b->frameIndex, 2);

    // A setter alone keeps the record of the same scene; another scene rebuilds it.
    omni->SetIntensity(0.5f);
    // The new intensity is not visible yet: within a scene the record built first is handed out
    // again.
    EXPECT_EQ(omni->GetRecord(), a);
    RenderViewDesc view;
    // This scene opens inside the one from Begin, which is why one EndScene here and the one in
    // End are both needed.
    device->BeginScene(view, nullptr, nullptr, nullptr);
    LightRecord* rebuilt = omni->GetRecord();
    EXPECT_NE(rebuilt, a);
    EXPECT_FLOAT_EQ(rebuilt->color[0], 0.5f);
    device->EndScene();
    End();
    Begin();
    // CurrentRecord only looks and does not build, so it shows that nothing was carried over from
    // the frame before.
    EXPECT_EQ(omni->CurrentRecord(), nullptr);  // records end with their frame
    End();
}

// A set has three special places, three plain ones and one for a directional light. Lists are
// walked in order, so lights late in the list are the ones left out.
TEST_F(LightTest, LightSetsKeepAtMostSevenLightsByCategory) {
    auto omnis = [&](int n) {
        std::vector<PCRenderLight*> v;
        for (int i = 0; i < n; ++i) v.push_back(Light(Record(kLightOmni)));
        return v;
    };
    Begin();
    {
        const auto eight = omnis(8);
        LightSet* set = SetOf(eight);
        // Omni lights fill the plain places and go on into the special ones, so six of eight fit
        // and the seventh is out.
        EXPECT_EQ(set->count, 6);
        EXPECT_EQ(set->PlainCount(), 3);
        EXPECT_EQ(set->SpecialCount(), 3);
        EXPECT_FALSE(Contains(set, eight[6]));
    }
    {
        auto given = omnis(8);
        given.insert(given.begin(), Light(Record(kLightDirectional)));
        LightSet* set = SetOf(given);
        // The directional light has a place of its own and takes none from the six omni lights.
        EXPECT_EQ(set->count, 7);
        EXPECT_TRUE(set->HasDirectional());
        EXPECT_FALSE(Contains(set, given[8]));  // the eighth light
    }
    {
        PCRenderLight* first = Light(Record(kLightDirectional));
        PCRenderLight* second = Light(Record(kLightDirectional));
        LightSet* set = SetOf({first, second});
        // There is one directional place and the first in the list gets it; the second is not
        // moved elsewhere.
        EXPECT_EQ(set->count, 1);
        EXPECT_TRUE(Contains(set, first));
    }
    {
        std::vector<PCRenderLight*> casters;
        for (int i = 0; i < 4; ++i) casters.push_back(Light(Record(kLightSpot, true)));
        LightSet* set = SetOf(casters);
        // Shadow casters fit only the special places. The fourth is left out even though all three
        // plain places are free.
        EXPECT_EQ(set->count, 3);
        EXPECT_EQ(set->SpecialCount(), 3);
        EXPECT_FALSE(Contains(set, casters[3]));
    }
    {
        const std::vector<PCRenderLight*> spots = {Projected(kLightSpot), Projected(kLightSpot), Projected(kLightSpot)};
        LightSet* set = SetOf(spots);
        // Only two lights of a set may project a texture. The third is not dropped but counted as
        // plain.
        EXPECT_EQ(set->count, 3);
        EXPECT_EQ(set->ProjectedCount(), 2);
        EXPECT_EQ(set->SpecialCount(), 2);
        EXPECT_EQ(set->PlainCount(), 1);
    }
    // Casting shadows alone does not ask for the fallback; the record's shadowFallback field is 0
    // here.
    EXPECT_FALSE(SetOf({Light(Record(kLightSpot, true))})->ShadowFallback());
    End();
}

TEST_F(LightTest, EqualLightsInAnyOrderShareOneInternedSet) {
    PCRenderLight* a = Light(Record(kLightOmni));
    PCRenderLight* b = Light(Record(kLightSpot));
    PCRenderLight* c = Light(Record(kLightDirectional));
    Begin();
    // Sets are told apart by their records, which are kept in ascending order of arena offset.
    // Both lists come down to the same sequence and so to the same set.
    LightSet* first = SetOf({a, b, c});
    LightSet* again = SetOf({c, a, b});
    EXPECT_EQ(first, again);
    EXPECT_EQ(device->LightManager().SetsThisFrame(), 1);
    // Strictly ascending, so no record can be in a set twice.
    for (int i = 1; i < first->count; ++i)
        EXPECT_LT(ArenaOffsetOf(first->records[i - 1]), ArenaOffsetOf(first->records[i]));
    // The cache: the same lists answer without another walk.
    EXPECT_EQ(device->LightManager().GetLightSet(), first);
    EXPECT_EQ(SetOf({}), device->LightManager().EmptySet());
    // Null entries are left out, and a shorter list between two longer ones
    // leaves nothing of the longer one behind.
    EXPECT_EQ(SetOf({b})->count, 1);
    EXPECT_EQ(SetOf({nullptr, b, nullptr, c, a, nullptr}), first);
    EXPECT_EQ(SetOf({nullptr})->count, 0);
    // Two sets were made, the one of three lights and the one with b alone. The lists with no
    // lights got the shared empty set, which does not count.
    EXPECT_EQ(device->LightManager().SetsThisFrame(), 2);
    End();
}

// A list given again names the set it gave before, but only while nothing
// its set is made from has changed: each change below must give what a first
// walk of the list gives.
TEST_F(LightTest, AListGivenAgainFollowsEveryChangeOfItsLights) {
    // Three shadow casters fill the special places, so the fourth caster is
    // left out; once the first stops casting it is plain and the fourth gets in.
    std::vector<PCRenderLight*> casters;
    // Each light has its own resource here, so changing one leaves the others as they were.
    for (int i = 0; i < 4; ++i) casters.push_back(Light(Record(kLightSpot, true)));
    // Three casters, then a spot and three omni lights: the spot and two
    // omni are plain, the third omni is left out. A projected texture makes
    // the spot special, so it is left out and the third omni gets in.
    std::vector<PCRenderLight*> mixed;
    for (int i = 0; i < 3; ++i) mixed.push_back(Light(Record(kLightSpot, true)));
    PCRenderLight* spot = Light(Record(kLightSpot));
    mixed.push_back(spot);
    for (int i = 0; i < 3; ++i) mixed.push_back(Light(Record(kLightOmni)));
    PCRenderLight* omni = Light(Record(kLightOmni));
    PCRenderLight* other = Light(Record(kLightOmni));

    Begin();
    LightSet* first = SetOf(casters);
    EXPECT_FALSE(Contains(first, casters[3]));
    // Without a different list in between, the next call could be answered by the latest result
    // alone and would not test the memory of earlier lists.
    SetOf({other});  // another list in between
    EXPECT_EQ(SetOf(casters), first);
    casters[0]->SetShadowCasting(false);
    LightSet* changed = SetOf(casters);
    // One plain light and three casters: the place the first light gave up goes to the fourth.
    EXPECT_EQ(changed->count, 4);
    EXPECT_TRUE(Contains(changed, casters[3]));

    LightSet* plainSpot = SetOf(mixed);
    EXPECT_TRUE(Contains(plainSpot, spot));
    EXPECT_FALSE(Contains(plainSpot, mixed[6]));
    // The change is made on the resource, not on the render light, so the manager has to notice
    // changes there too.
    spot->Resource()->SetProjectedTexture(device->GetBuiltinTexture(PCRenderDevice::kWhite));
    LightSet* projected = SetOf(mixed);
    EXPECT_FALSE(Contains(projected, spot));
    EXPECT_TRUE(Contains(projected, mixed[6]));

    // A light changed inside a scene keeps its record there; another scene
    // gives it a new record, and the list's set holds the new one.
    LightSet* inFirstScene = SetOf({omni});
    omni->SetIntensity(0.5f);
    EXPECT_EQ(SetOf({omni}), inFirstScene);
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    LightSet* inSecondScene = SetOf({omni});
    ASSERT_EQ(inSecondScene->count, 1);
    // Comparing the set's address alone would not show which scene its record was built for, so
    // the record's scene is checked as well.
    EXPECT_EQ(inSecondScene->records[0]->scene, device->CurrentScene());
    EXPECT_NE(inSecondScene, inFirstScene);
    device->EndScene();
    End();

    // A new frame makes its own sets.
    Begin();
    LightSet* next = SetOf({other});
    // The generation goes up by one per frame and is kept in 16 bits. The cast makes the sum wrap
    // from 65535 to 0 as the field does.
    EXPECT_EQ(next->generation, static_cast<uint16_t>(first->generation + 1));
    EXPECT_EQ(next->records[0], other->CurrentRecord());
    End();
}

TEST_F(LightTest, AfterTwoHundredFiftySixSetsAFrameGetsTheSharedEmptySet) {
    std::vector<PCRenderLight*> pool;
    // 24 lights give 24 * 23 / 2 = 276 different pairs, enough for 257 sets with no repeats. The
    // one table row each resource takes stays below the 96 a frame has.
    for (int i = 0; i < 24; ++i) pool.push_back(Light(Record(kLightOmni)));
    Begin();
    int made = 0;
    LightSet* last = nullptr;
    for (int i = 0; i < 24 && made < 257; ++i)
        for (int j = i + 1; j < 24 && made < 257; ++j, ++made) last = SetOf({pool[i], pool[j]});
    ASSERT_EQ(made, 257);
    // The count stops at 256: the 257th pair gets the empty set, so its lights are missing but the
    // pointer is still valid.
    EXPECT_EQ(device->LightManager().SetsThisFrame(), 256);
    EXPECT_EQ(last, device->LightManager().EmptySet());
    End();
    // A new frame interns again.
    Begin();
    EXPECT_NE(SetOf({pool[0], pool[1]}), device->LightManager().EmptySet());
    End();
}

TEST_F(LightTest, SelectLightSetLoadsEachSlotsConstantsAndTheBooleanMask) {
    PCRenderLight* sun = Light(Record(kLightDirectional));
    PCRenderLight* projected = Projected(kLightSpot);
    PCRenderLight* caster = Light(Record(kLightSpot, true));
    PCRenderLight* omni = Light(Record(kLightOmni));
    Begin();
    LightSet* set = SetOf({sun, projected, caster, omni});
    ASSERT_EQ(set->count, 4);
    // Sized for the largest set; AssignSlots is checked only for the first count entries.
    int32_t slots[LightSet::kMaxLights];
    PCLightManager::AssignSlots(set, slots);
    for (int i = 0; i < set->count; ++i) {
        const PCRenderLight* l = set->records[i]->light;
        // Special lights take slots 0 to 2 with projected ones first, plain lights 3 to 5, the
        // directional light 6. The order of the records in the set does not matter, hence the
        // lookup by light.
        const int32_t expected = l == sun ? 6 : l == projected ? 0 : l == caster ? 1 : 3;
        EXPECT_EQ(slots[i], expected);
    }
    End();
    // The log is cleared after the frame has ended, so the lines below come from SelectLightSet
    // alone.
    system_->Log().Clear();
    device->LightManager().SelectLightSet(set);
    // Slot 3 (the omni light): position, direction, range terms, spot terms, colour from c193.
    const auto lines = Log();
    // Compares the start of a line only, so the constants' values are not checked. The space that
    // ends a prefix keeps register 20 from matching 208.
    auto has = [&](const std::string& prefix) {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // A slot's block has five registers from 178 on: slot 1 at 183, slot 3 at 178 + 15 = 193, slot
    // 6 at 178 + 30 = 208. Shadow matrices take four each from 158, so the projected ones can
    // start at 170 after three of them.
    EXPECT_TRUE(has("SetPixelShaderConstantF 208 "));  // slot 6
    EXPECT_TRUE(has("SetPixelShaderConstantF 178 "));  // slot 0
    EXPECT_TRUE(has("SetPixelShaderConstantF 183 "));  // slot 1
    EXPECT_TRUE(has("SetPixelShaderConstantF 193 "));  // slot 3
    EXPECT_TRUE(has("SetPixelShaderConstantF 158 "));  // shadow matrix of slot 0
    EXPECT_TRUE(has("SetPixelShaderConstantF 162 "));  // and of slot 1
    EXPECT_TRUE(has("SetPixelShaderConstantF 170 "));  // projected matrix of slot 0
    // After the start register 0 come seven flags, one per slot; slots 0, 1, 3 and 6 are in use.
    EXPECT_TRUE(has("SetPixelShaderConstantB 0 1 1 0 1 0 0 1"));
}

TEST_F(LightTest, ShadowCastersJoinTheListsOfTheirViews) {
    PCRenderLight* sun = Light(Record(kLightDirectional, true));
    PCRenderLight* spot = Light(Record(kLightSpot, true));
    Begin();
    PCRenderLight* shadowLights[] = {sun, spot};
    // The mask 0x5 is binary 101, so only views 0 and 2 of the directional light are drawn. The
    // caster joins those two lists and not the one of view 1.
    device->LightManager().SetActiveLights(shadowLights, 2, shadowLights, 2, 0x5);
    LightSet* set = device->LightManager().GetLightSet();
    ASSERT_EQ(set->count, 2);
    // A scene object serves as the drawable here, since the lists are only counted and nothing in
    // them is drawn.
    PCScene drawable(device, 0, RenderViewDesc{}, nullptr, nullptr, nullptr);
    device->LightManager().AddShadowCaster(&drawable, false);
    EXPECT_EQ(sun->CurrentRecord()->casters[0].Count(), 1);
    EXPECT_EQ(sun->CurrentRecord()->casters[1].Count(), 0);
    EXPECT_EQ(sun->CurrentRecord()->casters[2].Count(), 1);
    // A spot has a single view, and its list 0 gets the caster whatever the mask says of the
    // directional views.
    EXPECT_EQ(spot->CurrentRecord()->casters[0].Count(), 1);
    EXPECT_TRUE(sun->IsShadowReady());
    spot->SetShadowCasting(false);
    // Turning shadow casting off takes effect at once, even though the caster is still in the
    // record's list.
    EXPECT_FALSE(spot->IsShadowReady());
    End();
}

TEST_F(LightTest, FullFrameTablesLeaveLightsWithoutARecordAndScenesShareTheLastRow) {
    // 96 resources fill the table: a light of a 97th gets no record.
    std::vector<PCRenderLight*> many;
    for (int i = 0; i < 97; ++i) many.push_back(Light(Record(kLightOmni)));
    Begin();
    for (int i = 0; i < 96; ++i) ASSERT_NE(many[static_cast<size_t>(i)]->GetRecord(), nullptr);
    EXPECT_EQ(many[96]->GetRecord(), nullptr);
    // The refused light is not counted: the table stays at 96 resources, which own the falloff
    // rows 0 to 95.
    EXPECT_EQ(device->LightManager().BuildTable().resourceCount, 96);
    End();

    // 1,024 records of one resource fill the record table.
    PCLightResource* shared = device->CreateLightResource(Record(kLightOmni));
    resources.push_back(shared);
    std::vector<std::unique_ptr<PCRenderLight>> same;
    // With one resource for all lights just one resource row is used, so it is the record table
    // that runs full. The lights are local and are destroyed before TearDown releases the resource
    // and the device.
    for (int i = 0; i < 1025; ++i) same.emplace_back(device->CreateRenderLight(shared));
    Begin();
    for (int i = 0; i < 1024; ++i) ASSERT_NE(same[static_cast<size_t>(i)]->GetRecord(), nullptr);
    EXPECT_EQ(same[1024]->GetRecord(), nullptr);
    EXPECT_EQ(device->LightManager().BuildTable().recordCount, 1024);
    RenderViewDesc view;
    std::vector<int32_t> rows;
    // Rows 96 to 127 are for scenes. Begin took 96, so the loop starts at 97 and reaches 127 at
    // its 31st scene; later ones share that row and do not write past the texture.
    for (int i = 0; i < 33; ++i) {
        device->BeginScene(view, nullptr, nullptr, nullptr);
        rows.push_back(device->CurrentScene()->m_lightTextureRow);
        device->EndScene();
    }
    EXPECT_EQ(rows[0], 97);  // the frame's first scene has row 96
    EXPECT_EQ(rows[30], 127);
    EXPECT_EQ(rows[31], 127);
    EXPECT_EQ(rows[32], 127);
    End();
}

TEST_F(LightTest, FalloffRowsHoldEachResourceAndEachScene) {
    LightDataRecord r = Record(kLightOmni);
    // Dividing by 254 puts exactly 1.0 into entry 254, which becomes 255; entry 255 has no value
    // of its own.
    for (uint32_t i = 0; i < LightDataRecord::kFalloffTexels; ++i) r.falloff[i] = static_cast<float>(i) / 254.0f;
    PCRenderLight* light = Light(r);
    ASSERT_TRUE(device->BeginFrame(0.0f));
    // Fog is set before the scene begins, so that the scene takes it into its environment.
    device->SetFogParams(10.0f, 100.0f, 1.0f, 0.5f, 0.0f, true);
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    PCScene* scene = device->CurrentScene();
    ASSERT_NE(light->GetRecord(), nullptr);
    End();
    // Read after End, when the frame that fills the rows has been flushed.
    const uint32_t* t = device->LightManager().FalloffTexels();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[254], 255u << 16);
    EXPECT_EQ(t[255], t[254]);  // the last texel repeats the one before
    // The scene's row: nothing accumulated and fog on, so its own colour and a ramp.
    const uint32_t* row = t + static_cast<size_t>(scene->m_lightTextureRow) * 256;
    EXPECT_EQ(scene->m_lightTextureRow, 96);
    for (uint32_t k : {0u, 1u, 128u, 255u}) EXPECT_EQ(row[k], k << 16) << k;
    // Packed as alpha, red, green, blue: the fog colour 1, 0.5, 0 with full alpha, where 0.5
    // becomes 127 = 0x7F.
    EXPECT_EQ(scene->m_environment.color, 0xFFFF7F00u);
    EXPECT_FLOAT_EQ(scene->m_environment.fogRange[0], 10.0f);
    EXPECT_FLOAT_EQ(scene->m_environment.fogRange[1], 100.0f);
}

class ShadowsOffLightTest : public LightTest {
protected:
    // Replaces the base SetUp and does not call it, as Start would otherwise run twice and acquire
    // a second device.
    void SetUp() override {
        PCDeviceManager::Settings s;
        s.enableShadows = 0;
        Start(s);
    }
};

TEST_F(ShadowsOffLightTest, AFallbackLightMarksTheSetWhileShadowsAreOff) {
    LightDataRecord r = Record(kLightSpot, true);
    // The mark needs this field as well as shadows being off; the second light casts shadows but
    // lacks the field, and its set stays unmarked.
    r.shadowFallback = 1;
    PCRenderLight* fallback = Light(r);
    Begin();
    EXPECT_TRUE(SetOf({fallback})->ShadowFallback());
    EXPECT_FALSE(SetOf({Light(Record(kLightSpot, true))})->ShadowFallback());
    End();
}

// Light items of the data table.
class LightItemTest : public ::testing::Test {
protected:
    // The store is shared by the whole process, so it is emptied before the test as well as after
    // it.
    void SetUp() override {
        DTP_ClearStore();
        InitResolveSections("");
        RegisterResourceTypeHandler(kLightItemSubType, &handler);
    }
    // The items go first, while the handler is still registered and can drop the resources it
    // built. The handler is a member of this fixture, so it must be unregistered before the
    // fixture is destroyed.
    void TearDown() override {
        for (int32_t id : ids) table.ReleaseResource(id);
        RegisterResourceTypeHandler(kLightItemSubType, nullptr);
        DTP_ClearStore();
    }
    // Takes an item through the loader's steps: start, data in one piece, loaded. The id is kept
    // so that TearDown can release the item.
    void Load(uint32_t id, const std::vector<uint8_t>& bytes) {
        bool skip = false;
        const int32_t h = table.StartTypedResource(id, kLightItemSubType, 0, static_cast<uint32_t>(bytes.size()), &skip);
        table.HandleResourceData(h, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        ResSectionRecord record{};
        record.dataSize = static_cast<uint32_t>(bytes.size());
        record.type = 7;
        record.id = id;
        table.HandleResourceLoaded(h, record);
        ids.push_back(static_cast<int32_t>(id));
    }
    DTPDataSection table;
    LightResourceType handler;
    std::vector<int32_t> ids;
};

TEST_F(LightItemTest, ItemsBuildALightResourceUnlessShortOrOfAnUnknownKind) {
    Load(1, datagen::BuildLightRecord(datagen::PlainLightRecord(kLightOmni, 255, 0, 0, 0.5f, 1000.0f)));
    PCLightResource* built = handler.Built(1);
    ASSERT_NE(built, nullptr);
    EXPECT_FLOAT_EQ(built->Record().intensity, 0.5f);
    const auto* record = static_cast<const LightDataRecord*>(DTP_GetLoadedData(1));
    // The item in the store is changed as well: its builtResource field now holds the arena offset
    // of the resource made from it.
    EXPECT_EQ(record->builtResource, ArenaOffsetOf(built));

    std::vector<uint8_t> shortItem = datagen::BuildLightRecord(Record(kLightOmni));
    // An item 100 bytes short of a record builds nothing, and neither does one of kind 3 below;
    // both can still be released like the others.
    shortItem.resize(sizeof(LightDataRecord) - 100);
    Load(2, shortItem);
    EXPECT_EQ(handler.Built(2), nullptr);
    Load(3, datagen::BuildLightRecord(Record(3)));
    EXPECT_EQ(handler.Built(3), nullptr);

    // A projected texture that is not loaded: none, and not counted as one.
    LightDataRecord projected = Record(kLightSpot);
    // The flag asks for a texture whose id was never loaded. The light is built all the same, with
    // its flag cleared so that it does not take one of a set's projected places.
    projected.hasProjectedTexture = 1;
    projected.projectedTexture = 0x12345;
    Load(4, datagen::BuildLightRecord(projected));
    ASSERT_NE(handler.Built(4), nullptr);
    EXPECT_EQ(handler.Built(4)->ProjectedTexture(), nullptr);
    EXPECT_EQ(handler.Built(4)->Record().hasProjectedTexture, 0);

    table.ReleaseResource(1);
    // The id is removed by hand so that TearDown does not release the item a second time.
    ids.erase(ids.begin());
    EXPECT_EQ(handler.Built(1), nullptr);
}

TEST_F(LightItemTest, AnAnimatedProjectionTakesItsLoadedSourceAndWithoutOneTheLightHasNone) {
    RenderResourceSection section;
    // The handler found for section 12 is kept and put back at the end, because the one registered
    // here is a local variable of this test.
    ResolveSection* before = GetSectionHandler(12);
    RegisterSectionHandler(12, &section);
    RenderResourceSection* textures = &section;
    bool skip = false;
    // The texture is started and ended without any data: it only has to be found under the id
    // 0x77.
    const int32_t h = textures->StartTypedResource(0x77, kRenderResourceTexture, 0, 64, &skip);
    ResSectionRecord end{};
    end.type = 12;
    end.id = 0x77;
    textures->HandleResourceEnd(h, end);

    LightDataRecord animated = Record(kLightSpot);
    animated.animatedProjection = 1;
    animated.animatedSource = 0x77;
    animated.flashFrames = 12;
    animated.layerSpeed[0][0] = 1.5f;
    animated.layerSpeed[1][1] = -2.0f;
    animated.layerOffset[0] = 0.25f;
    animated.layerOffset[1] = 0.5f;
    Load(5, datagen::BuildLightRecord(animated));
    PCLightResource* built = handler.Built(5);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->AnimationSource(), textures->GetBaseResourcePointer(h));
    const LightDataRecord& r = built->Record();
    EXPECT_EQ(r.animatedProjection, 1);
    // In the item this field held the id 0x77; in the built record it is the arena offset of the
    // loaded texture.
    EXPECT_EQ(r.animatedSource, ArenaOffsetOf(textures->GetBaseResourcePointer(h)));
    EXPECT_EQ(r.flashFrames, 12u);
    EXPECT_EQ(r.layerSpeed[0][0], 1.5f);
    EXPECT_EQ(r.layerSpeed[1][1], -2.0f);
    EXPECT_EQ(r.layerOffset[0], 0.25f);
    EXPECT_EQ(r.layerOffset[1], 0.5f);

    // A source that is not loaded: no projection.
    animated.animatedSource = 0x78;
    Load(6, datagen::BuildLightRecord(animated));
    ASSERT_NE(handler.Built(6), nullptr);
    EXPECT_EQ(handler.Built(6)->AnimationSource(), nullptr);
    // The flag is cleared, so the record never claims a projection that has no source.
    EXPECT_EQ(handler.Built(6)->Record().animatedProjection, 0);

    // A record written before the projection's fields (zeros there): none.
    std::vector<uint8_t> older = datagen::BuildLightRecord(Record(kLightSpot));
    // An id alone must not count: animatedProjection is 0 in this record, and that field decides,
    // though 0x77 is loaded.
    older[offsetof(LightDataRecord, animatedSource)] = 0x77;
    Load(7, older);
    ASSERT_NE(handler.Built(7), nullptr);
    EXPECT_EQ(handler.Built(7)->AnimationSource(), nullptr);
    EXPECT_EQ(handler.Built(7)->Record().animatedProjection, 0);
    // The lights go before the texture they point to and before the section is destroyed, which
    // happens ahead of TearDown. Their three ids are then taken off the list.
    for (int32_t id : {5, 6, 7}) table.ReleaseResource(id);
    ids.resize(ids.size() - 3);
    textures->ReleaseResource(h);
    RegisterSectionHandler(12, before);
}

}  // namespace
