// Colour surfaces: an own render-target surface, a texture's level 0, a
// surface its owner hands over (a render context's back buffer), or a 1x1
// placeholder. Each keeps the viewport for drawing into it and, while it is
// the device manager's bound colour surface, gives the device that viewport
// and the shaders its pixel size (c51) and depth range (c78). Re-made across
// device loss. Main thread, or the submission job while it draws.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_surface.h"
#include "render/backend/surface_viewport.h"

namespace qel {

class PCColorSurface final : public PCInternalResource, public PCSurface {
public:
    enum Kind : uint32_t {
        kOwnTarget = 0,      // a render-target surface of its own
        kTextureLevel = 1,   // the level 0 a texture hands over
        kOwnerSupplied = 2,  // a surface its owner hands over
        kPlaceholder = 3,    // a 1x1 surface of its own
    };

    // `format` 0 is the adapter's default. Sizes of 0 count as 1.
    PCColorSurface(uint32_t width, uint32_t height, bool multisample, uint32_t kind, uint32_t format);
    ~PCColorSurface() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    gfx::IGfxSurface* GetD3DSurface() const override { return m_surface; }
    // Kinds 1 and 2: takes a reference to the surface handed over (null lets go).
    void SetSurface(gfx::IGfxSurface* surface);

    // Fractions of the surface (see SurfaceViewport), then ApplyViewport.
    void SetViewport(float x, float y, float width, float height);
    // Depth range, then SetViewport; clears the foreground flag.
    void SetViewportAndDepth(float x, float y, float width, float height, float minDepth, float maxDepth);
    void SetForeground(bool foreground) { m_viewport.foreground = foreground; }
    void SetFullDepthRange(bool full) { m_viewport.fullDepthRange = full; }
    // Only while this is the bound colour surface of a usable device: the
    // device viewport, c51, c78 and the clip-plane permission.
    void ApplyViewport();

    const SurfaceViewport& Viewport() const { return m_viewport; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Kind() const { return m_kind; }
    uint32_t Format() const { return m_format; }

private:
    uint32_t m_width, m_height;
    uint32_t m_kind;
    uint32_t m_format;
    bool m_multisample;
    gfx::IGfxSurface* m_surface = nullptr;
    SurfaceViewport m_viewport;
};

}  // namespace qel
