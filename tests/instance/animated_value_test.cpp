// The "animated" and "animation" script values: binding by the owner, the
// descriptor taken only from a loaded script image, frames and rates on the
// processor, one thread per play that tells the owner of the end, waits, and
// the packet an instance of the networked glyph objects sends.
#include "instance/values/animated_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "data/save/save_buffer.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/values/motion_values.h"
#include "instance/values/value_owner.h"
#include "instance_test_support.h"
#include "net/network_manager.h"
#include "net/value_packets.h"
#include "script/script_caller.h"
#include "script/script_dispatcher.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;
using instance_test::Log;
using instance_test::TestObject;
using qel::Vector3;

// Loads five small script types into a script world and drives their native functions directly by
// row, with no script bytecode running. The fixture spawns instances bound to the probe script,
// builds values in arena memory, and passes arguments as 32-bit words that hold integers, float
// bits or arena offsets. Effects are read back from one shared result word, from the animation
// processor's sections, from the log and from the packets sent. Plays started by a call report
// their end only when the script manager is updated after the processor has been marked finished,
// so the tests alternate those two steps. The values, the default script id and the fixed slot are
// undone in TearDown, because part of that state lives outside the fixture.
constexpr uint32_t kInstanceType = 3420;
constexpr uint32_t kProbeType = 3421;
constexpr uint32_t kPlainType = 3422;
constexpr uint32_t kAnimatedType = 3423;
constexpr uint32_t kAnimationType = 3424;
constexpr const char* kGame = "game/script/game/game";
constexpr uint16_t kFinishedSlot = 90;

// The position of each name is both the slot given to the row in SetUp and the index used into the
// image's function table, so the order has to match the natives registered for the type. kEquals
// must stay last: SetUp uses it as the upper bound of its loop.
enum AnimatedRow : uint32_t {
    kPlayAndWait = 0, kPlayAnimation, kHold, kWaitForAnimation, kGetAnimTime, kSetAnimFrame, kSetRate, kIsBound,
    kEquals
};

ScriptFunctionSpec Row(uint16_t slot) { return datagen::NativeFunctionSpec(16, slot); }

// Logs the raw argument words in decimal. A reference argument therefore shows up as its arena
// offset, which is what lets a test tell whether it was handed the caller's value or another one.
void HeardFinished(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    std::string line = "finished";
    for (int32_t k = 0; k < argc; ++k) line += " " + std::to_string(args[k]);
    Log().push_back(line);
}

