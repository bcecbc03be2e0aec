// Record arrays that get their start state before main. This binary holds no
// other test, so what is read here is what the process started with.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/nav_query.h"
#include "anim/anim_processor.h"
#include "core/jobs/job_ring.h"
#include "input/shared_slots.h"
#include "instance/record/instance_handle.h"
#include "instance/markup/markup_entries.h"
#include "render/layer/particle_entry_records.h"
#include "sound/sound_params.h"

namespace {

// Checks what global records, the job ring and the next track alignment hold before anything has
// used them. Records with nonzero start fields are compared field by field, while AllZero looks at
// every byte of an object, padding included. The results depend on nothing having written to these
// globals earlier in the process, so the one test that changes a global reads its start state
// first.
template <class T>
bool AllZero(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(StartStateRecords, EveryRecordArrayHoldsItsStartFields) {
    for (int32_t i = 0; i < kSoundRecordCount; ++i) {
        const SoundValues* r = SOUND_GetRecord(i);
        ASSERT_NE(r, nullptr) << i;
        // Volume, factor and send start at 1, so storage that is merely zeroed would not pass.
        EXPECT_EQ(r->volume, 1.0f);
        EXPECT_EQ(r->pitch, 0.0f);
        EXPECT_EQ(r->factor, 1.0f);
        EXPECT_EQ(r->send, 1.0f);
        EXPECT_EQ(r->flags, 0u);
    }
    for (int32_t i = 0; i < kSharedSlotRecordCount; ++i) {
        const SharedSlotRecord* r = INPUT_GetSharedSlotRecord(i);
        ASSERT_NE(r, nullptr) << i;
        for (const SharedSlotEntry& slot : r->slots) {
            // An unused slot has index -1, because 0 could not be told from a first index.
            EXPECT_EQ(slot.index, -1);
            EXPECT_TRUE(slot.words[0] == 0 && slot.words[1] == 0 && slot.flags[0] == 0 && slot.flags[1] == 0);
        }
        EXPECT_EQ(r->word, 0u);
    }
    for (int32_t i = 0; i < kParticleSystemEntryRecordCount; ++i) EXPECT_TRUE(AllZero(*FX_GetEntryRecord(i))) << i;
    // ASSERT stops the test at the first bad entry, where the EXPECT checks in the other loops
    // report each one.
    for (int32_t i = 0; i < kMarkupEntryCount; ++i) ASSERT_TRUE(AllZero(*MARKUP_GetEntry(i))) << i;
    for (int32_t i = 0; i < kNavAdapterHandleCount; ++i) {
        const qel::InstanceHandle* h = NAV_GetAdapterHandle(i);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->instance == nullptr && h->serial == 0) << i;
    }
    // Indices outside the arrays reach nothing.
    EXPECT_EQ(SOUND_GetRecord(kSoundRecordCount), nullptr);
    // This tries the lower bound; the other lookups get their count, the first index past the end.
    EXPECT_EQ(INPUT_GetSharedSlotRecord(-1), nullptr);
    EXPECT_EQ(FX_GetEntryRecord(kParticleSystemEntryRecordCount), nullptr);
    EXPECT_EQ(MARKUP_GetEntry(kMarkupEntryCount), nullptr);
    EXPECT_EQ(NAV_GetAdapterHandle(kNavAdapterHandleCount), nullptr);
}

TEST(StartStateRecords, TheJobRingStartsEmptyWithZeroedEntries) {
    qel::jobs_detail::JobRing& ring = qel::jobs_detail::GetJobRing();
    EXPECT_EQ(ring.m_read, 0u);
    EXPECT_EQ(ring.m_write, 0u);
    // Equal read and write positions mean nothing is queued, so the loop covers the whole storage,
    // not just pending entries.
    for (const qel::jobs_detail::PackedRingEntry& e : ring.m_entries) {
        EXPECT_EQ(e.m_type, 0);
        EXPECT_TRUE(AllZero(e));   // and so a zeroed record
    }
}

TEST(StartStateVectorConstants, TheNextTrackAlignmentStartsAtIdentityAndZeroAndReturnsThereAfterUse) {
    // The 9s are neither identity nor zero, so a take that left its outputs alone would fail the
    // checks.
    qel::Quat rotation(9.0f, 9.0f, 9.0f, 9.0f);
    qel::Vector3 translation(9.0f, 9.0f, 9.0f, 9.0f);
    ANIM_TakeNextTrackAlignment(rotation, translation);   // as the process started
    const auto isIdentity = [](const qel::Quat& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; };
    const auto isZero = [](const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; };
    EXPECT_TRUE(isIdentity(rotation));
    EXPECT_TRUE(isZero(translation));

    // A unit rotation, as 0.36 + 0.64 = 1. The values are expected back exactly, with no rounding
    // allowed.
    ANIM_SetNextTrackAlignment(qel::Quat(0.0f, 0.6f, 0.0f, 0.8f), qel::Vector3(1.0f, 2.0f, 3.0f));
    ANIM_TakeNextTrackAlignment(rotation, translation);
    EXPECT_EQ(rotation.y, 0.6f);
    EXPECT_EQ(rotation.w, 0.8f);
    EXPECT_EQ(translation.z, 3.0f);
    // Both outputs still hold the values just taken, so passing shows that this call wrote the
    // start values over them.
    ANIM_TakeNextTrackAlignment(rotation, translation);   // one setting aligns one track
    EXPECT_TRUE(isIdentity(rotation));
    EXPECT_TRUE(isZero(translation));
}

}  // namespace
