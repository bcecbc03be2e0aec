// Voice chat: push-to-talk recording, the partner's frames into the one-second
// playback buffer, its reader on the mixer's side, and the playback channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "input/mouse_state.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/voice_chat.h"
#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_system.h"
#include "platform/online/online_hub.h"
#include "platform/os/clock.h"

namespace {

// Stands for the talk key. The query that the fixture installs captures nothing, so it reads this
// global.
bool g_talk = false;

// VoiceChat's state is static and outlives a test, so SetUp and TearDown put playback, volume, key
// query and clock back for the next one.
class Voice : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        // From here the clock moves when a test advances it, so the length of a recorded tone does
        // not depend on the machine's speed.
        qel::SetTestClockMicroseconds(5'000'000);
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        network = CreateNetworkManager();
        g_talk = false;
        VOICE_SetTalkKeyQuery([] { return g_talk; });
        VoiceChat::ClearPlayback();
    }
    void TearDown() override {
        // The order matters: the channel is released and recording stopped while the network
        // manager and the current client still exist. Release also runs in tests that never called
        // Init, and a second time after the mixer test.
        VoiceChat::Release();
        if (VoiceChat::IsRecording()) VoiceChat::StopRecording();
        DestroyNetworkManager();
        current.reset();
        VOICE_SetTalkKeyQuery(nullptr);
        VoiceChat::ClearPlayback();
        VoiceChat::SetVolumeSetting(128);
        qel::ClearTestClock();
    }
    // A compressed frame of the tone a headless partner records for `ms`.
    std::vector<uint8_t> PartnerFrame(int64_t ms) {
        partner.User().StartVoiceRecording();
        // The tone is as long as this step of the clock between start and read. The clock is
        // shared, so time moves on for the test's own side as well.
        qel::AdvanceTestClockMicroseconds(ms * 1000);
        std::vector<uint8_t> frame(VoiceChat::kCaptureBytes);
        uint32_t written = 0;
        EXPECT_EQ(partner.User().GetVoice(frame.data(), VoiceChat::kCaptureBytes, &written), stm::VoiceResult::kOK);
        frame.resize(written);
        partner.User().StopVoiceRecording();
        return frame;
    }

    stm::OnlineClient self{"voice-self"};
    stm::OnlineClient partner{"voice-partner"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    NetworkManagerPC* network = nullptr;
};

TEST_F(Voice, PushToTalkStartsOnTheFirstStepAndStopsOnTheNextEachEmptyingThePlaybackBuffer) {
    network->SetSession(true, true, 1);
    const std::vector<uint8_t> some(1000, 7);
    // Something has to be in the buffer for the emptying to show. It is filled again before the
    // key is let go, to test the stop as well.
    ASSERT_TRUE(VoiceChat::AppendPlayback(some.data(), 1000));
    g_talk = true;
    network->Update();
    EXPECT_TRUE(VoiceChat::IsRecording());
    EXPECT_TRUE(self.User().IsRecordingVoice());
    EXPECT_TRUE(self.Friends().IsSpeaking());
    EXPECT_EQ(VoiceChat::PlaybackUsed(), 0u);
    ASSERT_TRUE(VoiceChat::AppendPlayback(some.data(), 1000));
    g_talk = false;
    network->Update();
    EXPECT_FALSE(VoiceChat::IsRecording());
    EXPECT_FALSE(self.Friends().IsSpeaking());
    EXPECT_EQ(VoiceChat::PlaybackUsed(), 0u);
}

TEST_F(Voice, WhileRecordingEachFrameStepSendsTheCompressedVoiceAsAnUnreliablePacket) {
    network->SetSession(true, true, 1);
    g_talk = true;
    network->Update();
    // Discards what the starting step sent, so the count below belongs to Capture.
    network->TakeSentPackets();
    qel::AdvanceTestClockMicroseconds(100000);
    VoiceChat::Capture();
    int voicePackets = 0;
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
        const auto* voice = dynamic_cast<const VoiceChatPacket*>(packet.get());
        if (voice == nullptr) continue;
        ++voicePackets;
        EXPECT_GT(voice->Record().count.Get(), 0u);
        EXPECT_LE(voice->Record().count.Get(), VoiceChat::kCaptureBytes);
        EXPECT_FALSE(voice->IsReliable());
    }
    EXPECT_EQ(voicePackets, 1);
}