class AnimatedValue : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterMotionValueClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        CreateSaveBuffers();
        Log().clear();
        ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        for (uint16_t row = 0; row <= 76; ++row) instance.Function(Row(row));
        // The probe class answers the animation-finished function.
        ScriptTypeBuilder probe(kProbeType, 5, 1);
        probe.Name("probe").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        probe.States({0}).DataSize(4);
        // This is the probe's first own function, so it gets index 0, and the slot table leads
        // from slot 90 to that index. The native patched in after loading goes to the same index
        // 0; adding another function before this one would break that pairing.
        probe.Slot(kFinishedSlot, {static_cast<int32_t>(probe.Function(Row(kFinishedSlot)))});
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        ScriptTypeBuilder animated(kAnimatedType, 2, 85);
        animated.Name("animated").PackagePath(kGame).ValueType().States({0}).DataSize(12);
        for (uint16_t row = 0; row <= kEquals; ++row) animated.Function(Row(row));
        ScriptTypeBuilder animation(kAnimationType, 2, 86);
        animation.Name("animation").PackagePath(kGame).ValueType().States({0}).DataSize(8);
        animation.Function(Row(0));
        Load({Build(instance), Build(probe), Build(plain), Build(animated), Build(animation)});
        Type(kProbeType)->GetImage()->functions.Get()[0].nativeFunction = qel::RegisterNativeFunction(HeardFinished);
        qel::ScriptCaller_SetFixedSlot(qel::ScriptFixedFunction::AnimationFinished, kFinishedSlot);
        // Spawn binds without naming a script type, so the default decides which script an
        // instance gets. With the probe as default, the owners in these tests answer slot 90.
        INSTANCE_SetDefaultScriptId(kProbeType);
        animatedType = GetScriptManager()->FindNativeType("animated", kGame);
        animationType = GetScriptManager()->FindNativeType("animation", kGame);
        // Natives receive the result as a 32-bit arena reference, so it cannot be a local variable
        // or an ordinary member.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
        // A descriptor source inside a loaded image: the image's own reference
        // to its function table.
        imageSource = &Type(kAnimatedType)->GetImage()->functions;
    }
    void TearDown() override {
        // Threads are finished first, while the values and instances that a pending play may still
        // refer to exist.
        GetScriptManager()->FinishAllThreads();
        for (NtAnimated* v : animatedValues) {
            animatedType->DestructValue(v);
            qel::GetDefaultAllocator()->Free(v);
        }
        // These blocks are only freed, not destructed, since the list also holds plain storage
        // that was never constructed as a value.
        for (void* v : blocks) qel::GetDefaultAllocator()->Free(v);
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The successor is read before the destroy, which takes the current instance out of
            // the active list.
            Instance* next = INSTANCE_NextActive(i);
            // The controller is a local of the test body, which has already returned by now.
            // Clearing the pointer keeps the destroy from reaching a dead object.
            i->localController = nullptr;
            INSTANCE_Destroy(i, true);
            i = next;
        }
        qel::ScriptCaller_SetFixedSlot(qel::ScriptFixedFunction::AnimationFinished, qel::kScriptNoFixedSlot);
        if (NetworkManagerPC* net = GetNetworkManager()) net->SetSession(false, false, 0);
        qel::GetDefaultAllocator()->Free(result);
        DestroySaveBuffers();
        INSTANCE_SetDefaultScriptId(0);
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // Every instance is born from the fixture's single object entry, so a test that needs a
    // certain object name sets it before spawning. The script object is bound here because tests
    // use it as the owner of their values.
    Instance* Spawn() {
        Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        INSTANCE_BindScriptObject(i, 0, nullptr);
        return i;
    }
    // Construction and binding are separate steps: with a null owner the second is skipped and the
    // value stays unbound. The value is recorded so that TearDown can destruct it before freeing
    // its memory.
    NtAnimated* Animated(qel::ScriptObject* owner) {
        auto* v = static_cast<NtAnimated*>(ArenaZeroed(sizeof(NtAnimated)));
        animatedType->ConstructValue(v, nullptr);
        if (owner != nullptr) animatedType->StartMember(v, owner, nullptr);
        animatedValues.push_back(v);
        return v;
    }
    // The source is handed to construction, where the descriptor is taken, and the owner to the
    // later member start, where the instance is bound. Either may be null independently of the
    // other.
    NtAnimation* Animation(qel::ScriptObject* owner, const void* source) {
        void* storage = ArenaZeroed(sizeof(NtAnimation));
        std::memset(storage, 0xAB, sizeof(NtAnimation));   // construction must not keep what storage held
        auto* v = static_cast<NtAnimation*>(storage);
        animationType->ConstructValue(v, source);
        if (owner != nullptr) animationType->StartMember(v, owner, nullptr);
        blocks.push_back(v);
        return v;
    }
    // Runs an immediate native with the value's address in the place of the script object. The
    // result word is filled with a pattern first, so a native that writes nothing can be told from
    // one that writes zero. Callers that expect a yes or no look only at the low byte, as the
    // upper bytes may still hold the pattern.
    uint32_t Call(void* v, uint32_t row, std::vector<uint32_t> args = {}, uint32_t typeId = kAnimatedType) {
        result[0] = 0xAAAAAAAAu;
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.immediate, nullptr) << row;
        if (f.immediate != nullptr)
            f.immediate(reinterpret_cast<qel::ScriptObject*>(v), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    // Latent natives get no object here; the value travels as the first argument word instead. The
    // returned sequence is garbage collected, so a caller that keeps it across further calls has
    // to root it. Null is a legitimate answer, and the expectation above it reports a row that has
    // no latent native.
    qel::ScriptSequence* Latent(uint32_t row, std::vector<uint32_t> args) {
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(kAnimatedType)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.latent, nullptr) << row;
        return f.latent != nullptr ? f.latent(nullptr, static_cast<int32_t>(args.size()), args.data()) : nullptr;
    }
    float ResultFloat() const {
        float f;
        std::memcpy(&f, result, 4);
        return f;
    }
    // Copies the bits instead of converting the number: 50.0f becomes 0x42480000, not 50.
    static uint32_t FloatWord(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    // Valid only for arena memory, which is why the helpers allocate their values there.
    static uint32_t Ref(const void* p) { return qel::ArenaOffsetOf(p); }
    static AnimProcessor* Processor(Instance* i) { return i->anim != nullptr ? i->anim->GetProcessor(0) : nullptr; }
    // Stands in for the playback reaching its end. Marking section 0 alone is enough for the waits
    // and play threads tested below. The instance must have a processor.
    static void EndAnimation(Instance* i) { Processor(i)->GetSection(0)->flags |= kAnimSectionFinished; }

    TestObject object;
    qel::NativeScriptType* animatedType = nullptr;
    qel::NativeScriptType* animationType = nullptr;
    uint32_t* result = nullptr;
    // Address of a stored reference, not of a descriptor: construction reads the reference found
    // there. The function table it leads to merely serves as descriptor bytes.
    const void* imageSource = nullptr;
    std::vector<NtAnimated*> animatedValues;
    std::vector<void*> blocks;
};

}  // namespace

