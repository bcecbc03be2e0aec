/*
 * Joins widgets into a tree and routes calls through it. A container keeps all its children in one
 * list, which drawing, updating and hit tests walk, and the selectable ones in a second, where
 * m_focus marks the focused node. Most input goes down to the focused child, while choices and
 * layer flags climb through m_parent. A container without a parent starts in the tree's root list
 * and leaves it when SetParent gives it one. Code that edits the selectable list must not leave
 * m_focus on an erased node.
 */
#include "ui/widgets/super_widget.h"

#include <cstdio>

#include "core/debug/debug_channels.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// Children draw and update in list order; a child's call may take it out of
// the list, so the next node is kept before each.
template <class F>
void EachChild(const PointerList<UIWidgetBase>& children, F f) {
    // During f only the current child may leave the list: the node kept in next must still be
    // alive when f returns.
    for (auto* node = children.Head(); node != nullptr;) {
        auto* next = node->next;
        f(node->value);
        node = next;
    }
}

}  // namespace

UISuperWidget::UISuperWidget() {
    m_flags.Set(kUIFlagAbsolute);
    m_selectable.Set(true);
    m_size.Set(Vector3(20.0f, 20.0f, 0.0f));
    m_position.Set(Vector3(0.0f, 0.0f, kUIRootDepth));
    m_pivot.Set(Vector3(0.0f, 0.0f, kUIRootDepth));
    m_colour.Set(Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_selectedColour.Set(Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_disabledColour.Set(Vector4(0.8f, 0.8f, 0.8f, 1.0f));
    m_name.SetOwner(this);
    char name[32];
    // The name takes 14 characters, 8 hex digits and the terminator, 23 of the 32 bytes. Only the
    // low 32 bits of the address go in, so with 64-bit pointers the name alone does not prove two
    // widgets are the same.
    std::snprintf(name, sizeof name, "genUIScreenId_%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu));
    m_name.SetText(name);
    GetWidgetTree().roots.FindOrAdd(this);
}

UISuperWidget::~UISuperWidget() {
    WidgetTree& tree = GetWidgetTree();
    tree.roots.Remove(this);
    tree.focusStack.Remove(this);
    m_children.Clear();
    m_selectableChildren.Clear();
    // Clearing the list freed the node m_focus may have named, so it goes back to the null
    // iterator.
    m_focus = SelectableList::Iterator();
    m_hovered = nullptr;
}

// A container with a parent is reached through that parent; left among the roots it would be
// walked a second time. A null parent returns early and does not put the container back in the
// root list.
void UISuperWidget::SetParent(UIWidgetBase* parent) {
    UIWidgetBase::SetParent(parent);
    if (parent == nullptr) return;
    WidgetTree& tree = GetWidgetTree();
    tree.roots.Remove(this);
    tree.focusStack.Remove(this);
}

void UISuperWidget::AddChild(UIWidgetBase* child) {
    if (child == nullptr) return;
    // A parent cycle would send every geometry walk round for ever.
    for (UIWidgetBase* w = this; w != nullptr; w = w->Parent()) {
        if (w == child) {
            QEL_DPRINTF(g_dcUILog, "%s: a widget cannot hold itself or one of its parents\n", m_name.Value());
            return;
        }
    }
    child->SetParent(this);
    // Adding the same child again keeps its one node and its place in the list.
    m_children.FindOrAdd(child);
    // Adding a child can only raise a layer flag. A nested container answers for its descendants
    // too, so one look at the direct child is enough.
    if (!m_layerContent[0]) m_layerContent[0] = child->HasLayer0Content();
    if (!m_layerContent[1]) m_layerContent[1] = child->HasLayer1Content();
    if (!m_layerContent[2]) m_layerContent[2] = child->HasLayer2Content();
    if (child->IsSelectable()) AddSelectableChild(child);
}

UISuperWidget::SelectableList::Iterator UISuperWidget::FindSelectable(const UIWidgetBase* child) const {
    for (auto it = m_selectableChildren.begin(); it != m_selectableChildren.end(); ++it)
        if (*it == child) return it;
    return m_selectableChildren.end();
}

// There are two states without focus: the null iterator and the sentinel. Both must be ruled out
// before m_focus is dereferenced.
bool UISuperWidget::HasFocus() const {
    return m_focus != SelectableList::Iterator() && m_focus != m_selectableChildren.end();
}

void UISuperWidget::AddSelectableChild(UIWidgetBase* child) {
    const bool hadFocus = HasFocus();
    if (m_selectableChildren.IsEmpty() || FindSelectable(child) == m_selectableChildren.end()) m_selectableChildren.PushBack(child);
    // Turns a null iterator into the sentinel now that the list has nodes; an existing focus stays
    // on its node, as the new child goes to the back.
    if (!hadFocus) m_focus = m_selectableChildren.end();
}

void UISuperWidget::RemoveChild(UIWidgetBase* child) {
    m_children.Remove(child);
    // Must come before the erase: afterwards m_focus could name a freed node, and reading it here
    // would be invalid.
    if (HasFocus() && *m_focus == child) m_focus = m_selectableChildren.end();
    if (!m_selectableChildren.IsEmpty()) {
        const auto node = FindSelectable(child);
        if (node != m_selectableChildren.end()) {
            m_selectableChildren.Erase(node);
            if (m_selectableChildren.IsEmpty()) m_focus = SelectableList::Iterator();
        }
    }
    m_layerContent[0] = m_layerContent[1] = m_layerContent[2] = false;
    for (UIWidgetBase* c : m_selectableChildren) {
        if (!m_layerContent[0]) m_layerContent[0] = c->HasLayer0Content();
        if (!m_layerContent[1]) m_layerContent[1] = c->HasLayer1Content();
        if (!m_layerContent[2]) m_layerContent[2] = c->HasLayer2Content();
    }
    if (m_parent != nullptr) m_parent->OnChildLayersChanged(m_layerContent[0], m_layerContent[1], m_layerContent[2]);
}

void UISuperWidget::Show() {
    UIWidgetBase::Show();
    m_savedHidden = 0;
}

void UISuperWidget::Hide() {
    UIWidgetBase::Hide();
    m_savedHidden = 1;
}

void UISuperWidget::Draw() {
    // A hidden container skips its whole subtree, whatever the children's own hidden flags say.
    // The three layer passes do the same.
    if (m_hidden.Value()) return;
    EachChild(m_children, [](UIWidgetBase* c) { c->Draw(); });
}
void UISuperWidget::DrawLayer1() {
    if (m_hidden.Value()) return;
    EachChild(m_children, [](UIWidgetBase* c) { c->DrawLayer1(); });
}
void UISuperWidget::DrawLayer0() {
    if (m_hidden.Value()) return;
    EachChild(m_children, [](UIWidgetBase* c) { c->DrawLayer0(); });
}
void UISuperWidget::DrawLayer2() {
    if (m_hidden.Value()) return;
    EachChild(m_children, [](UIWidgetBase* c) { c->DrawLayer2(); });
}
// Has no hidden check, unlike the draw passes: the children of a hidden container still update.
void UISuperWidget::Update() {
    EachChild(m_children, [](UIWidgetBase* c) { c->Update(); });
}

// Flags are only merged in, so a false argument leaves a set flag standing. The merged result, not
// the arguments, is passed on up to the root.
void UISuperWidget::OnChildLayersChanged(bool layer0, bool layer1, bool layer2) {
    m_layerContent[0] = m_layerContent[0] || layer0;
    m_layerContent[1] = m_layerContent[1] || layer1;
    m_layerContent[2] = m_layerContent[2] || layer2;
    if (m_parent != nullptr) m_parent->OnChildLayersChanged(m_layerContent[0], m_layerContent[1], m_layerContent[2]);
}

bool UISuperWidget::IsSelected() {
    if (m_parent != nullptr) return UIWidgetBase::IsSelected();
    return GetTopRootWidget() == this;
}

UIWidgetBase* UISuperWidget::GetFocusedChild() { return HasFocus() ? *m_focus : nullptr; }

void UISuperWidget::SetFocusedChild(UIWidgetBase* child) {
    if (child == nullptr || !child->IsSelectable()) return;
    // Focusing the focused child again does nothing, so it gets no second Select.
    if (GetFocusedChild() == child) return;
    if (m_selectableChildren.IsEmpty()) return;
    if (UIWidgetBase* focused = GetFocusedChild()) focused->Deselect();
    const auto node = FindSelectable(child);
    if (node == m_selectableChildren.end()) return;
    // Set before Select, so code that runs inside Select already finds this child as the focused
    // one.
    m_focus = node;
    child->Select();
}

void UISuperWidget::ReleaseFocus(UIWidgetBase* child) {
    if (child == nullptr || GetFocusedChild() != child) return;
    // Focus is dropped before Deselect, so a nested ReleaseFocus for the same child finds no match
    // and returns.
    m_focus = m_selectableChildren.end();
    child->Deselect();
}

// Wraps round. With A, B, C and the focus on C, the step reaches the sentinel, HasFocus turns
// false and A is taken; without any focus it also starts at A. A lone child is deselected and
// selected again.
void UISuperWidget::FocusNext() {
    if (m_selectableChildren.IsEmpty()) return;
    if (UIWidgetBase* focused = GetFocusedChild()) {
        focused->Deselect();
        ++m_focus;
    }
    if (!HasFocus()) m_focus = m_selectableChildren.begin();
    (*m_focus)->Select();
}

// Wraps by way of the sentinel, since stepping back from it gives the last node. With A, B, C,
// both a focus on A and no focus at all lead to C; a focus on B leads to A.
void UISuperWidget::FocusPrevious() {
    if (m_selectableChildren.IsEmpty()) return;
    if (UIWidgetBase* focused = GetFocusedChild()) {
        focused->Deselect();
        if (m_focus == m_selectableChildren.begin()) m_focus = m_selectableChildren.end();
    } else {
        m_focus = m_selectableChildren.end();
    }
    --m_focus;
    (*m_focus)->Select();
}

void UISuperWidget::OnPointerDrag(float dx, float dy) {
    if (UIWidgetBase* focused = GetFocusedChild()) focused->OnPointerDrag(dx, dy);
}

void UISuperWidget::OnButton(int32_t button, int32_t player) {
    // The unsigned cast turns negative numbers into large ones, so one comparison lets through
    // players 0 and 1 alone.
    if (static_cast<uint32_t>(player) > 1u) return;
    if (button == 15 || button == 16) return;
    UIWidgetBase* focused = GetFocusedChild();
    if (focused == nullptr) return;
    // Choosing stops at this level even when the focused child is itself a container; other
    // buttons are handed on to it.
    if (button == kUIButtonChoose)
        OnChildChosen(focused);
    else
        focused->OnButtonPressed(button, player);
}

void UISuperWidget::ForwardButtonHeld(int32_t button, int32_t player) {
    if (UIWidgetBase* focused = GetFocusedChild()) focused->OnButtonHeld(button, player);
}

void UISuperWidget::ForwardMouseWheel(int32_t steps) {
    if (UIWidgetBase* focused = GetFocusedChild()) focused->OnMouseWheel(steps);
}

// Characters go to every selectable child, focused or not, so a child that cares about focus has
// to check for itself.
void UISuperWidget::OnCharacter(uint32_t codePoint) {
    for (auto it = m_selectableChildren.begin(); it != m_selectableChildren.end(); ++it) (*it)->OnCharacter(codePoint);
}

// The choice climbs with the same child pointer until a container without a parent activates it.
// Each container on the way can override this to act on the choice first.
void UISuperWidget::OnChildChosen(UIWidgetBase* child) {
    if (child == nullptr) return;
    if (m_parent != nullptr)
        m_parent->OnChildChosen(child);
    else
        child->Activate();
}

void UISuperWidget::Select() {
    UIWidgetBase::Select();
    OnChildSelected(this);
}

void UISuperWidget::Deselect() {
    UIWidgetBase::Deselect();
    OnChildDeselected(this);
}

void UISuperWidget::OnPointerEnterChild(UIWidgetBase* child) {
    if (child != nullptr) child->RequestSelection();
}

void UISuperWidget::OnPointerLeaveChild(UIWidgetBase* child) {
    if (child != nullptr) child->OnPointerLeave();
}

// The constructor enters the clone among the roots, where it stays until it gets a parent. Focus
// is not copied, and a child whose Clone returns null is left out.
UIWidgetBase* UISuperWidget::Clone() {
    auto* clone = new UISuperWidget();
    CopyPropertiesTo(clone);
    for (UIWidgetBase* child : m_children)
        if (UIWidgetBase* copy = child->Clone()) clone->AddChild(copy);
    clone->m_hovered = nullptr;
    return clone;
}

void UISuperWidget::DestroyChildren() {
    // The lists go first: a child's destruction must find no list of ours
    // still naming it.
    m_selectableChildren.Clear();
    m_focus = SelectableList::Iterator();
    m_hovered = nullptr;
    // The head is read afresh each time, so the loop copes with a list that changes while a child
    // is being destroyed.
    while (auto* node = m_children.Head()) {
        UIWidgetBase* child = node->value;
        m_children.Remove(child);
        // Needed before the delete, because a container's destructor leaves its children alive;
        // the subtree is destroyed from the bottom up.
        child->DestroyChildren();
        delete child;
    }
}

// The container's own area is not enough: a point inside it but over no child gives false.
bool UISuperWidget::HitTestDeep(float x, float y) {
    if (!HitTest(x, y)) return false;
    for (UIWidgetBase* child : m_children)
        if (child->HitTestDeep(x, y)) return true;
    return false;
}

// The starting widget's own area is not tested. When a hit child routes the pointer on and none of
// its children is hit, the result is null, not that child.
UIWidgetBase* FindChildAtPoint(UIWidgetBase* widget, float x, float y) {
    for (;;) {
        auto* container = dynamic_cast<UISuperWidget*>(widget);
        if (container == nullptr) return nullptr;
        UIWidgetBase* hit = nullptr;
        for (UIWidgetBase* child : container->Children()) {
            if (child->HitTest(x, y)) {
                hit = child;
                break;
            }
        }
        if (hit == nullptr || !hit->RoutesPointerToChildren()) return hit;
        widget = hit;
    }
}

UISuperWidget* GetTopRootWidget() { return GetWidgetTree().focusStack.First(); }

}  // namespace qel
