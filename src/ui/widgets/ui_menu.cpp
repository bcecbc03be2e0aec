/*
 * Keeps an ordered list of entries, one of them selected, and shows those that fall in a window of
 * rows starting at m_scroll. Buttons, wheel and pointer change the selection or that offset;
 * drawing and hit tests then ask GetEntryRow where an entry lies. Entries are only linked, while
 * keyed widgets are clones the menu owns and deletes. Stepping skips disabled entries and runs
 * round both ends of the list; m_wrapAround decides whether the window runs round too. Code that
 * changes the list must leave m_selected null or on a listed entry, because Step starts from its
 * node.
 */
#include "ui/widgets/ui_menu.h"

#include <algorithm>
#include <cmath>

#include "input/ui_input.h"
#include "ui/widgets/ui_menu_entry.h"
#include "ui/widgets/ui_quad.h"
#include "ui/widgets/ui_scrollbar.h"

namespace qel {

namespace {

constexpr int32_t kUp = 5, kUpAlt = 98, kDown = 6, kDownAlt = 99;
constexpr int32_t kLeft = 7, kLeftAlt = 100, kRight = 8, kRightAlt = 101;
// One u, v pair per corner, with v running opposite to the default corners of UINGAPoly: the first
// corner is (0, 0) here and (0, 1) there.
constexpr float kBarUv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

bool IsDisabled(UIMenuEntry* entry) { return entry->Disabled().Value(); }

// The window steps by whole rows until row i is its last one at most / its
// first one at least. Computed rather than stepped: at the magnitude of a
// far-off scroll offset a float no longer changes by one.
void ScrollDownTo(float& scroll, float i, float rows) {
    // The shortfall between the window's end and the end of row i. With scroll 0, i 5 and 3 rows
    // it is 3, so the window becomes rows 3 to 5. Rounding up moves by whole rows and keeps a
    // fractional offset's fraction.
    const float need = i + 1.0f - rows - scroll;
    if (need > 0.0f) scroll += std::ceil(need);
}
void ScrollUpTo(float& scroll, float i) {
    // From scroll 4 to row 1 this subtracts 3; from 4.5 it subtracts 4 and ends at 0.5, so row 1
    // starts inside the window.
    if (i < scroll) scroll -= std::ceil(scroll - i);
}

}  // namespace

UIMenuWdgt::UIMenuWdgt() {
    m_visibleRows.SetOwner(this);
    m_visibleRows.Set(1);
    m_vertical.SetOwner(this);
    m_vertical.Set(true);
    m_barTexture.SetOwner(this);
    m_barTexture.Set(0);
}

UIMenuWdgt::~UIMenuWdgt() {
    // Keyed widgets go first, while the list is intact: one that is itself an entry is taken out
    // through RemoveEntry before it is deleted. What is left in the list belongs to others and is
    // only detached.
    DestroyKeyedWidgets();
    FreeEntries();
}

UIMenuWdgt::EntryList::Iterator UIMenuWdgt::Find(const UIMenuEntry* entry) const {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (*it == entry) return it;
    return m_entries.end();
}

int32_t UIMenuWdgt::EntryCount() const {
    int32_t n = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) ++n;
    return n;
}

UIMenuEntry* UIMenuWdgt::GetEntry(int32_t n) const {
    if (n < 0) return nullptr;
    for (UIMenuEntry* entry : m_entries)
        if (n-- == 0) return entry;
    return nullptr;
}

int32_t UIMenuWdgt::IndexOfEntry(const UIMenuEntry* entry) const {
    if (entry == nullptr) return -1;
    int32_t i = 0;
    for (UIMenuEntry* e : m_entries) {
        if (e == entry) return i;
        ++i;
    }
    return -1;
}

int32_t UIMenuWdgt::VisibleRowCount() const {
    // A horizontal menu shows the selected entry alone, whatever the row property says.
    if (!m_vertical.Value()) return 1;
    // A script may set 0 or less: rows of infinite height and selection
    // walks that never reach the window's end; one row it is.
    return std::max(m_visibleRows.Value(), 1);
}

