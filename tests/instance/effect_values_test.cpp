// The effect values of instance scripts and the global effect handle: binding
// at start, plays tagged with serials, the running test, stops and kills, the
// gentle end by kind, waits on a copy, values constructed over stale storage
// and descriptors outside the script images; the global effect's fades,
// ambience levels, flash interval, environment override and overlay switch.
#include "instance/values/effect_value_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "../script/script_fixture.h"
#include "core/fade/fade_channel.h"
#include "core/util/global_byte_vars.h"
#include "frame/ambience.h"
#include "frame/weather.h"
#include "instance/values/effect_values.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance_test_support.h"
#include "render/layer/unit_environment.h"
#include "render/layer/fx_instance.h"
#include "render/layer/overlay_state.h"
#include "script/script_image.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;

constexpr uint32_t kInstanceType = 3400;
constexpr uint32_t kHolderType = 3401;
constexpr uint32_t kPlainType = 3402;
constexpr uint32_t kEffectType = 3403;
constexpr uint32_t kGlobalEffectType = 3404;
constexpr const char* kGame = "game/script/game/game";
// Both script types that hold an effect place it at byte 4 of their data. The value takes 16
// bytes, so it ends at byte 20, inside their 24 bytes of data.
constexpr uint16_t kMemberOffset = 4;
constexpr const char* kNotInstance =
    "Effect data can only be instantiated in a script that derives from native script Instance";

// The tests pick a native by its row number, so the place of a row in its type matters, not what
// this spec says about it.
datagen::ScriptFunctionSpec NativeRow() {
    datagen::ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = 32;
    return f;
}

uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Each test gets freshly loaded script types, an empty effect list and a new instance pool, and
// then calls the natives directly with a value's address as self. No effect system runs behind
// them: starts are read from the call log, and Running() puts the matching effects in the list by
// hand.
class EffectValues : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterEffectValueClasses();
        AMBIENCE_InstallEffectHooks();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        // The list links records of the pool, so its head is dropped before the pool is reset;
        // otherwise it would lead into recycled records.
        gActiveEffects = nullptr;
        GetEffectPool().Reset();
        // The log is global and counts calls, so it has to start from zero for checks such as "one
        // start so far" to hold.
        GetFxCallLog() = FxCallLog{};
        ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        // An instance script holding an effect whose initial data leads to a
        // four-word record: the descriptor is its fourth word.
        ScriptTypeBuilder holder(kHolderType, 5, 1);
        holder.Name("holder").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        holder.Dependency(kEffectType).States({0}).DataSize(24);
        // The outer record leads to the inner one, whose words are 1, 2, 3 and 48. The descriptor
        // is the address of the 48, three words or 12 bytes in. The four different values make a
        // wrong offset show up as a wrong number.
        holder.Member(ScriptMember{ScriptSpec::Native(kEffectType), kMemberOffset,
                                   ScriptInitial::Record({ScriptInitial::Record(
                                       {ScriptInitial::Word(1), ScriptInitial::Word(2), ScriptInitial::Word(3),
                                        ScriptInitial::Word(48)})})});
        holder.NativeMember(kEffectType, kMemberOffset);
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").Dependency(kEffectType).States({0}).DataSize(24);
        // The same member without initial data, in a type that has no instance base: its
        // descriptor stays null and it finds no instance to bind to.
        plain.Member(ScriptMember{ScriptSpec::Native(kEffectType), kMemberOffset, {}});
        plain.NativeMember(kEffectType, kMemberOffset);
        ScriptTypeBuilder effect(kEffectType, 2, 82);
        effect.Name("effect").PackagePath(kGame).ValueType().States({0}).DataSize(16);
        // Rows as the tests use them: 0 equals, 1 play and wait, 2 play, 3 gentle stop, 4 kill, 5
        // wait, 6 running test. Rows 1 and 5 are latent and return a sequence; the others are
        // immediate.
        for (int row = 0; row < 7; ++row) effect.Function(NativeRow());
        ScriptTypeBuilder global(kGlobalEffectType, 2, 83);
        global.Name("globaleffect").PackagePath(kGame).ValueType().States({0}).DataSize(4);
        // Rows as the tests use them: 4 fades a given channel, 5 fades out, 6 fades in, 8 and 11
        // set ambience levels, 12 sets the flash interval, 13 and 14 read its minimum and maximum,
        // 15 sets the environment override and 17 the overlay.
        for (int row = 0; row < 18; ++row) global.Function(NativeRow());
        Load({Build(effect), Build(global), Build(instance), Build(holder), Build(plain)});
        // Both blocks come from the arena because Call() hands the result to the native as a
        // Ref32, not as a plain pointer.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
        handle = static_cast<uint32_t*>(ArenaZeroed(4));
    }
    // The loop ends because FX_FreeInstance takes the head off the active list. Effects and roots
    // go first, while the script world they belong to still stands.
    void TearDown() override {
        while (gActiveEffects != nullptr) FX_FreeInstance(gActiveEffects, nullptr);
        for (qel::GCRoot& root : roots) root.Release();
        qel::GetDefaultAllocator()->Free(result);
        qel::GetDefaultAllocator()->Free(handle);
        // These settings live outside the fixture, so without the resets an override or a running
        // fade would carry over into the next test.
        SetEnvironmentCallback(nullptr);
        RENDER_SetOverlaySuppressed(false);
        AMBIENCE_SetFlashInterval(0, 0);
        FadeChannel_ResetAll();
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }

    // A started object of the type; an instance script is bound to a new
    // pool instance first.
    qel::ScriptObject* Started(uint32_t typeId, Instance** bound = nullptr) {
        qel::ScriptType* type = Type(typeId);
        qel::ScriptObject* object = type->GetNativeType()->CreateObject(type);
        // The root lasts until TearDown. The tests keep raw pointers into the object's data, which
        // would dangle if the object were collected before then.
        roots.emplace_back(object);
        if (bound != nullptr) {
            *bound = INSTANCE_Alloc();
            INSTANCE_BindScriptInstance(object, *bound);
        }
        // Starting comes last because an effect member looks up its instance at start; an instance
        // bound later would not be seen.
        object->StartObject();
        return object;
    }
    // The result points into the object's own data, so changes made by a native show up here at
    // once. It fits objects of the holder and plain types, which have an effect at this offset.
    static NtEffect* Member(qel::ScriptObject* object) {
        return reinterpret_cast<NtEffect*>(object->GetData() + kMemberOffset);
    }
    // The row is not checked against the table: it must be below 7 for the effect type and below
    // 18 for the global one.
    qel::NativeFunction Native(uint32_t typeId, uint32_t row) {
        return qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
    }
    // Runs an immediate native on a value; the result word (0xAAAAAAAA when
    // the native left it alone).
    uint32_t Call(uint32_t typeId, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        // Natives that return a bool may write just the low byte, leaving 0xAAAAAA01 for true.
        // That is why callers mask such results with 0xFF before comparing.
        result[0] = 0xAAAAAAAAu;
        qel::NativeFunction f = Native(typeId, row);
        EXPECT_NE(f.immediate, nullptr) << row;
        // EXPECT_NE records a failure but lets the test run on, so the pointer is tested again
        // before the call.
        if (f.immediate != nullptr)
            f.immediate(static_cast<qel::ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    // The handle is a zeroed word that merely serves as self; what these natives change is read
    // back from global state.
    uint32_t Global(uint32_t row, std::vector<uint32_t> args = {}) {
        return Call(kGlobalEffectType, row, handle, std::move(args));
    }
    // An active effect instance of the given kind tagged with the serial, at
    // the head of the active list (as the effect system would start it).
    static FXInstance* Running(uint32_t serial, uint8_t kind = kFxKindDefinition) {
        // Insertion is at the head, so of two effects with the same serial the one made last is
        // found first. The tag counts as a serial because tagged is set too.
        FXInstance* e = GetEffectPool().Alloc();
        e->kind = kind;
        e->active = 1;
        e->tagged = 1;
        e->tag = static_cast<int32_t>(serial);
        e->next = gActiveEffects;
        gActiveEffects = e;
        return e;
    }

    uint32_t* result = nullptr;
    uint32_t* handle = nullptr;
    std::vector<qel::GCRoot> roots;
};

TEST_F(EffectValues, AMemberBindsToItsInstanceOnlyInAnInstanceScript) {
    Instance* instance = nullptr;
    NtEffect* bound = Member(Started(kHolderType, &instance));
    // The value keeps an id instead of a pointer, and the id has to be resolved at each use.
    EXPECT_EQ(VALUE_InstanceFromId(bound->instance), instance);
    EXPECT_FALSE(Logged(kNotInstance));

    NtEffect* unbound = Member(Started(kPlainType));
    EXPECT_EQ(unbound->instance, 0u);
    EXPECT_TRUE(Logged(kNotInstance));

    // A destroyed instance reads as none, even once its record is reused.
    INSTANCE_ReturnToPool(instance);
    EXPECT_EQ(VALUE_InstanceFromId(bound->instance), nullptr);
    // The new instance has the same address as the destroyed one, so a pointer comparison could
    // not tell them apart. The old id must still resolve to null, or the value would play on a
    // stranger.
    Instance* reused = INSTANCE_Alloc();
    ASSERT_EQ(reused, instance) << "the freed record comes back first";
    EXPECT_EQ(VALUE_InstanceFromId(bound->instance), nullptr);
}

TEST_F(EffectValues, TheDescriptorIsReadOnlyFromALoadedScriptImage) {
    NtEffect* value = Member(Started(kPlainType));
    EXPECT_TRUE(value->descriptor.IsNull()) << "no initial data";
    Instance* instance = nullptr;
    NtEffect* initialised = Member(Started(kHolderType, &instance));
    ASSERT_FALSE(initialised->descriptor.IsNull());
    uint32_t op = 0;
    // The descriptor is the address of the fourth word, not its content, so reading four bytes
    // there must give 48.
    std::memcpy(&op, initialised->descriptor.Get(), 4);
    EXPECT_EQ(op, 48u) << "12 bytes past the record the initial data points at";

    // Initial data outside every script image is not followed.
    auto* record = static_cast<uint32_t*>(ArenaZeroed(32));
    auto* source = static_cast<uint32_t*>(ArenaZeroed(4));
    // The record is readable arena memory and its fourth word exists, so the place it lies in is
    // the one reason to refuse it.
    source[0] = qel::ArenaOffsetOf(record);
    auto* storage = static_cast<NtEffect*>(ArenaZeroed(sizeof(NtEffect)));
    Type(kEffectType)->GetNativeType()->ConstructValue(storage, source);
    EXPECT_TRUE(storage->descriptor.IsNull());
    for (void* p : {static_cast<void*>(record), static_cast<void*>(source), static_cast<void*>(storage)})
        qel::GetDefaultAllocator()->Free(p);
}

TEST_F(EffectValues, ConstructionOverStaleStorageStopsNothingOfAnotherValue) {
    Instance* instance = INSTANCE_Alloc();
    auto* storage = static_cast<NtEffect*>(ArenaZeroed(sizeof(NtEffect)));
    // The fill makes leftovers recognisable: a field that construction skipped would still read
    // 0xABABABAB.
    std::memset(static_cast<void*>(storage), 0xAB, sizeof(NtEffect));
    Type(kEffectType)->GetNativeType()->ConstructValue(storage, nullptr);
    EXPECT_EQ(storage->instance, 0u);
    EXPECT_EQ(storage->serial, 0u);
    EXPECT_EQ(storage->idle, 1u);

    storage->instance = VALUE_InstanceId(instance);   // bound, but never played
    // This effect carries the serial the stale bytes would have given, and the next one carries
    // the 0 of a value that never played. A stop or kill that searched with either number would
    // hit one of them.
    FXInstance* stale = Running(0xABABABABu);
    FXInstance* untagged = Running(0);
    Call(kEffectType, 3, storage);
    Call(kEffectType, 4, storage);
    EXPECT_EQ(stale->active, 1);
    EXPECT_EQ(untagged->active, 1) << "serial 0 matches nothing";
    EXPECT_EQ(untagged->spawning, 0u);
    qel::GetDefaultAllocator()->Free(storage);
}

TEST_F(EffectValues, APlayingEffectStartsOnceAndAStopLetsTheNextPlayStartAnew) {
    Instance* instance = nullptr;
    NtEffect* value = Member(Started(kHolderType, &instance));
    Call(kEffectType, 2, value);
    const FxCallLog& log = GetFxCallLog();
    ASSERT_EQ(log.runObjectInstruction, 1);
    EXPECT_EQ(log.lastInstance, instance);
    EXPECT_EQ(log.lastInstructions, value->descriptor.Get());
    EXPECT_EQ(log.lastSegment, 255);
    EXPECT_EQ(log.lastMirrored, 1);
    // The serial passed to the start is also stored in the value. It is the sole link between the
    // two, and the running test, stop, kill and wait all go by it.
    const uint32_t first = log.lastSerial;
    EXPECT_EQ(value->serial, first);
    EXPECT_EQ(value->idle, 0u);

    // The logged start created no effect, so one is put in the list with that serial. Without it
    // the value would count as ended and the next play would start again.
    FXInstance* effect = Running(first);
    Call(kEffectType, 2, value);
    EXPECT_EQ(log.runObjectInstruction, 1) << "still running: not restarted";
    EXPECT_EQ(Call(kEffectType, 6, value) & 0xFF, 1u);

    effect->spawning = 1;
    Call(kEffectType, 3, value);
    EXPECT_EQ(effect->spawning, 0u) << "a definition effect stops emitting";
    // The value turns idle at once, although the effect's record is still in the list and may fade
    // out. The next play therefore starts a second effect under a new serial.
    EXPECT_EQ(value->idle, 1u);
    Call(kEffectType, 2, value);
    EXPECT_EQ(log.runObjectInstruction, 2);
    EXPECT_NE(log.lastSerial, first);
    EXPECT_EQ(value->serial, log.lastSerial);
}

TEST_F(EffectValues, AnEndedEffectMakesTheValueIdle) {
    Instance* instance = nullptr;
    NtEffect* value = Member(Started(kHolderType, &instance));
    Call(kEffectType, 2, value);
    FXInstance* effect = Running(value->serial);
    EXPECT_EQ(Call(kEffectType, 6, value) & 0xFF, 1u);
    effect->active = 0;
    EXPECT_EQ(Call(kEffectType, 6, value) & 0xFF, 0u);
    // The running test has a side effect: when it finds no active effect with the serial, it marks
    // the value idle.
    EXPECT_EQ(value->idle, 1u);
    effect->active = 1;   // an idle value does not search the list
    EXPECT_EQ(Call(kEffectType, 6, value) & 0xFF, 0u);
}

TEST_F(EffectValues, KillStopsTheFirstMatchAtOnceAndLeavesLaterOnes) {
    Instance* instance = nullptr;
    NtEffect* value = Member(Started(kHolderType, &instance));
    Call(kEffectType, 2, value);
    // This one is made first and so ends up second in the list; the next call puts its effect in
    // front, where the kill meets it.
    FXInstance* later = Running(value->serial);
    FXInstance* first = Running(value->serial);
    Call(kEffectType, 4, value);
    EXPECT_EQ(first->active, 0);
    // The ending mark is a bit inside the kind field, so after a kill the field no longer equals
    // the plain kind.
    EXPECT_NE(first->kind & kFxEnding, 0);
    EXPECT_EQ(later->active, 1);
    EXPECT_EQ(value->idle, 1u);
}

TEST_F(EffectValues, TheGentleEndDependsOnTheKind) {
    struct Case {
        uint8_t kind;
        uint8_t fadeOut;
        uint16_t fadeOutA;
        uint16_t fadeOutB;
        int32_t life;
        int32_t expectedLife;
        bool stopped;
    };
    // A child or particle chain takes fadeOutCount as its countdown, fade A takes fadeOutA and
    // fade B fadeOutB. A child with 8 and no countdown (-1) gets 8, but with 5 left it keeps 5.
    // Without a fade length the effect stops at once and its countdown stays, except for the
    // particle chain, which gets 0 and stays active. Rows that fill the other fade field show that
    // it is ignored.
    const Case cases[] = {
        {kFxKindChild, 8, 0, 0, -1, 8, false},          {kFxKindChild, 8, 0, 0, 5, 5, false},
        {kFxKindChild, 0, 0, 0, 20, 20, true},          {kFxKindParticleChain, 6, 0, 0, 20, 6, false},
        {kFxKindParticleChain, 0, 0, 0, 20, 0, false},  {kFxKindFadeA, 0, 12, 0, -1, 12, false},
        {kFxKindFadeA, 0, 0, 7, 30, 30, true},          {kFxKindFadeB, 0, 0, 9, 30, 9, false},
        {kFxKindFadeB, 0, 9, 0, 30, 30, true},          {kFxKindLight, 4, 4, 4, -1, -1, true},
    };
    for (const Case& c : cases) {
        FXInstance effect;
        effect.kind = c.kind;
        effect.active = 1;
        effect.fadeOutCount = c.fadeOut;
        effect.fadeOutA = c.fadeOutA;
        effect.fadeOutB = c.fadeOutB;
        effect.endCountdown = static_cast<int16_t>(c.life);
        FX_EndGently(&effect);
        EXPECT_EQ(effect.endCountdown, c.expectedLife) << int(c.kind) << " " << c.life;
        EXPECT_EQ(effect.active == 0, c.stopped) << int(c.kind);
    }
    // A playback ends where it stands: the marker takes the position, 40, and the end time is 16
    // times that, 640.
    FXInstance playback;
    playback.kind = kFxKindPlayback;
    playback.position = 40;
    FX_EndGently(&playback);
    EXPECT_EQ(playback.endMarker, 40);
    EXPECT_EQ(playback.endTime, 640);
    playback.position = 50;
    FX_EndGently(&playback);
    EXPECT_EQ(playback.endMarker, 40) << "an end already set is kept";
    // A fresh record is needed because an end already set would be kept. Sixteen times INT32_MAX
    // does not fit in 32 bits, hence the clamp.
    playback = FXInstance{};
    playback.kind = kFxKindPlayback;
    playback.position = INT32_MAX;
    FX_EndGently(&playback);
    EXPECT_EQ(playback.endTime, INT32_MAX) << "saturates";
}

TEST_F(EffectValues, AWaitFollowsItsOwnCopyOfTheValue) {
    Instance* instance = nullptr;
    NtEffect* value = Member(Started(kHolderType, &instance));
    Call(kEffectType, 2, value);
    FXInstance* first = Running(value->serial);
    qel::ScriptSequence* wait = Native(kEffectType, 5).latent(reinterpret_cast<qel::ScriptObject*>(value), 0, nullptr);
    ASSERT_NE(wait, nullptr);
    // The sequence is rooted straight away, as nothing else here keeps it from being collected.
    qel::GCRoot hold(wait);
    EXPECT_STREQ(wait->GetTypeName(), "NtEffectSequence");
    EXPECT_TRUE(wait->IsRunning());
    // The value plays anew; the wait still follows the first play.
    Call(kEffectType, 4, value);
    Call(kEffectType, 2, value);
    Running(value->serial);
    // The kill had ended the first effect. Reviving it by hand shows that the wait still looks for
    // the old serial, and the next step ends it while the second play is active.
    first->active = 1;
    EXPECT_TRUE(wait->IsRunning());
    first->active = 0;
    EXPECT_FALSE(wait->IsRunning());
    // Finding its effect gone makes the wait's copy idle, not the value the script holds.
    EXPECT_EQ(value->idle, 0u) << "the value's own flag is left alone";

    qel::ScriptSequence* stopped = Native(kEffectType, 1).latent(reinterpret_cast<qel::ScriptObject*>(value), 0, nullptr);
    ASSERT_NE(stopped, nullptr);
    qel::GCRoot holdStopped(stopped);
    EXPECT_TRUE(stopped->IsRunning()) << "PlayEffectAndWait on a running effect waits for it";
    stopped->Stop();
    EXPECT_FALSE(stopped->IsRunning());
}

TEST_F(EffectValues, AnUnboundValuePlaysNothingAndItsWaitEndsAtOnce) {
    NtEffect* value = Member(Started(kPlainType));
    // Starting the plain object has already logged a line, so the log is emptied to leave just
    // what the play writes.
    scripttest::CapturedLog().clear();
    Call(kEffectType, 2, value);
    EXPECT_EQ(GetFxCallLog().runObjectInstruction, 0);
    EXPECT_TRUE(Logged("Effect played by a value that is not bound to an instance"));
    qel::ScriptSequence* wait = Native(kEffectType, 5).latent(reinterpret_cast<qel::ScriptObject*>(value), 0, nullptr);
    // Even an unbound value returns a sequence, one that is already over, so a script that waits
    // on it moves on.
    ASSERT_NE(wait, nullptr);
    qel::GCRoot hold(wait);
    EXPECT_FALSE(wait->IsRunning());
    // Equals: only a bound value equals anything.
    EXPECT_EQ(Call(kEffectType, 0, value, {qel::ArenaOffsetOf(value)}) & 0xFF, 0u);
    Instance* instance = nullptr;
    NtEffect* bound = Member(Started(kHolderType, &instance));
    // The other value is passed as its arena offset, and offset 0 stands for null.
    EXPECT_EQ(Call(kEffectType, 0, bound, {qel::ArenaOffsetOf(bound)}) & 0xFF, 1u);
    EXPECT_EQ(Call(kEffectType, 0, bound, {0}) & 0xFF, 0u) << "no argument";
}

TEST_F(EffectValues, FadesStartTheirChannelAndRefuseOthers) {
    struct Case {
        int32_t channel;
        int32_t frames;
        float target;
        bool immediate;
    };
    // The sign picks the direction: 30 frames fade towards 0, -30 towards 100, and 0 jumps to 100
    // at once. INT_MIN has no positive 32-bit counterpart, yet must still give a fade towards 100.
    const Case cases[] = {{1, 0, 100.0f, true}, {2, 30, 0.0f, false}, {3, -30, 100.0f, false},
                          {4, INT_MIN, 100.0f, false}};
    for (const Case& c : cases) {
        // Starting from 50, which is neither target, tells a channel that jumped from one that has
        // yet to move.
        FadeChannel_Start(c.channel, 50, 0, 0);
        Global(4, {static_cast<uint32_t>(c.channel), static_cast<uint32_t>(c.frames)});
        const FadeChannel* channel = FadeChannel_Get(c.channel);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->target, c.target) << c.frames;
        EXPECT_EQ(channel->current, c.immediate ? c.target : 50.0f) << c.frames;
    }
    // Channels just below, just past and far past the range; the calls have to return without
    // starting a fade.
    for (int32_t channel : {-1, kFadeChannelCount, INT_MAX}) Global(4, {static_cast<uint32_t>(channel), 10});

    FadeChannel_ResetAll();
    // A length of 0 is raised to 1 frame, as the log line shows. Rows 5 and 6 work on channel 1,
    // where 100 is faded out and 0 faded in.
    Global(5, {0});
    EXPECT_TRUE(Logged("NtGlobalEffect::FadeOut called over 1 frames"));
    EXPECT_EQ(FadeChannel_Get(1)->target, 100.0f);
    Global(6, {45});
    EXPECT_TRUE(Logged("NtGlobalEffect::FadeIn called over 45 frames"));
    EXPECT_EQ(FadeChannel_Get(1)->target, 0.0f);
}

