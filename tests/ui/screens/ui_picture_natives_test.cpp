// The picture and gauge family of the widget values: per-component bitmap
// positions and textures, the bitmap clone, the dynamic bitmap's image, the
// meter's value model and the slider's unclamped value through their
// natives and records, empty ranges and NaN values as they are drawn, the
// scrollbar's own table, the polygon's corners and the map placeholder's
// fixed answers.
#include "ui/screens/ui_picture_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_texture.h"
#include "render/backend/scene_device_fixture.h"
#include "script/native_args.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_bitmap.h"
#include "ui/widgets/ui_button.h"
#include "ui/widgets/ui_meter.h"
#include "ui/widgets/ui_quad.h"
#include "ui/widgets/ui_scrollbar.h"
#include "ui/widgets/ui_slider.h"

namespace {

using namespace qel;
using W = UIWrapperKind;

// One row serves every widget kind: the kind is the second constructor argument of the script type
// and is not read from here. The 12 matches the blocks that Value and the device test allocate for
// a wrapper.
NativeTypeRow Row() { return NativeTypeRow{"game/script/ui/ui", "uiwidget", "NtUIWidget", 12, 4, 1, false}; }

// Rows of the tables the tests call.
constexpr uint32_t kBmClone = 3, kBmShow = 4, kBmGetY = 9, kBmSetY = 12, kBmTextureProperty = 26,
                   kBmGetTexture = 27, kBmSetTexture = 28;
// Row numbers are keys, not positions. Native searches the kind's list of row and function index
// pairs for them, so a list with gaps still resolves correctly.
constexpr uint32_t kDbRelease = 1, kDbWidth = 2, kDbHeight = 3, kDbNoImage = 4;
constexpr uint32_t kMeSetMin = 26, kMeSetMax = 27, kMeSetValue = 28, kMeGetValue = 29, kMeMinProperty = 51;
constexpr uint32_t kMlSetValue = 17, kMlGetValue = 18;
constexpr uint32_t kSlSetMax = 29, kSlSetValue = 32, kSlGetValue = 33, kSlKnobHeightProperty = 57,
                   kSlKnobWidthProperty = 58, kSlFixed = 10;
// The thumb, top and bottom rows are read together in one loop of the scrollbar test, and each is
// expected to hold an int property that starts at 0.
constexpr uint32_t kSbPivot = 7, kSbDisabledColour = 11, kSbThumb = 15, kSbTop = 16, kSbBottom = 17, kSbEndSize = 18;
// Corner n is read at kNgCorner0 + n and written at kNgSetCorner0 + n for n from 0 to 3, so
// reading uses rows 21 to 24 and writing uses rows 25 to 28.
constexpr uint32_t kNgMaterial = 19, kNgCorner0 = 21, kNgSetCorner0 = 25;
// kPdZero and kPdZeroToo are two rows of the table that lead to the same registered function,
// which the map test checks by comparing their indices.
constexpr uint32_t kPdWidgetRef = 15, kPdFalse = 26, kPdSetFlag = 27, kPdRaise = 28, kPdEnsureFalse = 29,
                   kPdZero = 31, kPdZeroToo = 32;

// Counts the Vector3 changes its children report.
class Parent : public UISuperWidget {
public:
    // Counts first and then forwards, so the container still reacts to the change as it would
    // without the counter.
    void OnVector3PropertyChanged(UIPropertyVec3* property) override {
        ++changes;
        UISuperWidget::OnVector3PropertyChanged(property);
    }
    int changes = 0;
};

// One drawn quad with its own copy of four vertices. The sink is handed only a pointer, so the
// copy is what lets a test look at the vertices after the draw call has returned.
struct Quad {
    int32_t id;
    std::vector<PrimitiveVertex> v;
};
// Global because the sink is a plain function without a context argument. SetUp empties it, and
// the drawing test empties it again before each Draw so that the counts belong to one widget.
std::vector<Quad> g_quads;
// The count is in quads, not vertices: quad q takes vertices 4q to 4q + 3. A count of 2 therefore
// reads eight vertices and stores the slices 0-3 and 4-7 as two entries with the same id.
void TakeQuads(int32_t id, const PrimitiveVertex* v, int32_t count, uint32_t) {
    for (int32_t q = 0; q < count; ++q) g_quads.push_back(Quad{id, std::vector<PrimitiveVertex>(v + 4 * q, v + 4 * q + 4)});
}

// Owns what the tests allocate. Blocks hold the wrappers, records, arguments and results, and
// m_values remembers which blocks contain a constructed wrapper and which type must destruct it.
class PictureNatives : public ::testing::Test {
protected:
    void SetUp() override {
        g_quads.clear();
        UI_SetQuadSink(TakeQuads);
    }
    // The order matters: values live inside the blocks and their widgets may point at records
    // there, so each value is destructed before any block is freed. Tests that destruct a value
    // themselves leave it in m_values, so DestructValue runs on it a second time here and has to
    // cope with that.
    void TearDown() override {
        UI_SetQuadSink(nullptr);
        for (auto& [type, v] : m_values) type->DestructValue(v);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
    }
    // Memory comes from the default allocator so that ArenaOffsetOf can turn its address into a
    // script reference, which a stack variable could not offer. The zero fill counts as well: a
    // wrapper or record built by hand sets only the fields it needs, and the rest reads as null or
    // 0.
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    // Builds one script type per kind on first use and keeps them for the whole run. Kinds count
    // from 1, so kind 1 sits at index 0 and the lookup subtracts one; a kind of 0 would index
    // outside the vector.
    static NtUIWrapperScriptType& Type(W kind) {
        static std::vector<std::unique_ptr<NtUIWrapperScriptType>> types;
        if (types.empty())
            for (uint32_t k = 1; k <= kUIWrapperKindCount; ++k)
                types.push_back(std::make_unique<NtUIWrapperScriptType>(Row(), static_cast<W>(k)));
        return *types[static_cast<uint32_t>(kind) - 1];
    }
    // Constructs a wrapper from an optional initial-data record and registers it for tear-down.
    // For several kinds the widget reference is still null afterwards and the first native that
    // needs a widget makes it, so tests call a native before they use v->widget directly. The map
    // widget is there at once.
    NtUIWrapper* Value(W kind, const void* record = nullptr) {
        auto* v = static_cast<NtUIWrapper*>(Block(12));
        Type(kind).ConstructValue(v, record);
        m_values.emplace_back(&Type(kind), v);
        return v;
    }
    // A row that is not registered marks the test as failed but does not stop it: the caller goes
    // on with index 0.
    static uint32_t Native(W kind, uint32_t row) {
        for (const auto& [r, index] : UIWrapperNatives(kind))
            if (r == row) return index;
        ADD_FAILURE() << "no native at " << row;
        return 0;
    }
    // Native `row` of `kind` on `self`; the result block (16 bytes of 0xEE).
    uint8_t* Call(W kind, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        auto* result = static_cast<uint8_t*>(Block(16));
        // The filler makes an unwritten result visible. A native that answers nothing leaves 0xEE
        // in the first byte, which the map test relies on.
        std::memset(result, 0xEE, 16);
        // Calls the native as a script would: self passed as an object pointer, arguments as
        // 32-bit words with their count, and the answer written through a reference to the result
        // block.
        GetNativeFunction(Native(kind, row))
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return result;
    }
    float Float(W kind, uint32_t row, void* self) {
        float f;
        std::memcpy(&f, Call(kind, row, self), 4);
        return f;
    }
    int32_t Int(W kind, uint32_t row, void* self) {
        int32_t i;
        std::memcpy(&i, Call(kind, row, self), 4);
        return i;
    }
    NtUIHandle Handle(W kind, uint32_t row, void* self) {
        NtUIHandle h;
        std::memcpy(&h, Call(kind, row, self), sizeof h);
        return h;
    }
    // Passes the bits of the float and does not convert its value: 0.25f travels as the word
    // 0x3E800000, whereas a cast to an integer would pass 0.
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    // Record fields are written with memcpy at a byte offset, so a record needs no matching struct
    // and the offsets in the tests can be compared directly with those the widget reads.
    static void Put(uint8_t* b, uint32_t at, uint32_t word) { std::memcpy(b + at, &word, 4); }
    static void PutF(uint8_t* b, uint32_t at, float f) { std::memcpy(b + at, &f, 4); }
    // A value argument: the slot holds the value's address.
    static uint32_t Arg(const void* value) { return ArenaOffsetOf(value); }