int64_t UIMenuWdgt::Truncate(float v) {
    // A scroll offset a script set to NaN or far out of range reads as the
    // nearest row a list can have, not as an undefined conversion.
    if (!(v == v)) return 0;
    // As a float this constant rounds up to 2147483648, the first value too large for an int32_t,
    // so everything that passes the test fits.
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(v);
}

float UIMenuWdgt::Wrap(float v, int32_t count) {
    if (count <= 0) return 0.0f;
    const int64_t i = Truncate(v);
    // The remainder takes the sign of the dividend in C++, so count is added and reduced again:
    // for -1 and 5 entries, -1 becomes 4. The fraction of v is dropped on the way.
    return static_cast<float>(((i % count) + count) % count);
}

// Vertical: index - scroll offset (with wrap-around taken into
// 0..count-1); horizontal: the distance from the selected entry, which is
// always row 0.
float UIMenuWdgt::GetEntryRow(const UIMenuEntry* entry) const {
    const int32_t index = IndexOfEntry(entry);
    if (!m_vertical.Value()) return static_cast<float>(index - IndexOfEntry(m_selected));
    // With wrap-around, 5 entries and scroll 3, entry 0 gives -3 and wraps to row 2, below entries
    // 3 and 4. Without it the row may be negative or past the window, which IsEntryVisible and the
    // scrolling code rely on.
    const float row = static_cast<float>(index) - m_scroll;
    return m_wrapAround ? Wrap(row, EntryCount()) : row;
}

bool UIMenuWdgt::IsEntryVisible(const UIMenuEntry* entry) const {
    const float row = GetEntryRow(entry);
    return row >= 0.0f && row < static_cast<float>(VisibleRowCount());
}

void UIMenuWdgt::LayersChanged(bool layer0, bool layer1, bool layer2) {
    if (m_parent != nullptr) m_parent->OnChildLayersChanged(layer0, layer1, layer2);
}

void UIMenuWdgt::OwnLayersChanged() { LayersChanged(HasLayer0Content(), HasLayer1Content(), HasLayer2Content()); }

void UIMenuWdgt::SetScrollbarMaximum() {
    // The scrollbar counts in entry indices, so its maximum is the last index and not the count.
    if (m_scrollbar != nullptr) m_scrollbar->maximum = static_cast<float>(EntryCount() - 1);
}

void UIMenuWdgt::SetScrollbarPosition(float value) {
    if (m_scrollbar != nullptr) m_scrollbar->position = value;
}

void UIMenuWdgt::Adopt(UIMenuEntry* entry) {
    UIMenuWdgt* old = entry->Menu();
    // An entry is listed in one menu at a time. Leaving the old one goes through RemoveEntry,
    // which also moves that menu's selection on if it was on this entry.
    if (old != nullptr && old != this) old->RemoveEntry(entry);
    if (entry->Parent() != nullptr && entry->Parent() != this) entry->SetParent(nullptr);
    entry->AttachMenu(this);
}

void UIMenuWdgt::AddEntry(UIMenuEntry* entry) {
    // Null and entries already listed are ignored, so each entry has one node.
    if (entry == nullptr || Find(entry) != m_entries.end()) return;
    Adopt(entry);
    const bool wasEmpty = m_entries.IsEmpty();
    m_entries.PushBack(entry);
    LayersChanged(entry->HasLayer0Content(), entry->HasLayer1Content(), entry->HasLayer2Content());
    SetScrollbarMaximum();
    // The first entry becomes the selection even when it is disabled; later additions leave the
    // selection alone.
    if (wasEmpty) {
        m_selected = entry;
        entry->Select();
    }
}

