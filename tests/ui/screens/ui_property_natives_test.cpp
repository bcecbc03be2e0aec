// The nine property value types of the scripts: lazy creation, the three set
// strengths, binding, ownership across copies, initial-data records, the
// per-type tables and handles of the wrong type.
#include "ui/screens/ui_property_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace {

using namespace qel;
using K = UIPropertyValueKind;

// The same row is used for all nine kinds, whatever class name it carries. The 8 matches the size
// of the handle blocks below.
NativeTypeRow Row() { return NativeTypeRow{"game/script/ui/ui", "uiproperty", "NtUIFloatProperty", 8, 4, 1, false}; }

// Counts the float changes its properties report.
class Listener : public UIWidgetBase {
public:
    // Only counts. Widgets that own a property are told through this call, so the counter shows
    // exactly which set strengths report.
    void OnFloatPropertyChanged(UIPropertyFloat*) override { ++changes; }
    int changes = 0;
};

class PropertyNativesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The kind is read back from the handle's first pad byte, where construction stored it, so
        // no separate list of types is needed. Handles lie inside the blocks and must be
        // destructed before those are freed.
        for (NtUIHandle* h : m_handles) type(h->pad[0]).DestructValue(h);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
    }
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    // Kinds run from 1 to 9, so kind 1 is at index 0. The types are made once and shared by all
    // tests.
    NtUIPropertyScriptType& type(uint8_t kind) {
        static std::vector<std::unique_ptr<NtUIPropertyScriptType>> types;
        if (types.empty())
            for (uint8_t k = 1; k <= 9; ++k)
                types.push_back(std::make_unique<NtUIPropertyScriptType>(Row(), static_cast<K>(k)));
        return *types[kind - 1];
    }
    NtUIHandle* Value(K kind, const void* record = nullptr) {
        auto* h = static_cast<NtUIHandle*>(Block(8));
        type(static_cast<uint8_t>(kind)).ConstructValue(h, record);
        m_handles.push_back(h);
        return h;
    }
    // Native `row` of `kind` on `self` with word arguments; the result word.
    uint32_t Call(K kind, uint32_t row, NtUIHandle* self, std::vector<uint32_t> args = {}) {
        // Here a row is used directly as a position in the table, unlike in the widget tables,
        // where rows are searched. This works only while the property tables have no gaps.
        const auto& natives = UIPropertyNatives(kind);
        EXPECT_LT(row, natives.size());
        // The block is zeroed before the call. A native that answers a bool is still compared
        // through its low byte only, hence the & 0xFF in the tests.
        auto* result = static_cast<uint32_t*>(Block(8));
        GetNativeFunction(natives[row].second)
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return *result;
    }
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    static float AsFloat(uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    static uint32_t Ref(const void* p) { return ArenaOffsetOf(p); }

    std::vector<NtUIHandle*> m_handles;
    std::vector<void*> m_blocks;
};

// Positions in the float table. They do not carry over to every kind: the texture table has its
// set at 2, its IsSame at 5 and its Bind at 6.
enum FloatRow : uint32_t { kIsSame, kGet, kSet, kSilent, kForced, kOwner, kBind };

TEST_F(PropertyNativesTest, AFreshValueMakesItsPropertyOnFirstUse) {
    NtUIHandle* a = Value(K::Float);
    EXPECT_TRUE(a->object.IsNull());
    NtUIHandle* b = Value(K::Float);
    // Compares two handles that both have no property yet. Get is the call that makes one, which
    // the checks after it confirm.
    Call(K::Float, kIsSame, a, {Ref(b)});
    EXPECT_TRUE(a->object.IsNull()) << "IsSame makes nothing";
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, a)), 0.0f);
    EXPECT_FALSE(a->object.IsNull());
}

