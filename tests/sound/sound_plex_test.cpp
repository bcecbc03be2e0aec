// The sound-definition graph: definitions built by the demo builder, started
// on owners, stepped frame by frame; waves play on the mixer, rendered by hand
// with the clock held still.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/math/random.h"
#include "datagen/sample_bank_writer.h"
#include "platform/os/clock.h"
#include "sound/sound_plex.h"
#include "sound/sound_system_fixture.h"
#include "sound/sound_voice.h"

namespace {

using Builder = datagen::SoundDefinitionBuilder;

// The debug sink is a plain function with no context argument, so what it hears is gathered in
// this global. Elsewhere the tests share one pattern: build a graph, define it under an id, play
// it, then step either the owner list alone or whole frames with the mixer, and read the outcome
// from whether the weak handle has gone empty.
std::string g_said;
// Appends and never clears, so a test empties g_said before each case it wants to judge by itself.
void Capture(const qel::DebugChannel*, const char* text) { g_said += text; }

// The sound system is held by pointer so that its lifetime can lie strictly inside that of the
// test clock: SetUp stops the clock before building it, and TearDown destroys it before letting
// the clock go.
class SoundPlexTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetTestClockMicroseconds(5'000'000);   // the no-sound output mixes nothing by itself
        sounds = std::make_unique<ScopedSoundSystem>();
        // Wave 1: 0.1 s at the mixer's rate; wave 2 loops.
        sounds->LoadWave(datagen::BuildWaveSection(1, std::vector<int16_t>(4800, 8192), 48000, 50));
        // The last two numbers are the loop's bounds: samples 0 to 4800, the whole 0.1 s.
        sounds->LoadWave(datagen::BuildWaveSection(2, std::vector<int16_t>(4800, 8192), 48000, 50, 0, 4800));
    }
    void TearDown() override {
        sounds.reset();
        qel::ClearTestClock();
    }
    // Loads the definition `id` built with `b`, its root at `root`.
    void Define(uint32_t id, const Builder& b, uint32_t root) { sounds->Define(b.Build(id, root)); }
    // The handle is weak, so a caller may drop it and the sound plays on; the random-choice test
    // does this thirty times. It reads empty when the definition is refused.
    SoundHandle Play(int32_t id) {
        SoundHandle h;
        SOUND_PlayWithHandle(h, id);
        return h;
    }
    // One frame of the sound update, then the mixer renders that long.
    static void Frame(float dt = 1.0f / 32.0f) {
        // The update goes first, so a voice it starts is already heard in the render below.
        SOUND_Update(dt);
        // 1500 frames of two channels: at 48000 a second that is 1/32 s, the default dt. The
        // length is fixed, so another dt would let the update and the mixer drift apart.
        std::vector<float> out(2 * 1500);
        SOUND_GetAudioSystem()->render(out.data(), 1500);
    }
    // Reads the random node's data in the loaded definition, not in a playing sound. The pick
    // state lives there, shared by every play of that id, which is why it carries over from one
    // Play to the next.
    static SoundRandomData* RandomOf(int32_t id) {
        SoundDefinition d;
        return SOUND_FindDefinition(id, &d) ? reinterpret_cast<SoundRandomData*>(d.value->data.Get()) : nullptr;
    }
    std::unique_ptr<ScopedSoundSystem> sounds;
};

}  // namespace

TEST_F(SoundPlexTest, ASequenceOfThreeWithTwoPassesPlaysSixChildrenThenFinishesAndWithNoneLoops) {
    for (int16_t passes : {2, 0}) {
        Builder b;
        const uint32_t root = b.Sequence({b.TimeIn(0.25f), b.TimeIn(0.25f), b.TimeIn(0.25f)}, passes);
        // Gives each round its own definition: id 42 for two passes and 40 for none.
        const uint32_t id = 40 + static_cast<uint32_t>(passes);
        Define(id, b, root);
        SoundHandle h = Play(static_cast<int32_t>(id));
        ASSERT_FALSE(h.IsEmpty());
        // Each child lives two updates of 1/8 s; the next starts as one ends.
        int updates = 0;
        // The cap of 100 is what stops the endless case. The finite one needs 2 passes x 3
        // children x 2 updates = 12, and one more for the start.
        while (!h.IsEmpty() && updates < 100) {
            SoundOwnerList::Get().Update(0.125f);
            ++updates;
        }
        if (passes == 2) EXPECT_EQ(updates, 13) << "six children of two updates, after the first start";
        else EXPECT_EQ(updates, 100) << "endless";
    }
}

