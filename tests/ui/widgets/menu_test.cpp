// The menu widget and its entries: selection by buttons, index, pointer and
// wheel; scrolling with and without wrap-around; removal; keyed widgets; the
// selection bar; the scrollbar geometry a menu drives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "input/mouse_state.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"
#include "ui/widgets/ui_quad.h"
#include "ui/widgets/ui_scrollbar.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// Runs a menu inside a focused root widget and checks which entry is selected, where the window of
// rows starts and what gets drawn. Cells write the calls that reach them into g_log, and a quad
// sink copies submitted quads into g_quads, so a test empties the log just before the step it
// measures. The fixture keeps the entries in its own vector because deleting a menu leaves its
// entries alive. Most expectations follow from one sum: an entry's row is its index minus the
// scroll offset, taken modulo the entry count when wrapping. The last test needs no menu and
// checks the thumb arithmetic alone.
std::vector<std::string> g_log;

// A widget inside an entry that logs what reaches it.
class Cell : public UIWidgetBase {
public:
    explicit Cell(std::string name) : m_name(std::move(name)) { SetSize(1.0f, 1.0f, 0.0f); }
    void Draw() override { g_log.push_back(m_name + " draw"); }
    void Select() override {
        UIWidgetBase::Select();
        g_log.push_back(m_name + " select");
    }
    void Deselect() override {
        UIWidgetBase::Deselect();
        g_log.push_back(m_name + " deselect");
    }
    // The player number is dropped here, so a log line shows the button code alone.
    void OnButtonPressed(int32_t b, int32_t) override { g_log.push_back(m_name + " pressed " + std::to_string(b)); }
    UIWidgetBase* Clone() override {
        // The added apostrophe tells a clone's log lines from those of its model.
        auto* clone = new Cell(m_name + "'");
        CopyPropertiesTo(clone);
        return clone;
    }

private:
    std::string m_name;
};

// Holds its vertices by value, so a test can read them after the sink call has returned.
struct Quad {
    int32_t texture;
    std::vector<PrimitiveVertex> vertices;
    uint32_t flags;
};
std::vector<Quad> g_quads;
void TakeQuads(int32_t texture, const PrimitiveVertex* v, int32_t count, uint32_t flags) {
    // count is a number of quads with four vertices each, so a call with count 2 would store one
    // record of 8 vertices. The size of g_quads therefore counts sink calls.
    g_quads.push_back(Quad{texture, std::vector<PrimitiveVertex>(v, v + 4 * count), flags});
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_quads.clear();
        UI_SetScreenAspect(false);
        UI_SetQuadSink(TakeQuads);
        root = new UISuperWidget();
        menu = new UIMenuWdgt();
        menu->SetSize(1.0f, 1.0f, 0.0f);
        // Must come before AddChild: a child that becomes selectable only after it was added
        // cannot take the focus.
        menu->SetSelectable(true);
        root->AddChild(menu);
        // A root counts as selected when it is on top of the focus stack, and the menu is selected
        // only through it. The selection bar and the wheel tests depend on this.
        GetWidgetTree().focusStack.FindOrAdd(root);
        root->SetFocusedChild(menu);
    }
    void TearDown() override {
        // The stack is global and holds a pointer to root, so it is emptied before root is
        // deleted.
        GetWidgetTree().focusStack.Clear();
        // The menu goes before its entries; its destructor clears their menu pointers, so no entry
        // refers to a dead menu when it is deleted below.
        delete menu;
        for (UIMenuEntry* e : entries) {
            // The cells are freed through their entry, which has to happen while the entry still
            // exists.
            e->DestroyChildren();
            delete e;
        }
        delete root;
        // The sink and the mouse state are global and would otherwise carry over into the next
        // test.
        UI_SetQuadSink(nullptr);
        INPUT_ResetMouseState();
    }
    // `n` entries named "0", "1", ... each holding one cell.
    void Fill(int32_t n, int32_t rows) {
        menu->VisibleRows().Set(rows);
        for (int32_t i = 0; i < n; ++i) {
            auto* e = new UIMenuEntry();
            // Key -1 lets the entry choose the key itself.
            e->AddWidget(new Cell(std::to_string(i)), -1);
            entries.push_back(e);
            menu->AddEntry(e);
        }
        // Adding the first entry selects it and logs "0 select"; tests start after that line.
        g_log.clear();
    }
    int32_t Selected() const { return menu->IndexOfEntry(menu->GetSelectedEntry()); }
    static void PointerAt(float x, float y) {
        const MouseState& m = INPUT_GetMouseState();
        // The update takes movements, not positions, so the current cursor is subtracted from the
        // target. Coordinates from -1 to 1 become 0 to 1 first: y 0.1 gives 0.55.
        INPUT_UpdateMouseStateFrom((x + 1.0f) * 0.5f - m.cursorX, (y + 1.0f) * 0.5f - m.cursorY, 0, true);
    }
    // Returns the log and leaves it empty, so consecutive calls each see only what happened in
    // between.
    std::vector<std::string> Take() { return std::exchange(g_log, {}); }

    UISuperWidget* root = nullptr;
    UIMenuWdgt* menu = nullptr;
    std::vector<UIMenuEntry*> entries;
};

