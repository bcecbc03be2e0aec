// The full-screen picture and model values of the scripts: which variant of
// a picture a display takes, pictures shared between widgets and given back
// one use per widget, the names and the record of a render image, and the
// model's position, fit flags and records that name no render model.
#include "ui/screens/ui_image_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "render/backend/pc_render_image.h"
#include "script/native_args.h"
#include "ui/widgets/ui_model.h"
#include "ui/widgets/ui_render_img.h"
#include "ui/widgets/ui_space.h"

namespace {

using namespace qel;
using K = UIImageValueKind;

// Mirrors the eight bytes a script value takes, which is why Value allocates blocks of 8. widget
// is an arena offset, not a pointer, and is zero until a widget exists.
struct Handle {
    uint32_t widget = 0;
    uint8_t external = 0;
    uint8_t pad[3] = {0, 0, 0};
};

// Render-image rows.
constexpr uint32_t kName1 = 9, kName2 = 10, kKeepAspect = 14, kGetKeepAspect = 15, kAcquire = 22, kRelease = 23,
                   kImageWidgetRef = 24;
// Model rows.
constexpr uint32_t kFitAxes = 3, kFitX = 4, kFitY = 5, kFitZ = 6, kShow = 7, kPosition = 10;

// File-wide because the loader is a plain function pointer and cannot reach the fixture. SetUp
// zeroes both counters, so a test reads its own loads and releases.
int g_loads = 0;
int g_released = 0;
class CountedImage final : public IRenderImage {
public:
    void Release() override {
        // Counts before deleting, since the object is gone after the next statement. An image must
        // therefore come from new, as LoadCounted makes it.
        ++g_released;
        delete this;
    }
    void GetSize(uint32_t* w, uint32_t* h) const override { *w = *h = 4; }
    void Draw(float, float, float, float, float, float, float, float, float, bool) override {}
};
IRenderImage* LoadCounted(const char* name) {
    // The name "missing" stands for a picture that cannot be loaded. It returns before the count,
    // so g_loads holds successful loads.
    if (std::string(name) == "missing") return nullptr;
    ++g_loads;
    return new CountedImage();
}

class ImageNatives : public ::testing::Test {
protected:
    void SetUp() override {
        g_loads = g_released = 0;
        // Setting a loader hands back the one in place before. It is kept so that TearDown can
        // restore it for tests outside this fixture.
        m_loader = UIRenderImage_SetLoader(&LoadCounted);
    }
    // The order matters: the values live inside the blocks, so they are destructed before the
    // blocks are freed. The shared count is read last, once every value has had the chance to give
    // its use back.
    void TearDown() override {
        for (auto& [kind, v] : m_values) Type(kind).DestructValue(v);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
        UIRenderImage_SetLoader(m_loader);
        EXPECT_EQ(UI_SharedRenderImageCount(), 0) << "every use given back";
    }
    // Gives zeroed memory from the default allocator, so that ArenaOffsetOf can name it by a
    // 32-bit offset. The fixture owns the block until TearDown, so results and records stay
    // readable for the whole test.
    void* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return b;
    }
    // The types are built on the first call and kept for later tests. The building order must
    // follow the numeric values of K, because the return statement uses the kind as an index.
    static NtUIImageFamilyScriptType& Type(K kind) {
        static std::vector<std::unique_ptr<NtUIImageFamilyScriptType>> types;
        if (types.empty())
            for (K k : {K::RenderImage, K::Model})
                types.push_back(std::make_unique<NtUIImageFamilyScriptType>(
                    NativeTypeRow{"game/script/ui/ui", "uirenderimage", "NtUIRenderImage", 8, 4, 1, false}, k));
        return *types[static_cast<uint32_t>(kind)];
    }
    // A null record constructs a value without initial data. The value is noted for TearDown, so a
    // test that destructs one itself causes a second DestructValue on the same handle.
    Handle* Value(K kind, const void* record = nullptr) {
        auto* v = static_cast<Handle*>(Block(8));
        Type(kind).ConstructValue(v, record);
        m_values.emplace_back(kind, v);
        return v;
    }
    // Finds the native's function index by its row, then calls it as the script would, with the
    // handle as self and each argument as one 32-bit word.
    uint8_t* Call(K kind, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        uint32_t index = 0;
        for (const auto& [r, i] : UIImageFamilyNatives(kind))
            if (r == row) index = i;
        EXPECT_NE(index, 0u) << "no native at " << row;
        auto* result = static_cast<uint8_t*>(Block(16));
        // The fill makes a native that writes nothing distinguishable from one that answers 0 or
        // false.
        std::memset(result, 0xEE, 16);
        GetNativeFunction(index).immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()),
                                           args.data(), Ref32<void>(result));
        return result;
    }
    bool Bool(K kind, uint32_t row, void* self) { return *Call(kind, row, self) != 0; }
    // Copies the text with its terminator into a block, because a native receives a string as an
    // arena offset. Passing 0 in place of this offset gives a null name.
    uint32_t Text(const std::string& s) {
        auto* t = static_cast<char*>(Block(s.size() + 1));
        std::memcpy(t, s.c_str(), s.size() + 1);
        return ArenaOffsetOf(t);
    }
    // Carries the bits of the float rather than its numeric value: 1.0f becomes 0x3F800000, where
    // a plain cast would give 1.
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    template <class T>
    static T* Widget(const Handle* h) {
        // The offset is read as a UIWidgetBase first, and the dynamic_cast then yields null if the
        // widget is of another type.
        return dynamic_cast<T*>(static_cast<UIWidgetBase*>(ArenaPointer(h->widget)));
    }
    // A render image naming `first` as its 4:3 picture.
    Handle* Picture(const std::string& first) {
        Handle* v = Value(K::RenderImage);
        Call(K::RenderImage, kName1, v, {Text(first)});
        return v;
    }

    std::vector<std::pair<K, Handle*>> m_values;
    std::vector<void*> m_blocks;
    UIRenderImageLoader m_loader = nullptr;
};

