// The timeline, style, animation, signal, string-factory and identifier
// values of the scripts, driven through their native tables on values in the
// arena: lazy timelines that step, hold and loop rules, capture and restore,
// pause and resume, timelines and animations built from records, signal
// targets, and the factory's bounded buffer.
#include "ui/screens/ui_timeline_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_animation_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/ui_native_types.h"
#include "ui/ui_screens.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;
using K = UITimelineKind;
using PK = UIPropertyValueKind;

// Rows of the float timeline's table (int, Vector2 and Vector3 share it).
enum Row : uint32_t {
    // The values are positions in the native table, so the order here must follow it exactly:
    // kAddKey is 4, kStart is 15 and kIsFinished, the last, is 19.
    kIsSame, kIsNull, kRegister, kClearKeys, kAddKey, kSetMode, kSetLoop, kIsLooping, kSetAdditive, kIsAdditive,
    kSetHoldAtEnd, kIsHoldAtEnd, kBindProperty, kUnbindProperty, kUnbindAll, kStart, kStop, kPause, kResume,
    kIsFinished
};

NativeTypeRow TypeRow(const char* className) { return NativeTypeRow{"game/script/ui/ui", "uivalue", className, 8, 4, 1, false}; }

// Native arguments are passed as 32-bit words, so a float travels as its bit pattern.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Counts the timeline notices it hears as an owner.
class Owner : public UISuperWidget {
public:
    // Only the float notice is overridden, so `finished` says nothing about timelines of other
    // kinds.
    void OnFloatTimelineFinished(UIFloatTimeLine*) override { ++finished; }
    int finished = 0;
};

// Keeps what a test makes until TearDown: values with the type that must destruct them, and the
// arena blocks they sit in. Natives are called by table row through Call, with words as arguments.
class TimelineValues : public ::testing::Test {
protected:
    // Starting at 100 rather than 0 means a timeline that used the raw clock instead of the time
    // since its start would give wrong values.
    void SetUp() override { GetWidgetTree().clock = 100.0f; }
    void TearDown() override {
        // Values are destructed before the blocks are freed because the handles live inside those
        // blocks. The types made by Own are still alive here, since fixture members are destroyed
        // only after TearDown.
        for (auto& [type, h] : m_values) type->DestructValue(h);
        for (void* b : m_blocks) GetDefaultAllocator()->Free(b);
        GetWidgetTree().clock = 0.0f;
    }
    // `n` is a size in bytes, not a count of T: Block<uint32_t>(24) is six words. The memory is
    // zeroed, so record words a test does not set read as 0, and it comes from the arena so that
    // Ref can give its offset.
    template <class T>
    T* Block(size_t n) {
        void* b = GetDefaultAllocator()->Alloc(n, kMemTagMisc);
        std::memset(b, 0, n);
        m_blocks.push_back(b);
        return static_cast<T*>(b);
    }
    // One type per kind is made on first use and kept for the whole run. The list is filled in
    // order from 1 to 10 and indexed by kind minus 1, so it depends on the enum's values. Without
    // a record the handle starts empty.
    NtUIHandle* Timeline(K kind, const void* record = nullptr) {
        static std::vector<std::unique_ptr<NtUITimelineScriptType>> types;
        if (types.empty())
            for (uint8_t k = 1; k <= 10; ++k)
                types.push_back(std::make_unique<NtUITimelineScriptType>(TypeRow("NtUIFloatTimeline"), static_cast<K>(k)));
        return Make(types[static_cast<size_t>(kind) - 1].get(), record);
    }
    // Unlike Timeline, this acquires the property at once, so tests can set or read its value
    // before any native has touched it.
    NtUIHandle* Property(PK kind, const void* record = nullptr) {
        static std::vector<std::unique_ptr<NtUIPropertyScriptType>> types;
        if (types.empty())
            for (uint8_t k = 1; k <= 9; ++k)
                types.push_back(std::make_unique<NtUIPropertyScriptType>(TypeRow("NtUIFloatProperty"), static_cast<PK>(k)));
        NtUIHandle* h = Make(types[static_cast<size_t>(kind) - 1].get(), record);
        UIProperty_Acquire(h, kind);
        return h;
    }
    // Constructs the value in zeroed memory and notes it with its type for TearDown, so a value
    // made here must not be destructed by the test as well.
    NtUIHandle* Make(NativeScriptType* type, const void* record) {
        auto* h = Block<NtUIHandle>(8);
        type->ConstructValue(h, record);
        m_values.emplace_back(type, h);
        return h;
    }
    // Native `row` of a table on `self` with word arguments; the result word.
    uint32_t Call(const std::vector<std::pair<uint32_t, uint32_t>>& table, uint32_t row, void* self,
                  std::vector<uint32_t> args = {}) {
        EXPECT_LT(row, table.size());
        // The result goes to a zeroed arena block because the native receives it as a 32-bit
        // reference. Callers mask yes or no answers with 0xFF, so only the low byte is compared.
        auto* result = Block<uint32_t>(8);
        GetNativeFunction(table[row].second)
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       Ref32<void>(result));
        return *result;
    }
    uint32_t CallFloat(uint32_t row, NtUIHandle* self, std::vector<uint32_t> args = {}) {
        return Call(UITimelineNatives(K::Float), row, self, std::move(args));
    }
    // A type that outlives the values made of it.
    template <class T>
    T* Own(T* type) {
        // The fixture holds the type until after TearDown, which still needs it to destruct the
        // values made from it.
        m_types.emplace_back(type);
        return type;
    }
    // Scripts refer to memory by arena offset, so pointers passed as arguments or stored in
    // records go through this.
    static uint32_t Ref(const void* p) { return ArenaOffsetOf(p); }
    // The cast is unchecked, and a timeline handle is null until a native that needs the timeline
    // has been called, so tests add a key or a binding first.
    static UIFloatTimeLine* FloatOf(const NtUIHandle* h) { return static_cast<UIFloatTimeLine*>(h->object.Get()); }
    static UIPropertyFloat* FloatProperty(const NtUIHandle* h) { return static_cast<UIPropertyFloat*>(h->object.Get()); }

    std::vector<std::unique_ptr<NativeScriptType>> m_types;
    std::vector<std::pair<NativeScriptType*, NtUIHandle*>> m_values;
    std::vector<void*> m_blocks;
};