TEST_F(MenuTest, TheFirstEntryAddedIsSelectedAndLaterOnesDoNotMoveIt) {
    auto* a = new UIMenuEntry();
    a->AddWidget(new Cell("a"), -1);
    entries.push_back(a);
    menu->AddEntry(a);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a select"}));
    auto* b = new UIMenuEntry();
    b->AddWidget(new Cell("b"), -1);
    entries.push_back(b);
    menu->AddEntry(b);
    menu->AddEntry(b);
    EXPECT_EQ(menu->GetSelectedEntry(), a);
    EXPECT_EQ(menu->EntryCount(), 2) << "an entry already listed is not added twice";
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(a->Menu(), menu);
    EXPECT_EQ(b->Parent(), menu);
}

TEST_F(MenuTest, NextAndPreviousScrollTheWindowAndWrapAtTheEnds) {
    Fill(10, 3);
    menu->SelectIndex(2);
    // Index 2 is the last of the rows 0 to 2, so stepping to 3 moves the window by one, to 1 to 3.
    menu->SelectNext();
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(menu->GetScrollOffset(), 1);
    menu->SelectIndex(9);
    // The last of 10 entries sits in the last of 3 rows: 9 - 3 + 1 = 7.
    EXPECT_EQ(menu->GetScrollOffset(), 7);
    Take();
    // Stepping past the end goes round to the first entry, though this test never calls
    // SetWrapAround.
    menu->SelectNext();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(menu->GetScrollOffset(), 0) << "back at the top the window follows";
    EXPECT_EQ(Take(), (std::vector<std::string>{"9 deselect", "0 select"}));
    menu->SelectPrevious();
    EXPECT_EQ(Selected(), 9);
    EXPECT_EQ(menu->GetScrollOffset(), 7);
}

TEST_F(MenuTest, DisabledEntriesAreSkippedAndALoneEnabledEntryKeepsTheSelection) {
    Fill(4, 4);
    entries[1]->Disable();
    menu->SelectNext();
    EXPECT_EQ(Selected(), 2);
    menu->SelectPrevious();
    EXPECT_EQ(Selected(), 0);
    entries[2]->Disable();
    // Only entry 0 is enabled now, so a search in either direction comes back to where it began
    // and must not report a change.
    entries[3]->Disable();
    Take();
    menu->SelectNext();
    menu->SelectPrevious();
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Take().empty()) << "no deselect and select when nothing changes";
}

TEST_F(MenuTest, AHorizontalMenuShowsOnlyTheSelectedEntryAndStepsWithLeftAndRight) {
    Fill(3, 3);
    menu->SetVertical(false);
    // Three rows were asked for, but a horizontal menu has one visible row whatever the setting.
    EXPECT_EQ(menu->VisibleRowCount(), 1);
    menu->SelectIndex(1);
    EXPECT_EQ(menu->GetEntryRow(entries[1]), 0.0f);
    // The offset is 1 after selecting index 1, so entry 2 has row 2 - 1 = 1, just outside the
    // single visible row.
    EXPECT_EQ(menu->GetEntryRow(entries[2]), 1.0f);
    Take();
    menu->DrawLayer0();
    EXPECT_EQ(Take(), (std::vector<std::string>{"1 draw"}));
    // The steps build on each other from index 1. Codes 8 and 101 go forward and 7 and 100 go
    // back, while 5 and 6 move nothing in a horizontal menu.
    const std::pair<int32_t, int32_t> moves[] = {{8, 2}, {7, 1}, {101, 2}, {100, 1}, {5, 1}, {6, 1}};
    for (auto [code, expected] : moves) {
        menu->OnButton(code, 0);
        EXPECT_EQ(Selected(), expected) << "code " << code;
    }
    Take();
    // Code 8 would step to index 2 if player 2 were accepted.
    menu->OnButton(8, 2);
    EXPECT_EQ(Selected(), 1) << "players above 1 are ignored";
    menu->OnButton(14, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"1 pressed 14"})) << "other codes go to the selected entry";
}