TEST_F(EffectValues, AmbienceLevelsExcludeEachOther) {
    gAmbienceModeA = gAmbienceModeB = gAmbienceModeC = 0;
    SetGlobalByteVar(2, 0);
    // The percent is cut to a whole number before scaling by 1024/100: 25.9 becomes 25 and then
    // 256. Scaling first would give 265.
    Global(11, {FloatWord(25.9f)});
    EXPECT_EQ(gAmbienceModeB, 256) << "25 by the interpreter's rule";
    EXPECT_EQ(GetGlobalByteVar(2), 1);
    // Mode C is set by hand so that the next call has two other levels to clear.
    gAmbienceModeC = 5;
    Global(8, {FloatWord(50.0f)});
    EXPECT_EQ(gAmbienceModeA, 512);
    EXPECT_EQ(gAmbienceModeB, 0);
    EXPECT_EQ(gAmbienceModeC, 0);
    EXPECT_EQ(GetGlobalByteVar(2), 0) << "the flash level was on";

    Global(11, {FloatWord(10.0f)});
    EXPECT_EQ(gAmbienceModeA, 0);
    gWeather.fadeIn = 4096.0f;
    Global(11, {FloatWord(0.0f)});
    EXPECT_EQ(gAmbienceModeB, 0);
    EXPECT_EQ(gWeather.fadeIn, 0.0f) << "the flash accumulator restarts";
    EXPECT_EQ(GetGlobalByteVar(2), 0);

    // NaN and out-of-range percents take the interpreter's rule (INT_MIN);
    // levels too large for 32 bits saturate.
    for (float percent : {NAN, 1e30f}) {
        // Both inputs convert to INT_MIN, so even the huge positive percent ends at the lowest
        // level. By contrast 1e9 fits an int, and its level of about 1.02e10 is clamped at the
        // top.
        Global(8, {FloatWord(percent)});
        EXPECT_EQ(gAmbienceModeA, INT32_MIN) << percent;
    }
    Global(8, {FloatWord(1e9f)});
    EXPECT_EQ(gAmbienceModeA, INT32_MAX);
    // TearDown does not restore these modes, so the test clears them itself.
    gAmbienceModeA = gAmbienceModeB = gAmbienceModeC = 0;
}