void UIMenuWdgt::InsertEntry(UIMenuEntry* entry, int32_t index) {
    if (m_entries.IsEmpty()) {
        AddEntry(entry);
        return;
    }
    // A second node for one entry would leave a dangling one on removal.
    if (entry == nullptr || Find(entry) != m_entries.end()) return;
    Adopt(entry);
    // A negative index keeps this position and inserts at the front. Index 0 steps once and
    // inserts after the first entry, and an index past the end appends.
    auto position = m_entries.begin();
    if (index >= 0) {
        // After the entry at `index`, or at the end.
        int32_t i = 0;
        while (position != m_entries.end() && i <= index) {
            ++position;
            ++i;
        }
    }
    m_entries.InsertBefore(position, entry);
    LayersChanged(entry->HasLayer0Content(), entry->HasLayer1Content(), entry->HasLayer2Content());
    SetScrollbarMaximum();
}

void UIMenuWdgt::ReplaceEntry(UIMenuEntry* newEntry, UIMenuEntry* oldEntry) {
    if (newEntry == nullptr || newEntry == oldEntry || Find(oldEntry) == m_entries.end()) return;
    // The new entry leaves wherever it is listed, this menu included.
    if (newEntry->Menu() != nullptr) newEntry->Menu()->RemoveEntry(newEntry);
    // Looked up only now, since the removal above may have changed this same list.
    auto it = Find(oldEntry);
    if (it == m_entries.end()) return;
    *it = newEntry;
    if (m_selected == oldEntry) m_selected = newEntry;
    if (oldEntry->Menu() == this) oldEntry->AttachMenu(nullptr);
    if (newEntry->Parent() != nullptr && newEntry->Parent() != this) newEntry->SetParent(nullptr);
    newEntry->AttachMenu(this);
    // Asked of the whole menu, because the entry that left may have been the only one with content
    // in some layer.
    OwnLayersChanged();
}

void UIMenuWdgt::RemoveEntry(UIMenuEntry* entry) {
    if (entry == nullptr || Find(entry) == m_entries.end()) return;
    OwnLayersChanged();
    // The selection moves on while the entry is still linked, because Step needs its node as the
    // starting point. The last entry hands over to the one before it, others to the one after, and
    // disabled neighbours are skipped.
    if (m_selected == entry) {
        if (m_entries.end() != m_entries.begin() && *--m_entries.end() == entry)
            SelectPrevious();
        else
            SelectNext();
        // Still selected means that no other enabled entry was found, so the menu is left without
        // a selection.
        if (m_selected == entry) m_selected = nullptr;
    }
    // Searched afresh, since the selection change above has called into other widgets.
    m_entries.Erase(Find(entry));
    if (m_entries.IsEmpty()) m_selected = nullptr;
    if (entry->Menu() == this) entry->AttachMenu(nullptr);
    SetScrollbarMaximum();
}

// Unlike RemoveEntry this calls nothing on the entry and picks no successor: the node goes, and
// the selection becomes null if it was here.
void UIMenuWdgt::ForgetEntry(UIMenuEntry* entry) {
    auto it = Find(entry);
    if (it == m_entries.end()) return;
    m_entries.Erase(it);
    if (m_selected == entry) m_selected = nullptr;
    SetScrollbarMaximum();
}

void UIMenuWdgt::FreeEntries() {
    // Entries are told to let go of the menu but are not deleted; only the list nodes are freed.
    // An entry that already names another menu keeps it.
    for (UIMenuEntry* entry : m_entries)
        if (entry->Menu() == this) entry->AttachMenu(nullptr);
    m_entries.Clear();
    m_selected = nullptr;
}

void UIMenuWdgt::ClearEntries() {
    FreeEntries();
    m_scroll = 0.0f;
    if (m_scrollbar != nullptr) {
        m_scrollbar->maximum = 0.0f;
        m_scrollbar->position = 0.0f;
    }
    LayersChanged(false, false, false);
}

void UIMenuWdgt::Clear() {
    DestroyKeyedWidgets();
    ClearEntries();
}

void UIMenuWdgt::Reset() {
    DestroyKeyedWidgets();
    // Has to run before the list is emptied, as it reaches the widgets through the entries.
    DeselectEntryWidgets();
    m_keyed.Clear();
    ClearEntries();
}