TEST_F(TimelineValues, AFreshTimelineIsMadeOnFirstUseAndStepsFromKeyToKey) {
    NtUIHandle* t = Timeline(K::Float);
    // Asking whether the value is null does not create the timeline; the handle is still empty on
    // the next line.
    EXPECT_EQ(CallFloat(kIsNull, t) & 0xFF, 1u);
    EXPECT_TRUE(t->object.IsNull());
    NtUIHandle* p = Property(PK::Float);
    // The native takes the value first and the time second, the reverse of a key in a record. The
    // next call therefore means 10.0 at 1 s.
    CallFloat(kAddKey, t, {F(0.0f), F(0.0f)});
    CallFloat(kAddKey, t, {F(10.0f), F(1.0f)});
    EXPECT_EQ(CallFloat(kIsNull, t) & 0xFF, 0u);
    CallFloat(kBindProperty, t, {Ref(p)});
    CallFloat(kStart, t);
    // Half a second in, a linear timeline would give 5.0; stepping keeps the key at 0 s until the
    // key at 1 s is reached.
    GetWidgetTree().clock = 100.5f;
    FloatOf(t)->Update();
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 0.0f) << "mode 2 holds the earlier key";
    GetWidgetTree().clock = 100.9f;
    FloatOf(t)->Update();
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 0.0f);
    GetWidgetTree().clock = 101.5f;
    FloatOf(t)->Update();
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 10.0f);
}

TEST_F(TimelineValues, HoldAtTheEndIsSetOnlyWhileTheTimelineDoesNotLoop) {
    struct Case {
        std::vector<std::pair<uint32_t, bool>> calls;
        bool hold;
    };
    const Case cases[] = {
        {{{kSetLoop, true}, {kSetHoldAtEnd, true}}, false},
        {{{kSetHoldAtEnd, true}, {kSetLoop, true}}, true},
        {{{kSetHoldAtEnd, true}, {kSetHoldAtEnd, false}}, false},
    };
    // The order of calls decides the result. Hold is refused when loop is already on, but turning
    // loop on later does not clear a hold that was set before, so the second case ends with both.
    for (const Case& c : cases) {
        NtUIHandle* t = Timeline(K::Float);
        for (const auto& [row, on] : c.calls) CallFloat(row, t, {on ? 1u : 0u});
        EXPECT_EQ(CallFloat(kIsHoldAtEnd, t) & 0xFF, c.hold ? 1u : 0u) << c.calls.front().first;
    }
}