TEST_F(ImageNatives, TheVariantNearestTheDisplaysAspectWinsAndTiesKeepTheEarlierOne) {
    struct Case {
        const char* names[3];
        float screen;
        int32_t variant;
    } cases[] = {
        {{"a", "b", "c"}, kUIAspect16x9, 1},
        {{"a", "b", "c"}, kUIAspect4x3, 0},
        {{"a", "", "c"}, kUIAspect16x9, 2},  // |1.6 - 16/9| < |4/3 - 16/9|
        {{"a", "", ""}, kUIAspect16x9, 0},
        {{"a", "", ""}, kUIAspect4x3, 0},
        {{"", "", "c"}, kUIAspect4x3, 2},
        {{"", "", ""}, kUIAspect16x9, -1},
    };
    const float aspects[3] = {4.0f / 3.0f, 16.0f / 9.0f, 1.6f};
    for (const Case& c : cases) {
        UIRenderImg w;
        w.SetFirstName(c.names[0]);
        w.SetSecondName(c.names[1]);
        w.SetThirdName(c.names[2]);
        // Starts at a value no aspect can have. It is compared only when a variant was chosen, so
        // the test says nothing about the aspect for three empty names.
        float aspect = -1.0f;
        EXPECT_EQ(UIRenderImage_ChooseVariant(&w, c.screen, &aspect), c.variant)
            << c.names[0] << "|" << c.names[1] << "|" << c.names[2] << " at " << c.screen;
        if (c.variant >= 0) EXPECT_FLOAT_EQ(aspect, aspects[c.variant]);
    }
}