TEST_F(MenuTest, WrapAroundTakesRowsModuloTheEntryCount) {
    Fill(5, 3);
    menu->SetWrapAround(true);
    // With offset 4 and 5 entries the row is (index - 4) modulo 5: entry 4 gets row 0, entry 0 row
    // 1, entry 1 row 2. Entries 2 and 3 get rows 3 and 4, beyond the 3 visible ones.
    menu->SetScrollOffset(4.0f);
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < 5; ++i)
        if (menu->IsEntryVisible(entries[i])) shown.push_back(i);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(menu->GetEntryRow(entries[4]), 0.0f);
    EXPECT_EQ(menu->GetEntryRow(entries[0]), 1.0f);
    EXPECT_EQ(menu->GetEntryRow(entries[1]), 2.0f);
}

TEST_F(MenuTest, SelectingAnEntryOutsideTheWindowScrollsItToTheNearEdge) {
    Fill(10, 3);
    menu->SelectEntry(entries[6], false);
    // 6 - 3 + 1 = 4, the smallest scroll that brings entry 6 into view.
    EXPECT_EQ(menu->GetScrollOffset(), 4) << "below the window: the last row";
    menu->SelectEntry(entries[2], false);
    EXPECT_EQ(menu->GetScrollOffset(), 2) << "above the window: the first row";
    menu->SelectEntry(entries[3], false);
    EXPECT_EQ(menu->GetScrollOffset(), 2) << "inside the window nothing scrolls";
}

TEST_F(MenuTest, TheWheelScrollsASelectedMenuUnderThePointerWithinItsRange) {
    Fill(10, 4);
    auto* bar = new UIScrollbar();
    menu->SetScrollbar(bar);
    PointerAt(0.0f, 0.1f);
    menu->OnMouseWheel(5);
    EXPECT_EQ(menu->GetScrollOffset(), 5);
    // 5 + 5 would be 10, but 10 entries in 4 rows allow at most 10 - 4 = 6.
    menu->OnMouseWheel(5);
    EXPECT_EQ(menu->GetScrollOffset(), 6);
    // The menu writes its clamped offset into the bar, not the raw wheel amount.
    EXPECT_EQ(bar->position, 6.0f);
    EXPECT_TRUE(menu->IsEntryVisible(menu->GetSelectedEntry())) << "the entry under the pointer is selected";
    menu->OnMouseWheel(-100);
    EXPECT_EQ(menu->GetScrollOffset(), 0);
    // Releasing the focus deselects the menu while the pointer stays over it, which leaves
    // selection as the only difference.
    root->ReleaseFocus(menu);
    menu->OnMouseWheel(5);
    EXPECT_EQ(menu->GetScrollOffset(), 0) << "a menu that is not selected ignores the wheel";
    // The test owns the bar, so the menu has to let go of it before it is deleted.
    menu->SetScrollbar(nullptr);
    delete bar;
}

TEST_F(MenuTest, RemovingEntriesMovesTheSelectionOrLeavesNone) {
    Fill(3, 3);
    menu->SelectIndex(2);
    menu->RemoveEntry(entries[2]);
    EXPECT_EQ(menu->GetSelectedEntry(), entries[1]) << "the selected last entry hands over to the one before";
    EXPECT_EQ(entries[2]->Menu(), nullptr);
    menu->SelectIndex(0);
    menu->RemoveEntry(entries[0]);
    // When a later entry exists, it takes over the selection from the removed one.
    EXPECT_EQ(menu->GetSelectedEntry(), entries[1]);
    menu->RemoveEntry(entries[1]);
    EXPECT_EQ(menu->GetSelectedEntry(), nullptr);
    EXPECT_TRUE(menu->Entries().IsEmpty());
    // An empty menu has nothing to step to or index; both calls must return and leave no
    // selection.
    menu->SelectNext();
    menu->SelectIndex(0);
    EXPECT_EQ(menu->GetSelectedEntry(), nullptr);
}

TEST_F(MenuTest, SelectIndexTakesANegativeIndexAsOutOfRange) {
    Fill(4, 2);
    menu->SelectIndex(-1);
    // -1 ends up on the last entry, index 3, and with 2 rows the offset becomes 3 - 2 + 1 = 2.
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(menu->GetScrollOffset(), 2);
    menu->SelectIndex(0);
    EXPECT_EQ(menu->GetScrollOffset(), 0);
}

