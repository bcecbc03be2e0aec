// An enemy's intro cues reach the sound system as barks of its bark speaker,
// or its script's cue function with the cue in milliseconds.
#include "ai/instance_cue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "ai/enemy_birth.h"
#include "ai/state/enemy_attack_cue.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "instance/record/instance.h"
#include "script/native_script_type.h"
#include "script/script_caller.h"
#include "script/script_fixture.h"
#include "script/script_object.h"
#include "sound/bark_speaker.h"
#include "sound/sound_system_fixture.h"

namespace {

// Delays are given in seconds and are the same for every cue, so the tests expect 1500 and 2000
// ms. With scriptFlag zero the cue is a bark; the script test passes 1 to have the script called
// instead.
LevelIntroCueEntry Cue(const char* name, uint32_t id, uint32_t priority, uint32_t scriptFlag = 0,
                       int16_t argument = 0) {
    LevelIntroCueEntry entry{};
    // strncpy pads a short name with zeros but adds no terminator when the name fills the field.
    std::strncpy(entry.name, name, sizeof entry.name);
    entry.cue.id = id;
    entry.cue.word = priority;
    entry.cue.delay = 1.5f;
    entry.cue.sharedDelay = 2.0f;
    entry.cue.scriptFlag = scriptFlag;
    entry.cue.argument = argument;
    return entry;
}

// An intro with its cue table, in the arena (the table is named by a Ref32).
struct IntroWithCues {
    LevelIntro intro;
    LevelIntroCueEntry entries[4];
};

class IntroCues {
public:
    // Intro and entries share one arena block, so the Ref32 to the table can be formed and one
    // Free releases both. There is room for four cues, and callers must stay within that because
    // cueCount takes the full size of the list.
    explicit IntroCues(const std::vector<LevelIntroCueEntry>& cues) {
        m_block = static_cast<IntroWithCues*>(qel::GetDefaultAllocator()->Alloc(sizeof(IntroWithCues), qel::kMemTagMisc));
        std::memset(static_cast<void*>(m_block), 0, sizeof(IntroWithCues));
        for (size_t i = 0; i < cues.size() && i < 4; ++i) m_block->entries[i] = cues[i];
        m_block->intro.cueCount = static_cast<uint32_t>(cues.size());
        m_block->intro.cues = qel::Ref32<LevelIntroCueEntry>(m_block->entries);
    }
    ~IntroCues() { qel::GetDefaultAllocator()->Free(m_block); }
    const LevelIntro* Intro() const { return &m_block->intro; }

private:
    IntroWithCues* m_block;
};

class BarkCues : public ::testing::Test {
protected:
    // These are the sound ids that the cues below name.
    ScopedSoundSystem sounds{100, 101};
    // The fixed clock makes the expiry times exact, and clearing the shared cooldowns keeps a bark
    // from an earlier test from holding back this one.
    void SetUp() override {
        saved = gGT.gameTimeMs;
        gGT.gameTimeMs = 5000;
        BarkSharedCooldowns().Clear();
        enemy.intro = cues.Intro();
        INSTANCE_StoreComponentInMap(&enemy, kComponentBarkSpeaker, &speaker);
    }
    // The map holds the address of the speaker, a member of this fixture, so the entry is removed
    // before the speaker is destroyed. Deleting a null sound is harmless in tests where nothing
    // played.
    void TearDown() override {
        INSTANCE_StoreComponentInMap(&enemy, kComponentBarkSpeaker, nullptr);
        BarkSharedCooldowns().Clear();
        delete enemy.sound;
        enemy.sound = nullptr;
        gGT.gameTimeMs = saved;
    }
    uint32_t saved = 0;
    // The 16-byte name fills its field without a terminator.
    IntroCues cues{{Cue("getup", 100, 5), Cue("death", 101, 1), Cue("sixteen-byte-cue", 100, 5)}};
    Instance enemy;
    // Declared after enemy, whose address it takes, and therefore destroyed before it.
    BarkSpeaker speaker{&enemy};
};

}  // namespace

// A smaller number means a higher priority, so 1 interrupts 5. Expiry is the clock plus the delay:
// 5000 + 1500 = 6500 for the speaker and 5000 + 2000 = 7000 for the shared cooldown.
TEST_F(BarkCues, GetupAndDeathCuesBarkThroughTheSpeakerWithTheirPriorities) {
    ENEMY_PlayGetupCue(&enemy);
    ASSERT_NE(speaker.Voice().Get(), nullptr) << "the getup bark plays";
    EXPECT_EQ(speaker.CurrentBark().definitionId, 100u);
    EXPECT_EQ(speaker.CurrentBark().priority, 5u);
    EXPECT_EQ(speaker.CurrentBark().speakerCooldown.expiry, 6500) << "delays in milliseconds";
    EXPECT_EQ(speaker.CurrentBark().sharedCooldown.expiry, 7000);
    // The death cue is more important: it interrupts the getup bark.
    ENEMY_PlayDeathCue(&enemy);
    EXPECT_EQ(speaker.CurrentBark().definitionId, 101u);
    ASSERT_NE(speaker.Voice().Get(), nullptr);
}