TEST_F(ImageNatives, WidgetsOfOneNameShareOneLoadUntilTheLastUseGoes) {
    // Without a device the UI keeps 4:3: name 1 is chosen.
    Handle* a = Picture("title");
    Handle* b = Picture("title");
    Call(K::RenderImage, kAcquire, a);
    Call(K::RenderImage, kAcquire, b);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(UI_SharedRenderImageRefs("title"), 2);
    EXPECT_EQ(Widget<UIRenderImg>(a)->Image(), Widget<UIRenderImg>(b)->Image());
    EXPECT_FLOAT_EQ(Widget<UIRenderImg>(a)->ImageAspect(), 4.0f / 3.0f);

    // One of two uses goes, so the count falls from 2 to 1 and the image stays loaded for b.
    Call(K::RenderImage, kRelease, a);
    EXPECT_EQ(Widget<UIRenderImg>(a)->Image(), nullptr) << "nothing to draw until it acquires again";
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(UI_SharedRenderImageRefs("title"), 1);
    Call(K::RenderImage, kRelease, b);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(UI_SharedRenderImageCount(), 0);

    // Deleting the value gives its use back as a release would.
    Call(K::RenderImage, kAcquire, a);
    EXPECT_EQ(g_loads, 2);
    // TearDown destructs this value again, so the first call has to leave it holding no use.
    Type(K::RenderImage).DestructValue(a);
    EXPECT_EQ(g_released, 2);
}

TEST_F(ImageNatives, AcquiringAgainKeepsOneUseSoOneReleaseFreesTheImage) {
    Handle* v = Picture("title");
    Call(K::RenderImage, kAcquire, v);
    // If the old use were dropped before the new one was taken, the count would touch zero and the
    // image would be loaded a second time, making g_loads 2.
    Call(K::RenderImage, kAcquire, v);
    EXPECT_EQ(g_loads, 1) << "the image stays loaded across the second acquire";
    EXPECT_EQ(UI_SharedRenderImageRefs("title"), 1);
    Call(K::RenderImage, kRelease, v);
    EXPECT_EQ(UI_SharedRenderImageCount(), 0);
    EXPECT_EQ(g_released, 1);

    // Another name, or one the loader has no image for, drops the use held.
    Call(K::RenderImage, kAcquire, v);
    Call(K::RenderImage, kName1, v, {Text("missing")});
    // The failed load still costs the value its old picture: "title" loses its last use and
    // g_released goes from 1 to 2.
    Call(K::RenderImage, kAcquire, v);
    EXPECT_EQ(Widget<UIRenderImg>(v)->Image(), nullptr);
    EXPECT_EQ(UI_SharedRenderImageCount(), 0);
    EXPECT_EQ(g_released, 2);
}

TEST_F(ImageNatives, NamesKeep127CharactersAndANullNameIsEmpty) {
    Handle* v = Value(K::RenderImage);
    Call(K::RenderImage, kName1, v, {Text(std::string(200, 'n'))});
    EXPECT_EQ(std::string(Widget<UIRenderImg>(v)->VariantName(0)), std::string(127, 'n'));
    Call(K::RenderImage, kName2, v, {Text("wide")});
    // The name is "wide" at this point, so an empty result shows that a null argument clears the
    // name instead of leaving it alone.
    Call(K::RenderImage, kName2, v, {0});
    EXPECT_STREQ(Widget<UIRenderImg>(v)->VariantName(1), "");
    Call(K::RenderImage, kKeepAspect, v, {1});
    EXPECT_TRUE(Bool(K::RenderImage, kGetKeepAspect, v));
}

