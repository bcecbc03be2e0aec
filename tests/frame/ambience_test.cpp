// Which ambience record is in force: the current level's ambience object, once
// loaded, else the default.
#include "frame/ambience.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/object_writer.h"

namespace {

// A definition section copied into the arena with its references fixed up.
struct ArenaDefinition {
    explicit ArenaDefinition(const datagen::ObjectDefinitionSpec& spec) {
        const datagen::ResSectionSpec section = datagen::BuildObjectSection(1, spec);
        size = static_cast<uint32_t>(section.data.size());
        bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        std::memcpy(bytes, section.data.data(), size);
        for (const auto& f : section.table0) {
            const uint32_t word = qel::ArenaOffsetOf(bytes + f.targetOffset);
            std::memcpy(bytes + f.patchOffset, &word, 4);
        }
    }
    ~ArenaDefinition() { qel::GetDefaultAllocator()->Free(bytes); }
    ObjectDefinition* Get() const { return reinterpret_cast<ObjectDefinition*>(bytes); }
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

datagen::ObjectDefinitionSpec AmbienceObject(float fallFactor) {
    datagen::ObjectDefinitionSpec spec;
    AmbienceRecord record = datagen::DemoAmbience();
    record.fallFactor = fallFactor;
    spec.ambience = record;
    return spec;
}

struct AmbienceSourceTest : ::testing::Test {
    LevelRecord level{};
    AmbienceRecord fallback{};
    StreamUnit saved;
    int32_t savedUnit = 0;
    void SetUp() override {
        ObjectTracker_Clear();
        level.version = kLevelRecordVersion;
        level.unitId = 21;
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        saved = *slot;
        slot->unitId = 21;
        slot->loadState = kStreamUnitLoaded;
        slot->level = &level;
        savedUnit = gGT.currentUnitId;
        gGT.currentUnitId = 21;
        fallback.fallFactor = -1.0f;
        AMBIENCE_SetDefault(&fallback);
    }
    void TearDown() override {
        AMBIENCE_SetDefault(nullptr);
        ObjectTracker_Clear();
        *STREAM_GetUnitSlot(5) = saved;
        gGT.currentUnitId = savedUnit;
    }
    // Puts a definition in tracker entry `index` as object `id`.
    static void Track(int32_t index, int16_t id, uint16_t state, ObjectDefinition* def) {
        ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
        *e = ObjectTrackerEntry{};
        e->objectId = id;
        e->state = state;
        e->objectData = def;
    }
};

TEST_F(AmbienceSourceTest, AmbienceGetCurrent_LevelObjectOnceLoadedElseTheDefault) {
    ArenaDefinition rain(AmbienceObject(0.25f));
    level.ambienceObjectId = 9;
    Track(3, 9, kObjectStateLoading, rain.Get());
    EXPECT_EQ(AMBIENCE_GetCurrent(), &fallback);   // still loading

    ObjectTracker_GetEntry(3)->state = kObjectStateLoaded;
    ASSERT_NE(AMBIENCE_GetCurrent(), nullptr);
    EXPECT_EQ(AMBIENCE_GetCurrent()->fallFactor, 0.25f);

    level.ambienceObjectId = 0;   // the level names none
    EXPECT_EQ(AMBIENCE_GetCurrent(), &fallback);
}

TEST_F(AmbienceSourceTest, AmbienceGetCurrent_ObjectWithoutAmbienceSettingsGivesTheDefault) {
    datagen::ObjectDefinitionSpec other;
    other.family = 12;
    ArenaDefinition plain(other);
    level.ambienceObjectId = 9;
    Track(3, 9, kObjectStateLoaded, plain.Get());
    EXPECT_EQ(AMBIENCE_GetCurrent(), &fallback);
}

// The one-entry cache holds a tracker entry; once that entry is freed and taken
// by another object it must not answer for the level's id any more.
TEST_F(AmbienceSourceTest, AmbienceGetCurrent_CachedEntryReusedByAnotherObjectIsLookedUpAgain) {
    ArenaDefinition first(AmbienceObject(0.25f));
    ArenaDefinition second(AmbienceObject(0.75f));
    level.ambienceObjectId = 9;
    Track(3, 9, kObjectStateLoaded, first.Get());
    ASSERT_EQ(AMBIENCE_GetCurrent()->fallFactor, 0.25f);

    Track(3, 11, kObjectStateLoaded, first.Get());   // entry 3 now holds object 11
    Track(6, 9, kObjectStateLoaded, second.Get());   // object 9 came back in entry 6
    ASSERT_NE(AMBIENCE_GetCurrent(), nullptr);
    EXPECT_EQ(AMBIENCE_GetCurrent()->fallFactor, 0.75f);
}

}  // namespace