// Covers two ways to stay unbound: an owner of the wrong script type, and no owner at all. The 9
// in the expected messages is the last number given to the plain type's builder, not its type id
// 3422.
TEST_F(AnimatedValue, OwnersThatAreNoInstanceScriptsReportAndLeaveTheValuesUnbound) {
    qel::ScriptType* plainType = Type(kPlainType);
    qel::ScriptObject* plain = plainType->GetNativeType()->CreateObject(plainType);
    qel::GCRoot hold(plain);
    NtAnimated* a = Animated(plain);
    NtAnimated* b = Animated(nullptr);
    NtAnimation* animation = Animation(plain, imageSource);
    EXPECT_TRUE(Logged("This Animated data was defined in a script of type 9, which does not derive from script "
                       "type Instance, and so will not work"));
    EXPECT_TRUE(Logged("This Animation data was defined in a script of type 9"));
    EXPECT_EQ(a->owner.Get(), nullptr);
    EXPECT_EQ(a->instanceId, 0u);
    EXPECT_EQ(a->rate, 1.0f);
    EXPECT_EQ(animation->instanceId, 0u);
    EXPECT_EQ((Call(a, kEquals, {Ref(b)}) & 0xFF), 0u) << "two unbound values are not equal";
    EXPECT_EQ(Call(a, kEquals, {0}), 0xAAAAAAAAu) << "absent: unwritten";
    EXPECT_EQ((Call(a, kIsBound, {Ref(animation)}) & 0xFF), 0u);
    EXPECT_EQ(Call(a, kIsBound, {0}), 0xAAAAAAAAu);
    Call(a, kGetAnimTime);
    EXPECT_EQ(ResultFloat(), 0.0f);
    qel::ScriptSequence* wait = Latent(kPlayAndWait, {Ref(a), Ref(animation)});
    ASSERT_NE(wait, nullptr);
    qel::GCRoot keep(wait);
    EXPECT_STREQ(wait->GetTypeName(), "NtAnimatedSequence");
    EXPECT_FALSE(wait->IsRunning()) << "not running at its first test";
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u) << "nothing played";
    EXPECT_EQ(Latent(kPlayAndWait, {Ref(a), 0}), nullptr) << "no animation: no sequence";

    Animation(nullptr, nullptr);
    // The non-null third argument is what selects the message about functions; the Animation
    // helper passes null there and gets the message about the script type instead.
    animationType->StartMember(Animation(nullptr, nullptr), plain, Type(kAnimatedType)->GetImage()->functions.Get());
    EXPECT_TRUE(Logged("Data type Animation can't be defined inside functions.  Define the type directly in an "
                       "Instance script instead."));
    hold.Release();
}

