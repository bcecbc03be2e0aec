// Timeline and animation members of a loaded screen class: when the screen
// object starts they take its root as owner and bind the properties their
// binding paths name; records that run past their script image build empty
// timelines; a widget's animation entry plays its own copy of the timeline
// member it names, bound to the entry's paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/ui_screen.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_widget_natives.h"
#include "ui/ui_screens.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_base.h"
#include "ui/widgets/widget_tree.h"
#include "../../script/script_fixture.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::NsUIScreen;
using qel::NtUIHandle;

// These ids tie the packages together: SetUp builds one type per id, repeats the ids in the Base
// and Dependency calls, and Start finds the test screen through kTestId.
constexpr uint32_t kCoreId = 2730, kScreenId = 2731, kPropertyId = 2732, kTimelineId = 2733, kBitmapId = 2734,
                   kAnimationId = 2735, kTestId = 2736;
// Binding paths name members by these symbols rather than by offset. The bitmap's select block in
// SetUp repeats the timeline symbol as raw text bytes, so the two must change together.
constexpr uint16_t kPropertySymbol = 0x5101, kTimelineSymbol = 0x5102;

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// One binding path takes three words, with the symbol last. This gives the same words as Paths
// with a single symbol.
ScriptInitial Path(uint16_t symbol) {
    return ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Word(0), ScriptInitial::Word(symbol)});
}
// Lays the paths end to end in one flat record, so two symbols give six words. The path count is
// not stored here; FloatTimeline takes it separately and the two must agree.
ScriptInitial Paths(std::vector<uint16_t> symbols) {
    std::vector<ScriptInitial> words;
    for (uint16_t s : symbols)
        for (uint32_t w : {1u, 0u, uint32_t{s}}) words.push_back(ScriptInitial::Word(w));
    return ScriptInitial::Record(words);
}
// A float timeline record: linear, held, the given paths and two keys.
std::vector<ScriptInitial> FloatTimeline(uint32_t paths, ScriptInitial pathRecord, uint32_t keys) {
    // The word 0x100 sets the second flag byte, hold, and leaves loop and additive clear. The key
    // block has two time and value pairs, (0 s, 0.0) and (1 s, 1.0), whatever `keys` says, so 2
    // describes it truthfully and a larger count claims keys that are not there.
    return {ScriptInitial::Word(0), ScriptInitial::Word(0x100), ScriptInitial::Word(paths), std::move(pathRecord),
            ScriptInitial::Word(keys),
            ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Word(Bits(0.0f)),
                                   ScriptInitial::Word(Bits(1.0f)), ScriptInitial::Word(Bits(1.0f))})};
}

