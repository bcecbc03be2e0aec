/*
 * Exercises the frame heap on its own, then the render device that takes its per-frame memory from
 * such heaps. The device tests run on a null graphics system that logs device calls as text. A
 * typical one sets a fault or some device state, runs BeginFrame and EndFrame, flushes, and then
 * searches the log for calls and their order. Frame memory, deferred releases and the warm-up
 * queue carry over between frames, so the number of frames a test runs is part of what it checks.
 * The last tests create the device under conditions where creation has to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "null_system_fixture.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_state_manager.h"
#include "render/scene/render_view_desc.h"

namespace {

using qel::FrameHeap;
using qel::PCDeviceManager;
using qel::PCRenderDevice;
using namespace qel::gfx;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

// Requests are rounded up to a multiple of 16, and a request of 0 still takes 16 bytes, so it gets
// an address of its own. For example 4097 becomes 4112. A refused request leaves the used count as
// it was, here 0.
TEST(FrameHeap, SizesRoundUpToSixteenAndOversizedRequestsFailWithoutGrowing) {
    FrameHeap heap(PCRenderDevice::kFrameHeapSize, false, &g_dcRender, "RenderDevice");
    // The last two sizes probe the rounding arithmetic: in 32 bits 0xFFFFFFF8 + 15 wraps to 7,
    // which rounds down to 0 and would look like a request that fits. Where size_t has 64 bits,
    // the second of them makes the same probe at the top of that range.
    struct Case {
        size_t request;
        bool fits;
        size_t used;  // bytes used after the request, from an empty heap
    } cases[] = {
        {0, true, 16},
        {1, true, 16},
        {16, true, 16},
        {17, true, 32},
        {4096, true, 4096},
        {4097, true, 4112},
        {PCRenderDevice::kFrameHeapSize, true, PCRenderDevice::kFrameHeapSize},
        {PCRenderDevice::kFrameHeapSize + 1, false, 0},
        // Near the top of the range the rounding must not wrap into a small block.
        {0xFFFFFFF8u, false, 0},
        {std::numeric_limits<size_t>::max() - 7, false, 0},
    };
    for (const Case& c : cases) {
        heap.Reset();
        void* p = heap.Alloc(c.request);
        EXPECT_EQ(p != nullptr, c.fits) << c.request;
        EXPECT_EQ(heap.BytesUsed(), c.used) << c.request;
        // Holds for refused requests too, because a null pointer is 0 modulo 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.request;
        // With chaining off the heap stays at one block, even after a request that did not fit.
        EXPECT_EQ(heap.BlockCount(), 1u);
    }
}

// Traces a 64-byte heap: 48 bytes leave 16, so 17 (rounded to 32) is refused while 16 still fits.
// After that even 1 byte fails, because it needs a full 16. The refused request in the middle must
// not use up the remaining space.
TEST(FrameHeap, UnchainedHeapFailsWhenFullAndResetGivesEverythingBack) {
    FrameHeap heap(64, false, nullptr, "small");
    void* a = heap.Alloc(48);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.Alloc(17), nullptr);
    EXPECT_NE(heap.Alloc(16), nullptr);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    heap.Reset();
    // The same address as before shows that Reset rewinds to the start of the block.
    EXPECT_EQ(heap.Alloc(48), a);
}

// A chained heap pays for its links out of the block: of 64 bytes, 48 can be handed out. The
// second request for 48 therefore opens a new block, while 49 rounds up to 64 and could not fit
// even in an empty one, so it fails instead of adding a block.
TEST(FrameHeap, ChainedHeapAddsBlocksAfterItsHeaderAndKeepsThemForLaterFrames) {
    FrameHeap heap(64, true, nullptr, "chained");
    auto* first = static_cast<uint8_t*>(heap.Alloc(48));
    ASSERT_NE(first, nullptr);
    auto* second = static_cast<uint8_t*>(heap.Alloc(48));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(heap.BlockCount(), 2u);
    EXPECT_EQ(heap.Alloc(49), nullptr) << "larger than a block's room after its header";
    // Each block starts with {next block, previous block}.
    void** firstBlock = reinterpret_cast<void**>(first - FrameHeap::kChainHeader);
    void** secondBlock = reinterpret_cast<void**>(second - FrameHeap::kChainHeader);
    EXPECT_EQ(firstBlock[0], secondBlock);
    EXPECT_EQ(firstBlock[1], nullptr);
    EXPECT_EQ(secondBlock[0], nullptr);
    EXPECT_EQ(secondBlock[1], firstBlock);
    heap.Reset();
    // After Reset the allocations walk the existing chain in the same order, so both addresses
    // repeat and the block count stays at 2.
    EXPECT_EQ(heap.Alloc(48), first);
    EXPECT_EQ(heap.Alloc(48), second);
    EXPECT_EQ(heap.BlockCount(), 2u);

    // A block size of 0 selects the default, 0xA00000 bytes or 10 MiB.
    FrameHeap defaultSize(0, true, nullptr, "default");
    EXPECT_EQ(defaultSize.BlockSize(), 0xA00000u);
}

// Peek returns where an allocation of the given size would start without taking it. A caller can
// write there first and claim the bytes later, provided that no other allocation comes in between.
TEST(FrameHeap, PeekLeavesTheNextAllocationFreeAndMovesToTheNextBlockOnlyWhenShort) {
    FrameHeap heap(128, true, nullptr, "peek");
    auto* first = static_cast<uint8_t*>(heap.Alloc(32));
    void* next = heap.Peek(16);
    EXPECT_EQ(next, first + 32);
    EXPECT_EQ(heap.FreeInBlock(), 128u - FrameHeap::kChainHeader - 32);
    EXPECT_EQ(heap.Alloc(16), next) << "the peeked start is the next allocation";
    // 32 + 16 bytes are taken, so fewer than 96 remain in the 128-byte block and Peek has to move
    // on to a new one. That block still counts as entirely free until the Alloc below claims the
    // peeked bytes.
    auto* moved = static_cast<uint8_t*>(heap.Peek(96));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(heap.BlockCount(), 2u);
    EXPECT_EQ(heap.FreeInBlock(), 128u - FrameHeap::kChainHeader);
    EXPECT_EQ(heap.Alloc(96), moved);
    FrameHeap fixed(64, false, nullptr, "fixed");
    // Without chaining there is no header, so the full 64 bytes can be allocated. Peek then has no
    // next block to move to and returns null.
    ASSERT_NE(fixed.Alloc(64), nullptr);
    EXPECT_EQ(fixed.Peek(1), nullptr);
    EXPECT_EQ(fixed.FreeInBlock(), 0u);
}

// An external resource that reports its deletion.
struct Probe final : qel::PCExternalResource {
    // The base class gets the list that the object belongs to, and the flag goes up here, so a
    // test may start with it false.
    Probe(qel::PCExternalResource** list, bool* alive) : PCExternalResource(list), m_alive(alive) { *alive = true; }
    ~Probe() override { *m_alive = false; }
    // Not owned. The destructor writes through it, so the flag must live until the device has
    // destroyed the probe.
    bool* m_alive;
};

// Gives each test a fresh null system, an initialised manager and one reference to a 640 by 480
// render device. The steps in SetUp depend on each other: the adapter must exist before the
// manager is acquired, and the manager is initialised with settings valid for that adapter before
// the device is created.
class RenderDeviceTest : public NullSystemTest {
protected:
    void SetUp() override {
        Use({DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, ValidSettings(*manager)));
        device = qel::CreateRenderDevice(nullptr, 640, 480, true);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(qel::GetPCRenderDevice(), device);
        // Creation logs calls of its own. Clearing them lets the tests count only what their
        // frames cause.
        system_->Log().Clear();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion stopped SetUp, so the device may still
        // be null here.
        if (device) device->Release();
        // The fixture's reference must be the last one. A test that leaves another behind fails
        // here, before the base class takes the null system down.
        EXPECT_EQ(qel::GetGlobalRenderDevice(), nullptr);
        NullSystemTest::TearDown();
    }
    // Ignores the result of BeginFrame on purpose of use in lost-device tests too: EndFrame is due
    // even when BeginFrame returns false.
    void Frame(float dt = 1.0f / 60.0f) {
        device->BeginFrame(dt);
        device->EndFrame();
    }
    PCRenderDevice* device = nullptr;
};

TEST_F(RenderDeviceTest, AFrameOpensDrawsAndPresentsTheDefaultContext) {
    EXPECT_TRUE(device->IsReady());
    EXPECT_TRUE(device->BeginFrame(0.016f));
    EXPECT_TRUE(device->IsInFrame());
    EXPECT_FALSE(device->IsReady());
    EXPECT_EQ(device->GetFrameNumber(), 1u);
    // Total time is kept in whole milliseconds: 0.016 seconds gives 16.
    EXPECT_EQ(device->GetTotalTime(), 16u);
    device->EndFrame();
    // The frame's device calls are looked up in the log only after this flush.
    device->FlushFrames();
    EXPECT_FALSE(device->IsInFrame());
    EXPECT_EQ(Count("Present"), 1);
    // The constant holds total time, then frame time, both 0.016 after one frame. The log prints
    // nine significant digits, hence 0.0160000008, the float nearest to 0.016. Find gives the
    // position of the line, so a value of 0 or more means that it was logged.
    EXPECT_GE(Find("SetVertexShaderConstantF 23 0.0160000008 0.0160000008 0 0"), 0);
    EXPECT_GE(Find("SetPixelShaderConstantF 53 0.0160000008 0.0160000008 0 0"), 0);
    EXPECT_LT(Find("SetPixelShaderConstantF 53 0.0160000008 0.0160000008 0 0"), Find("Present"));
}

TEST_F(RenderDeviceTest, TheJobDrawsInsideOneDeviceSceneAndPresentsEvenWhenTheSceneIsRefused) {
    // Finds the last log line that starts with the prefix, or -1 if there is none. Calling rfind
    // with position 0 can match only at the start of the line.
    auto lastIndex = [&](const std::string& prefix) {
        const auto lines = Log();
        int at = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) at = static_cast<int>(i);
        return at;
    };
    // Two entries, so that the accepted round can take one and the refused round still has one to
    // leave in place. The null shaders are enough because only the queue length is checked.
    qel::PCPixelShader* table[2] = {nullptr, nullptr};
    device->QueueShaderWarmUp(table, 0);
    device->QueueShaderWarmUp(table, 1);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        system_->Log().Clear();
        system_->Faults().failBeginScene = refused ? 1 : 0;
        // Read before each frame, because the accepted round shortens the queue from 2 to 1.
        const size_t queued = device->WarmUpQueueSize();
        Frame();
        device->FlushFrames();
        EXPECT_EQ(Count("BeginScene"), 1);
        EXPECT_EQ(Count("Present"), 1);
        const int begin = Find("BeginScene"), present = Find("Present");
        EXPECT_LT(begin, present);
        if (refused) {
            // Nothing of the frame is drawn: no time constant, no warm-up, no bracket end.
            EXPECT_EQ(Count("EndScene"), 0);
            EXPECT_EQ(CountPrefix("SetPixelShaderConstantF 53 "), 0);
            EXPECT_EQ(device->WarmUpQueueSize(), queued);
        } else {
            const int end = Find("EndScene");
            EXPECT_LT(begin, lastIndex("SetPixelShaderConstantF 53 "));
            EXPECT_LT(lastIndex("SetTexture "), end) << "the textures are unbound inside the scene";
            EXPECT_LT(end, present);
            EXPECT_EQ(device->WarmUpQueueSize(), queued - 1);
        }
    }
    // The bracket is whole again after a refusal.
    system_->Log().Clear();
    // The fault is not reset after the loop, so this frame also checks that one refusal uses it
    // up.
    Frame();
    device->FlushFrames();
    EXPECT_EQ(Count("EndScene"), 1);
}

// The time goes in as milliseconds and wraps at 1000000, so 1000500 leaves 500, or 0.5 seconds,
// and 999999 is the last value before the wrap. Below 1000, neighbouring floats are less than
// 0.0001 apart, so single milliseconds stay distinct however long the program runs.
TEST_F(RenderDeviceTest, TheTimeConstantRunsInThousandSecondCycles) {
    float c[4];
    PCRenderDevice::TimeConstant(1000500, 0.25f, c);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[1], 0.25f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 0.0f);
    PCRenderDevice::TimeConstant(999999, 0.0f, c);
    EXPECT_FLOAT_EQ(c[0], 999.999f);
}

TEST_F(RenderDeviceTest, AllocFrameComesFromTheCurrentHeapAndFailsWhenFull) {
    device->BeginFrame(0.0f);
    // Taken as a baseline instead of assuming 0, since the device may use the heap for its own
    // data in BeginFrame.
    const size_t before = device->CurrentFrameHeap()->BytesUsed();
    void* one = device->AllocFrame(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(device->CurrentFrameHeap()->BytesUsed(), before + 16);
    EXPECT_EQ(device->AllocFrame(PCRenderDevice::kFrameHeapSize + 1), nullptr);
    EXPECT_EQ(device->CurrentFrameHeap()->BytesUsed(), before + 16);
    const FrameHeap* heap = device->CurrentFrameHeap();
    device->EndFrame();
    device->BeginFrame(0.0f);
    EXPECT_NE(device->CurrentFrameHeap(), heap) << "every frame switches heaps";
    device->EndFrame();
}

// A size of 0 has a special meaning for AllocFrameMemory: it only reports the next start and takes
// nothing, unlike FrameHeap::Alloc, where 0 takes 16 bytes. The later call with the real size,
// 100, gets the same start and moves the heap on by 112.
TEST_F(RenderDeviceTest, FrameMemoryWrittenFirstIsTakenFromTheSameStart) {
    device->BeginFrame(0.0f);
    const size_t before = device->CurrentFrameHeap()->BytesUsed();
    void* start = device->AllocFrameMemory(0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(device->CurrentFrameHeap()->BytesUsed(), before) << "nothing taken yet";
    EXPECT_EQ(device->FrameMemoryFree(), PCRenderDevice::kFrameHeapSize - before);
    EXPECT_EQ(device->AllocFrameMemory(100), start);
    EXPECT_EQ(device->AllocFrame(1), static_cast<uint8_t*>(start) + 112) << "after the bytes taken, rounded to 16";
    EXPECT_EQ(device->AllocFrameMemory(PCRenderDevice::kFrameHeapSize), nullptr);
    device->EndFrame();
}

// A range is applied as a whole or not at all. There are 16 constants, so 14 + 3 is one too many
// and must not set even 14 and 15, while 14 + 2 just fits. The constant words end at index 6.
TEST_F(RenderDeviceTest, OutOfRangeConstantsAndWordsAreIgnored) {
    float data[16][4];
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 4; ++j) data[i][j] = static_cast<float>(i * 4 + j + 1);
    const qel::SceneStateBlock before = device->StateBlock();
    device->SetConstants(14, 3, data[0]);
    device->SetConstants(-1, 2, data[0]);
    device->SetConstants(2, -1, data[0]);
    device->SetConstants(0, std::numeric_limits<int32_t>::max(), data[0]);
    device->SetConstantWord(7, 99);
    device->SetConstantWord(-1, 99);
    EXPECT_EQ(std::memcmp(&before, &device->StateBlock(), sizeof before), 0);

    device->SetConstants(14, 2, data[0]);
    // Constant 15 comes from row 1 of the data, whose last value is 1 * 4 + 3 + 1 = 8.
    EXPECT_EQ(device->StateBlock().constants[15][3], 8.0f);
    device->SetConstantWord(6, 42);
    EXPECT_EQ(device->StateBlock().constantWords[6], 42u);
}

// Each distance is raised to the argument before it, not to the result before it, and the first is
// raised to 0. So 5, 3, 1 gives 5, 5, 3: the last is max(1, 3), not 5. With -2, -3, -4 only the
// first becomes 0.
TEST_F(RenderDeviceTest, DistanceOverrideKeepsEachDistanceAtLeastThePreviousArgument) {
    struct Case {
        float in[3];
        float out[3];
    } cases[] = {
        {{5, 3, 1}, {5, 5, 3}},
        {{-2, -3, -4}, {0, -2, -3}},
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        device->SetDistanceOverride(c.in[0], c.in[1], c.in[2]);
        EXPECT_TRUE(device->DistanceOverride());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(device->OverrideDistances()[i], c.out[i]) << c.in[0] << " " << i;
    }
    device->BeginFrame(0.0f);
    EXPECT_FALSE(device->DistanceOverride()) << "lasts until the next frame";
    device->EndFrame();
}

TEST_F(RenderDeviceTest, ADeferredReleaseOutlivesTheNextFrameAndDiesAtTheOneAfter) {
    bool alive = false;
    device->BeginFrame(0.0f);
    // DeferRelease takes over the reference from new, so the test does not release the probe
    // itself.
    device->DeferRelease(new Probe(device->ExternalResourceList(), &alive));
    device->EndFrame();  // frame N
    EXPECT_TRUE(alive);
    device->BeginFrame(0.0f);
    device->EndFrame();  // N+1
    EXPECT_TRUE(alive);
    device->BeginFrame(0.0f);
    device->EndFrame();  // N+2
    EXPECT_FALSE(alive);
}

TEST_F(RenderDeviceTest, FlushFramesDestroysEveryDeferredObjectAtOnce) {
    bool a = false, b = false;
    device->BeginFrame(0.0f);
    device->DeferRelease(new Probe(device->ExternalResourceList(), &a));
    device->EndFrame();
    // Deferred between frames, so the two probes are queued on different sides of an EndFrame. One
    // flush has to reach both.
    device->DeferRelease(new Probe(device->ExternalResourceList(), &b));
    device->FlushFrames();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

TEST_F(RenderDeviceTest, ALostFrameDrawsNothingButStillSwapsHeapsAndRotatesTheLists) {
    bool alive = false;
    system_->Faults().lost = true;
    // The fault alone changes nothing in the manager. This call notices it and moves the manager
    // to the lost state.
    manager->CheckDeviceLost();
    ASSERT_EQ(manager->State(), PCDeviceManager::kStateLost);
    system_->Log().Clear();
    const FrameHeap* before = device->CurrentFrameHeap();
    EXPECT_FALSE(device->BeginFrame(0.0f));
    EXPECT_NE(device->CurrentFrameHeap(), before);
    // Releases are accepted during a lost frame as well. The probe must be gone after the usual
    // three frames, otherwise objects would pile up for as long as the device stays lost.
    device->DeferRelease(new Probe(device->ExternalResourceList(), &alive));
    device->EndFrame();
    Frame();
    Frame();
    EXPECT_FALSE(alive);
    EXPECT_EQ(Count("Present"), 0);
    EXPECT_EQ(CountPrefix("Clear"), 0);
}

TEST_F(RenderDeviceTest, AFrameDroppedAndNotEndedIsEndedByTheNextBegin) {
    system_->Faults().lost = true;
    manager->CheckDeviceLost();
    EXPECT_FALSE(device->BeginFrame(0.0f));
    system_->Faults().lost = false;
    EXPECT_FALSE(device->BeginFrame(0.0f));  // ends the first; still lost until reset
    // Both calls count as frames although each returned false.
    EXPECT_EQ(device->GetFrameNumber(), 2u);
    device->EndFrame();
}

TEST_F(RenderDeviceTest, AnOverrideContextIsMarkedReadyInsteadOfPresented) {
    qel::PCRenderContext context(nullptr, 320, 240, 0);
    // The context is a local variable and dies before TearDown, so it has to be taken off the
    // device again before the test ends.
    device->SetOverrideContext(&context);
    EXPECT_EQ(device->GetCurrentContext(), &context);
    Frame();
    device->FlushFrames();
    EXPECT_TRUE(context.IsFrameReady());
    EXPECT_EQ(Count("Present"), 0);
    device->SetOverrideContext(nullptr);
    Frame();
    device->FlushFrames();
    EXPECT_EQ(Count("Present"), 1);
}

TEST_F(RenderDeviceTest, WarmUpDrawsOneQueuedShaderPerFrameAndStopsWhenDisabled) {
    // Shaders without usage masks draw nothing; the queue is what is checked.
    qel::PCPixelShader* table[3] = {nullptr, nullptr, nullptr};
    // Three entries: one goes in the first frame, none in the two disabled frames, and two after
    // enabling. The frame after that runs with an empty queue.
    for (int i = 0; i < 3; ++i) device->QueueShaderWarmUp(table, i);
    Frame();
    EXPECT_EQ(device->WarmUpQueueSize(), 2u);
    device->SetWarmUpEnabled(false);
    Frame();
    Frame();
    EXPECT_EQ(device->WarmUpQueueSize(), 2u);
    device->SetWarmUpEnabled(true);
    Frame();
    Frame();
    EXPECT_TRUE(device->WarmUpQueueEmpty());
    Frame();
    EXPECT_TRUE(device->WarmUpQueueEmpty());
}

// The table holds two runs of 1000 quads with six indices each, the second run starting at 6000.
// In the first, a quad's triangles share the edge 0-2, in the second the edge 0-3. Quad 999 starts
// at vertex 999 * 4 = 3996, so the highest index, 3999, fits in 16 bits.
TEST_F(RenderDeviceTest, QuadIndicesCoverBothDiagonals) {
    const uint16_t* q = device->QuadIndices();
    const uint16_t first[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t second[6] = {0, 1, 3, 0, 3, 2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(q[k], first[k]);
        EXPECT_EQ(q[6000 + k], second[k]);
        EXPECT_EQ(q[6 * 999 + k], first[k] + 3996);
        EXPECT_EQ(q[6000 + 6 * 999 + k], second[k] + 3996);
    }
}

TEST_F(RenderDeviceTest, TheDeviceStartsWithTheDefaultIrradiance) {
    float expected[7][4];
    qel::ComputeIrradianceConstants(qel::kDefaultIrradiance, expected);
    // Both sides come from the same conversion, so they can be compared byte for byte.
    EXPECT_EQ(std::memcmp(device->EnvironmentConstants(), expected, sizeof expected), 0);
    // Set during a frame it survives the switch of heaps.
    float coefficients[9][4] = {};
    coefficients[0][0] = 1.0f;
    qel::ComputeIrradianceConstants(coefficients, expected);
    device->BeginFrame(0.0f);
    device->SetIrradiance(coefficients);
    device->EndFrame();
    device->BeginFrame(0.0f);
    EXPECT_EQ(std::memcmp(device->EnvironmentConstants(), expected, sizeof expected), 0);
    device->EndFrame();
}

// The free functions answer from the current scene's view and use 16 and 1600000 when there is
// none. Being inside a frame is not enough; EndScene brings the fallback back.
TEST_F(RenderDeviceTest, ViewPlanesFallBackWithoutAScene) {
    EXPECT_EQ(qel::GetCurrentViewNearPlane(), 16.0f);
    EXPECT_EQ(qel::GetCurrentViewFarPlane(), 1600000.0f);
    device->BeginFrame(0.0f);
    qel::RenderViewDesc view;
    view.nearPlane = 2.0f;
    view.farPlane = 300.0f;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    EXPECT_EQ(qel::GetCurrentViewNearPlane(), 2.0f);
    EXPECT_EQ(qel::GetCurrentViewFarPlane(), 300.0f);
    device->EndScene();
    EXPECT_EQ(qel::GetCurrentViewNearPlane(), 16.0f);
    device->EndFrame();
}

// Scenes nest like a stack, and EndScene makes the enclosing one current again. The free functions
// report only what the scene's target owns, so a colour-only target gives a null depth surface.
// The device's own getters use the default context's surfaces for a scene without a target, and
// null once no scene is open.
TEST_F(RenderDeviceTest, TheCurrentScenesSurfacesAreThoseOfItsTarget) {
    EXPECT_EQ(qel::GetCurrentSceneColorSurface(), nullptr);   // no scene
    EXPECT_EQ(qel::GetCurrentSceneDepthSurface(), nullptr);
    auto* both = static_cast<qel::PCRenderTarget*>(
        device->CreateRenderTarget(32, 32, qel::kRenderTargetColor | qel::kRenderTargetDepth | qel::kRenderTargetPersistent));
    auto* colourOnly = static_cast<qel::PCRenderTarget*>(
        device->CreateRenderTarget(32, 32, qel::kRenderTargetColor | qel::kRenderTargetPersistent));
    ASSERT_NE(both->GetColorSurface(), nullptr);
    ASSERT_NE(both->GetDepthSurface(), nullptr);
    device->BeginFrame(0.0f);
    qel::RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);   // a scene without a target
    EXPECT_EQ(qel::GetCurrentSceneColorSurface(), nullptr);
    EXPECT_EQ(qel::GetCurrentSceneDepthSurface(), nullptr);
    // The device's own answers name the context's surfaces there.
    EXPECT_EQ(device->GetSceneRenderTarget(), nullptr);
    EXPECT_EQ(device->GetSceneColorSurface(), device->GetDefaultContext()->ColorSurface());
    EXPECT_EQ(device->GetSceneDepthSurface(), device->GetDefaultContext()->DepthSurface());
    device->BeginScene(view, both, nullptr, nullptr);   // nested: the inner scene is current
    EXPECT_EQ(qel::GetCurrentSceneColorSurface(), both->GetColorSurface());
    EXPECT_EQ(qel::GetCurrentSceneDepthSurface(), both->GetDepthSurface());
    EXPECT_EQ(device->GetSceneRenderTarget(), both);
    EXPECT_EQ(device->GetSceneColorSurface(), both->GetColorSurface());
    EXPECT_EQ(device->GetSceneDepthSurface(), both->GetDepthSurface());
    device->EndScene();
    device->BeginScene(view, colourOnly, nullptr, nullptr);
    EXPECT_EQ(qel::GetCurrentSceneColorSurface(), colourOnly->GetColorSurface());
    EXPECT_EQ(qel::GetCurrentSceneDepthSurface(), nullptr);
    device->EndScene();
    // Closes the outer scene, which had stayed open around both inner ones.
    device->EndScene();
    EXPECT_EQ(qel::GetCurrentSceneColorSurface(), nullptr);
    EXPECT_EQ(device->GetSceneColorSurface(), nullptr);
    device->EndFrame();
    both->Release();
    colourOnly->Release();
}

// CaptureModel needs an open scene and returns null otherwise, also inside a frame. The model
// keeps the projection it was given and starts without vertices.
TEST_F(RenderDeviceTest, CapturedModelsAreMadeOnlyInsideAScene) {
    qel::Matrix4 projection;
    projection.m[0][0] = 2.0f;
    EXPECT_EQ(device->CaptureModel(projection), nullptr);
    device->BeginFrame(0.0f);
    EXPECT_EQ(device->CaptureModel(projection), nullptr);
    qel::RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    qel::CapturedModel* model = device->CaptureModel(projection);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Projection().m[0][0], 2.0f);
    EXPECT_TRUE(model->Vertices().empty());
    device->EndScene();
    device->EndFrame();
    model->Release();  // the caller's, not the frame's
}

TEST_F(RenderDeviceTest, CaptureOfTheNullBackBufferGivesItsSize) {
    Frame();
    uint32_t w = 0, h = 0;
    uint8_t* pixels = device->CaptureBackBuffer(w, h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, manager->PresentParameters().backBufferWidth);
    EXPECT_EQ(h, manager->PresentParameters().backBufferHeight);
    // The pixels belong to the caller and go back through the device that allocated them.
    device->FreeResourceData(pixels);
}

using RenderDeviceDeathTest = RenderDeviceTest;

// The statement runs in a child process, so using up the heap does not harm this one. The loop has
// no exit of its own: it ends only when the device stops the program with the expected code and
// message.
TEST_F(RenderDeviceDeathTest, AFullInternalHeapEndsTheProgram) {
    EXPECT_EXIT(
        {
            for (;;) device->AllocInternal(64 * 1024);
        },
        ::testing::ExitedWithCode(kFatalExitCodeMainThread), "PS3RenderDevice: Internal heap is out of memory!");
}

}  // namespace

namespace {

// Leaves out the device of the other fixture, because here the creation itself is under test.
class RenderDeviceCreationTest : public NullSystemTest {};

TEST_F(RenderDeviceCreationTest, WithoutADeviceTheManagerTriesDefaultSettingsAndGivesItsReferenceBack) {
    Use({DefaultNullAdapter()});
    ASSERT_NE(Acquire(), nullptr);
    ASSERT_EQ(manager->Device(), nullptr);
    // A failed creation must leave the count as it was; a kept reference would hold the manager
    // alive after its users are gone.
    const int32_t refs = manager->RefCount();
    // The default record names no display mode of this adapter, so it does not validate.
    EXPECT_EQ(qel::CreateRenderDevice(nullptr, 0, 0, true), nullptr);
    EXPECT_EQ(qel::GetGlobalRenderDevice(), nullptr);
    EXPECT_EQ(manager->RefCount(), refs);
    EXPECT_EQ(manager->Device(), nullptr);
}

TEST_F(RenderDeviceCreationTest, ARefusedDeviceGivesNoRenderDevice) {
    Use({DefaultNullAdapter()});
    ASSERT_NE(Acquire(), nullptr);
    // The adapter is there and the manager can be acquired, but the null system now refuses to
    // create a device.
    system_->Faults().refuseCreate = true;
    const int32_t refs = manager->RefCount();
    EXPECT_EQ(qel::CreateRenderDevice(nullptr, 640, 480, true), nullptr);
    EXPECT_EQ(qel::GetGlobalRenderDevice(), nullptr);
    EXPECT_EQ(manager->RefCount(), refs);
}

}  // namespace
