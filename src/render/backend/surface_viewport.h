// The viewport a surface keeps for drawing into it, and what it publishes to
// the shaders when it is the bound colour surface: the pixel-size constant
// (c51) and the depth-range constant (c78). Foreground drawing owns the last
// 2% of the depth range, everything else the rest.
#pragma once
#include <cstdint>

namespace qel {

struct SurfaceViewport {
    uint32_t x = 0, y = 0, width = 1, height = 1;  // pixels
    float minDepth = 0.0f, maxDepth = 1.0f;
    bool foreground = false;
    bool fullDepthRange = false;

    // Fractions of a surface of surfaceWidth x surfaceHeight: x and y clamped to
    // [0, 1], width to [0, 1 - x], height to [0, 1 - y]; pixels truncated.
    void SetFractions(float fx, float fy, float fw, float fh, uint32_t surfaceWidth, uint32_t surfaceHeight);
    // Minimum clamped to [0, 1], maximum to [minimum, 1]; clears the foreground flag.
    void SetDepth(float minimum, float maximum);
    // The depth range the device gets: (min, max) with the full-range flag,
    // (max x 0.98, max) for the foreground, else (min, max x 0.98).
    void DepthRange(float* minimum, float* maximum) const;
    // c51: (0.5 / w, 0.5 / h, 1 / w, 1 / h).
    void PixelSizeConstant(float out[4]) const;
    // c78: (max' - min', min', 0, 0) of the device's depth range.
    void DepthRangeConstant(float out[4]) const;
};

// A render target's pixel size in one direction: `stored` pixels, or with
// `percent` that share of the render context's size, truncated.
uint32_t RenderTargetExtent(uint32_t stored, uint32_t contextExtent, bool percent);

}  // namespace qel