// The whole name must match: a prefix and a longer name both fail. The 17-character name agrees
// with the table in all 16 stored bytes, so comparing just the field's length would wrongly find
// it.
TEST_F(BarkCues, OnlyNamesOfTheTableFindACue) {
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {{"getup", true},          {"get", false},   {"getupx", false},
                          {"sixteen-byte-cue", true}, {"sixteen-byte-cue!", false}, {"attack", false}};
    for (const Case& c : cases) EXPECT_EQ(INSTANCE_FindCue(&enemy, c.name) != nullptr, c.found) << c.name;
    EXPECT_FALSE(INSTANCE_PlayCue(&enemy, "attack")) << "no such cue plays nothing";
    EXPECT_EQ(speaker.Voice().Get(), nullptr);
    Instance plain;
    EXPECT_EQ(INSTANCE_FindCue(&plain, "getup"), nullptr) << "no intro";
    // Without a bark speaker a bark cue plays nothing.
    INSTANCE_StoreComponentInMap(&enemy, kComponentBarkSpeaker, nullptr);
    EXPECT_FALSE(INSTANCE_PlayCue(&enemy, "getup"));
    INSTANCE_StoreComponentInMap(&enemy, kComponentBarkSpeaker, &speaker);
}

namespace {

// The native type and the built script type both use this path, and it must be the same for them
// to be matched.
constexpr const char* kCuePath = "test/script/cue/cue";
// The native function is a plain function pointer with no object of its own to write to, so it
// records its call in globals that SetUp clears.
std::vector<uint32_t> g_cueArgs;
std::vector<uint32_t> g_cueRecord;

// The second argument is an arena offset, not a pointer. Its four words are copied during the
// call, so the test does not depend on the record lasting any longer.
void HearCue(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    g_cueArgs.assign(args, args + argc);
    if (argc == 2) {
        const auto* record = static_cast<const uint32_t*>(qel::Ref32<void>::FromOffset(args[1]).Get());
        g_cueRecord.assign(record, record + 4);
    }
}

class CueListenerType : public qel::NativeScriptType {
public:
    CueListenerType() : NativeScriptType(kCuePath, "cuelistener") {}
    // Index 0 is the single native function that SetUp builds into the type.
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        SetNative(0, qel::RegisterNativeFunction(&HearCue));
        return true;
    }
};

class ScriptCues : public scripttest::ScriptWorld {
protected:
    // The native type is registered before Load so that it is known when the script type arrives.
    // Function 0 sits in slot 0, and the fixed Cue slot is pointed there, which is how the caller
    // finds HearCue.
    void SetUp() override {
        ScriptWorld::SetUp();
        g_cueArgs.clear();
        g_cueRecord.clear();
        GetScriptManager()->RegisterNativeScriptType(new CueListenerType());
        datagen::ScriptTypeBuilder b(963, 7, 1);
        b.Name("cuelistener").PackagePath(kCuePath).States({0}).DataSize(16);
        datagen::ScriptFunctionSpec f;
        f.native = true;
        f.kind = qel::kFunctionImmediate;
        b.Function(f);
        b.Slot(0, {0});
        Load({Build(b)});
        qel::ScriptCaller_SetFixedSlot(qel::ScriptFixedFunction::Cue, 0);
    }
    // The fixed slot is set outside this fixture's objects, so it must be reset or later tests
    // would still call slot 0 for cues.
    void TearDown() override {
        qel::ScriptCaller_SetFixedSlot(qel::ScriptFixedFunction::Cue, qel::kScriptNoFixedSlot);
        ScriptWorld::TearDown();
    }
};

}  // namespace

TEST_F(ScriptCues, AScriptCueCallsTheCueFunctionWithItsArgumentAndTheCueInMilliseconds) {
    IntroCues cues{{Cue("death", 42, 3, 1, -7)}};
    qel::ScriptType* t = Type(963);
    // The root keeps the collector from freeing the script object while the enemy refers to it.
    qel::GCRoot root(static_cast<qel::GCObject*>(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId())));
    Instance enemy;
    enemy.intro = cues.Intro();
    EXPECT_FALSE(INSTANCE_PlayCue(&enemy, "death")) << "no script object";
    enemy.scriptObject = root.Get<qel::ScriptObject>();
    ENEMY_PlayDeathCue(&enemy);
    ASSERT_EQ(g_cueArgs.size(), 2u);
    // Arguments travel as unsigned words, so -7 arrives as 4294967289 and is cast back before
    // comparing.
    EXPECT_EQ(static_cast<int32_t>(g_cueArgs[0]), -7);
    EXPECT_EQ(g_cueRecord, (std::vector<uint32_t>{42u, 3u, 1500u, 2000u}));
}
