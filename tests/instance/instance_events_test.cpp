#include "instance/messages/instance_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/util/stubs.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/uber/uber_object.h"
#include "anim/event_list_format.h"
#include "instance/record/family_data.h"
#include "instance_test_support.h"

namespace {

using instance_test::ArenaZeroed;

// One object whose definition, block and event list share one block of
// object data (dataSize covers them all), as a loaded object's do.
struct EventObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    uint8_t* list = nullptr;
    void* block = nullptr;

    explicit EventObject(const std::vector<uint16_t>& words, float defaultFade = 0.25f) {
        const size_t head = sizeof(ObjectDefinition) + sizeof(ObjectDefinitionBlock);
        const size_t bytes = head + words.size() * 2;
        block = ArenaZeroed(bytes);
        def = static_cast<ObjectDefinition*>(block);
        auto* definitionBlock = reinterpret_cast<ObjectDefinitionBlock*>(def + 1);
        definitionBlock->defaultFade = defaultFade;
        def->block = qel::Ref32<ObjectDefinitionBlock>(definitionBlock);
        list = static_cast<uint8_t*>(block) + head;
        std::memcpy(list, words.data(), words.size() * 2);
        def->events = qel::Ref32<uint16_t>(reinterpret_cast<uint16_t*>(list));
        entry.objectData = def;
        entry.dataSize = static_cast<uint32_t>(bytes);
        entry.state = kObjectStateLoaded;
        entry.name = "eventobject";
    }
    ~EventObject() { qel::GetDefaultAllocator()->Free(block); }
};

// A game-command entry: header, delay, key, segment byte, then the command
// and its value from offset 8 (so its header needs an extra length of at
// least 1), padded to the entry's length.
std::vector<uint16_t> Command(uint16_t header, uint8_t key, int16_t command, int16_t value, int16_t delay = 0) {
    std::vector<uint16_t> words = {header, static_cast<uint16_t>(delay), key, 0, static_cast<uint16_t>(command),
                                   static_cast<uint16_t>(value)};
    words.resize(EventEntrySize(header, kObjectEventHeaderSize) / 2, 0);
    return words;
}

std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts, bool end = true) {
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    if (end) all.push_back(kEventListEnd);
    return all;
}

std::vector<float>& Fades() {
    static std::vector<float> fades;
    return fades;
}

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        Fades().clear();
        InstanceEventHooks hooks;
        hooks.fadeModel = [](Instance*, float target) { Fades().push_back(target); };
        INSTANCE_SetEventHooks(hooks);
    }
    void TearDown() override {
        INSTANCE_SetEventHooks(InstanceEventHooks{});
        AnimComponent::Destroy(instance.anim);
    }
    void Run(EventObject& object, int32_t key, int32_t variant = 0) {
        instance.object = &object.entry;
        INSTANCE_RunEventInstructions(&instance, &object.entry, key, variant, nullptr, nullptr);
    }
    Instance instance;
};

TEST_F(Events, ListWalk_LengthsFiltersAndCommands) {
    // A 68-byte entry (extra length 15) is followed by the next one; a
    // disabled entry, another key, a filter for variant 5, command 50 and
    // command 1 under the wrong key do nothing; command 2 with value 0 takes
    // the definition's default fade.
    EventObject object(Join({Command(0xF002, 0, kGameCommandFadeDefault, 0),
                             Command(0x1006, 0, kGameCommandFadeOut, 0),
                             Command(0x1002, 1, kGameCommandFadeOut, 0),
                             Command(0x1052, 0, kGameCommandFadeOut, 0),
                             Command(0x1002, 0, 50, 0),
                             Command(0x1002, 0, kGameCommandFadeTo, 0),
                             Command(0x1002, 0, kGameCommandFadeTo, 40)}));
    ASSERT_EQ(EventEntrySize(0xF002, kObjectEventHeaderSize), 68u);
    Run(object, 0);
    EXPECT_EQ(Fades(), (std::vector<float>{0.25f, 0.25f, 0.4f}));
    Fades().clear();
    Run(object, 0, 5);   // the filtered entry runs for its variant
    EXPECT_EQ(Fades(), (std::vector<float>{0.25f, 0.0f, 0.25f, 0.4f}));
}