void UIMenuWdgt::DeselectEntryWidgets() {
    for (UIMenuEntry* entry : m_entries)
        for (int32_t i = 0, n = entry->WidgetCount(); i < n; ++i)
            if (UIWidgetBase* w = entry->WidgetAt(i)) w->Deselect();
}

int32_t UIMenuWdgt::SetFirstVisibleRow(int32_t n) {
    m_scroll = static_cast<float>(n);
    const int32_t selected = IndexOfEntry(m_selected);
    if (selected < 0) {
        m_scroll = -1.0f;
        return -1;
    }
    // The selected entry may not lie above the window: asking for row 4 with entry 2 selected
    // scrolls to 2. The return value is the selected index, or -1 when there is none.
    if (selected >= n) return selected;
    m_scroll = static_cast<float>(selected);
    return selected;
}

void UIMenuWdgt::SelectEntry(UIMenuEntry* entry, bool force) {
    if (!force && entry == m_selected) return;
    // An entry that is null or not listed changes no selection, but the window is still brought to
    // the current one below.
    if (entry != nullptr && Find(entry) != m_entries.end()) {
        if (m_selected != nullptr) m_selected->Deselect();
        m_selected = entry;
        entry->Select();
    }
    // Scrolls only when the selection is at or outside an edge of the window. With 3 rows and
    // scroll 0, entry 5 is at row 5, so the offset becomes 5 - 2 = 3 and the entry takes the last
    // row.
    const float r = GetEntryRow(m_selected);
    const int32_t n = VisibleRowCount();
    const int32_t index = IndexOfEntry(m_selected);
    if (r <= 0.0f)
        m_scroll = static_cast<float>(index);
    else if (r >= static_cast<float>(n))
        m_scroll = static_cast<float>(std::max(0, index - (n - 1)));
    SetScrollbarPosition(m_scroll);
}

void UIMenuWdgt::SelectIndex(int32_t n) {
    if (m_entries.IsEmpty()) return;
    const int32_t count = EntryCount();
    UIMenuEntry* old = m_selected;
    // As unsigned, a negative index becomes a huge one, so one comparison sends both -1 and a too
    // large index to the last entry.
    const uint32_t wanted = static_cast<uint32_t>(n);
    m_selected = wanted < static_cast<uint32_t>(count) ? GetEntry(n) : *--m_entries.end();
    const int32_t i = IndexOfEntry(m_selected);
    SetScrollbarPosition(static_cast<float>(i));
    if (m_selected != old) {
        if (old != nullptr) old->Deselect();
        m_selected->Select();
    }
    const int32_t rows = VisibleRowCount();
    // An index within the first window's worth of rows moves the window up only if it has to. A
    // later one is put on the last row even if it was visible already: index 7 with 3 rows gives
    // scroll 5.
    if (i < rows) {
        if (m_scroll > static_cast<float>(i)) m_scroll = static_cast<float>(i);
    } else {
        m_scroll = static_cast<float>(i - rows + 1);
    }
}

UIMenuEntry* UIMenuWdgt::Step(bool forward) const {
    // The selection must be listed. The walk ends at the first enabled entry or back at the start,
    // so with nothing else enabled it returns the selected entry itself, which callers take as no
    // change.
    auto start = Find(m_selected);
    auto it = start;
    do {
        if (forward) {
            ++it;
            if (it == m_entries.end()) ++it;  // past the sentinel: the first entry
        } else {
            --it;
            // Stepping back from the first entry lands on the sentinel, which holds no entry; one
            // more step reaches the last.
            if (it == m_entries.end()) --it;
        }
    } while (it != start && IsDisabled(*it));
    return *it;
}

