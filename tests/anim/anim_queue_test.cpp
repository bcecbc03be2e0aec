// The play queue: the ring, repeats, waiting for track 0's end, the request
// id the queue keeps and the report of an empty queue.
#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_component.h"

namespace {

AnimRequest g_requests[3];
std::vector<int32_t> g_kinds;

const AnimRequest* Request(const Instance*, const void*, int32_t index) {
    return index >= 0 && index < 3 ? &g_requests[index] : nullptr;
}

void Record(AnimProcessor*, int32_t, const void*, int32_t, int32_t kind, intptr_t, intptr_t, uintptr_t) {
    g_kinds.push_back(kind);
}

const int g_object = 0;

class PlayQueue : public ::testing::Test {
protected:
    AnimProcessor p;
    void SetUp() override {
        AnimInstanceHooks hooks;
        hooks.getObjectRequest = &Request;
        ANIM_SetInstanceHooks(hooks);
        g_kinds.clear();
        p.animationObject = &g_object;
        p.GetTrack(0)->callback = &Record;
    }
    void TearDown() override { ANIM_SetInstanceHooks(AnimInstanceHooks{}); }
    static AnimQueueEntry Entry(int16_t request, uint8_t kind, uint16_t repeats = 1) {
        AnimQueueEntry e;
        e.requestIndex = request;
        e.flags = kind;
        e.repeatCount = repeats;
        e.animationObject = &g_object;
        return e;
    }
    // Track 0 reaches its end; the next update starts what the queue asks for.
    void EndTrack0() {
        AnimTrack* t0 = p.GetTrack(0);
        t0->callback(&p, p.requestId, nullptr, 0, kAnimCallbackEnded, 0, 0, t0->callbackData);
        p.Update();
    }
};

TEST_F(PlayQueue, TheRingWrapsFromFifteenToZero) {
    p.queueReadIndex = p.queueWriteIndex = 15;
    p.QueuePlay(Entry(-1, 4));   // waits: nothing is taken off
    p.QueuePlay(Entry(-1, 3));
    EXPECT_EQ(p.queue[15].flags, 4);
    EXPECT_EQ(p.queue[0].flags, 3);
    EXPECT_EQ(p.queueWriteIndex, 1);
}

TEST_F(PlayQueue, ARepeatingEntryPlaysItsCountThenTheNextOneUnderTheSameRequestId) {
    p.requestId = 42;
    p.previousRequestId = 41;
    p.QueuePlay(Entry(0, 3, 3));
    p.QueuePlay(Entry(1, 3));
    std::vector<int32_t> played = {p.currentEntry};
    for (int i = 0; i < 3; ++i) {
        EndTrack0();
        played.push_back(p.currentEntry);
    }
    EXPECT_EQ(played, (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(p.requestId, 42) << "queued plays keep the id of the play that started the queue";
    EXPECT_EQ(p.previousRequestId, 41);
}

TEST_F(PlayQueue, AWaitingEntryStartsOnlyWhenTrack0Ends) {
    p.currentEntry = -1;
    p.QueuePlay(Entry(2, 4));
    EXPECT_TRUE(p.queueRunning);
    EXPECT_EQ(p.currentEntry, -1) << "nothing starts yet";
    p.Update();
    EXPECT_EQ(p.currentEntry, -1);
    EndTrack0();
    EXPECT_EQ(p.currentEntry, 2);
}

TEST_F(PlayQueue, AnEmptyQueueTellsTheReplacedCallbackAndGivesItBack) {
    p.QueuePlay(Entry(-1, 3));   // skipped: nothing valid to play
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{kAnimCallbackQueueEmpty}));
    EXPECT_FALSE(p.queueRunning);
    EXPECT_EQ(p.GetTrack(0)->callback, &Record);

    g_kinds.clear();
    p.QueuePlay(Entry(0, 2));
    ASSERT_TRUE(p.queueRunning);
    EndTrack0();
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{kAnimCallbackQueueEmpty}));
    EXPECT_FALSE(p.queueRunning);
    EXPECT_EQ(p.GetTrack(0)->callback, &Record);
    // Other kinds go straight on to it while the queue runs.
    g_kinds.clear();
    p.QueuePlay(Entry(0, 4));
    AnimTrack* t0 = p.GetTrack(0);
    t0->callback(&p, p.requestId, nullptr, 0, kAnimCallbackEvent, 0, 0, t0->callbackData);
    t0->callback(&p, p.requestId, nullptr, 0, kAnimCallbackEvent, 0, 0, 0x10);   // not a processor: ignored
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{kAnimCallbackEvent}));
}

TEST_F(PlayQueue, EntriesPastTheObjectsRequestsAreSkippedLikeNegativeOnes) {
    p.currentEntry = -1;
    p.QueuePlay(Entry(7, 3));
    p.QueuePlay(Entry(1, 3));
    EXPECT_EQ(p.currentEntry, 1);
}

TEST_F(PlayQueue, ContinuingInPhaseIntoALoopOfNoLengthStartsAtItsEnd) {
    // Neither track 0 nor the request has an animation with keys: there is no
    // phase to continue, and no NaN or overflow reaches the start frame.
    g_requests[2] = AnimRequest{};
    g_requests[2].playMode = kAnimPlayLoop;
    g_requests[2].crossFade = 200;
    const int32_t at = p.queueWriteIndex;
    p.QueuePlay(Entry(2, 1));
    EXPECT_EQ(p.queue[at].startFrame, 0);
    g_requests[2] = AnimRequest{};
}

}  // namespace
