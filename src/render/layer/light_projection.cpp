/*
 * Draws a light's source texture twice, as two scrolling layers, into a target of the source's
 * size and hands the colour texture to the light's resource. RENDER_DrawLightProjection runs the
 * whole sequence: it checks the light and device, makes the target, clears it, draws the layers
 * and passes the picture on. The clear colour comes from LightProjectionFlash, which counts from a
 * start frame shared by all lights.
 */
#include "render/layer/light_projection.h"

#include <algorithm>

#include "render/backend/pc_light.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

// Wrap u and v: the layers scroll across the target's edges.
constexpr uint32_t kWrapUV = 3;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The frame has a meaning only while the flag is set, since 0 is a valid frame number.
bool s_started = false;
uint32_t s_startFrame = 0;

}  // namespace

bool LightProjectionFlash(uint32_t frame, uint32_t start, uint32_t length, float* grey) {
    // Counted from the start, so that a counter that wrapped since stays right.
    const uint32_t since = frame - start;
    // A length of 0 returns here, before the division. With start 100 and length 4, frame 101
    // gives grey 0.75 and frame 104 gives false, leaving *grey as it was.
    if (since >= length) return false;
    *grey = std::max(1.0f - static_cast<float>(since) / static_cast<float>(length), 0.0f);
    return true;
}

void LightProjectionLayer(PrimitiveVertex out[4], float t, const float speed[2], const float offset[2]) {
    // The fraction is taken before the offset is added: t 2500 at speed 0.5 gives 1.25, so 0.25,
    // and an offset of 0.1 makes it 0.35.
    const float a = FractionalPart(t * speed[0] * 0.001f) + offset[0];
    const float b = FractionalPart(t * speed[1] * 0.001f) + offset[1];
    // Strip order: corners 0-1-2 and 1-2-3 are the two triangles of the unit square.
    static constexpr float kCorner[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const float x = kCorner[i][0], y = kCorner[i][1];
        out[i] = PrimitiveVertex{x, y, 0.01f, kWhite, a + x, b + y, 0.0f, 0.0f};
    }
}

bool RENDER_DrawLightProjection(ISceneLight* light) {
    ILightResource* resource = light != nullptr ? light->GetLightResource() : nullptr;
    if (resource == nullptr || resource->Record().animatedProjection == 0) return false;
    PCTexture* source = resource->AnimationSource();
    PCRenderDevice* device = GetPCRenderDevice();
    if (source == nullptr || device == nullptr || !device->IsInFrame()) return false;
    const uint32_t width = source->GetWidth(), height = source->GetHeight();
    if (width == 0 || height == 0) return false;
    auto* target = static_cast<PCBaseRenderTarget*>(device->CreateRenderTarget(width, height, kLightProjectionTargetFlags));
    if (target == nullptr) return false;
    PCBaseTexture* colour = target->GetColorTexture();
    colour->SetAddressBits(kWrapUV);

    const uint32_t frame = device->GetFrameNumber();
    // Recorded only once a target exists, and then kept: a light that starts later joins the
    // running count and gets no flash of its own.
    if (!s_started) {
        s_started = true;
        s_startFrame = frame;
    }
    const LightDataRecord& data = resource->Record();
    RenderViewDesc view;
    float grey = 0.0f;
    if (LightProjectionFlash(frame, s_startFrame, data.flashFrames, &grey))
        for (float& c : view.clearColor) c = grey;

    device->BeginScene(view, target, nullptr, nullptr);
    // A scene the device could not hold leaves the one before current: there
    // is no picture to hand over.
    const bool drawn = device->GetSceneRenderTarget() == target;
    if (drawn) {
        const float t = static_cast<float>(frame);
        const float none[2] = {0.0f, 0.0f};
        PrimitiveVertex layer[4];
        LightProjectionLayer(layer, t, data.layerSpeed[0], none);
        device->DrawPrimitive(kMatrix4Identity, source, layer, 4, kLightProjectionLayerFlags, 0.0f);
        // The second layer has its own speed and offset, so the two copies of the texture can
        // drift apart.
        LightProjectionLayer(layer, t, data.layerSpeed[1], data.layerOffset);
        device->DrawPrimitive(kMatrix4Identity, source, layer, 4, kLightProjectionLayerFlags, 0.0f);
    }
    // Called on both paths, so that the BeginScene above is matched even when nothing was drawn.
    device->EndScene();
    if (!drawn) return false;
    resource->SetFrameProjectedTexture(colour, frame);
    return true;
}

// *frame is left unchanged when the result is false.
bool RENDER_LightProjectionStart(uint32_t* frame) {
    if (s_started) *frame = s_startFrame;
    return s_started;
}

void RENDER_ResetLightProjection() {
    s_started = false;
    s_startFrame = 0;
}

}  // namespace qel
