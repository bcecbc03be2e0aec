// qel::UIMenuWdgt: the list widget. It lists menu entries (UIMenuEntry) of
// which a window of rows is shown and one is selected; the selection moves
// with the direction buttons, the pointer (hovering selects) and the wheel.
// It draws a selection bar behind the selected row, reports entries that are
// selected, deselected and chosen to its parent, passes the remaining input
// to the selected entry and keeps an attached scrollbar in step. A one-row,
// horizontal menu is the value selector of the option items.
//
// The menu owns its list nodes and its keyed widgets, never its entries. An
// entry that leaves the list (removed, cleared, or the menu destroyed) no
// longer names the menu as its menu or parent. A visible-rows value below 1
// counts as one row. From the UI heap. Main thread only.
#pragma once
#include <climits>
#include <cstdint>

#include "core/containers/linked_list.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UIMenuEntry;
class UIScrollbar;

// The key GetWidgetKey answers for a widget the menu does not hold.
inline constexpr int32_t kUINoWidgetKey = INT_MIN;

class UIMenuWdgt : public UIWidgetBase {
public:
    // Empty lists, no selection, scroll offset 0, one visible row, vertical,
    // no selection bar, no scrollbar, wrap-around off.
    UIMenuWdgt();
    // Keyed widgets destroyed; entries left alive and detached.
    ~UIMenuWdgt() override;

    // The menu's own operations.
    void AddEntry(UIMenuEntry* entry);
    void InsertEntry(UIMenuEntry* entry, int32_t index);
    void ReplaceEntry(UIMenuEntry* newEntry, UIMenuEntry* oldEntry);
    void RemoveEntry(UIMenuEntry* entry);
    // Unlinks a dying entry: no selection moves, nobody is told; without it
    // the list keeps a dangling entry.
    void ForgetEntry(UIMenuEntry* entry);
    void ClearEntries();
    void Clear();
    void Reset();
    void DeselectEntryWidgets();
    UIMenuEntry* GetEntry(int32_t n) const;
    int32_t IndexOfEntry(const UIMenuEntry* entry) const;
    UIMenuEntry* GetSelectedEntry() const { return m_selected; }
    int32_t EntryCount() const;
    // The row an entry is shown in (see the .cpp); the selected entry's row.
    float GetEntryRow(const UIMenuEntry* entry) const;
    float GetSelectedEntryOffset() const { return GetEntryRow(m_selected); }
    int32_t GetScrollOffset() const { return static_cast<int32_t>(Truncate(m_scroll)); }
    int32_t SetFirstVisibleRow(int32_t n);
    void SelectEntry(UIMenuEntry* entry, bool force);
    // A negative n counts as out of range: the last entry.
    void SelectIndex(int32_t n);
    void SelectNext();
    void SelectPrevious();
    void SetWrapAround(bool flag) { m_wrapAround = flag ? 1 : 0; }
    void SetVertical(bool flag) { m_vertical.Set(flag); }
    // The visible-rows property while vertical (at least 1), else 1.
    int32_t VisibleRowCount() const;
    bool IsEntryVisible(const UIMenuEntry* entry) const;
    // The integer part of a row or scroll offset within the 32-bit range
    // (NaN: 0).
    static int64_t Truncate(float v);

    // Keyed widgets: clones the menu owns, found by key.
    UIWidgetBase* AddClonedWidget(UIWidgetBase* widget, int32_t key);
    UIWidgetBase* FindWidgetByKey(int32_t key) const;
    int32_t GetWidgetKey(const UIWidgetBase* widget) const;
    bool HasWidgetForKey(int32_t key) const;
    bool IsKeyedWidget(const UIWidgetBase* widget) const;
    int32_t GetKeyedWidgetCount() const;
    void DestroyKeyedWidget(int32_t key);
    void DestroyKeyedWidgets();

    // Overrides of the widget base.
    float GetEffectiveAlpha(const Vector4* colour) override;
    bool HitTest(float x, float y) override;
    void Draw() override;
    void DrawLayer0() override;
    void DrawLayer1() override;
    void DrawLayer2() override;
    bool HasLayer0Content() override;
    bool HasLayer1Content() override;
    bool HasLayer2Content() override;
    void OnPointerDrag(float dx, float dy) override;
    void OnButton(int32_t code, int32_t player) override;
    void OnButtonPressed(int32_t code, int32_t player) override { OnButton(code, player); }
    void OnButtonHeld(int32_t code, int32_t player) override;
    void OnCharacter(uint32_t character) override;
    void OnChildChosen(UIWidgetBase* child) override;
    void OnChildSelected(UIWidgetBase* child) override;
    void OnChildDeselected(UIWidgetBase* child) override;
    void RequestSelection() override;
    void OnMouseWheel(int32_t steps) override;
    void Activate() override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;
    void DestroyChildren() override;
    // Null or a widget that is no scrollbar detaches the scrollbar.
    void SetScrollbar(UIWidgetBase* scrollbar) override;

    UIPropertyInt& VisibleRows() { return m_visibleRows; }
    UIPropertyBool& Vertical() { return m_vertical; }
    UIPropertyInt& SelectionBarTexture() { return m_barTexture; }
    float ScrollOffset() const { return m_scroll; }
    void SetScrollOffset(float scroll) { m_scroll = scroll; }
    bool WrapAround() const { return m_wrapAround != 0; }
    UIScrollbar* Scrollbar() const { return m_scrollbar; }
    const LinkedList<UIMenuEntry*>& Entries() const { return m_entries; }

private:
    struct KeyedWidget {
        int32_t key;
        UIWidgetBase* widget;
    };
    using EntryList = LinkedList<UIMenuEntry*>;

    EntryList::Iterator Find(const UIMenuEntry* entry) const;
    // The entry takes this menu as menu and parent, leaving another menu.
    void Adopt(UIMenuEntry* entry);
    void LayersChanged(bool layer0, bool layer1, bool layer2);
    void OwnLayersChanged();
    void SetScrollbarMaximum();
    void SetScrollbarPosition(float value);
    // The next / previous enabled entry from the selection; the selection
    // itself when no other is enabled.
    UIMenuEntry* Step(bool forward) const;
    // The integer part of v taken into 0..count-1.
    static float Wrap(float v, int32_t count);
    // Detaches every listed entry and frees the entry list.
    void FreeEntries();
    void PointerPosition(float* x, float* y) const;

    EntryList m_entries;
    LinkedList<KeyedWidget> m_keyed;
    float m_scroll = 0.0f;
    UIMenuEntry* m_selected = nullptr;
    UIPropertyInt m_visibleRows;
    UIPropertyBool m_vertical;
    UIPropertyInt m_barTexture;
    uint8_t m_wrapAround = 0;
    UIScrollbar* m_scrollbar = nullptr;
};

}  // namespace qel
