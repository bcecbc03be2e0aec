/*
 * Turns rectangles into transformed, coloured quads and hands them to the render device or, when
 * one is set, to a sink. For a widget's picture, UI_BuildPictureQuad takes rectangle, colour and
 * transform from the widget and fills the corners through UI_SetQuad; the caller then submits them
 * by texture id or texture object, or converts them with UI_ToMaterialQuad and submits a material
 * quad. The two sinks are file-wide state, and each replaces the device only for its own kind of
 * quad.
 */
#include "ui/widgets/ui_quad.h"

#include "render/backend/pc_render_device.h"
#include "render/backend/material_section.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/vertex_layout.h"

namespace qel {

namespace {

UIQuadSink s_sink = nullptr;
UIMaterialQuadSink s_materialSink = nullptr;

// Truncates, does not round: 0.5 gives 127.5 and so 127. The range tests come before the cast
// because converting a NaN or an out-of-range float to an integer is undefined.
uint32_t Channel(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

}  // namespace

// Alpha takes the top byte: r 1, g 0.5, b 0, a 1 packs to 0xFFFF7F00.
uint32_t UI_PackColour(float r, float g, float b, float a) {
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

void UI_SetCorner(PrimitiveVertex& v, const Matrix4& m, float x, float y, float z, uint32_t colour, float u, float t) {
    // The point is a row vector, so row 3 of the matrix is the translation. No w is computed: the
    // fourth column is ignored and a projection cannot be passed here.
    v.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    v.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    v.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    v.color = colour;
    v.u = u;
    v.v = t;
    v.u2 = v.v2 = 0.0f;
}

void UI_SetQuad(PrimitiveVertex* quad, const Matrix4& transform, float x0, float y0, float x1, float y1, float z,
                uint32_t colour, const float (&uv)[8]) {
    UI_SetCorner(quad[0], transform, x0, y0, z, colour, uv[0], uv[1]);
    UI_SetCorner(quad[1], transform, x1, y0, z, colour, uv[2], uv[3]);
    UI_SetCorner(quad[2], transform, x1, y1, z, colour, uv[4], uv[5]);
    UI_SetCorner(quad[3], transform, x0, y1, z, colour, uv[6], uv[7]);
}

void UI_DrawQuads(int32_t textureId, const PrimitiveVertex* vertices, int32_t count, uint32_t flags) {
    if (vertices == nullptr || count <= 0) return;
    // The sink is asked before the device, so quads reach it even when there is no device, and no
    // texture is looked up for it.
    if (s_sink != nullptr) {
        s_sink(textureId, vertices, count, flags);
        return;
    }
    PCRenderDevice* device = GetPCRenderDevice();
    if (device == nullptr) return;
    const PCTexture* texture = textureId != 0 ? FindRenderTexture(static_cast<uint32_t>(textureId)) : nullptr;
    device->DrawPrimitive(Matrix4(), texture, vertices, count, flags, 0.0f);
}

void UI_DrawTextureQuads(const PCTexture* texture, const PrimitiveVertex* vertices, int32_t count, uint32_t flags) {
    if (vertices == nullptr || count <= 0) return;
    if (s_sink != nullptr) {
        s_sink(-1, vertices, count, flags);
        return;
    }
    if (PCRenderDevice* device = GetPCRenderDevice()) device->DrawPrimitive(Matrix4(), texture, vertices, count, flags, 0.0f);
}

// Both arrays must hold four vertices. The second pair of texture coordinates is dropped, as the
// material vertex has no place for it.
void UI_ToMaterialQuad(const PrimitiveVertex* quad, UIMaterialVertex* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = UIMaterialVertex{quad[i].x, quad[i].y, quad[i].z, quad[i].color, quad[i].u, quad[i].v,
                                  0.0f,      0.0f,      -1.0f,     {0.0f, 0.0f, 0.0f}};
    }
}

void UI_DrawMaterialQuad(int32_t materialId, const UIMaterialVertex* vertices, uint32_t flags) {
    if (vertices == nullptr) return;
    if (s_materialSink != nullptr) {
        s_materialSink(materialId, vertices, flags);
        return;
    }
    PCRenderDevice* device = GetPCRenderDevice();
    if (device == nullptr) return;
    const MaterialSection::Entry* entry = MaterialSection::Table().Find(static_cast<uint32_t>(materialId));
    device->DrawNGAPrimitive(Matrix4(), vertices, device->GetBuiltinLayout(kLayoutD), 1, flags,
                             entry != nullptr ? entry->material : nullptr, nullptr, 0.0f, 0.0f);
}

bool UI_BuildPictureQuad(UIWidgetBase& widget, const float (&uv)[8], PrimitiveVertex* quad) {
    // Both early returns leave the quad untouched, so the caller must test the result before
    // drawing. Alpha is not tested: a fully transparent widget still gets its quad.
    if (widget.Hidden().Value()) return false;
    UIRect r;
    widget.ComputeScreenRect(r, true);
    if (UIRectEqual(r, UIEmptyRect())) return false;
    const Vector4& c = widget.CurrentColour()->Value();
    const uint32_t colour = UI_PackColour(c, widget.GetEffectiveAlpha(nullptr));
    Matrix4 transform;
    widget.ComputeTransform(transform);
    UI_SetQuad(quad, transform, r.min.x, r.min.y, r.max.x, r.max.y, (r.min.z + r.max.z) * 0.5f, colour, uv);
    return true;
}

void UI_SetQuadSink(UIQuadSink sink) { s_sink = sink; }
void UI_SetMaterialQuadSink(UIMaterialQuadSink sink) { s_materialSink = sink; }

}  // namespace qel
