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
#include "ui/widgets/widget_base.h"

namespace qel {

// The vertex of material quads (the device's layout D): position, colour,
// texture coordinates and the normal (0, 0, -1), padded to 48 bytes.
struct UIMaterialVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
    float nx, ny, nz;
    float pad[3];
};
static_assert(sizeof(UIMaterialVertex) == 48);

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
// The same with a texture object (null: none).
void UI_DrawTextureQuads(const PCTexture* texture, const PrimitiveVertex* vertices, int32_t count,
                         uint32_t flags = kUIQuadFlags);
// Copies of a quad as material vertices, with the normal (0, 0, -1).
void UI_ToMaterialQuad(const PrimitiveVertex* quad, UIMaterialVertex* out);
// Submits one material quad through the material of `materialId` in the
// material section (an unknown id: no material).
void UI_DrawMaterialQuad(int32_t materialId, const UIMaterialVertex* vertices, uint32_t flags);

// The standard picture quad of a widget: its flipped screen rectangle at the
// middle depth through its transform, in its current colour with its
// effective alpha, with texture coordinates `uv`. False (nothing built) when
// the widget is hidden or its rectangle is the empty one.
bool UI_BuildPictureQuad(UIWidgetBase& widget, const float (&uv)[8], PrimitiveVertex* quad);
// Corners (0, 1), (1, 1), (1, 0), (0, 0): the picture upright in a flipped rectangle.
inline constexpr float kUIPictureUv[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
// Corners (0, 0), (1, 0), (1, 1), (0, 1).
inline constexpr float kUIPlainUv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// Receives the quads in place of the render device (null: the device). A
// quad drawn with a texture object reports texture id -1; material quads
// report their material id and flags, with the vertices' first 32 bytes.
using UIQuadSink = void (*)(int32_t textureId, const PrimitiveVertex* vertices, int32_t count, uint32_t flags);
void UI_SetQuadSink(UIQuadSink sink);
using UIMaterialQuadSink = void (*)(int32_t materialId, const UIMaterialVertex* vertices, uint32_t flags);
void UI_SetMaterialQuadSink(UIMaterialQuadSink sink);

}  // namespace qel