    // Each wrapper is paired with the type that constructed it, because destruction has to go
    // through the same kind.
    std::vector<std::pair<NtUIWrapperScriptType*, NtUIWrapper*>> m_values;
    std::vector<void*> m_blocks;
};

TEST_F(PictureNatives, APositionComponentSetsThatComponentAndTellsTheOwnerOnlyOfAChange) {
    NtUIWrapper* v = Value(W::Bitmap);
    auto* parent = new Parent();
    // A fresh bitmap value has no widget yet. Show makes one, so that there is something to add to
    // the parent on the next line.
    Call(W::Bitmap, kBmShow, v);
    parent->AddChild(v->widget.Get());
    Call(W::Bitmap, kBmSetY, v, {F(0.25f)});
    const Vector3& p = v->widget->Position().Value();
    // The native takes only y, so x and z must still hold the start value 0.5. Checking them
    // catches a setter that overwrites the whole vector.
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    EXPECT_FLOAT_EQ(Float(W::Bitmap, kBmGetY, v), 0.25f);
    // Exactly one report: showing the bitmap and adding it to the parent do not count as position
    // changes.
    EXPECT_EQ(parent->changes, 1);
    Call(W::Bitmap, kBmSetY, v, {F(0.25f)});
    EXPECT_EQ(parent->changes, 1) << "the same value tells nobody";
    // The value owns the bitmap, and destructing it takes the bitmap out of its parent. That has
    // to come before the parent is deleted, or the value would be left with a widget whose parent
    // is gone.
    Type(W::Bitmap).DestructValue(v);
    delete parent;
}

TEST_F(PictureNatives, TheTextureIdIsSetDirectlyOrThroughItsProperty) {
    NtUIWrapper* v = Value(W::Bitmap);
    Call(W::Bitmap, kBmSetTexture, v, {7});
    EXPECT_EQ(Int(W::Bitmap, kBmGetTexture, v), 7);
    // The handle is copied into an arena block because the property native receives it as its self
    // object. The result block of the first call is left alone.
    auto* handle = static_cast<NtUIHandle*>(Block(8));
    *handle = Handle(W::Bitmap, kBmTextureProperty, v);
    // External marks a handle that refers to a property owned by the widget, so ending the handle
    // must not free it. The kind is stored in the first pad byte.
    EXPECT_EQ(handle->external, 1);
    EXPECT_EQ(handle->pad[0], static_cast<uint8_t>(UIPropertyValueKind::Texture));
    // The texture property type's SetValue (its row 2).
    const uint32_t nine = 9;
    // Row 2 is also position 2 in the property table, so it is indexed directly here. The empty
    // result reference is enough because the setter has nothing to answer, and the new id is then
    // read back through the bitmap.
    GetNativeFunction(UIPropertyNatives(UIPropertyValueKind::Texture)[2].second)
        .immediate(reinterpret_cast<ScriptObject*>(handle), 1, &nine, {});
    EXPECT_EQ(Int(W::Bitmap, kBmGetTexture, v), 9);
}

TEST_F(PictureNatives, CloneFromTakesACopyBesideTheOriginalAndLeavesAReferredWidgetAlive) {
    auto* root = new Parent();
    NtUIWrapper* original = Value(W::Bitmap);
    Call(W::Bitmap, kBmSetTexture, original, {5});
    Call(W::Bitmap, kBmSetY, original, {F(0.75f)});
    root->AddChild(original->widget.Get());

    // The value refers to a widget owned elsewhere: the clone replaces the
    // reference and the widget lives on.
    auto* external = new UIBitmap();
    NtUIWrapper* v = Value(W::Bitmap);
    // Set up by hand as a reference: external 1 tells the value that it does not own the widget.
    // The test therefore deletes the widget itself at the end.
    v->widget = Ref32<UIWidgetBase>(external);
    v->external = 1;
    Call(W::Bitmap, kBmClone, v, {Arg(original)});
    UIWidgetBase* copy = v->widget.Get();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, external);
    EXPECT_NE(copy, original->widget.Get());
    // The flag drops back to 0 because the value owns its clone. If it stayed at 1, destructing
    // the value would leave the copy behind in the root.
    EXPECT_EQ(v->external, 0);
    EXPECT_EQ(copy->Parent(), root);
    // The original and the clone: the copy joins the parent of the original, although the value
    // that asked for it had no parent.
    EXPECT_EQ(root->Children().Count(), 2);
    EXPECT_EQ(Int(W::Bitmap, kBmGetTexture, v), 5);
    EXPECT_FLOAT_EQ(copy->Position().Value().y, 0.75f);
    EXPECT_EQ(original->widget->Parent(), root) << "the original is untouched";
    EXPECT_EQ(external->TextureId().Value(), 0) << "the referred widget is alive";

