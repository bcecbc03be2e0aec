// Birth from objects: spawned and child births, the notices and first message,
// the class table and default handlers, birth watchers and intro overrides.
#include "instance/birth/instance_birth.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_component.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/game_notifier.h"
#include "instance/messages/instance_events.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance_test_support.h"
#include "render/layer/instance_drawable.h"
#include "sound/sound_owner.h"
#include "sound/sound_system_fixture.h"

using qel::Vector3;

namespace {

// One list for notifier calls, set-ups and messages, because the tests check the order between
// these sources and not merely that each one fired.
std::vector<std::string> g_events;

class RecordingNotifier : public IGameNotifier {
public:
    void OnInstanceInitialised(Instance*) override { g_events.push_back("initialised"); }
    void OnInstanceCreated(Instance*) override { g_events.push_back("created"); }
    void OnInstanceBirthStep(Instance*) override { g_events.push_back("birth step"); }
};

// A message handler that logs the number alone. Tests put it in a class row, so it is already in
// place when birth sends its first message.
uintptr_t RecordMessage(Instance*, int32_t message, uintptr_t) {
    g_events.push_back("message " + std::to_string(message));
    return 0;
}

// The shared test object as these tests use it: scaled, and with three model
// slots of which only the first holds a model.
struct BirthObject : instance_test::TestObject {
    // Builds on the base object by overwriting the scale and swapping the model array for a larger
    // one. The zeroed slots 1 and 2 are empty references, so an object can have three model slots
    // and still just one model. The new array joins the base's list of blocks.
    explicit BirthObject(uint32_t flags = 0, uint32_t flags2 = 0, Vector3 scale = Vector3(1, 1, 1))
        : instance_test::TestObject(flags, flags2) {
        block->scale[0] = scale.x;
        block->scale[1] = scale.y;
        block->scale[2] = scale.z;
        using Slot = qel::Ref32<ObjectModelHeader>;
        auto* slots = static_cast<Slot*>(instance_test::ArenaZeroed(sizeof(Slot) * 3));
        blocks.push_back(slots);
        slots[0] = def->models.Get()[0];
        def->models = qel::Ref32<Slot>(slots);
        def->modelCount = 3;
    }
};

// The class table is global and tests write into the player row, so a copy is taken in SetUp and
// written back in TearDown. Without it a recording handler would leak into later tests.
ObjectClass g_savedRow;

// Resets the global state a birth reads: pool, watchers, override handlers, id counter, notifier
// and class row. Derived fixtures call its SetUp first and its TearDown last.
class Birth : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearBirthWatchers();
        INSTANCE_ClearOverrideHandlers();
        // Clearing the handlers also removes the built-in ones, so they are registered again;
        // otherwise birth overrides would have no effect.
        INSTANCE_RegisterDefaultOverrideHandlers();
        // A fixed start makes generated ids predictable: the first birth with id 0 gets 0x4000,
        // the next 0x4001.
        INSTANCE_ResetSpawnedUniqueIDs(0x4000);
        g_events.clear();
        SetGameNotifier(&notifier);
        g_savedRow = *INSTANCE_GetObjectClass(kObjectClassPlayerRow);
    }
    void TearDown() override {
        // The notifier is a member of the fixture, so the global pointer to it must be dropped
        // before the fixture is destroyed.
        SetGameNotifier(nullptr);
        INSTANCE_SetClassIndexFunction(nullptr);
        *INSTANCE_GetObjectClass(kObjectClassPlayerRow) = g_savedRow;
        INSTANCE_ClearBirthWatchers();
        INSTANCE_InitPool();
    }
    RecordingNotifier notifier;
};

// Stands in for a class set-up. Besides logging, it sets the set-up flag itself.
void RecordingSetup(Instance* instance, void*) {
    g_events.push_back("player setup");
    instance->flags |= kInstanceFlagSetupDone;
}

}  // namespace

TEST_F(Birth, SpawnedInstanceIsNotifiedInOrderSetUpAndGetsMessage41) {
    BirthObject object(0x2000 | 0x10, 0, Vector3(2, 3, 4));
    ObjectClass* player = INSTANCE_GetObjectClass(kObjectClassPlayerRow);
    player->setup = &RecordingSetup;
    player->message = &RecordMessage;
    // The class is forced through this hook instead of through the definition's class bits;
    // TearDown removes it again.
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPlayerRow; });

    Instance* i = INSTANCE_BirthObject(9, Vector3(1, 2, 3), Vector3(0, 0, 1), nullptr, &object.entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    // The order is the contract: the notifier hears of the instance before its class set-up runs,
    // and message 41 comes last, when the set-up is done and the row's handlers are installed.
    EXPECT_EQ(g_events, (std::vector<std::string>{"created", "initialised", "birth step", "player setup",
                                                  "message 41"}));
    EXPECT_EQ(i->introUniqueID, 0x4000u) << "uniqueID 0 takes the spawned-id counter";
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x4000), i);
    EXPECT_EQ(i->scale.y, 3.0f) << "the definition's scale";
    // The previous position starts at the birth position, so a new instance does not appear to
    // have moved from the origin.
    EXPECT_EQ(i->prevPosition.z, 3.0f);
    EXPECT_EQ(i->streamUnitID, 9);
    EXPECT_EQ(i->birthUnitID, 9);
    EXPECT_EQ(i->category, 9) << "category bits 0x2000 and 0x10";
    EXPECT_EQ(INSTANCE_FirstInCategory(9), i);
    EXPECT_NE(i->flags & kInstanceFlagPostBirth, 0u);
    EXPECT_NE(i->flags & kInstanceFlagMoving, 0u);
    EXPECT_NE(i->flags2 & kInstanceFlag2ClassSetupRun, 0u);
    EXPECT_EQ(i->self, i);
    EXPECT_EQ(i->messageHandler, &RecordMessage);
    // When a class row is found its empty slots are taken as they are. The default handlers stand
    // in only when an instance has no class, as the class row test shows.
    EXPECT_EQ(i->processHandler, nullptr) << "an empty class slot stays empty";
}