TEST_F(SoundPlexTest, RandomChoicesKeepAOneEntryStateAndALongBagBecomesModeOne) {
    Builder one;
    // Mode 2 with a state of 7 set beforehand. With a single entry there is nothing to draw, so
    // the 7 has to come through untouched.
    Define(50, one, one.Random({one.TimeIn(10.0f)}, 2, 7));
    ASSERT_FALSE(Play(50).IsEmpty());
    EXPECT_EQ(RandomOf(50)->state, 7) << "picked directly";

    Builder bag;
    std::vector<uint32_t> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(bag.TimeIn(10.0f));
    Define(51, bag, bag.Random(entries, 2));
    // No entry has index -1, so the first pick always passes the comparison.
    int32_t last = -1;
    for (int i = 0; i < 30; ++i) {
        // Nothing steps the owners in this loop, so each play is a fresh pick while all the
        // earlier sounds are still alive.
        ASSERT_FALSE(Play(51).IsEmpty());
        EXPECT_EQ(RandomOf(51)->mode, 1) << "forty entries do not fit the bag's mask";
        EXPECT_NE(RandomOf(51)->state, last) << "mode 1 never repeats its last pick";
        last = RandomOf(51)->state;
    }

    // A small bag takes every entry once before it starts again.
    Builder small;
    Define(52, small, small.Random({small.TimeIn(10.0f), small.TimeIn(10.0f), small.TimeIn(10.0f)}, 2));
    uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        Play(52);
        // In bag mode the state is a mask of the entries taken. Merging it after each play gathers
        // the bits whatever the order: 1 | 2 | 4 = 7.
        seen |= static_cast<uint32_t>(RandomOf(52)->state);
    }
    EXPECT_EQ(seen, 7u);
}

