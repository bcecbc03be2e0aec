// The widgets' one way to put pictures on screen: textured quads of layout-A
// vertices handed to the render device with the identity matrix, the texture
// looked up by id in the render resource section (0 or an unknown id: no
// texture, the vertex colour alone). A test can take the quads instead of the
// device. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/backend/pc_primitive.h"

namespace qel {

// The flags of every UI quad: a textured triangle list, alpha blended.
inline constexpr uint32_t kUIQuadFlags = 0x10044u;

// (a * 255) << 24 | (r * 255) << 16 | (g * 255) << 8 | (b * 255), each channel
// clamped to a byte.
uint32_t UI_PackColour(float r, float g, float b, float a);
// The colour's red, green and blue with `alpha`.
inline uint32_t UI_PackColour(const Vector4& rgb, float alpha) { return UI_PackColour(rgb.x, rgb.y, rgb.z, alpha); }

// One corner: the point (x, y, z, 1) carried by `transform`, with its colour
// and texture coordinates.
void UI_SetCorner(PrimitiveVertex& v, const Matrix4& transform, float x, float y, float z, uint32_t colour, float u,
                  float t);
// The four corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) at depth z with the
// texture coordinates `uv` (four u, v pairs in corner order).
void UI_SetQuad(PrimitiveVertex* quad, const Matrix4& transform, float x0, float y0, float x1, float y1, float z,
                uint32_t colour, const float (&uv)[8]);

// Submits `count` quads (4 vertices each) with texture `textureId`.
void UI_DrawQuads(int32_t textureId, const PrimitiveVertex* vertices, int32_t count, uint32_t flags = kUIQuadFlags);

// Receives the quads in place of the render device (null: the device).
using UIQuadSink = void (*)(int32_t textureId, const PrimitiveVertex* vertices, int32_t count, uint32_t flags);
void UI_SetQuadSink(UIQuadSink sink);

}  // namespace qel
