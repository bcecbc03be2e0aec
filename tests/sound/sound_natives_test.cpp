// The sound value types' natives, called through the native registry as a
// script's call would: music requests, the listener's rear angles and blends,
// group fades on groups that exist or not, barks, and sounds that play, time
// out and wait while their root prepares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "sound/music.h"
#include "sound/sound_groups.h"
#include "sound/sound_listener.h"
#include "sound/sound_natives.h"
#include "sound/sound_plex.h"
#include "sound/sound_script.h"
#include "sound/sound_system_fixture.h"

namespace {

uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A block of the engine arena (natives take arena offsets) freed at the end.
class ArenaBlock {
public:
    // Zeroed so that a script value laid over the block starts with null references and zero
    // fields. The block has one owner, whose destructor frees it, so an ArenaBlock is not to be
    // copied.
    explicit ArenaBlock(uint32_t bytes) : m_p(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc)) {
        std::memset(m_p, 0, bytes);
    }
    ~ArenaBlock() { qel::GetDefaultAllocator()->Free(m_p); }
    // A plain cast: no constructor runs, so T has to be usable from zeroed bytes, and the block
    // must have been made at least sizeof(T) long.
    template <typename T>
    T* As() const {
        return static_cast<T*>(m_p);
    }
    // The word to pass where a native expects a reference to another value.
    uint32_t Offset() const { return qel::ArenaOffsetOf(m_p); }

private:
    void* m_p;
};

// Looks up in two steps: the class gives its rows, and the row gives an index into the native
// registry. An unknown class or row yields an empty function, which Call reports as a failure and
// CallLatent turns into null.
qel::NativeFunction Native(const char* cls, uint32_t row) {
    const qel::NativeRows* rows = SOUND_ScriptRows(cls);
    if (rows == nullptr) return {};
    for (const auto& [r, index] : *rows)
        if (r == row) return qel::GetNativeFunction(index);
    return {};
}

// Calls an immediate native of `cls` on the value at `self`.
void Call(const char* cls, uint32_t row, void* self, std::vector<uint32_t> args = {}, void* result = nullptr) {
    const qel::NativeFunction f = Native(cls, row);
    // A fatal assertion returns only from this helper, so after a missing native the calling test
    // still goes on to its next line.
    ASSERT_NE(f.immediate, nullptr) << cls << " " << row;
    // The result pointer becomes a 32-bit reference, so tests keep results in an ArenaBlock and
    // not in a local variable.
    f.immediate(reinterpret_cast<qel::ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                qel::Ref32<void>(result));
}
// Latent natives return a sequence that runs on after the call. The caller owns it and has to pass
// it to DestroySequence.
qel::ScriptSequence* CallLatent(const char* cls, uint32_t row, void* self) {
    const qel::NativeFunction f = Native(cls, row);
    return f.latent != nullptr ? f.latent(reinterpret_cast<qel::ScriptObject*>(self), 0, nullptr) : nullptr;
}

}  // namespace

TEST(SoundNatives, MusicValuesRequestTheirSlotInFramesAndSlotsOutsideTheTableDoNothing) {
    ArenaBlock name(8), value(sizeof(NtMusic)), other(sizeof(NtMusic)), result(4);
    // Six bytes: the five letters and the terminator.
    std::memcpy(name.As<char>(), "theme", 6);
    value.As<NtMusic>()->name = qel::Ref32<const char>(name.As<const char>());
    value.As<NtMusic>()->slot = 3;
    Call("NtMusic", 2, value.As<void>(), {FloatWord(1.0f), FloatWord(2.0f)});
    // The pointer is to the slot's own request, so the checks below see what each later call
    // changes without asking again.
    const MusicSlotRequest* r = MUSIC_GetRequest(3);
    EXPECT_STREQ(r->name, "theme");
    // Seconds become frames at 30 a second: a fade out of 1.0 gives 30 and a fade in of 2.0 gives
    // 60.
    EXPECT_EQ(r->fadeOut, 30);
    EXPECT_EQ(r->fadeIn, 60);
    EXPECT_TRUE(r->play);
    Call("NtMusic", 1, value.As<void>(), {FloatWord(0.5f)});
    EXPECT_EQ(r->fadeOut, 15);
    EXPECT_FALSE(r->play) << "Load does not play";
    Call("NtMusic", 3, value.As<void>(), {FloatWord(0.0f)});
    EXPECT_STREQ(r->name, "");
    // IsSame: the same name and slot.
    *other.As<NtMusic>() = *value.As<NtMusic>();
    // The second value is passed as its arena offset, and the answer comes back as one byte.
    Call("NtMusic", 0, value.As<void>(), {other.Offset()}, result.As<void>());
    EXPECT_EQ(*result.As<uint8_t>(), 1);
    other.As<NtMusic>()->slot = 4;
    Call("NtMusic", 0, value.As<void>(), {other.Offset()}, result.As<void>());
    EXPECT_EQ(*result.As<uint8_t>(), 0);
    // A slot from a script outside 0-7: nothing is asked of any slot.
    value.As<NtMusic>()->slot = 9;
    // Zero words serve as floats here, since 0.0f has all its bits clear.
    Call("NtMusic", 2, value.As<void>(), {0, 0});
    EXPECT_EQ(MUSIC_GetRequest(9), nullptr);
    value.As<NtMusic>()->slot = -1;
    Call("NtMusic", 3, value.As<void>(), {0});
}

