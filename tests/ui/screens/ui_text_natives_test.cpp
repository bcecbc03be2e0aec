// The text family of the widget values: the rows each table registers, the
// layout natives of localised text, the records that build the widgets, the
// entry's text and allowed characters through its natives, the debug text's
// own string and clone, and the button's pressed colour.
#include "ui/screens/ui_text_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/shell/shell_services.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_type.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/text/text_entry.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;
using W = UIWrapperKind;

NativeTypeRow Row() { return NativeTypeRow{"game/script/ui/ui", "uiwidget", "NtUIWidget", 12, 4, 1, false}; }

// Stands in for the game's text table: ids 0 and 1 have a text and any other id gives an empty
// string. The strings are static, so the returned pointers stay valid after the call.
const char* TableText(int id) {
    static const std::string texts[] = {"zero", "one"};
    return id >= 0 && id < 2 ? texts[id].c_str() : "";
}

// A focused container the entry reports to.
class Parent : public UISuperWidget {
public:
    // Records each code in order and passes nothing on, so a test can compare the whole sequence
    // of what an entry has reported.
    void OnButtonPressed(int32_t code, int32_t) override { reported.push_back(code); }
    std::vector<int32_t> reported;
};

class TextNatives : public ::testing::Test {
protected:
    void SetUp() override { SetLocalTextLookup(&TableText); }
    // Values go first, as their widgets may still use records and the text lookup. The strings
    // follow while their slots still exist, because each slot lies in a block, and only then are
    // the blocks freed. The lookup is taken away last.
    void TearDown() override {
        for (auto& [type, v] : m_values) type->DestructValue(v);
        for (Ref32<char>* s : m_strings) ScriptStringFree(s->Get());
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
        SetLocalTextLookup(nullptr);
    }
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    // Kinds start at 1, hence the subtraction. The list is filled on first use and then serves all
    // the tests of this fixture.
    NtUIWrapperScriptType& Type(W kind) {
        static std::vector<std::unique_ptr<NtUIWrapperScriptType>> types;
        if (types.empty())
            for (uint32_t k = 1; k <= kUIWrapperKindCount; ++k)
                types.push_back(std::make_unique<NtUIWrapperScriptType>(Row(), static_cast<W>(k)));
        return *types[static_cast<uint32_t>(kind) - 1];
    }
    NtUIWrapper* Value(W kind, const void* record = nullptr) {
        auto* v = static_cast<NtUIWrapper*>(Block(12));
        Type(kind).ConstructValue(v, record);
        m_values.emplace_back(&Type(kind), v);
        return v;
    }
    // Searches by row number since these tables have gaps. An unknown row fails the test but
    // returns index 0, so the test runs on.
    static uint32_t Native(W kind, uint32_t row) {
        for (const auto& [r, index] : UIWrapperNatives(kind))
            if (r == row) return index;
        ADD_FAILURE() << "no native at " << row;
        return 0;
    }
    // Native `row` of `kind` on `self` into `result` (a fresh 16-byte block
    // of 0xEE when none is given).
    uint8_t* Call(W kind, uint32_t row, void* self, std::vector<uint32_t> args = {}, uint8_t* result = nullptr) {
        // The default block starts as 0xEE filler, which suits numbers and bools. String natives
        // need a block of their own, because they treat what the slot holds as an earlier string.
        if (result == nullptr) {
            result = static_cast<uint8_t*>(Block(16));
            std::memset(result, 0xEE, 16);
        }
        GetNativeFunction(Native(kind, row))
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return result;
    }
    int32_t Int(W kind, uint32_t row, void* self) {
        int32_t i;
        std::memcpy(&i, Call(kind, row, self), 4);
        return i;
    }
    float Float(W kind, uint32_t row, void* self) {
        float f;
        std::memcpy(&f, Call(kind, row, self), 4);
        return f;
    }
    bool Bool(W kind, uint32_t row, void* self) { return Call(kind, row, self)[0] != 0; }
    // A string native's answer, through a string slot kept until tear-down.
    std::string Text(W kind, uint32_t row, void* self, Ref32<char>* slot = nullptr) {
        // A new slot is zeroed and thus holds no string. It is registered once for freeing, while
        // a slot handed in by the caller must already be registered by that caller.
        if (slot == nullptr) {
            slot = static_cast<Ref32<char>*>(Block(4));
            m_strings.push_back(slot);
        }
        Call(kind, row, self, {}, reinterpret_cast<uint8_t*>(slot));
        // A slot that is still null gives a marker text, so a native that answered nothing can be
        // told apart from one that answered an empty string.
        return slot->IsNull() ? std::string("<none>") : std::string(slot->Get());
    }
    // An arena copy of a C string, as a script passes it.
    uint32_t Str(const std::string& s) {
        // One byte more than the text, so that the terminator is copied along. The result is the
        // arena reference, because scripts pass strings that way and a pointer into the heap of
        // std::string would not do.
        char* c = static_cast<char*>(Block(s.size() + 1));
        std::memcpy(c, s.c_str(), s.size() + 1);
        return ArenaOffsetOf(c);
    }
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    static void Put(uint8_t* b, uint32_t at, uint32_t word) { std::memcpy(b + at, &word, 4); }
    NtUIHandle Handle(W kind, uint32_t row, void* self) {
        NtUIHandle h;
        std::memcpy(&h, Call(kind, row, self), sizeof h);
        return h;
    }