TEST_F(MenuTest, InsertAndReplaceKeepTheSelection) {
    Fill(2, 3);
    auto* first = new UIMenuEntry();
    auto* last = new UIMenuEntry();
    auto* middle = new UIMenuEntry();
    // Registered before insertion so that teardown frees them even though Fill did not create
    // them.
    entries.insert(entries.end(), {first, last, middle});
    menu->InsertEntry(first, -1);
    menu->InsertEntry(last, 50);
    // The index names the entry to insert after: -1 puts an entry in front and 50 runs past the
    // end and appends. With first, 0, 1, last in the list, index 1 is entry 0, so middle lands at
    // index 2.
    menu->InsertEntry(middle, 1);
    EXPECT_EQ(menu->IndexOfEntry(first), 0);
    EXPECT_EQ(menu->IndexOfEntry(middle), 2);
    EXPECT_EQ(menu->IndexOfEntry(last), 4);
    EXPECT_EQ(menu->GetSelectedEntry(), entries[0]);
    auto* replacement = new UIMenuEntry();
    entries.push_back(replacement);
    // The replacement takes over both the index and the selection, and the old entry is detached
    // but not deleted.
    menu->ReplaceEntry(replacement, entries[0]);
    EXPECT_EQ(menu->GetSelectedEntry(), replacement);
    EXPECT_EQ(menu->IndexOfEntry(replacement), 1);
    EXPECT_EQ(entries[0]->Menu(), nullptr);
    // Five entries are listed, so 5 is the first index past the end.
    EXPECT_EQ(menu->GetEntry(5), nullptr);
    EXPECT_EQ(menu->GetEntry(-1), nullptr);
}

TEST_F(MenuTest, TheSelectionBarIsOneTexturedQuadBehindTheSelectedRowOfASelectedMenu) {
    Fill(4, 4);
    menu->DrawLayer0();
    EXPECT_TRUE(g_quads.empty()) << "no bar while the texture id is 0";
    menu->SelectionBarTexture().Set(77);
    menu->SetSelectedColor(1.0f, 0.5f, 0.0f, 0.5f);
    menu->SelectIndex(1);
    Take();
    menu->DrawLayer0();
    ASSERT_EQ(g_quads.size(), 1u);
    const Quad& q = g_quads[0];
    EXPECT_EQ(q.texture, 77);
    EXPECT_EQ(q.flags, 0x10044u);
    // The colour packs alpha, red, green and blue from the top byte down. 0.5 times 255 is 127.5
    // and is cut to 127, not rounded up.
    EXPECT_EQ(q.vertices[0].color, (127u << 24) | (255u << 16) | (127u << 8));
    // Texture coordinates as u, v pairs going round the quad, which makes vertices 0 and 2
    // opposite corners.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.vertices[i].u, uv[2 * i]);
        EXPECT_EQ(q.vertices[i].v, uv[2 * i + 1]);
    }
    UIRect r;
    menu->ComputeScreenRect(r, false);
    const float h = (r.max.y - r.min.y) / 4.0f;
    EXPECT_FLOAT_EQ(q.vertices[2].y - q.vertices[0].y, h);
    // Row 1 has its centre one and a half row heights below the menu's top. The sign flips because
    // quad vertices count y the other way from the rectangle computed here.
    EXPECT_FLOAT_EQ((q.vertices[0].y + q.vertices[2].y) * 0.5f, -(r.min.y + 1.5f * h));
    // The bar does not replace any drawing; all four entries still draw in row order.
    EXPECT_EQ(Take(), (std::vector<std::string>{"0 draw", "1 draw", "2 draw", "3 draw"}));
    g_quads.clear();
    root->ReleaseFocus(menu);
    menu->DrawLayer0();
    EXPECT_TRUE(g_quads.empty()) << "no bar while the menu is not selected";
}

TEST_F(MenuTest, FewerThanOneVisibleRowCountsAsOneSoWrappingSelectionEnds) {
    // Zero rows would make the row height a division by zero, which is what the finiteness check
    // below guards against.
    Fill(4, 0);
    menu->SetWrapAround(true);
    EXPECT_EQ(menu->VisibleRowCount(), 1);
    for (int i = 0; i < 3; ++i) menu->SelectNext();
    EXPECT_EQ(Selected(), 3);
    // With one row the window moves with each step, so the selected entry is in row 0.
    EXPECT_EQ(menu->GetEntryRow(entries[3]), 0.0f);
    UIRect rect;
    entries[3]->ComputeScreenRect(rect, false);
    EXPECT_TRUE(std::isfinite(rect.min.y) && std::isfinite(rect.max.y));
    menu->SelectNext();
    EXPECT_EQ(Selected(), 0);
}