    // A null argument and an argument without a widget change nothing.
    NtUIWrapper* none = Value(W::Bitmap);
    // Word 0 is the null reference, while the second call passes a real wrapper whose widget was
    // never made. Cloning must not make one in the argument, which the last check of this group
    // confirms.
    Call(W::Bitmap, kBmClone, v, {0});
    Call(W::Bitmap, kBmClone, v, {Arg(none)});
    EXPECT_EQ(v->widget.Get(), copy);
    EXPECT_TRUE(none->widget.IsNull());

    // Both values own their widgets, so destructing them empties the root. Only then is the root
    // deleted, together with the external widget that no value refers to any more.
    Type(W::Bitmap).DestructValue(v);
    Type(W::Bitmap).DestructValue(original);
    EXPECT_TRUE(root->Children().IsEmpty());
    delete external;
    delete root;
}

TEST_F(PictureNatives, TheMeterClampsItsValueToItsRangeTheMinimumFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        uint32_t row;
        float argument;
    };
    // A fresh meter ranges from 0 to 100. Clamping changes the stored value: 80 falls to 50 when
    // the maximum drops to 50, and stays 50 when the maximum rises to 200. With minimum 10 and
    // maximum 5, setting 7 gives 10, because the minimum is tested before the maximum; the other
    // order would give 5. A NaN ends at the minimum, here 20.
    const struct {
        std::vector<Step> steps;
        float value;
    } cases[] = {
        {{{kMeSetValue, 150}}, 100},
        {{{kMeSetValue, -5}}, 0},
        {{{kMeSetValue, 80}, {kMeSetMax, 50}}, 50},
        {{{kMeSetValue, 80}, {kMeSetMax, 50}, {kMeSetMax, 200}}, 50},
        {{{kMeSetValue, 50}, {kMeSetMin, 60}}, 60},
        {{{kMeSetMin, 10}, {kMeSetMax, 5}, {kMeSetValue, 7}}, 10},
        {{{kMeSetMin, 20}, {kMeSetValue, nan}}, 20},
    };
    for (const auto& c : cases) {
        // Every case gets its own meter, so the range left by one case cannot shift the next.
        NtUIWrapper* v = Value(W::Meter);
        for (const Step& s : c.steps) Call(W::Meter, s.row, v, {F(s.argument)});
        EXPECT_FLOAT_EQ(Float(W::Meter, kMeGetValue, v), c.value) << c.steps.size() << " steps";
    }
    // The liquid meter's natives are the meter's model on its own class.
    NtUIWrapper* liquid = Value(W::MeterLiquid);
    Call(W::MeterLiquid, kMlSetValue, liquid, {F(150)});
    EXPECT_NE(dynamic_cast<UIMeterLiquid*>(liquid->widget.Get()), nullptr);
    EXPECT_FLOAT_EQ(Float(W::MeterLiquid, kMlGetValue, liquid), 100);
    // The range's handles are the widget's properties.
    NtUIWrapper* m = Value(W::Meter);
    // Compares addresses, not values: the handle must lead to the property inside the widget, so
    // that a script writing through it changes the meter itself.
    EXPECT_EQ(Handle(W::Meter, kMeMinProperty, m).object.Get(), &static_cast<UIMeter*>(m->widget.Get())->Minimum());
}

