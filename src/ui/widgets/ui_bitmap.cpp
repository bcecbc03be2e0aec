/*
 * Draws textured picture quads from widget properties. Each Draw asks UI_BuildPictureQuad for the
 * widget's four vertices and submits nothing when that fails; the classes differ in what they
 * bind: a texture id, a held texture object or a material. Clone makes a default widget and fills
 * it through CopyPropertiesTo, so whatever that method leaves out starts at its constructor value.
 * The Find methods translate a property of this widget into the same member of another one.
 */
#include "ui/widgets/ui_bitmap.h"

#include "render/backend/pc_texture.h"
#include "ui/widgets/ui_quad.h"

namespace qel {

UIBitmap::UIBitmap() {
    m_texture.SetOwner(this);
    m_texture.Set(0);
}

void UIBitmap::Draw() {
    PrimitiveVertex quad[4];
    if (UI_BuildPictureQuad(*this, kUIPictureUv, quad)) UI_DrawQuads(m_texture.Value(), quad, 1);
}

UIPropertyInt* UIBitmap::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    // The property is recognised by its address, not its value, so it must be this widget's own
    // member. A widget of another class leaves o null and the question goes to the base.
    auto* o = dynamic_cast<UIBitmap*>(other);
    if (o != nullptr && property == &m_texture) return &o->m_texture;
    return UIWidgetBase::FindIntProperty(property, other);
}

UIWidgetBase* UIBitmap::Clone() {
    auto* clone = new UIBitmap();
    CopyPropertiesTo(clone);
    return clone;
}

void UIBitmap::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    if (auto* o = dynamic_cast<UIBitmap*>(other)) o->m_texture.Set(m_texture.Value());
}

UIDynamicBitmap::~UIDynamicBitmap() { SetTexture(nullptr); }

void UIDynamicBitmap::SetTexture(PCTexture* texture) {
    // Setting the held texture again must do nothing: the release below would otherwise give up
    // the reference the widget goes on using. No reference is added for a new texture, so the
    // caller's passes to the widget.
    if (texture == m_texture) return;
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
}

void UIDynamicBitmap::Draw() {
    PrimitiveVertex quad[4];
    if (UI_BuildPictureQuad(*this, kUIPictureUv, quad)) UI_DrawTextureQuads(m_texture, quad, 1);
}

UIWidgetBase* UIDynamicBitmap::Clone() {
    auto* clone = new UIDynamicBitmap();
    CopyPropertiesTo(clone);
    return clone;
}

UINGAPoly::UINGAPoly() {
    m_material.SetOwner(this);
    m_material.Set(0);
    for (UIPropertyVec2& corner : m_corners) corner.SetOwner(this);
    // The table holds u, v pairs, so corner 2 reads elements 4 and 5.
    for (int32_t n = 0; n < 4; ++n) SetCorner(n, kUIPictureUv[2 * n], kUIPictureUv[2 * n + 1]);
}

void UINGAPoly::SetCorner(int32_t n, float u, float v) {
    UIVector2 value;
    value.x = u;
    value.y = v;
    // The mask keeps the index within the four corners; 5 becomes 1.
    m_corners[n & 3].Set(value);
}

void UINGAPoly::Draw() {
    float uv[8];
    for (int32_t n = 0; n < 4; ++n) {
        uv[2 * n] = m_corners[n].Value().x;
        uv[2 * n + 1] = m_corners[n].Value().y;
    }
    PrimitiveVertex quad[4];
    if (!UI_BuildPictureQuad(*this, uv, quad)) return;
    UIMaterialVertex vertices[4];
    UI_ToMaterialQuad(quad, vertices);
    UI_DrawMaterialQuad(m_material.Value(), vertices, kUIPolyFlags);
}

UIPropertyVec2* UINGAPoly::FindVector2Property(const UIPropertyVec2* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UINGAPoly*>(other);
    if (o == nullptr) return nullptr;
    for (int32_t n = 0; n < 4; ++n)
        if (property == &m_corners[n]) return &o->m_corners[n];
    return nullptr;
}

UIPropertyInt* UINGAPoly::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UINGAPoly*>(other);
    if (o != nullptr && property == &m_material) return &o->m_material;
    return UIWidgetBase::FindIntProperty(property, other);
}

UIWidgetBase* UINGAPoly::Clone() {
    auto* clone = new UINGAPoly();
    CopyPropertiesTo(clone);
    return clone;
}

void UINGAPoly::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    if (auto* o = dynamic_cast<UINGAPoly*>(other)) o->m_material.Set(m_material.Value());
}

}  // namespace qel