// Builds a small script world for each test: a core type, a screen base, four native value types
// and a test screen whose members at offsets 8 to 40 are the subjects. Tests call Start once, then
// reach the members by offset.
class TimelineMembers : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        UI_RegisterScriptScreenClasses();
        scripttest::ScriptWorld::SetUp();
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        ScriptTypeBuilder screen(kScreenId, 2, 1);
        screen.Name("uiscreen").PackagePath("game/script/ui/ui").Base(kCoreId).Dependency(kCoreId).States({0}).DataSize(4);
        // The screen base needs a function in every row. Rows with a native use it; the others get
        // an assembled body that just returns, plus a slot entry pointing at their own row, so
        // slot and function index stay equal.
        for (uint32_t row = 0; row < 141; ++row) {
            ScriptFunctionSpec f;
            f.frameSize = 24;
            f.native = qel::UISCREEN_NativeFor(row) != 0;
            if (!f.native) {
                std::string why;
                EXPECT_TRUE(datagen::AssembleFunction("ret", &f.code, &why)) << why;
                f.frameSize = 32;
                f.stackDepth = 2;
            }
            f.slot = static_cast<uint16_t>(row);
            screen.Function(f);
            if (!f.native) screen.Slot(row, {static_cast<int32_t>(row)});
        }
        // The four native value types differ only in id, number, name and size, so one lambda
        // makes them all.
        auto value = [](uint32_t id, uint16_t number, const char* name, uint32_t size) {
            ScriptTypeBuilder b(id, 2, number);
            b.Name(name).PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(size);
            return b;
        };
        ScriptTypeBuilder t(kTestId, 7, 4);
        t.Name("timelinescreen").PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId);
        for (uint32_t id : {kPropertyId, kTimelineId, kBitmapId, kAnimationId}) t.Dependency(id);
        t.States({0}).DataSize(64);
        // 8: a timeline whose paths name the property and a member the
        // screen does not have; 16: the property; 24: a timeline whose keys
        // run past the image; 32: an animation of one float timeline bound
        // to the property; 40: a bitmap whose select block names the
        // timeline at 8 and binds its copy to the property.
        ScriptSpec timeline = ScriptSpec::Native(kTimelineId);
        // This id is what lets the bitmap's select block find the member by name. The timeline at
        // 24 and the animation are given no such symbol.
        timeline.id = kTimelineSymbol;
        // The path count of 2 matches the two symbols. No member carries 0x5199, so that path has
        // nothing to resolve to and only the first can bind.
        t.Member(ScriptMember{timeline, 8,
                              ScriptInitial::Record(FloatTimeline(2, Paths({kPropertySymbol, 0x5199}), 2))});
        ScriptSpec property = ScriptSpec::Native(kPropertyId);
        property.id = kPropertySymbol;
        t.Member(ScriptMember{property, 16, ScriptInitial::Record({ScriptInitial::Word(Bits(0.25f))})});
        // The count claims 100000 keys while the block holds two, so reading them all would leave
        // the script image.
        t.Member(ScriptMember{ScriptSpec::Native(kTimelineId), 24,
                              ScriptInitial::Record(FloatTimeline(0, ScriptInitial::Word(0), 100000))});
        // Eleven words make up an animation record. Word 1 is the float timeline count and word 2
        // refers to the timelines; the zeros left elsewhere keep the other timeline lists empty.
        std::vector<ScriptInitial> animation(11, ScriptInitial::Word(0));
        animation[0] = ScriptInitial::Word(1);  // notify, applied last
        animation[1] = ScriptInitial::Word(1);
        animation[2] = ScriptInitial::Record(FloatTimeline(1, Path(kPropertySymbol), 2));
        t.Member(ScriptMember{ScriptSpec::Native(kAnimationId), 32, ScriptInitial::Record(animation)});
        std::vector<ScriptInitial> bitmap(59, ScriptInitial::Word(0));
        bitmap[24] = ScriptInitial::Word(1);
        // The entry carries its own path list, separate from the paths of the timeline it names,
        // so the copy is bound by what is written here.
        bitmap[25] = ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Text("\x02\x51"),
                                            ScriptInitial::Word(1), Path(kPropertySymbol)});
        t.Member(ScriptMember{ScriptSpec::Native(kBitmapId), 40, ScriptInitial::Record(bitmap)});
        // These offsets repeat the ones given to Member above; a member that is moved must be
        // changed in both places.
        for (auto [id, offset] : {std::pair{kTimelineId, 8u}, std::pair{kPropertyId, 16u}, std::pair{kTimelineId, 24u},
                                  std::pair{kAnimationId, 32u}, std::pair{kBitmapId, 40u}})
            t.NativeMember(id, offset);
        // Types are listed after those they depend on: the core, then the screen base, the value
        // types, and the test screen last.
        Load({Build(core), Build(screen), Build(value(kPropertyId, 10, "uifloatproperty", 8)),
              Build(value(kTimelineId, 11, "uifloattimeline", 8)), Build(value(kBitmapId, 12, "uibitmap", 12)),
              Build(value(kAnimationId, 13, "uianimation", 8)), Build(t)});
    }
    // The roots are dropped while the script world still stands, before the base fixture takes it
    // down.
    void TearDown() override {
        m_objects.clear();
        scripttest::ScriptWorld::TearDown();
    }
    // Creates the test screen, roots it in m_objects before StartObject runs, and starts it.
    // Returns null when the type is missing or the object is not a screen, so callers assert on
    // the result first.
    NsUIScreen* Start() {
        qel::ScriptType* type = Type(kTestId);
        EXPECT_NE(type, nullptr);
        if (type == nullptr) return nullptr;
        auto* object = GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
        m_objects.emplace_back(object);
        auto* screen = dynamic_cast<NsUIScreen*>(object);
        if (screen != nullptr) screen->StartObject();
        return screen;
    }
    template <class T>
    static T* At(NsUIScreen* s, uint32_t offset) {
        // Reads the handle stored at that offset in the screen's data. The cast is unchecked, so T
        // has to match the kind of member SetUp placed there.
        return static_cast<T*>(reinterpret_cast<NtUIHandle*>(s->GetData() + offset)->object.Get());
    }

    std::vector<qel::GCRoot> m_objects;
};