TEST_F(Birth, ChildTakesParentPlaceUnitAndScaleTimesItsOwn) {
    BirthObject parentObject(0, 0, Vector3(2, 2, 2));
    BirthObject childObject(0, 0, Vector3(0.5f, 3, 1));
    Instance* parent = INSTANCE_BirthObject(4, Vector3(5, 6, 7), Vector3(), nullptr, &parentObject.entry, 0, true, 0, 0);
    ASSERT_NE(parent, nullptr);
    // Now the parent's current unit (11) differs from its birth unit (4). The child's birth unit
    // comes out as 11, so it is the current one that counts.
    parent->streamUnitID = 11;
    Instance* child = INSTANCE_BirthChildObject(parent, &childObject.entry, 0, true, 0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->position.y, 6.0f);
    // Scales multiply per axis: 2 * 0.5 = 1 in x and 2 * 3 = 6 in y. The same object spawned
    // without a parent keeps its plain 3 in y.
    EXPECT_EQ(child->scale.x, 1.0f);
    EXPECT_EQ(child->scale.y, 6.0f);
    EXPECT_EQ(child->birthUnitID, 11);
    EXPECT_EQ(child->introUniqueID, 0x4001u);
    Instance* spawned = INSTANCE_BirthObject(4, Vector3(), Vector3(), nullptr, &childObject.entry, 0, true, 0, 77);
    EXPECT_EQ(spawned->scale.y, 3.0f) << "a spawned instance takes the definition scale alone";
    // A non-zero id is used as given, where the parent and the child above took 0x4000 and 0x4001
    // from the counter.
    EXPECT_EQ(spawned->introUniqueID, 77u);
    EXPECT_EQ(spawned->farRange, kInstanceRangeUnset) << "no culling range in the object data: never culled";
    EXPECT_EQ(spawned->nearRange, kInstanceRangeUnset);
}

// A generator's spawn is born in the generator's unit with its rotation at
// the given place; its scale comes from the generator's intro when that
// carries one, else from the definition.
TEST_F(Birth, AGeneratorsSpawnTakesItsUnitRotationAndTheScaleItsIntroCarries) {
    BirthObject generatorObject;
    BirthObject spawnObject(0, 0, Vector3(0.5f, 3, 1));
    Instance* generator = INSTANCE_BirthObject(4, Vector3(), Vector3(0, 0, 1.25f), nullptr, &generatorObject.entry, 0, false, 0, 0);
    ASSERT_NE(generator, nullptr);
    // Set after birth so that the current unit 9 and the birth unit 4 can be told apart in the
    // spawn.
    generator->streamUnitID = 9;
    LevelIntro intro{};
    // The flag bit, not the scale values, says that the intro carries a scale. Without it the
    // definition's scale would apply.
    intro.flags113 = kIntro113Scale;
    intro.scale[0] = 5.0f;
    intro.scale[1] = 6.0f;
    intro.scale[2] = 7.0f;
    struct Case {
        const LevelIntro* intro;
        Vector3 scale;
    } const cases[] = {{&intro, Vector3(5, 6, 7)}, {nullptr, Vector3(0.5f, 3, 1)}};
    for (const Case& c : cases) {
        generator->intro = c.intro;
        const Vector3 at(1, 2, 3);
        Instance* spawned = INSTANCE_SpawnForGenerator(&spawnObject.entry, nullptr, 0, generator, at, 0);
        ASSERT_NE(spawned, nullptr);
        EXPECT_EQ(spawned->streamUnitID, 9);
        EXPECT_EQ(spawned->rotation.z, 1.25f);
        EXPECT_EQ(spawned->position.y, 2.0f);
        EXPECT_EQ(spawned->scale.x, c.scale.x);
        EXPECT_EQ(spawned->scale.z, c.scale.z);
        EXPECT_EQ(spawned->scale.w, 0.0f);
        EXPECT_EQ(spawned->netOrigin, 0) << "offline: not networked";
        INSTANCE_Destroy(spawned, false);
    }
    // The intro is a local of this test, so the generator lets go of it before being destroyed.
    generator->intro = nullptr;
    INSTANCE_Destroy(generator, false);
}

// The processors of an animated object: their number from the definition's
// bits, the instance's event callback on every section, the first animation
// on each, the first at full weight, entries 1, 4 and 2 on processors 1 to 3
// (the last two only when the first byte asks), the fifth passing through.
TEST_F(Birth, AnimatedObjectsGetTheirProcessorsWithTheirEntries) {
    struct Case {
        uint32_t flags, flags2;
        int32_t processors;
        // An entry of -1 stands where the processor does not exist. The loop below stops at the
        // processor count, so it is never compared.
        int32_t second, third, fourth;   // section-0 animations of processors 1 to 3 (-1: none played)
    } const cases[] = {
        {0x1, 0x8000, 5, 1, 4, 2},
        {0x0, 0x8000, 5, 1, 0, 0},
        {0x0, 0x2000, 2, 1, -1, -1},
        {0x0, 0x4000, 3, 1, 0, -1},
        {0x4, 0x0, 3, 1, 0, -1},
        {0x0, 0x0, 1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        BirthObject object(c.flags, c.flags2);
        object.def->animCount = 6;
        // A default other than 0, 1, 2 or 4 cannot be mistaken for one of the animations that the
        // processors get on their own.
        object.block->defaultAnim = 3;
        Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        ASSERT_NE(i, nullptr);
        ASSERT_NE(i->anim, nullptr);
        ASSERT_EQ(i->anim->processorCount, c.processors) << c.flags << " " << c.flags2;
        for (int32_t p = 0; p < c.processors; ++p) {
            AnimProcessor& processor = i->anim->processors[p];
            for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s)
                EXPECT_EQ(processor.GetSection(s)->callback, &INSTANCE_AnimCallback) << p << " " << s;
            EXPECT_EQ(processor.weight, p == 0 ? 1.0f : 0.0f) << p;
            // With five processors the one at index 4 is the pass-through; objects with fewer
            // processors have none.
            EXPECT_EQ(processor.passThrough, p == 4) << p;
        }
        // Processor 0 first gets animation 0 like the others. The default has to be played after
        // that, or it would be replaced.
        EXPECT_EQ(i->anim->processors[0].GetSection(0)->animIndex, 3) << "the default animation plays last";
        // Processors 2 and 3 hold animation 0 unless the first flag word has bit 0x1. With it, as
        // in the first row, they get 4 and 2.
        const int32_t expected[3] = {c.second, c.third, c.fourth};
        for (int32_t p = 1; p < c.processors && p < 4; ++p)
            EXPECT_EQ(i->anim->processors[p].GetSection(0)->animIndex, expected[p - 1]) << c.flags << " " << c.flags2 << " " << p;
        INSTANCE_Destroy(i, false);
    }
}

