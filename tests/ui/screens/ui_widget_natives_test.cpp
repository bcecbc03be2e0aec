// The widget values of the scripts: the lazily made widget and who owns it,
// the widget-base part of the initial-data record, the shared and per-type
// natives at their indices, and references that name no widget.
#include "ui/screens/ui_widget_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/widget_base.h"

namespace {

using namespace qel;
using W = UIWrapperKind;

NativeTypeRow Row(const char* name) { return NativeTypeRow{"game/script/ui/ui", "uiwidget", name, 12, 4, 1, false}; }

// Named indices of the tables the tests call.
constexpr uint32_t kBmSetWidget = 1, kBmShow = 4, kBmDisable = 6 + 1, kBmSetColor = 18, kBmSetSelectable = 20,
                   kBmLayer1 = 23, kBmLayer0 = 24, kBmWidgetRef = 35, kBmSizeProperty = 40, kBmSetParent = 0,
                   kBmFromRef = 2, kPdIsSelectable = 14, kPdWidgetRef = 15;

// A container that counts the children that leave it.
class Parent : public UISuperWidget {
public:
    void RemoveChild(UIWidgetBase* child) override {
        ++removed;
        UISuperWidget::RemoveChild(child);
    }
    bool IsSelected() override { return selected; }
    int removed = 0;
    bool selected = false;
};

class WidgetNatives : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& [type, v] : m_values) type->DestructValue(v);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
    }
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    NtUIWrapperScriptType& Type(W kind) {
        static std::vector<std::unique_ptr<NtUIWrapperScriptType>> types;
        if (types.empty())
            for (uint32_t k = 1; k <= kUIWrapperKindCount; ++k)
                types.push_back(std::make_unique<NtUIWrapperScriptType>(Row("NtUIWidget"), static_cast<W>(k)));
        return *types[static_cast<uint32_t>(kind) - 1];
    }
    NtUIWrapper* Value(W kind, const void* record = nullptr, bool keep = true) {
        auto* v = static_cast<NtUIWrapper*>(Block(12));
        Type(kind).ConstructValue(v, record);
        if (keep) m_values.emplace_back(&Type(kind), v);
        return v;
    }
    static uint32_t Native(W kind, uint32_t row) {
        for (const auto& [r, index] : UIWrapperNatives(kind))
            if (r == row) return index;
        ADD_FAILURE() << "no native at " << row;
        return 0;
    }
    // Native `row` of `kind` on `self`; the result block (16 bytes, 0xEE).
    uint8_t* Call(W kind, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        auto* result = static_cast<uint8_t*>(Block(16));
        std::memset(result, 0xEE, 16);
        GetNativeFunction(Native(kind, row))
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return result;
    }
    static uint32_t Word(const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    // A widget-reference value holding `widget`.
    uint32_t Ref(UIWidgetBase* widget) {
        auto* r = static_cast<uint32_t*>(Block(4));
        *r = ArenaOffsetOf(widget);
        return ArenaOffsetOf(r);
    }

    std::vector<std::pair<NtUIWrapperScriptType*, NtUIWrapper*>> m_values;
    std::vector<void*> m_blocks;
};

TEST_F(WidgetNatives, AFreshValueMakesItsWidgetOnFirstUseOwnsItAndDeletesIt) {
    NtUIWrapper* v = Value(W::Bitmap, nullptr, false);
    EXPECT_EQ(Word(Call(W::Bitmap, kBmWidgetRef, v)), 0u) << "asking for the reference makes no widget";
    Call(W::Bitmap, kBmShow, v);
    UIWidgetBase* w = v->widget.Get();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(v->external, 0);
    EXPECT_EQ(Word(Call(W::Bitmap, kBmWidgetRef, v)), ArenaOffsetOf(w));
    EXPECT_FALSE(w->Hidden().Value());
    // The owned widget goes with the value and leaves its parent first.
    auto* parent = new Parent();
    parent->AddChild(w);
    Type(W::Bitmap).DestructValue(v);
    EXPECT_TRUE(v->widget.IsNull());
    EXPECT_EQ(parent->removed, 1);
    EXPECT_TRUE(parent->Children().IsEmpty());
    delete parent;
}

