// The list values of the scripts: the menu's entries, selection and keyed
// widgets through its natives, its initial entries resolved from member
// paths (and records whose paths leave the script image), the on/off and
// choice items, widget references and the two styles.
#include "ui/screens/ui_menu_natives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/script_type.h"
#include "ui/text/menu_items.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"

namespace {

using namespace qel;
using K = UIMenuValueKind;

// The eight bytes of a script value: the widget's arena offset, then a byte that is 1 when the
// widget belongs to another value. A borrowed widget survives the destruction of the handle.
struct Handle {
    uint32_t widget = 0;
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};

// The widgets the test resolver names: symbol n is g_named[n - 1].
std::vector<UIWidgetBase*> g_named;
// Stands in for the script's member lookup. Symbols count from 1, so with one widget named, symbol
// 1 finds it while 0 and 7 give null, as does a path of any length but one.
UIWidgetBase* Resolve(ScriptObject*, uint32_t count, const uint16_t* symbols) {
    if (count != 1 || symbols[0] == 0 || symbols[0] > g_named.size()) return nullptr;
    return g_named[symbols[0] - 1];
}

class MenuNatives : public ::testing::Test {
protected:
    void SetUp() override {
        // The list holds bare pointers to widgets of the previous test, which are gone by now.
        g_named.clear();
        m_resolver = UIWidgetNatives_SetPathResolver(&Resolve);
    }
    void TearDown() override {
        // Values are destructed in the order they were made, while their blocks still exist. An
        // item made before the widgets it holds therefore goes first, which is why some tests
        // detach those widgets at their end.
        for (auto& [kind, v] : m_values) Type(kind).DestructValue(v);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
        UIWidgetNatives_SetPathResolver(m_resolver);
    }
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    static NtUIMenuFamilyScriptType& Type(K kind) {
        static std::vector<std::unique_ptr<NtUIMenuFamilyScriptType>> types;
        // Builds one type per kind up to SpecialItemStyle. This relies on that being the last kind
        // and on the values running from 0 without gaps, since the kind is the index below.
        if (types.empty())
            for (uint32_t k = 0; k <= static_cast<uint32_t>(K::SpecialItemStyle); ++k)
                types.push_back(std::make_unique<NtUIMenuFamilyScriptType>(
                    NativeTypeRow{"game/script/ui/ui", "uimenu", "NtUIMenu", 8, 4, 1, false}, static_cast<K>(k)));
        return *types[static_cast<uint32_t>(kind)];
    }
    Handle* Value(K kind, const void* record = nullptr) {
        auto* v = static_cast<Handle*>(Block(8));
        Type(kind).ConstructValue(v, record);
        m_values.emplace_back(kind, v);
        return v;
    }
    // A row that is not in the table records a test failure and yields 0, which no longer
    // identifies the wanted native.
    static uint32_t Native(K kind, uint32_t row) {
        for (const auto& [r, index] : UIMenuFamilyNatives(kind))
            if (r == row) return index;
        ADD_FAILURE() << "no native at " << row;
        return 0;
    }
    uint8_t* Call(K kind, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        auto* result = static_cast<uint8_t*>(Block(16));
        // A native that gives no answer leaves 0xEE behind, which the reference test checks for
        // directly.
        std::memset(result, 0xEE, 16);
        GetNativeFunction(Native(kind, row))
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return result;
    }
    int32_t Int(K kind, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        int32_t i;
        std::memcpy(&i, Call(kind, row, self, std::move(args)), 4);
        return i;
    }
    // A value argument: the pointer to a word naming the widget.
    uint32_t Arg(const Handle* h) { return ArenaOffsetOf(h); }
    // A widget argument takes two steps: the word passed is the offset of another word, which
    // holds the widget's offset. Arg needs no extra word because a handle already begins with one.
    uint32_t Ref(UIWidgetBase* w) {
        auto* r = static_cast<uint32_t*>(Block(4));
        *r = ArenaOffsetOf(w);
        return ArenaOffsetOf(r);
    }
    template <class T>
    static T* Widget(const Handle* h) {
        return dynamic_cast<T*>(static_cast<UIWidgetBase*>(ArenaPointer(h->widget)));
    }