TEST(SoundNatives, TheMicrophoneStoresRearAnglesAsHalfAngleCosinesAndSetsItsBlends) {
    ArenaBlock mic(sizeof(NtMicrophone));
    // The member pointer lets one loop check three different fields. Rows 5 and 6 store the cosine
    // of half the angle: 180 degrees gives cos 90 = 0, 0 gives 1, and 90 gives cos 45, about
    // 0.707. Row 7 stores its distance unchanged.
    const struct {
        uint32_t row;
        float degrees;
        float expected;
        float SoundListener::*field;
    } cases[] = {
        {5, 180.0f, 0.0f, &SoundListener::rearLow},
        {5, 0.0f, 1.0f, &SoundListener::rearLow},
        {6, 90.0f, std::cos(3.14159265f / 4.0f), &SoundListener::rearHigh},
        {7, 12.5f, 12.5f, &SoundListener::rearDistance},
    };
    for (const auto& c : cases) {
        Call("NtMicrophone", c.row, mic.As<void>(), {FloatWord(c.degrees)});
        EXPECT_NEAR(SOUND_GetListener().*c.field, c.expected, 1e-6f) << c.row << " " << c.degrees;
    }
    Call("NtMicrophone", 2, mic.As<void>(), {FloatWord(0.25f), FloatWord(0.0f)});
    EXPECT_FLOAT_EQ(SOUND_GetListener().focusBlend, 0.25f) << "a time of 0: at once";
    Call("NtMicrophone", 4, mic.As<void>(), {FloatWord(1.0f), FloatWord(2.0f)});
    EXPECT_FLOAT_EQ(SOUND_GetListener().earFade.target, 1.0f);
    // No listener update has run, so the whole two seconds are still left.
    EXPECT_FLOAT_EQ(SOUND_GetListener().earFade.secondsLeft, 2.0f);
    Call("NtMicrophone", 8, mic.As<void>(), {0});   // no instance: no focus
    EXPECT_FALSE(SOUND_GetListener().hasFocus);
}

TEST(SoundNatives, BarksNameNothingAndAreValidOnlyWithTheirDefinition) {
    ArenaBlock bark(sizeof(NtBark)), result(4), text(4);
    bark.As<NtBark>()->definition = 123456;
    *result.As<uint8_t>() = 1;
    // The result byte was set to 1 beforehand, so the 0 read below must have been written by the
    // native.
    Call("NtBark", 1, bark.As<void>(), {}, result.As<void>());
    EXPECT_EQ(*result.As<uint8_t>(), 0);
    Call("NtBark", 2, bark.As<void>(), {}, text.As<void>());
    auto* slot = text.As<qel::Ref32<char>>();
    ASSERT_FALSE(slot->IsNull());
    EXPECT_STREQ(slot->Get(), "");
    // The native hands over a script string even when the text is empty, and the caller frees it.
    qel::ScriptStringFree(slot->Get());
}