// Scripts can put the first row anywhere; the selection walks still end.
TEST_F(MenuTest, AScrollOffsetFarOutOfRangeStillReadsAsARowAndTheSelectionMoves) {
    Fill(3, 2);
    for (bool wrap : {true, false}) {
        menu->SetWrapAround(wrap);
        // The values cover not-a-number, both directions far beyond 32 bits, and 2147483647, which
        // as a float rounds up to 2147483648, one more than an int32_t can hold.
        for (float scroll : {std::nanf(""), 1e30f, -1e30f, 2147483647.0f}) {
            menu->SetScrollOffset(scroll);
            const int32_t offset = menu->GetScrollOffset();
            // Not-a-number may read as 0 and the huge values as the nearest limit; converting them
            // with a plain cast would be undefined.
            EXPECT_TRUE(offset == 0 || offset == INT32_MAX || offset == INT32_MIN) << scroll;
            if (wrap) {
                const float row = menu->GetEntryRow(entries[1]);
                // Three entries, so a wrapped row has to lie in 0 to 2 even when the offset is at
                // a limit.
                EXPECT_TRUE(row >= 0.0f && row < 3.0f) << scroll;
            }
            UIRect rect;
            entries[1]->ComputeScreenRect(rect, false);
            // No result is checked here: the point is that both walks return instead of searching
            // for a visible row for ever.
            menu->SelectNext();
            menu->SelectPrevious();
        }
    }
    menu->SetFirstVisibleRow(INT32_MAX);
    menu->SetWrapAround(false);
    menu->SelectIndex(0);
    menu->SelectNext();
    EXPECT_EQ(Selected(), 1);
    // Selecting index 0 pulls the window back from INT32_MAX to 0, and index 1 is already inside
    // its two rows.
    EXPECT_EQ(menu->GetScrollOffset(), 0);
}

TEST_F(MenuTest, EntriesLayTheirWidgetsInTheirRowAndPassSelectionOn) {
    Fill(2, 2);
    UIRect m, first, second;
    menu->ComputeScreenRect(m, false);
    entries[0]->ComputeScreenRect(first, false);
    entries[1]->ComputeScreenRect(second, false);
    const float h = (m.max.y - m.min.y) / 2.0f;
    EXPECT_FLOAT_EQ(first.min.y, m.min.y);
    EXPECT_FLOAT_EQ(second.min.y, m.min.y + h);
    EXPECT_FLOAT_EQ(second.max.x - second.min.x, m.max.x - m.min.x);
    UIRect flipped;
    entries[1]->ComputeScreenRect(flipped, true);
    EXPECT_FLOAT_EQ(flipped.min.y, second.min.y) << "an entry's row is not flipped";

    auto* extra = new Cell("x");
    entries[0]->AddWidget(extra, -1);
    // The entry's first cell was also added with -1, and this second widget gets key 1.
    EXPECT_EQ(entries[0]->GetWidgetKey(extra), 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"x select"})) << "a widget joining the selected entry is selected";
    auto* keyed = new Cell("k");
    entries[1]->AddWidget(keyed, 7);
    // Adding the same widget again is ignored, so it keeps key 7 and does not take 9.
    entries[1]->AddWidget(keyed, 9);
    EXPECT_EQ(entries[1]->GetWidgetKey(keyed), 7);
    EXPECT_EQ(entries[1]->FindWidgetByKey(7), keyed);
    EXPECT_EQ(entries[1]->GetWidgetKey(nullptr), -1);
    EXPECT_TRUE(entries[0]->IsSelected());
    EXPECT_FALSE(entries[1]->IsSelected());
    // The request goes up from the entry to its menu, which makes the change.
    entries[1]->RequestSelection();
    EXPECT_EQ(menu->GetSelectedEntry(), entries[1]);
}