TEST_F(WidgetNatives, CopiesAndReferencesLeaveTheWidgetToItsOwner) {
    NtUIWrapper* owner = Value(W::Meter);
    Call(W::Meter, 3, owner);  // Show
    UIWidgetBase* w = owner->widget.Get();

    NtUIWrapper* copy = Value(W::Meter, nullptr, false);
    Type(W::Meter).CopyValue(copy, owner);
    EXPECT_EQ(copy->widget.Get(), w);
    EXPECT_EQ(copy->external, 1);
    auto* parent = new Parent();
    parent->AddChild(w);
    Type(W::Meter).DestructValue(copy);
    EXPECT_EQ(parent->removed, 0);
    EXPECT_EQ(w->Parent(), parent);
    w->SetParent(nullptr);
    delete parent;
    Call(W::Meter, 4, owner);  // Hide: the source still works
    EXPECT_TRUE(w->Hidden().Value());

    // SetWidget and FromWidgetRef refer; a null argument changes nothing.
    NtUIWrapper* ref = Value(W::Bitmap);
    Call(W::Bitmap, kBmSetWidget, ref, {0});
    EXPECT_TRUE(ref->widget.IsNull());
    Call(W::Bitmap, kBmSetWidget, ref, {Ref(w)});
    EXPECT_EQ(ref->widget.Get(), w);
    EXPECT_EQ(ref->external, 1);
    const uint8_t* unset = Call(W::Bitmap, kBmFromRef, nullptr, {0});
    EXPECT_EQ(Word(unset), 0xEEEEEEEEu);
    const uint8_t* made = Call(W::Bitmap, kBmFromRef, nullptr, {Ref(w)});
    EXPECT_EQ(Word(made), static_cast<uint32_t>(W::Bitmap));
    EXPECT_EQ(Word(made + 4), ArenaOffsetOf(w));
    EXPECT_EQ(made[8], 1);
}

TEST_F(WidgetNatives, SetWidgetOverAnOwnedWidgetDeletesIt) {
    NtUIWrapper* v = Value(W::Slider);
    Call(W::Slider, 3, v);
    auto* parent = new Parent();
    parent->AddChild(v->widget.Get());
    NtUIWrapper* other = Value(W::Slider);
    Call(W::Slider, 3, other);
    Call(W::Slider, 1, v, {Ref(other->widget.Get())});
    EXPECT_EQ(v->widget.Get(), other->widget.Get());
    EXPECT_EQ(v->external, 1);
    EXPECT_EQ(parent->removed, 1) << "the owned widget was deleted";
    delete parent;
}

TEST_F(WidgetNatives, TheRecordBuildsTheWidgetBaseAndItsFlagsSelectTheLayer) {
    struct Case {
        uint32_t flagWord;
        bool layer1, layer0;
    } cases[] = {{0x80, true, false}, {0, false, true}, {0x180, false, false}};
    for (const Case& c : cases) {
        auto* record = static_cast<uint8_t*>(Block(0x100));
        const uint32_t words[5] = {0, 0, c.flagWord, 0, 0x1};
        std::memcpy(record, words, sizeof words);
        const float position[3] = {0.25f, 0.75f, 0.5f};
        std::memcpy(record + 0x18, position, 12);
        const uint32_t colour = 0x80FF0000u;  // half-opaque red
        std::memcpy(record + 0x4c, &colour, 4);
        record[0x50] = 1;
        NtUIWrapper* v = Value(W::Bitmap, record);
        UIWidgetBase* w = v->widget.Get();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(v->external, 0);
        EXPECT_EQ(w->Flags().Value(), static_cast<int32_t>(c.flagWord | 1));
        EXPECT_FLOAT_EQ(w->Position().Value().y, 0.75f);
        EXPECT_FLOAT_EQ(w->Position().Value().w, 0.0f);
        EXPECT_FLOAT_EQ(w->Colour().Value().x, 1.0f);
        EXPECT_NEAR(w->Colour().Value().w, 128.0f / 255.0f, 1e-6f);
        EXPECT_TRUE(w->Selectable().Value());
        EXPECT_FALSE(w->Hidden().Value());
        EXPECT_EQ(w->styleRecord, record);
        EXPECT_EQ(Call(W::Bitmap, kBmLayer1, v)[0], c.layer1 ? 1 : 0) << c.flagWord;
        EXPECT_EQ(Call(W::Bitmap, kBmLayer0, v)[0], c.layer0 ? 1 : 0) << c.flagWord;
    }
}