TEST_F(Events, DamagedListsStopTheWalkWithoutReadingPastTheData) {
    struct Case {
        const char* label;
        std::vector<uint16_t> words;
        size_t fadesBeforeStop;
    } cases[] = {
        {"no end mark", Join({Command(0x1002, 0, kGameCommandFadeOut, 0)}, false), 1},
        {"entry longer than the data", Join({Command(0x1002, 0, kGameCommandFadeOut, 0), {0xF002, 0, 0}}, false), 1},
        {"only half a header", {0x0002}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fades().clear();
        EventObject object(c.words);
        Run(object, 0);
        EXPECT_EQ(Fades().size(), c.fadesBeforeStop);
    }
}

TEST_F(Events, DelayedEventsTakeTheEightPendingSlotsAndTheNinthIsDropped) {
    std::vector<uint16_t> words;
    for (int i = 0; i < 9; ++i) {
        const auto entry = Command(0x1002, 7, kGameCommandFadeOut, 0, static_cast<int16_t>(10 + i));
        words.insert(words.end(), entry.begin(), entry.end());
    }
    words.push_back(kEventListEnd);
    EventObject object(words);
    instance.object = &object.entry;
    instance.anim = AnimComponent::Create(1);

    // Without family data every delayed event is dropped; family data that is
    // no family state is never written.
    INSTANCE_TriggerAnimEvent(&instance, 7, 3, 0, nullptr);
    EXPECT_EQ(INSTANCE_CountDelayedEvents(&instance), 0);
    uint8_t familyRecord[64] = {};
    instance.familyData = familyRecord;
    INSTANCE_EnsureExtraBlock(&instance);
    INSTANCE_TriggerAnimEvent(&instance, 7, 3, 0, nullptr);
    EXPECT_EQ(INSTANCE_CountDelayedEvents(&instance), 0);
    for (uint8_t b : familyRecord) EXPECT_EQ(b, 0);

    // A family state takes them in its eight slots, in list order, with their
    // delays in frame units; the family ticks and fires them.
    ObjState state;
    for (ObjStateDelayedEvent& slot : state.delayedEvents) slot.eventIndex = -1;
    instance.familyData = &state;
    instance.familyMarks = kFamilyMarkState;
    INSTANCE_TriggerAnimEvent(&instance, 7, 3, 0, nullptr);
    EXPECT_EQ(INSTANCE_CountDelayedEvents(&instance), kObjStateEventSlots) << "the ninth is dropped";
    EXPECT_TRUE(Fades().empty());
    for (int32_t i = 0; i < kObjStateEventSlots; ++i) {
        EXPECT_EQ(state.delayedEvents[i].eventIndex, i);
        EXPECT_EQ(state.delayedEvents[i].argument, 3);
        EXPECT_EQ(state.delayedEvents[i].delay, static_cast<float>(10 + i));
    }
    instance.familyMarks = 0;
    instance.familyData = nullptr;
    qel::GetDefaultAllocator()->Free(instance.extra);
    instance.extra = nullptr;
}

TEST_F(Events, AnimEventsHonourKey255SectionBitsAndTheSectionGates) {
    EventObject object(Join({Command(0x1002, 4, kGameCommandFadeOut, 0), Command(0x1402, 4, kGameCommandFadeTo, 50),
                             Command(0x1002, 255, kGameCommandFadeOut, 0)}));
    instance.object = &object.entry;
    INSTANCE_TriggerAnimEvent(&instance, 4, 0, 0, nullptr);   // no animation component: nothing
    EXPECT_TRUE(Fades().empty());
    instance.anim = AnimComponent::Create(1);
    INSTANCE_TriggerAnimEvent(&instance, 255, 0, 0, nullptr);
    EXPECT_TRUE(Fades().empty());
    INSTANCE_TriggerAnimEvent(&instance, 4, 0, 0x400, nullptr);
    EXPECT_EQ(Fades(), std::vector<float>{0.5f});
    // Game commands pass the state gates; a suppressed section runs nothing.
    instance.anim->GetProcessor(0)->GetSection(0)->stateByte = 0xC0;
    INSTANCE_TriggerAnimEvent(&instance, 4, 0, 0, nullptr);
    EXPECT_EQ(Fades(), (std::vector<float>{0.5f, 0.0f}));
    instance.anim->GetProcessor(0)->GetSection(0)->suppress = 1;
    INSTANCE_TriggerAnimEvent(&instance, 4, 0, 0, nullptr);
    EXPECT_EQ(Fades().size(), 2u);
}

TEST(EventRandom, SpreadHelpersStayInTheirRanges) {
    qel::SetRandomSineSeed(1);
    int32_t low = 127, high = 0;
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = RandomSpreadByte(120, 20);
        low = std::min(low, v);
        high = std::max(high, v);
        const float f = RandomSpreadFloat(55.0f, 10.0f);
        ASSERT_GE(f, -60.0f);
        ASSERT_LE(f, 59.996f);
    }
    EXPECT_LE(high, 127);
    EXPECT_EQ(high, 127);   // the clamp is reached
    EXPECT_GE(low, 100);
    EXPECT_EQ(RandomSpreadFloat(12.5f, 0.0f), 12.5f);
    // The generator's first draw from seed 0 is (12345 >> 16) & 0x7FFF = 0.
    qel::SetRandomSineSeed(0);
    EXPECT_EQ(RandomSpreadByte(50, 10), 41);   // 50 + truncate(-9.5)
}