    std::vector<std::pair<K, Handle*>> m_values;
    std::vector<void*> m_blocks;
    UIMemberPathResolver m_resolver = nullptr;
};

// Menu rows.
constexpr uint32_t kGetWidgetKey = 23, kReplaceEntry = 22, kAppend = 25, kSelected = 29, kCount = 31, kNext = 36,
                   kScroll = 41, kTexture = 53, kRows = 55, kMultiRow = 57, kWrap = 12, kInsert = 21, kGetEntry = 18;

TEST_F(MenuNatives, TheTablesHoldTheirRows) {
    const struct {
        K kind;
        size_t rows;
    } tables[] = {{K::Menu, 72}, {K::Item, 15}, {K::BoolItem, 22}, {K::EnumItem, 24}, {K::WidgetRef, 2},
                  {K::WidgetStyle, 1}, {K::SpecialItemStyle, 2}};
    for (const auto& t : tables) {
        const auto& rows = UIMenuFamilyNatives(t.kind);
        ASSERT_EQ(rows.size(), t.rows);
        // Row numbers must run from 0 without gaps or changes of order, because the tests here
        // address natives by bare row number.
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].first, i);
    }
    // One GetWidgetRef and one marker pair across the tables.
    EXPECT_EQ(Native(K::Menu, 51), Native(K::Item, 14));
    EXPECT_EQ(Native(K::BoolItem, 9), Native(K::EnumItem, 9));
    // Equal indices mean that the tables share one registered function instead of registering a
    // copy for each kind.
    EXPECT_EQ(Native(K::Item, 7), Native(K::BoolItem, 2));
}

TEST_F(MenuNatives, AFreshMenuAnswersItsStartValues) {
    Handle* m = Value(K::Menu);
    EXPECT_EQ(Int(K::Menu, kCount, m), 0);
    EXPECT_EQ(Call(K::Menu, kMultiRow, m)[0], 1);
    EXPECT_EQ(Int(K::Menu, kRows, m), 1);
    EXPECT_EQ(Int(K::Menu, kTexture, m), 0);
    EXPECT_EQ(Call(K::Menu, kWrap, m)[0], 0);
    EXPECT_EQ(Int(K::Menu, kScroll, m), 0);
    const uint8_t* selected = Call(K::Menu, kSelected, m);
    EXPECT_EQ(Handle{}.widget, *reinterpret_cast<const uint32_t*>(selected));
    // Byte 4 of the result is the external mark of the returned handle: a selected entry is handed
    // out as borrowed, even when there is none and the widget is 0.
    EXPECT_EQ(selected[4], 1);
    // A menu answers INT_MIN for a widget without a key, unlike an item, which answers -1.
    EXPECT_EQ(Int(K::Menu, kGetWidgetKey, m, {Ref(Widget<UIMenuWdgt>(m))}), INT_MIN) << "no keyed widget";
}

TEST_F(MenuNatives, ACopyRefersToTheSourcesMenuAndDropsTheOneItOwned) {
    Handle* a = Value(K::Menu);
    Handle* b = Value(K::Menu);
    // Both values need a menu of their own first. Without one in b, the copy would have nothing to
    // drop and that path would go untested.
    Call(K::Menu, 50, a);  // EnsureWidget
    EXPECT_EQ(Call(K::Menu, 50, b)[0], 1);
    Type(K::Menu).CopyValue(b, a);  // b's own menu goes (a leak otherwise)
    EXPECT_EQ(b->widget, a->widget);
    EXPECT_EQ(b->external, 1);
    // b is marked external by now, so destructing it must leave the shared menu alone.
    Type(K::Menu).DestructValue(b);
    EXPECT_NE(Widget<UIMenuWdgt>(a), nullptr) << "the source keeps its menu";
}