TEST(SoundNatives, GroupFadesReachTheirGroupAndAnIndexWithoutOneActsOnNothing) {
    ScopedSoundSystem sound;
    ArenaBlock group(sizeof(NtSoundGroup));
    group.As<NtSoundGroup>()->group = 1;
    Call("NtSoundGroup", 1, group.As<void>(), {FloatWord(0.25f), FloatWord(2.0f)});
    VolumeGroup* g = SOUND_GetGroup(1);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->volumeFade.target, 0.25f);
    // One index below the range and one far above it. Each of rows 1 to 4 gets the same two words,
    // and the test passes if they all return.
    for (int32_t index : {-1, 5000}) {
        group.As<NtSoundGroup>()->group = index;
        for (uint32_t row = 1; row <= 4; ++row) Call("NtSoundGroup", row, group.As<void>(), {FloatWord(1.0f), 0});
    }
}

TEST(SoundNatives, SoundsPlayOnceTimeOnlyWhenAskedAndCueWhileTheirRootPrepares) {
    constexpr uint32_t kSilent = 7101;
    ScopedSoundSystem sound({kSilent});
    ArenaBlock value(sizeof(NtSoundInstRef)), timed(sizeof(NtSoundInstRef)), result(4);
    value.As<NtSoundInstRef>()->inst = qel::Ref32<NtSoundInst>(NtSound_Create(kSilent));
    // A second instance of the same sound, so that the equality check below compares instances and
    // not sound ids.
    timed.As<NtSoundInstRef>()->inst = qel::Ref32<NtSoundInst>(NtSound_Create(kSilent));
    NtSoundInst* inst = value.As<NtSoundInstRef>()->inst.Get();

    Call("NtSound", 4, value.As<void>());
    qel::SoundOwner* first = inst->handle.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(inst->watching);
    Call("NtSound", 4, value.As<void>());
    EXPECT_EQ(inst->handle.Get(), first) << "playing: not started again";
    Call("NtSound", 8, value.As<void>(), {FloatWord(5.0f)});
    EXPECT_FALSE(inst->timed) << "already playing: PlayFor changes nothing";

    Call("NtSound", 8, timed.As<void>(), {FloatWord(0.0f)});
    NtSoundInst* t = timed.As<NtSoundInstRef>()->inst.Get();
    EXPECT_NE(t->handle.Get(), nullptr);
    EXPECT_FALSE(t->timed) << "PlayFor(0) is untimed";
    // Stopping drops the handle at once, with no update between, so the PlayFor that follows
    // starts a new sound and takes its time.
    Call("NtSound", 9, timed.As<void>());
    EXPECT_EQ(t->handle.Get(), nullptr);
    Call("NtSound", 8, timed.As<void>(), {FloatWord(2.0f)});
    EXPECT_TRUE(t->timed);
    EXPECT_FLOAT_EQ(t->timeLeft, 2.0f);

    // Equality: set and the same instance.
    Call("NtSound", 0, value.As<void>(), {value.Offset()}, result.As<void>());
    EXPECT_EQ(*result.As<uint8_t>(), 1);
    Call("NtSound", 0, value.As<void>(), {timed.Offset()}, result.As<void>());
    EXPECT_EQ(*result.As<uint8_t>(), 0);

    // Cue runs while the root is starting and busy.
    qel::ScriptSequence* cue = CallLatent("NtSound", 7, value.As<void>());
    ASSERT_NE(cue, nullptr);
    // The root's state is set by hand, as nothing here steps the sound. Clearing the busy flag
    // alone, with the state still at starting, is enough to finish the cue.
    first->root->SetState(qel::SoundPlex::kStarting);
    first->root->SetBusy(true);
    EXPECT_TRUE(cue->IsRunning());
    first->root->SetBusy(false);
    EXPECT_FALSE(cue->IsRunning());
    qel::ScriptSequence* wait = CallLatent("NtSound", 6, value.As<void>());
    EXPECT_TRUE(wait->IsRunning());
    Call("NtSound", 9, value.As<void>());
    EXPECT_FALSE(wait->IsRunning()) << "stopped: the handle is dropped";
    // The sequences go first: the wait reads the handle of the instance that is released below.
    qel::DestroySequence(cue);
    qel::DestroySequence(wait);
    NtSound_Release(inst);
    NtSound_Release(t);
}