TEST_F(Birth, RefusedBirthsLeaveThePoolAlone) {
    // An object flagged as never instanced and a null tracker entry both give null before a pool
    // slot is taken, which the live count of 0 confirms.
    BirthObject never(0, 0x8000000);
    EXPECT_EQ(INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &never.entry, 0, true, 0, 0), nullptr);
    EXPECT_EQ(INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, nullptr, 0, true, 0, 0), nullptr);
    EXPECT_EQ(INSTANCE_GetLiveCount(), 0);
    BirthObject ok;
    // The pool is filled with bare allocations that have no object. The birth then fails for want
    // of a slot, and id 5 must not be left in the id table pointing at nothing.
    for (int32_t n = 0; n < kInstancePoolSize; ++n) ASSERT_NE(INSTANCE_Alloc(), nullptr);
    EXPECT_EQ(INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &ok.entry, 0, true, 0, 5), nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(5), nullptr);
}

TEST_F(Birth, ClassRowsGiveTheirHandlersAndNoClassGivesTheDefaults) {
    BirthObject object;
    Instance* plain = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 0);
    EXPECT_EQ(plain->processHandler, &INSTANCE_DefaultProcess);
    EXPECT_EQ(plain->collideHandler, &INSTANCE_DefaultCollide);
    EXPECT_EQ(plain->queryHandler, &INSTANCE_DefaultQuery);
    EXPECT_EQ(plain->messageHandler, &INSTANCE_DefaultMessage);
    EXPECT_EQ(plain->lateProcessHandler, nullptr);
    EXPECT_NE(plain->flags & kInstanceFlagSetupDone, 0u) << "the default set-up ran";

    // A row exists for this class but its slots are empty. That leaves the handlers null and the
    // set-up flag clear, yet the class set-up still counts as run, so that flag does not prove
    // that a set-up function was called.
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassParticleRow; });
    Instance* particle = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 0);
    EXPECT_EQ(particle->processHandler, nullptr);
    EXPECT_EQ(particle->queryHandler, nullptr);
    EXPECT_EQ(particle->messageHandler, nullptr);
    EXPECT_EQ(particle->flags & kInstanceFlagSetupDone, 0u) << "the particle row has no set-up";
    EXPECT_NE(particle->flags2 & kInstanceFlag2ClassSetupRun, 0u);
}

TEST_F(Birth, ClassIndexComesFromTheDefinitionClassBits) {
    struct Case {
        uint32_t flags;
        int32_t row;
    };
    for (const Case& c : {Case{0, -1}, Case{kObjectClassPhysical, kObjectClassPhysicalRow},
                          Case{kObjectClassEnemy, kObjectClassEnemyRow}, Case{kObjectClassPlayer, kObjectClassPlayerRow}}) {
        BirthObject object(c.flags);
        // A bare record with its object pointer set is enough, because the class index is derived
        // from the definition's flags. Without an object the answer is -1.
        Instance i;
        i.object = &object.entry;
        EXPECT_EQ(INSTANCE_GetClassIndex(&i), c.row) << c.flags;
    }
    Instance bare;
    EXPECT_EQ(INSTANCE_GetClassIndex(&bare), -1);
}

TEST_F(Birth, WatchersHearTheBirthTheyAwaitOnceAndDeadWatchersNothing) {
    BirthObject object;
    // Static so that the captureless callback can reach it, and cleared because it keeps its
    // contents between runs.
    static std::vector<std::pair<Instance*, uintptr_t>> heard;
    heard.clear();
    auto callback = [](Instance* watcher, Instance*, uintptr_t data) { heard.emplace_back(watcher, data); };
    Instance* watcher = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 1);
    Instance* dead = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 2);
    ASSERT_TRUE(INSTANCE_AddBirthWatcher(watcher, 50, callback, 7));
    ASSERT_TRUE(INSTANCE_AddBirthWatcher(dead, 50, callback, 8));
    // The watcher is returned to the pool while its entry still waits for id 50. The entry must
    // then stay silent, since its record no longer stands for the instance that registered.
    INSTANCE_ReturnToPool(dead);
    INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 49);
    EXPECT_TRUE(heard.empty());
    // Two births with the awaited id give a single call with data 7. The earlier birth with id 49
    // shows that other ids do not trigger it.
    INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 50);
    INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 50);
    ASSERT_EQ(heard.size(), 1u) << "the entry is cleared after its call";
    EXPECT_EQ(heard[0].first, watcher);
    EXPECT_EQ(heard[0].second, 7u);

    // The table takes its full count of new registrations, so neither the entry that fired nor the
    // dead watcher's blocks a slot. One more is refused with false.
    for (int32_t n = 0; n < kBirthWatcherCount; ++n) ASSERT_TRUE(INSTANCE_AddBirthWatcher(watcher, 99, callback, 0));
    EXPECT_FALSE(INSTANCE_AddBirthWatcher(watcher, 99, callback, 0)) << "a full table drops the registration";
}

TEST_F(Birth, OverridesOfKind12SetModelValuesAndPartsAndOtherKindsAreIgnored) {
    BirthObject object;
    // The block and the mask come from the default allocator because the payload refers to the
    // mask through a 32-bit reference, which a stack address would not fit.
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* block = static_cast<IntroOverrides*>(heap->Alloc(sizeof(IntroOverrides), qel::kMemTagMisc));
    auto* mask = static_cast<uint32_t*>(heap->Alloc(4, qel::kMemTagMisc));
    *block = IntroOverrides{};
    *mask = 0xFFFFFFF0u;
    block->kind = kIntroOverrideModelAndParts;
    // The payload's floats are converted to integers by truncation: 12.75 gives 12. NaN has no
    // integer value and gives INT_MIN.
    block->payload.value1 = 12.75f;
    block->payload.value2 = std::numeric_limits<float>::quiet_NaN();
    block->payload.modelIndex = 2;
    block->payload.partMask = qel::Ref32<uint32_t>(mask);

    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), block, &object.entry, 0, true, 0, 0);
    EXPECT_EQ(i->value1, 12);
    EXPECT_EQ(i->value2, INT_MIN) << "NaN converts as the interpreter does";
    EXPECT_EQ(i->modelIndex, 2);
    // Mask bits 0-3 are clear: parts 0, 31, 30 and 29 are hidden.
    EXPECT_EQ(i->hiddenParts, 0xE0000001u);

    // With a kind that has no handler the block has no effect: value1 stays 0 although the payload
    // holds 3.
    block->kind = 77;
    block->payload.value1 = 3.0f;
    Instance* ignored = INSTANCE_BirthObject(0, Vector3(), Vector3(), block, &object.entry, 0, true, 0, 0);
    EXPECT_EQ(ignored->value1, 0) << "an unregistered kind is ignored";

    block->kind = kIntroOverrideModel;
    // Index 3 is one past the last of three models, so the instance keeps model 0. Only the index
    // is dropped; value1 from the same payload is still applied.
    block->payload.modelIndex = 3;   // the object has three models: out of range
    Instance* model = INSTANCE_BirthObject(0, Vector3(), Vector3(), block, &object.entry, 0, true, 0, 0);
    EXPECT_EQ(model->modelIndex, 0);
    EXPECT_EQ(model->value1, 3);
    EXPECT_EQ(model->hiddenParts, 0u) << "kind 16 ignores the part mask";
    heap->Free(mask);
    heap->Free(block);
}