TEST_F(SoundPlexTest, AnOverlapOfMinusTwoNeverEndsAndATimedOneDoes) {
    Builder never, timed;
    // The children wait a million seconds, so only the overlap's own duration could end either
    // sound.
    Define(60, never, never.Overlap({never.TimeIn(1e6f), never.TimeIn(1e6f)}, -2.0f));
    Define(61, timed, timed.Overlap({timed.TimeIn(1e6f), timed.TimeIn(1e6f)}, 0.5f));
    SoundHandle a = Play(60), b = Play(61);
    // 40 updates of 0.125 s make 5 s, ten times the timed overlap's 0.5 s.
    for (int i = 0; i < 40; ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_FALSE(a.Get()->root->IsEnding());
    EXPECT_TRUE(b.IsEmpty()) << "its duration ended it, and its waits with it";
}

TEST_F(SoundPlexTest, AVolumeEnvelopeReachingZeroKillsItsNodeAndKeysAtOneTimeJump) {
    Builder fade;
    const uint32_t root = fade.EnvelopeOf(fade.TimeIn(1e6f), {{0, 0, {{0.0f, 1.0f}, {0.5f, 0.0f}}}});
    Define(70, fade, root);
    SoundHandle h = Play(70);
    ASSERT_FALSE(h.IsEmpty());
    // Three updates reach 0.375 s, short of the last key at 0.5 s; the fourth lands on it.
    for (int i = 0; i < 3; ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(h.IsEmpty());
    SoundOwnerList::Get().Update(0.125f);
    EXPECT_TRUE(h.IsEmpty()) << "the last key, 0, kills it";

    // Every key at one time: no segment to divide by, the values follow at once.
    Builder flat;
    // Three keys at time 0 would make a segment of no length. This envelope is of kind 1, not the
    // volume kind 0 used above, so its first value of 0 does not kill the node.
    Define(71, flat, flat.EnvelopeOf(flat.TimeIn(1e6f), {{1, 0, {{0.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, 5.0f}}}}));
    SoundHandle p = Play(71);
    ASSERT_FALSE(p.IsEmpty());
    SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(p.IsEmpty());
}

TEST_F(SoundPlexTest, AnAssignmentWithAMaximumOfTwoRefusesTheThirdAndCountsDown) {
    Builder b;
    SoundAssignmentData d = datagen::NeutralAssignment();
    d.maxLive = 2;
    Define(80, b, b.Assignment(b.TimeIn(1e6f), d));
    SoundHandle first = Play(80), second = Play(80);
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_FALSE(second.IsEmpty());
    // The refused sound leaves nothing behind, so the two that play still make up the whole count
    // of 2.
    EXPECT_TRUE(Play(80).IsEmpty()) << "a third at once is refused";
    first.Get()->Stop(6);
    // The stopped sound gives its place back only when the update lets its owner go, so the next
    // Play has to come after this.
    SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(Play(80).IsEmpty()) << "one went: room again";
}

TEST_F(SoundPlexTest, ARefreshAdvancesNoTimerAndStartsNoChild) {
    Builder b;
    SoundAssignmentData d = datagen::NeutralAssignment();
    d.durationBase = 0.25f;
    // Two things could end this sound, the assignment's 0.25 s and the one-pass sequence of a 0.25
    // s wait, so it would go empty if a refresh advanced either.
    Define(90, b, b.Assignment(b.Sequence({b.TimeIn(0.25f)}, 1), d));
    SoundHandle h = Play(90);
    // A step of -1 is a refresh: the tree is gone through but no time passes, however often it
    // runs.
    for (int i = 0; i < 50; ++i) SoundOwnerList::Get().Update(-1.0f);
    EXPECT_FALSE(h.IsEmpty()) << "no duration passed and the sequence started nothing";
    // Four normal updates give up to 0.5 s, enough for both timers.
    for (int i = 0; i < 4 && !h.IsEmpty(); ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_TRUE(h.IsEmpty());
}

TEST_F(SoundPlexTest, AHeldOwnerNeverStartsItsWaveUntilTheBitIsCleared) {
    Builder b;
    Define(100, b, b.Wave(2));
    SoundHandle h;
    // Started through the list and not with Play, because Play would release the hold at once.
    SoundOwnerList::Get().StartSound(h, 100, 0.0f);
    ASSERT_FALSE(h.IsEmpty());
    SoundVoiceManager& m = SOUND_GetVoiceManager();
    // The voice is already made while the owner is held; it is only its channel that stays paused.
    ASSERT_EQ(m.voices.size(), 1u);
    // Ten frames are over 0.3 s, longer than the wave's 0.1 s, so a voice that ignored the hold
    // would have been playing by now.
    for (int i = 0; i < 10; ++i) Frame();
    bool paused = false;
    m.voices[0]->channel.getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(m.voices[0]->waiting);
    h.Get()->SetHeld(false);
    Frame();
    m.voices[0]->channel.getPaused(&paused);
    EXPECT_FALSE(paused) << "started on the next update";
}

TEST_F(SoundPlexTest, AWaveNodeFinishesWithItsVoiceAndAnEndedLoopPlaysOutItsPass) {
    Builder once, loop;
    Define(110, once, once.Wave(1));
    Define(111, loop, loop.Wave(2));
    SoundHandle a = Play(110), b = Play(111);
    // 12 frames of 1/32 s make 0.375 s, more than three times the length of either wave.
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_TRUE(a.IsEmpty()) << "its 0.1 s played";
    EXPECT_FALSE(b.IsEmpty()) << "a loop plays on";
    // Stop(4) lets the current pass finish instead of cutting it. At most 0.1 s is left, and the
    // six frames below cover 0.1875 s.
    b.Get()->Stop(4);
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_TRUE(b.IsEmpty()) << "ended: the loop finished its pass";
    // Both nodes must have given their voices back, not merely fallen silent.
    EXPECT_EQ(SOUND_GetVoiceManager().count, 0);
}

TEST_F(SoundPlexTest, ReactionsMapInputsThroughTheirRulesAndUnnamedInputsReadZero) {
    struct Case {
        const char* what;
        // The low hex digit names the input: 0x0010 reads input 0 and 0x0019 reads input 9.
        uint16_t word;
        float min, max, low, high;
        float input0;
        float volume;
    };
    // The input's place in its range is carried over to the output range. An input of 0.5 in 0 to
    // 1 gives 0.2 + 0.5 x 0.8 = 0.6. A range from 0.5 to 0.5 would divide by zero, so the low
    // output, 0.3, is taken. Input 9 reads 0 whatever input 0 holds, which gives the low output,
    // 0.25.
    const Case cases[] = {
        {"input 0 at the middle of its range", 0x0010, 0.0f, 1.0f, 0.2f, 1.0f, 0.5f, 0.6f},
        {"a range of no width gives the low output", 0x0010, 0.5f, 0.5f, 0.3f, 0.9f, 0.9f, 0.3f},
        {"input 9 names nothing: it reads 0", 0x0019, 0.0f, 1.0f, 0.25f, 1.0f, 0.9f, 0.25f},
    };
    uint32_t id = 120;
    for (const Case& c : cases) {
        Builder b;
        Builder::Rule rule;
        rule.word = c.word;
        rule.inputMin = c.min;
        rule.inputMax = c.max;
        rule.outputLow = c.low;
        rule.outputHigh = c.high;
        SoundAssignmentData front = datagen::NeutralAssignment();
        front.modeAndFlags = 4;   // the front pair: no positioning factor
        Define(id, b, b.Assignment(b.Reaction(b.Wave(2), 0, {rule}), front));
        SoundHandle h = Play(static_cast<int32_t>(id++));
        ASSERT_FALSE(h.IsEmpty()) << c.what;
        // Inputs belong to the playing owner, not the definition, so they can only be set after
        // the start; the frames below carry the value through the rule to the channel's volume.
        h.Get()->inputs[0] = c.input0;
        Frame();
        Frame();
        ASSERT_EQ(SOUND_GetVoiceManager().voices.size(), 1u) << c.what;
        float volume = 0.0f;
        SOUND_GetVoiceManager().voices[0]->channel.getVolume(&volume);
        EXPECT_NEAR(volume, c.volume, 1e-4) << c.what;
        // Ends this case's sound, so that the next case again finds its own voice as the only one,
        // at index 0.
        h.Get()->Stop(6);
        Frame();
    }
}

TEST_F(SoundPlexTest, BadDefinitionsMakeNoSoundAndSayWhy) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. The id is passed in since each case is defined under a new one.
        datagen::ResSectionSpec (*build)(uint32_t id);
    };
    const Case cases[] = {
        {"a node type past 13", [](uint32_t id) {
             // Type 14 is one past the last type. The node still gets 16 bytes of data, so the
             // type is the only thing wrong with it.
             Builder b;
             return b.Build(id, b.Value(14, b.Append(nullptr, 16)));
         }},
        {"a sequence count past its item", [](uint32_t id) {
             Builder b;
             const uint32_t root = b.Sequence({b.TimeIn(1.0f)}, 1);
             // Built as a valid definition and then changed: the table0 entry that patches offset
             // 4 leads to the sequence's block, and its first word, the count, is overwritten with
             // 100000.
             datagen::ResSectionSpec s = b.Build(id, root);
             for (const auto& f : s.table0)
                 if (f.patchOffset == 4) datagen::PutWord(s.data, f.targetOffset, 100000);
             return s;
         }},
        {"an envelope with no keys", [](uint32_t id) {
             Builder b;
             return b.Build(id, b.EnvelopeOf(b.TimeIn(1.0f), {{0, 0, {}}}));
         }},
        {"a stream name with no end within 128 bytes", [](uint32_t id) {
             Builder b;
             return b.Build(id, b.Stream(std::string(200, 'n').c_str()));
         }},
        {"an effect block past its item", [](uint32_t id) {
             Builder b;
             // Needs two passes over the patches. The first finds the effect's own block through
             // offset 4; the second takes the pointer 8 bytes into that block and aims it 256
             // bytes past the end of the data.
             datagen::ResSectionSpec s = b.Build(id, b.Effect(b.TimeIn(1.0f), 11, std::vector<uint8_t>(24, 0)));
             uint32_t effect = 0;
             for (const auto& f : s.table0)
                 if (f.patchOffset == 4) effect = f.targetOffset;
             for (auto& f : s.table0)
                 if (f.patchOffset == effect + 8) f.targetOffset = static_cast<uint32_t>(s.data.size()) + 256;
             return s;
         }},
    };
    // The sink and the log threshold are process-wide, so both old values are saved here and put
    // back at the end of the test.
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    uint32_t id = 130;
    for (const Case& c : cases) {
        g_said.clear();
        sounds->Define(c.build(id));
        EXPECT_TRUE(Play(static_cast<int32_t>(id++)).IsEmpty()) << c.what;
        // For the unknown node type only the silence is checked; the other cases must also leave a
        // message.
        if (std::string(c.what) != "a node type past 13")
            EXPECT_NE(g_said.find("not played"), std::string::npos) << c.what << ": " << g_said;
    }
    // References that lead round in a circle are cut.
    Builder a, b;
    // 140 refers to 141 and 141 back to 140, so following them without a check would never come to
    // a root.
    Define(140, a, a.Reference(141));
    Define(141, b, b.Reference(140));
    g_said.clear();
    EXPECT_TRUE(Play(140).IsEmpty());
    EXPECT_NE(g_said.find("resolve into each other"), std::string::npos) << g_said;
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    // Refusing a definition must not leave a half-made owner in the list.
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 0);
}

