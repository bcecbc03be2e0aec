// The on/off and multiple-choice menu items: their layout, the value steps
// of the direction codes, the option texts, copies and ownership.
#include <gtest/gtest.h>

#include "ui/text/menu_items.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// The item holds a two-row inner menu whose selected row mirrors the value: row 0 while it is
// false, row 1 while it is true. The value and the selected row are checked together throughout,
// since a step must move both.
TEST(MenuBoolItemTest, EveryStepCodeInvertsTheValueForTheFirstTwoPlayers) {
    UIMenuBoolItem item;
    EXPECT_FALSE(item.Value().Value());
    EXPECT_EQ(item.InnerMenu()->IndexOfEntry(item.InnerMenu()->GetSelectedEntry()), 0);
    EXPECT_EQ(item.GetWidgetKey(item.InnerMenu()), 0);
    EXPECT_EQ(item.GetWidgetKey(item.Label()), 1);
    EXPECT_FALSE(item.InnerMenu()->Vertical().Value());
    EXPECT_EQ(item.Label()->Flags().Value(), kUIFlagAnchorLeft);
    bool expected = false;
    // The value flips on each pass: 3 gives true, 4 false, 7 true and 8 false. Code 7 is sent as
    // player 1 to show that the second player steps the item as well.
    for (int32_t code : {3, 4, 7, 8}) {
        item.OnButtonPressed(code, code == 7 ? 1 : 0);
        expected = !expected;
        EXPECT_EQ(item.Value().Value(), expected) << "code " << code;
        EXPECT_EQ(item.InnerMenu()->IndexOfEntry(item.InnerMenu()->GetSelectedEntry()), expected ? 1 : 0);
    }
    item.OnButtonPressed(5, 0);
    item.OnButtonPressed(3, 2);
    EXPECT_EQ(item.Value().Value(), expected) << "code 5 and player 2 change nothing";
}

TEST(MenuBoolItemTest, ACloneTakesTheValueAndTheTexts) {
    UIMenuBoolItem item;
    item.OnText()->SetText(12);
    item.SetValue(true);
    // Clone returns a base pointer, so the cast is needed to reach the item's own accessors. The
    // test owns the copy and deletes it below.
    auto* copy = static_cast<UIMenuBoolItem*>(item.Clone());
    EXPECT_TRUE(copy->Value().Value());
    EXPECT_EQ(copy->OnText()->GetTextValue(), 12);
    EXPECT_EQ(copy->InnerMenu()->IndexOfEntry(copy->InnerMenu()->GetSelectedEntry()), 1);
    copy->DestroyChildren();
    EXPECT_EQ(copy->WidgetCount(), 2) << "an item's children stay until the item goes";
    delete copy;
}

TEST(MenuEnumItemTest, StepsWrapOverTheOptionsAndNoChoiceStepsToTheFirst) {
    UIMenuEnumItem item;
    // The value -1 stands for no choice. Once options exist, a forward step from it lands on -1 +
    // 1 = 0.
    item.OnButtonPressed(4, 0);
    item.OnButtonPressed(8, 0);
    EXPECT_EQ(item.Value().Value(), -1) << "without options forward steps do nothing";
    item.AddOption(100);
    item.AddOption(101);
    item.AddOption(102);
    item.OnButtonPressed(4, 0);
    EXPECT_EQ(item.Value().Value(), 0) << "from no choice";
    struct Case {
        int32_t from, code, to;
    };
    // With three options, 3 and 7 step back and 4 and 8 step forward: 0 back wraps to 2, and 2
    // forward wraps to 0. SetValue runs before each step, so no case depends on the one before.
    const Case cases[] = {{0, 3, 2}, {2, 4, 0}, {1, 7, 0}, {1, 8, 2}, {2, 8, 0}};
    for (const Case& c : cases) {
        item.SetValue(c.from);
        item.OnButtonPressed(c.code, 1);
        EXPECT_EQ(item.Value().Value(), c.to) << c.from << " code " << c.code;
        EXPECT_EQ(item.InnerMenu()->IndexOfEntry(item.InnerMenu()->GetSelectedEntry()), c.to);
    }
    // The last case left the value at 0, so a step taken for player 2 would show as 1.
    item.OnButtonPressed(4, 2);
    EXPECT_EQ(item.Value().Value(), 0) << "player 2 is ignored";
}

TEST(MenuEnumItemTest, OptionTextsAreFoundByIndexAndId) {
    UIMenuEnumItem item;
    for (int32_t id : {100, 101, 102}) item.AddOption(id);
    EXPECT_EQ(item.InnerMenu()->EntryCount(), 3);
    EXPECT_EQ(item.GetOptionTextId(1), 101);
    EXPECT_EQ(item.GetOptionTextId(5), 0);
    EXPECT_EQ(item.GetOptionTextId(-1), 0);
    EXPECT_EQ(item.GetOptionText(3), nullptr);
    EXPECT_EQ(item.FindOptionByTextId(102), 2);
    EXPECT_EQ(item.FindOptionByTextId(999), -1);
    item.SetOptionTextId(2, 200);
    // Index 7 is past the last option, so this write must neither fail nor add one; the clone
    // below still counts three.
    item.SetOptionTextId(7, 300);
    EXPECT_EQ(item.FindOptionByTextId(200), 2);
    EXPECT_EQ(item.GetOptionText(0)->Alignment().Value(), 10);

    item.SetValue(2);
    auto* copy = static_cast<UIMenuEnumItem*>(item.Clone());
    EXPECT_EQ(copy->OptionCount(), 3);
    EXPECT_EQ(copy->GetOptionTextId(2), 200);
    EXPECT_EQ(copy->Value().Value(), -1) << "the value is not copied";
    // The clone has text objects of its own, so either item can be deleted without touching the
    // other's.
    EXPECT_NE(copy->GetOptionText(0), item.GetOptionText(0));
    delete copy;
}

TEST(MenuItemsTest, ItemsInAMenuAreRowsOfIt) {
    UI_SetScreenAspect(false);
    UIMenuWdgt menu;
    menu.VisibleRows().Set(2);
    auto* on = new UIMenuBoolItem();
    auto* choice = new UIMenuEnumItem();
    menu.AddEntry(on);
    menu.AddEntry(choice);
    menu.OnButton(6, 0);
    EXPECT_EQ(menu.GetSelectedEntry(), choice);
    menu.OnButton(8, 0);
    EXPECT_EQ(choice->Value().Value(), -1) << "no options";
    menu.SelectPrevious();
    menu.OnButton(8, 0);
    EXPECT_TRUE(on->Value().Value()) << "codes other than up and down reach the selected item";
    // The items go before the menu, and deleting an entry also takes it out of the menu, which
    // ends up empty.
    delete on;
    delete choice;
    EXPECT_EQ(menu.EntryCount(), 0);
}

}  // namespace