TEST_F(MenuTest, KeyedWidgetsAreClonesTheMenuOwns) {
    // Lives on the stack, which works because the menu stores and later deletes a clone and never
    // this object.
    Cell model("m");
    UIWidgetBase* clone = menu->AddClonedWidget(&model, 4);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(menu->FindWidgetByKey(4), clone);
    EXPECT_EQ(menu->GetWidgetKey(clone), 4);
    // The model was never added, so looking it up gives the no-key value although its clone is
    // listed.
    EXPECT_EQ(menu->GetWidgetKey(&model), kUINoWidgetKey);
    EXPECT_TRUE(menu->HasWidgetForKey(4));
    EXPECT_FALSE(menu->HasWidgetForKey(5));
    EXPECT_TRUE(menu->IsKeyedWidget(clone));
    EXPECT_EQ(menu->GetKeyedWidgetCount(), 1);
    menu->DestroyKeyedWidget(4);
    EXPECT_EQ(menu->GetKeyedWidgetCount(), 0);
    menu->AddClonedWidget(&model, 1);
    // The destructor deletes what is left (checked by the leak sanitizer).
}

TEST_F(MenuTest, AClonedMenuCopiesItsSettingsAndEntries) {
    Fill(3, 2);
    menu->SetWrapAround(true);
    menu->SelectionBarTexture().Set(5);
    // Picks an entry other than the first, so that the clone's selection of index 0 shows that the
    // selection is not copied.
    menu->SelectIndex(2);
    auto* copy = static_cast<UIMenuWdgt*>(menu->Clone());
    EXPECT_EQ(copy->EntryCount(), 3);
    EXPECT_EQ(copy->VisibleRows().Value(), 2);
    EXPECT_TRUE(copy->WrapAround());
    EXPECT_EQ(copy->SelectionBarTexture().Value(), 5);
    EXPECT_EQ(copy->IndexOfEntry(copy->GetSelectedEntry()), 0) << "the clone selects its first entry";
    // Collected before the delete: the copied entries outlive the copied menu, and afterwards
    // nothing else would lead to them.
    std::vector<UIMenuEntry*> copied;
    for (UIMenuEntry* e : copy->Entries()) copied.push_back(e);
    delete copy;
    for (UIMenuEntry* e : copied) {
        EXPECT_EQ(e->Menu(), nullptr) << "a deleted menu leaves no entry pointing at it";
        e->DestroyChildren();
        delete e;
    }
}

TEST_F(MenuTest, ADeletedEntryLeavesItsMenu) {
    Fill(2, 2);
    UIMenuEntry* gone = entries[0];
    // Taken out of the vector so that teardown does not delete it a second time. entries[0] is
    // then the former second entry.
    entries.erase(entries.begin());
    gone->DestroyChildren();
    delete gone;
    EXPECT_EQ(menu->EntryCount(), 1);
    // Unlike RemoveEntry, deleting the selected entry hands the selection to no neighbour; the
    // next step then starts at the first entry.
    EXPECT_EQ(menu->GetSelectedEntry(), nullptr);
    menu->SelectNext();
    EXPECT_EQ(menu->GetSelectedEntry(), entries[0]);
}

// ---- Scrollbar geometry ----

TEST(ScrollbarTest, TheThumbIsTwoStepsOfTheTrackBetweenTheEnds) {
    UIScrollbar bar;
    bar.minimum = 0.0f;
    bar.maximum = 9.0f;
    bar.step = 1.0f;
    bar.position = 0.0f;
    float y0 = 0.0f, y1 = 0.0f;
    // The track runs from 0.1 to 0.9, 0.8 long, and is divided by the range plus two steps: 9 + 2
    // = 11. The thumb covers two of these parts, 1.6 / 11, or about 0.145.
    bar.ThumbSpan(0.0f, 1.0f, false, &y0, &y1);
    EXPECT_FLOAT_EQ(y0, 0.1f);
    EXPECT_FLOAT_EQ(y1 - y0, 1.6f / 11.0f);
    bar.position = 9.0f;
    bar.ThumbSpan(0.0f, 1.0f, false, &y0, &y1);
    // The thumb starts at 0.1 + 0.8 * 9 / 11, about 0.755, and its length of 0.145 brings the end
    // to 0.9.
    EXPECT_FLOAT_EQ(y1, 0.9f) << "at the last position the thumb meets the far end";
    bar.ThumbSpan(0.0f, 1.0f, true, &y0, &y1);
    EXPECT_NEAR(y0, 0.1f, 1e-6f) << "drawn from the other edge";
    bar.maximum = 0.0f;
    // position is still 9, beyond the emptied range, and the thumb must stay on the track all the
    // same.
    bar.ThumbSpan(0.0f, 1.0f, false, &y0, &y1);
    EXPECT_FLOAT_EQ(y0, 0.1f);
    EXPECT_FLOAT_EQ(y1, 0.9f) << "an empty range fills the whole track";
}

}  // namespace
