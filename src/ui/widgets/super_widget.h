// The container widget: it keeps its children (newest first), the subset of
// selectable children in the order they were added with one focused child,
// knows which layers its descendants draw in, passes pad, keyboard and
// pointer input down the focus chain and selection events up. A container
// without a parent is a top-level widget, in the global list the UI tick
// and the draw pass walk. The root of a script screen is a container
// subclass that turns the hooks below into script events. From the UI heap.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/linked_list.h"
#include "ui/widgets/pointer_list.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIColorTimeLine;
class UIFloatTimeLine;
class UIIntTimeLine;
class UIVec2TimeLine;
class UIVec3TimeLine;

// Buttons the containers know: 14 chooses the focused child; 15 and 16 are
// not theirs; the pointer's right click sends 109 then 13.
inline constexpr int32_t kUIButtonChoose = 14;
inline constexpr int32_t kUIButtonBack = 13;

class UISuperWidget : public UIWidgetBase {
public:
    // Absolute, selectable, 20 x 20 at the root depth (the whole root
    // square), named "genUIScreenId_%08x" after its address, at the head of
    // the top-level list.
    UISuperWidget();
    // Leaves the top-level list and the focus stack. The children are
    // neither destroyed nor detached (DestroyChildren destroys them).
    ~UISuperWidget() override;

    void SetParent(UIWidgetBase* parent) override;
    // A child that is this container or one of its ancestors is refused.
    void AddChild(UIWidgetBase* child) override;
    void RemoveChild(UIWidgetBase* child) override;
    void Show() override;
    void Hide() override;
    void Draw() override;
    void DrawLayer1() override;
    void DrawLayer0() override;
    void DrawLayer2() override;
    bool HasLayer1Content() override { return IsInLayer1() || m_layerContent[1]; }
    bool HasLayer0Content() override { return IsInLayer0() || m_layerContent[0]; }
    bool HasLayer2Content() override { return IsInLayer2() || m_layerContent[2]; }
    void OnChildLayersChanged(bool layer0, bool layer1, bool layer2) override;
    // Without a parent: exactly when it is the top root widget.
    bool IsSelected() override;
    void SetFocusedChild(UIWidgetBase* child) override;
    void ReleaseFocus(UIWidgetBase* child) override;
    UIWidgetBase* GetFocusedChild() override;
    void OnPointerDrag(float dx, float dy) override;
    void OnButton(int32_t button, int32_t player) override;
    void OnButtonPressed(int32_t button, int32_t player) override { OnButton(button, player); }
    void OnButtonHeld(int32_t button, int32_t player) override { ForwardButtonHeld(button, player); }
    void OnCharacter(uint32_t codePoint) override;
    void OnChildChosen(UIWidgetBase* child) override;
    void Select() override;
    void Deselect() override;
    void Update() override;
    UIWidgetBase* Clone() override;
    // The children and their lists go with them; no list keeps a pointer to
    // a destroyed child.
    void DestroyChildren() override;
    bool HitTestDeep(float x, float y) override;

    // The container's own operations.
    virtual void ScriptHookA() {}
    virtual void ScriptHookB() {}
    // The target of the screen's events: the container itself.
    virtual void* GetEventTarget(bool) { return this; }
    virtual void FocusNext();
    virtual void FocusPrevious();
    virtual void OnPointerEnterChild(UIWidgetBase* child);
    // A game option the screens show changed (its broadcast code); open
    // screens refresh. Nothing in the base.
    virtual void OnOptionChanged(int32_t) {}
    virtual void OnPointerLeaveChild(UIWidgetBase* child);
    virtual void ForwardMouseWheel(int32_t steps);
    virtual void ForwardButtonHeld(int32_t button, int32_t player);
    virtual void OnButtonReleased(int32_t, int32_t) {}
    virtual void ScriptIntHookA(int32_t) {}
    virtual void ScriptIntHookB(int32_t) {}
    virtual void OnInputDeviceChanged() {}
    virtual void OnFloatTimelineFinished(UIFloatTimeLine*) {}
    virtual void OnIntTimelineFinished(UIIntTimeLine*) {}
    virtual void OnVector3TimelineFinished(UIVec3TimeLine*) {}
    virtual void OnVector2TimelineFinished(UIVec2TimeLine*) {}
    virtual void OnColorTimelineFinished(UIColorTimeLine*) {}
    virtual void OnAnimationFinished(UIAnimation*) {}

    // Appends a child to the selectable list once; without a focus before,
    // the focus is the sentinel (still no focused child).
    void AddSelectableChild(UIWidgetBase* child);

    UIPropertyString& Name() { return m_name; }
    const PointerList<UIWidgetBase>& Children() const { return m_children; }
    UIWidgetBase* Hovered() const { return m_hovered; }
    void SetHovered(UIWidgetBase* child) { m_hovered = child; }
    // 0 after Show, 1 after Hide: the screen layer restores hidden from it.
    uint8_t SavedHidden() const { return m_savedHidden; }
    bool LayerContent(int32_t layer) const { return m_layerContent[layer]; }

private:
    using SelectableList = LinkedList<UIWidgetBase*>;
    bool HasFocus() const;
    SelectableList::Iterator FindSelectable(const UIWidgetBase* child) const;

    UIPropertyString m_name;
    PointerList<UIWidgetBase> m_children;
    SelectableList m_selectableChildren;
    UIWidgetBase* m_hovered = nullptr;
    // A node of the selectable list; the sentinel (end) or null: no focus.
    SelectableList::Iterator m_focus;
    uint8_t m_savedHidden = 0;
    bool m_layerContent[3] = {false, false, false};
};

// From `widget`, the first child in list order the point hits, going on into
// it while it routes the pointer to its children; null when none is hit.
UIWidgetBase* FindChildAtPoint(UIWidgetBase* widget, float x, float y);
// The first entry of the screen focus stack, or null.
UISuperWidget* GetTopRootWidget();

}  // namespace qel
