/*
 * Drives the null graphics backend and checks what it logs, what it refuses and how it answers.
 * Most tests build a Made, which owns a system and one device, then set the system's fault
 * counters or read its call log around calls on the device. Two tests go through CreateGfxSystem
 * instead, which takes its settings from environment variables, so they set those before the
 * system is made. Creating the device is itself logged, so tests that compare exact lines clear
 * the log first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/null_gfx.h"

namespace {

using namespace qel::gfx;

// A 64 x 32 A8R8G8B8 back buffer.
PresentParameters SmallBackBuffer() {
    PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 32;
    p.backBufferFormat = kFmtA8R8G8B8;
    return p;
}

// The destructor body runs before the members are destroyed, so the device is released while its
// system still exists.
struct Made {
    NullGfxSystem system;
    IGfxDevice* device = nullptr;
    Made() {
        PresentParameters p = SmallBackBuffer();
        // ASSERT macros cannot be used in a constructor, so a failure is only recorded here. The
        // pointer may then still be null, which the destructor allows for.
        EXPECT_EQ(system.CreateDevice(0, kDeviceHardware, nullptr, kCreateMultithreaded, p, &device), kOk);
    }
    ~Made() {
        if (device) device->Release();
    }
};

TEST(NullDevice, LogsOneCallPerLineInTheDocumentedForm) {
    Made m;
    IGfxDevice& d = *m.device;
    m.system.Log().Clear();
    d.SetRenderState(kRsLighting, 0);
    // Floats are logged with up to nine significant digits, enough to read any float back exactly:
    // 0.016f has no exact binary form and prints as 0.0160000008, while 0.5 stays short.
    const float c[4] = {0.5f, 0.016f, 0.0f, 0.0f};
    d.SetPixelShaderConstantF(53, c, 1);
    IGfxTexture* t = nullptr;
    ASSERT_EQ(d.CreateTexture(8, 4, 0, 0, kFmtA8R8G8B8, kPoolManaged, &t), kOk);
    d.SetTexture(3, t);
    d.SetTexture(3, nullptr);
    const float third = 1.0f / 3.0f;
    d.Clear(kClearTarget, 0xFF000000u, third, 0);
    d.Present();
    // Serials are handed out at run time, so the expected lines ask the texture for its own. The
    // clear colour is logged in unsigned decimal: 0xFF000000 is 4278190080.
    const std::vector<std::string> expected = {
        "SetRenderState 137 0",
        "SetPixelShaderConstantF 53 0.5 0.0160000008 0 0",
        "CreateTexture 8 4 0 0 21 1",
        "Created " + std::to_string(t->Serial()),
        "SetTexture 3 " + std::to_string(t->Serial()),
        "SetTexture 3 0",
        "Clear 1 4278190080 0.333333343 0",
        "Present",
    };
    EXPECT_EQ(m.system.Log().Lines(), expected);
    EXPECT_EQ(t->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    EXPECT_NE(t->Serial(), m.device->Serial());
    t->Release();
}

TEST(NullDevice, FaultsRefuseCreationResourcesAndLocks) {
    Made m;
    NullFaults& f = m.system.Faults();
    IGfxDevice* second = nullptr;
    PresentParameters p;
    // Stays on for the rest of the test. It stops new devices only, and the one in m goes on
    // creating buffers.
    f.refuseCreate = true;
    EXPECT_NE(m.system.CreateDevice(0, kDeviceHardware, nullptr, 0, p, &second), kOk);
    EXPECT_EQ(second, nullptr);

    // Counts the calls still to fail: with 1 the next creation is refused and the one after it
    // succeeds.
    f.failResourceCreation = 1;
    IGfxVertexBuffer* vb = nullptr;
    EXPECT_NE(m.device->CreateVertexBuffer(64, 0, 0, kPoolDefault, &vb), kOk);
    EXPECT_EQ(vb, nullptr);
    ASSERT_EQ(m.device->CreateVertexBuffer(64, 0, 0, kPoolDefault, &vb), kOk);

    void* bits = nullptr;
    f.failLock = 1;
    EXPECT_NE(vb->Lock(0, 16, &bits, 0), kOk);
    EXPECT_EQ(vb->Lock(0, 16, &bits, 0), kOk);
    // 60 + 16 = 76 exceeds the 64 bytes of the buffer. The lock fault is used up by now, so it is
    // the range that gets this refused.
    EXPECT_NE(vb->Lock(60, 16, &bits, 0), kOk);  // past the end
    vb->Release();
}

TEST(NullDevice, LostAtAPresentAnswersLostThenNotResetUntilReset) {
    Made m;
    NullFaults& f = m.system.Faults();
    // The second Present from here loses the device. lostTests is then the number of queries that
    // answer lost before the answer turns to not reset.
    f.lostAtPresent = 2;
    f.lostTests = 2;
    EXPECT_EQ(m.device->TestCooperativeLevel(), kOk);
    m.device->Present();
    m.device->Present();
    EXPECT_EQ(m.device->TestCooperativeLevel(), kErrDeviceLost);
    EXPECT_EQ(m.device->TestCooperativeLevel(), kErrDeviceLost);
    EXPECT_EQ(m.device->TestCooperativeLevel(), kErrDeviceNotReset);
    EXPECT_EQ(m.device->TestCooperativeLevel(), kErrDeviceNotReset);
    PresentParameters p;
    EXPECT_EQ(m.device->Reset(p), kOk);
    EXPECT_EQ(m.device->TestCooperativeLevel(), kOk);
}

TEST(NullDevice, SceneBracketsAreLoggedNestOnceAndFailOnTheirFault) {
    Made m;
    IGfxDevice& d = *m.device;
    m.system.Log().Clear();
    EXPECT_EQ(d.EndScene(), kErrInvalidCall) << "no scene open";
    EXPECT_EQ(d.BeginScene(), kOk);
    EXPECT_EQ(d.BeginScene(), kErrInvalidCall) << "already open";
    EXPECT_EQ(d.EndScene(), kOk);
    // Covers a single call, so the last BeginScene below opens a scene again.
    m.system.Faults().failBeginScene = 1;
    EXPECT_EQ(d.BeginScene(), kErrInvalidCall);
    EXPECT_EQ(d.EndScene(), kErrInvalidCall) << "the refused scene never opened";
    EXPECT_EQ(d.BeginScene(), kOk);
    // Refused calls are logged like the others: all seven appear, though four of them failed.
    const std::vector<std::string> expected = {"EndScene", "BeginScene", "BeginScene", "EndScene",
                                               "BeginScene", "EndScene", "BeginScene"};
    EXPECT_EQ(m.system.Log().Lines(), expected);
}

TEST(NullDevice, TheFaultVariableRefusesSceneBeginnings) {
    // A fault is a name with an optional count. The bare name refuses all four calls, a count of 2
    // refuses two, and a longer name or another fault leaves scenes alone.
    struct Case {
        const char* fault;
        int refused;  // of the first four BeginScene calls (each closed when it opens)
    } cases[] = {{"beginscene", 4}, {"beginscene:2", 2}, {"beginscene:0", 0}, {"beginscenes", 0}, {"lost:10", 0}};
    setenv("VEMRA_GFX", "null", 1);
    for (const Case& c : cases) {
        setenv("VEMRA_GFX_FAULT", c.fault, 1);
        std::unique_ptr<IGfxSystem> system = CreateGfxSystem();
        ASSERT_NE(system, nullptr);
        PresentParameters p = SmallBackBuffer();
        IGfxDevice* device = nullptr;
        ASSERT_EQ(system->CreateDevice(0, kDeviceHardware, nullptr, 0, p, &device), kOk);
        int refused = 0;
        for (int i = 0; i < 4; ++i) {
            // An opened scene is closed at once, since a BeginScene inside an open scene is
            // refused as well and would spoil the count.
            if (device->BeginScene() == kOk) device->EndScene();
            else ++refused;
        }
        EXPECT_EQ(refused, c.refused) << c.fault;
        device->Release();
    }
    // The environment belongs to the whole process, so later tests would inherit these settings.
    unsetenv("VEMRA_GFX_FAULT");
    unsetenv("VEMRA_GFX");
}

TEST(NullDevice, AdaptersAnswerFromTheirScript) {
    NullAdapter a = DefaultNullAdapter("Scripted");
    // The mode with format 0 is listed under either format asked for. X8R8G8B8 finds the first and
    // third modes; R5G6B5 finds the second and third, so its index 1 is the 1024 wide mode and
    // index 2 is past the end.
    a.modes = {{800, 600, 60, kFmtX8R8G8B8}, {800, 600, 60, kFmtR5G6B5}, {1024, 768, 75, 0}};
    NullGfxSystem system({a});
    EXPECT_EQ(system.GetAdapterModeCount(0, kFmtX8R8G8B8), 2u);
    DisplayMode m;
    ASSERT_EQ(system.EnumAdapterModes(0, kFmtR5G6B5, 1, m), kOk);
    EXPECT_EQ(m.width, 1024u);
    EXPECT_NE(system.EnumAdapterModes(0, kFmtR5G6B5, 2, m), kOk);
    // Starts at a value the refused call has to overwrite with 0.
    uint32_t levels = 9;
    EXPECT_NE(system.CheckDeviceMultiSampleType(0, kDeviceHardware, kFmtX8R8G8B8, false, 8, &levels), kOk);
    EXPECT_EQ(levels, 0u);
    EXPECT_EQ(system.CheckDeviceFormat(0, kDeviceHardware, kFmtX8R8G8B8, kUsageDepthStencil, kRtypeTexture, kFmtINTZ), kOk);
    EXPECT_NE(system.CheckDeviceFormat(0, kDeviceHardware, kFmtX8R8G8B8, kUsageDepthStencil, kRtypeSurface, kFmtINTZ), kOk);
    AdapterIdentifier id;
    EXPECT_NE(system.GetAdapterIdentifier(1, id), kOk);
    EXPECT_EQ(system.GetAdapterCount(), 1u);
}

TEST(NullDevice, TheTraceIsWrittenWhenTheSystemGoes) {
    const std::string path = ::testing::TempDir() + "/null_trace.txt";
    {
        Made m;
        // Set after the device was created, yet the CreateDevice line is expected in the file: the
        // trace holds the earlier calls too.
        m.system.SetTracePath(path);
        m.device->Present();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("CreateDevice 0 1 4 64 32 21"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nPresent\n"), std::string::npos);
    std::remove(path.c_str());
}

TEST(NullDevice, TheRunningGamesNullSystemLogsOnlyForATrace) {
    // The game's null backend runs for as long as the game does: without a
    // trace file nobody reads its log, so the log must not grow.
    struct Env {
        Env() {
            setenv("VEMRA_GFX", "null", 1);
            unsetenv("VEMRA_GFX_FAULT");
        }
        // Runs even when an ASSERT leaves the test early, so the trace setting does not reach
        // later tests.
        ~Env() { unsetenv("VEMRA_GFX_TRACE"); }
    } env;
    for (const bool traced : {false, true}) {
        const std::string path = ::testing::TempDir() + "/null_game_trace.txt";
        if (traced)
            setenv("VEMRA_GFX_TRACE", path.c_str(), 1);
        else
            unsetenv("VEMRA_GFX_TRACE");
        std::unique_ptr<IGfxSystem> system = CreateGfxSystem();
        auto* null = dynamic_cast<NullGfxSystem*>(system.get());
        ASSERT_NE(null, nullptr);
        PresentParameters p = SmallBackBuffer();
        IGfxDevice* device = nullptr;
        ASSERT_EQ(system->CreateDevice(0, kDeviceHardware, nullptr, 0, p, &device), kOk);
        for (int i = 0; i < 100; ++i) device->Present();
        // One line for CreateDevice and 100 for Present make 101.
        EXPECT_EQ(null->Log().Lines().size(), traced ? 101u : 0u) << "traced " << traced;
        device->Release();
        // The trace is written as the system goes, so it must go before the file is removed, or
        // the file would be left behind.
        system.reset();
        std::remove(path.c_str());
    }
}

}  // namespace
