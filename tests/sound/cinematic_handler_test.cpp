// Cinematic actors posed from stream channels: channel values and matrices
// with and without interpolation, a bone chain with its parent's scale undone,
// the bones the stream does not drive, when the handler poses at all, the
// secondary-motion reset frame, the event callback, and actor records whose
// channels or bones do not fit.
#include "sound/cinematic_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "instance/instance.h"
#include "instance/instance_matrices.h"
#include "support/bone_fixture.h"

using qel::CinematicHandlerImpl;
using qel::Matrix4;
using qel::Vector3;

namespace {

std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel* channel, const char* text) {
    if (std::string(channel->m_name) == "Cine") g_lines.push_back(text);
}

int32_t Count(const char* text) {
    int32_t n = 0;
    for (const std::string& l : g_lines) n += l.find(text) != std::string::npos;
    return n;
}

// Three bones in a chain (bone 2 rests 5 above bone 1), the first two driven:
// bone 0 scaled by 2 at (1, 2, 3), bone 1 10 above it with the given flags.
class CinematicPose : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
        Reset();
    }
    // The handler playing the two-bone actor, read without interpolation.
    void Reset() {
        g_lines.clear();
        h = CinematicHandlerImpl{};
        m_bones.segments[2].localTranslation = Vector3(0, 0, 5);
        m_bones.instance.flags = kInstanceFlagCinematicDriven;
        h.playing = 1;
        h.noInterpolation = 1;
        h.channels.assign(3 + 2 * qel::kCinematicBoneBlock + 2, qel::CinematicChannel{});
        Block(0, {2, 2, 2}, {1, 2, 3}, 0);
        Block(1, {1, 1, 1}, {0, 0, 10}, 0);
        qel::CinematicActorRecord actor;
        actor.drivenBoneCount = 2;
        actor.boneOffsets.assign(2, qel::kMatrix4Identity);
        actor.instance = &m_bones.instance;
        h.actors = {actor};
    }
    void TearDown() override {
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
        qel::CINE_SetEventCallback(nullptr);
    }
    void Block(int32_t bone, const Vector3& scale, const Vector3& at, int32_t flags) {
        const float values[10] = {scale.x, scale.y, scale.z, 0, 0, 0, at.x, at.y, at.z, static_cast<float>(flags)};
        for (int32_t k = 0; k < 10; ++k) {
            h.channels[static_cast<size_t>(3 + qel::kCinematicBoneBlock * bone + k)] = {values[k], values[k]};
        }
    }
    bool Pose() { return CinematicHandlerImpl::PoseActorInstance(&h, &m_bones.instance); }
    const Matrix4& Bone(int32_t b) { return m_bones.instance.boneMatrices[b]; }

    testsupport::BoneFixture m_bones{3};
    CinematicHandlerImpl h;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

// Without interpolation the current frame's values and the Euler angles as
// they are; with it the values blend by t and the rotation is slerped
// between the two frames' quaternions.
TEST_F(CinematicPose, ChannelsReadTheCurrentFrameOrBlendToTheNext) {
    h.channels = {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, static_cast<float>(M_PI / 2)}, {0, 10}, {0, 0}, {0, 0}};
    h.t = 0.5f;
    struct Case {
        uint8_t noInterpolation;
        float x;          // translation x
        float cosine;     // |row 0 x|
    };
    const Case cases[] = {{1, 0.0f, 1.0f}, {0, 5.0f, std::cos(static_cast<float>(M_PI / 4))}};
    for (const Case& c : cases) {
        h.noInterpolation = c.noInterpolation;
        EXPECT_FLOAT_EQ(CinematicHandlerImpl::GetChannelValue(&h, 6), c.x);
        Matrix4 m;
        CinematicHandlerImpl::GetChannelMatrix(&h, m, 0);
        EXPECT_NEAR(m.m[3][0], c.x, 1e-5f);
        EXPECT_NEAR(std::fabs(m.m[0][0]), c.cosine, 1e-5f);
        EXPECT_NEAR(std::fabs(m.m[0][1]), std::sqrt(1.0f - c.cosine * c.cosine), 1e-5f);
    }
    EXPECT_FLOAT_EQ(CinematicHandlerImpl::GetChannelValue(&h, 9), 0.0f) << "past the channels";
    EXPECT_EQ(Count("Cinematic channel 9 of 9 read as 0"), 1);
}

