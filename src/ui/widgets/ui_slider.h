// qel::UISlider: a value between a minimum and a maximum drawn as a knob on a
// horizontal track, the track in one or two pieces beside the knob with
// texture coordinates running over the whole track. Scripts set its value;
// it has no input of its own. A range of zero width puts the knob at the
// left end. From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UISlider : public UIWidgetBase {
public:
    UISlider();

    void SetMinimum(float v) { m_minimum.Set(v); }
    void SetMaximum(float v) { m_maximum.Set(v); }
    void SetKnobHeight(float v) { m_knobHeight.Set(v); }
    void SetKnobWidth(float v) { m_knobWidth.Set(v); }
    // The track colour.
    void SetColor(float r, float g, float b, float a) override;
    void SetTrackTexture(int32_t id) { m_trackTexture.Set(id); }
    void SetKnobTexture(int32_t id) { m_knobTexture.Set(id); }
    // Not clamped; a NaN is taken as the minimum, so the knob always has a
    // place.
    void SetValue(float v);
    float Value() const { return m_value; }
    // The knob's size in pixels instead of fractions of the widget.
    void SetKnobInPixels(bool flag) { m_knobInPixels = flag ? 1 : 0; }
    bool KnobInPixels() const { return m_knobInPixels != 0; }
    // (value - minimum) / (maximum - minimum), not clamped; 0 for an empty
    // range or a fraction that is no finite number.
    float KnobFraction() const;

    // The knob quad with the knob texture, then the track pieces with the
    // track texture.
    void Draw() override;
    UIPropertyColor* FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) override;
    UIPropertyFloat* FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    UIPropertyFloat& Minimum() { return m_minimum; }
    UIPropertyFloat& Maximum() { return m_maximum; }
    UIPropertyFloat& KnobHeight() { return m_knobHeight; }
    UIPropertyFloat& KnobWidth() { return m_knobWidth; }
    // The slider's own colour (the scripts' knob colour).
    UIPropertyColor& TrackColour() { return m_trackColour; }
    UIPropertyInt& TrackTexture() { return m_trackTexture; }
    UIPropertyInt& KnobTexture() { return m_knobTexture; }

private:
    UIPropertyFloat m_minimum;
    UIPropertyFloat m_maximum;
    UIPropertyFloat m_knobHeight;
    UIPropertyFloat m_knobWidth;
    UIPropertyColor m_trackColour;
    UIPropertyInt m_trackTexture;
    UIPropertyInt m_knobTexture;
    float m_value = 0.0f;
    uint8_t m_knobInPixels = 0;
};

}  // namespace qel
