// The partner's copy of an instance plays what the partner's instance played.
#include <gtest/gtest.h>

#include <cstdint>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "instance/record/instance.h"
#include "net/animation_packet.h"
#include "net/network_manager.h"

namespace {

class AnimationPackets : public ::testing::Test {
protected:
    void SetUp() override {
        net = CreateNetworkManager();
        net->SetSession(true, false, 1);
        ASSERT_NE(net->CreateRemoteController(&copy, 50, NetworkControllerKind::kPlain), nullptr);
    }
    void TearDown() override {
        if (copy.anim != nullptr) AnimComponent::Release(copy.anim);
        copy.anim = nullptr;
        net->RemoveInstance(&copy, false);
        DestroyNetworkManager();
    }
    // Two processors, each with one track.
    void Animate() {
        AnimComponent::Init(&component, &copy, 2);
        for (int32_t i = 0; i < component.processorCount; ++i) component.processors[i].SetTrackCount(1);
        copy.anim = &component;
    }
    NetworkManagerPC* net = nullptr;
    Instance copy;
    AnimComponent component;
};

// The packet waits for the controller it names; an instance without an
// animation component, or a processor it lacks, consumes it.
TEST_F(AnimationPackets, APacketWaitsForItsControllerAndIsConsumedWithoutAnimation) {
    ASSERT_NE(AnimationPacket::s_playHandler, nullptr) << "the game's hooks play it";
    EXPECT_FALSE(AnimationPacket(51, 0, 0, -1).Receive(nullptr));
    EXPECT_TRUE(AnimationPacket(50, 0, 0x80, -1).Receive(nullptr));
    Animate();
    EXPECT_TRUE(AnimationPacket(50, 0, 0x85, -1).Receive(nullptr)) << "processor 5 of 2";
    EXPECT_EQ(component.processors[0].GetTrack(0)->flags & kAnimTrackDiscardRootTranslation, 0);
}

// The request plays on the packet's processor with the instance's own
// animations for object -1; bits 7 and 6 set or clear the current track's
// two root flags.
TEST_F(AnimationPackets, TheNamedProcessorTakesTheRequestAndBothFlags) {
    Animate();
    AnimProcessor& second = component.processors[1];
    second.GetTrack(0)->flags |= kAnimTrackDiscardRootRotation;
    const uint32_t entry = kAnimPlayEntry | (3u << 16);
    EXPECT_TRUE(AnimationPacket(50, entry, 0x81, -1).Receive(nullptr));
    EXPECT_NE(second.GetTrack(0)->flags & kAnimTrackDiscardRootTranslation, 0);
    EXPECT_EQ(second.GetTrack(0)->flags & kAnimTrackDiscardRootRotation, 0);
    EXPECT_EQ(component.processors[0].GetTrack(0)->flags & kAnimTrackDiscardRootTranslation, 0) << "processor 0 untouched";
    EXPECT_TRUE(AnimationPacket(50, entry, 0x41, -1).Receive(nullptr));
    EXPECT_EQ(second.GetTrack(0)->flags & kAnimTrackDiscardRootTranslation, 0);
    EXPECT_NE(second.GetTrack(0)->flags & kAnimTrackDiscardRootRotation, 0);
    // An object that is not loaded here: nothing plays, nothing changes.
    EXPECT_TRUE(AnimationPacket(50, entry, 0x81, 12).Receive(nullptr));
    EXPECT_EQ(second.GetTrack(0)->flags & kAnimTrackDiscardRootTranslation, 0);
}

}  // namespace