void UIMenuWdgt::SelectNext() {
    if (m_entries.IsEmpty()) return;
    // With nothing selected the first entry is taken without looking at whether it is disabled.
    if (m_selected == nullptr) {
        m_selected = *m_entries.begin();
        m_scroll = 0.0f;
        m_selected->Select();
        SetScrollbarPosition(0.0f);
        return;
    }
    UIMenuEntry* next = Step(true);
    if (next == m_selected) return;
    m_selected->Deselect();
    m_selected = next;
    const int32_t i = IndexOfEntry(next);
    SetScrollbarPosition(static_cast<float>(i));
    const float rows = static_cast<float>(VisibleRowCount());
    const int32_t count = EntryCount();
    const float fi = static_cast<float>(i);
    // Step goes from the last entry to the first in this mode too, so both directions are needed:
    // with 5 entries and 3 rows, moving from 4 to 0 takes the scroll from 2 back to 0.
    if (!m_wrapAround) {
        ScrollDownTo(m_scroll, fi, rows);
        ScrollUpTo(m_scroll, fi);
    } else if (m_scroll + rows < fi + 1.0f) {
        // Each walk visits every window start once at most.
        for (int32_t guard = 0; guard <= count; ++guard) {
            const int64_t end = Truncate(m_scroll + rows);
            // Reduced by count + 1, so that a window ending exactly at the list's end stays at
            // count instead of becoming 0. With 5 entries, 3 rows and scroll 0, entry 3 needs an
            // end of 4: the end is 3, one step is made, and scroll 1 satisfies it.
            const int64_t reduced = ((end % (count + 1)) + (count + 1)) % (count + 1);
            if (reduced >= i + 1) break;
            m_scroll = Wrap(m_scroll + 1.0f, count);
        }
    } else if (m_scroll > fi) {
        // The entry is the last row of the unwrapped first window, so that window is restored.
        if (i + 1 == static_cast<int32_t>(rows)) {
            m_scroll = 0.0f;
        } else {
            // The offset that puts the entry on the last row. Going from entry 4 to 0 with 5
            // entries, 3 rows and scroll 2 gives Wrap(-2) = 3, and the window shows entries 3, 4
            // and 0.
            const float h = Wrap(fi - rows + 1.0f, count);
            for (int32_t guard = 0; guard <= count && h > m_scroll; ++guard) m_scroll = Wrap(m_scroll + 1.0f, count);
        }
    }
    // Called last, so that whatever it triggers finds the selection and the window already
    // settled.
    next->Select();
}

void UIMenuWdgt::SelectPrevious() {
    if (m_entries.IsEmpty()) return;
    const float rows = static_cast<float>(VisibleRowCount());
    if (m_selected == nullptr) {
        m_selected = *--m_entries.end();
        const float fi = static_cast<float>(IndexOfEntry(m_selected));
        ScrollDownTo(m_scroll, fi, rows);
        // The scrollbar shows the new selection, as for every other change.
        SetScrollbarPosition(fi);
        m_selected->Select();
        return;
    }
    UIMenuEntry* previous = Step(false);
    if (previous == m_selected) return;
    m_selected->Deselect();
    m_selected = previous;
    const int32_t i = IndexOfEntry(previous);
    SetScrollbarPosition(static_cast<float>(i));
    const int32_t count = EntryCount();
    const float fi = static_cast<float>(i);
    if (!m_wrapAround) {
        ScrollUpTo(m_scroll, fi);
        ScrollDownTo(m_scroll, fi, rows);
    } else if (fi > m_scroll) {
        for (int32_t guard = 0; guard <= count && fi + 1.0f - m_scroll > rows; ++guard)
            m_scroll = Wrap(m_scroll - 1.0f, count);
    } else if (m_scroll > fi) {
        for (int32_t guard = 0; guard <= count && GetEntryRow(previous) >= rows; ++guard)
            m_scroll = Wrap(m_scroll - 1.0f, count);
    }
    previous->Select();
}

// ---- Keyed widgets ----

UIWidgetBase* UIMenuWdgt::AddClonedWidget(UIWidgetBase* widget, int32_t key) {
    if (widget == nullptr) return nullptr;
    UIWidgetBase* clone = widget->Clone();
    // The menu owns the clone; the returned pointer is for use only. Keys are not checked for
    // duplicates, and lookups by key start from the oldest.
    m_keyed.PushBack(KeyedWidget{key, clone});
    return clone;
}