TEST_F(TimelineValues, StartingTwiceCapturesOnceAndStoppingRestoresTheCapturedValue) {
    NtUIHandle* t = Timeline(K::Float);
    NtUIHandle* p = Property(PK::Float);
    FloatProperty(p)->Set(1.0f);
    CallFloat(kAddKey, t, {F(5.0f), F(0.0f)});
    CallFloat(kBindProperty, t, {Ref(p)});
    CallFloat(kBindProperty, t, {Ref(p)});
    EXPECT_EQ(FloatOf(t)->BindingCount(), 1) << "bound twice, one binding";
    Owner owner;
    // The owner can be set only now, because the calls above are what created the timeline.
    FloatOf(t)->owner = &owner;
    CallFloat(kStart, t);
    // Changing the property between the two starts tells the captures apart: a second capture
    // would have stored 3.0, and stopping would then restore that instead of 1.0.
    FloatProperty(p)->Set(3.0f);
    CallFloat(kStart, t);
    ASSERT_NE(FloatOf(t)->CapturedValue(FloatProperty(p)), nullptr);
    EXPECT_FLOAT_EQ(*FloatOf(t)->CapturedValue(FloatProperty(p)), 1.0f);
    CallFloat(kStop, t);
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 1.0f);
    EXPECT_EQ(owner.finished, 1) << "a started timeline tells its owner it stopped";
    EXPECT_EQ(CallFloat(kIsFinished, t) & 0xFF, 1u);
    CallFloat(kUnbindProperty, t, {Ref(p)});
    EXPECT_EQ(FloatOf(t)->BindingCount(), 0);
}

TEST_F(TimelineValues, StoppingANeverStartedTimelineZeroesItsBindingsAndTellsNoOwner) {
    NtUIHandle* t = Timeline(K::Float);
    NtUIHandle* p = Property(PK::Float);
    FloatProperty(p)->Set(3.0f);
    CallFloat(kBindProperty, t, {Ref(p)});
    Owner owner;
    FloatOf(t)->owner = &owner;
    // Nothing was captured, as the timeline never started, so the restore writes 0 over the 3.0
    // set above.
    CallFloat(kStop, t);
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 0.0f);
    EXPECT_EQ(owner.finished, 0);
}

TEST_F(TimelineValues, PauseAndResumeMoveTheStartBySkippedTimeOnly) {
    NtUIHandle* t = Timeline(K::Float);
    NtUIHandle* p = Property(PK::Float);
    // A fresh timeline steps, so mode 0 is set to get linear values, here one unit per second.
    CallFloat(kSetMode, t, {0});
    CallFloat(kAddKey, t, {F(0.0f), F(0.0f)});
    CallFloat(kAddKey, t, {F(10.0f), F(10.0f)});
    CallFloat(kBindProperty, t, {Ref(p)});
    GetWidgetTree().clock = 10.0f;
    CallFloat(kStart, t);
    CallFloat(kResume, t);
    EXPECT_FLOAT_EQ(FloatOf(t)->StartTime(), 10.0f) << "resuming a running timeline moves nothing";
    GetWidgetTree().clock = 12.0f;
    CallFloat(kPause, t);
    GetWidgetTree().clock = 13.0f;
    // The second pause must not move the pause time. Resuming at 15 shifts the start by 15 - 12 =
    // 3, from 10 to 13, so at 16 the elapsed time and the value are both 3. Counted from the
    // second pause, the start would be 12 and the value 4.
    CallFloat(kPause, t);
    GetWidgetTree().clock = 15.0f;
    CallFloat(kResume, t);
    EXPECT_FLOAT_EQ(FloatOf(t)->StartTime(), 13.0f) << "3 s paused, from the first pause";
    GetWidgetTree().clock = 16.0f;
    FloatOf(t)->Update();
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 3.0f);
}

TEST_F(TimelineValues, ALoopingTimelineOfNoLengthHoldsItsKey) {
    NtUIHandle* t = Timeline(K::Float);
    NtUIHandle* p = Property(PK::Float);
    CallFloat(kSetLoop, t, {1});
    // The only key is at 0 s, so the duration is 0 and there is no length by which looping could
    // wrap the elapsed time. The update must still give the key's value.
    CallFloat(kAddKey, t, {F(4.0f), F(0.0f)});
    CallFloat(kBindProperty, t, {Ref(p)});
    CallFloat(kStart, t);
    GetWidgetTree().clock = 105.0f;
    FloatOf(t)->Update();
    EXPECT_FLOAT_EQ(FloatProperty(p)->Value(), 4.0f);
    EXPECT_EQ(CallFloat(kIsFinished, t) & 0xFF, 0u) << "a looping timeline never finishes";
}

