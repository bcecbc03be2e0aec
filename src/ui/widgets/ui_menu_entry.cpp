/*
 * Joins a menu row to the widgets shown in it. Drawing, input and selection go down from the entry
 * to the held widgets in list order, while layer changes, selection reports and selection requests
 * go up through m_menu. The menu alone records which entry is selected, so the entry asks it and
 * keeps no flag of its own. Without a menu the upward reports do nothing and the queries give
 * fixed answers. The list holds plain pointers, so a widget deleted elsewhere must first leave
 * through RemoveChild.
 */
#include "ui/widgets/ui_menu_entry.h"

#include "ui/widgets/ui_menu.h"

namespace qel {

// A deleted entry must not stay listed: its menu forgets it without
// moving the selection or telling anyone, as the entry is half gone.
UIMenuEntry::~UIMenuEntry() {
    // The list is emptied before the menu is called, so a call back into this entry finds no
    // widgets.
    m_widgets.Clear();
    if (m_menu != nullptr) m_menu->ForgetEntry(this);
    SetMarker(nullptr);
}

void UIMenuEntry::SetMarker(UIWidgetBase* marker) {
    // Setting the current marker again must stop here, or the delete below would destroy the
    // marker being kept.
    if (marker == m_marker) return;
    UIWidgetBase* old = m_marker;
    m_marker = marker;
    if (old == nullptr) return;
    if (old->Parent() == this) old->SetParent(nullptr);
    delete old;
}

LinkedList<UIMenuEntry::Held>::Iterator UIMenuEntry::Find(const UIWidgetBase* widget) const {
    for (auto it = m_widgets.begin(); it != m_widgets.end(); ++it)
        if (it->widget == widget) return it;
    return m_widgets.end();
}

int32_t UIMenuEntry::WidgetCount() const {
    int32_t n = 0;
    for (auto it = m_widgets.begin(); it != m_widgets.end(); ++it) ++n;
    return n;
}

// Counts n down along the list, so the position is the order of adding and not the key. An n past
// the end gives null.
UIWidgetBase* UIMenuEntry::WidgetAt(int32_t n) const {
    if (n < 0) return nullptr;
    for (const Held& h : m_widgets)
        if (n-- == 0) return h.widget;
    return nullptr;
}

void UIMenuEntry::AddWidget(UIWidgetBase* widget, int32_t key) {
    if (widget == nullptr || Find(widget) != m_widgets.end()) return;
    // The count is taken before the widget joins: with two widgets held, a negative key becomes 2.
    // Keys are not checked for duplicates. With a single widget held under key 1, the next
    // negative key also becomes 1, and FindWidgetByKey answers the earlier widget.
    const int32_t k = key >= 0 ? key : WidgetCount();
    widget->SetParent(this);
    m_widgets.PushBack(Held{widget, k});
    // A widget that joins the selected entry has missed that entry's Select call, so it is
    // selected here.
    if (m_menu != nullptr && m_menu->GetSelectedEntry() == this) widget->Select();
    if (m_menu != nullptr)
        m_menu->OnChildLayersChanged(widget->HasLayer0Content(), widget->HasLayer1Content(), widget->HasLayer2Content());
}

void UIMenuEntry::RemoveChild(UIWidgetBase* widget) {
    auto it = Find(widget);
    if (it == m_widgets.end()) return;
    m_widgets.Erase(it);
    // Asked after the erase, so the removed widget no longer counts towards the layers.
    if (m_menu != nullptr) m_menu->OnChildLayersChanged(HasLayer0Content(), HasLayer1Content(), HasLayer2Content());
}

UIWidgetBase* UIMenuEntry::FindWidgetByKey(int32_t key) const {
    for (const Held& h : m_widgets)
        if (h.key == key) return h.widget;
    return nullptr;
}

int32_t UIMenuEntry::GetWidgetKey(const UIWidgetBase* widget) const {
    auto it = Find(widget);
    return it != m_widgets.end() ? it->key : -1;
}

// Only the list nodes go: the widgets stay alive and keep this entry as their parent.
void UIMenuEntry::RemoveAllWidgets() {
    m_widgets.Clear();
    if (m_menu != nullptr) m_menu->OnChildLayersChanged(false, false, false);
}

void UIMenuEntry::SetMenu(UIMenuWdgt* menu) {
    // The old menu lets go first, because an entry that leaves a list loses its menu and parent.
    // The new ones must therefore be set afterwards.
    if (m_menu != nullptr) m_menu->RemoveEntry(this);
    AttachMenu(menu);
}

void UIMenuEntry::AttachMenu(UIMenuWdgt* menu) {
    m_menu = menu;
    m_parent = menu;
}

void UIMenuEntry::Enable() {
    ForEach([](UIWidgetBase* w) { w->Enable(); });
    m_disabled.Set(false);
}

void UIMenuEntry::Disable() {
    ForEach([](UIWidgetBase* w) { w->Disable(); });
    m_disabled.Set(true);
}

// The menu's alpha scales the colour's: a colour alpha of 0.5 in a menu at 0.8 gives 0.4. Without
// a menu the factor is 1.
float UIMenuEntry::GetEffectiveAlpha(const Vector4* colour) {
    const float menu = m_menu != nullptr ? m_menu->GetEffectiveAlpha(nullptr) : 1.0f;
    return colour != nullptr ? colour->w * menu : menu;
}

// The entry's row: the menu's rectangle cut into its visible rows. The y of
// the centre is not negated for a flipped rectangle: the entry stays in its
// menu's unflipped space and its widgets flip their own rectangles.
uint8_t UIMenuEntry::ComputeLocalRect(UIRect& rect, bool flipY) {
    if (m_menu == nullptr) {
        rect = UIRootRect();
        return 1;
    }
    UIRect r;
    const uint8_t result = m_menu->ComputeScreenRect(r, false);
    const float n = static_cast<float>(m_menu->VisibleRowCount());
    // Cutting to a whole row makes entries move by full rows while the menu's scroll offset is
    // fractional.
    const float row = static_cast<float>(UIMenuWdgt::Truncate(m_menu->GetEntryRow(this)));
    // For a menu with y from -1 to 1 and four visible rows, each row is 0.5 high. Row 1 has its
    // centre at -1 + 0.5 * 1.5 = -0.25 and so covers -0.5 to 0. The visible-row count is at least
    // 1, so the division never meets zero.
    const Vector4 centre((r.min.x + r.max.x) * 0.5f, r.min.y + (r.max.y - r.min.y) / n * (0.5f + row),
                         (r.min.z + r.max.z) * 0.5f, 0.0f);
    const Vector4 extent(r.max.x - r.min.x, (r.max.y - r.min.y) / n, r.max.z - r.min.z, 0.0f);
    BuildRect(rect, centre, extent, flipY);
    return result;
}

// Only the widgets can be hit: a pointer over an empty part of the row misses. A disabled, hidden
// or almost fully transparent entry is never hit.
bool UIMenuEntry::HitTest(float x, float y) {
    if (m_disabled.Value() || m_hidden.Value() || GetEffectiveAlpha(nullptr) < 0.001f) return false;
    for (const Held& h : m_widgets)
        if (h.widget->HitTest(x, y)) return true;
    return false;
}

void UIMenuEntry::Draw() {
    ForEach([](UIWidgetBase* w) { w->Draw(); });
}
void UIMenuEntry::DrawLayer0() {
    ForEach([](UIWidgetBase* w) { w->DrawLayer0(); });
}
void UIMenuEntry::DrawLayer1() {
    ForEach([](UIWidgetBase* w) { w->DrawLayer1(); });
}
void UIMenuEntry::DrawLayer2() {
    ForEach([](UIWidgetBase* w) { w->DrawLayer2(); });
}

// An entry without a menu counts as lying in layer 0 and in neither of the others.
bool UIMenuEntry::IsInLayer0() { return m_menu != nullptr ? m_menu->IsInLayer0() : true; }
bool UIMenuEntry::IsInLayer1() { return m_menu != nullptr && m_menu->IsInLayer1(); }
bool UIMenuEntry::IsInLayer2() { return m_menu != nullptr && m_menu->IsInLayer2(); }

bool UIMenuEntry::HasLayer0Content() {
    if (IsInLayer0()) return true;
    for (const Held& h : m_widgets)
        if (h.widget->HasLayer0Content()) return true;
    return false;
}
bool UIMenuEntry::HasLayer1Content() {
    if (IsInLayer1()) return true;
    for (const Held& h : m_widgets)
        if (h.widget->HasLayer1Content()) return true;
    return false;
}
bool UIMenuEntry::HasLayer2Content() {
    if (IsInLayer2()) return true;
    for (const Held& h : m_widgets)
        if (h.widget->HasLayer2Content()) return true;
    return false;
}

void UIMenuEntry::OnChildLayersChanged(bool layer0, bool layer1, bool layer2) {
    if (m_menu != nullptr) m_menu->OnChildLayersChanged(layer0, layer1, layer2);
}
bool UIMenuEntry::IsPixelSize() { return m_menu != nullptr && m_menu->IsPixelSize(); }
bool UIMenuEntry::IsPixelPosition() { return m_menu != nullptr && m_menu->IsPixelPosition(); }

// Needs the menu itself to be selected too, so the current entry of an unselected menu answers
// false.
bool UIMenuEntry::IsSelected() {
    return m_menu != nullptr && m_menu->IsSelected() && m_menu->GetSelectedEntry() == this;
}

void UIMenuEntry::OnButtonPressed(int32_t code, int32_t player) {
    ForEach([&](UIWidgetBase* w) { w->OnButtonPressed(code, player); });
}
void UIMenuEntry::OnButtonHeld(int32_t code, int32_t player) {
    ForEach([&](UIWidgetBase* w) { w->OnButtonHeld(code, player); });
}
void UIMenuEntry::OnCharacter(uint32_t character) {
    ForEach([&](UIWidgetBase* w) { w->OnCharacter(character); });
}
void UIMenuEntry::Activate() {
    ForEach([](UIWidgetBase* w) { w->Activate(); });
}
void UIMenuEntry::OnPointerLeave() {
    ForEach([](UIWidgetBase* w) { w->OnPointerLeave(); });
}

// This and the two reports below pass on the child, not the entry, and only for a child whose
// ChildrenShareSelection is true. Reports from other children end here.
void UIMenuEntry::OnChildChosen(UIWidgetBase* child) {
    if (child != nullptr && m_menu != nullptr && child->ChildrenShareSelection()) m_menu->OnChildChosen(child);
}
void UIMenuEntry::OnChildSelected(UIWidgetBase* child) {
    if (child != nullptr && m_menu != nullptr && child->ChildrenShareSelection()) m_menu->OnChildSelected(child);
}
void UIMenuEntry::OnChildDeselected(UIWidgetBase* child) {
    if (child != nullptr && m_menu != nullptr && child->ChildrenShareSelection()) m_menu->OnChildDeselected(child);
}

void UIMenuEntry::RequestSelection() {
    // The test keeps the entry that is already current from being selected again.
    if (m_menu != nullptr && m_menu->GetSelectedEntry() != this) m_menu->SelectEntry(this, false);
}

// The widgets change state before the menu is told, so whoever handles the report finds them
// already selected. Deselect keeps the same order.
void UIMenuEntry::Select() {
    ForEach([](UIWidgetBase* w) { w->Select(); });
    if (m_menu != nullptr) m_menu->OnChildSelected(this);
}

void UIMenuEntry::Deselect() {
    ForEach([](UIWidgetBase* w) { w->Deselect(); });
    if (m_menu != nullptr) m_menu->OnChildDeselected(this);
}

UIWidgetBase* UIMenuEntry::Clone() {
    auto* clone = new UIMenuEntry();
    // The clone has no menu yet, so adding the copies selects none of them and reports no layer
    // change.
    for (const Held& h : m_widgets) clone->AddWidget(h.widget->Clone(), h.key);
    CopyPropertiesTo(clone);
    return clone;
}

void UIMenuEntry::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMenuEntry*>(other);
    if (o == nullptr) return;
    o->m_parent = nullptr;
    o->m_menu = m_menu;
}

void UIMenuEntry::DestroyChildren() {
    // Grandchildren go first, while all the widgets are still held.
    ForEach([](UIWidgetBase* w) { w->DestroyChildren(); });
    while (!m_widgets.IsEmpty()) {
        UIWidgetBase* w = m_widgets.begin()->widget;
        // Unlinking before the delete means the list never holds a destroyed widget. Reading the
        // first node anew on each pass leaves no iterator to go stale.
        m_widgets.Erase(m_widgets.begin());
        delete w;
    }
}

}  // namespace qel