// The spread helpers and AddRandomSpread advance one shared seed: a draw of
// either continues the other's sequence.
TEST(EventRandom, SpreadHelpersShareTheEngineSeedWithAddRandomSpread) {
    qel::SetRandomSineSeed(0);
    EXPECT_FLOAT_EQ(qel::AddRandomSpread(10.0f, 2.0f), 8.0f);   // seed 12345, r = 0
    const uint32_t afterOne = 12345u * 1103515245u + 12345u;
    const float u = static_cast<float>((afterOne >> 16) & 0x7FFF) / 32767.0f;
    EXPECT_FLOAT_EQ(RandomSpreadFloat(0.0f, 1.0f), u * 2.0f - 1.0f);
    EXPECT_EQ(qel::GetRandomSineSeed(), afterOne);
    RandomSpreadByte(50, 10);
    EXPECT_EQ(qel::GetRandomSineSeed(), afterOne * 1103515245u + 12345u);
}

TEST(EventSounds, RandomSoundPicksByWeightAndNothingWithoutWeights) {
    static std::vector<uint32_t> played;
    played.clear();
    InstanceEventHooks hooks;
    hooks.playSoundById = [](int32_t, const qel::Vector3&, uint32_t id, float, float, int32_t, float) {
        played.push_back(id);
        return true;
    };
    INSTANCE_SetEventHooks(hooks);
    EventRandomSound s{};
    s.soundIds[0] = 11;
    s.soundIds[1] = 22;
    s.soundIds[2] = 33;
    s.weights[1] = 5;   // only the second can be chosen
    Instance instance;
    for (int i = 0; i < 5; ++i)
        INSTANCE_PlayRandomSound(reinterpret_cast<const uint8_t*>(&s), sizeof s, &instance, nullptr, 0);
    EXPECT_EQ(played, std::vector<uint32_t>(5, 22));
    s.weights[1] = 0;
    INSTANCE_PlayRandomSound(reinterpret_cast<const uint8_t*>(&s), sizeof s, &instance, nullptr, 0);
    EXPECT_EQ(played.size(), 5u);
    INSTANCE_SetEventHooks(InstanceEventHooks{});
}


