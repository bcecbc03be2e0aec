// qel::UIMeter: a horizontal gauge, a value between a minimum and a maximum
// shown as a filled left part and an empty right part, each a textured quad
// whose texture is revealed, not stretched; the mouse drags it while it is
// selected. qel::UIMeterLiquid draws the same two parts through materials.
// A range of zero width (minimum equal to maximum) fills nothing. From the UI
// heap. Main thread only.
#pragma once
#include <cstdint>

#include "render/backend/pc_primitive.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIMeter : public UIWidgetBase {
public:
    UIMeter();

    // Clamped to [minimum, maximum] (the minimum wins an empty range); a NaN
    // is taken as the minimum.
    virtual void SetValue(float v);
    // The value follows a bound that passes it.
    virtual void SetMinimum(float v);
    virtual void SetMaximum(float v);
    virtual void SetFillColor(float r, float g, float b, float a);
    float GetMaximum() const { return m_maximum.Value(); }
    float GetMinimum() const { return m_minimum.Value(); }
    float Value() const { return m_value; }
    // (value - minimum) / (maximum - minimum); 0 for an empty range or a
    // fraction that is no finite number.
    float FillFraction() const;

    // Follows the pointer across the meter while it is selected; a pointer
    // leaving through an edge sets that end.
    void OnMouseDrag(float dx, float dy) override;
    void Draw() override;
    UIPropertyColor* FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) override;
    UIPropertyFloat* FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    UIPropertyColor& FillColour() { return m_fillColour; }
    UIPropertyFloat& Minimum() { return m_minimum; }
    UIPropertyFloat& Maximum() { return m_maximum; }
    UIPropertyInt& FillTexture() { return m_fillTexture; }
    UIPropertyInt& EmptyTexture() { return m_emptyTexture; }

protected:
    // The two quads (filled part first); false when nothing is drawn.
    bool BuildParts(PrimitiveVertex (&quads)[8]);

private:
    UIPropertyColor m_fillColour;
    UIPropertyFloat m_minimum;
    UIPropertyFloat m_maximum;
    UIPropertyInt m_fillTexture;
    UIPropertyInt m_emptyTexture;
    float m_value = 0.0f;
};

class UIMeterLiquid : public UIMeter {
public:
    UIMeterLiquid();
    // The two parts with the normal (0, 0, -1) through the fill and empty
    // materials.
    void Draw() override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    UIPropertyInt& FillMaterial() { return m_fillMaterial; }
    UIPropertyInt& EmptyMaterial() { return m_emptyMaterial; }

private:
    UIPropertyInt m_fillMaterial;
    UIPropertyInt m_emptyMaterial;
};

}  // namespace qel