TEST_F(AnimatedValue, TheDescriptorIsTakenOnlyFromALoadedScriptImage) {
    NtAnimation* inImage = Animation(nullptr, imageSource);
    EXPECT_EQ(inImage->instanceId, 0u);
    EXPECT_EQ(inImage->descriptor.Offset(), static_cast<const qel::Ref32<void>*>(imageSource)->Offset());
    auto* outside = static_cast<uint32_t*>(ArenaZeroed(16));
    blocks.push_back(outside);
    // The word decodes to a valid arena address, so only the check on where the source lies can
    // reject it.
    outside[0] = Ref(outside + 1);   // a well-formed reference, but not into compiled data
    EXPECT_TRUE(Animation(nullptr, outside)->descriptor.IsNull());
    EXPECT_TRUE(Animation(nullptr, nullptr)->descriptor.IsNull());
    NtAnimation* copy = Animation(nullptr, nullptr);
    // The copy's source value lies outside the image too, yet the descriptor survives: the
    // restriction applies to construction, not to copying.
    animationType->CopyValue(copy, inImage);
    EXPECT_EQ(Call(copy, 0, {Ref(inImage)}, kAnimationType) & 0xFF, 1u) << "same descriptor";
    EXPECT_EQ(Call(copy, 0, {Ref(Animation(nullptr, nullptr))}, kAnimationType) & 0xFF, 0u);
}

TEST_F(AnimatedValue, FramesAndRatesGoToEveryProcessorSection) {
    Instance* i = Spawn();
    NtAnimated* v = Animated(i->scriptObject);
    EXPECT_EQ(v->owner.Get(), i->scriptObject);
    EXPECT_EQ(VALUE_InstanceFromId(v->instanceId), i);
    AnimProcessor* p = Processor(i);
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t frame;
        float time;
    } cases[] = {{0, 7.0f}, {1, 7.0f}, {3, 200.0f}, {-5, 200.0f}, {0x7FFFFFFF, 214748364700.0f}};
    for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s) p->GetSection(s)->currentTime = 7.0f;
    for (const Case& c : cases) {
        Call(v, kSetAnimFrame, {static_cast<uint32_t>(c.frame)});
        for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s)
            EXPECT_EQ(p->GetSection(s)->currentTime, c.time) << c.frame << " section " << s;
    }
    Call(v, kGetAnimTime);
    EXPECT_EQ(ResultFloat(), p->GetCurrentAnimTime());
    // The script gives a percentage: 50 is stored as 0.5 in the value and passed on to the
    // processor.
    Call(v, kSetRate, {FloatWord(50.0f)});
    EXPECT_EQ(v->rate, 0.5f);
    EXPECT_EQ(p->GetPlaybackRate(), 0.5f);
    Call(v, kHold);
    for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s) EXPECT_NE(p->GetSection(s)->holdBits, 0u) << s;
    NtAnimated* copy = Animated(nullptr);
    animatedType->CopyValue(copy, v);
    EXPECT_EQ(copy->owner.Get(), i->scriptObject);
    EXPECT_EQ(copy->rate, 0.5f);
    EXPECT_EQ(Call(copy, kEquals, {Ref(v)}) & 0xFF, 1u);
}