TEST_F(PropertyNativesTest, SetStrengthsDecideWhoIsTold) {
    NtUIHandle* a = Value(K::Float);
    NtUIHandle* b = Value(K::Float);
    // Widgets live in the arena, where the scripts' references point.
    auto* heapOwner = new Listener();
    Listener& owner = *heapOwner;
    // The owner argument is indirect: the word passed is the address of a slot, and the slot holds
    // the reference to the widget. Passing the widget's own reference would make the native read
    // the start of the widget as a slot.
    auto* widget = static_cast<uint32_t*>(Block(4));
    *widget = Ref(heapOwner);
    Call(K::Float, kOwner, a, {Ref(widget)});
    Call(K::Float, kSet, a, {F(2.0f)});
    EXPECT_EQ(owner.changes, 1);
    Call(K::Float, kSet, a, {F(2.0f)});
    EXPECT_EQ(owner.changes, 1) << "the same value tells nobody";
    Call(K::Float, kSilent, a, {F(3.0f)});
    EXPECT_EQ(owner.changes, 1);
    Call(K::Float, kBind, a, {Ref(b)});
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, b)), 3.0f) << "bound: takes the value at once";
    // Puts the two properties out of step without telling anyone: a holds 3 and b holds 9. The
    // forced set of 3 on a is no change for a, yet it must bring b back to 3.
    Call(K::Float, kSilent, b, {F(9.0f)});
    Call(K::Float, kForced, a, {F(3.0f)});
    EXPECT_EQ(owner.changes, 2) << "forced tells also for the same value";
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, b)), 3.0f) << "and updates the bound property";
    // A binding has one direction. It was made from a to b, so b can take 5 while a stays at 3.
    Call(K::Float, kSet, b, {F(5.0f)});
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, a)), 3.0f) << "the bound property does not drive back";
    // The property lives until tear-down but the listener is deleted here, so the property must
    // let go of its owner first.
    static_cast<UIPropertyFloat*>(a->object.Get())->SetOwner(nullptr);
    delete heapOwner;
}

TEST_F(PropertyNativesTest, ACycleOfBindingsSetsEachPropertyOncePerChangeEvenForNaN) {
    NtUIHandle* a = Value(K::Float);
    NtUIHandle* b = Value(K::Float);
    Listener ownerA, ownerB;
    Call(K::Float, kBind, a, {Ref(b)});
    // Closes the circle: a drives b and b drives a.
    Call(K::Float, kBind, b, {Ref(a)});
    static_cast<UIPropertyFloat*>(a->object.Get())->SetOwner(&ownerA);
    static_cast<UIPropertyFloat*>(b->object.Get())->SetOwner(&ownerB);
    // Setting a updates b, and b in turn reaches a again. With 1.0 an equality test could end
    // this, but a NaN is unequal even to itself and would look like a new change on each round.
    // One report per owner shows that the cycle ends in both cases.
    for (float v : {1.0f, std::nanf("")}) {
        ownerA.changes = ownerB.changes = 0;
        Call(K::Float, kSet, a, {F(v)});
        EXPECT_EQ(ownerA.changes, 1) << v;
        EXPECT_EQ(ownerB.changes, 1) << v;
    }
    Call(K::Float, kForced, b, {F(4.0f)});
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, a)), 4.0f);
}

TEST_F(PropertyNativesTest, ACopyRefersToThePropertyWhichItsOwningValueFrees) {
    NtUIHandle* a = Value(K::Float);
    Call(K::Float, kSet, a, {F(7.0f)});
    auto* copy = static_cast<NtUIHandle*>(Block(8));
    // The copy points at the same property and is marked external, so only the value it was copied
    // from frees it. The copy is destructed in the test and therefore not added to m_handles.
    type(static_cast<uint8_t>(K::Float)).CopyValue(copy, a);
    EXPECT_EQ(copy->external, 1);
    EXPECT_EQ(copy->object.Offset(), a->object.Offset());
    EXPECT_EQ(Call(K::Float, kIsSame, a, {Ref(copy)}) & 0xFF, 1u);
    type(static_cast<uint8_t>(K::Float)).DestructValue(copy);
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, a)), 7.0f) << "the copy's end leaves the property";
}