TEST_F(PictureNatives, MeterRecordsSetTheRangeBeforeTheValue) {
    // Offsets are bytes from the start of the record. The colour at 0x5c is one ARGB word, so
    // 0xFF00FF00 has a green byte of 0xFF and y becomes 1. The value 150 at 0x68 meets the maximum
    // 100 at 0x64 and is stored as 100.
    auto* record = static_cast<uint8_t*>(Block(0x100));
    Put(record, 0x5c, 0xFF00FF00u);  // fill colour: green
    PutF(record, 0x60, 0);
    PutF(record, 0x64, 100);
    PutF(record, 0x68, 150);
    Put(record, 0x6c, 3);  // empty texture
    Put(record, 0x70, 4);  // fill texture
    NtUIWrapper* v = Value(W::Meter, record);
    auto* meter = dynamic_cast<UIMeter*>(v->widget.Get());
    ASSERT_NE(meter, nullptr);
    EXPECT_FLOAT_EQ(meter->Value(), 100);
    EXPECT_EQ(meter->EmptyTexture().Value(), 3);
    EXPECT_EQ(meter->FillTexture().Value(), 4);
    EXPECT_FLOAT_EQ(meter->FillColour().Value().y, 1);
    // The widget keeps the address of the record and no copy, so a record has to outlive the
    // widgets built from it.
    EXPECT_EQ(meter->styleRecord, record);

    // The liquid meter's record holds no range: 250 meets the start 0-100.
    auto* liquid = static_cast<uint8_t*>(Block(0x104));
    Put(liquid, 0x5c, 11);
    Put(liquid, 0x60, 12);
    // The value sits at 0x74 in this layout, not at 0x68 as in the plain meter's record. The two
    // layouts also give 0x5c a different meaning: a material id here, a colour there.
    PutF(liquid, 0x74, 250);
    liquid[0xf8] = 1;
    NtUIWrapper* l = Value(W::MeterLiquid, liquid);
    auto* lw = dynamic_cast<UIMeterLiquid*>(l->widget.Get());
    ASSERT_NE(lw, nullptr);
    EXPECT_FLOAT_EQ(Float(W::MeterLiquid, kMlGetValue, l), 100);
    EXPECT_EQ(lw->FillMaterial().Value(), 11);
    EXPECT_EQ(lw->EmptyMaterial().Value(), 12);
    EXPECT_EQ(lw->styleFlag, 1);
    // The entry is an address inside the record itself, 0xfc bytes from its start, so it is valid
    // only as long as the record is.
    EXPECT_EQ(lw->styleEntry, liquid + 0xfc);
    EXPECT_EQ(lw->styleRecord, nullptr) << "its simple start binds no animations";

    // A dynamic bitmap reads the widget base only and keeps nothing of it.
    NtUIWrapper* d = Value(W::DynamicBitmap, liquid);
    EXPECT_EQ(d->widget->styleRecord, nullptr);
    EXPECT_EQ(d->widget->styleEntry, nullptr);
}