TEST_F(WidgetNatives, ClearingSelectableOnASelectedChildShowsTheNormalColour) {
    auto* parent = new Parent();
    parent->selected = true;
    NtUIWrapper* v = Value(W::Bitmap);
    Call(W::Bitmap, kBmSetParent, v, {Ref(parent)});
    UIWidgetBase* w = v->widget.Get();
    ASSERT_EQ(w->Parent(), parent);
    EXPECT_TRUE(parent->Children().IsEmpty()) << "the parent's list is not changed";
    Call(W::Bitmap, kBmSetSelectable, v, {1});
    parent->AddChild(w);
    parent->SetFocusedChild(w);
    ASSERT_TRUE(w->IsSelected());
    ASSERT_EQ(w->CurrentColour(), &w->SelectedColour());
    Call(W::Bitmap, kBmSetSelectable, v, {0});
    EXPECT_EQ(w->CurrentColour(), &w->Colour());
    w->SetParent(nullptr);
    delete parent;

    // Disable shows the disabled colour; SetColor is the normal colour.
    Call(W::Bitmap, kBmDisable, v);
    EXPECT_EQ(w->CurrentColour(), &w->DisabledColour());
    Call(W::Bitmap, kBmSetColor, v, {F(0.5f), F(0.25f), F(1), F(1)});
    EXPECT_FLOAT_EQ(w->Colour().Value().y, 0.25f);
}

TEST_F(WidgetNatives, PropertyHandlesReferToTheWidgetsOwnProperties) {
    NtUIWrapper* v = Value(W::Bitmap);
    const uint8_t* result = Call(W::Bitmap, kBmSizeProperty, v);
    UIWidgetBase* w = v->widget.Get();
    ASSERT_NE(w, nullptr);
    NtUIHandle h;
    std::memcpy(&h, result, 8);
    EXPECT_EQ(h.object.Get(), &w->Size());
    EXPECT_EQ(h.external, 1);
    // The Vector3 property natives act on it through the handle.
    auto* handle = static_cast<NtUIHandle*>(Block(8));
    *handle = h;
    const auto& vec3 = UIPropertyNatives(UIPropertyValueKind::Vec3);
    const std::vector<uint32_t> args = {F(2), F(3), F(4)};
    GetNativeFunction(vec3[4].second).immediate(reinterpret_cast<ScriptObject*>(handle), 3, args.data(), {});
    EXPECT_FLOAT_EQ(w->Size().Value().z, 4.0f);
}

TEST_F(WidgetNatives, ACloneReplacesTheOwnedWidgetAndJoinsTheOriginalsParent) {
    auto* parent = new Parent();
    NtUIWrapper* original = Value(W::Bitmap);
    Call(W::Bitmap, kBmSetColor, original, {F(0.25f), F(0.5f), F(0.75f), F(1)});
    parent->AddChild(original->widget.Get());
    NtUIWrapper* v = Value(W::Bitmap);
    Call(W::Bitmap, kBmShow, v);
    auto* oldParent = new Parent();
    oldParent->AddChild(v->widget.Get());

    NtUIWrapper argument;  // handed over as a reference
    argument.kind = original->kind;
    argument.widget = original->widget;
    argument.external = 1;
    UIWrapper_CloneFrom(v, &argument);
    UIWidgetBase* copy = v->widget.Get();
    ASSERT_NE(copy, original->widget.Get());
    EXPECT_EQ(v->external, 0);
    EXPECT_EQ(oldParent->removed, 1) << "the owned widget went";
    EXPECT_EQ(copy->Parent(), parent);
    EXPECT_TRUE(parent->Children().Contains(copy));
    EXPECT_FLOAT_EQ(copy->Colour().Value().y, 0.5f);
    EXPECT_EQ(original->widget->Parent(), parent) << "the original is untouched";

    NtUIWrapper none;
    UIWrapper_CloneFrom(v, &none);
    EXPECT_EQ(v->widget.Get(), copy);
    Type(W::Bitmap).DestructValue(v);
    Type(W::Bitmap).DestructValue(original);
    EXPECT_TRUE(parent->Children().IsEmpty());
    delete parent;
    delete oldParent;
}