    std::vector<std::pair<NtUIWrapperScriptType*, NtUIWrapper*>> m_values;
    std::vector<Ref32<char>*> m_strings;
    std::vector<void*> m_blocks;
};

// Rows of the text (Tx), debug text (DT), entry (TE) and button (Bu) tables.
constexpr uint32_t kTxFitHeight = 10, kTxFitWidth = 11, kTxFixedWidth = 15, kTxSetMax = 17, kTxGetMax = 18,
                   kTxWrap = 20, kTxAlign = 22, kTxScale = 23, kTxGetText = 38, kTxFromProperty = 39,
                   kTxTextIdProperty = 57, kTxLayer1 = 7, kTxLayer0 = 8;
// The debug text has a SetText at row 38 that the localised text lacks, so GetText and the
// property setter lie one row later here: 39 and 40 instead of 38 and 39.
constexpr uint32_t kDtSetText = 38, kDtGetText = 39, kDtFromProperty = 40, kDtClone = 63;
constexpr uint32_t kTeFixedWidth = 15, kTeFixedHeight = 16, kTeAlign = 22, kTeGetText = 34, kTeSetText = 35,
                   kTeGetAllowed = 36, kTeSetAllowed = 37;
constexpr uint32_t kBuSetPressed = 19, kBuPressedProperty = 38;