TEST_F(TimelineValues, ATimelineRecordIsReadInOrderAndItsKeysSorted) {
    // mode 0, loop and hold set (hold is then dropped), additive; no paths;
    // keys at 2 s, 1 s and 3 s.
    auto* keys = Block<uint32_t>(24);
    // Each pair is a time followed by its value, so the three keys fill the 24 bytes and are
    // deliberately out of order.
    const float k[6] = {2.0f, 20.0f, 1.0f, 10.0f, 3.0f, 30.0f};
    std::memcpy(keys, k, sizeof k);
    auto* record = Block<uint32_t>(24);
    record[0] = 0;
    // From the low byte up, the bytes are loop, hold and additive, each 1. Words 2 and 3, the path
    // count and the paths, stay zero.
    record[1] = 0x00010101;
    record[4] = 3;
    record[5] = Ref(keys);
    NtUIHandle* t = Timeline(K::Float, record);
    UIFloatTimeLine* timeline = FloatOf(t);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->mode, 0);
    EXPECT_EQ(timeline->loop, 1);
    EXPECT_EQ(timeline->additive, 1);
    EXPECT_EQ(timeline->endFlag, 0) << "hold := hold and not loop";
    EXPECT_FLOAT_EQ(timeline->Duration(), 3.0f);
    std::vector<float> times;
    for (const auto& key : timeline->Keys()) times.push_back(key.time);
    EXPECT_EQ(times, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // A timeline built from a record joins the tree's list at once, without a call to start it.
    EXPECT_TRUE(GetWidgetTree().floatTimelines.Contains(timeline));
}

TEST_F(TimelineValues, StylesAreBuiltFromTheirRecordsAndNeverRun) {
    // A Vector3 style: mode 1, two keys inline.
    auto* vector = Block<uint32_t>(12 + 32);
    // Word 0 is the mode and word 2 the key count. The keys follow the 12-byte header directly
    // instead of through a reference, at 16 bytes each: a time and three components.
    vector[0] = 1;
    vector[2] = 2;
    const float keys[8] = {0.0f, 1.0f, 2.0f, 3.0f, 0.5f, 4.0f, 5.0f, 6.0f};
    std::memcpy(vector + 3, keys, sizeof keys);
    NtUIHandle* s = Timeline(K::Vec3Style, vector);
    auto* style = static_cast<UIVec3TimeLine*>(s->object.Get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->mode, 1);
    EXPECT_FLOAT_EQ(style->Duration(), 0.5f);
    // Stepping back from the end reaches the last key, whose components are 4, 5 and 6.
    EXPECT_FLOAT_EQ((*--style->Keys().end()).value.z, 6.0f);
    // Absence from the tree's list is what separates a style from a running timeline of the same
    // class.
    EXPECT_FALSE(GetWidgetTree().vec3Timelines.Contains(style));
    // A texture style always steps; a fresh style value is no timeline yet.
    auto* texture = Block<uint32_t>(12);
    NtUIHandle* tex = Timeline(K::TexStyle, texture);
    EXPECT_EQ(static_cast<UIIntTimeLine*>(tex->object.Get())->mode, kTimelineStep);
    EXPECT_FALSE(GetWidgetTree().intTimelines.Contains(static_cast<UIIntTimeLine*>(tex->object.Get())));
    NtUIHandle* fresh = Timeline(K::ColourStyle);
    EXPECT_EQ(Call(UITimelineNatives(K::ColourStyle), 1, fresh) & 0xFF, 1u);
    // An empty style is not the same as one that holds a timeline.
    EXPECT_EQ(Call(UITimelineNatives(K::ColourStyle), 0, fresh, {Ref(s)}) & 0xFF, 0u);
}

