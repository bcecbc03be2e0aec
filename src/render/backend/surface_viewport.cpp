/*
 * Turns fractional viewport requests into pixels and a depth range, then derives shader constants
 * from that state. The setters clamp their input, and the const methods read the stored fields on
 * each call, so nothing is cached. The depth constant goes through the same range choice as the
 * device, which keeps the two in step.
 */
#include "render/backend/surface_viewport.h"

#include <algorithm>

namespace qel {

namespace {
constexpr float kForegroundShare = 0.98f;
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void SurfaceViewport::SetFractions(float fx, float fy, float fw, float fh, uint32_t surfaceWidth,
                                   uint32_t surfaceHeight) {
    fx = Clamp01(fx);
    fy = Clamp01(fy);
    fw = std::clamp(fw, 0.0f, 1.0f - fx);
    fh = std::clamp(fh, 0.0f, 1.0f - fy);
    // Origin and size are truncated separately, so the far edge can fall a pixel short: half plus
    // half of a 5 pixel surface gives x 2 and width 2.
    x = static_cast<uint32_t>(fx * static_cast<float>(surfaceWidth));
    y = static_cast<uint32_t>(fy * static_cast<float>(surfaceHeight));
    width = static_cast<uint32_t>(fw * static_cast<float>(surfaceWidth));
    height = static_cast<uint32_t>(fh * static_cast<float>(surfaceHeight));
}

void SurfaceViewport::SetDepth(float minimum, float maximum) {
    minDepth = Clamp01(minimum);
    foreground = false;
    // Taking the larger value last keeps the range ordered: (0.6, 0.2) becomes 0.6 to 0.6.
    maxDepth = std::max(minDepth, std::min(maximum, 1.0f));
}

void SurfaceViewport::DepthRange(float* minimum, float* maximum) const {
    if (fullDepthRange) {
        *minimum = minDepth;
        *maximum = maxDepth;
    } else if (foreground) {
        *minimum = maxDepth * kForegroundShare;
        *maximum = maxDepth;
    } else {
        *minimum = minDepth;
        *maximum = maxDepth * kForegroundShare;
    }
}

void SurfaceViewport::PixelSizeConstant(float out[4]) const {
    // An empty viewport would divide by zero: it counts as one pixel.
    const float w = static_cast<float>(std::max<uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<uint32_t>(height, 1));
    out[0] = 0.5f / w;
    out[1] = 0.5f / h;
    out[2] = 1.0f / w;
    out[3] = 1.0f / h;
}

void SurfaceViewport::DepthRangeConstant(float out[4]) const {
    float lo, hi;
    DepthRange(&lo, &hi);
    // Scale and offset of the range: a default viewport gives (0.98, 0), and (0.02, 0.98) with the
    // foreground flag.
    out[0] = hi - lo;
    out[1] = lo;
    out[2] = 0.0f;
    out[3] = 0.0f;
}

uint32_t RenderTargetExtent(uint32_t stored, uint32_t contextExtent, bool percent) {
    if (!percent) return stored;
    // The product is formed in double, so it cannot wrap at 32 bits: 25 percent of 1366 is 341.5,
    // stored as 341.
    return static_cast<uint32_t>(static_cast<double>(contextExtent) * stored * 0.01);
}

}  // namespace qel
