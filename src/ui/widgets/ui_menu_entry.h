// qel::UIMenuEntry: a row of a menu. It draws nothing itself; it holds a
// keyed list of widgets (texts, bitmaps, meters ...) laid out in its row,
// passes drawing, input and selection to them and reports its selection to
// its menu. The widgets are its children but are deleted only by
// DestroyChildren. From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/linked_list.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIMenuWdgt;

class UIMenuEntry : public UIWidgetBase {
public:
    UIMenuEntry() = default;
    // Frees the widget list's nodes; the widgets stay alive.
    ~UIMenuEntry() override;

    // Nothing for null or a widget already held. A negative key stands for
    // the number of widgets held so far.
    virtual void AddWidget(UIWidgetBase* widget, int32_t key);
    void AddChild(UIWidgetBase* widget) override { AddWidget(widget, -1); }
    void RemoveChild(UIWidgetBase* widget) override;
    UIWidgetBase* FindWidgetByKey(int32_t key) const;
    // -1 when the widget is not held.
    int32_t GetWidgetKey(const UIWidgetBase* widget) const;
    int32_t WidgetCount() const;
    UIWidgetBase* WidgetAt(int32_t n) const;
    void RemoveAllWidgets();
    // Leaves the old menu (its RemoveEntry), then takes `menu` as menu and
    // parent without joining its list.
    void SetMenu(UIMenuWdgt* menu);
    UIMenuWdgt* Menu() const { return m_menu; }

    void Enable() override;
    void Disable() override;
    bool IsSelectable() override { return !m_disabled.Value(); }
    float GetEffectiveAlpha(const Vector4* colour) override;
    uint8_t ComputeScreenRect(UIRect& rect, bool flipY) override { return ComputeLocalRect(rect, flipY); }
    // The entry's row of its menu's rectangle; the root square without one.
    uint8_t ComputeLocalRect(UIRect& rect, bool flipY) override;
    bool HitTest(float x, float y) override;
    void Draw() override;
    void DrawLayer0() override;
    void DrawLayer1() override;
    void DrawLayer2() override;
    bool IsInLayer0() override;
    bool IsInLayer1() override;
    bool IsInLayer2() override;
    bool HasLayer0Content() override;
    bool HasLayer1Content() override;
    bool HasLayer2Content() override;
    void OnChildLayersChanged(bool layer0, bool layer1, bool layer2) override;
    bool IsPixelSize() override;
    bool IsPixelPosition() override;
    void ComputePivotPoint(Vector4& out) override { out = Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
    bool IsSelected() override;
    bool ChildrenShareSelection() override { return true; }
    void OnButtonPressed(int32_t code, int32_t player) override;
    void OnButtonHeld(int32_t code, int32_t player) override;
    void OnCharacter(uint32_t character) override;
    void OnChildChosen(UIWidgetBase* child) override;
    void OnChildSelected(UIWidgetBase* child) override;
    void OnChildDeselected(UIWidgetBase* child) override;
    void RequestSelection() override;
    void OnPointerLeave() override;
    void Select() override;
    void Deselect() override;
    void Activate() override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;
    void DestroyChildren() override;

    // The menu's side of its list: menu and parent set without leaving or
    // joining any list (menu null: detached).
    void AttachMenu(UIMenuWdgt* menu);
    // The marker drawn for the entry instead of its menu's selection bar;
    // owned: a marker it replaces goes, and it goes with the entry.
    void SetMarker(UIWidgetBase* marker);
    UIWidgetBase* Marker() const { return m_marker; }

private:
    struct Held {
        UIWidgetBase* widget;
        int32_t key;
    };
    LinkedList<Held>::Iterator Find(const UIWidgetBase* widget) const;
    template <class F>
    void ForEach(F&& f) const {
        for (const Held& h : m_widgets) f(h.widget);
    }

    LinkedList<Held> m_widgets;
    UIMenuWdgt* m_menu = nullptr;
    UIWidgetBase* m_marker = nullptr;
};

}  // namespace qel