TEST_F(TimelineValues, ATextureTimelineHasNoModeNativeAndSteps) {
    NtUIHandle* t = Timeline(K::Texture);
    const auto& table = UITimelineNatives(K::Texture);
    EXPECT_EQ(table.size(), 17u);
    // Without a mode row the later rows sit one place lower than in the Row enum, so its names
    // cannot be used here. Had row 5 set the mode, the argument 1 would show up in the last check.
    Call(table, 5, t, {1});  // SetLoop, where the int table has SetMode
    EXPECT_EQ(Call(table, 6, t) & 0xFF, 1u);
    EXPECT_EQ(static_cast<UIIntTimeLine*>(t->object.Get())->mode, kTimelineStep);
}

TEST_F(TimelineValues, ACopyRefersToTheTimelineAndLeavesItWhenDestroyed) {
    NtUIHandle* t = Timeline(K::Float);
    // Registering is enough to create the timeline, so the copy has something to refer to.
    CallFloat(kRegister, t);
    NtUITimelineScriptType type(TypeRow("NtUIFloatTimeline"), K::Float);
    auto* copy = Block<NtUIHandle>(8);
    type.ConstructValue(copy, nullptr);
    // The copy shares the source's timeline and is marked external. It is not in m_values, so the
    // test destructs it itself, and doing so must leave the timeline with its owner and in the
    // tree's list.
    type.CopyValue(copy, t);
    EXPECT_EQ(copy->external, 1);
    EXPECT_EQ(CallFloat(kIsSame, t, {Ref(copy)}) & 0xFF, 1u);
    type.DestructValue(copy);
    EXPECT_TRUE(GetWidgetTree().floatTimelines.Contains(FloatOf(t)));
}

// ---- animations ----

TEST_F(TimelineValues, AnAnimationWithoutTimelinesPlaysAndIsFinished) {
    NtUIHandle* a = Make(Own(new NtUIAnimationScriptType(TypeRow("NtUIAnimation"))), nullptr);
    const auto& table = UIAnimationNatives();
    EXPECT_EQ(Call(table, 1, a) & 0xFF, 1u) << "IsNull before use";
    Call(table, 2, a);
    // With no timelines there is nothing to wait for, so row 6 answers 1 right after row 2 and
    // still does after row 3.
    EXPECT_EQ(Call(table, 6, a) & 0xFF, 1u);
    Call(table, 3, a);
    EXPECT_EQ(Call(table, 6, a) & 0xFF, 1u);
}

TEST_F(TimelineValues, NotifyOnFinishWithALoopingTimelineCannotNotifyButHoldsTheOthers) {
    // Two float timeline records: the first loops; one texture record.
    auto* floats = Block<uint8_t>(48);
    // Byte 4 is the low byte of the first record's flag word, which is loop. The second record
    // stays all zero and does not loop.
    floats[4] = 1;
    auto* textures = Block<uint8_t>(20);
    auto* record = Block<uint32_t>(44);
    // Words 1 and 2 are the count and reference of the float timelines, words 9 and 10 those of
    // the texture timelines.
    record[1] = 2;
    record[2] = Ref(floats);
    record[9] = 1;
    record[10] = Ref(textures);
    NtUIHandle* a = Make(Own(new NtUIAnimationScriptType(TypeRow("NtUIAnimation"))), record);
    auto* animation = static_cast<UIAnimation*>(a->object.Get());
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->FloatTimelines().Count(), 2);
    EXPECT_EQ(animation->IntTimelines().Count(), 1) << "texture timelines join the int list";
    const auto& table = UIAnimationNatives();
    // Row 8 asks for the notice, but a looping timeline never finishes, so notify stays 0 and row
    // 7 reports it off. The timelines that can finish are still set to hold.
    Call(table, 8, a, {1});
    EXPECT_EQ(animation->notify, 0);
    EXPECT_EQ(Call(table, 7, a) & 0xFF, 0u);
    int looping = 0;
    // The loop makes no assumption about the list's order: it checks each timeline against its own
    // loop flag and then that exactly one loops.
    for (UIFloatTimeLine* t : animation->FloatTimelines()) {
        looping += t->loop;
        EXPECT_EQ(t->endFlag, t->loop ? 0 : 1);
    }
    EXPECT_EQ(looping, 1);
    EXPECT_EQ(animation->IntTimelines().First()->endFlag, 1);
}

