// Animation sections: the shared table of reference-counted slots, loading
// through resource files, and records that cannot be sampled safely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_section.h"
#include "core/debug/debug_channel.h"
#include "data/res/resolve_object.h"
#include "datagen/animation_writer.h"
#include "datagen/res_writer.h"
#include "res_test_support.h"

namespace {

using datagen::AnimationSpec;
using datagen::ResFileSpec;

// Capture is a plain function with nowhere to keep state, so the text gathers here. Pieces are
// appended, and a test that checks two messages must clear the string between them or the first
// could satisfy the second search.
std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

// One bone with one per-key channel. The two channel values match keyCount = 2, so a change to
// either must be made to both.
AnimationSpec Small(int16_t id) {
    AnimationSpec spec;
    spec.id = id;
    spec.keyCount = 2;
    spec.bones.resize(1);
    spec.bones[0].channels[0] = datagen::AnimChannelSpec{kAnimChannelPerKey, {0.5f, 1.0f}, {}};
    return spec;
}

class AnimationSections : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is emptied before each test so that slots are handed out from 0, which the
        // tests that compare exact slot numbers rely on.
        InitResolveSections("");
        AnimationTable::Reset();
        RegisterSectionHandler(2, &m_section);
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        g_log.clear();
    }
    void TearDown() override {
        // The order matters: pending file work ends first, then the objects go while the type 2
        // handler is still registered and the table still holds its slots. The handler is a
        // pointer to m_section, so it must be unregistered before the fixture is destroyed.
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        qel::SetDebugLogThreshold(m_oldThreshold);
        qel::SetDebugSink(m_oldSink);
        RegisterSectionHandler(2, nullptr);
        ShutdownResolveSections();
        AnimationTable::Reset();
    }
    // A non-null result says only that Load gave an object, not that its sections were accepted,
    // so callers look in AnimationTable as well.
    ResolveObject* LoadAndWait(const char* name) {
        ResolveObject* o = ResolveObject::Load(name, nullptr, nullptr, nullptr, nullptr, qel::kFilePriorityNormal);
        if (o) {
            EXPECT_TRUE(fstest::PumpUntil(m_stack.Fs(), [name] {
                // The object is looked up by name on every pass instead of being read through `o`,
                // so one that has gone away ends the wait too.
                ResolveObject* f = FindResolveObject(name);
                return !f || !f->IsLoading();
            }));
        }
        m_stack.Drain();
        return o;
    }
    // Starts and fills one animation by hand; returns its slot.
    int32_t Put(const datagen::Bytes& bytes, uint32_t id) {
        // StartResource sets skip when no data is wanted, either because the id is already present
        // or because it was refused. The slot also comes back for a record that later fails its
        // checks, so a slot >= 0 does not prove that the data is usable.
        bool skip = false;
        const int32_t slot = m_section.StartResource(id, 0, static_cast<uint32_t>(bytes.size()), &skip);
        if (slot >= 0 && !skip) {
            m_section.HandleResourceData(slot, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
            m_section.HandleResourceEnd(slot, ResSectionRecord{});
        }
        return slot;
    }

    restest::FsStack m_stack;
    AnimationSection m_section;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

TEST_F(AnimationSections, DemoTurnLoadsThroughAResourceFileAndSamplesAtItsKeys) {
    ResFileSpec file;
    file.sections = {datagen::BuildAnimationSection(datagen::DemoTurnAnimation())};
    m_stack.Write("demo_turn.res", datagen::BuildResFile(file));
    ASSERT_NE(LoadAndWait("demo_turn.res"), nullptr);
    const int32_t slot = AnimationTable::Find(datagen::kDemoTurnAnimationId);
    ASSERT_GE(slot, 0);
    const AnimationData* data = AnimationTable::GetData(slot);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->keyCount, 30);
    EXPECT_EQ(data->boneCount, 2);
    EXPECT_EQ(data->maskWords, 1);
    EXPECT_FALSE(AnimationData::IsRootAnimated(data)) << "bone 0 has no channels";

    AnimProcessor processor;
    AnimTrack* track = processor.GetTrack(0);
    track->SetAnimation(data, 0, 0.0f, nullptr, {});
    track->boneCount = 2;
    const float deg = 3.14159265358979f / 180.0f;
    // Translation z: 40 rising by 10 over keys 0-15, falling by 10 over 15-29.
    auto tz = [](float key) { return key <= 15 ? 40.0f + key * 10.0f / 15.0f : 50.0f - (key - 15) * 10.0f / 14.0f; };
    // Key k lies at time 100 * (k + 1) with rotation 12 * (k + 1) degrees. Time 750 is thus
    // halfway between keys 6 and 7: 84 and 96 degrees give 90, and z is the mean of 44 and 44.67.
    // Time 1550 lies between 180 and 192 degrees, so 186, which is -174 once wrapped.
    struct Case {
        float time, rotationZ, translationZ;
    } cases[] = {
        {100.0f, 12.0f * deg, tz(0)},
        {750.0f, 90.0f * deg, (tz(6) + tz(7)) / 2},
        {1550.0f, -174.0f * deg, (tz(14) + tz(15)) / 2},   // 180 into -168: through pi
        {2900.0f, -12.0f * deg, tz(28)},
    };
    for (const Case& c : cases) {
        AnimLocalPose pose[2];
        int32_t key;
        float u;
        // Splits the time into a key index and the fraction u towards the next key, which
        // SamplePose then blends with.
        AnimKeyAtTime(data, c.time, key, u);
        track->SamplePose(pose, nullptr, key, u, 1.0f, 0.0f, true, false, false, nullptr, false);
        EXPECT_NEAR(pose[1].rotation.z, c.rotationZ, 1e-4f) << c.time;
        EXPECT_EQ(pose[1].rotation.x, 0.0f) << c.time;
        EXPECT_NEAR(pose[1].translation.z, c.translationZ, 1e-4f) << c.time;
        // Bone 0 has no channels, so it must come out with the neutral pose: zero rotation and a
        // scale of one.
        EXPECT_EQ(pose[0].rotation.z, 0.0f);
        EXPECT_EQ(pose[0].scale.x, 1.0f);
    }
}

