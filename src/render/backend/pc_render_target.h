// Render targets: what the render layer and the effects draw into by size and
// flags. Each pairs a colour texture and a depth texture or surface taken
// from the render device's buffer texture pool. Persistent targets hold their
// textures for life (except around a back-buffer size change); the others
// take them when bound and give them back at the end of the frame.
#pragma once
#include <cstdint>

#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_surface.h"
#include "render/backend/pc_texture.h"

namespace qel {

class PCBufferTexture;
class PCColorSurface;
class PCDepthSurface;
class PCRenderDevice;

class IRenderTarget : public RenderResource {
public:
    void Release() override = 0;
    uint32_t GetMemorySize() const override { return 4; }
    // The colour views answer only with flag 0x1, the depth views only with
    // flag 0x2; null otherwise.
    virtual PCColorSurface* GetColorSurface() const = 0;
    virtual PCBaseTexture* GetColorTexture() = 0;
    virtual PCDepthSurface* GetDepthSurface() const = 0;
    virtual PCBaseTexture* GetDepthTexture() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
};

class PCBaseRenderTarget;

// A render target's colour or depth texture seen as something to draw into:
// {owner target, texture view, one word}. The word is carried for the
// target's users and is 0 from construction.
class PCRenderColorSurface {
public:
    PCRenderColorSurface(PCBaseRenderTarget* owner, PCTransientTexture* view) : m_owner(owner), m_view(view) {}
    // The texture view (its device texture is null while the target holds none).
    PCBaseTexture* GetTexture() const { return m_view; }
    PCBaseRenderTarget* Owner() const { return m_owner; }
    uint32_t Word() const { return m_word; }
    void SetWord(uint32_t word) { m_word = word; }

private:
    PCBaseRenderTarget* m_owner;
    PCTransientTexture* m_view;
    uint32_t m_word = 0;
};

class PCRenderDepthSurface {
public:
    PCRenderDepthSurface(PCBaseRenderTarget* owner, PCTransientTexture* view) : m_owner(owner), m_view(view) {}
    PCBaseTexture* GetTexture() const { return m_view; }
    PCBaseRenderTarget* Owner() const { return m_owner; }
    uint32_t Word() const { return m_word; }
    void SetWord(uint32_t word) { m_word = word; }

private:
    PCBaseRenderTarget* m_owner;
    PCTransientTexture* m_view;
    uint32_t m_word = 0;
};

class PCBaseRenderTarget : public IRenderTarget {
public:
    // Persistent targets (flag 0x8) take their textures now and are listed
    // with the render device.
    PCBaseRenderTarget(PCRenderDevice* device, uint32_t width, uint32_t height, uint32_t flags);
    ~PCBaseRenderTarget() override;

    PCColorSurface* GetColorSurface() const override;
    PCBaseTexture* GetColorTexture() override;
    PCDepthSurface* GetDepthSurface() const override;
    PCBaseTexture* GetDepthTexture() override;
    // The surface views of the colour and depth textures, by the same flags
    // as the textures.
    PCRenderColorSurface* GetColorSurfaceView();
    PCRenderDepthSurface* GetDepthSurfaceView();
    // Pixels: with flag 0x10 the stored percentages of the render context's size.
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;

    // Takes the textures from the pool; on an unusable device gives them
    // back at once and holds none.
    void AcquireTextures();
    // Gives the textures back (the device does it around a size change).
    void GiveBackTextures();
    // Gives the textures back; a persistent target also leaves the device's list.
    void ReleaseTextures();
    bool HoldsTextures() const { return m_color != nullptr || m_depthSurface != nullptr; }
    uint32_t Flags() const { return m_flags; }
    PCBufferTexture* ColorBuffer() const { return m_color; }
    PCBufferTexture* DepthBuffer() const { return m_depth; }
    bool DepthFromPool() const { return m_depthFromPool; }
    // The depth surface drawn with: the depth texture's, or the shared one of the size.
    PCDepthSurface* TargetDepthSurface() const { return m_depthSurface; }

protected:
    PCRenderDevice* m_device;

private:
    PCBufferTexture* m_color = nullptr;
    PCBufferTexture* m_depth = nullptr;
    PCDepthSurface* m_depthSurface = nullptr;
    PCTransientTexture m_colorView;
    PCTransientTexture m_depthView;
    PCRenderColorSurface m_colorSurfaceView{this, &m_colorView};
    PCRenderDepthSurface m_depthSurfaceView{this, &m_depthView};
    uint32_t m_width, m_height;
    uint32_t m_flags;
    bool m_depthFromPool = false;
    bool m_listed = false;
};

// Released through the render device's deferred-release list: the
// submission job may still be drawing into it or copying from it, so it
// keeps its textures and its place in the device's lists until two frames on.
class PCRenderTarget final : public PCBaseRenderTarget, public PCExternalResource {
public:
    PCRenderTarget(PCRenderDevice* device, uint32_t width, uint32_t height, uint32_t flags);
    void Release() override;
};

// Lives in the frame heap: Release does nothing, the heap's reset ends it
// (its textures went back with the frame's target list).
class PCTransientRenderTarget final : public PCBaseRenderTarget {
public:
    using PCBaseRenderTarget::PCBaseRenderTarget;
    void Release() override {}
};

// A scene drawing into `target`: a non-persistent target takes its textures
// now and joins the frame's target list; the colour texture's surface and the
// target's depth surface become the bound ones. Only colour targets bind.
void BindRenderTarget(PCRenderDevice* device, PCBaseRenderTarget* target);

}  // namespace qel