TEST_F(TimelineValues, AnAnimationRecordCountNoImageCouldHoldAddsNoTimelines) {
    auto* record = Block<uint32_t>(44);
    // At 24 bytes a record this count asks for about 51 GB. The reference points at real memory,
    // so the count alone has to be refused, and the whole list is dropped rather than read in
    // part.
    record[1] = 0x7FFFFFFF;
    record[2] = Ref(record);
    NtUIHandle* a = Make(Own(new NtUIAnimationScriptType(TypeRow("NtUIAnimation"))), record);
    EXPECT_EQ(static_cast<UIAnimation*>(a->object.Get())->FloatTimelines().Count(), 0);
}

// ---- signals ----

enum SignalRow : uint32_t {
    // Positions in the signal table. The add and remove rows list the value types in the same
    // order, five places apart.
    kDestroy, kSignalSame, kFire, kClear, kAddBool, kAddFloat, kAddInt, kAddVec3, kAddColour,
    kRemoveBool, kRemoveFloat, kRemoveInt, kRemoveVec3, kRemoveColour
};

// A target is a property together with a value, so one property may appear several times with
// different values.
TEST_F(TimelineValues, SignalTargetsAreKeptOnceAndFiredNewestFirst) {
    NtUIHandle* s = Make(Own(new NtUISignalScriptType(TypeRow("NtUISignal"))), nullptr);
    const auto& table = UISignalNatives();
    NtUIHandle* f = Property(PK::Float);
    NtUIHandle* v = Property(PK::Vec3);
    FloatProperty(f)->Set(9.0f);
    Call(table, kFire, s);
    EXPECT_FLOAT_EQ(FloatProperty(f)->Value(), 9.0f) << "an empty signal sets nothing";
    Call(table, kAddFloat, s, {Ref(f), F(1.0f)});
    Call(table, kAddFloat, s, {Ref(f), F(1.0f)});
    EXPECT_EQ(UISignal_TargetCount(static_cast<UISignal*>(s->object.Get())), 1) << "the same pair once";
    // The same property with another value is a second target. With the Vector3 target added next,
    // the count reaches 3.
    Call(table, kAddFloat, s, {Ref(f), F(2.0f)});
    Call(table, kAddVec3, s, {Ref(v), F(1.0f), F(2.0f), F(3.0f)});
    // Only the last component differs from the pair that was added, so removal has to compare the
    // whole value to leave the target alone.
    Call(table, kRemoveVec3, s, {Ref(v), F(1.0f), F(2.0f), F(4.0f)});
    Call(table, kAddBool, s, {Ref(f), 1});
    EXPECT_EQ(UISignal_TargetCount(static_cast<UISignal*>(s->object.Get())), 3)
        << "removing an absent pair and adding a property of another type change nothing";
    // Firing runs from the newest target to the oldest: the Vector3 value, then 2.0, then 1.0, so
    // the float property ends at 1.0.
    Call(table, kFire, s);
    EXPECT_FLOAT_EQ(FloatProperty(f)->Value(), 1.0f) << "the older value is applied last";
    EXPECT_FLOAT_EQ(static_cast<UIPropertyVec3*>(v->object.Get())->Value().z, 3.0f);
    // Removes only the pair with 1.0. The target with 2.0 stays and is what the next fire applies.
    Call(table, kRemoveFloat, s, {Ref(f), F(1.0f)});
    FloatProperty(f)->Set(9.0f);
    Call(table, kFire, s);
    EXPECT_FLOAT_EQ(FloatProperty(f)->Value(), 2.0f);
    Call(table, kDestroy, s);
    EXPECT_TRUE(s->object.IsNull());
}

// ---- string factory and identifiers ----

class StringFactory : public TimelineValues {
protected:
    void SetUp() override {
        TimelineValues::SetUp();
        // The classes are registered before the next call asks for the type by its class name.
        UI_RegisterScriptScreenClasses();
        m_type.reset(CreateNativeClassType(TypeRow("NtUIStringFactory")));
        ASSERT_NE(m_type, nullptr);
        m_factory = Make(m_type.get(), nullptr);
    }
    void TearDown() override {
        // Frees both the argument strings and the strings the factory returned. The base TearDown
        // then destructs the factory value while m_type, a fixture member, still exists.
        for (char* s : m_strings) ScriptStringFree(s);
        TimelineValues::TearDown();
    }
    // Runs any row on the factory and ignores the result, so it also serves for row 0, which
    // empties the buffer, and row 7, which stores the text in a property.
    void Append(uint32_t row, std::vector<uint32_t> args) { Call(UIStringFactoryNatives(), row, m_factory, std::move(args)); }
    // Row 6 returns a reference to a string, which is kept in m_strings to be freed in TearDown.
    // Reading the text does not empty the buffer, so later appends continue after it.
    std::string Text() {
        auto* slot = Block<uint32_t>(8);
        GetNativeFunction(UIStringFactoryNatives()[6].second)
            .immediate(reinterpret_cast<ScriptObject*>(m_factory), 0, nullptr, Ref32<void>(slot));
        char* text = static_cast<Ref32<char>*>(static_cast<void*>(slot))->Get();
        m_strings.push_back(text);
        return text != nullptr ? text : "(null)";
    }
    // This overload goes the other way: it copies text into a script string and returns its
    // offset, ready to be passed as an argument.
    uint32_t Text(const std::string& s) {
        char* copy = ScriptStringCopy(s.c_str());
        m_strings.push_back(copy);
        return Ref(copy);
    }