TEST_F(PictureNatives, TheSliderKeepsItsValueUnclampedAndSizesItsKnobByItsRecordsMode) {
    NtUIWrapper* v = Value(W::Slider);
    Call(W::Slider, kSlSetValue, v, {F(150)});
    EXPECT_FLOAT_EQ(Float(W::Slider, kSlGetValue, v), 150);
    // Lowering the maximum below the current value does not pull the value down, in contrast to
    // the meter, where the same step from 80 to 50 changes it.
    Call(W::Slider, kSlSetMax, v, {F(50)});
    EXPECT_FLOAT_EQ(Float(W::Slider, kSlGetValue, v), 150);
    Call(W::Slider, kSlSetValue, v, {F(std::numeric_limits<float>::quiet_NaN())});
    EXPECT_FLOAT_EQ(Float(W::Slider, kSlGetValue, v), 0) << "a NaN is the minimum";

    const struct {
        uint32_t mode;
        float height, width;
    } cases[] = {{0, 0.1f, 0.05f}, {1, 10, 5}};
    // The mode decides the unit of the knob size. In mode 0 the record's 10 and 5 are hundredths
    // and become 0.1 and 0.05; in mode 1 they are taken as they stand. The row kSlFixed answers
    // that mode again as one byte.
    for (const auto& c : cases) {
        auto* record = static_cast<uint8_t*>(Block(0x10c));
        PutF(record, 0x60, 100);
        // The value 150 at 0x64 is above the 100 at 0x60 on purpose, so a clamp anywhere in the
        // record's path would show up in the check below.
        PutF(record, 0x64, 150);
        Put(record, 0x6c, c.mode);
        PutF(record, 0x70, 10);
        PutF(record, 0x74, 5);
        Put(record, 0x78, 21);
        Put(record, 0x7c, 22);
        NtUIWrapper* s = Value(W::Slider, record);
        auto* slider = dynamic_cast<UISlider*>(s->widget.Get());
        ASSERT_NE(slider, nullptr);
        const NtUIHandle height = Handle(W::Slider, kSlKnobHeightProperty, s);
        const NtUIHandle width = Handle(W::Slider, kSlKnobWidthProperty, s);
        EXPECT_FLOAT_EQ(static_cast<UIPropertyFloat*>(height.object.Get())->Value(), c.height) << c.mode;
        EXPECT_FLOAT_EQ(static_cast<UIPropertyFloat*>(width.object.Get())->Value(), c.width) << c.mode;
        EXPECT_EQ(Call(W::Slider, kSlFixed, s)[0], c.mode);
        EXPECT_FLOAT_EQ(slider->Value(), 150) << "the record's value is not clamped";
        EXPECT_EQ(slider->TrackTexture().Value(), 21);
        EXPECT_EQ(slider->KnobTexture().Value(), 22);
    }
}