// Every born instance gets a drawable with one model instance per model slot,
// faded as its definition says; an object tracked by flag also gets its
// watcher list. Both go with the instance.
TEST_F(Birth, ADrawableWithTheDefinitionsFadeAndAWatcherListForTrackedObjects) {
    // The count covers the whole process, so the test compares against its starting value and not
    // against zero.
    const int32_t liveBefore = qel::InstanceDrawable::LiveCount();
    struct Case {
        uint32_t flags, flags2;
        float expectedFade;
        bool watched;
    } const cases[] = {
        {0, 0, 1.0f, false},             // no fade of its own: fully shown
        {0, 0x40, 0.25f, false},         // second-word bit 0x40: the definition's fade
        {0x40000, 0, 1.0f, true},        // tracked by flag
    };
    for (const Case& c : cases) {
        BirthObject object(c.flags, c.flags2);
        // The same fade is set in all three cases, so the result of 1 in the first and third shows
        // that the definition's value is ignored without its flag.
        object.block->defaultFade = 0.25f;
        Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 0);
        ASSERT_NE(i, nullptr);
        qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(i->drawable);
        ASSERT_NE(drawable, nullptr) << c.flags2;
        EXPECT_EQ(drawable->GetInstance(), i);
        ASSERT_EQ(drawable->GetModelInstanceCount(), 3) << "one per model slot";
        // Index 3 is one past the last slot and gives null. The two empty model slots still have a
        // model instance each, as the loop below relies on.
        EXPECT_EQ(drawable->GetModelInstance(3), nullptr);
        for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(drawable->GetModelInstance(m)->GetFade(), c.expectedFade) << m;
        auto* list = static_cast<InstanceWatcherList*>(INSTANCE_GetComponentFromMap(i, kComponentWatchers));
        EXPECT_EQ(list != nullptr, c.watched) << c.flags;
        // The watcher list starts empty and knows its instance. After the destroy, the global list
        // of tracked instances has to be empty as well, which is checked once the loop ends.
        if (list != nullptr) {
            EXPECT_EQ(list->instance, i);
            EXPECT_EQ(list->first, nullptr);
        }
        // The object's data goes with `object`: tear the instance down first.
        INSTANCE_Destroy(i, false);
    }
    EXPECT_EQ(qel::InstanceDrawable::LiveCount(), liveBefore) << "the drawables went with their instances";
    EXPECT_EQ(INSTANCE_GetTrackedByFlagList().Count(), 0);
}

// The tear-down deletes only the drawable it made; any other kind in the slot
// goes to the render layer's release.
// An object that lists sounds gives each instance a slot per sound on the
// sound's default bone; the tear-down lets a slot's sound go.
TEST_F(Birth, AnObjectsSoundTableGivesASlotPerSoundWhichTheTearDownLetsGo) {
    BirthObject silent;
    Instance* quiet = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &silent.entry, 0, false, 0, 0);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->sound, nullptr) << "no sound table: no component";
    INSTANCE_Destroy(quiet, false);

    BirthObject noisy;
    auto* table = static_cast<ObjectSoundEntry*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(ObjectSoundEntry), qel::kMemTagMisc));
    // Each entry gives a sound id and then its default bone: 301 on bone 4 and 302 on bone 7. The
    // slots keep this order.
    table[0] = ObjectSoundEntry{301, 4, 0};
    table[1] = ObjectSoundEntry{302, 7, 0};
    noisy.block->soundCount = 2;
    noisy.block->sounds = qel::Ref32<ObjectSoundEntry>(table);
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &noisy.entry, 0, false, 0, 0);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->sound, nullptr);
    EXPECT_EQ(i->sound->instance, i);
    EXPECT_EQ(i->sound->soundCount, 2u);
    ASSERT_EQ(i->sound->slots.Count(), 2);
    EXPECT_EQ(i->sound->slots[0].bone, 4);
    EXPECT_EQ(i->sound->slots[1].bone, 7);
    // Birth creates the slots but plays nothing, so a handle is empty until a sound is put into
    // it.
    EXPECT_TRUE(i->sound->slots[0].handle.IsEmpty());
    ScopedSoundSystem sounds{302};
    SoundHandle playing;
    SOUND_PlayWithHandle(playing, 302);
    ASSERT_NE(playing.Get(), nullptr);
    // The test keeps its own handle beside the slot's. That is what allows the sound's last
    // command to be read after the instance and its slots are gone.
    i->sound->slots[1].handle = playing;
    INSTANCE_Destroy(i, false);
    EXPECT_EQ(playing.Get()->lastCommand, kSoundCommandRelease) << "let go at tear-down";
    playing.Release();
    qel::GetDefaultAllocator()->Free(table);
}