TEST_F(Voice, ThePartnersFramesFillTheBufferAndOnesThatDoNotFitOrAreBadAreDroppedWhole) {
    const std::vector<uint8_t> frame = PartnerFrame(200);
    ASSERT_FALSE(frame.empty());
    VoiceChat::ReceiveFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    const uint32_t one = VoiceChat::PlaybackUsed();
    // By the numbers it would be 11,025 × 2 × 0.2 = 4410 bytes; the bounds allow for somewhat less
    // or more out of the codec.
    EXPECT_GT(one, 3000u) << "about 200 ms of 16-bit samples at 11,025 Hz";
    EXPECT_LT(one, 4500u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t count;
    };
    std::vector<uint8_t> tooLong(700, 1);
    std::vector<uint8_t> corrupt = frame;
    corrupt[0] = 0xFF;   // the first record runs past the end
    const Case bad[] = {{"a count above 620", tooLong, 700},
                        {"records Opus refuses", corrupt, static_cast<uint32_t>(corrupt.size())}};
    for (const Case& c : bad) {
        VoiceChat::ReceiveFrame(c.bytes.data(), c.count);
        EXPECT_EQ(VoiceChat::PlaybackUsed(), one) << c.what;
    }
    // Nearly full: a frame that would pass 22,050 bytes goes, what was there stays.
    VoiceChat::ClearPlayback();
    // The buffer holds one second, 11,025 × 2 = 22,050 bytes, so 50 are left and a 200 ms frame
    // cannot fit.
    const std::vector<uint8_t> filler(22000, 9);
    ASSERT_TRUE(VoiceChat::AppendPlayback(filler.data(), 22000));
    const std::vector<uint8_t> next = PartnerFrame(200);
    VoiceChat::ReceiveFrame(next.data(), static_cast<uint32_t>(next.size()));
    EXPECT_EQ(VoiceChat::PlaybackUsed(), 22000u);
    std::vector<uint8_t> out(22000);
    VoiceChat::ReadPlayback(out.data(), 22000);
    EXPECT_EQ(out, filler);
}

TEST_F(Voice, TheReaderCopiesWhatIsBufferedShiftsTheRestAndFillsSilence) {
    std::vector<uint8_t> some(5000);
    // Values run from 1 to 251, so a zero in the output can be nothing but silence. 251 does not
    // divide 4096, so data left unshifted would show: byte 4096 holds 81 where byte 0 holds 1.
    for (size_t i = 0; i < some.size(); ++i) some[i] = static_cast<uint8_t>(i % 251 + 1);
    ASSERT_TRUE(VoiceChat::AppendPlayback(some.data(), 1000));
    // Prefilled with a nonzero value, so the zeros found later must have been written by the
    // reader.
    std::vector<uint8_t> out(4096, 0xEE);
    VoiceChat::ReadPlayback(out.data(), 4096);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, some.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](uint8_t b) { return b == 0; })) << "3,096 zeros";
    EXPECT_EQ(VoiceChat::PlaybackUsed(), 0u);
    // More than asked for: the rest moves to the start.
    ASSERT_TRUE(VoiceChat::AppendPlayback(some.data(), 5000));
    VoiceChat::ReadPlayback(out.data(), 4096);
    EXPECT_EQ(VoiceChat::PlaybackUsed(), 904u);
    VoiceChat::ReadPlayback(out.data(), 904);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 904, some.begin() + 4096));
}

TEST_F(Voice, ThePlaybackStreamPlaysPausedUntilASessionAndTakesTheVolumeSetting) {
    using namespace qel::audio;
    Memory_Initialize(nullptr, 0);
    System* mixer = nullptr;
    ASSERT_EQ(System_Create(&mixer), kOk);
    // With manual output the mixer takes sound when `render` is called, so the buffer's level does
    // not change between the checks.
    mixer->setOutput(OutputType::Manual);
    mixer->setSoftwareFormat(44100, SampleFormat::PcmFloat, 2, Resampler::Linear);
    ASSERT_EQ(mixer->init(64, 0), kOk);
    VoiceChat::Init(mixer);
    int32_t playing = 0;
    mixer->getChannelsPlaying(&playing);
    // Init starts the channel and holds it paused; a paused channel still counts as playing.
    EXPECT_EQ(playing, 1);
    EXPECT_TRUE(VoiceChat::PlaybackPaused());
    // 64 of 128 is half volume. It is set before playback starts and must be on the channel
    // afterwards.
    VoiceChat::SetVolumeSetting(64);
    VoiceChat::StartPlayback();
    EXPECT_FALSE(VoiceChat::PlaybackPaused());
    EXPECT_FLOAT_EQ(VoiceChat::ChannelVolume(), 0.5f);
    // The mixer's reads take what the partner sent.
    const std::vector<uint8_t> frame = PartnerFrame(100);
    // Pauses the channel again, so that the frame alone can account for it running afterwards.
    VoiceChat::StopPlayback();
    VoiceChat::ReceiveFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    EXPECT_FALSE(VoiceChat::PlaybackPaused()) << "a frame that decodes unpauses the channel";
    const uint32_t before = VoiceChat::PlaybackUsed();
    ASSERT_GT(before, 0u);
    // 4410 frames at 44,100 Hz are 100 ms, with two floats to a frame for stereo.
    std::vector<float> out(4410 * 2);
    mixer->render(out.data(), 4410);   // 100 ms
    EXPECT_LT(VoiceChat::PlaybackUsed(), before);
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01f) << "the partner's tone is heard";
    // The voice channel plays on this mixer, so it is let go before the mixer is released.
    VoiceChat::Release();
    mixer->release();
}

}  // namespace
