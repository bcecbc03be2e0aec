/*
 * Checks how contexts, surfaces, render targets, texture pools, matrix blocks and render images
 * obtain, bind and give back their resources, on a null graphics device that logs its calls. Start
 * brings up the device manager and then the global render device; TearDown undoes this and
 * requires that no device texture is left. The tests compare object state with the text of logged
 * calls, often clearing the log just before the step of interest. Many call BeginFrame by hand,
 * because frame targets, matrix blocks and vertex pools change hands when a new frame begins.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datagen/texture_writer.h"
#include "null_system_fixture.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_image.h"
#include "render/backend/pc_render_target.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace qel {
namespace {

// The render device started on a null device of one scripted adapter.
class RenderSurfaces : public testing_gfx::NullSystemTest {
protected:
    // Starts the device manager on the given adapter first, since the render device is built on
    // it. EXPECT is used because ASSERT cannot leave a function that returns a value. The
    // reference is to the one global device, so each Start needs a TearDown before the next.
    PCRenderDevice& Start(gfx::NullAdapter adapter = gfx::DefaultNullAdapter(), PCDeviceManager::Settings s = {}) {
        EXPECT_NE(StartDevice(std::move(adapter), s), nullptr);
        EXPECT_TRUE(GetRenderDevice().Startup(nullptr, 0, 0, true));
        return GetRenderDevice();
    }
    // Table tests call this after each case and gtest calls it once more at the end, so it has to
    // cope with a device already shut down. The texture count is read last, when everything that
    // may hold a texture is gone.
    void TearDown() override {
        GetRenderDevice().Shutdown();
        testing_gfx::NullSystemTest::TearDown();
        EXPECT_EQ(LiveDeviceTextureCount(), 0);
    }
};

// Depth can be read straight from the INTZ texture only without multisampling; in the other cases
// it is written in encoded form. The three weights in c3 are 255/256, 255/65536 and 255/16777216,
// which join three 8-bit channels into one 24-bit fraction. For INTZ the second component alone is
// 1.
TEST_F(RenderSurfaces, ContextDepthFollowsTheReadableFormatAndMultisampling) {
    struct Case {
        const char* name;
        bool intz;
        int32_t antiAliasing;
        bool depthIsTexture;
        bool resolve;
        std::string c3;
    } cases[] = {
        {"INTZ, no MSAA", true, 0, true, false, "SetPixelShaderConstantF 3 0 1 0 0"},
        {"INTZ with MSAA", true, 1, false, true, "SetPixelShaderConstantF 3 0.99609375 0.00389099121 1.51991844e-05 0"},
        {"no readable depth", false, 0, false, false,
         "SetPixelShaderConstantF 3 0.99609375 0.00389099121 1.51991844e-05 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
        // With no depth texture formats on the adapter, the context cannot get a readable depth
        // format.
        if (!c.intz) adapter.depthTextureFormats.clear();
        PCDeviceManager::Settings settings;
        settings.antiAliasing = c.antiAliasing;
        PCRenderDevice& device = Start(adapter, settings);
        PCRenderContext* context = device.DefaultContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->DepthIsTexture(), c.depthIsTexture);
        EXPECT_EQ(context->ResolveSurface() != nullptr, c.resolve);
        // Encoded depth is written through the resolve surface, else into the depth texture.
        if (c.resolve) {
            EXPECT_EQ(context->GetDepthCopySurface(), context->ResolveSurface());
        } else if (!c.depthIsTexture) {
            EXPECT_EQ(context->GetDepthCopySurface(), context->DepthTexture()->ColorSurface());
        }
        // With multisampling this is 0 even though the adapter offers INTZ, so it tells what the
        // context uses and not what the adapter can do.
        EXPECT_EQ(context->ReadableDepthFormat(), c.depthIsTexture ? uint32_t{gfx::kFmtINTZ} : 0u);
        ASSERT_NE(context->DepthSurface(), nullptr);
        EXPECT_NE(context->DepthSurface()->GetD3DSurface(), nullptr);
        EXPECT_EQ(context->DepthTextureWrapper()->GetDeviceTexture(), context->DepthTexture());
        EXPECT_GE(Find(c.c3), 0);
        EXPECT_EQ(context->Width(), 640u);
        // Ends the case, so that the next one starts from a new device and a texture left over is
        // reported under this case's name.
        TearDown();
    }
}

// A resize to the same size keeps the depth texture, as the unchanged pointer shows. A size of
// zero is raised to 1 x 1, so the context always has a texture and can still present.
TEST_F(RenderSurfaces, ContextResizeRemakesItAndZeroCountsAsOne) {
    PCRenderDevice& device = Start();
    PCRenderContext* context = device.DefaultContext();
    PCDeviceTexture* before = context->DepthTexture();
    context->Resize(640, 480);  // unchanged: nothing happens
    EXPECT_EQ(context->DepthTexture(), before);
    context->Resize(0, 0);
    EXPECT_EQ(context->Width(), 1u);
    EXPECT_EQ(context->Height(), 1u);
    ASSERT_NE(context->DepthTexture(), nullptr);
    EXPECT_EQ(context->DepthTexture()->GetWidth(), 1u);
    EXPECT_TRUE(context->Present(nullptr, nullptr, nullptr));
    // Present reports failure while the device is lost. The running state is put back afterwards
    // so that the shutdown sees a working device.
    manager->SetState(PCDeviceManager::kStateLost);
    EXPECT_FALSE(context->Present(nullptr, nullptr, nullptr));
    manager->SetState(PCDeviceManager::kStateRunning);
}

TEST_F(RenderSurfaces, SceneColourTextureIsAPooledCopyOfTheBackBuffer) {
    PCRenderDevice& device = Start();
    PCRenderContext* context = device.DefaultContext();
    // The copy is taken from the back buffer, so the context is made the current one before the
    // texture is asked for.
    ASSERT_TRUE(manager->SetRenderContext(context));
    PCBaseTexture* scene = context->GetSceneColorTexture();
    ASSERT_NE(scene->GetDeviceTexture(), nullptr);
    EXPECT_EQ(scene->GetWidth(), 640u);  // the pool's size: the back buffer's
    EXPECT_EQ(scene, context->GetSceneColorTexture());
    EXPECT_EQ(CountPrefix("StretchRect"), 2);  // a copy at every call
    // Gives up the pooled texture but keeps the wrapper: the pointer in scene stays usable and
    // merely has no device texture.
    context->ReleaseSceneColorTexture();
    EXPECT_EQ(scene->GetDeviceTexture(), nullptr);
}

TEST_F(RenderSurfaces, BindingSkipsTheBoundSurfaceAndPopsOnlyWhatWasPushed) {
    PCRenderDevice& device = Start();
    PCRenderContext* context = device.DefaultContext();
    ASSERT_TRUE(manager->SetRenderContext(context));
    system_->Log().Clear();
    // Setting the surface that is already bound succeeds without a device call, hence no
    // SetRenderTarget in the log cleared above.
    EXPECT_TRUE(manager->SetColorSurface(context->ColorSurface()));
    EXPECT_EQ(CountPrefix("SetRenderTarget"), 0);
    // Nothing was pushed, so the pop fails and leaves the current surface bound.
    EXPECT_FALSE(manager->PopColorSurface());
    EXPECT_EQ(manager->CurrentColorSurface(), context->ColorSurface());

    // A local object whose address the manager holds while it is bound, so it must be popped
    // before the test ends.
    PCColorSurface offscreen(256, 128, false, PCColorSurface::kOwnTarget, 0);
    manager->PushColorSurface(&offscreen);
    EXPECT_EQ(manager->CurrentColorSurface(), &offscreen);
    EXPECT_GE(Find("SetViewport 0 0 256 128 0 0.980000019"), 0);
    // For 256 x 128 these are half a pixel, 0.5/256 and 0.5/128, followed by a whole pixel, 1/256
    // and 1/128. They have to follow the bound surface's size.
    EXPECT_GE(Find("SetPixelShaderConstantF 51 0.001953125 0.00390625 0.00390625 0.0078125"), 0);
    EXPECT_TRUE(manager->PopColorSurface());
    EXPECT_EQ(manager->CurrentColorSurface(), context->ColorSurface());
    EXPECT_FALSE(manager->PopColorSurface());
}

// The clear flags are target 1, depth 2 and stencil 4, so all three make 7. D16 has no stencil,
// which leaves 3, and with no depth surface only 1 remains. Direct3D 9 fails a clear that names a
// buffer that is not there, so the manager has to drop those flags.
TEST_F(RenderSurfaces, ClearDropsWhatTheDepthBufferCannotHold) {
    struct Case {
        const char* name;
        std::vector<uint32_t> depthFormats;
        bool bindDepth;
        uint32_t expectedFlags;
    } cases[] = {
        {"D24S8", {gfx::kFmtD24S8}, true, 7},
        {"D16", {gfx::kFmtD16}, true, 3},
        {"no depth bound", {gfx::kFmtD24S8}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
        adapter.depthFormats = c.depthFormats;
        PCRenderDevice& device = Start(adapter);
        manager->SetRenderContext(device.DefaultContext());
        // Unbinds the depth surface that SetRenderContext has just bound.
        if (!c.bindDepth) manager->SetDepthSurface(nullptr);
        EXPECT_EQ(manager->HasStencil(), c.expectedFlags == 7);
        system_->Log().Clear();
        manager->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0, 1.0f, 0);
        EXPECT_EQ(CountPrefix("Clear " + std::to_string(c.expectedFlags) + " "), 1);
        TearDown();
    }
}

// Half of the override context's 1280 x 720 is 640 x 360. Half of the default 640 x 480 context
// would be 320 x 240, so the result shows which context was asked.
TEST_F(RenderSurfaces, PercentTargetsTakeTheContextsShare) {
    PCRenderDevice& device = Start();
    PCRenderContext* wide = device.CreateRenderContext(nullptr, 1280, 720, 0);
    device.SetOverrideContext(wide);
    IRenderTarget* target = device.CreateRenderTarget(50, 50, kRenderTargetColor | kRenderTargetPercent);
    EXPECT_EQ(target->GetWidth(), 640u);
    EXPECT_EQ(target->GetHeight(), 360u);
    target->Release();
    // The device must stop pointing at the context before the test, which owns it, deletes it.
    device.SetOverrideContext(nullptr);
    delete wide;
}

// Targets that are not persistent borrow textures when they are bound and keep them until the next
// BeginFrame. Two targets alike in size and flags therefore get different textures within a frame,
// and the next frame can take the same ones again.
TEST_F(RenderSurfaces, FrameTargetsGetTheirOwnTexturesAndReuseThemNextFrame) {
    PCRenderDevice& device = Start();
    auto* a = static_cast<PCBaseRenderTarget*>(device.CreateRenderTarget(64, 32, kRenderTargetColor | kRenderTargetDepth));
    auto* b = static_cast<PCBaseRenderTarget*>(device.CreateRenderTarget(64, 32, kRenderTargetColor | kRenderTargetDepth));
    EXPECT_FALSE(a->HoldsTextures());  // not persistent: textures come when bound
    BindRenderTarget(&device, a);
    EXPECT_EQ(manager->CurrentColorSurface(), a->GetColorSurface());
    EXPECT_EQ(manager->CurrentDepthSurface(), a->GetDepthSurface());
    BindRenderTarget(&device, b);
    ASSERT_NE(a->ColorBuffer(), nullptr);
    EXPECT_NE(a->ColorBuffer(), b->ColorBuffer());
    // INTZ is readable: the depth texture is a depth-kind buffer texture.
    EXPECT_EQ(a->DepthBuffer()->Kind(), uint32_t{kTextureDepth});
    EXPECT_FALSE(a->DepthFromPool());
    // Kept here because the targets drop their own pointers at BeginFrame. The addresses are only
    // compared later.
    PCBufferTexture* used[] = {a->ColorBuffer(), b->ColorBuffer()};
    EXPECT_EQ(device.FrameTargetCount(), 2u);
    device.BeginFrame();
    EXPECT_FALSE(a->HoldsTextures());
    auto* c = static_cast<PCBaseRenderTarget*>(device.CreateRenderTarget(64, 32, kRenderTargetColor));
    BindRenderTarget(&device, c);
    // Either texture will do, as the order in which the pool hands them out is not part of the
    // rule.
    EXPECT_TRUE(c->ColorBuffer() == used[0] || c->ColorBuffer() == used[1]);
    // Views answer only for their flag.
    EXPECT_EQ(c->GetDepthTexture(), nullptr);
    EXPECT_EQ(c->GetDepthSurface(), nullptr);
    EXPECT_NE(c->TargetDepthSurface(), nullptr);  // the shared surface of the size
    // The surface views hand out the target's texture views, by the same flags.
    ASSERT_NE(a->GetColorSurfaceView(), nullptr);
    EXPECT_EQ(a->GetColorSurfaceView()->GetTexture(), a->GetColorTexture());
    EXPECT_EQ(a->GetColorSurfaceView()->Owner(), a);
    ASSERT_NE(a->GetDepthSurfaceView(), nullptr);
    EXPECT_EQ(a->GetDepthSurfaceView()->GetTexture(), a->GetDepthTexture());
    EXPECT_EQ(c->GetDepthSurfaceView(), nullptr);
    EXPECT_EQ(c->GetColorSurfaceView()->GetTexture()->GetDeviceTexture(), c->ColorBuffer());
    a->Release();
    b->Release();
    c->Release();
}

// With no readable depth format, the depth texture is an ordinary render target from the pool,
// paired with the depth surface the pool shares among users of the same size. A persistent target
// gets its textures at creation, without being bound.
TEST_F(RenderSurfaces, DepthWithoutAReadableFormatComesFromThePool) {
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    adapter.depthTextureFormats.clear();
    PCRenderDevice& device = Start(adapter);
    IRenderTarget* t = device.CreateRenderTarget(32, 32, kRenderTargetColor | kRenderTargetDepth | kRenderTargetPersistent);
    auto* target = static_cast<PCBaseRenderTarget*>(t);
    ASSERT_TRUE(target->HoldsTextures());
    EXPECT_TRUE(target->DepthFromPool());
    EXPECT_EQ(target->DepthBuffer()->Kind(), uint32_t{kTextureRenderTarget});
    EXPECT_EQ(target->GetDepthSurface(), device.BufferTextures().AcquireDepthSurface(32, 32));
    EXPECT_EQ(device.RegisteredTargetCount(), 1u);
    // Release only marks the end of the caller's use. The target stays registered until
    // FlushFrames has finished the frames that may still draw with it.
    t->Release();
    EXPECT_EQ(device.RegisteredTargetCount(), 1u) << "a job may still draw with it";
    device.FlushFrames();
    EXPECT_EQ(device.RegisteredTargetCount(), 0u);
}

// Creation on a lost device still returns a target, but one without textures and with a null
// colour surface, so callers must check the surface as well as the target.
TEST_F(RenderSurfaces, TargetsOnAnUnusableDeviceHoldNothing) {
    PCRenderDevice& device = Start();
    manager->SetState(PCDeviceManager::kStateLost);
    IRenderTarget* t = device.CreateRenderTarget(16, 16, kRenderTargetColor | kRenderTargetPersistent);
    EXPECT_FALSE(static_cast<PCBaseRenderTarget*>(t)->HoldsTextures());
    EXPECT_EQ(t->GetColorSurface(), nullptr);
    manager->SetState(PCDeviceManager::kStateRunning);
    t->Release();
}

// If both flags are given, transient wins and the persistent flag is dropped. Such a target is not
// registered with the device, yet it counts as a frame target once bound.
TEST_F(RenderSurfaces, TransientTargetsLiveInTheFrameHeapAndAreNeverPersistent) {
    PCRenderDevice& device = Start();
    IRenderTarget* t = device.CreateRenderTarget(16, 16, kRenderTargetColor | kRenderTargetTransient | kRenderTargetPersistent);
    ASSERT_NE(t, nullptr);
    auto* target = static_cast<PCBaseRenderTarget*>(t);
    EXPECT_EQ(target->Flags() & kRenderTargetPersistent, 0u);
    EXPECT_EQ(device.RegisteredTargetCount(), 0u);
    BindRenderTarget(&device, target);
    EXPECT_TRUE(target->HoldsTextures());
    t->Release();  // nothing: the frame ends it
    // The new frame takes back the memory the target lived in, so t and target must not be used
    // after this line.
    device.BeginFrame();
    EXPECT_EQ(device.FrameTargetCount(), 0u);
}

TEST_F(RenderSurfaces, PoolRebuildLeavesFullAndHalfSizeTexturesFree) {
    PCRenderDevice& device = Start();
    BufferTexturePool& pool = device.BufferTextures();
    // Made at start for the 640 x 480 back buffer: one full size (two with
    // depth of field, on by default), four half size, the half-size depth.
    EXPECT_EQ(pool.Width(), 640u);
    EXPECT_EQ(pool.BucketCount(), 2u);
    EXPECT_EQ(pool.DepthSurfaceCount(), 1u);
    // A snapshot of the number of textures made so far, so that the rebuild with unchanged
    // settings can be shown to make none.
    const int made = CountPrefix("CreateTexture");
    device.RebuildBufferTexturePool(640, 480, true);  // unchanged: nothing
    EXPECT_EQ(CountPrefix("CreateTexture"), made);
    device.RebuildBufferTexturePool(800, 600, true);
    // The numbers after the size are one level, render target usage 1, format 21 (A8R8G8B8) and
    // the default pool 0. Two of full size and four of 400 x 300 are made anew for 800 x 600.
    EXPECT_EQ(CountPrefix("CreateTexture 800 600 1 1 21 0"), 2);
    EXPECT_EQ(CountPrefix("CreateTexture 400 300 1 1 21 0"), 4);
    PCBufferTexture* a = pool.AcquireBufferTexture(400, 300, gfx::kFmtA8R8G8B8, kTextureRenderTarget);
    EXPECT_EQ(CountPrefix("CreateTexture 400 300"), 4);  // one of the free ones
    // Given back before the next rebuild, so that the pool has all its textures again.
    a->Destroy();
    // Without effects only the full size is made.
    device.RebuildBufferTexturePool(320, 200, false);
    EXPECT_EQ(pool.BucketCount(), 1u);
}

// A matrix block lives in the memory of the frame that allocated it. Writes are cut to the block's
// size instead of running past it, and a count of 0 is raised to 1.
TEST_F(RenderSurfaces, MatrixStatesBelongToTheirFrameAndStayInsideTheirBlock) {
    PCRenderDevice& device = Start();
    PCMatrixState state(&device);
    state.Allocate(0);
    EXPECT_EQ(state.Count(), 1u);
    state.Allocate(2);
    EXPECT_TRUE(state.IsCurrent());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state.Matrices()) % 16, 0u);
    std::vector<float> matrices(3 * 16);
    // Each element holds its own index, so a value read back tells which source element it came
    // from.
    for (size_t i = 0; i < matrices.size(); ++i) matrices[i] = static_cast<float>(i);
    // Matrices 1 to 3 are asked for but the block holds 0 and 1, so just the first source matrix
    // is written, to elements 16 to 31 with the values 0 to 15.
    state.SetMatrices(matrices.data(), 1, 3);  // only index 1 fits
    EXPECT_EQ(state.Matrices()[16], 0.0f);
    EXPECT_EQ(state.Matrices()[31], 15.0f);
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    state.SetVectors(vectors, 0, 2);
    EXPECT_EQ(state.Vectors()[7], 8.0f);
    // A null source writes zeros, here from vector 1 on and again cut to the block. Vector 0 keeps
    // its values, so element 3 is still 4 while element 4 changes from 5 to 0.
    state.SetVectors(nullptr, 1, 5);
    EXPECT_EQ(state.Vectors()[3], 4.0f);
    EXPECT_EQ(state.Vectors()[4], 0.0f);
    state.SetMatrices(matrices.data(), 2, 1);  // past the count: nothing
    device.BeginFrame();
    // After BeginFrame the block no longer belongs to the current frame, so the state must be
    // allocated again before it is used.
    EXPECT_FALSE(state.IsCurrent());
    // A block the frame heap cannot give: every set does nothing.
    PCMatrixState huge(&device);
    // At 16 floats each, this many matrices would need 64 MiB. The failed allocation leaves a null
    // block and a count of 0.
    huge.Allocate(1u << 20);
    EXPECT_EQ(huge.Block(), nullptr);
    huge.SetMatrices(matrices.data(), 0, 1);
    huge.SetVectors(nullptr, 0, 1);
    EXPECT_EQ(huge.Count(), 0u);
}

TEST_F(RenderSurfaces, RenderImagesDrawOneQuadThroughThePrimitivePath) {
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    // With this cap set the texture sizes are rounded up to powers of two: the 100 x 30 image gets
    // a 128 x 32 texture, so its far corner has the coordinates 100/128 and 30/32.
    adapter.caps.textureCaps |= gfx::kPtexPow2;
    PCRenderDevice& device = Start(adapter);
    PCRenderImage* image = device.CreateRenderImage();
    const auto blob = datagen::BuildRenderImage(3, 100, 30);
    image->ReceiveData(blob.data(), static_cast<uint32_t>(blob.size()), 0);
    device.BeginFrame(0.0f);
    RenderViewDesc view;
    device.BeginScene(view, nullptr, nullptr, nullptr);
    PCScene* scene = device.CurrentScene();
    image->Draw(10, 20, 100, 30, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, true);
    // Blend mode 4 is blended: the one quad goes to list 0x80.
    ASSERT_EQ(scene->m_lists[3].Count(), 1);
    const auto* quad = static_cast<const PCPrimitive*>(scene->m_lists[3].First()->drawable);
    // The blend mode is not among these flags; the next check reads it separately.
    EXPECT_EQ(quad->Flags(), 0x10010040u);
    EXPECT_EQ(quad->BlendMode(), 4);
    EXPECT_EQ(quad->PrimitiveCount(), 1u);
    const QuadVertex* q = device.QuadVertices();
    // Alpha and red of 1.0 become FF and blue 0 becomes 00. Green 0.5 gives 127.5, which is cut
    // down to 7F and not rounded up to 80.
    EXPECT_EQ(q[0].color, 0xFFFF7F00u);
    // The corner opposite the origin: 10 + 100 = 110 across and 20 + 30 = 50 down.
    EXPECT_FLOAT_EQ(q[2].x, 110.0f);
    EXPECT_FLOAT_EQ(q[2].y, 50.0f);
    EXPECT_FLOAT_EQ(q[2].u, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(q[2].v, 30.0f / 32.0f);
    EXPECT_FLOAT_EQ(q[3].z, 0.5f);
    // Mode off: blend 0, opaque list and depth pre-pass.
    image->Draw(0, 0, 1, 1, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(scene->m_lists[0].Count(), 1);
    EXPECT_EQ(scene->m_lists[2].Count(), 1);
    // Let go while its quads wait for the frame (a menu closing in the frame
    // that drew it): the image and its texture stay until no frame can
    // sample them, two frames on.
    image->Release();
    // Searches the device's resource list for the image by address alone, without reading its
    // members, so it can be asked after the image is gone.
    auto listed = [&] {
        for (const PCExternalResource* r = *device.ExternalResourceList(); r != nullptr; r = r->Next())
            if (r == static_cast<const PCExternalResource*>(image)) return true;
        return false;
    };
    EXPECT_TRUE(listed());
    device.EndScene();
    device.EndFrame();
    EXPECT_TRUE(listed()) << "kept through the frame that drew it";
    // Empty frames that only move the count on, until no frame in flight can still use the
    // texture.
    for (int frame = 0; frame < 2; ++frame) {
        device.BeginFrame(0.0f);
        device.EndFrame();
    }
    EXPECT_FALSE(listed()) << "gone two frames on";
}

TEST_F(RenderSurfaces, TheDeviceKeepsBuiltinLayoutsAndOnePoolSetPerFrameInFlight) {
    PCRenderDevice& device = Start();
    ASSERT_NE(device.GetBuiltinStreamDecl(kLayoutA), nullptr);
    EXPECT_EQ(device.GetBuiltinStreamDecl(kLayoutB)->Elements().size(), 2u);
    // Not every layout has a built-in declaration, so the result has to be checked for null.
    EXPECT_EQ(device.GetBuiltinStreamDecl(kLayoutC), nullptr);
    // Looking up a built-in layout finds the declaration the device already has instead of making
    // a second one.
    EXPECT_EQ(device.GetBuiltinLayout(kLayoutD)->stride0, 48);
    EXPECT_EQ(device.StreamDecls()->GetStreamDecl(device.GetBuiltinLayout(kLayoutA)),
              device.GetBuiltinStreamDecl(kLayoutA));
    // There are two pool sets and BeginFrame switches between them, so the pool of this frame
    // comes round again two frames later. That leaves one frame's vertices alone while the next
    // frame is being filled.
    PCVertexBufferMemPool* first = device.VertexPool();
    // Takes 4 vertices of 16 bytes, so the pool is no longer empty. Only a reset lets the last
    // check find base vertex 0 again, and from then on the data taken here is no longer valid.
    PCDynamicVertexBuffer vertices(first, 16, 4);
    ASSERT_NE(vertices.Data(), nullptr);
    device.BeginFrame();
    EXPECT_NE(device.VertexPool(), first);
    device.BeginFrame();
    EXPECT_EQ(device.VertexPool(), first);
    EXPECT_EQ(PCDynamicVertexBuffer(first, 16, 4).GetBaseVertex(), 0u);  // emptied for this frame
}

}  // namespace
}  // namespace qel
