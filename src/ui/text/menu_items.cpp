/*
 * Two kinds of menu item that hold a choice: on or off, and one out of a list of texts. Each pairs
 * a label with an inner menu whose entries show the possible values, and keeps the chosen one in
 * m_value. SetValue moves the value and the inner menu's selection together, and button presses go
 * through it, so code that changes the value should do the same. The items own their texts,
 * entries and inner menu. A clone builds widgets of its own and receives properties from its
 * source.
 */
#include "ui/text/menu_items.h"

namespace qel {

namespace {

// Codes 3 and 7 step to the previous choice, 4 and 8 to the next.
constexpr int32_t kStepBack = 3, kStepForward = 4, kLeft = 7, kRight = 8;
constexpr int32_t kCentred = 10;

void LayOutLabel(UIText* label) {
    label->SetPosition(0.05f, 0.5f, 0.5f);
    label->SetPivot(0.05f, 0.5f, 0.5f);
    label->SetSize(0.625f, 0.8f, 0.1f);
    label->Flags().Set(kUIFlagAnchorLeft);
    label->SetFitInside();
}

// Shared by both item types, as is the label layout, so their rows line up alike in a menu.
void LayOutInnerMenu(UIMenuWdgt* menu) {
    menu->SetPosition(0.85f, 0.5f, 0.5f);
    menu->SetPivot(0.8f, 0.5f, 0.5f);
    menu->SetSize(0.2f, 0.8f, 0.1f);
    menu->SetVertical(false);
    menu->SetSelectable(true);
}

void LayOutValueText(UIText* text) {
    text->SetPosition(0.5f, 0.5f, 0.5f);
    text->SetPivot(0.5f, 0.5f, 0.5f);
    text->SetSize(0.95f, 0.95f, 0.95f);
    text->SetFitInside();
    text->SetAlignmentFlags(kCentred);
}

// Both items ignore presses from any other player number, negative ones included.
bool IsPlayerOneOrTwo(int32_t player) { return player == 0 || player == 1; }

}  // namespace

// ---- On/off ----

UIMenuBoolItem::UIMenuBoolItem()
    : m_label(new UIText()),
      m_onText(new UIText()),
      m_offText(new UIText()),
      m_inner(new UIMenuWdgt()),
      m_onEntry(new UIMenuEntry()),
      m_offEntry(new UIMenuEntry()) {
    LayOutLabel(m_label);
    LayOutInnerMenu(m_inner);
    LayOutValueText(m_onText);
    LayOutValueText(m_offText);
    m_offEntry->AddWidget(m_offText, -1);
    m_onEntry->AddWidget(m_onText, -1);
    // Off is added first, so it is index 0 and on is index 1. SetValue selects by these indices,
    // and swapping the two calls would show the opposite of the value.
    m_inner->AddEntry(m_offEntry);
    m_inner->AddEntry(m_onEntry);
    m_value.SetOwner(this);
    m_value.Set(false);
    AddWidget(m_inner, -1);
    AddWidget(m_label, -1);
    m_inner->SelectIndex(0);
}

UIMenuBoolItem::~UIMenuBoolItem() {
    // Containers go before their contents: the inner menu, then its entries, then the texts the
    // entries show. The item deletes all of them itself because it created them.
    delete m_inner;
    delete m_onEntry;
    delete m_offEntry;
    delete m_offText;
    delete m_onText;
    delete m_label;
}

void UIMenuBoolItem::SetValue(bool flag) {
    m_value.Set(flag);
    m_inner->SelectIndex(flag ? 1 : 0);
}

void UIMenuBoolItem::OnButtonPressed(int32_t code, int32_t player) {
    if (!IsPlayerOneOrTwo(player)) return;
    if (code != kStepBack && code != kStepForward && code != kLeft && code != kRight) return;
    // With two choices a step either way lands on the other one, so all four codes toggle.
    SetValue(!m_value.Value());
}

UIWidgetBase* UIMenuBoolItem::Clone() {
    auto* clone = new UIMenuBoolItem();
    CopyPropertiesTo(clone);
    return clone;
}

void UIMenuBoolItem::CopyPropertiesTo(UIWidgetBase* other) {
    UIMenuEntry::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMenuBoolItem*>(other);
    // A widget of another type receives only the menu-entry properties.
    if (o == nullptr) return;
    m_onText->CopyPropertiesTo(o->m_onText);
    m_offText->CopyPropertiesTo(o->m_offText);
    m_label->CopyPropertiesTo(o->m_label);
    // Goes through SetValue so that the target's inner menu selects the matching entry too.
    o->SetValue(m_value.Value());
}

// ---- Multiple choice ----

UIMenuEnumItem::UIMenuEnumItem() : m_label(new UIText()), m_inner(new UIMenuWdgt()) {
    LayOutLabel(m_label);
    LayOutInnerMenu(m_inner);
    m_value.SetOwner(this);
    // -1 stands for no choice, as the list starts without options.
    m_value.Set(-1);
    AddWidget(m_inner, -1);
    AddWidget(m_label, -1);
}

UIMenuEnumItem::~UIMenuEnumItem() {
    delete m_inner;
    for (UIMenuEntry* entry : m_optionEntries) delete entry;
    for (UIText* text : m_optionTexts) delete text;
    m_optionEntries.clear();
    m_optionTexts.clear();
    delete m_label;
}

// Takes ownership of `text`, which the destructor deletes. The text list, the entry list and the
// inner menu grow together, so one index names the same option in all three; adding to just one of
// them would break that.
void UIMenuEnumItem::AppendOption(UIText* text) {
    m_optionTexts.push_back(text);
    auto* entry = new UIMenuEntry();
    entry->AddWidget(text, -1);
    m_optionEntries.push_back(entry);
    m_inner->AddEntry(entry);
}

void UIMenuEnumItem::AddOption(int32_t textId) {
    auto* text = new UIText();
    LayOutValueText(text);
    text->SetText(textId);
    AppendOption(text);
}

UIText* UIMenuEnumItem::GetOptionText(int32_t n) const {
    if (n < 0 || n >= OptionCount()) return nullptr;
    return m_optionTexts[static_cast<size_t>(n)];
}

int32_t UIMenuEnumItem::GetOptionTextId(int32_t n) const {
    const UIText* text = GetOptionText(n);
    // An index outside the options answers 0.
    return text != nullptr ? text->GetTextValue() : 0;
}

void UIMenuEnumItem::SetOptionTextId(int32_t n, int32_t textId) {
    if (UIText* text = GetOptionText(n)) text->SetText(textId);
}

int32_t UIMenuEnumItem::FindOptionByTextId(int32_t textId) const {
    // When options share a text id, the lowest index wins.
    for (int32_t i = 0; i < OptionCount(); ++i)
        if (m_optionTexts[static_cast<size_t>(i)]->GetTextValue() == textId) return i;
    return -1;
}

void UIMenuEnumItem::SetValue(int32_t n) {
    m_value.Set(n);
    m_inner->SelectIndex(n);
}

void UIMenuEnumItem::OnButtonPressed(int32_t code, int32_t player) {
    if (!IsPlayerOneOrTwo(player)) return;
    const int32_t count = OptionCount();
    if (code == kStepBack || code == kLeft) {
        // Without options there is no choice to step to.
        if (count == 0) return;
        int32_t v = m_value.Value() - 1;
        // From the first option the step wraps to the last: with 3 options, 0 becomes -1 and then
        // 2.
        if (v < 0) v += count;
        SetValue(v);
    } else if (code == kStepForward || code == kRight) {
        if (count == 0) return;
        // Unsigned, so "no choice" (-1) steps to the first option.
        const uint32_t next = (static_cast<uint32_t>(m_value.Value()) + 1u) % static_cast<uint32_t>(count);
        // With 3 options, a step on from 2 gives 3 % 3 = 0, the first option again.
        SetValue(static_cast<int32_t>(next));
    }
}

UIWidgetBase* UIMenuEnumItem::Clone() {
    auto* clone = new UIMenuEnumItem();
    CopyPropertiesTo(clone);
    // CopyPropertiesTo leaves the options out, so they are added here, in order. Each text is
    // cloned rather than shared because both items delete their own texts. AppendOption takes the
    // cloned text with its properties, where AddOption would make a new one from a text id alone.
    for (UIText* text : m_optionTexts)
        if (auto* copy = dynamic_cast<UIText*>(text->Clone())) clone->AppendOption(copy);
    return clone;
}

void UIMenuEnumItem::CopyPropertiesTo(UIWidgetBase* other) {
    UIMenuEntry::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMenuEnumItem*>(other);
    if (o != nullptr) m_label->CopyPropertiesTo(o->m_label);
}

}  // namespace qel
