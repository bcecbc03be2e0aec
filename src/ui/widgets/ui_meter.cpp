/*
 * Keeps a value between two bounds and shows it as a split across the widget's rectangle. SetValue
 * is the clamped way in, and dragging goes through it as well. FillFraction turns the value into a
 * share of the width, from which BuildParts makes two quads that meet at the split. Both Draw
 * methods start from those quads and differ only in whether textures or materials paint them.
 */
#include "ui/widgets/ui_meter.h"

#include <cmath>

#include "input/ui_input.h"
#include "ui/widgets/ui_quad.h"

namespace qel {

UIMeter::UIMeter() {
    m_fillColour.SetOwner(this);
    m_fillColour.Set(Vector4(0.8f, 0.6f, 0.4f, 1.0f));
    m_minimum.SetOwner(this);
    m_minimum.Set(0.0f);
    m_maximum.SetOwner(this);
    m_maximum.Set(100.0f);
    m_fillTexture.SetOwner(this);
    m_fillTexture.Set(0);
    m_emptyTexture.SetOwner(this);
    m_emptyTexture.Set(0);
}

void UIMeter::SetValue(float v) {
    // A NaN passes both tests: it would reach the draw.
    if (v < m_minimum.Value() || std::isnan(v))
        m_value = m_minimum.Value();
    else if (v > m_maximum.Value())
        m_value = m_maximum.Value();
    else
        m_value = v;
}

// With a value of 50, a new minimum of 60 lifts the value to 60, while a minimum of 20 leaves it
// alone. SetMaximum mirrors this by lowering the value.
void UIMeter::SetMinimum(float v) {
    m_minimum.Set(v);
    if (m_value < v) m_value = v;
}

void UIMeter::SetMaximum(float v) {
    m_maximum.Set(v);
    if (m_value > v) m_value = v;
}

void UIMeter::SetFillColor(float r, float g, float b, float a) { m_fillColour.Set(Vector4(r, g, b, a)); }

float UIMeter::FillFraction() const {
    const float range = m_maximum.Value() - m_minimum.Value();
    // An empty range would divide by zero: the fill stays at the left end.
    if (range == 0.0f) return 0.0f;
    const float f = (m_value - m_minimum.Value()) / range;
    return std::isfinite(f) ? f : 0.0f;
}

void UIMeter::OnMouseDrag(float dx, float) {
    // A drag counts only while the meter is selected. The pointer and the bounds below are both
    // taken in projected space, so they can be compared directly.
    if (!IsSelected()) return;
    float mx = 0.0f, my = 0.0f;
    GetPointerPositionNdc(&mx, &my);
    UIRect d;
    ComputeProjectedBounds(d);
    const float lo = m_minimum.Value(), hi = m_maximum.Value();
    float v = 0.0f;
    if (d.min.x <= mx && mx <= d.max.x) {
        // Bounds of zero width would divide by zero below, so the value stays as it is.
        if (d.max.x - d.min.x == 0.0f) return;
        // With bounds from -0.5 to 0.5, a pointer at 0.25 and a range of 0 to 100, this gives 0.75
        // * 100 = 75.
        v = lo + (mx - d.min.x) / (d.max.x - d.min.x) * (hi - lo);
    } else {
        // Recovers where the pointer was before this move. At 0.7 after a move of 0.3 it was at
        // 0.4, inside bounds ending at 0.5, so the value goes to the maximum. This lets a quick
        // drag reach the end without a sample exactly on the edge. A pointer that was already
        // outside changes nothing.
        const float previous = mx - dx;
        if (!(d.min.x <= previous && previous <= d.max.x)) return;
        v = mx < d.min.x ? lo : hi;
    }
    SetValue(v);
}

bool UIMeter::BuildParts(PrimitiveVertex (&quads)[8]) {
    if (m_hidden.Value()) return false;
    UIRect r;
    ComputeScreenRect(r, true);
    // An empty rectangle has no area to split, so both Draw methods skip it.
    if (UIRectEqual(r, UIEmptyRect())) return false;
    const float f = FillFraction();
    // For a rectangle from 0 to 200 and a fraction of 0.25, the split lies at 50.
    const float fillX = r.min.x + (r.max.x - r.min.x) * f;
    const float z = (r.min.z + r.max.z) * 0.5f;
    Matrix4 transform;
    ComputeTransform(transform);
    const Vector4& fill = m_fillColour.Value();
    const uint32_t fillColour = UI_PackColour(fill, GetEffectiveAlpha(&fill));
    const uint32_t emptyColour = UI_PackColour(m_currentColour->Value(), GetEffectiveAlpha(nullptr));
    // The texture coordinates are cut at the same fraction as the rectangle: at 0.25 the fill
    // shows the first quarter of its texture and the empty part the remaining three quarters of
    // its own. Moving the split therefore uncovers the images without squeezing them.
    const float fillUv[8] = {0.0f, 0.0f, f, 0.0f, f, 1.0f, 0.0f, 1.0f};
    const float emptyUv[8] = {f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, f, 1.0f};
    UI_SetQuad(quads, transform, r.min.x, r.min.y, fillX, r.max.y, z, fillColour, fillUv);
    UI_SetQuad(quads + 4, transform, fillX, r.min.y, r.max.x, r.max.y, z, emptyColour, emptyUv);
    return true;
}

void UIMeter::Draw() {
    PrimitiveVertex quads[8];
    if (!BuildParts(quads)) return;
    UI_DrawQuads(m_fillTexture.Value(), quads, 1);
    UI_DrawQuads(m_emptyTexture.Value(), quads + 4, 1);
}

// Matches by address: a property of this meter is answered with the same property of the other
// widget. A property that is not the fill colour, or a widget that is no meter, goes to the base.
UIPropertyColor* UIMeter::FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIMeter*>(other);
    if (o != nullptr && property == &m_fillColour) return &o->m_fillColour;
    return UIWidgetBase::FindColorProperty(property, other);
}