// Both plays run on the one processor of the instance, so a single end finishes both threads and
// yields two log lines. The wait reads the processor itself and stops before any update, whereas
// the reports need one.
TEST_F(AnimatedValue, EachPlayReportsItsEndToTheOwnerOnce) {
    Instance* i = Spawn();
    NtAnimated* v = Animated(i->scriptObject);
    NtAnimation* animation = Animation(i->scriptObject, imageSource);
    ASSERT_FALSE(animation->descriptor.IsNull());
    Call(v, kPlayAnimation, {Ref(animation)});
    Call(v, kPlayAnimation, {Ref(animation)});
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 2u) << "a thread per play";
    qel::ScriptSequence* wait = Latent(kWaitForAnimation, {Ref(v)});
    qel::GCRoot keep(wait);
    GetScriptManager()->Update(0.0f);
    EXPECT_TRUE(Log().empty()) << "still playing";
    EXPECT_TRUE(wait->IsRunning());
    EndAnimation(i);
    EXPECT_FALSE(wait->IsRunning());
    GetScriptManager()->Update(0.0f);
    ASSERT_EQ(Log().size(), 2u);
    // A reverse search from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Log()[0].rfind("finished ", 0), 0u) << Log()[0];
    EXPECT_NE(Log()[0], "finished " + std::to_string(Ref(animation))) << "the thread hands its own copy";
    GetScriptManager()->Update(0.0f);
    EXPECT_EQ(Log().size(), 2u) << "once each";
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u);
}

TEST_F(AnimatedValue, AnAnimationEndingAfterTheOwnerLostItsInstanceFiresNothing) {
    Instance* i = Spawn();
    NtAnimated* v = Animated(i->scriptObject);
    NtAnimation* animation = Animation(i->scriptObject, imageSource);
    Call(v, kPlayAnimation, {Ref(animation)});
    ASSERT_EQ(GetScriptManager()->GetThreadCount(), 1u);
    auto* owner = dynamic_cast<qel::NsInstance*>(i->scriptObject);
    ASSERT_NE(owner, nullptr);
    // Cuts the script object off while its play thread is still pending. The instance and its
    // processor remain, so the end can still be marked.
    owner->BindInstance(nullptr);
    EndAnimation(i);
    GetScriptManager()->Update(0.0f);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u) << "the thread is dead and gone";
    // Restores the link so that TearDown destroys an instance that has its script object again.
    owner->BindInstance(i);
}

TEST_F(AnimatedValue, TheNetworkedGlyphTellsItsPartnerWhatItPlays) {
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    // Drops whatever is already queued, so the count below covers this play alone.
    net->TakeSentPackets();
    InstanceNetworkController controller;
    controller.networkId = 0x0102;
    object.entry.name = "fx_trig_spiderglyph_door";
    Instance* glyph = Spawn();
    glyph->localController = &controller;
    NtAnimated* v = Animated(glyph->scriptObject);
    NtAnimation* animation = Animation(glyph->scriptObject, imageSource);
    Call(v, kPlayAnimation, {Ref(animation)});
    // No update is needed first: the packet is sent within the play call.
    std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    auto* packet = dynamic_cast<AnimationPacket*>(sent[0].get());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->NetworkId(), 0x0102);
    uint32_t request = 0;
    // The request is compared as raw bits, because the descriptor here is really function table
    // data and its content carries no meaning.
    std::memcpy(&request, &animation->descriptor->request, 4);
    EXPECT_EQ(packet->Request(), request);
    EXPECT_EQ(packet->Packed(), 0);
    EXPECT_EQ(packet->ObjectId(), -1) << "its object is not loaded";
    // Session, controller and animation stay the same for the second instance, so the object name
    // is what decides that nothing is sent.
    object.entry.name = "crate";
    Instance* crate = Spawn();
    crate->localController = &controller;
    NtAnimated* other = Animated(crate->scriptObject);
    Call(other, kPlayAnimation, {Ref(animation)});
    EXPECT_TRUE(net->TakeSentPackets().empty());
}