TEST_F(Birth, ReleasingTheDrawableDeletesOnlyTheOneMadeAtBirth) {
    // Static since the hook is a captureless lambda and cannot count into a local.
    static int s_hookCalls;
    s_hookCalls = 0;
    InstanceServiceHooks hooks;
    hooks.releaseDrawable = [](Instance*) { ++s_hookCalls; };
    INSTANCE_SetServiceHooks(hooks);
    BirthObject object;
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, true, 0, 0);
    ASSERT_NE(qel::InstanceDrawable::FromDrawable(i->drawable), nullptr);
    // The live count tells the two paths apart: deleting the birth drawable lowers it by one and
    // leaves the hook uncalled.
    const int32_t live = qel::InstanceDrawable::LiveCount();
    INSTANCE_ReleaseDrawable(i);
    EXPECT_EQ(i->drawable, nullptr);
    EXPECT_EQ(qel::InstanceDrawable::LiveCount(), live - 1);
    EXPECT_EQ(s_hookCalls, 0);

    // The address of a plain int stands in for a drawable of another kind. It is not recognised,
    // so the release goes through the hook, and the slot is cleared on that path too.
    int foreign = 0;
    i->drawable = &foreign;
    EXPECT_EQ(qel::InstanceDrawable::FromDrawable(&foreign), nullptr);
    INSTANCE_ReleaseDrawable(i);
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_EQ(i->drawable, nullptr);
    INSTANCE_Destroy(i, false);
    EXPECT_EQ(s_hookCalls, 1) << "an empty slot is not released again";
    // The hooks are global and this fixture's TearDown does not clear them, so the test does it
    // itself.
    INSTANCE_ClearServiceHooks();
}

// Objects flagged to live in the base unit move from an overlay to its parent
// unit; their birth unit stays the one given. Other units are their own base.
TEST_F(Birth, BaseUnitObjectsLiveInTheOverlaysParentUnit) {
    // These are slots of the global unit table, so both are reset to empty at the end; otherwise
    // later tests would find units 20 and 21 loaded.
    StreamUnit* base = STREAM_GetUnitSlot(0);
    StreamUnit* overlay = STREAM_GetUnitSlot(1);
    base->unitId = 20;
    base->loadState = kStreamUnitLoaded;
    overlay->unitId = 21;
    overlay->loadState = kStreamUnitLoaded;
    overlay->parent = base;
    BirthObject baseBound(0, 0x200);
    BirthObject plain;
    struct Case {
        BirthObject* object;
        int32_t unit, expected;
    } const cases[] = {
        {&baseBound, 21, 20},   // overlay: its parent
        {&baseBound, 20, 20},   // a unit without a parent is its own base
        {&baseBound, 99, 99},   // not loaded: kept
        {&plain, 21, 21},       // not flagged
    };
    for (const Case& c : cases) {
        Instance* i = INSTANCE_BirthObject(c.unit, Vector3(), Vector3(), nullptr, &c.object->entry, 0, true, 0, 0);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->streamUnitID, c.expected) << c.unit;
        EXPECT_EQ(i->birthUnitID, c.unit) << "born where it was asked";
    }
    // The parent is not flagged and stays in overlay 21. Its child is flagged and so ends up in
    // unit 20, apart from the parent, while its birth unit remains 21.
    Instance* parent = INSTANCE_BirthObject(21, Vector3(), Vector3(), nullptr, &plain.entry, 0, true, 0, 0);
    Instance* child = INSTANCE_BirthChildObject(parent, &baseBound.entry, 0, true, 0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->streamUnitID, 20) << "a child goes to the base of its parent's unit";
    EXPECT_EQ(child->birthUnitID, 21);
    *base = StreamUnit{};
    *overlay = StreamUnit{};
}

// Conversion cuts towards zero, so -1.9 gives -1. 2147483520 is the largest float below 2^31 and
// still converts exactly; 2^31 itself does not fit. INT_MIN is therefore both the true result for
// -2^31 and the mark for values out of range.
TEST(InstanceFloatToInt, TruncatesAndGivesIntMinOutsideTheRange) {
    struct Case {
        float in;
        int32_t out;
    };
    for (const Case& c : {Case{1.9f, 1}, Case{-1.9f, -1}, Case{2147483520.0f, 2147483520},
                          Case{2147483648.0f, INT_MIN}, Case{-2147483648.0f, INT_MIN}, Case{-1e20f, INT_MIN},
                          Case{std::numeric_limits<float>::infinity(), INT_MIN},
                          Case{std::numeric_limits<float>::quiet_NaN(), INT_MIN}}) {
        EXPECT_EQ(INSTANCE_FloatToInt(c.in), c.out) << c.in;
    }
}

// The object's two numbers become the instance's values; a number no int can
// hold gives INT_MIN, as an override's does.
TEST_F(Birth, TheObjectsNumbersBecomeValuesAndUnrepresentableOnesGiveIntMin) {
    BirthObject object;
    // One of the two numbers is bad and the other is good, which shows that they convert
    // independently: value1 becomes INT_MIN while -3.7 still becomes -3.
    object.def->scaleValues[0] = std::numeric_limits<float>::quiet_NaN();
    object.def->scaleValues[1] = -3.7f;
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->value1, INT_MIN);
    EXPECT_EQ(i->value2, -3);
    INSTANCE_Destroy(i, false);
}