TEST_F(WidgetNatives, TheMapWidgetIsMadeAtOnceAndItsSelectableSlotAnswersTrue) {
    NtUIWrapper* v = Value(W::PDAMap);
    EXPECT_NE(Word(Call(W::PDAMap, kPdWidgetRef, v)), 0u);
    EXPECT_EQ(Call(W::PDAMap, kPdIsSelectable, v)[0], 1);
    NtUIWrapper* empty = static_cast<NtUIWrapper*>(Block(12));
    empty->kind = static_cast<uint32_t>(W::PDAMap);
    EXPECT_EQ(Call(W::PDAMap, kPdIsSelectable, empty)[0], 1);
    m_values.emplace_back(&Type(W::PDAMap), empty);
    EXPECT_FALSE(empty->widget.IsNull());
}

TEST_F(WidgetNatives, TheTablesLeaveTheHookIndicesFreeAndNameEachRowOnce) {
    const struct {
        W kind;
        uint32_t firstFree, widgetRef;
    } tables[] = {{W::Bitmap, 29, 35}, {W::Button, 20, 26}, {W::DynamicBitmap, 21, 27}, {W::Meter, 32, 38},
                  {W::MeterLiquid, 24, 30}, {W::Slider, 36, 42}, {W::Text, 40, 46}};
    for (const auto& t : tables) {
        std::set<uint32_t> rows;
        for (const auto& [row, index] : UIWrapperNatives(t.kind)) EXPECT_TRUE(rows.insert(row).second) << row;
        for (uint32_t i = t.firstFree; i < t.firstFree + 6; ++i) EXPECT_EQ(rows.count(i), 0u) << i;
        EXPECT_EQ(rows.count(t.widgetRef), 1u);
    }
    // One function shared across tables, separate functions per type.
    EXPECT_EQ(Native(W::Bitmap, kBmShow), Native(W::Text, 3));
    EXPECT_NE(Native(W::Bitmap, kBmSetParent), Native(W::Text, 0));
    EXPECT_EQ(Native(W::Button, 9), Native(W::TextEntry, 9)) << "IsSelected of the text and button types";
}

TEST_F(WidgetNatives, IsSelectedOfTheTextAndButtonTypesMakesNoWidget) {
    NtUIWrapper* v = Value(W::Button);
    EXPECT_EQ(Call(W::Button, 9, v)[0], 0);
    EXPECT_TRUE(v->widget.IsNull());
    NtUIWrapper* m = Value(W::Meter);
    EXPECT_EQ(Call(W::Meter, 9, m)[0], 0);
    EXPECT_FALSE(m->widget.IsNull());
}

TEST_F(WidgetNatives, HandleFamilyNativesReferToTheArgumentsWidget) {
    auto* owned = new UISuperWidget();
    UISuperWidget& widget = *owned;
    const auto rows = UIHandleWidgetNatives(51);
    ASSERT_EQ(rows.size(), 3u);
    auto* h = static_cast<NtUIHandle*>(Block(8));
    auto call = [&](size_t i, std::vector<uint32_t> args, void* result) {
        GetNativeFunction(rows[i].second)
            .immediate(reinterpret_cast<ScriptObject*>(h), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
    };
    call(0, {0}, nullptr);
    EXPECT_TRUE(h->object.IsNull());
    call(0, {Ref(&widget)}, nullptr);
    EXPECT_EQ(h->object.Get(), &widget);
    auto* out = static_cast<uint32_t*>(Block(8));
    out[0] = 0xEEEEEEEE;
    call(1, {0}, out);
    EXPECT_EQ(out[0], 0xEEEEEEEEu);
    call(1, {Ref(&widget)}, out);
    EXPECT_EQ(out[0], ArenaOffsetOf(&widget));
    out[0] = 0;
    call(2, {}, out);
    EXPECT_EQ(rows[2].first, 51u);
    EXPECT_EQ(out[0], ArenaOffsetOf(&widget));
    delete owned;
}

}  // namespace