TEST_F(PictureNatives, TheScrollbarsTableHasNoEnableDisableOrSelectableRows) {
    NtUIWrapper* v = Value(W::Scrollbar);
    Call(W::Scrollbar, kSbPivot, v, {F(0.1f), F(0.2f), F(0.3f)});
    Call(W::Scrollbar, kSbDisabledColour, v, {F(0.25f), F(0.5f), F(0.75f), F(1)});
    auto* bar = dynamic_cast<UIScrollbar*>(v->widget.Get());
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->Pivot().Value().z, 0.3f);
    EXPECT_FLOAT_EQ(bar->DisabledColour().Value().y, 0.5f);
    EXPECT_FLOAT_EQ(static_cast<UIPropertyFloat*>(Handle(W::Scrollbar, kSbEndSize, v).object.Get())->Value(), 0.1f);
    for (uint32_t row : {kSbThumb, kSbTop, kSbBottom})
        EXPECT_EQ(static_cast<UIPropertyInt*>(Handle(W::Scrollbar, row, v).object.Get())->Value(), 0) << row;
    uint32_t rows = 0;
    // Takes the highest row plus one. Together with the size check this shows a table without
    // holes: 29 entries with 28 as the highest row fill 0 to 28, as long as no row repeats.
    for (const auto& [row, index] : UIWrapperNatives(W::Scrollbar)) rows = std::max(rows, row + 1);
    EXPECT_EQ(UIWrapperNatives(W::Scrollbar).size(), 29u);
    EXPECT_EQ(rows, 29u);
}