TEST_F(ImageNatives, ARenderImageRecordGivesFlagsPlacementColourNamesAndAspect) {
    // The record is laid out by offset: two flag words at 0, five floats from 0x08, the aspect
    // byte at 0x1c, the colour at 0x20 and three name offsets from 0x24, ending at 0x30.
    auto* r = static_cast<uint8_t*>(Block(0x30));
    const uint32_t words[] = {0x10, 0x08};
    std::memcpy(r, words, 8);
    const float place[] = {0.25f, 0.75f, 21.0f, 0.5f, 0.4f};
    std::memcpy(r + 0x08, place, sizeof place);
    r[0x1c] = 1;
    // Alpha is the top byte and red the next: 0x80 gives 128/255 in w and 0xFF gives 1.0 in x. The
    // third name is a null offset and reads back as empty.
    const uint32_t colour = 0x80FF0000u, names[] = {Text("four"), Text("wide"), 0};
    std::memcpy(r + 0x20, &colour, 4);
    std::memcpy(r + 0x24, names, sizeof names);
    Handle* v = Value(K::RenderImage, r);
    auto* w = Widget<UIRenderImg>(v);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(v->external, 0);
    // The two words combine to 0x18. The extra bit 0x01 is in neither of them.
    EXPECT_EQ(w->Flags().Value(), 0x19);
    EXPECT_FLOAT_EQ(w->Pivot().Value().x, 0.25f);
    // The first two floats serve twice: the pivot takes 0.25 and 0.75, and the position repeats
    // them.
    EXPECT_FLOAT_EQ(w->Position().Value().y, 0.75f);
    EXPECT_FLOAT_EQ(w->Size().Value().x, 0.5f);
    EXPECT_FLOAT_EQ(w->Size().Value().y, 0.4f);
    EXPECT_FLOAT_EQ(w->Colour().Value().x, 1.0f);
    EXPECT_NEAR(w->Colour().Value().w, 128.0f / 255.0f, 1e-6);
    EXPECT_STREQ(w->VariantName(0), "four");
    EXPECT_STREQ(w->VariantName(1), "wide");
    EXPECT_STREQ(w->VariantName(2), "");
    EXPECT_TRUE(w->AspectCorrection());
    // Without a record the value holds nothing until a native needs it.
    Handle* empty = Value(K::RenderImage);
    // The result was filled with 0xEE, so a zero here was really written, and asking for the
    // reference did not make a widget.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(Call(K::RenderImage, kImageWidgetRef, empty)), 0u);
}

TEST_F(ImageNatives, AModelTurnsAboutItsPositionAndKeepsItsFitFlags) {
    Handle* v = Value(K::Model);
    // Reading a flag is enough to create the widget, and a fresh model has its X fit on.
    EXPECT_TRUE(Bool(K::Model, kFitX, v));
    ASSERT_NE(Widget<UIModel>(v), nullptr) << "made on first need";
    Call(K::Model, kPosition, v, {F(0.2f), F(0.3f), F(0.0f)});
    const Vector3& pivot = Widget<UIModel>(v)->Pivot().Value();
    EXPECT_FLOAT_EQ(pivot.x, 0.2f);
    EXPECT_FLOAT_EQ(pivot.y, 0.3f);
    EXPECT_FLOAT_EQ(pivot.z, 0.0f);
    EXPECT_FLOAT_EQ(Widget<UIModel>(v)->Position().Value().y, 0.3f);
    Call(K::Model, kFitAxes, v, {1, 0, 1});
    EXPECT_TRUE(Bool(K::Model, kFitX, v));
    EXPECT_FALSE(Bool(K::Model, kFitY, v));
    EXPECT_TRUE(Bool(K::Model, kFitZ, v));
}

TEST_F(ImageNatives, AModelRecordNamingNoRenderModelDrawsNothingEvenShown) {
    // Covers both ways to name no model: the zero id and an id that matches nothing.
    for (uint32_t model : {0u, 0x7777u}) {
        auto* r = static_cast<uint8_t*>(Block(0x40));
        const uint32_t flags = 0x80;
        std::memcpy(r, &flags, 4);
        // The bytes at 0x38 and 0x3a are set while 0x39 between them stays zero, and the Y fit
        // reads false below.
        r[0x38] = 1;
        r[0x3a] = 1;
        std::memcpy(r + 0x3c, &model, 4);
        Handle* v = Value(K::Model, r);
        Call(K::Model, kShow, v);
        auto* w = Widget<UIModel>(v);
        ASSERT_NE(w, nullptr) << model;
        EXPECT_EQ(w->Model(), nullptr) << model;
        EXPECT_TRUE(w->IsInLayer1()) << model;
        EXPECT_FALSE(Bool(K::Model, kFitY, v)) << model;
        w->Draw();  // no model, no instance: nothing submitted
    }
}

}  // namespace