    std::unique_ptr<NativeScriptType> m_type;
    NtUIHandle* m_factory = nullptr;
    std::vector<char*> m_strings;
};

TEST_F(StringFactory, PiecesAppendAfterWhatTheBufferHolds) {
    EXPECT_EQ(Text(), "") << "a never-used factory";
    Append(1, {Text("x=")});
    // The second argument is the number of decimals, so 1.25 with 2 appends "1.25".
    Append(5, {F(1.25f), 2});
    Append(4, {static_cast<uint32_t>(-7)});
    EXPECT_EQ(Text(), "x=1.25-7");
    NtUIHandle* p = Property(PK::String);
    Append(7, {Ref(p)});
    EXPECT_STREQ(static_cast<UIPropertyString*>(p->object.Get())->Value(), "x=1.25-7");
    // Emptying the buffer first shows that the text read next comes from the property and not from
    // the earlier appends.
    Append(0, {});
    Append(2, {Ref(p)});
    EXPECT_EQ(Text(), "x=1.25-7") << "a string property's text";
}

// The buffer takes at most 511 characters, and one number adds at most 27, however long its full
// text would be.
TEST_F(StringFactory, AppendsPastTheBufferAreCutThere) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> appends;
        size_t length;
    };
    // 510 letters and a two-byte character make 512 bytes. Only one of its two bytes would fit
    // within 511, so the character is dropped whole and 510 remain.
    const std::string utf8 = std::string(510, 'a') + "\xC3\xA9";
    const Case cases[] = {
        {"a long string", {{1, {Text(std::string(600, 'b'))}}}, 511},
        {"a character cut in two", {{1, {Text(utf8)}}}, 510},
        {"a huge number", {{5, {F(3.0e38f), 2}}}, 27},
        {"a huge precision", {{5, {F(1.0f), 100000}}}, 27},
        {"number after number", {{1, {Text(std::string(500, 'c'))}}, {5, {F(1.0f), 30}}}, 511},
    };
    for (const Case& c : cases) {
        // The cases share one factory, so each has to start from an empty buffer. In the last one,
        // 500 letters and a number cut to 27 characters would make 527, so the text stops at 511.
        Append(0, {});
        for (const auto& [row, args] : c.appends) Append(row, args);
        const std::string text = Text();
        EXPECT_EQ(text.size(), c.length) << c.what;
    }
}

TEST_F(StringFactory, IdentifiersCompareWithEachOtherAndWithIntegers) {
    // An identifier is a bare 32-bit integer rather than a handle, so no type constructs it; the
    // zeroed block already is the identifier 0.
    auto* id = Block<int32_t>(4);
    auto* other = Block<int32_t>(4);
    // The identifier's table is looked up by class name after SetUp has registered the classes,
    // which is why this test uses the factory's fixture.
    const auto rows = AddedNativeRows("NtUIGnrcEventID");
    ASSERT_FALSE(rows.empty());
    const auto& table = rows.front()();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(Call(table, 1, id, {0}) & 0xFF, 1u) << "a fresh identifier equals 0";
    *id = 42;
    // Row 0 takes a reference to another identifier and compares the values: 42 differs from the 0
    // still in `other`. Row 1 compares with a plain integer, and row 2 returns the value itself.
    EXPECT_EQ(Call(table, 0, id, {Ref(other)}) & 0xFF, 0u);
    *other = 42;
    EXPECT_EQ(Call(table, 0, id, {Ref(other)}) & 0xFF, 1u);
    EXPECT_EQ(Call(table, 2, id), 42u);
}

}  // namespace
