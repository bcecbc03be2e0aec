// The two ready-made option rows of a menu: qel::UIMenuBoolItem (on/off) and
// qel::UIMenuEnumItem (one of several localised texts). Each shows a label
// on the left and an inner one-row, horizontal menu on the right whose
// selected row is the current value; the left and right buttons step the
// value. Everything inside an item is owned by it and deleted with it, once;
// DestroyChildren leaves them in place. From the UI heap. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/text/text_widget.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"
#include "ui/widgets/ui_property.h"

namespace qel {

class UIMenuBoolItem : public UIMenuEntry {
public:
    // Label, then the inner menu of the off row (0) and the on row (1); off.
    UIMenuBoolItem();
    ~UIMenuBoolItem() override;

    virtual void SetValue(bool flag);
    UIText* Label() const { return m_label; }
    UIText* OnText() const { return m_onText; }
    UIText* OffText() const { return m_offText; }
    UIMenuWdgt* InnerMenu() const { return m_inner; }
    UIPropertyBool& Value() { return m_value; }

    // Codes 3, 4, 7 and 8 of player 0 or 1 invert the value.
    void OnButtonPressed(int32_t code, int32_t player) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;
    void DestroyChildren() override {}

private:
    UIText* m_label;
    UIText* m_onText;
    UIText* m_offText;
    UIMenuWdgt* m_inner;
    UIMenuEntry* m_onEntry;
    UIMenuEntry* m_offEntry;
    UIPropertyBool m_value;
};

class UIMenuEnumItem : public UIMenuEntry {
public:
    // Label and an empty inner menu; value -1 (no choice).
    UIMenuEnumItem();
    ~UIMenuEnumItem() override;

    // A new option row showing localised text `textId`.
    virtual void AddOption(int32_t textId);
    // Null / 0 / nothing for an index outside the options.
    UIText* GetOptionText(int32_t n) const;
    int32_t GetOptionTextId(int32_t n) const;
    void SetOptionTextId(int32_t n, int32_t textId);
    // -1 when no option shows the id.
    int32_t FindOptionByTextId(int32_t textId) const;
    int32_t OptionCount() const { return static_cast<int32_t>(m_optionTexts.size()); }
    virtual void SetValue(int32_t n);
    UIText* Label() const { return m_label; }
    UIMenuWdgt* InnerMenu() const { return m_inner; }
    UIPropertyInt& Value() { return m_value; }

    // Player 0 or 1: codes 3 and 7 step back, 4 and 8 forward, wrapping.
    void OnButtonPressed(int32_t code, int32_t player) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;
    void DestroyChildren() override {}

private:
    void AppendOption(UIText* text);

    UIText* m_label;
    UIMenuWdgt* m_inner;
    std::vector<UIMenuEntry*> m_optionEntries;
    std::vector<UIText*> m_optionTexts;
    UIPropertyInt m_value;
};

}  // namespace qel