TEST_F(TextNatives, EachTableRegistersItsRowsAndLeavesItsGapsFree) {
    // Both ends are included, so the pair 0 and 39 stands for 40 rows.
    auto range = [](std::set<uint32_t>& s, uint32_t from, uint32_t to) {
        for (uint32_t i = from; i <= to; ++i) s.insert(i);
    };
    struct Case {
        W kind;
        // The holes are part of the expectation: comparing whole sets fails on a missing row as
        // well as on one registered inside a gap. For the text the sum is 40 + 16 = 56 rows, for
        // the debug text 41 + 17 = 58 and for the button 20 + 13 = 33.
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {{W::Text, {{0, 39}, {46, 61}}},
                 {W::TextEntry, {{0, 55}}},
                 {W::DebugText, {{0, 40}, {47, 63}}},
                 {W::Button, {{0, 19}, {26, 38}}}};
    for (const Case& c : cases) {
        std::set<uint32_t> expected, rows;
        for (auto [from, to] : c.ranges) range(expected, from, to);
        // A set would silently swallow a row that is registered twice, so the result of each
        // insertion is checked too.
        for (const auto& [row, index] : UIWrapperNatives(c.kind)) EXPECT_TRUE(rows.insert(row).second) << row;
        EXPECT_EQ(rows, expected) << static_cast<int>(c.kind);
    }
    EXPECT_EQ(UIWrapperNatives(W::Text).size(), 56u);
    EXPECT_EQ(UIWrapperNatives(W::DebugText).size(), 58u);
    EXPECT_EQ(UIWrapperNatives(W::Button).size(), 33u);
}

TEST_F(TextNatives, AFreshTextAnswersItsStartValuesAndThenOwnsAWidget) {
    NtUIWrapper* v = Value(W::Text);
    // A plain getter is the first call on purpose: it has to make the widget to answer at all, and
    // the value then owns it, as external 0 shows.
    EXPECT_EQ(Int(W::Text, kTxGetMax, v), 0);
    EXPECT_FALSE(v->widget.IsNull());
    EXPECT_EQ(v->external, 0);
    EXPECT_FLOAT_EQ(Float(W::Text, kTxScale, v), -1.0f);
    EXPECT_EQ(Int(W::Text, kTxAlign, v), 0);
    EXPECT_FALSE(Bool(W::Text, kTxFixedWidth, v));
    EXPECT_FALSE(Bool(W::Text, kTxWrap, v));
    // The layer of the flags word.
    auto* w = v->widget.Get();
    // The layer is compared as a field and not tested as a single bit. The word 0x180 contains
    // 0x80, yet it answers false for layer 1, and it is not layer 0 either.
    const struct {
        int32_t flags;
        bool layer1, layer0;
    } layers[] = {{0, false, true}, {0x80, true, false}, {0x180, false, false}};
    for (const auto& l : layers) {
        w->Flags().Set(l.flags);
        EXPECT_EQ(Bool(W::Text, kTxLayer1, v), l.layer1) << l.flags;
        EXPECT_EQ(Bool(W::Text, kTxLayer0, v), l.layer0) << l.flags;
    }
}

TEST_F(TextNatives, AFitSetterClearsTheMaximumButAMaximumLeavesTheFitFlags) {
    NtUIWrapper* v = Value(W::Text);
    Call(W::Text, kTxSetMax, v, {5});
    // The maximum of 5 is reset to 0 by the fit. In the other direction nothing is cleared:
    // setting 5 again leaves the width fit on, so the order of the two calls decides the outcome.
    Call(W::Text, kTxFitWidth, v);
    EXPECT_EQ(Int(W::Text, kTxGetMax, v), 0);
    auto* t = static_cast<UIText*>(v->widget.Get());
    Call(W::Text, kTxSetMax, v, {5});
    EXPECT_EQ(Int(W::Text, kTxGetMax, v), 5);
    EXPECT_FALSE(t->FitHeight().Value());
    EXPECT_TRUE(t->FitWidth().Value());
    Call(W::Text, kTxFitHeight, v);
    EXPECT_TRUE(t->FitHeight().Value());
}

TEST_F(TextNatives, TheTextRecordAppliesItsFieldsAndItsFitModeLast) {
    struct Case {
        uint32_t mode;
        int32_t maxChars;
        bool height, width;
        int32_t max;
    } cases[] = {{0, 7, true, false, 0},  {1, 7, false, true, 0}, {2, 7, true, true, 0},  {3, 7, false, false, 0},
                 {4, 12, true, false, 12}, {4, 0, true, false, 0}, {5, 7, true, false, 0}, {4, -3, true, false, 0}};
    for (const Case& c : cases) {
        auto* r = static_cast<uint8_t*>(Block(0x108));
        // The id is read as 16 bits: 0xFFFF becomes -1, where a read of the full word would give
        // 65535.
        Put(r, 0x5c, 0xFFFF);  // text id -1, sign-extended
        Put(r, 0x60, c.mode);
        r[0x64] = 1;
        Put(r, 0x68, 2);
        Put(r, 0x6c, static_cast<uint32_t>(c.maxChars));
        r[0x71] = 1;
        // The two alignment words are merged into one value: 1 | 8 = 9, which the Align native
        // answers below.
        Put(r, 0x74, 1);
        Put(r, 0x78, 8);
        Put(r, 0x7c, F(0.5f));
        NtUIWrapper* v = Value(W::Text, r);
        auto* t = dynamic_cast<UIText*>(v->widget.Get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FitHeight().Value(), c.height) << c.mode;
        EXPECT_EQ(t->FitWidth().Value(), c.width) << c.mode;
        EXPECT_EQ(Int(W::Text, kTxGetMax, v), c.max) << c.mode << " " << c.maxChars;
        EXPECT_EQ(Int(W::Text, kTxAlign, v), 9) << "right, centred vertically";
        EXPECT_EQ(t->GetTextValue(), -1);
        EXPECT_TRUE(Bool(W::Text, kTxFixedWidth, v));
        EXPECT_TRUE(Bool(W::Text, kTxWrap, v));
        EXPECT_EQ(t->player, 2);
        EXPECT_FLOAT_EQ(Float(W::Text, kTxScale, v), 0.5f);
        EXPECT_EQ(t->styleRecord, r);
        // Both style pointers lead into the record, so it must stay allocated as long as the
        // widget exists.
        EXPECT_EQ(t->styleEntry, r + 0x104);
    }
}

TEST_F(TextNatives, GetTextCopiesTheLocalisedTextAndReplacesTheSlotsString) {
    NtUIWrapper* v = Value(W::Text);
    // One slot serves both reads, so the second has to replace the string of the first. It is
    // registered once, and tear-down frees just the string that is in it at the end.
    auto* slot = static_cast<Ref32<char>*>(Block(4));
    m_strings.push_back(slot);
    EXPECT_EQ(Text(W::Text, kTxGetText, v, slot), "zero");
    const char* first = slot->Get();
    // The text id through a localised-text property handle.
    auto* h = static_cast<NtUIHandle*>(Block(8));
    h->external = 0;
    // Acquire makes the property because the handle has none. The handle is not a registered
    // value, so nobody else frees the property and the test deletes it at the end.
    auto* p = static_cast<UIPropertyLocalStr*>(UIProperty_Acquire(h, UIPropertyValueKind::LocalStr));
    ASSERT_NE(p, nullptr);
    p->Set(1);
    Call(W::Text, kTxFromProperty, v, {ArenaOffsetOf(h)});
    // The null argument comes after the real one, so the next read also proves that it left the
    // text id at 1.
    Call(W::Text, kTxFromProperty, v, {0});
    EXPECT_EQ(Text(W::Text, kTxGetText, v, slot), "one");
    EXPECT_NE(slot->Get(), first) << "a new copy (the first was freed)";
    NtUIHandle id = Handle(W::Text, kTxTextIdProperty, v);
    EXPECT_EQ(id.object.Get(), &static_cast<UIText*>(v->widget.Get())->Text());
    EXPECT_EQ(id.external, 1);
    delete p;
}

// Puts an entry into the state it needs for typing: selectable, child of a container on the focus
// stack, focused there and shown.
class EntryNatives : public TextNatives {
protected:
    void SetUp() override {
        TextNatives::SetUp();
        UI_SetScreenAspect(false);
        v = Value(W::TextEntry);
        // The widget is fetched only after this native has run on the value. The steps that follow
        // go from the entry outwards: it joins the parent, the parent enters the focus stack, and
        // then the entry becomes its focused child.
        Call(W::TextEntry, 31, v, {1});  // SetSelectable
        entry = static_cast<UITextEntry*>(v->widget.Get());
        parent.AddChild(entry);
        GetWidgetTree().focusStack.FindOrAdd(&parent);
        parent.SetFocusedChild(entry);
        Call(W::TextEntry, 3, v);  // Show
    }
    // The parent is a member of the fixture and the entry belongs to the value, so their links are
    // cut before either ends. The stack lets go of the parent and the entry loses its parent, and
    // only then does the base class destruct the value that frees the entry.
    void TearDown() override {
        GetWidgetTree().focusStack.Clear();
        entry->Hide();  // gives the keyboard back
        entry->SetParent(nullptr);
        TextNatives::TearDown();
    }
    // Feeds one code point at a time, as a keyboard would, including control characters such as
    // Enter, Escape and Backspace. In this class the name hides the Type of the base fixture.
    void Type(const std::u32string& text) {
        for (char32_t c : text) entry->OnCharacter(static_cast<uint32_t>(c));
    }
    std::string GetText() { return Text(W::TextEntry, kTeGetText, v); }
    Parent parent;
    NtUIWrapper* v = nullptr;
    UITextEntry* entry = nullptr;
};

TEST_F(EntryNatives, TheEntryStartsWithItsAllowedSetAndLayout) {
    EXPECT_EQ(Text(W::TextEntry, kTeGetAllowed, v), " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Int(W::TextEntry, kTeAlign, v), 8);
    EXPECT_TRUE(Bool(W::TextEntry, kTeFixedWidth, v));
    EXPECT_FALSE(Bool(W::TextEntry, kTeFixedHeight, v));
}

TEST_F(EntryNatives, TypedTextShowsTheCandidateUntilEnterAndEscapeLeavesOnlyIt) {
    Type(U"AB");
    // The candidate is the first of the allowed characters, a space, so the answer has three
    // characters though only two were typed.
    EXPECT_EQ(GetText(), "AB ") << "the candidate behind the text";
    Type(U"\r");
    EXPECT_EQ(GetText(), "AB");
    EXPECT_EQ(parent.reported, (std::vector<int32_t>{105}));
    // Enter has ended the input, so the entry is shown again before the second round. The list of
    // reported codes is not emptied in between, which is why the last check expects both codes.
    Call(W::TextEntry, 3, v);
    Call(W::TextEntry, kTeSetText, v, {Str("xyz")});
    Type(U"\x1b");
    EXPECT_EQ(GetText(), " ");
    EXPECT_EQ(parent.reported, (std::vector<int32_t>{105, 109}));
}

TEST_F(EntryNatives, SetTextStoresWhatTypingWouldRefuse) {
    Call(W::TextEntry, kTeSetText, v, {Str(std::string(40, 'a'))});
    EXPECT_EQ(GetText(), std::string(40, 'a')) << "the maximum length is for typing";
    // Typing compares the length with a limit of 31. At 31 bytes the b is refused and the length
    // stays 31; at 30 it is accepted and the length becomes 31. SetText skips that limit, as the
    // 40 characters above show.
    const struct {
        int bytes;
        bool accepted;
    } cases[] = {{31, false}, {30, true}};
    for (const auto& c : cases) {
        Call(W::TextEntry, kTeSetText, v, {Str(std::string(c.bytes, 'a'))});
        Type(U"b");
        EXPECT_EQ(entry->Length(), c.accepted ? c.bytes + 1 : c.bytes) << c.bytes;
    }
}

TEST_F(EntryNatives, TheAllowedCharactersStepFromTheCandidatesPlace) {
    Call(W::TextEntry, kTeSetAllowed, v, {Str("XY")});
    EXPECT_EQ(Text(W::TextEntry, kTeGetAllowed, v), "XY");
    // Button 4 moves one place forward and wraps at the end of the set. With the two characters X
    // and Y the first press gives Y and the second returns to X.
    entry->OnButton(4, 0);
    EXPECT_EQ(entry->Candidate(), 'Y');
    entry->OnButton(4, 0);
    EXPECT_EQ(entry->Candidate(), 'X');
}

TEST_F(EntryNatives, LongTextsAreCutBeforeACharacterThatWouldNotFitWhole) {
    // 254 bytes and a two-byte character: the cut at 255 would split it.
    const std::string split = std::string(254, 'a') + "\xC3\xA9" + "tail";
    const std::string whole = std::string(253, 'a') + "\xC3\xA9" + "tail";
    struct Case {
        const std::string& text;
        size_t kept;
    } cases[] = {{split, 254}, {whole, 255}};
    for (const Case& c : cases) {
        // The text and the allowed characters go through the same cases, since both must cut at a
        // character boundary.
        Call(W::TextEntry, kTeSetText, v, {Str(c.text)});
        EXPECT_EQ(GetText(), c.text.substr(0, c.kept));
        Call(W::TextEntry, kTeSetAllowed, v, {Str(c.text)});
        EXPECT_EQ(Text(W::TextEntry, kTeGetAllowed, v), c.text.substr(0, c.kept));
    }
    // Backspace then removes whole characters only.
    Call(W::TextEntry, kTeSetText, v, {Str(whole)});
    // The text is 255 bytes long and ends in the two-byte character. One Backspace takes both
    // bytes, leaving 253; removing a single byte would leave 254 and half a character.
    Type(U"\b");
    EXPECT_EQ(entry->Length(), 253);
}

TEST_F(TextNatives, TheEntryRecordTakesItsTextsOnlyFromInsideTheScriptImage) {
    // A record inside a loaded script image, with texts in and out of it.
    constexpr uint32_t kImageBytes = 0x200, kRecord = 0x40, kText = 0x180, kEnd = 0x1f0;
    // Taken directly from the allocator and not through Block, so tear-down does not free it. The
    // script type made from it is deleted at the end of the test.
    auto* image = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(kImageBytes, kMemTagMisc));
    std::memset(image, 0, kImageBytes);
    auto* type = new ScriptType(image, kImageBytes);
    uint8_t* r = image + kRecord;
    std::memcpy(image + kText, "XY", 3);
    // Fills the last 16 bytes without a terminator. A text that starts here lies inside the image
    // but would be read past its end.
    std::memset(image + kEnd, 'Z', kImageBytes - kEnd);  // runs to the image's end
    const uint32_t outside = Str("AB");
    struct Case {
        uint32_t word;
        const char* allowed;
    } cases[] = {{ArenaOffsetOf(image + kText), "XY"}, {outside, ""}, {ArenaOffsetOf(image + kEnd), ""}, {0, ""}};
    for (const Case& c : cases) {
        Put(r, 0x74, c.word);
        Put(r, 0x80, 20);
        NtUIWrapper* v = Value(W::TextEntry, r);
        EXPECT_EQ(Text(W::TextEntry, kTeGetAllowed, v), c.allowed);
        EXPECT_EQ(static_cast<UITextEntry*>(v->widget.Get())->MaximumLength(), 20);
    }
    // So does the debug text's string.
    Put(r, 0x5c, outside);
    NtUIWrapper* d = Value(W::DebugText, r);
    EXPECT_EQ(Text(W::DebugText, kDtGetText, d), "");
    Put(r, 0x5c, ArenaOffsetOf(image + kText));
    d = Value(W::DebugText, r);
    EXPECT_EQ(Text(W::DebugText, kDtGetText, d), "XY");
    // Widgets can keep pointers into the record, which lies in the image, so they must end before
    // the type is deleted. Clearing the list keeps tear-down from destructing them again.
    for (auto& [t, value] : m_values) t->DestructValue(value);
    m_values.clear();
    delete type;
}

TEST_F(TextNatives, TheDebugTextKeepsItsOwnStringAndClonesIndependently) {
    NtUIWrapper* v = Value(W::DebugText);
    EXPECT_EQ(Text(W::DebugText, kDtGetText, v), "null");
    // An empty text is stored as such. It does not bring back the starting "null" and does not
    // read as a missing string.
    Call(W::DebugText, kDtSetText, v, {Str("")});
    EXPECT_EQ(Text(W::DebugText, kDtGetText, v), "");
    auto* h = static_cast<NtUIHandle*>(Block(8));
    h->external = 0;
    auto* p = static_cast<UIPropertyLocalStr*>(UIProperty_Acquire(h, UIPropertyValueKind::LocalStr));
    // Copies the text that the property's id stands for. The property is fresh, so its id is 0 and
    // the lookup gives "zero".
    Call(W::DebugText, kDtFromProperty, v, {ArenaOffsetOf(h)});
    EXPECT_EQ(Text(W::DebugText, kDtGetText, v), "zero") << "the text of table entry 0";
    delete p;

    Call(W::DebugText, kDtSetText, v, {Str("abc")});
    NtUIWrapper* clone = Value(W::DebugText);
    Call(W::DebugText, kDtClone, clone, {0});
    EXPECT_TRUE(clone->widget.IsNull()) << "no argument: nothing";
    Call(W::DebugText, kDtClone, clone, {ArenaOffsetOf(v)});
    ASSERT_FALSE(clone->widget.IsNull());
    EXPECT_NE(clone->widget.Get(), v->widget.Get());
    EXPECT_EQ(clone->external, 0);
    EXPECT_EQ(Text(W::DebugText, kDtGetText, clone), "abc");
    // Changes the clone and then reads the original. If the two shared one string, the original
    // would now answer "xyz" as well.
    Call(W::DebugText, kDtSetText, clone, {Str("xyz")});
    EXPECT_EQ(Text(W::DebugText, kDtGetText, v), "abc");

    // A reference to no widget makes none of its own.
    NtUIWrapper* ref = Value(W::DebugText);
    // External without a widget is a reference to nothing. The natives may not make a widget for
    // it, since the value would not own it, so GetText writes no string and the Show after it does
    // nothing.
    ref->external = 1;
    EXPECT_EQ(Text(W::DebugText, kDtGetText, ref), "<none>");
    Call(W::DebugText, 3, ref);
    EXPECT_TRUE(ref->widget.IsNull());
}

TEST_F(TextNatives, TheButtonShowsItsPressedColourForOneDraw) {
    NtUIWrapper* v = Value(W::Button);
    NtUIHandle h = Handle(W::Button, kBuPressedProperty, v);
    auto* b = static_cast<UIButton*>(v->widget.Get());
    ASSERT_EQ(h.object.Get(), &b->PressColour());
    const Vector4& start = b->PressColour().Value();
    // The start colour is checked before the setter runs and differs from white only in blue, at
    // 0.8.
    EXPECT_EQ(std::vector<float>({start.x, start.y, start.z, start.w}), std::vector<float>({1, 1, 0.8f, 1}));
    Call(W::Button, kBuSetPressed, v, {F(0.25f), F(0.5f), F(0.75f), F(1)});
    // Activation switches the current colour to the pressed one. The next Draw uses it and then
    // falls back to the selected colour, so the pressed state is seen for a single frame.
    b->Activate();
    EXPECT_EQ(b->CurrentColour(), &b->PressColour());
    EXPECT_FLOAT_EQ(b->CurrentColour()->Value().y, 0.5f);
    b->Draw();
    EXPECT_EQ(b->CurrentColour(), &b->SelectedColour());
}

}  // namespace