TEST_F(PropertyNativesTest, InitialDataRecordsSetTheStartValue) {
    // The first word selects how the record is read. With 0 the second word is the value, 42. With
    // 1 the following words are combined: 1 | 2 | 4 | 8 | 0x100 = 15 + 256 = 271.
    const uint32_t single[6] = {0, 42, 0, 0, 0, 0};
    const uint32_t flags[6] = {1, 1, 2, 4, 8, 0x100};
    EXPECT_EQ(Call(K::Int, 1, Value(K::Int, single)), 42u);
    EXPECT_EQ(Call(K::Int, 1, Value(K::Int, flags)), 271u) << "a flag set is the OR of its words";
    // The word is in ARGB order while rows 1 to 4 answer red, green, blue and alpha. The bytes
    // 0xFF, 0x00 and 0x33 give 1, 0 and 51 / 255 = 0.2, and the alpha 0x80 gives 128 / 255.
    const uint32_t argb = 0x80FF0033u;
    NtUIHandle* colour = Value(K::Colour, &argb);
    EXPECT_FLOAT_EQ(AsFloat(Call(K::Colour, 1, colour)), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(K::Colour, 2, colour)), 0.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(K::Colour, 3, colour)), 0.2f);
    EXPECT_FLOAT_EQ(AsFloat(Call(K::Colour, 4, colour)), 128.0f / 255.0f);
    const float quarter = 0.25f;
    EXPECT_EQ(AsFloat(Call(K::Float, kGet, Value(K::Float, &quarter))), 0.25f);
    NtUIHandle* text = Value(K::String);
    // A string native stores a reference to a newly allocated string in the slot, and the caller
    // has to free it, as the last line of the test does.
    auto* slot = static_cast<Ref32<char>*>(Block(8));
    const auto& natives = UIPropertyNatives(K::String);
    GetNativeFunction(natives[1].second).immediate(reinterpret_cast<ScriptObject*>(text), 0, nullptr, Ref32<void>(slot));
    EXPECT_STREQ(slot->Get(), "null") << "a string starts as \"null\"";
    ScriptStringFree(slot->Get());
}

TEST_F(PropertyNativesTest, TheTextureTableOrdersItsRowsDifferentlyFromTheIntTable) {
    NtUIHandle* t = Value(K::Texture);
    NtUIHandle* u = Value(K::Texture);
    // Each row number used here is checked by its effect: 2 sets, 1 reads back, 6 binds and passes
    // the value on, 5 compares.
    Call(K::Texture, 2, t, {17});
    EXPECT_EQ(Call(K::Texture, 1, t), 17u);
    Call(K::Texture, 6, t, {Ref(u)});
    EXPECT_EQ(Call(K::Texture, 1, u), 17u) << "Bind at 6";
    EXPECT_EQ(Call(K::Texture, 5, t, {Ref(t)}) & 0xFF, 1u) << "IsSame at 5";
    EXPECT_EQ(UIPropertyNatives(K::LocalStr).size(), 6u);
    EXPECT_EQ(UIPropertyNatives(K::Colour).size(), 10u);
}

TEST_F(PropertyNativesTest, AHandleOfAnotherTypeIsNeitherBoundNorTheSame) {
    NtUIHandle* f = Value(K::Float);
    NtUIHandle* i = Value(K::Int);
    Call(K::Int, 2, i, {5});
    Call(K::Float, kSet, f, {F(2.0f)});
    auto* result = static_cast<uint32_t*>(Block(8));
    *result = 0xAB;
    GetNativeFunction(UIPropertyNatives(K::Float)[kBind].second)
        .immediate(reinterpret_cast<ScriptObject*>(f), 1, std::vector<uint32_t>{Ref(i)}.data(), Ref32<void>(result));
    EXPECT_EQ(Call(K::Int, 1, i), 5u) << "an int property is not bound to a float one";
    EXPECT_EQ(Call(K::Float, kIsSame, f, {Ref(i)}) & 0xFF, 0u);
    NtUIHandle* a = Value(K::LocalStr);
    NtUIHandle* b = Value(K::LocalStr);
    EXPECT_EQ(Call(K::LocalStr, 2, a, {Ref(b)}) & 0xFF, 1u) << "two properties not made yet both count as id 0";
    EXPECT_TRUE(a->object.IsNull());
    // Setting a value makes the property of b, which gives it an id other than 0. The property of
    // a is still missing and counts as 0, so the two now differ.
    Call(K::LocalStr, 3, b, {12});
    EXPECT_EQ(Call(K::LocalStr, 2, a, {Ref(b)}) & 0xFF, 0u);
}

}  // namespace
