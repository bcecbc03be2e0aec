/*
 * Draws a plain untextured rectangle and swaps its colour for a moment after activation. Activate
 * points m_currentColour at the press colour, and the next Draw points it back once the quad is
 * built.
 */
#include "ui/widgets/ui_button.h"

#include "ui/widgets/ui_quad.h"

namespace qel {

UIButton::UIButton() {
    m_pressColour.SetOwner(this);
    m_pressColour.Set(Vector4(1.0f, 1.0f, 0.8f, 1.0f));
}

void UIButton::Activate() {
    m_pressed = 1;
    m_currentColour = &m_pressColour;
}

void UIButton::Draw() {
    PrimitiveVertex quad[4];
    if (UI_BuildPictureQuad(*this, kUIPlainUv, quad)) UI_DrawTextureQuads(nullptr, quad, 1);
    // Reset only after the quad has taken its colour, and also when no quad was built, so a press
    // ends with the first Draw call either way.
    if (m_pressed) {
        m_currentColour = &m_selectedColour;
        m_pressed = 0;
    }
}

UIPropertyColor* UIButton::FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIButton*>(other);
    if (o != nullptr && property == &m_pressColour) return &o->m_pressColour;
    return UIWidgetBase::FindColorProperty(property, other);
}

UIWidgetBase* UIButton::Clone() {
    auto* clone = new UIButton();
    CopyPropertiesTo(clone);
    return clone;
}

void UIButton::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    // Only the colour is copied; a clone made during a press starts unpressed.
    if (auto* o = dynamic_cast<UIButton*>(other)) o->m_pressColour.Set(m_pressColour.Value());
}

UIPDAMapWidget::UIPDAMapWidget() {
    m_flags.Set(kUIFlagAbsolute);
    m_selectable.Set(true);
    SetSize(20.0f, 20.0f, 0.0f);
    SetPosition(0.0f, 0.0f, 20.01f);
    SetPivot(0.0f, 0.0f, 20.01f);
    m_colour.Set(Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_selectedColour.Set(Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_disabledColour.Set(Vector4(0.8f, 0.8f, 0.8f, 1.0f));
}

}  // namespace qel