UIPropertyFloat* UIMeter::FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIMeter*>(other);
    if (o == nullptr) return nullptr;
    if (property == &m_minimum) return &o->m_minimum;
    if (property == &m_maximum) return &o->m_maximum;
    return nullptr;
}

UIPropertyInt* UIMeter::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIMeter*>(other);
    if (o != nullptr) {
        if (property == &m_fillTexture) return &o->m_fillTexture;
        if (property == &m_emptyTexture) return &o->m_emptyTexture;
    }
    return UIWidgetBase::FindIntProperty(property, other);
}

UIWidgetBase* UIMeter::Clone() {
    auto* clone = new UIMeter();
    CopyPropertiesTo(clone);
    return clone;
}

void UIMeter::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMeter*>(other);
    if (o == nullptr) return;
    o->m_fillColour.Set(m_fillColour.Value());
    o->m_minimum.Set(m_minimum.Value());
    o->m_maximum.Set(m_maximum.Value());
    // Copied directly and not through SetValue, so the result does not depend on the order in
    // which the bounds arrive.
    o->m_value = m_value;
    o->m_fillTexture.Set(m_fillTexture.Value());
    o->m_emptyTexture.Set(m_emptyTexture.Value());
}

// ---- Liquid ----

UIMeterLiquid::UIMeterLiquid() {
    m_fillMaterial.SetOwner(this);
    m_fillMaterial.Set(0);
    m_emptyMaterial.SetOwner(this);
    m_emptyMaterial.Set(0);
}

void UIMeterLiquid::Draw() {
    PrimitiveVertex quads[8];
    if (!BuildParts(quads)) return;
    UIMaterialVertex part[4];
    // The first four vertices are the fill and the next four the empty part, in the order
    // BuildParts writes them. The one buffer is reused once the fill has been drawn.
    UI_ToMaterialQuad(quads, part);
    UI_DrawMaterialQuad(m_fillMaterial.Value(), part, kUIQuadFlags);
    UI_ToMaterialQuad(quads + 4, part);
    UI_DrawMaterialQuad(m_emptyMaterial.Value(), part, kUIQuadFlags);
}

UIPropertyInt* UIMeterLiquid::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIMeterLiquid*>(other);
    if (o != nullptr) {
        if (property == &m_fillMaterial) return &o->m_fillMaterial;
        if (property == &m_emptyMaterial) return &o->m_emptyMaterial;
    }
    return UIMeter::FindIntProperty(property, other);
}

// Needed as an override: the inherited Clone would create a plain UIMeter without the materials.
UIWidgetBase* UIMeterLiquid::Clone() {
    auto* clone = new UIMeterLiquid();
    CopyPropertiesTo(clone);
    return clone;
}

void UIMeterLiquid::CopyPropertiesTo(UIWidgetBase* other) {
    UIMeter::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMeterLiquid*>(other);
    // A target that is a plain meter still receives all the meter properties from the call above
    // and lacks only the materials.
    if (o == nullptr) return;
    o->m_fillMaterial.Set(m_fillMaterial.Value());
    o->m_emptyMaterial.Set(m_emptyMaterial.Value());
}

}  // namespace qel