// The definition's chain descriptors become active chain records starting at
// their bone (or the instance's position) with the descriptor's values; the
// first byte's bit 1 asks for the pose buffers after them.
TEST_F(Birth, ChainDescriptorsBecomeChainRecordsAtTheirStart) {
    BirthObject object(0x2);
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* descriptors = static_cast<ParticleChainDescriptor*>(heap->Alloc(2 * sizeof(ParticleChainDescriptor), qel::kMemTagMisc));
    descriptors[0] = ParticleChainDescriptor{0, 3, 0.5f, 2.0f, 0.25f, 4, 1.5f, 0.25f};
    // This descriptor probes the limits: bone 9 does not exist in the model, and a damping of 7 is
    // above the allowed 1.
    descriptors[1] = ParticleChainDescriptor{9, 1, 0.0f, 0.0f, 0.0f, 0, 0.0f, 7.0f};
    // The list is an array of four-byte references ended by an empty one, hence room for three
    // entries with two descriptors.
    auto* list = static_cast<qel::Ref32<ParticleChainDescriptor>*>(heap->Alloc(3 * 4, qel::kMemTagMisc));
    list[0] = qel::Ref32<ParticleChainDescriptor>(&descriptors[0]);
    list[1] = qel::Ref32<ParticleChainDescriptor>(&descriptors[1]);
    list[2] = qel::Ref32<ParticleChainDescriptor>();
    object.block->particleChains = qel::Ref32<qel::Ref32<ParticleChainDescriptor>>(list);
    object.block->flagByte = 0xFF;
    const Vector3 at(4, 5, 6);
    Instance* i = INSTANCE_BirthObject(0, at, Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->chains, nullptr);
    ASSERT_EQ(i->chains->count, 2);
    const InstanceChain& first = i->chains->chains[0];
    EXPECT_EQ(first.flags, kInstanceChainActive);
    ASSERT_EQ(first.particleCount, 3);
    EXPECT_EQ(first.bone, 0);
    EXPECT_EQ(first.stiffness, 0.5f);
    EXPECT_EQ(first.length, 0.25f);
    EXPECT_EQ(first.iterations, 4);
    EXPECT_EQ(first.limit, 1.5f);
    // The gravity scale of 2 multiplies the chain constant and points down, along negative z.
    EXPECT_EQ(first.gravity.z, -2.0f * kParticleChainGravity);
    // The fade is what damping leaves over: 1 - 0.25 = 0.75. In the second chain 7 is clamped to 1
    // and the fade is 0.
    EXPECT_EQ(first.fade, 0.75f);
    // The last particle is checked because the whole chain starts gathered at its bone; it unfolds
    // later, when steps are run.
    EXPECT_EQ(first.current[2].x, i->boneMatrices[0].m[3][0]);
    EXPECT_EQ(first.previous[2].z, i->boneMatrices[0].m[3][2]);
    const InstanceChain& second = i->chains->chains[1];
    EXPECT_EQ(second.bone, -1) << "a bone the model lacks: the instance's position";
    EXPECT_EQ(second.current[0].y, 5.0f);
    EXPECT_EQ(second.fade, 0.0f) << "damping clamped to 1";
    EXPECT_NE(i->flags2 & kInstanceFlag2PointMasses, 0u) << "first byte bit 1: pose buffers";
    EXPECT_EQ(i->flags & kInstanceFlagDefinitionByte42, 0u) << "flag byte 0xFF";
    INSTANCE_Destroy(i, false);

    // The definition still has bit 1 set in its first byte. With the chain list gone the bit alone
    // must not bring the pose buffers.
    object.block->particleChains = qel::Ref32<qel::Ref32<ParticleChainDescriptor>>();
    object.block->flagByte = 3;
    Instance* plain = INSTANCE_BirthObject(0, at, Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    EXPECT_EQ(plain->chains, nullptr);
    EXPECT_EQ(plain->flags2 & kInstanceFlag2PointMasses, 0u) << "no chains: no pose buffers after them";
    EXPECT_NE(plain->flags & kInstanceFlagDefinitionByte42, 0u) << "a flag byte other than 0xFF";
    INSTANCE_Destroy(plain, false);
    heap->Free(list);
    heap->Free(descriptors);
}

// A chain hangs from its start with its links at the chain's length, follows a
// move of the instance, spends frame time in fixed steps (a stall is dropped,
// not owed), never lets a link pass its limit and starts again at its start
// when its particles stop being finite.
TEST_F(Birth, ParticleChainsHangFromTheirStartInFixedSteps) {
    BirthObject object;
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* descriptors = static_cast<ParticleChainDescriptor*>(heap->Alloc(2 * sizeof(ParticleChainDescriptor), qel::kMemTagMisc));
    // {bone (none: the instance's position), particles, stiffness, gravity scale, length, iterations, limit, damping}
    descriptors[0] = ParticleChainDescriptor{9, 4, 0.0f, 1.0f, 2.0f, 4, 0.0f, 0.5f};
    // This chain wants links of length 2 but has a limit of 1, low stiffness and a single
    // iteration. The solver alone would leave the links stretched, so the cap has to hold them at
    // 1.
    descriptors[1] = ParticleChainDescriptor{9, 3, 0.1f, 1.0f, 2.0f, 1, 1.0f, 0.0f};
    auto* list = static_cast<qel::Ref32<ParticleChainDescriptor>*>(heap->Alloc(3 * 4, qel::kMemTagMisc));
    list[0] = qel::Ref32<ParticleChainDescriptor>(&descriptors[0]);
    list[1] = qel::Ref32<ParticleChainDescriptor>(&descriptors[1]);
    list[2] = qel::Ref32<ParticleChainDescriptor>();
    object.block->particleChains = qel::Ref32<qel::Ref32<ParticleChainDescriptor>>(list);
    Instance* i = INSTANCE_BirthObject(0, Vector3(0, 0, 10), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->chains, nullptr);
    const InstanceChain& hanging = i->chains->chains[0];
    const InstanceChain& limited = i->chains->chains[1];
    auto linkLength = [](const InstanceChain& c, int32_t p) { return qel::Vector3Length(c.current[p] - c.current[p - 1]); };

    // Enough steps for the swing to die out. The chain then hangs from z = 10 with three links of
    // 2, which puts particle 3 at 10 - 6 = 4.
    INSTANCE_RunParticleChainSteps(i, 600);
    EXPECT_EQ(hanging.current[0].z, 10.0f) << "particle 0 stands at the start";
    for (int32_t p = 1; p < 4; ++p) EXPECT_NEAR(linkLength(hanging, p), 2.0f, 1e-3f) << "link " << p;
    EXPECT_NEAR(hanging.current[3].z, 4.0f, 0.05f) << "hangs straight down";
    EXPECT_NEAR(hanging.current[3].x, 0.0f, 1e-3f);
    for (int32_t p = 1; p < 3; ++p) EXPECT_LE(linkLength(limited, p), 1.0f + 1e-5f) << "the limit caps a soft link";

    // One step after the move the far end is already at x = 5: the particles are carried along
    // with the instance and do not have to be dragged there by the links.
    INSTANCE_Translate(i, Vector3(5, 0, 0));
    INSTANCE_RunParticleChainSteps(i, 1);
    EXPECT_NEAR(hanging.current[3].x, 5.0f, 1e-3f) << "the chain moves with the instance";

    const float savedFrameTime = gGT.frameTime;
    // Starts from no leftover so the sums are exact. A frame of 1.5 steps runs one and carries
    // half; the next adds 1.5 to that half, runs two and carries nothing.
    i->chains->carried = 0.0f;
    gGT.frameTime = 0.75f;   // 1.5 steps
    INSTANCE_StepParticleChains(i);
    EXPECT_NEAR(i->chains->carried, 0.5f * kParticleChainStep, 1e-6f);
    INSTANCE_StepParticleChains(i);
    EXPECT_NEAR(i->chains->carried, 0.0f, 1e-6f);
    // After a very long frame the leftover is set to zero, so the chains do not spend the
    // following frames catching up.
    gGT.frameTime = 1000.0f;  // a stall
    INSTANCE_StepParticleChains(i);
    EXPECT_EQ(i->chains->carried, 0.0f);
    // The frame time belongs to the global game state and is restored for the tests that follow.
    gGT.frameTime = savedFrameTime;

    // One bad coordinate spoils the whole chain through its links, so all four particles go back
    // to the start, which is now (5, 0, 10) after the move.
    hanging.current[2].y = std::numeric_limits<float>::quiet_NaN();
    INSTANCE_RunParticleChainSteps(i, 1);
    for (int32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(hanging.current[p].x, 5.0f) << p;
        EXPECT_EQ(hanging.current[p].z, 10.0f) << p;
    }
    INSTANCE_Destroy(i, false);
    heap->Free(list);
    heap->Free(descriptors);
}

namespace {

// Tracker entries the introduction finds by object id.
ObjectTrackerEntry* g_byId[8] = {};
// Stands in for the object tracker. Ids outside 0 to 7, and ids within it that have no entry, give
// null, which the introduction treats as an object that is not there yet.
ObjectTrackerEntry* LookUp(int32_t id) { return (id >= 0 && id < 8) ? g_byId[id] : nullptr; }

// Adds to the birth fixture a lookup in which object id 1 is the test object, and a model array of
// three empty references. The tests can then introduce level intros by object id.
class Introduce : public Birth {
protected:
    void SetUp() override {
        // The base must be set up first, since it resets the pool and the id counter that the
        // introduction uses.
        Birth::SetUp();
        for (auto& e : g_byId) e = nullptr;
        INSTANCE_SetObjectLookup(&LookUp);
        models = static_cast<qel::Ref32<ObjectModelHeader>*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(qel::Ref32<ObjectModelHeader>) * 3, qel::kMemTagMisc));
        for (int32_t m = 0; m < 3; ++m) models[m] = qel::Ref32<ObjectModelHeader>();
        object.def->models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(models);
        g_byId[1] = &object.entry;
    }
    void TearDown() override {
        INSTANCE_SetObjectLookup(nullptr);
        qel::GetDefaultAllocator()->Free(models);
        Birth::TearDown();
    }
    // Builds a minimal intro with position, rotation and name number set and the flag words zero.
    // Without the scale flag the definition's scale of 2 applies.
    static LevelIntro Intro(int32_t uniqueId, uint16_t objectId = 1) {
        LevelIntro intro{};
        intro.uniqueId = uniqueId;
        intro.objectId = objectId;
        intro.position[0] = 3.0f;
        intro.rotation[2] = 0.5f;
        intro.nameNumber = 4;
        return intro;
    }
    BirthObject object{0, 0, Vector3(2, 2, 2)};
    qel::Ref32<ObjectModelHeader>* models = nullptr;
};

}  // namespace