// The first enabled entry of the instance's variant whose key has a handler
// decides; without handlers, or with no such entry, the answer is 0.
TEST_F(Events, ObjectEventGoesToTheFirstEnabledEntryWithAHandler) {
    EventObject object(Join({Command(0x1006, 9, kGameCommandFadeOut, 1),    // disabled
                             Command(0x1052, 9, kGameCommandFadeOut, 2),    // variant 5 only
                             Command(0x1002, 3, kGameCommandFadeOut, 3),    // no handler for key 3
                             Command(0x1002, 9, kGameCommandFadeOut, 4),
                             Command(0x1002, 9, kGameCommandFadeOut, 5)}));
    instance.object = &object.entry;
    EXPECT_EQ(INSTANCE_DispatchObjectEvent(&instance, &object.entry, 0, nullptr), 0u) << "no handlers";
    // The handler answers the entry's command value (offset 10).
    INSTANCE_RegisterObjectEventHandler(9, [](Instance*, const uint8_t* entry) -> uintptr_t {
        return static_cast<uintptr_t>(EventLoadU16(entry + 10));
    });
    EXPECT_EQ(INSTANCE_DispatchObjectEvent(&instance, &object.entry, 0, nullptr), 4u);
    EXPECT_EQ(INSTANCE_DispatchObjectEvent(&instance, &object.entry, 5, nullptr), 2u);
    INSTANCE_ClearObjectEventHandlers();
    INSTANCE_RegisterObjectEventHandler(7, [](Instance*, const uint8_t*) -> uintptr_t { return 1; });
    EXPECT_EQ(INSTANCE_DispatchObjectEvent(&instance, &object.entry, 0, nullptr), 0u) << "no entry with key 7";
    INSTANCE_ClearObjectEventHandlers();
}

// An animation that finished removes an instance flagged to go with it: a
// mini instance only gets the killed bit; others are left alone.
TEST_F(Events, FinishedAnimationRemovesOnlyFlaggedInstances) {
    struct Case {
        uint32_t flags;
        bool killed;
    } cases[] = {{0, false}, {kInstanceFlagNoAnimation | kInstanceFlagMini, true}};
    for (const Case& c : cases) {
        Instance subject;
        subject.flags = c.flags;
        InstanceAnimCallbackRecord record;
        record.kind = kAnimCallbackFinished;
        record.instance = &subject;
        INSTANCE_AnimCallback(&record);
        EXPECT_EQ((subject.flags & kInstanceFlagKilled) != 0, c.killed) << c.flags;
    }
}

// Game commands 11, 96, 102, 107 and 108 reach their services with the
// operands read from their places; command 96 needs byte 2 other than 255
// and a sound component.
TEST(EventCommands, CommandsReachTheirServicesWithTheirOperands) {
    static std::vector<std::string> heard;
    heard.clear();
    InstanceEventHooks hooks;
    hooks.cameraShake = [](int32_t player, int32_t value) {
        heard.push_back("shake " + std::to_string(player) + " " + std::to_string(value));
    };
    hooks.setGlobalByte = [](int32_t index, uint8_t value) {
        heard.push_back("byte " + std::to_string(index) + " " + std::to_string(value));
    };
    hooks.soundSystemCommand = [](int32_t command, int32_t a, float b, float seconds) {
        heard.push_back("sound " + std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(seconds));
    };
    hooks.soundSlotCommand = [](Instance*, int32_t slot, int32_t action, int32_t segment, bool) {
        heard.push_back("slot " + std::to_string(slot) + " " + std::to_string(action) + " " + std::to_string(segment));
    };
    INSTANCE_SetEventHooks(hooks);
    Instance instance;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* expected;   // null: nothing
    } cases[] = {
        {{11, 0, 3, 0}, "shake 0 3"},
        {{102, 0, 7, 9}, "byte 7 9"},
        {{107, 0, 60, 0, 5, 0, 0, 0, 2, 0, 0, 0}, "sound 1 2 5.000000 2.000000"},
        {{108, 0, 30, 0, 50, 0, 0, 0, 4, 0, 0, 0}, "sound 2 4 0.500000 1.000000"},
        {{96, 0, 1, 0, 2, 3}, nullptr},      // no sound component
        {{96, 0, 255, 0, 2, 3}, nullptr},
        {{50, 0, 1, 0}, nullptr},
        {{11}, "shake 0 0"},                 // a short instruction reads zeros, nothing past it
    };
    for (const Case& c : cases) {
        heard.clear();
        INSTANCE_RunGameCommand(&instance, 0, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 6, false);
        if (c.expected == nullptr) {
            EXPECT_TRUE(heard.empty()) << static_cast<int>(c.bytes[0]);
        } else {
            EXPECT_EQ(heard, std::vector<std::string>{c.expected}) << static_cast<int>(c.bytes[0]);
        }
    }
    // With a sound component command 96 reaches its slot at the segment.
    heard.clear();
    SoundComponent* none = instance.sound;
    instance.sound = reinterpret_cast<SoundComponent*>(&instance);   // only its presence is asked
    const uint8_t slot[] = {96, 0, 1, 0, 2, 3};
    INSTANCE_RunGameCommand(&instance, 0, slot, sizeof slot, 6, false);
    EXPECT_EQ(heard, std::vector<std::string>{"slot 2 3 6"});
    instance.sound = none;
    INSTANCE_SetEventHooks(InstanceEventHooks{});
}

