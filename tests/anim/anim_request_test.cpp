// Animation requests started on a processor's tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "core/memory/allocator.h"
#include "datagen/animation_writer.h"

using datagen::AnimationSpec;

namespace {

// Builds a one-bone animation and copies it into Vector4 storage, which gives the data that type's
// alignment instead of a byte buffer's. The size is rounded up to whole 16-byte elements: 33 bytes
// take 3. Data() points into storage, so it is good only while this object lives.
struct Anim {
    explicit Anim(uint16_t keys) {
        AnimationSpec spec;
        spec.keyCount = keys;
        spec.bones.resize(1);
        bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    datagen::Bytes bytes;
    std::vector<qel::Vector4> storage;
};

// The object's animation list: entries 0-2.
const AnimationData* g_list[3];
const int g_object = 0;

// The hooks are global, so SetUp saves them and TearDown puts them back. The animations are
// fixture members and so exist before SetUp stores their pointers in g_list.
class Requests : public testing::Test {
protected:
    void SetUp() override {
        saved = ANIM_GetInstanceHooks();
        AnimInstanceHooks hooks = saved;
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry < 3 ? g_list[entry] : nullptr;
        };
        hooks.defaultAnimEntry = [](const Instance*, const void*) -> uint16_t { return 2; };
        ANIM_SetInstanceHooks(hooks);
        g_list[0] = a30.Data();
        g_list[1] = a60.Data();
        g_list[2] = a10.Data();
    }
    void TearDown() override { ANIM_SetInstanceHooks(saved); }

    // A request of list B entries.
    int32_t Start(AnimRequest& r, std::vector<uint16_t> entries, uint8_t fade = 0, uint8_t startFrame = 0) {
        // Init builds a one-entry list B that the request owns, so callers Release it when done.
        // entries must hold at least one value, and the 2 is the blend type later seen in
        // processor.blendType.
        r.Init(entries[0], kAnimRequestRateOne, kAnimPlayLoop, 2, 0, fade, startFrame, -1, 0, 0, 255, -1, 0);
        if (entries.size() > 1) {
            auto* list = static_cast<AnimRequestListEntry*>(
                qel::GetDefaultAllocator()->Alloc(entries.size() * sizeof(AnimRequestListEntry), qel::kMemTagMisc));
            for (size_t i = 0; i < entries.size(); ++i) list[i] = AnimRequestListEntry{entries[i], static_cast<uint8_t>(i == 0), 0};
            // Init's list is freed before its pointer is replaced, or it would leak. The new one
            // comes from the same allocator because the request still owns its list.
            qel::GetDefaultAllocator()->Free(r.listB.Get());
            r.listB = list;
            r.listBCount = static_cast<uint32_t>(entries.size());
        }
        return processor.StartAnimRequest(&r, &g_object, true);
    }

    AnimInstanceHooks saved;
    Anim a30{30}, a60{60}, a10{10};
    AnimProcessor processor;
};

}  // namespace

TEST_F(Requests, SecondTrackRunsAtTheKeyRatioInPhaseWithTheFirst) {
    processor.GetTrack(0)->time = 0.0f;
    AnimRequest r;
    const int32_t before = processor.requestId;
    const int32_t id = Start(r, {0, 1}, 0, 6);
    EXPECT_GT(id, before);
    EXPECT_EQ(processor.previousRequestId, before);
    EXPECT_EQ(processor.TrackCount(), 2);
    EXPECT_EQ(processor.blendType, 2);
    AnimTrack* t0 = processor.GetTrack(0);
    AnimTrack* t1 = processor.GetTrack(1);
    EXPECT_EQ(t0->animation, a30.Data());
    EXPECT_EQ(t1->animation, a60.Data());
    // 60 keys over 30 give the rate 2. Start frame 6 is time 600, at 100 units a frame, and the
    // second track starts at 600 * 2, so both are a fifth of the way in.
    EXPECT_FLOAT_EQ(t1->rate, 2.0f);
    EXPECT_FLOAT_EQ(t0->time, 600.0f);
    EXPECT_FLOAT_EQ(t1->time, 1200.0f) << "the same fraction of its length";
    EXPECT_TRUE(t1->flags & kAnimTrackLoop);
    EXPECT_EQ(t0->eventsEnabled, 1);
    EXPECT_EQ(t1->eventsEnabled, 0);

    // A single-entry request clears the second track.
    AnimRequest one;
    Start(one, {2});
    EXPECT_EQ(processor.TrackCount(), 1);
    EXPECT_EQ(t1->animation, nullptr);
    r.Release();
    one.Release();
}

TEST_F(Requests, LayerAtZeroFadesInInsteadAndNextCrossFadeOverridesTheFollowingRequest) {
    // At layer weight 0 there is no visible pose to fade from, so the 4 frames go to the layer
    // weight instead, 1 / 4 a frame. The start moves back by the same 4: (6 - 4) * 100 = 200.
    processor.layerWeight = 0.0f;
    AnimRequest r;
    Start(r, {0}, 4, 6);
    EXPECT_FLOAT_EQ(processor.layerWeightTarget, 1.0f);
    EXPECT_FLOAT_EQ(processor.layerWeightRate, 0.25f);
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->time, 200.0f) << "start frame 6 less the fade of 4";

    AnimRequest first;
    first.Init(0, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 0, 8, 0, 0, 255, -1, 0);
    processor.layerWeight = 1.0f;
    processor.layerWeightRate = 0.0f;
    // A null object is enough here because the processor has already been started on g_object; a
    // fresh processor returns 0 for it.
    processor.StartAnimRequest(&first, nullptr, true);
    EXPECT_EQ(processor.nextBlendFrames, 8);
    processor.layerWeight = 0.0f;
    AnimRequest second;
    // This request's own fade of 2 would give a rate of 0.5; the 8 left by the first one wins and
    // is used up, back to -1.
    Start(second, {1}, 2, 0);
    EXPECT_FLOAT_EQ(processor.layerWeightRate, 1.0f / 8.0f);
    EXPECT_EQ(processor.nextBlendFrames, -1);
    r.Release();
    first.Release();
    second.Release();
}