TEST_F(MenuNatives, EntriesAreAppendedOnceAndTheFirstIsSelected) {
    Handle* m = Value(K::Menu);
    Handle* a = Value(K::Item);
    Handle* b = Value(K::Item);
    Handle* c = Value(K::Item);
    Call(K::Item, 9, a);  // Enable: makes the entries
    Call(K::Item, 9, b);
    Call(K::Item, 9, c);
    Call(K::Menu, kAppend, m, {Arg(a)});
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(Call(K::Menu, kSelected, m)), a->widget);
    // Neither a second append of the same entry nor a null argument adds anything, so the count
    // stays 1.
    Call(K::Menu, kAppend, m, {Arg(a)});
    Call(K::Menu, kAppend, m, {0});
    EXPECT_EQ(Int(K::Menu, kCount, m), 1);
    Call(K::Menu, kAppend, m, {Arg(b)});
    Call(K::Menu, kInsert, m, {Arg(c), static_cast<uint32_t>(-5)});
    EXPECT_EQ(Int(K::Menu, kCount, m), 3) << "a negative index stays inside the list";
    // An index past the end answers a zero widget instead of the nearest entry.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(Call(K::Menu, kGetEntry, m, {99})), 0u);
    // ReplaceEntry with a missing argument changes nothing.
    Call(K::Menu, kReplaceEntry, m, {0, Arg(a)});
    Call(K::Menu, kReplaceEntry, m, {Arg(c), 0});
    EXPECT_EQ(Int(K::Menu, kCount, m), 3);
    // SelectNext skips disabled entries and stays when all others are.
    UIMenuWdgt* menu = Widget<UIMenuWdgt>(m);
    // Starts from b, with the other two entries disabled next. Once c is enabled again it is the
    // one other entry that can be chosen, so the step must land there.
    menu->SelectEntry(Widget<UIMenuEntry>(b), false);
    Call(K::Item, 10, a);  // Disable
    Call(K::Item, 10, c);
    Call(K::Menu, kNext, m);
    EXPECT_EQ(menu->GetSelectedEntry(), Widget<UIMenuEntry>(b));
    Call(K::Item, 9, c);
    Call(K::Menu, kNext, m);
    EXPECT_EQ(menu->GetSelectedEntry(), Widget<UIMenuEntry>(c));
}

// A menu record with initial entries: paths of one symbol each.
std::vector<uint8_t> MenuRecord(const std::vector<uint16_t>& symbols) {
    // The fixed part takes 0x7c bytes and each path 12 more, so two symbols make 124 + 24 = 148
    // bytes. The word at 0x6c stays zero here, because the offset of the first path is known only
    // after the caller has copied the bytes to their final block.
    std::vector<uint8_t> r(0x7c + 12 * symbols.size(), 0);
    const uint32_t count = static_cast<uint32_t>(symbols.size());
    std::memcpy(r.data() + 0x68, &count, 4);
    r[0x58] = 1;  // selectable
    r[0x60] = 1;  // multi-row
    const uint32_t rows = 3;
    std::memcpy(r.data() + 0x5c, &rows, 4);
    uint8_t* path = r.data() + 0x7c;
    for (uint16_t s : symbols) {
        const uint32_t one = 1;
        std::memcpy(path, &one, 4);
        std::memcpy(path + 8, &s, 2);
        // The stride follows the symbol count: one symbol gives 13, rounded down to 12, and three
        // would give 17, rounded down to 16. A longer path would thus need a different step here.
        path += 12;  // (1 * 2 + 11) rounded down to 4
    }
    return r;
}

TEST_F(MenuNatives, InitialEntriesResolveFromTheirPathsAndUnknownOnesAreSkipped) {
    Handle* item = Value(K::Item);
    Call(K::Item, 9, item);
    g_named = {Widget<UIWidgetBase>(item)};
    // Symbol 1 finds the item, while 7 lies past the single named widget and resolves to null, so
    // one of the two entries is appended.
    const std::vector<uint8_t> bytes = MenuRecord({1, 7});
    auto* record = static_cast<uint8_t*>(Block(bytes.size()));
    std::memcpy(record, bytes.data(), bytes.size());
    const uint32_t first = ArenaOffsetOf(record + 0x7c);
    // Links the record to its paths. This must follow the copy, since the offset refers to the
    // block and not to the vector.
    std::memcpy(record + 0x6c, &first, 4);
    Handle* m = Value(K::Menu, record);
    EXPECT_EQ(Int(K::Menu, kRows, m), 3);
    Type(K::Menu).StartMember(m, nullptr, nullptr);
    EXPECT_EQ(Int(K::Menu, kCount, m), 1);
}