// Global animation events: an entry runs inside its frame window (any frame
// when flags are given) when its section bits match and it is not disabled;
// its target is the live instance of its id, player 0's instance for the
// reserved id, or the named section of a composite target.
TEST(GlobalAnimEvents, EntriesFindTheirTargetsInsideTheirWindow) {
    static std::vector<std::pair<uint32_t, float>> fades;
    fades.clear();
    static Instance* player = nullptr;
    INSTANCE_InitPool();
    CreateSaveBuffers();
    InstanceEventHooks hooks;
    hooks.fadeModel = [](Instance* i, float target) { fades.emplace_back(i->introUniqueID, target); };
    INSTANCE_SetEventHooks(hooks);
    instance_test::TestObject object;
    auto born = [&](uint32_t id) {
        return INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, id);
    };
    born(50);
    player = born(51);
    Instance* composite = born(52);
    Instance* section0 = born(53);
    Instance* section1 = born(54);
    UberObjectComposite record;
    record.sectionCount = 2;
    record.sections[0].Set(section0);
    record.sections[1].Set(section1);
    UBEROBJECT_Attach(composite, &record);
    constexpr uint32_t kReservedPlayerId = 9999;
    INSTANCE_SetGlobalAnimPlayerTarget(kReservedPlayerId, [] { return player; });

    // {header, frame, target id, section, key} then command 2 (fade to value / 100).
    auto entry = [](uint16_t header, uint16_t frame, uint32_t id, uint16_t section, int16_t value) {
        return std::vector<uint16_t>{header, frame, static_cast<uint16_t>(id & 0xFFFF), static_cast<uint16_t>(id >> 16),
                                     section, 0, static_cast<uint16_t>(kGameCommandFadeTo), static_cast<uint16_t>(value)};
    };
    const std::vector<uint16_t> list = Join({entry(0x1002, 5, 50, 0xFFFF, 10),
                                             entry(0x1002, 20, 50, 0xFFFF, 20),   // outside [0, 10)
                                             entry(0x1006, 5, 50, 0xFFFF, 30),    // disabled
                                             entry(0x1402, 5, 50, 0xFFFF, 40),    // section bits 1
                                             entry(0x1002, 5, kReservedPlayerId, 0xFFFF, 50),
                                             entry(0x1002, 5, 77, 0xFFFF, 60),    // nobody
                                             entry(0x1002, 5, 52, 1, 70)});
    ASSERT_EQ(EventEntrySize(0x1002, kGlobalEventHeaderSize), 16u);
    const uint32_t bytes = static_cast<uint32_t>(list.size() * 2);
    INSTANCE_RunGlobalAnimEvents(0.0f, 10.0f, 0, list.data(), bytes);
    EXPECT_EQ(fades, (std::vector<std::pair<uint32_t, float>>{{50, 0.1f}, {51, 0.5f}, {54, 0.7f}}));
    fades.clear();
    INSTANCE_RunGlobalAnimEvents(0.0f, 0.0f, 0x400, list.data(), bytes);
    EXPECT_EQ(fades, (std::vector<std::pair<uint32_t, float>>{{50, 0.4f}})) << "flags given: any frame, its section";

    UBEROBJECT_Attach(composite, nullptr);
    INSTANCE_SetGlobalAnimPlayerTarget(0, nullptr);
    INSTANCE_SetEventHooks(InstanceEventHooks{});
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
        Instance* next = INSTANCE_NextActive(i);
        INSTANCE_Destroy(i, true);
        i = next;
    }
    DestroySaveBuffers();
    INSTANCE_InitPool();
}