TEST_F(PictureNatives, APolygonStartsUprightAndItsCornersMirrorIt) {
    NtUIWrapper* v = Value(W::NGAPoly);
    EXPECT_EQ(Int(W::NGAPoly, kNgMaterial, v), 0);
    EXPECT_FALSE(v->widget.IsNull()) << "asking for the material made the widget";
    // Corners run from (0, 1) through (1, 1) and (1, 0) to (0, 0). The mirrored table replaces x
    // by 1 - x and keeps y, so corner 0 moves from (0, 1) to (1, 1). Zeros and ones are exact as
    // floats, which allows EXPECT_EQ.
    const float upright[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float mirrored[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (uint32_t n = 0; n < 4; ++n) {
        // Each corner is read through its handle before its setter runs, so the start values are
        // seen. The new values are checked afterwards on the widget itself, once all four are set.
        const NtUIHandle h = Handle(W::NGAPoly, kNgCorner0 + n, v);
        EXPECT_EQ(h.pad[0], static_cast<uint8_t>(UIPropertyValueKind::Vec2));
        const UIVector2& c = static_cast<UIPropertyVec2*>(h.object.Get())->Value();
        EXPECT_EQ(c.x, upright[n][0]) << n;
        EXPECT_EQ(c.y, upright[n][1]) << n;
        Call(W::NGAPoly, kNgSetCorner0 + n, v, {F(mirrored[n][0]), F(mirrored[n][1])});
    }
    auto* poly = static_cast<UINGAPoly*>(v->widget.Get());
    for (int32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(poly->Corner(n).Value().x, mirrored[n][0]) << n;
        EXPECT_EQ(poly->Corner(n).Value().y, mirrored[n][1]) << n;
        // The setter has two arguments, and the third component stays at 0.
        EXPECT_EQ(poly->Corner(n).Value().z, 0.0f);
    }
}

TEST_F(PictureNatives, TheMapWidgetAnswersFixedValuesAboutTheWidgetItWasBuiltWith) {
    NtUIWrapper* v = Value(W::PDAMap);
    UIWidgetBase* made = v->widget.Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Call(W::PDAMap, kPdFalse, v)[0], 0);
    // The answer is the widget's arena offset. Int returns it as signed, so it is cast back to
    // unsigned before the comparison.
    EXPECT_EQ(static_cast<uint32_t>(Int(W::PDAMap, kPdWidgetRef, v)), ArenaOffsetOf(made));
    EXPECT_EQ(Call(W::PDAMap, kPdEnsureFalse, v)[0], 0);
    EXPECT_FLOAT_EQ(Float(W::PDAMap, kPdZero, v), 0.0f);
    EXPECT_EQ(Native(W::PDAMap, kPdZero), Native(W::PDAMap, kPdZeroToo));
    auto* map = static_cast<UIPDAMapWidget*>(made);
    // Sent twice to show that the flag is assigned and not counted or toggled: a counter would now
    // hold 2 and a toggle 0.
    Call(W::PDAMap, kPdSetFlag, v, {1});
    Call(W::PDAMap, kPdSetFlag, v, {1});
    EXPECT_EQ(map->MapState(), 1);
    Call(W::PDAMap, kPdSetFlag, v, {0});
    EXPECT_EQ(map->MapState(), 0);
    uint8_t* untouched = Call(W::PDAMap, kPdRaise, v);
    // Raise sets the state to 1 without an argument. The state was 0 just before, so the change
    // can only come from this call.
    EXPECT_EQ(map->MapState(), 1);
    EXPECT_EQ(untouched[0], 0xEE) << "no result is written";
    // A value that holds none makes one for the fixed answers too, but not
    // for GetFalse.
    auto* empty = static_cast<NtUIWrapper*>(Block(12));
    empty->kind = static_cast<uint32_t>(W::PDAMap);
    m_values.emplace_back(&Type(W::PDAMap), empty);
    Call(W::PDAMap, kPdFalse, empty);
    EXPECT_TRUE(empty->widget.IsNull());
    Call(W::PDAMap, kPdZeroToo, empty);
    EXPECT_NE(dynamic_cast<UIPDAMapWidget*>(empty->widget.Get()), nullptr);
}

// A range of zero width fills nothing and puts the knob at the track's
// start; NaN values and bounds never reach a vertex.
TEST_F(PictureNatives, EmptyRangesAndNaNsDrawFromTheStart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first case has a range of zero width, where (value - minimum) / (maximum - minimum)
    // would be 0 / 0. The others put a NaN in the value, the minimum and the maximum in turn,
    // because each takes a different way into the calculation.
    const struct {
        float minimum, maximum, value;
    } cases[] = {{50, 50, 50}, {0, 100, nan}, {nan, 100, 40}, {0, nan, 40}};
    auto finite = [](const Quad& q) {
        for (const PrimitiveVertex& p : q.v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.u)) return false;
        return true;
    };
    for (const auto& c : cases) {
        UIMeter meter;
        meter.SetSize(0.5f, 0.1f, 0.0f);
        meter.Minimum().Set(c.minimum);
        meter.Maximum().Set(c.maximum);
        meter.SetValue(c.value);
        // Emptied right before the draw, so the two quads expected next are the filled and the
        // empty part of this meter alone.
        g_quads.clear();
        meter.Draw();
        ASSERT_EQ(g_quads.size(), 2u);
        EXPECT_TRUE(finite(g_quads[0]) && finite(g_quads[1])) << c.minimum << " " << c.maximum << " " << c.value;
        // Vertices 0 and 1 differ in x by the width of the quad, so equal x values mean a filled
        // part of zero width.
        EXPECT_FLOAT_EQ(g_quads[0].v[0].x, g_quads[0].v[1].x) << "the filled part is empty";

        UISlider slider;
        slider.SetSize(0.5f, 0.1f, 0.0f);
        slider.SetMinimum(c.minimum);
        slider.SetMaximum(c.maximum);
        slider.SetValue(c.value);
        // The slider does not clamp, yet a NaN is replaced when it is set, so reading the value
        // back must give a number in every case.
        EXPECT_FALSE(std::isnan(slider.Value()));
        g_quads.clear();
        slider.Draw();
        ASSERT_GE(g_quads.size(), 2u);
        for (const Quad& q : g_quads) EXPECT_TRUE(finite(q));
        // The knob's left edge at the track start, the track one piece beside it.
        EXPECT_EQ(g_quads.size(), 2u) << c.minimum << " " << c.maximum << " " << c.value;
    }
}