TEST_F(MenuNatives, InitialEntriesThatRunPastTheScriptImageAppendNothing) {
    Handle* item = Value(K::Item);
    Call(K::Item, 9, item);
    g_named = {Widget<UIWidgetBase>(item)};
    // Both paths name the same item, and a menu takes an entry once, so even the valid case below
    // appends 1 and not 2.
    const std::vector<uint8_t> bytes = MenuRecord({1, 1});
    // The record starts at 0x20 and its last path ends exactly at the end of the image, so
    // anything longer runs out of it.
    const uint32_t imageBytes = static_cast<uint32_t>(bytes.size()) + 0x20;
    // Allocated directly and not through Block, so it is not in m_blocks and TearDown does not
    // free it.
    auto* image = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(imageBytes, kMemTagMisc));
    std::memset(image, 0, imageBytes);
    auto* type = new ScriptType(image, imageBytes);
    uint8_t* record = image + 0x20;
    std::memcpy(record, bytes.data(), bytes.size());
    const uint32_t first = ArenaOffsetOf(record + 0x7c);
    std::memcpy(record + 0x6c, &first, 4);
    const struct {
        uint32_t entries, lastSymbols;
        int32_t appended;
    } cases[] = {{2, 1, 1}, {3, 1, 0}, {2, 400, 0}};
    for (const auto& c : cases) {
        std::memcpy(record + 0x68, &c.entries, 4);
        // This is the symbol count of the second path. It is rewritten on each pass, so no case
        // inherits the length of the one before.
        std::memcpy(record + 0x7c + 12, &c.lastSymbols, 4);
        Handle* m = Value(K::Menu, record);
        Type(K::Menu).StartMember(m, nullptr, nullptr);
        EXPECT_EQ(Int(K::Menu, kCount, m), c.appended) << c.entries << " " << c.lastSymbols;
    }
    // The values were built while the type and its image existed, so they are destructed before
    // the type is deleted. Clearing the list keeps TearDown from destructing them again
    // afterwards; their handles are still freed with the blocks.
    for (auto& [kind, v] : m_values) Type(kind).DestructValue(v);
    m_values.clear();
    delete type;
}

TEST_F(MenuNatives, OnOffAndChoiceItemsStepTheirValues) {
    Handle* onOff = Value(K::BoolItem);
    EXPECT_EQ(Call(K::BoolItem, 20, onOff)[0], 0);
    Call(K::BoolItem, 21, onOff, {1});
    auto* item = Widget<UIMenuBoolItem>(onOff);
    // The item shows its value as the selection of an inner menu, where index 1 is the on row.
    EXPECT_EQ(item->InnerMenu()->IndexOfEntry(item->InnerMenu()->GetSelectedEntry()), 1) << "the on row";

    Handle* choice = Value(K::EnumItem);
    EXPECT_EQ(Int(K::EnumItem, 22, choice), -1);
    auto* options = Widget<UIMenuEnumItem>(choice);
    options->OnButtonPressed(3, 0);
    EXPECT_EQ(Int(K::EnumItem, 22, choice), -1) << "no option to step back to";
    // Adding options selects none of them, so the first step forward below lands on 0. The id 5 is
    // used twice on purpose, to test the lookup by id.
    for (uint32_t id : {5u, 6u, 5u}) Call(K::EnumItem, 15, choice, {id});
    std::vector<int32_t> steps;
    for (int i = 0; i < 4; ++i) {
        // Button 4 steps forward and button 3 back, and both wrap: after option 2 comes 0, and one
        // step back from 0 gives 2.
        options->OnButtonPressed(4, 0);
        steps.push_back(Int(K::EnumItem, 22, choice));
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 1, 2, 0}));
    options->OnButtonPressed(3, 0);
    EXPECT_EQ(Int(K::EnumItem, 22, choice), 2);
    EXPECT_EQ(Int(K::EnumItem, 20, choice, {5}), 0) << "the first option showing the id";
    EXPECT_EQ(Int(K::EnumItem, 20, choice, {9}), -1);
    EXPECT_EQ(Int(K::EnumItem, 19, choice, {3}), 0) << "past the options";
    // Setting a text id at index -1 must be ignored, so searching for 9 still finds nothing.
    Call(K::EnumItem, 14, choice, {static_cast<uint32_t>(-1), 9});
    EXPECT_EQ(Int(K::EnumItem, 20, choice, {9}), -1);
}