TEST_F(Introduce, IntroBecomesAnInstanceMarkedIntroducedWithMessage42) {
    LevelIntro intro = Intro(10);
    // The flag bits decide which parts of the intro count: here an extra bit in the instance's
    // third flag word, the keep-saved mark and the intro's own scale.
    intro.flags112 = kIntro112Flags3;
    intro.flags113 = kIntro113KeepSaved | kIntro113Scale;
    intro.scale[0] = 5.0f;
    intro.scale[1] = 6.0f;
    intro.scale[2] = 7.0f;
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPlayerRow; });
    INSTANCE_GetObjectClass(kObjectClassPlayerRow)->message = &RecordMessage;
    Instance* i = INSTANCE_Introduce(&intro, 3, 0, false);
    ASSERT_NE(i, nullptr);
    EXPECT_NE(intro.state & kIntroStateHandled, 0);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(10), i);
    // The instance keeps a pointer to the intro and no copy, so the intro has to outlive it.
    EXPECT_EQ(i->intro, &intro);
    EXPECT_EQ(i->position.x, 3.0f);
    EXPECT_EQ(i->rotation.z, 0.5f);
    EXPECT_EQ(i->nameNumber, 4u);
    EXPECT_EQ(i->birthUnitID, 3);
    EXPECT_EQ(i->scale.y, 6.0f) << "the intro's scale at 120";
    EXPECT_NE(i->flags3 & kInstanceFlag3Intro112Bit1, 0u);
    EXPECT_NE(i->flags2 & kInstanceFlag2KeepSaved, 0u);
    ASSERT_NE(i->extra, nullptr);
    EXPECT_EQ(i->extra->instance, i);
    // An introduced instance gets message 42 as its last birth event, where a spawned one gets 41,
    // so a handler can tell the two apart.
    EXPECT_EQ(g_events.back(), "message 42");
    // The instance is never destroyed in this test, so the two extra blocks are freed by hand.
    qel::GetDefaultAllocator()->Free(i->extra);
    qel::GetDefaultAllocator()->Free(i->extra2);
}

TEST_F(Introduce, LiveIdIsNotBornTwiceUnlessForcedAndThenTheTablesNameTheNewer) {
    LevelIntro first = Intro(1);
    LevelIntro repeat = Intro(1);
    Instance* a = INSTANCE_Introduce(&first, 0, 0, false);
    ASSERT_NE(a, nullptr);
    // A live id is refused, but the intro is still marked as handled, because its instance is
    // already in the world and there is nothing left to try.
    EXPECT_EQ(INSTANCE_Introduce(&repeat, 0, 0, false), nullptr);
    EXPECT_NE(repeat.state & kIntroStateHandled, 0) << "marked introduced";
    EXPECT_EQ(INSTANCE_GetLiveCount(), 1);
    Instance* b = INSTANCE_Introduce(&repeat, 0, 0, true);
    ASSERT_NE(b, nullptr);
    // After the forced second birth two instances share id 1. The id lookup names the newer one,
    // so the older can then be reached only through its own pointer.
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(1), b);
    for (Instance* i : {a, b}) {
        qel::GetDefaultAllocator()->Free(i->extra);
        qel::GetDefaultAllocator()->Free(i->extra2);
    }
}