TEST_F(AnimationSections, RepeatedIdSharesItsSlotAndTheLastReleaseFreesIt) {
    const datagen::Bytes bytes = datagen::BuildAnimationData(Small(7));
    const int32_t slot = Put(bytes, 7);
    ASSERT_GE(slot, 0);
    bool skip = false;
    // The second start of id 7 adds a reference to the same slot and asks for no data, so two
    // releases are needed before the slot is free.
    EXPECT_EQ(m_section.StartResource(7, 0, static_cast<uint32_t>(bytes.size()), &skip), slot);
    EXPECT_TRUE(skip) << "already present";
    EXPECT_EQ(m_section.GetRefCount(slot), 2);
    EXPECT_EQ(m_section.FindResource(7), slot);
    EXPECT_GE(m_section.GetResourceSize(slot), bytes.size());
    m_section.ReleaseResource(slot);
    EXPECT_NE(AnimationTable::GetData(slot), nullptr);
    m_section.ReleaseResource(slot);
    EXPECT_EQ(AnimationTable::GetData(slot), nullptr);
    EXPECT_EQ(m_section.FindResource(7), -1);
    m_section.ReleaseResource(slot);   // already free: nothing
    EXPECT_EQ(m_section.GetRefCount(slot), 0);
}

TEST_F(AnimationSections, ReleaseLowersTheHintAndAFullTableGivesMinusOne) {
    for (int32_t id = 1; id <= 10; ++id)
        ASSERT_EQ(Put(datagen::BuildAnimationData(Small(static_cast<int16_t>(id))), id), id - 1);
    // Slot 5 holds id 6. Releasing it brings the hint down from 10 to 5.
    m_section.ReleaseResource(5);
    EXPECT_EQ(AnimationTable::GetLowestFreeHint(), 5);
    EXPECT_EQ(Put(datagen::BuildAnimationData(Small(50)), 50), 5) << "the freed slot is taken next";
    // Slots 6 to 9 are still in use here, so the hint is only a lower bound for the search and not
    // itself a free slot.
    EXPECT_EQ(AnimationTable::GetLowestFreeHint(), 6);
    m_section.ReleaseResource(8);
    EXPECT_EQ(AnimationTable::GetLowestFreeHint(), 6) << "a slot above the hint leaves it";

    // The ids must differ from those already loaded: a repeated id would share a slot and the
    // table would not fill up.
    for (int32_t id = 100; AnimationTable::GetLowestFreeHint() < AnimationTable::kSlotCount; ++id)
        ASSERT_GE(Put(datagen::BuildAnimationData(Small(static_cast<int16_t>(id))), id), 0);
    bool skip = false;
    EXPECT_EQ(m_section.StartResource(9000, 0, 64, &skip), -1);
    EXPECT_TRUE(skip);
    EXPECT_EQ(AnimationTable::Find(9000), -1);
}

TEST_F(AnimationSections, ABrokenRecordLoadsAsNotLoadedWithALineNamingIt) {
    datagen::Bytes bytes = datagen::BuildAnimationData(Small(12));
    bytes[0x32] = 0;   // key count 0
    bytes[0x33] = 0;
    const int32_t slot = Put(bytes, 12);
    ASSERT_GE(slot, 0);
    // The record is refused but its slot stays referenced. Lookups by data and by id find nothing,
    // yet the caller still has to release the slot.
    EXPECT_EQ(AnimationTable::GetData(slot), nullptr);
    EXPECT_EQ(AnimationTable::Find(12), -1);
    EXPECT_NE(g_log.find("Animation 12 is corrupt"), std::string::npos) << g_log;
    m_section.ReleaseResource(slot);
    EXPECT_EQ(m_section.GetRefCount(slot), 0);

    g_log.clear();
    const int32_t mismatch = Put(datagen::BuildAnimationData(Small(13)), 14);
    EXPECT_EQ(AnimationTable::GetData(mismatch), nullptr) << "the record's id differs from its section's";
    EXPECT_NE(g_log.find("Animation 14"), std::string::npos);

    bool skip = false;
    // 0x8000 is one more than the largest int16_t, the type that holds an animation's id.
    EXPECT_EQ(m_section.StartResource(0, 0, 64, &skip), -1) << "ids start at 1";
    EXPECT_EQ(m_section.StartResource(0x8000, 0, 64, &skip), -1);
}

TEST_F(AnimationSections, DataPastTheBlockIsRefused) {
    const datagen::Bytes bytes = datagen::BuildAnimationData(Small(20));
    bool skip = false;
    const int32_t slot = m_section.StartResource(20, 0, static_cast<uint32_t>(bytes.size()), &skip);
    ASSERT_GE(slot, 0);
    m_section.HandleResourceData(slot, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    const uint8_t more[8] = {};
    // Eight bytes starting four before the end: four would fit and four would not. The whole write
    // is refused, not cut to fit, and it spoils the entry although the first call had delivered a
    // complete record.
    m_section.HandleResourceData(slot, more, 8, static_cast<uint32_t>(bytes.size()) - 4);
    m_section.HandleResourceEnd(slot, ResSectionRecord{});
    EXPECT_EQ(AnimationTable::GetData(slot), nullptr);
    EXPECT_EQ(0, std::memcmp(m_section.GetBaseResourcePointer(slot), bytes.data(), bytes.size()))
        << "nothing was written";
}

}  // namespace