TEST_F(MenuNatives, APlainItemKeysItsWidgets) {
    Handle* item = Value(K::Item);
    Handle* other = Value(K::BoolItem);
    // Makes the widget of the second value, which Value alone does not do without a record.
    Call(K::BoolItem, 4, other);
    UIWidgetBase* w = Widget<UIWidgetBase>(other);
    EXPECT_EQ(Int(K::Item, 6, item, {Ref(w)}), -1) << "not in the entry";
    Call(K::Item, 3, item, {Ref(w), 7});
    EXPECT_EQ(Int(K::Item, 6, item, {Ref(w)}), 7);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(Call(K::Item, 5, item, {7})), ArenaOffsetOf(w));
    // Called without arguments, it takes the keyed widget out again, so the lookup returns to -1.
    Call(K::Item, 4, item);
    EXPECT_EQ(Int(K::Item, 6, item, {Ref(w)}), -1);
    // The widget belongs to the other value, and TearDown destructs the item first. Detaching it
    // keeps the item's end from involving a widget it does not own.
    w->SetParent(nullptr);
}

TEST_F(MenuNatives, ReferencesAndStylesCopyOnlyWhatTheyHold) {
    Handle* menu = Value(K::Menu);
    Call(K::Menu, 50, menu);
    // A reference is a bare four-byte word and not a Handle, so plain blocks serve and nothing is
    // noted for DestructValue.
    auto* a = static_cast<uint32_t*>(Block(4));
    auto* b = static_cast<uint32_t*>(Block(4));
    EXPECT_EQ(Call(K::WidgetRef, 1, a)[0], 1) << "a fresh reference is null";
    *a = *b = menu->widget;
    EXPECT_EQ(Call(K::WidgetRef, 0, a, {ArenaOffsetOf(b)})[0], 1);
    EXPECT_EQ(Call(K::WidgetRef, 0, a, {0})[0], 0xEE) << "no argument: no answer";

    Handle* style = Value(K::WidgetStyle);
    UIMenuWdgt* target = Widget<UIMenuWdgt>(menu);
    // Gives the target a recognisable size, so that a style wrongly applying empty data would show
    // as a changed y.
    target->Size().Set(Vector3(1, 2, 3, 0));
    Call(K::WidgetStyle, 0, style, {Ref(target)});
    EXPECT_FLOAT_EQ(target->Size().Value().y, 2.0f) << "a style without data holds no look";

    std::vector<uint8_t> record(0x68, 0);
    auto* bytes = static_cast<uint8_t*>(Block(record.size()));
    Handle* special = Value(K::SpecialItemStyle, bytes);
    Handle* onOff = Value(K::BoolItem);
    // The value is turned on first so that the false held in the zeroed style record shows as a
    // change. The text id set next must survive the same call.
    Call(K::BoolItem, 21, onOff, {1});
    Call(K::BoolItem, 15, onOff, {4});
    Call(K::SpecialItemStyle, 0, special, {Arg(onOff)});
    auto* item = Widget<UIMenuBoolItem>(onOff);
    EXPECT_EQ(Call(K::BoolItem, 20, onOff)[0], 0) << "the style's value is false";
    EXPECT_EQ(item->OnText()->GetTextValue(), 4) << "the item keeps its text ids";
}