// Each driven bone is its local matrix times its parent's world matrix; with
// flag 0x1 its columns are first divided by its parent's scale, so it keeps
// its own. The undriven bone follows its parent at its rest offset.
TEST_F(CinematicPose, DrivenBonesChainFromTheRootAndTheRestFollow) {
    struct Case {
        int32_t flags;
        float scale;   // of bone 1
    };
    for (const Case c : {Case{qel::kCinematicBoneScaleParent, 1.0f}, Case{0, 2.0f}}) {
        Block(1, {1, 1, 1}, {0, 0, 10}, c.flags);
        ASSERT_TRUE(Pose());
        EXPECT_TRUE(m_bones.instance.flags & 0x80);
        EXPECT_FLOAT_EQ(Bone(0).m[0][0], 2.0f);
        EXPECT_FLOAT_EQ(Bone(0).m[3][2], 3.0f);
        EXPECT_FLOAT_EQ(Bone(1).m[0][0], c.scale) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(Bone(1).m[3][2], 23.0f) << "10 up in bone 0's doubled frame";
        EXPECT_FLOAT_EQ(Bone(2).m[3][2], 23.0f + 5.0f * c.scale) << "rest offset carried by bone 1";
        EXPECT_FLOAT_EQ(m_bones.instance.position.x, 1.0f);
    }
}

// Only a playing, unpaused handler poses, only instances it drives and that
// are its actors; a model with too few bones is not driven, and a model that
// differs from a placed intro's actor is reported once.
TEST_F(CinematicPose, PosesOnlyItsPlayingActorsAndReportsAMismatchOnce) {
    struct Case {
        const char* name;
        void (*change)(CinematicHandlerImpl&, Instance&);
        bool posed;
    };
    const Case cases[] = {
        {"paused", [](CinematicHandlerImpl& h, Instance&) { h.paused = 1; }, false},
        {"stopped", [](CinematicHandlerImpl& h, Instance&) { h.playing = 0; }, false},
        {"not driven", [](CinematicHandlerImpl&, Instance& i) { i.flags = 0; }, false},
        {"no actor", [](CinematicHandlerImpl& h, Instance&) { h.actors[0].instance = nullptr; }, false},
        {"as it is", [](CinematicHandlerImpl&, Instance&) {}, true},
    };
    for (const Case& c : cases) {
        Reset();
        c.change(h, m_bones.instance);
        EXPECT_EQ(Pose(), c.posed) << c.name;
    }
    Reset();
    h.actors[0].introCheck = 7;
    m_bones.instance.introUniqueID = 705;
    EXPECT_TRUE(Pose()) << "more bones than driven: driven";
    EXPECT_TRUE(Pose());
    EXPECT_EQ(Count("CONTENT MISMATCH in intro 705 (0) - found 3 bones, expected 2"), 1);
    h.actors[0].drivenBoneCount = 4;
    h.actors[0].boneOffsets.assign(4, qel::kMatrix4Identity);
    EXPECT_FALSE(Pose()) << "too few bones";
}

// The reset frame is consumed once it is reached, and on frame 1 whatever it
// says; each event channel reaches the callback with both of its values.
TEST_F(CinematicPose, TheResetFrameIsConsumedAndEventsReachTheCallback) {
    struct Case {
        int32_t resetFrame;
        int32_t frame;
        int32_t after;
    };
    for (const Case c : {Case{5, 3, 5}, Case{5, 5, -1}, Case{5, 1, -1}, Case{-1, 1, -1}}) {
        h.actors[0].resetFrame = c.resetFrame;
        h.frameNumber = c.frame;
        ASSERT_TRUE(Pose());
        EXPECT_EQ(h.actors[0].resetFrame, c.after) << c.resetFrame << " at " << c.frame;
    }
    static std::vector<std::vector<float>> events;
    events.clear();
    qel::CINE_SetEventCallback([](Instance*, int32_t frame, int32_t e, float current, float interpolated) {
        events.push_back({static_cast<float>(frame), static_cast<float>(e), current, interpolated});
    });
    const size_t base = h.channels.size() - 2;
    h.channels[base] = {1, 3};
    h.channels[base + 1] = {2, 2};
    h.actors[0].eventCount = 2;
    h.actors[0].eventChannelBase = static_cast<int32_t>(base);
    h.noInterpolation = 0;
    h.t = 0.5f;
    h.frameNumber = 9;
    ASSERT_TRUE(Pose());
    EXPECT_EQ(events, (std::vector<std::vector<float>>{{9, 0, 1, 2}, {9, 1, 2, 2}}));
}

// Actor records come from the stream: channels past the array, too few bone
// offsets or events past the channels leave the instance to its own pose.
TEST_F(CinematicPose, ActorsWhoseChannelsDoNotFitAreNotPosed) {
    struct Case {
        const char* name;
        void (*spoil)(qel::CinematicActorRecord&);
    };
    const Case cases[] = {
        {"channel base past the array", [](qel::CinematicActorRecord& a) { a.channelBase = 100; }},
        {"negative channel base", [](qel::CinematicActorRecord& a) { a.channelBase = -3; }},
        {"too few bone offsets", [](qel::CinematicActorRecord& a) { a.boneOffsets.resize(1); }},
        {"events past the channels",
         [](qel::CinematicActorRecord& a) {
             a.eventCount = 4;
             a.eventChannelBase = 30;
         }},
    };
    for (const Case& c : cases) {
        Reset();
        c.spoil(h.actors[0]);
        EXPECT_FALSE(Pose()) << c.name;
        EXPECT_EQ(Count("not posed"), 1) << c.name;
    }
}