UIWidgetBase* UIMenuWdgt::FindWidgetByKey(int32_t key) const {
    for (const KeyedWidget& k : m_keyed)
        if (k.key == key) return k.widget;
    return nullptr;
}

int32_t UIMenuWdgt::GetWidgetKey(const UIWidgetBase* widget) const {
    for (const KeyedWidget& k : m_keyed)
        if (k.widget == widget) return k.key;
    return kUINoWidgetKey;
}

bool UIMenuWdgt::HasWidgetForKey(int32_t key) const {
    // Looks past nodes whose widget is null, whereas FindWidgetByKey returns the first match as it
    // is.
    for (const KeyedWidget& k : m_keyed)
        if (k.key == key && k.widget != nullptr) return true;
    return false;
}

bool UIMenuWdgt::IsKeyedWidget(const UIWidgetBase* widget) const {
    // A widget stored under kUINoWidgetKey does not count as keyed, since GetWidgetKey returns
    // that same value for a widget it cannot find.
    for (const KeyedWidget& k : m_keyed)
        if (k.widget == widget && k.key != kUINoWidgetKey) return true;
    return false;
}

int32_t UIMenuWdgt::GetKeyedWidgetCount() const {
    int32_t n = 0;
    for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) ++n;
    return n;
}

void UIMenuWdgt::DestroyKeyedWidget(int32_t key) {
    for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) {
        if (it->key != key) continue;
        // Read out before the node is erased, which ends the iterator's life; that is also why the
        // function returns after one match. An entry leaves the menu before its deletion, so
        // neither the list nor m_selected keeps a dead pointer.
        UIWidgetBase* widget = it->widget;
        m_keyed.Erase(it);
        if (widget != nullptr) {
            if (auto* entry = dynamic_cast<UIMenuEntry*>(widget)) RemoveEntry(entry);
            widget->DestroyChildren();
            delete widget;
        }
        return;
    }
}

// The front node is the first match for its own key, so each round removes it and the loop ends
// even with duplicate keys.
void UIMenuWdgt::DestroyKeyedWidgets() {
    while (!m_keyed.IsEmpty()) DestroyKeyedWidget(m_keyed.begin()->key);
}

// ---- Overrides ----

float UIMenuWdgt::GetEffectiveAlpha(const Vector4* colour) {
    const float a = colour != nullptr ? colour->w : m_colour.Value().w;
    // Alphas multiply up the chain: 0.5 here under a parent that yields 0.5 gives 0.25. A given
    // colour replaces only this menu's own.
    return m_parent != nullptr ? a * m_parent->GetEffectiveAlpha(nullptr) : a;
}

void UIMenuWdgt::PointerPosition(float* x, float* y) const { GetPointerPositionNdc(x, y); }

// More than a query: a hit on a visible entry also selects it. The scrollbar is asked only when no
// entry was hit.
bool UIMenuWdgt::HitTest(float x, float y) {
    if (!IsSelectable()) return false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        UIMenuEntry* entry = *it;
        if (!IsEntryVisible(entry) || !entry->HitTest(x, y)) continue;
        if (entry != m_selected) SelectEntry(entry, false);
        return true;
    }
    return m_scrollbar != nullptr && m_scrollbar->HitTest(x, y);
}

void UIMenuWdgt::OnMouseWheel(int32_t steps) {
    float x = 0.0f, y = 0.0f;
    PointerPosition(&x, &y);
    if (!IsSelected() || !HitTest(x, y)) return;
    if (steps > 0) {
        // The last offset that still fills the window: 10 entries with 4 rows stop at 6, and a
        // list shorter than the window stays at 0.
        const float limit = static_cast<float>(std::max(EntryCount() - VisibleRowCount(), 0));
        m_scroll = std::min(m_scroll + static_cast<float>(steps), limit);
    } else if (steps < 0) {
        m_scroll = std::max(0.0f, m_scroll + static_cast<float>(steps));
    }
    SetScrollbarPosition(m_scroll);
    // The rows have moved under a resting pointer, so the entry now below it becomes the
    // selection.
    HitTest(x, y);
}