TEST_F(MenuNatives, APlainItemTakesItsWidgetsAndAMarkerCloneFromItsPaths) {
    Handle* a = Value(K::BoolItem);
    Handle* b = Value(K::BoolItem);
    Handle* marker = Value(K::BoolItem);
    for (Handle* h : {a, b, marker}) Call(K::BoolItem, 4, h);
    g_named = {Widget<UIWidgetBase>(a), Widget<UIWidgetBase>(b), Widget<UIWidgetBase>(marker)};
    // Two widget paths {key, count, pointer, symbol} and the marker path.
    const uint32_t words[] = {5, 1, 0, 1, static_cast<uint32_t>(-1), 1, 0, 2};
    auto* paths = static_cast<uint32_t*>(Block(sizeof words));
    std::memcpy(paths, words, sizeof words);
    auto* record = static_cast<uint32_t*>(Block(20));
    // Word 0 counts the widget paths and word 1 points at them. The marker path follows as symbol
    // count, a word left zero, and the symbol 3.
    record[0] = 2;
    record[1] = ArenaOffsetOf(paths);
    record[2] = 1;
    record[4] = 3;
    Handle* item = Value(K::Item, record);
    Type(K::Item).StartMember(item, nullptr, nullptr);
    auto* entry = Widget<UIMenuEntry>(item);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FindWidgetByKey(5), Widget<UIWidgetBase>(a));
    // Places count from 0, so the second widget gets key 1.
    EXPECT_EQ(entry->GetWidgetKey(Widget<UIWidgetBase>(b)), 1) << "an unkeyed widget counts its place";
    ASSERT_NE(entry->Marker(), nullptr);
    EXPECT_NE(entry->Marker(), Widget<UIWidgetBase>(marker)) << "a clone";
    EXPECT_EQ(entry->Marker()->Parent(), entry);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(Call(K::Item, 7, item)), ArenaOffsetOf(entry->Marker()));
    // These two are still children of the entry but are owned by their own values. The marker
    // needs no such step, because the entry holds a clone and the original was not attached to it.
    for (Handle* h : {a, b}) Widget<UIWidgetBase>(h)->SetParent(nullptr);
}

TEST_F(MenuNatives, AnItemStyleRestylesTheCurrentOptionsAndKeepsTheirTexts) {
    auto* record = static_cast<uint8_t*>(Block(0x68));
    // The bytes run alpha, red, green, blue from the top, so the label colour is blue and shows in
    // z, while the option colour is green and shows in y.
    const uint32_t labelColour = 0xFF0000FFu, stateColour = 0xFF00FF00u;
    std::memcpy(record + 0x30, &labelColour, 4);
    std::memcpy(record + 0x58, &stateColour, 4);
    Handle* style = Value(K::SpecialItemStyle, record);
    Handle* choice = Value(K::EnumItem);
    for (uint32_t id : {1u, 2u, 3u}) Call(K::EnumItem, 15, choice, {id});
    Call(K::SpecialItemStyle, 1, style, {Arg(choice)});
    // Added after the style was applied. It keeps a red component of 1 where the styled options
    // have 0, so the item does not remember the style for later options.
    Call(K::EnumItem, 15, choice, {4});
    auto* item = Widget<UIMenuEnumItem>(choice);
    EXPECT_FLOAT_EQ(item->Label()->Colour().Value().z, 1.0f) << "the style's blue label";
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(item->GetOptionText(i)->Colour().Value().y, 1.0f) << i;
        EXPECT_FLOAT_EQ(item->GetOptionText(i)->Colour().Value().x, 0.0f) << i;
        // The ids were added as 1, 2 and 3, so option i must still show i + 1 after the restyling.
        EXPECT_EQ(item->GetOptionTextId(i), i + 1);
    }
    EXPECT_FLOAT_EQ(item->GetOptionText(3)->Colour().Value().x, 1.0f) << "added later: its own look";
    Handle* empty = Value(K::SpecialItemStyle);
    Call(K::SpecialItemStyle, 1, empty, {Arg(choice)});
    EXPECT_FLOAT_EQ(item->GetOptionText(3)->Colour().Value().x, 1.0f) << "a style without data changes nothing";
}

}  // namespace