TEST_F(Introduce, RefusalsMarkTheIntroOnlyWhenARetryCannotHelp) {
    struct Case {
        const char* what;
        uint16_t objectId;
        uint32_t flags2;
        bool noModels;
        bool fullPool;
        // Marked means the intro is not tried again. A missing tracker entry or a full pool can
        // change later and leaves it unmarked; an object that is never instanced or has no model
        // cannot.
        bool marked;
    };
    for (const Case& c : {Case{"no tracker entry", 5, 0, false, false, false},
                          Case{"never instanced", 1, 0x8000000, false, false, true},
                          Case{"no first model", 1, 0, true, false, true},
                          Case{"full pool", 1, 0, false, true, false}}) {
        // Also empties the pool again, so a case does not inherit the state of the one before it.
        INSTANCE_InitPool();
        object.block->flags2 = c.flags2;
        object.def->modelCount = c.noModels ? 0 : 3;
        if (c.fullPool) {
            for (int32_t n = 0; n < kInstancePoolSize; ++n) INSTANCE_Alloc();
        }
        LevelIntro intro = Intro(20, c.objectId);
        EXPECT_EQ(INSTANCE_Introduce(&intro, 0, 0, false), nullptr) << c.what;
        EXPECT_EQ((intro.state & kIntroStateHandled) != 0, c.marked) << c.what;
    }
    // The entry exists but is still loading. Flags and model count are set to valid values, so the
    // load state is the only reason for the refusal, and the intro stays open for a retry.
    object.entry.state = kObjectStateLoading;
    object.block->flags2 = 0;
    object.def->modelCount = 3;
    INSTANCE_InitPool();
    LevelIntro loading = Intro(21);
    EXPECT_EQ(INSTANCE_Introduce(&loading, 0, 0, false), nullptr);
    EXPECT_EQ(loading.state & kIntroStateHandled, 0) << "object still loading";
}

TEST_F(Introduce, MiniIntroTakesTheMiniPoolAndItsOwnScale) {
    LevelIntro intro = Intro(0x9000);
    intro.flags113 = kIntro113Mini | kIntro113Scale;
    intro.miniScale[0] = 0.25f;
    // Both scales are filled in. The result of 0.25 and not 9 shows that a mini intro is read from
    // its own field.
    intro.scale[0] = 9.0f;
    Instance* m = INSTANCE_Introduce(&intro, 6, 0, false);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->flags & kInstanceFlagMini, 0u);
    // Mini serials start at a fixed base above which they can be recognised. Id and unit are
    // looked up by the mini slot, and the ordinary live count stays at 0.
    EXPECT_GE(m->serial, kMiniInstanceFirstSerial);
    EXPECT_EQ(m->scale.x, 0.25f) << "a mini instance reads the scale at 64";
    EXPECT_EQ(INSTANCE_GetMiniIntroUniqueID(INSTANCE_GetMiniSlot(m)), 0x9000u);
    EXPECT_EQ(INSTANCE_GetMiniUnitID(INSTANCE_GetMiniSlot(m)), 6);
    EXPECT_EQ(m->messageHandler, nullptr);
    EXPECT_EQ(INSTANCE_GetLiveCount(), 0);
}

TEST_F(Introduce, SavedOrDeadIdsAreKnownAndASavedStateComesBackAsMessage35) {
    CreateSaveBuffers();
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPlayerRow; });
    // Static because the message handler below is a plain function and cannot capture it.
    static std::vector<uint32_t> restored;
    restored.clear();
    INSTANCE_GetObjectClass(kObjectClassPlayerRow)->message = [](Instance*, int32_t message, uintptr_t data) -> uintptr_t {
        if (message == 35) {
            const auto* saved = reinterpret_cast<const InstanceScriptData*>(data);
            // Reads whole four-byte words only, so a remainder shorter than four bytes is left out
            // and never read past.
            for (int32_t w = 0; w + 4 <= saved->size; w += 4) {
                uint32_t word;
                std::memcpy(&word, saved->data + w, 4);
                restored.push_back(word);
            }
        }
        return 0;
    };
    uint8_t* full = SAVE_AllocRecord(kSaveTypeInstance, 56);
    // The instance record carries its id at byte 20. Its presence is enough for id 30 to count as
    // known.
    SaveStoreU32(full + 20, 30);
    SAVE_MarkIntroDead(31);
    // Id 30 has a saved record and id 31 a dead bit. Both are refused without force and both are
    // marked, since an ordinary retry would give the same answer.
    for (int32_t id : {30, 31}) {
        LevelIntro intro = Intro(id);
        EXPECT_EQ(INSTANCE_Introduce(&intro, 0, 0, false), nullptr) << id;
        EXPECT_NE(intro.state & kIntroStateHandled, 0) << id;
    }
    LevelIntro dead = Intro(31);
    // Force overrides the dead bit and removes it as well; otherwise the save would go on calling
    // a living instance dead.
    Instance* forced = INSTANCE_Introduce(&dead, 0, 0, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_FALSE(SAVE_IsIntroDead(31)) << "a forced introduction clears the dead bit";

    // A script data record has its id at byte 8 and its payload from byte 12 on. With 20 bytes in
    // total that leaves two words, which come back in the same order through message 35.
    uint8_t* state = SAVE_AllocRecord(kSaveTypeScriptData, 20);
    SaveStoreU32(state + 8, 32);
    SaveStoreU32(state + 12, 0x44);
    SaveStoreU32(state + 16, 0x55);
    LevelIntro stateful = Intro(32);
    ASSERT_NE(INSTANCE_Introduce(&stateful, 0, 0, false), nullptr);
    EXPECT_EQ(restored, (std::vector<uint32_t>{0x44, 0x55}));
    // The buffers are global and are created by this test alone, so it removes them again.
    DestroySaveBuffers();
}

// The whole name must match, whatever its case: "players" is not accepted for "player". An empty
// name and a null name both give -1.
TEST(ObjectClassTable, RowsAreFoundByNameIgnoringCase) {
    const std::pair<const char*, int32_t> cases[] = {
        {"physical", kObjectClassPhysicalRow}, {"PLAYER", kObjectClassPlayerRow}, {"Enemy", kObjectClassEnemyRow},
        {"players", -1},                        {"", -1},                          {nullptr, -1},
    };
    for (const auto& [name, row] : cases) EXPECT_EQ(INSTANCE_FindObjectClassRow(name), row) << (name ? name : "null");
}