void UIMenuWdgt::OnPointerDrag(float dx, float dy) {
    if (m_scrollbar != nullptr) m_scrollbar->OnPointerDrag(dx, dy);
    if (m_selected == nullptr) return;
    for (int32_t i = 0, n = m_selected->WidgetCount(); i < n; ++i) {
        UIWidgetBase* w = m_selected->WidgetAt(i);
        if (w == nullptr) continue;
        w->OnMouseDrag(dx, dy);
        if (m_parent != nullptr) m_parent->OnChildDragged(w);
    }
}

void UIMenuWdgt::Activate() {
    if (m_scrollbar != nullptr) {
        float x = 0.0f, y = 0.0f;
        PointerPosition(&x, &y);
        m_scrollbar->OnClick(x, y);
        return;
    }
    if (m_selected != nullptr && m_parent != nullptr) m_parent->OnChildChosen(m_selected);
}

void UIMenuWdgt::OnButton(int32_t code, int32_t player) {
    if (player > 1) return;
    // Only the two directions along the menu's axis move the selection. Other codes, such as left
    // and right in a vertical menu, go to the selected entry.
    if (m_vertical.Value()) {
        if (code == kUp || code == kUpAlt) return SelectPrevious();
        if (code == kDown || code == kDownAlt) return SelectNext();
    } else {
        if (code == kLeft || code == kLeftAlt) return SelectPrevious();
        if (code == kRight || code == kRightAlt) return SelectNext();
    }
    if (m_selected != nullptr) m_selected->OnButtonPressed(code, player);
}

void UIMenuWdgt::OnButtonHeld(int32_t code, int32_t player) {
    if (m_selected != nullptr) m_selected->OnButtonHeld(code, player);
}

void UIMenuWdgt::OnCharacter(uint32_t character) {
    if (m_selected != nullptr) m_selected->OnCharacter(character);
}

void UIMenuWdgt::OnChildChosen(UIWidgetBase* child) {
    // Passed on to the parent only for children that share their selection; the two methods below
    // follow the same rule.
    if (child != nullptr && m_parent != nullptr && child->ChildrenShareSelection()) m_parent->OnChildChosen(child);
}
void UIMenuWdgt::OnChildSelected(UIWidgetBase* child) {
    if (child != nullptr && m_parent != nullptr && child->ChildrenShareSelection()) m_parent->OnChildSelected(child);
}
void UIMenuWdgt::OnChildDeselected(UIWidgetBase* child) {
    if (child != nullptr && m_parent != nullptr && child->ChildrenShareSelection()) m_parent->OnChildDeselected(child);
}

void UIMenuWdgt::RequestSelection() {
    if (IsSelectable() && m_parent != nullptr && m_parent->IsSelected() && m_parent->GetFocusedChild() != this)
        m_parent->SetFocusedChild(this);
}

// ---- Drawing ----

void UIMenuWdgt::Draw() {
    // An entry with a marker of its own shows that instead of the bar.
    if (m_hidden.Value() || m_selected == nullptr || m_barTexture.Value() == 0 || m_selected->Marker() != nullptr) return;
    const float r = GetEntryRow(m_selected);
    const int32_t n = VisibleRowCount();
    // A selection scrolled out of the window has no bar, nor has a menu that is not selected
    // itself.
    if (r < 0.0f || r >= static_cast<float>(n) || !IsSelected()) return;
    UIRect rect;
    ComputeScreenRect(rect, false);
    const float h = (rect.max.y - rect.min.y) / static_cast<float>(n);
    const float cx = (rect.min.x + rect.max.x) * 0.5f, cz = (rect.min.z + rect.max.z) * 0.5f;
    // The centre of row r, negated because the rectangle's y runs opposite to the quad's. With y
    // from 10 to 50, 4 rows and r 1, a row is 10 high and the centre is -(10 + 15) = -25.
    const float cy = -(rect.min.y + (r + 0.5f) * h);
    const float hw = (rect.max.x - rect.min.x) * 0.5f, hd = (rect.max.z - rect.min.z) * 0.5f;
    const Vector4& selected = m_selectedColour.Value();
    // Packed with the selected colour's own alpha multiplied by that of the parents, so the bar
    // fades with them.
    const uint32_t colour = UI_PackColour(selected, GetEffectiveAlpha(&selected));
    Matrix4 transform;
    ComputeTransform(transform);
    PrimitiveVertex quad[4];
    UI_SetQuad(quad, transform, cx - hw, cy - h * 0.5f, cx + hw, cy + h * 0.5f, cz + hd, colour, kBarUv);
    UI_DrawQuads(m_barTexture.Value(), quad, 1);
}

