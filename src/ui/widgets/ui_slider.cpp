/*
 * Turns a value and two bounds into a knob fraction, then lays that fraction out as a knob quad
 * and one or two track quads in the widget's screen rectangle. SetValue stores the raw number and
 * KnobFraction reads it against the bounds at draw time, so the bounds may change after the value.
 * The other methods mostly serve cloning: CopyPropertiesTo carries values to a second slider, and
 * the Find methods map a property of this slider to the same member of another, which lets a
 * cloned timeline be rebound.
 */
#include "ui/widgets/ui_slider.h"

#include <cmath>

#include "ui/widgets/ui_quad.h"
#include "ui/widgets/ui_space.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

UISlider::UISlider() {
    UIPropertyFloat* floats[] = {&m_minimum, &m_maximum, &m_knobHeight, &m_knobWidth};
    // Read in step with the array above: entry i here is the start value of property i there, so
    // both must keep the same order.
    const float starts[] = {0.0f, 100.0f, 0.1f, 0.05f};
    for (int i = 0; i < 4; ++i) {
        floats[i]->SetOwner(this);
        floats[i]->Set(starts[i]);
    }
    m_trackColour.SetOwner(this);
    m_trackColour.Set(Vector4(0.8f, 0.8f, 0.8f, 1.0f));
    m_trackTexture.SetOwner(this);
    m_trackTexture.Set(0);
    m_knobTexture.SetOwner(this);
    m_knobTexture.Set(0);
}

void UISlider::SetColor(float r, float g, float b, float a) { m_trackColour.Set(Vector4(r, g, b, a)); }

// The minimum is read at this moment; a later change of the minimum does not move a value stored
// for a NaN.
void UISlider::SetValue(float v) { m_value = std::isnan(v) ? m_minimum.Value() : v; }

float UISlider::KnobFraction() const {
    const float range = m_maximum.Value() - m_minimum.Value();
    if (range == 0.0f) return 0.0f;
    // With bounds 20 and 120 a value of 45 gives 0.25, while 145 gives 1.25 and Draw puts the knob
    // beyond its normal travel.
    const float t = (m_value - m_minimum.Value()) / range;
    // A NaN or infinite bound would put the knob nowhere.
    return std::isfinite(t) ? t : 0.0f;
}

void UISlider::Draw() {
    if (m_hidden.Value()) return;
    UIRect r;
    ComputeScreenRect(r, true);
    if (UIRectEqual(r, UIEmptyRect())) return;
    const float t = KnobFraction();
    float kx = 0.0f, ky = 0.0f;
    if (m_knobInPixels) {
        // Pixels of the virtual screen into the flat layer space.
        const WidgetTree& tree = GetWidgetTree();
        // Taking the distance between two converted points cancels the viewport offset. At scale
        // 1, 72 of 720 pixels are 0.2 in NDC and so 2 units of height.
        const Vector4 origin = PixelsToNdc(tree.viewport, Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        const Vector4 corner = PixelsToNdc(tree.viewport, Vector4(m_knobWidth.Value(), m_knobHeight.Value(), 0.0f, 0.0f));
        kx = std::fabs(corner.x - origin.x) * 10.0f * tree.perspective.aspect;
        ky = std::fabs(corner.y - origin.y) * 10.0f;
    } else {
        kx = (r.max.x - r.min.x) * m_knobWidth.Value();
        ky = (r.max.y - r.min.y) * m_knobHeight.Value();
    }
    const float cx = (r.min.x + r.max.x) * 0.5f, cy = (r.min.y + r.max.y) * 0.5f;
    // The knob's centre travels the width less one knob, so at 0 and 1 the knob's edge meets the
    // rectangle's. For x from 0 to 10 and a knob 1 wide, the centre runs from 0.5 to 9.5, and t =
    // 0.5 covers 4.5 to 5.5.
    const float travel = (r.max.x - r.min.x) - kx;
    const float start = cx - travel * 0.5f, end = cx + travel * 0.5f;
    const float knobX = start + travel * t;
    const float left = knobX - kx * 0.5f, right = knobX + kx * 0.5f;
    const float z = (r.min.z + r.max.z) * 0.5f;
    Matrix4 transform;
    ComputeTransform(transform);

    PrimitiveVertex knob[4];
    const Vector4& c = m_currentColour->Value();
    UI_SetQuad(knob, transform, left, cy - ky * 0.5f, right, cy + ky * 0.5f, z, UI_PackColour(c, GetEffectiveAlpha(&c)),
               kUIPlainUv);
    UI_DrawQuads(m_knobTexture.Value(), knob, 1);

    const Vector4& track = m_trackColour.Value();
    const uint32_t trackColour = UI_PackColour(track, GetEffectiveAlpha(&track));
    const float span = end - start;
    // Measured over the whole travel, so the texture does not restart after the knob: in the
    // example above the pieces take 0 to 0.44 and 0.56 to 1.
    auto u = [&](float x) { return span != 0.0f ? (x - start) / span : 0.0f; };
    PrimitiveVertex pieces[8];
    int32_t count = 0;
    auto piece = [&](float x0, float x1) {
        const float uv[8] = {u(x0), 0.0f, u(x1), 0.0f, u(x1), 1.0f, u(x0), 1.0f};
        UI_SetQuad(pieces + 4 * count++, transform, x0, r.min.y, x1, r.max.y, z, trackColour, uv);
    };
    // Near an end the knob covers that end of the track, and a piece there would have its edges
    // swapped. At t = 0 left is 0 and start 0.5, so just the right piece is drawn.
    if (start < left && right < end) {
        piece(start, left);
        piece(right, end);
    } else if (left >= start) {
        piece(start, left);
    } else {
        piece(right, end);
    }
    UI_DrawQuads(m_trackTexture.Value(), pieces, count);
}

UIPropertyColor* UISlider::FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UISlider*>(other);
    if (o != nullptr && property == &m_trackColour) return &o->m_trackColour;
    return UIWidgetBase::FindColorProperty(property, other);
}

UIPropertyFloat* UISlider::FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UISlider*>(other);
    if (o == nullptr) return nullptr;
    if (property == &m_minimum) return &o->m_minimum;
    if (property == &m_maximum) return &o->m_maximum;
    if (property == &m_knobHeight) return &o->m_knobHeight;
    if (property == &m_knobWidth) return &o->m_knobWidth;
    return nullptr;
}

UIPropertyInt* UISlider::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UISlider*>(other);
    if (o != nullptr) {
        if (property == &m_trackTexture) return &o->m_trackTexture;
        if (property == &m_knobTexture) return &o->m_knobTexture;
    }
    return UIWidgetBase::FindIntProperty(property, other);
}

UIWidgetBase* UISlider::Clone() {
    auto* clone = new UISlider();
    CopyPropertiesTo(clone);
    return clone;
}

void UISlider::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UISlider*>(other);
    // A target that is no slider keeps what the base class copied.
    if (o == nullptr) return;
    o->m_minimum.Set(m_minimum.Value());
    o->m_maximum.Set(m_maximum.Value());
    o->m_knobHeight.Set(m_knobHeight.Value());
    o->m_knobWidth.Set(m_knobWidth.Value());
    o->m_value = m_value;
    o->m_trackTexture.Set(m_trackTexture.Value());
    o->m_knobTexture.Set(m_knobTexture.Value());
}

}  // namespace qel