TEST_F(EffectValues, FlashIntervalIsKeptInFramesAndReadInSeconds) {
    gWeather.flashCountdown = 7;
    gWeather.flashPosition = 3;
    gWeather.flashCount = 2;
    // Seconds are stored as frames at 30 per second: 10 becomes 300, and row 14 divides back to
    // 10.
    Global(12, {0, 10});
    EXPECT_EQ(AMBIENCE_GetFlashIntervalMin(), 0);
    EXPECT_EQ(AMBIENCE_GetFlashIntervalMax(), 300);
    EXPECT_EQ(Global(14), 10u);
    EXPECT_EQ(Global(13), 0u);
    EXPECT_EQ(gWeather.flashCountdown, 7) << "a minimum of 0 leaves the schedule";
    // A minimum above 0 restarts the flash schedule, which clears the countdown, position and
    // count set at the top.
    Global(12, {2, 5});
    EXPECT_EQ(gWeather.flashCountdown, 0);
    EXPECT_EQ(gWeather.flashPosition, 0);
    EXPECT_EQ(gWeather.flashCount, 0);
    Global(12, {static_cast<uint32_t>(INT_MAX), static_cast<uint32_t>(INT_MIN)});
    EXPECT_EQ(AMBIENCE_GetFlashIntervalMin(), INT_MAX) << "saturates";
    EXPECT_EQ(AMBIENCE_GetFlashIntervalMax(), INT_MIN);
}