TEST_F(SoundPlexTest, ASwitchTakesTheOwnersKeyElseItsDefaultAndAMaterialListFollowsTheMaterial) {
    Builder quiet, loud, sw;
    Define(150, quiet, quiet.TimeIn(1e6f));
    Define(151, loud, loud.TimeIn(2e6f));
    // Each pair is a definition and its key, and -1 marks the default: key 3 picks 151, anything
    // without an entry picks 150.
    Define(152, sw, sw.Switch({{150, -1}, {151, 3}}));
    // A sound takes the global key when it starts, so the key is set before each Play, and the
    // later changes do not move the one already playing. It is shared by the whole process, hence
    // the return to 0 afterwards.
    SOUND_SetGlobalSwitchKey(3);
    SoundHandle keyed = Play(152);
    SOUND_SetGlobalSwitchKey(5);
    SoundHandle other = Play(152);
    SOUND_SetGlobalSwitchKey(0);
    SoundDefinition d150, d151;
    ASSERT_TRUE(SOUND_FindDefinition(150, &d150) && SOUND_FindDefinition(151, &d151));
    // The switch gets no node of its own here: the owner's root carries the root value of the
    // definition it chose, so comparing value pointers shows which one that was.
    EXPECT_EQ(keyed.Get()->root->Value().value, d151.value);
    EXPECT_EQ(other.Get()->root->Value().value, d150.value) << "no entry for 5: the default";

    Builder list;
    Define(153, list, list.MaterialList({{150, 0}, {151, 7}}));
    SoundHandle walk = Play(153);
    ASSERT_FALSE(walk.IsEmpty());
    SoundOwnerList::Get().Update(0.125f);
    // The sound started with entry 150, listed for material 0. The list follows the owner's
    // material while it plays, so this change moves it to 151.
    walk.Get()->material = 7;
    SoundOwnerList::Get().Update(0.125f);
    SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(walk.IsEmpty()) << "the new material's sound plays; the old one has ended";
    walk.Get()->Stop(6);
    SoundOwnerList::Get().Update(0.125f);
    EXPECT_TRUE(walk.IsEmpty());
}

