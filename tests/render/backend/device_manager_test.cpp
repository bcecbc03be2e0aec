/*
 * Drives the device manager over a scripted null graphics system. A test hands a list of adapters
 * to Use, obtains the manager with Acquire, and then checks what it enumerated, which parameters
 * it built and which state it ended in. Calls reaching the null device are read back as text
 * through Find, Count and CountPrefix, while debug output is caught in g_render by a sink that the
 * fixture installs. Tests that need other adapters or another machine value release the manager
 * first and acquire it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "null_system_fixture.h"
#include "render/backend/pc_internal_resource.h"

namespace {

using qel::PCDeviceManager;
using namespace qel::gfx;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

// Both ids are overwritten whatever the default adapter carried, so a caller that gives only a
// name gets vendor 0 and device 0.
NullAdapter Named(const char* name, uint32_t vendor = 0, uint32_t device = 0) {
    NullAdapter a = DefaultNullAdapter(name);
    a.identifier.vendorId = vendor;
    a.identifier.deviceId = device;
    return a;
}

// Global because the sink is a plain function with no argument through which a test could pass its
// own container. It keeps growing within a test and is emptied by the next SetUp.
std::vector<std::string> g_render;
void Capture(const qel::DebugChannel*, const char* text) { g_render.emplace_back(text); }

class DeviceManagerTest : public NullSystemTest {
protected:
    // The earlier sink is kept so that TearDown can put it back. The log is emptied here, so
    // Logged cannot match a line left by the test before.
    void SetUp() override {
        g_render.clear();
        m_oldSink = qel::SetDebugSink(&Capture);
        qel::SetDebugLogThreshold(5);
    }
    // The sink is restored before the base class tears down, so anything logged from there on goes
    // to the earlier sink and not to g_render.
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(0);
        NullSystemTest::TearDown();
    }
    // Matches a substring within one captured text. A phrase spread over two sink calls is not
    // found.
    static bool Logged(const std::string& text) {
        for (const std::string& l : g_render)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    qel::DebugSink m_oldSink = nullptr;
};

// With only a pixel shader 2.0 adapter Acquire yields null and no global manager stays behind.
// With two adapters the old one holds ordinal 0 and is dropped, so the entry at list index 0
// carries ordinal 1: an index into Adapters() is not the system's ordinal.
TEST_F(DeviceManagerTest, AdaptersWithoutPixelShader3AreNeverListed) {
    NullAdapter old = Named("Old");
    old.caps.pixelShaderVersion = PixelShaderVersion(2, 0);
    Use({old});
    EXPECT_EQ(Acquire(), nullptr);
    EXPECT_EQ(qel::GetDeviceManager(), nullptr);

    Use({old, Named("New")});
    ASSERT_NE(Acquire(), nullptr);
    ASSERT_EQ(manager->GetAdapterCount(), 1);
    EXPECT_EQ(manager->Adapters()[0].ordinal, 1u);
    // One reference after the second Acquire, so the failed attempt before it left none behind.
    EXPECT_EQ(manager->RefCount(), 1);
    EXPECT_NE(manager->StateManager(), nullptr);
}

// The suffix counts from one: index 0 of two adapters reads "Alpha (1)". An index outside the
// list, negative ones included, gives the text "<invalid>" rather than null.
TEST_F(DeviceManagerTest, NamesCarryTheOrdinalOnlyWithTwoOrMoreAdapters) {
    Use({Named("Alpha")});
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_STREQ(manager->GetAdapterName(0), "Alpha");
    EXPECT_STREQ(manager->GetAdapterName(1), "<invalid>");
    EXPECT_STREQ(manager->GetAdapterName(-1), "<invalid>");
    // The manager is let go before the adapter list changes, so that the next Acquire enumerates
    // the new list.
    manager->Release();

    Use({Named("Alpha"), Named("Beta")});
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_STREQ(manager->GetAdapterName(0), "Alpha (1)");
    EXPECT_STREQ(manager->GetAdapterName(1), "Beta (2)");
}

// Either anisotropic bit, min or mag, is enough, and the level is then 2 plus the anisotropy
// rounded down to a power of two: 1 gives 3, 3 counts as 2 and gives 4, 16 gives 18. Anisotropy 0
// gives 0. Without those bits maxAnisotropy is ignored: min and mip linear give 2 even at 16, mag
// linear alone gives 1, point gives 0.
TEST_F(DeviceManagerTest, BestTextureFilterFollowsTheFilterCapabilities) {
    struct Case {
        uint32_t filterCaps, anisotropy;
        int32_t best;
    } cases[] = {
        {kFcMinAnisotropic, 0, 0},          {kFcMinAnisotropic, 1, 3},  {kFcMagAnisotropic, 2, 4},
        {kFcMinAnisotropic, 3, 4},          {kFcMinAnisotropic, 4, 6},  {kFcMinAnisotropic, 8, 10},
        {kFcMinAnisotropic, 16, 18},        {kFcMinLinear | kFcMipLinear, 16, 2},
        {kFcMagLinear, 0, 1},               {kFcMinPoint, 16, 0},
    };
    for (const Case& c : cases) {
        NullAdapter a = Named("A");
        a.caps.textureFilterCaps = c.filterCaps;
        a.caps.maxAnisotropy = c.anisotropy;
        Use({a});
        ASSERT_NE(Acquire(), nullptr);
        EXPECT_EQ(manager->Adapters()[0].maxFilterLevel, c.best) << c.filterCaps << " " << c.anisotropy;
        // Each row needs a fresh enumeration, because the filter level is read from the adapter
        // list built for that row's capabilities.
        manager->Release();
    }
}

// The flags of the first two adapters differ through the vendor alone: the workaround vendor gets
// 16, 32, 64 and 128 where the other gets 8. The third keeps the vendor but offers two quality
// levels at 4 samples, so it loses 16 and 64 and keeps 32 and 128.
TEST_F(DeviceManagerTest, MultisampleBitsDependOnTheVendorAndQuality) {
    NullAdapter rich = Named("Rich", PCDeviceManager::kVendorWorkaround);
    // Eight levels for every sample type, so that no flag is missing for want of quality in the
    // first two adapters.
    for (uint32_t& q : rich.qualityLevels) q = 8;
    NullAdapter other = rich;
    other.identifier.vendorId = 0x1002;
    NullAdapter low = rich;  // 4 samples at quality 2 and 4 need more than two levels
    low.qualityLevels[4] = 2;
    Use({rich, other, low});
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_EQ(manager->Adapters()[0].multisampleFlags, 1u | 2u | 4u | 16u | 32u | 64u | 128u);
    EXPECT_EQ(manager->Adapters()[1].multisampleFlags, 1u | 2u | 4u | 8u);
    EXPECT_EQ(manager->Adapters()[2].multisampleFlags, 1u | 2u | 4u | 32u | 128u);
}

// The manager's own preference decides, not the order in which an adapter lists its formats:
// D24X4S4 wins over D16 and INTZ over RAWZ, though both stand second here. An adapter without a
// readable depth format is still listed, with 0 in that field.
TEST_F(DeviceManagerTest, FormatsFallBackTo16BitAndDepthListsAreTriedInOrder) {
    NullAdapter a = Named("A");
    a.depthFormats = {kFmtD16, kFmtD24X4S4};
    a.depthTextureFormats = {kFmtRAWZ, kFmtINTZ};
    NullAdapter b = Named("B");
    b.renderTargetFormats = {kFmtR5G6B5};
    b.depthTextureFormats = {};
    Use({a, b});
    ASSERT_NE(Acquire(), nullptr);
    const auto& x = manager->Adapters()[0];
    EXPECT_EQ(x.displayFormat, kFmtX8R8G8B8);
    EXPECT_EQ(x.backBufferFormat, kFmtA8R8G8B8);
    EXPECT_EQ(x.depthFormat, kFmtD24X4S4);
    EXPECT_EQ(x.readableDepthFormat, kFmtINTZ);
    const auto& y = manager->Adapters()[1];
    EXPECT_EQ(y.displayFormat, kFmtR5G6B5);
    EXPECT_EQ(y.backBufferFormat, kFmtR5G6B5);
    EXPECT_EQ(y.readableDepthFormat, 0u);
    // Passing true forces 16 bit even on an adapter that offers X8R8G8B8. The list is fetched
    // again afterwards, since x and y refer to entries of the earlier enumeration.
    manager->EnumerateAdapters(true);
    EXPECT_EQ(manager->Adapters()[0].displayFormat, kFmtR5G6B5);
}

// Both dimensions must reach the minimum: 640x400 is dropped for its height, while 640x480 itself
// stays. Groups keep the order in which the adapter first names a size, so 800x600 comes before
// 640x480, and its two refresh rates become two modes of one group.
TEST_F(DeviceManagerTest, ModesBelow640x480AreDroppedAndRatesShareAGroup) {
    NullAdapter a = Named("A");
    a.modes = {{320, 240, 60, 0}, {640, 400, 70, 0}, {800, 600, 60, 0}, {800, 600, 75, 0}, {640, 480, 60, 0}};
    Use({a});
    ASSERT_NE(Acquire(), nullptr);
    ASSERT_EQ(manager->GetDisplayModeCount(0), 2);
    const PCDeviceManager::Resolution* g = manager->GetDisplayMode(0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 800);
    ASSERT_EQ(g->modes.size(), 2u);
    EXPECT_EQ(g->modes[0].modeId, qel::MakeFullscreenModeId(800, 600, 60));
    EXPECT_EQ(g->modes[1].refreshRate, 75);
    EXPECT_EQ(manager->GetDisplayMode(0, 1)->width, 640);
    // An index past the end, a negative index and an unknown adapter give null, and the count for
    // an unknown adapter is 0.
    EXPECT_EQ(manager->GetDisplayMode(0, 2), nullptr);
    EXPECT_EQ(manager->GetDisplayMode(0, -1), nullptr);
    EXPECT_EQ(manager->GetDisplayMode(5, 0), nullptr);
    EXPECT_EQ(manager->GetDisplayModeCount(5), 0);

    // An exact rate is preferred. Otherwise the first rate of the group is taken, not the nearest:
    // asking for 85 gives 60 although 75 is listed, and so does 0. An unknown size or adapter
    // gives id 0.
    EXPECT_EQ(manager->FindDisplayMode(0, 800, 600, 75), qel::MakeFullscreenModeId(800, 600, 75));
    EXPECT_EQ(manager->FindDisplayMode(0, 800, 600, 85), qel::MakeFullscreenModeId(800, 600, 60));
    EXPECT_EQ(manager->FindDisplayMode(0, 800, 600, 0), qel::MakeFullscreenModeId(800, 600, 60));
    EXPECT_EQ(manager->FindDisplayMode(0, 1024, 768, 0), 0u);
    EXPECT_EQ(manager->FindDisplayMode(-1, 800, 600, 0), 0u);
    // No fallback here: the rate is part of the id, so 640x480 at 75 is not available although the
    // size is.
    EXPECT_TRUE(manager->IsModeAvailable(0, qel::MakeFullscreenModeId(640, 480, 60)));
    EXPECT_FALSE(manager->IsModeAvailable(0, qel::MakeFullscreenModeId(640, 480, 75)));
}

// Each row changes a copy of settings known to pass, so a refusal can be traced to that change.
// The filter rule is not a plain upper bound: 19 is refused, yet 256 is accepted.
TEST_F(DeviceManagerTest, ValidateSettingsChecksEveryCondition) {
    NullAdapter a = Named("A");
    Use({a});
    ASSERT_NE(Acquire(), nullptr);
    const PCDeviceManager::Settings good = ValidSettings(*manager);
    EXPECT_TRUE(manager->ValidateSettings(good));
    struct Case {
        const char* what;
        void (*change)(PCDeviceManager::Settings&);
        bool valid;
    } cases[] = {
        {"negative adapter", [](PCDeviceManager::Settings& s) { s.adapterIndex = -1; }, false},
        {"adapter out of range", [](PCDeviceManager::Settings& s) { s.adapterIndex = 1; }, false},
        {"mode id 0", [](PCDeviceManager::Settings& s) { s.fullscreenModeId = 0; }, false},
        {"foreign identifier", [](PCDeviceManager::Settings& s) { s.adapterIdentifier[3] = 1; }, false},
        {"filter above best", [](PCDeviceManager::Settings& s) { s.bestTextureFilter = 19; }, false},
        {"filter 256", [](PCDeviceManager::Settings& s) { s.bestTextureFilter = 256; }, true},
        {"no pow2 with effects", [](PCDeviceManager::Settings& s) { s.disableNonPow2Textures = 1; }, false},
        {"no pow2 without effects",
         [](PCDeviceManager::Settings& s) {
             // Turning off sizes that are not powers of two is refused only while fullscreen
             // effects are on, so this row has to change both fields.
             s.disableNonPow2Textures = 1;
             s.enableFullscreenEffects = 0;
         },
         true},
    };
    for (const Case& c : cases) {
        PCDeviceManager::Settings s = good;
        c.change(s);
        EXPECT_EQ(manager->ValidateSettings(s), c.valid) << c.what;
    }
    // The adapter's own 16 identifier bytes pass as well, unlike the altered ones in the table.
    PCDeviceManager::Settings own = good;
    std::memcpy(own.adapterIdentifier, manager->Adapters()[0].identifier, 16);
    EXPECT_TRUE(manager->ValidateSettings(own));
}

// Traces single settings into the present parameters. Anti-aliasing 16 becomes 4 samples at
// quality 2, and switching off triple buffering leaves one back buffer.
TEST_F(DeviceManagerTest, PresentParametersFollowTheSettings) {
    Use({Named("A")});
    ASSERT_NE(Acquire(), nullptr);
    PCDeviceManager::Settings s;  // mode id 0: the first listed mode
    s.antiAliasing = 16;
    s.enableTripleBuffer = 0;
    ASSERT_TRUE(manager->BuildPresentParameters(s));
    const PresentParameters& p = manager->PresentParameters();
    EXPECT_EQ(p.backBufferWidth, 640u);
    EXPECT_EQ(p.backBufferHeight, 480u);
    EXPECT_EQ(p.fullScreenRefreshRate, 60u);
    EXPECT_EQ(p.multiSampleType, 4u);
    EXPECT_EQ(p.multiSampleQuality, 2u);
    EXPECT_EQ(p.backBufferCount, 1u);
    EXPECT_EQ(p.presentationInterval, kPresentIntervalOne);
    EXPECT_EQ(p.backBufferFormat, kFmtA8R8G8B8);
    EXPECT_EQ(p.windowed, 0);
    s.presentationIntervalTwo = 1;
    ASSERT_TRUE(manager->BuildPresentParameters(s));
    EXPECT_EQ(manager->PresentParameters().presentationInterval, kPresentIntervalTwo);
    // The double interval is cleared first, so that the immediate interval below comes from
    // enableVSync alone.
    s.presentationIntervalTwo = 0;
    s.enableVSync = 0;
    ASSERT_TRUE(manager->BuildPresentParameters(s));
    EXPECT_EQ(manager->PresentParameters().presentationInterval, kPresentIntervalImmediate);
    // An id that is not listed fails and moves the manager to kStateLostNotRestorable, unlike id
    // 0, which selects the first listed mode.
    s.fullscreenModeId = qel::MakeFullscreenModeId(999, 555, 60);
    EXPECT_FALSE(manager->BuildPresentParameters(s));
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotRestorable);
}

// The state tells the two failures apart: settings that do not fit the adapters end in
// kStateLostNotRestorable, a creation refused by the system in kStateLostNotResettable.
TEST_F(DeviceManagerTest, CreateDeviceLogsItsChoicesAndReportsFailuresByState) {
    Use({Named("Render adapter")});
    ASSERT_NE(Acquire(), nullptr);
    PCDeviceManager::Settings s = ValidSettings(*manager);
    s.useD3DFPUPreserve = 1;
    ASSERT_TRUE(manager->CreateDevice(s));
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);
    EXPECT_NE(manager->Device(), nullptr);
    EXPECT_EQ(manager->BehaviorFlags(),
              kCreateHardwareVertexProcessing | kCreatePureDevice | kCreateFpuPreserve | kCreateMultithreaded);
    EXPECT_TRUE(Logged("PCDeviceManager: Behavior flags:"));
    EXPECT_TRUE(Logged("PCDeviceManager: - Pure device"));
    EXPECT_TRUE(Logged("PCDeviceManager: - FPU preserve"));
    EXPECT_TRUE(Logged("Render adapter"));

    manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
    EXPECT_EQ(manager->Device(), nullptr);
    // Only the copy gets the bad index, because s is used again for the creations below.
    PCDeviceManager::Settings bad = s;
    bad.adapterIndex = 3;
    EXPECT_FALSE(manager->CreateDevice(bad));
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotRestorable);
    EXPECT_TRUE(Logged("Invalid adapter id."));

    system_->Faults().refuseCreate = true;
    EXPECT_FALSE(manager->CreateDevice(s));
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotResettable);
    EXPECT_TRUE(Logged("Could not create Direct3D device."));

    // A refused creation does not block a later one. Software vertex processing also drops the
    // pure device flag, while FPU preserve stays because s still asks for it.
    system_->Faults().refuseCreate = false;
    s.disableHardwareVP = 1;
    ASSERT_TRUE(manager->CreateDevice(s));
    EXPECT_EQ(manager->BehaviorFlags(), kCreateSoftwareVertexProcessing | kCreateFpuPreserve | kCreateMultithreaded);
}

// Records the order in which it is created.
struct OrderProbe final : qel::PCInternalResource {
    // The log pointer is set before the body runs, so it is usable should the callback come at
    // once. The vector belongs to the test and must outlive the probe.
    explicit OrderProbe(std::vector<std::string>* log) : log(log) { CreateIfDeviceReady(); }
    bool OnCreateDevice() override {
        log->push_back("create");
        return true;
    }
    void OnDestroyDevice() override { log->push_back("destroy"); }
    std::vector<std::string>* log;
};

// The probe is built while there is no device, so its only "create" entry comes from CreateDevice.
TEST_F(DeviceManagerTest, WorkaroundAdaptersGetTheFourCCOnceBeforeTheResources) {
    Use({Named("Listed", PCDeviceManager::kVendorWorkaround, 0x0391)});
    ASSERT_NE(Acquire(), nullptr);
    std::vector<std::string> order;
    OrderProbe probe(&order);
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    // The null device logs a call as its name and decimal arguments, so the expected line is
    // composed the same way, with 181 as the render state.
    const std::string copm = "SetRenderState 181 " + std::to_string(PCDeviceManager::kFourCCCopm);
    EXPECT_EQ(Count(copm), 1);
    const int at = Find(copm);
    const int firstStateManagerCall = Find("SetSamplerState 0 1 3");
    // Both positions are checked first, since a negative "not found" for the FourCC would
    // otherwise satisfy the comparison below.
    ASSERT_GE(at, 0);
    ASSERT_GE(firstStateManagerCall, 0);
    EXPECT_LT(at, firstStateManagerCall);
    EXPECT_TRUE(Logged("disabling pixelshader compiler optimizations"));
    EXPECT_EQ(order, std::vector<std::string>{"create"});
}

// Vendor and device must both match: the first adapter has the right vendor with another device
// id, the second has device 0x0391 under another vendor. The call log is not cleared between
// rounds, so the final count covers both devices.
TEST_F(DeviceManagerTest, OtherAdaptersNeverGetTheFourCC) {
    Use({Named("Unlisted", PCDeviceManager::kVendorWorkaround, 0x1234), Named("Other vendor", 0x8086, 0x0391)});
    ASSERT_NE(Acquire(), nullptr);
    for (int adapter = 0; adapter < 2; ++adapter) {
        PCDeviceManager::Settings s = ValidSettings(*manager);
        s.adapterIndex = adapter;
        ASSERT_TRUE(manager->CreateDevice(s));
        manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
    }
    EXPECT_EQ(CountPrefix("SetRenderState 181 "), 0);
}

// While submission is busy the requested state is taken over but the device stays. A second call,
// made once the flag is cleared, is what lets it go.
TEST_F(DeviceManagerTest, ReleaseIsRefusedWhileSubmissionIsBusy) {
    Use({Named("A")});
    ASSERT_NE(Acquire(), nullptr);
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    manager->SetSubmissionBusy(true);
    manager->ReleaseDevice(PCDeviceManager::kStateLost);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLost);
    EXPECT_NE(manager->Device(), nullptr);
    manager->SetSubmissionBusy(false);
    manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
    EXPECT_EQ(manager->Device(), nullptr);
}

TEST_F(DeviceManagerTest, FormatSupportIsTriedWithAOneByOneResource) {
    Use({Named("A")});
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_FALSE(manager->CheckFormatSupport(kFmtA8R8G8B8, kRtypeTexture, 0));  // no current adapter yet
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    // Drops the calls made while the device was created, so that the counts below cover the probes
    // alone.
    system_->Log().Clear();
    EXPECT_TRUE(manager->CheckFormatSupport(kFmtA8R8G8B8, kRtypeSurface, kUsageRenderTarget));
    EXPECT_TRUE(manager->CheckFormatSupport(kFmtD24S8, kRtypeSurface, kUsageDepthStencil));
    EXPECT_TRUE(manager->CheckFormatSupport(kFmtDXT1, kRtypeTexture, 0));
    EXPECT_FALSE(manager->CheckFormatSupport(kFmtDXT1, kRtypeSurface, kUsageRenderTarget));
    EXPECT_FALSE(manager->CheckFormatSupport(kFmtA8R8G8B8, kRtypeVertexBuffer, 0));
    EXPECT_EQ(Count("CreateRenderTarget 1 1 21 0 0 0"), 1);
    EXPECT_EQ(Count("CreateDepthStencilSurface 1 1 75 0 0 0"), 1);
    // The block-compressed format is probed at 4 by 4, the size of one DXT1 block, instead of 1 by
    // 1.
    EXPECT_EQ(Count("CreateTexture 4 4 1 0 " + std::to_string(kFmtDXT1) + " 0"), 1);
    // The answer rests on a real creation attempt, so an injected failure makes the format count
    // as unsupported.
    system_->Faults().failResourceCreation = 1;
    EXPECT_FALSE(manager->CheckFormatSupport(kFmtA8R8G8B8, kRtypeTexture, 0));
    EXPECT_TRUE(manager->CheckDepthStencilMatch(kFmtA8R8G8B8));
}

bool g_debugRuntime = false;
// Returning false stands for a value that does not exist and leaves out untouched. A present value
// of 0 returns true, so "off" and "missing" stay distinct.
bool ReadMachine(const char* key, const char* name, uint32_t& out) {
    if (std::string(key) != "SOFTWARE\\Microsoft\\Direct3D" || std::string(name) != "LoadDebugRuntime") return false;
    out = g_debugRuntime ? 1 : 0;
    return true;
}

TEST_F(DeviceManagerTest, DebugRuntimeIsAMachineWideValue) {
    qel::SetMachineDwordReader(&ReadMachine);
    Use({Named("A")});
    g_debugRuntime = true;
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_TRUE(manager->LoadDebugRuntime());
    EXPECT_TRUE(Logged("Using D3D Debug Runtime."));
    manager->Release();
    // The value changes between two acquisitions, and the second manager reports the new one.
    g_debugRuntime = false;
    ASSERT_NE(Acquire(), nullptr);
    EXPECT_FALSE(manager->LoadDebugRuntime());
    qel::SetMachineDwordReader(nullptr);
}

// Entry i maps to i * 257, which spreads 0..255 over 0..65535 exactly, as 255 * 257 = 65535. Full
// brightness lifts entry 0 by a quarter of the range, 65535 / 4 = 16383.75 with the fraction
// dropped, while the top entry stays at 65535.
TEST_F(DeviceManagerTest, GammaRampIsTheIdentityAtHalfBrightnessAndContrast) {
    PCDeviceManager::Settings s;
    GammaRamp ramp;
    PCDeviceManager::BuildGammaRamp(s, ramp);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp.red[i], i * 257) << i;
    s.brightness = 1.0f;
    PCDeviceManager::BuildGammaRamp(s, ramp);
    EXPECT_EQ(ramp.green[0], 16383);
    EXPECT_EQ(ramp.blue[255], 65535);
}

}  // namespace