TEST_F(EffectValues, TheEnvironmentOverrideNeedsNearBeforeFar) {
    // The arguments are red, green, blue, near and far. The native installs a callback, and the
    // values take effect when that callback fills in an environment.
    Global(15, {FloatWord(0.25f), FloatWord(0.5f), FloatWord(0.75f), FloatWord(10.0f), FloatWord(90.0f)});
    ASSERT_NE(GetEnvironmentCallback(), nullptr);
    EnvironmentBlendResult environment{};
    GetEnvironmentCallback()(environment);
    for (const float* triple : {environment.environmentFogColour, environment.deviceFogColour}) {
        EXPECT_EQ(triple[0], 0.25f);
        EXPECT_EQ(triple[2], 0.75f);
    }
    EXPECT_EQ(environment.fogStart, 10.0f);
    EXPECT_EQ(environment.fogEnd, 90.0f);
    // Equal, reversed and NaN distances all fail near < far; NaN fails every ordered comparison. A
    // refused call also removes the override that was in place.
    for (float farDistance : {10.0f, 5.0f, NAN}) {
        Global(15, {FloatWord(0.25f), FloatWord(0.5f), FloatWord(0.75f), FloatWord(10.0f), FloatWord(farDistance)});
        EXPECT_EQ(GetEnvironmentCallback(), nullptr) << farDistance;
        // A valid override is put back so that the next bad distance again has something to
        // remove.
        Global(15, {0, 0, 0, FloatWord(1.0f), FloatWord(2.0f)});
    }
}

TEST_F(EffectValues, ShowOverlaySwitchesTheSuppression) {
    // The argument means "show", the reverse of the stored suppression flag: 0 turns suppression
    // on.
    Global(17, {0});
    EXPECT_TRUE(RENDER_IsOverlaySuppressed());
    Global(17, {1});
    EXPECT_FALSE(RENDER_IsOverlaySuppressed());
    // These rows write no result, so the marker word from Call() survives.
    for (uint32_t row : {0u, 1u, 2u, 3u, 9u, 10u, 16u}) EXPECT_EQ(Global(row, {1, 2}), 0xAAAAAAAAu) << row;
}

}  // namespace