TEST_F(TimelineMembers, ATimelineMemberTakesTheRootAndBindsThePropertyItsPathNames) {
    NsUIScreen* screen = Start();
    ASSERT_NE(screen, nullptr);
    auto* timeline = At<qel::UIFloatTimeLine>(screen, 8);
    auto* property = At<qel::UIPropertyFloat>(screen, 16);
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(timeline->owner, screen->Root());
    // Two paths were given and one resolves, so exactly one binding remains.
    EXPECT_EQ(timeline->BindingCount(), 1) << "the path to no member binds nothing";
    // A captured value exists for a bound property, which shows that the single binding is to the
    // member at 16.
    EXPECT_NE(timeline->CapturedValue(property), nullptr);
    EXPECT_EQ(timeline->endFlag, 1);
    EXPECT_FLOAT_EQ(timeline->Duration(), 1.0f);
}

TEST_F(TimelineMembers, KeysThatRunPastTheImageBuildAnEmptyTimeline) {
    NsUIScreen* screen = Start();
    ASSERT_NE(screen, nullptr);
    auto* timeline = At<qel::UIFloatTimeLine>(screen, 24);
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->Keys().IsEmpty());
    // The record asks for mode 0, so finding the step mode shows that the fields ahead of the bad
    // key count were not applied either.
    EXPECT_EQ(timeline->mode, qel::kTimelineStep) << "as made, nothing read";
    EXPECT_TRUE(timeline->IsFinished());
}

TEST_F(TimelineMembers, AnAnimationMemberBindsItsTimelinesPaths) {
    NsUIScreen* screen = Start();
    ASSERT_NE(screen, nullptr);
    auto* animation = At<qel::UIAnimation>(screen, 32);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->owner, screen->Root());
    // Notify survives because the animation's only timeline does not loop; a looping one would
    // keep it at 0.
    EXPECT_EQ(animation->notify, 1);
    ASSERT_EQ(animation->FloatTimelines().Count(), 1);
    EXPECT_NE(animation->FloatTimelines().First()->CapturedValue(At<qel::UIPropertyFloat>(screen, 16)), nullptr);
}

TEST_F(TimelineMembers, AWidgetAnimationEntryPlaysACopyOfTheTimelineItNames) {
    NsUIScreen* screen = Start();
    ASSERT_NE(screen, nullptr);
    // A widget member is stored as a wrapper rather than a handle, so At cannot be used for it.
    auto* bitmap = reinterpret_cast<qel::NtUIWrapper*>(screen->GetData() + 40)->widget.Get();
    ASSERT_NE(bitmap, nullptr);
    qel::UIAnimation* select = bitmap->GetStateAnimation(qel::UIStateAnimation::kSelect);
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->FloatTimelines().Count(), 1);
    qel::UIFloatTimeLine* copy = select->FloatTimelines().First();
    EXPECT_NE(copy, At<qel::UIFloatTimeLine>(screen, 8)) << "the member keeps its own";
    EXPECT_FLOAT_EQ(copy->Duration(), 1.0f);
    EXPECT_EQ(copy->BindingCount(), 1);
    auto* property = At<qel::UIPropertyFloat>(screen, 16);
    EXPECT_NE(copy->CapturedValue(property), nullptr);
    // Played, the copy drives the property.
    GetWidgetTree().clock = 1.0f;
    // Play takes the start from the clock, here 1.0. At 1.5 half a second has passed, and the
    // linear run from 0 at 0 s to 1 at 1 s gives 0.5, which differs from the property's initial
    // 0.25.
    select->Play();
    GetWidgetTree().clock = 1.5f;
    copy->Update();
    EXPECT_FLOAT_EQ(property->Value(), 0.5f);
    // The widget tree is shared between tests, so the clock is put back for the next one.
    GetWidgetTree().clock = 0.0f;
}

}  // namespace