// Birth runs the object's key-0 instructions, key 46 only while the timed
// global state runs, then its object event 0; a birth without events runs
// none. A mini instance runs key 0 alone and plays at once when its
// definition asks (0x20).
TEST(BirthEvents, KeyZeroThenKey46WhileTheTimedStateRunsThenObjectEventZero) {
    static std::vector<std::string> heard;
    static bool timedState = false;
    heard.clear();
    INSTANCE_InitPool();
    CreateSaveBuffers();
    InstanceEventHooks hooks;
    hooks.fadeModel = [](Instance*, float target) { heard.push_back("fade " + std::to_string(int(target * 100 + 0.5f))); };
    hooks.timedGlobalStateRuns = [] { return timedState; };
    INSTANCE_SetEventHooks(hooks);
    INSTANCE_RegisterObjectEventHandler(9, [](Instance*, const uint8_t*) -> uintptr_t {
        heard.push_back("object event");
        return 0;
    });
    EventObject object(Join({Command(0x1002, 0, kGameCommandFadeTo, 10), Command(0x1002, 46, kGameCommandFadeTo, 20),
                             Command(0x1002, 9, kGameCommandFadeTo, 30)}));
    auto spawn = [&](bool runEvents) {
        return INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, runEvents, 0, 0);
    };
    ASSERT_NE(spawn(true), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"fade 10", "object event"}));
    heard.clear();
    timedState = true;
    spawn(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"fade 10", "fade 20", "object event"}));
    heard.clear();
    spawn(false);
    EXPECT_TRUE(heard.empty());

    static ObjectTrackerEntry* s_object = nullptr;
    s_object = &object.entry;
    INSTANCE_SetObjectLookup([](int32_t) { return s_object; });
    LevelIntro intro{};
    intro.objectId = 1;
    intro.uniqueId = 70;
    Instance* plain = INSTANCE_IntroduceMini(&intro, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"fade 10"}));
    EXPECT_EQ(plain->anim, nullptr) << "no animation until the first animation event";
    object.def->block->flags2 = 0x20;
    intro.uniqueId = 71;
    Instance* playing = INSTANCE_IntroduceMini(&intro, 1);
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(playing->anim, nullptr);
    AnimProcessor* p = playing->anim->GetProcessor(0);
    EXPECT_TRUE(p->IsPlayingRequest(0));
    EXPECT_EQ(p->GetSection(0)->animIndex, 0);
    EXPECT_EQ(p->GetTrack(0)->playMode, 2);

    for (Instance* mini : {plain, playing}) {
        AnimComponent::Destroy(mini->anim);
        mini->anim = nullptr;
        qel::GetDefaultAllocator()->Free(mini->boneBlock);
        mini->boneBlock = nullptr;
        INSTANCE_ReturnMiniToPool(mini);
    }
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_ClearObjectEventHandlers();
    INSTANCE_SetEventHooks(InstanceEventHooks{});
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
        Instance* next = INSTANCE_NextActive(i);
        INSTANCE_Destroy(i, true);
        i = next;
    }
    INSTANCE_InitPool();
    DestroySaveBuffers();
}

}  // namespace
