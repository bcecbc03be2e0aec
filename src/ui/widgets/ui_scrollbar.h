// qel::UIScrollbar: where a menu's window of rows lies in its list, drawn as
// two end buttons and a thumb on a track. The menu it is attached to writes
// its minimum, maximum, step and position directly; its target (a menu, set
// with SetTarget) receives the wheel steps of the end buttons and the thumb
// drag. It has no button handling of its own. From the UI heap. Main thread
// only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIScrollbar : public UIWidgetBase {
public:
    UIScrollbar();

    // Answered by the target (false without one).
    bool IsSelected() override;
    bool IsSelectable() override;
    // Inside the projected bounds, edges included; false when hidden.
    bool HitTest(float x, float y) override;
    // A click (x, y) on an end button sends the target one wheel step
    // backward (the start end) or forward and answers true; false when
    // hidden, disabled or on neither button.
    virtual bool OnClick(float x, float y);
    // Steps the target by one row when the drag starting in the thumb moves
    // past the thumb's end or by more than 0.75 of its length.
    void OnPointerDrag(float dx, float dy) override;
    // The forward end, the backward end, then the thumb.
    void Draw() override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIPropertyFloat* FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    void SetTarget(UIWidgetBase* target) { m_target = target; }
    UIWidgetBase* Target() const { return m_target; }

    // The thumb's y extent in a rectangle of `minY`..`maxY`: laid out from
    // the min edge (flipped false) or drawn from the max edge (flipped true).
    void ThumbSpan(float minY, float maxY, bool flipped, float* y0, float* y1) const;

    UIPropertyInt& ThumbTexture() { return m_thumbTexture; }
    UIPropertyInt& FirstEndTexture() { return m_firstEndTexture; }
    UIPropertyInt& SecondEndTexture() { return m_secondEndTexture; }
    UIPropertyFloat& EndSize() { return m_endSize; }

    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.1f;
    float position = 0.0f;

private:
    // The layout rectangle's band minY..maxY as a projected bounding box.
    UIRect ProjectBand(const UIRect& layout, float minY, float maxY);

    UIPropertyInt m_thumbTexture;
    UIPropertyInt m_firstEndTexture;
    UIPropertyInt m_secondEndTexture;
    UIPropertyFloat m_endSize;
    UIWidgetBase* m_target = nullptr;
};

}  // namespace qel