TEST_F(Requests, EmptyRequestFadesTheLayerOutThenLoadsTheDefaultAtWeightZero) {
    AnimRequest playing;
    Start(playing, {0});
    AnimRequest empty;   // no lists
    empty.crossFade = 10;
    const int32_t id = processor.StartAnimRequest(&empty, &g_object, true);
    EXPECT_EQ(id, processor.requestId);
    EXPECT_TRUE(processor.GetTrack(0)->flags & kAnimTrackHold);
    EXPECT_TRUE(processor.requestPending);
    EXPECT_FLOAT_EQ(processor.layerWeightRate, 0.1f);
    // Three steps of 2.5 at 0.1 take off 0.75, and the old animation is still loaded at 0.25. The
    // fourth reaches 0, and only then is the default swapped in, when the change cannot be seen.
    for (int i = 0; i < 3; ++i) processor.AdvanceLayerWeight(2.5f);
    EXPECT_FLOAT_EQ(processor.layerWeight, 0.25f);
    EXPECT_EQ(processor.GetTrack(0)->animation, a30.Data());
    processor.AdvanceLayerWeight(2.5f);
    EXPECT_EQ(processor.layerWeight, 0.0f);
    EXPECT_FALSE(processor.requestPending);
    EXPECT_EQ(processor.GetTrack(0)->animation, a10.Data()) << "the default entry";
    EXPECT_TRUE(processor.GetTrack(0)->flags & kAnimTrackHold);

    // Without a fade the default is there at once, at weight 0.
    empty.crossFade = 0;
    processor.layerWeight = 1.0f;
    // The fade above left a10 loaded, so a30 is played again first; otherwise the check for a10
    // would prove nothing.
    Start(playing, {0});
    processor.StartAnimRequest(&empty, &g_object, true);
    EXPECT_EQ(processor.GetTrack(0)->animation, a10.Data());
    EXPECT_EQ(processor.layerWeight, 0.0f);
    playing.Release();
}

TEST_F(Requests, MirrorBitAgainstTheQueuedMirror) {
    // The expected result is the exclusive or of the two flags: two mirrors cancel out.
    struct Case {
        bool requestMirror, queuedMirror, mirrored;
    };
    for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true},
                         Case{false, false, false}}) {
        // Assigning the whole word also drops what the previous case left in flags.
        processor.flags = c.queuedMirror ? kAnimProcessorUseMarkerB : 0u;
        AnimRequest r;
        r.Init(0, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 0, -1, 0, 0, 255, -1,
               c.requestMirror ? kAnimRequestMirror : 0);
        processor.StartAnimRequest(&r, &g_object, true);
        EXPECT_EQ(processor.IsMirrored(), c.mirrored) << c.requestMirror << c.queuedMirror;
        r.Release();
    }
}

TEST_F(Requests, MissingRequestOrObjectStartsNothing) {
    AnimProcessor fresh;
    AnimRequest r;
    r.Init(0, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 0, -1, 0, 0, 255, -1, 0);
    EXPECT_EQ(fresh.StartAnimRequest(&r, nullptr, true), 0);
    EXPECT_EQ(fresh.StartAnimRequest(nullptr, &g_object, true), 0);
    // An entry past the object's list plays nothing.
    r.listB.Get()->entry = 40;
    // The hook returns null for entry 40, yet the request still gets an id; only the track stays
    // without an animation.
    EXPECT_NE(fresh.StartAnimRequest(&r, &g_object, true), 0);
    EXPECT_EQ(fresh.GetTrack(0)->animation, nullptr);
    r.Release();
}

TEST(AnimRequestRecord, AssignCopiesAnOwnedListAndCurvesRefuseBadRecords) {
    AnimRequest a;
    a.Init(7, 2048, kAnimPlayLoop, 3, 1, 5, 2, 4, 1, 0, 255, 2, kAnimRequestMirror);
    EXPECT_EQ(a.flags, kAnimRequestOwnsList | kAnimRequestMirror);
    AnimRequest b;
    b.Assign(a);
    EXPECT_NE(b.listB.Get(), a.listB.Get());
    EXPECT_EQ(b.listB.Get()->entry, 7);
    EXPECT_EQ(b.rate, 2048);
    // Releasing the source first shows that b holds its own list and not a pointer to a's.
    a.Release();
    EXPECT_EQ(b.listB.Get()->entry, 7);
    b.Release();
    EXPECT_EQ(b.listBCount, 0u);

    // A 4-byte count and six 4-byte samples make 28 bytes, which must equal the record size the
    // curve table is read with. Counts 0 and 900 are refused, 2 is accepted, and index 3 lies past
    // the three records.
    struct Record {
        int32_t count;
        float samples[6];
    };
    static_assert(sizeof(Record) == kAnimBlendCurveRecordSize);
    const Record table[] = {{0, {}}, {2, {0.0f, 1.0f}}, {900, {}}};
    ANIM_SetBlendCurveTable(table, 3);
    EXPECT_EQ(ANIM_GetBlendCurve(0), nullptr);
    EXPECT_NE(ANIM_GetBlendCurve(1), nullptr);
    EXPECT_EQ(ANIM_GetBlendCurve(2), nullptr) << "more samples than the record holds";
    EXPECT_EQ(ANIM_GetBlendCurve(3), nullptr);
    // The table is a local array, so it is unregistered before it goes out of scope.
    ANIM_SetBlendCurveTable(nullptr, 0);
}