TEST_F(SoundPlexTest, AnEffectNodePutsItsUnitOnTheOwnersBusWithTheKindsParameters) {
    // An echo: b0 0.25 s, b1 0.5, b2 0.75, b3 1 and the byte at 16.
    std::vector<uint8_t> block(20, 0);
    const float b[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(block.data(), b, sizeof b);
    block[16] = 2;
    Builder e;
    // Effect kind 4 is the echo. The wait beneath it lasts far beyond the test, so the unit stays
    // on the bus while it is inspected.
    Define(160, e, e.Effect(e.TimeIn(1e6f), 4, block));
    SoundHandle h = Play(160);
    ASSERT_FALSE(h.IsEmpty());
    ASSERT_EQ(h.Get()->bus.effects.size(), 1u);
    qel::audio::Dsp* dsp = h.Get()->bus.effects[0].dsp;
    ASSERT_NE(dsp, nullptr);
    ASSERT_NE(h.Get()->bus.channelGroup, nullptr) << "made for its first effect";
    qel::audio::DspType type{};
    dsp->getType(&type);
    EXPECT_EQ(type, qel::audio::DspType::Echo);
    // The unit's parameters are in another order and unit than the block: 0.25 s becomes 250 ms,
    // then come b1, the byte 2 as a float, b2 and b3.
    const float expected[5] = {250.0f, 0.5f, 2.0f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i) {
        float v = 0.0f;
        dsp->getParameter(i, &v);
        EXPECT_FLOAT_EQ(v, expected[i]) << i;
    }
    // An oscillator plays on a channel of its own for its duration.
    Builder o;
    Define(161, o, o.Oscillator(330.0f, 0.25f, 0));
    SoundHandle tone = Play(161);
    ASSERT_FALSE(tone.IsEmpty());
    int32_t playing = 0;
    SOUND_GetAudioSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    // 0.375 s in all, past the oscillator's 0.25 s.
    for (int i = 0; i < 3; ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_TRUE(tone.IsEmpty());
    SOUND_GetAudioSystem()->update();
    SOUND_GetAudioSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(SoundPlexTest, AnEnvelopeLoopsUntilToldToEndThenPlaysItsReleaseAndAnEditedListEndsItsNode) {
    Builder b;
    const uint32_t root = b.EnvelopeOf(
        b.TimeIn(1e6f),
        {{0, 0, {{0.0f, 1.0f, kSoundKeyLoopStart}, {0.25f, 0.5f}, {0.5f, 1.0f, kSoundKeyLoopEnd}, {0.75f, 0.0f}}}});
    Define(170, b, root);
    SoundHandle h = Play(170);
    // These 5 s are far beyond the last key at 0.75 s, whose volume of 0 would have killed the
    // node. It lives because the envelope keeps returning from the loop end at 0.5 s to the start.
    for (int i = 0; i < 40; ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_FALSE(h.IsEmpty()) << "still looping";
    h.Get()->Stop(4);
    // 0.375 s covers the stretch from the loop's end at 0.5 s to the last key at 0.75 s.
    for (int i = 0; i < 3; ++i) SoundOwnerList::Get().Update(0.125f);
    EXPECT_TRUE(h.IsEmpty()) << "its release reached 0";

    Builder s;
    // No pass limit and a very long child, so the sequence cannot end by itself and only the edit
    // below can finish it.
    Define(171, s, s.Sequence({s.TimeIn(1e6f)}, 0));
    SoundHandle edited = Play(171);
    SoundOwnerList::Get().Update(0.125f);
    SoundDefinition d;
    ASSERT_TRUE(SOUND_FindDefinition(171, &d));
    const auto* data = reinterpret_cast<const SoundSequenceData*>(d.value->data.Get());
    // The address given is that of the first entry in the definition's own list, the one the
    // sequence is playing, and it is passed as both arguments.
    edited.Get()->root->RuntimeEdit(data->values.Get(), data->values.Get());
    // A refresh is enough to remove the node, so the end does not depend on any time passing.
    SoundOwnerList::Get().Update(-1.0f);
    EXPECT_TRUE(edited.IsEmpty()) << "an edited entry of its own list counts as released";
}