void UIMenuWdgt::DrawLayer0() {
    if (m_hidden.Value() || GetEffectiveAlpha(nullptr) <= 0.0f) return;
    // The bar is submitted before the entries. A hidden or fully faded menu has returned above and
    // draws neither.
    if (IsInLayer0()) Draw();
    for (UIMenuEntry* entry : m_entries)
        if (IsEntryVisible(entry)) entry->DrawLayer0();
}
void UIMenuWdgt::DrawLayer1() {
    if (m_hidden.Value() || GetEffectiveAlpha(nullptr) <= 0.0f) return;
    if (IsInLayer1()) Draw();
    for (UIMenuEntry* entry : m_entries)
        if (IsEntryVisible(entry)) entry->DrawLayer1();
}
void UIMenuWdgt::DrawLayer2() {
    if (m_hidden.Value() || GetEffectiveAlpha(nullptr) <= 0.0f) return;
    if (IsInLayer2()) Draw();
    for (UIMenuEntry* entry : m_entries)
        if (IsEntryVisible(entry)) entry->DrawLayer2();
}

bool UIMenuWdgt::HasLayer0Content() {
    if (IsInLayer0()) return true;
    // Entries outside the window count too, so scrolling does not change the answer.
    for (UIMenuEntry* entry : m_entries)
        if (entry->HasLayer0Content()) return true;
    return false;
}
bool UIMenuWdgt::HasLayer1Content() {
    if (IsInLayer1()) return true;
    for (UIMenuEntry* entry : m_entries)
        if (entry->HasLayer1Content()) return true;
    return false;
}
bool UIMenuWdgt::HasLayer2Content() {
    if (IsInLayer2()) return true;
    for (UIMenuEntry* entry : m_entries)
        if (entry->HasLayer2Content()) return true;
    return false;
}

// ---- Copies and teardown ----

UIWidgetBase* UIMenuWdgt::Clone() {
    auto* clone = new UIMenuWdgt();
    CopyPropertiesTo(clone);
    // AddEntry selects the first copy, whichever entry is selected here. Keyed widgets and the
    // scrollbar are not carried over.
    for (UIMenuEntry* entry : m_entries)
        if (auto* copy = dynamic_cast<UIMenuEntry*>(entry->Clone())) clone->AddEntry(copy);
    return clone;
}

void UIMenuWdgt::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIMenuWdgt*>(other);
    // A target that is not a menu has received the base properties and nothing more.
    if (o == nullptr) return;
    o->m_visibleRows.Set(m_visibleRows.Value());
    o->m_vertical.Set(m_vertical.Value());
    o->m_barTexture.Set(m_barTexture.Value());
    o->m_scroll = m_scroll;
    o->m_wrapAround = m_wrapAround;
}

void UIMenuWdgt::DestroyChildren() {
    DestroyKeyedWidgets();
    FreeEntries();
}

void UIMenuWdgt::SetScrollbar(UIWidgetBase* scrollbar) {
    // Null or a widget of another class detaches the current scrollbar.
    m_scrollbar = dynamic_cast<UIScrollbar*>(scrollbar);
    if (m_scrollbar == nullptr) return;
    m_scrollbar->minimum = 0.0f;
    m_scrollbar->maximum = static_cast<float>(EntryCount() - 1);
    m_scrollbar->step = 1.0f;
}

}  // namespace qel
