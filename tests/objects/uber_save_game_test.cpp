// An uber object in a saved game: the saved-game code takes the composite's
// stream as the instance's script data and a restore hands it back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "uber_fixture.h"
#include "data/objects/object_data.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"

namespace {

using namespace ubertest;

class UberSaveGameTest : public UberObjectTest {
protected:
    void SetUp() override {
        UberObjectTest::SetUp();
        CreateSaveBuffers();
    }
    void TearDown() override {
        DestroySaveBuffers();
        UberObjectTest::TearDown();
    }
    UberObjectComposite& Born() {
        Uber uber;
        uber.sections = {UberToggling(2.0f), UberToggling(2.0f), UberOneState()};
        UberObjectComposite& c = CompositeOf(Place(uber));
        UpdateAll(c);
        return c;
    }
    static uint8_t* LastRecord() {
        uint8_t* b = SAVE_GetCurrentBuffer();
        const uint32_t used = SaveLoadU32(b + kSaveUsedOffset);
        uint8_t* last = nullptr;
        for (uint32_t o = 0; o < used; o += SaveRecordSize(b + o)) last = b + o;
        return last;
    }
};

// The saved-game code keeps the composite's stream as its state record
// (whatever the hidden bit it shares with "already restored" says), and
// the restore at its introduction brings the sections back as they were:
// section 1 in state 1, section 2 gone.
TEST_F(UberSaveGameTest, ASavedGameBringsTheWholeObjectBack) {
    UberObjectComposite& saved = Born();
    saved.GetSection(1)->EnterState(1, false, false);
    saved.GetSection(1)->timeInState = 0.75f;
    INSTANCE_Kill(saved.GetSectionInstance(2));
    saved.RemoveSection(saved.GetSectionInstance(2), false);
    ASSERT_EQ(SAVE_GetInstanceSaveKind(saved.owner), kSaveKindNone) << "the generic rule would skip it";
    SAVE_SaveInstance(saved.owner, qel::Vector3());
    SAVE_SaveInstance(saved.owner, qel::Vector3());   // replaces, never doubles
    const uint8_t* record = SAVE_FindStateRecord(saved.owner->introUniqueID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, LastRecord());
    const auto* stream = reinterpret_cast<const UberSaveBuffer*>(INSTANCE_Query(saved.owner, kQueryUberSave));
    ASSERT_NE(stream, nullptr);
    const int32_t bytes = static_cast<int32_t>(SaveRecordSize(record)) - 12;
    ASSERT_GE(bytes, stream->size) << "the record holds the whole stream";
    EXPECT_EQ(std::memcmp(record + 12, stream->data, static_cast<size_t>(stream->size)), 0);

    // The introduction's restore: the record's words after its head, as
    // message 35's script data.
    UberObjectComposite& loaded = Born();
    ASSERT_EQ(loaded.GetSection(1)->state, 0);
    std::vector<uint8_t> words(record + 12, record + 12 + bytes);
    InstanceScriptData data{bytes, words.data()};
    INSTANCE_PostMessage(loaded.owner, kInstanceMessageScriptData, reinterpret_cast<uintptr_t>(&data));
    EXPECT_EQ(loaded.GetSection(1)->state, 1);
    EXPECT_FLOAT_EQ(loaded.GetSection(1)->timeInState, 0.75f);
    Instance* third = loaded.GetSectionInstance(2);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->flags & kInstanceFlagKilled, 0u) << "saved absent, killed on load";
}

// A composite whose object is never saved writes nothing; a state record
// that is cut short loads nothing of itself and says so.
TEST_F(UberSaveGameTest, AShortStateRecordRestoresNothing) {
    UberObjectComposite& saved = Born();
    saved.GetSection(1)->EnterState(1, false, false);
    const auto* stream = reinterpret_cast<const UberSaveBuffer*>(INSTANCE_Query(saved.owner, kQueryUberSave));
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> cut(stream->data, stream->data + stream->size / 2);
    UberObjectComposite& loaded = Born();
    scripttest::CapturedLog().clear();
    InstanceScriptData data{static_cast<int32_t>(cut.size()), cut.data()};
    INSTANCE_PostMessage(loaded.owner, kInstanceMessageScriptData, reinterpret_cast<uintptr_t>(&data));
    EXPECT_TRUE(Logged("its saved state is refused: the record ends early"));
    EXPECT_EQ(loaded.GetSection(1)->state, 0) << "nothing of a refused record is applied";

    auto* objectData = const_cast<ObjectData*>(static_cast<const ObjectData*>(saved.owner->objectData));
    objectData->flags |= 0x80;
    SAVE_SaveInstance(saved.owner, qel::Vector3());
    EXPECT_EQ(SAVE_FindStateRecord(saved.owner->introUniqueID), nullptr);
    objectData->flags &= static_cast<uint8_t>(~0x80);
}

}  // namespace