class PictureDevice : public testing_gfx::SceneDeviceTest {};

TEST_F(PictureDevice, ADynamicBitmapHoldsItsImageUntilReleasedAndAnswersItsSize) {
    // This fixture has none of the helpers above, so the type, the wrapper and the result block
    // are made by hand and released in reverse at the end: first the value is destructed, then its
    // memory is freed.
    NtUIWrapperScriptType type(Row(), W::DynamicBitmap);
    auto* v = static_cast<NtUIWrapper*>(GetDefaultAllocator()->Alloc(12, kMemTagMisc));
    type.ConstructValue(v, nullptr);
    auto* result = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(4, kMemTagMisc));
    auto call = [&](uint32_t row) {
        uint32_t index = 0;
        for (const auto& [r, i] : UIWrapperNatives(W::DynamicBitmap))
            if (r == row) index = i;
        // Refilled before each call, so an answer left over from the previous native cannot pass
        // for a new one.
        std::memset(result, 0xEE, 4);
        GetNativeFunction(index).immediate(reinterpret_cast<ScriptObject*>(v), 0, nullptr, Ref32<void>(result));
        int32_t answer = 0;
        std::memcpy(&answer, result, 4);
        // The no-image native answers a single byte and the size natives a whole word. Read as a
        // word, an answer of 1 would still carry the 0xEE filler in its upper three bytes, so only
        // the first byte is used.
        return row == kDbNoImage ? result[0] : answer;
    };
    EXPECT_EQ(call(kDbNoImage), 1);
    EXPECT_EQ(call(kDbWidth), 0);
    auto* texture = new PCTexture();
    texture->CreateBlank(64, 32, 1, 0, true);
    // On success the value takes over the texture, and the test does not release it again. In the
    // refused case further down the caller still holds its texture and releases it.
    ASSERT_TRUE(NtUIDynamicBitmap::SetImage(v, texture));
    EXPECT_EQ(call(kDbNoImage), 0);
    EXPECT_EQ(call(kDbWidth), 64);
    EXPECT_EQ(call(kDbHeight), 32);
    // Release drops the image but leaves the value usable: it answers the no-image state and a
    // height of 0, as it did before the image was set.
    call(kDbRelease);
    EXPECT_EQ(call(kDbNoImage), 1);
    EXPECT_EQ(call(kDbHeight), 0);
    // A value of another class takes no image: the caller keeps it.
    NtUIWrapper bitmap;
    bitmap.kind = static_cast<uint32_t>(W::Bitmap);
    auto* kept = new PCTexture();
    EXPECT_FALSE(NtUIDynamicBitmap::SetImage(&bitmap, kept));
    kept->Release();
    type.DestructValue(v);
    GetDefaultAllocator()->Free(result);
    GetDefaultAllocator()->Free(v);
}

// Ids that name nothing in the loaded tables find nothing: the picture goes
// to the device untextured, the polygon without a material, and the frame
// draws.
TEST_F(PictureDevice, IdsThatNameNothingDrawWithoutTextureOrMaterial) {
    BeginView();
    UIBitmap bitmap;
    bitmap.SetSize(0.5f, 0.5f, 0.0f);
    // The largest int here and a negative id for the polygon below try both ends, so neither a
    // missing upper check nor a missing lower check in the lookups would go unnoticed.
    bitmap.TextureId().Set(0x7FFFFFFF);
    bitmap.Draw();
    UINGAPoly poly;
    poly.SetSize(0.5f, 0.5f, 0.0f);
    poly.MaterialId().Set(-7);
    poly.Draw();
    // The picture must still reach the device as one primitive. An unknown id costs it only its
    // texture, and the drawing is not skipped.
    const auto pictures = Drawn<PCPrimitive>();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->Texture(), nullptr);
    for (const PCNGAPrimitive* p : Drawn<PCNGAPrimitive>()) EXPECT_EQ(p->Material(), nullptr);
    EndView();
}

}  // namespace
