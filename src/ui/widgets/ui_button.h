// qel::UIButton, a flat coloured rectangle that shows its press colour for
// exactly one drawn frame when it is activated; qel::UIPDAMapWidget, the
// place of the map view on a screen, which never draws and carries a
// map-state byte the map display reads. From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIButton : public UIWidgetBase {
public:
    UIButton();
    // Pressed: the current colour is the press colour until the next draw.
    void Activate() override;
    void Draw() override;
    UIPropertyColor* FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    UIPropertyColor& PressColour() { return m_pressColour; }
    bool Pressed() const { return m_pressed != 0; }

private:
    UIPropertyColor m_pressColour;
    uint8_t m_pressed = 0;
};

class UIPDAMapWidget : public UIWidgetBase {
public:
    // Absolute, selectable, the whole root square just behind the root depth.
    UIPDAMapWidget();
    ~UIPDAMapWidget() override { m_mapState = 0; }

    uint8_t SetFlag(uint8_t state) {
        if (m_mapState != state) m_mapState = state;
        return state;
    }
    bool RaiseFlag() {
        SetFlag(1);
        return true;
    }
    uint8_t MapState() const { return m_mapState; }

    // Never drawn, in any layer, whatever its flags and visibility.
    void Draw() override {}
    void DrawLayer0() override { Draw(); }
    void DrawLayer1() override { Draw(); }
    void DrawLayer2() override { Draw(); }

private:
    uint8_t m_mapState = 0;
};

}  // namespace qel
