// The animated projection of lights: a light whose record asks for it
// projects, each time the scene's light pass takes it, a texture drawn afresh
// into a transient target from two scrolling layers of its source texture.
// The target ends with its frame (the device gives transient targets back
// once the submission job has drawn with them), and the light resource
// answers it for that frame only. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

class ISceneLight;
struct PrimitiveVertex;

// The draw state of a layer: a strip without a matrix, uncull, on top,
// added on what is there.
inline constexpr uint32_t kLightProjectionLayerFlags = 0x10020445;
// The colour target every projection is drawn into: colour, transient.
inline constexpr uint32_t kLightProjectionTargetFlags = 33;

// The flash of the first frames after any light first drew its projection:
// true while `frame` lies within `length` frames of `start`, with `grey` the
// clear colour's value, 1 - (frame - start) / length and not below 0.
bool LightProjectionFlash(uint32_t frame, uint32_t start, uint32_t length, float* grey);
// One layer: the whole target in screen space, its texture coordinates from
// (a, b) to (a + 1, b + 1), where a and b are the fractional parts of
// t x speed x 0.001 plus the offset.
void LightProjectionLayer(PrimitiveVertex out[4], float t, const float speed[2], const float offset[2]);

// Draws the light's projection when its resource asks for one and has a
// source, and hands it to the resource for this frame; true when it did.
// Nothing without a device in a frame or when no target can be made.
bool RENDER_DrawLightProjection(ISceneLight* light);
// The frame the first projection was drawn in; false before any was.
bool RENDER_LightProjectionStart(uint32_t* frame);
// Forgets the first projection (tests).
void RENDER_ResetLightProjection();

}  // namespace qel
