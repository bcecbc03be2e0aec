// The online stand-in's voice: recording, compression and decompression of
// the tone a headless machine records, and the partner's bad bytes refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/online/online_client.h"
#include "platform/os/clock.h"

namespace {

using stm::VoiceResult;

// A headless machine records the tone, timed by a clock the test drives.
struct HeadlessVoice : ::testing::Test {
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        qel::SetTestClockMicroseconds(1000000);
    }
    void TearDown() override { qel::ClearTestClock(); }
    stm::OnlineClient client{"voiceuser"};
    stm::ISteamUser& user = client.User();
};

// The strongest frequency of the samples among 100-600 Hz, by correlation.
int DominantHz(const std::vector<int16_t>& samples) {
    int best = 0;
    double bestPower = 0.0;
    for (int hz = 100; hz <= 600; hz += 25) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double a = 2.0 * 3.14159265358979 * hz * static_cast<double>(i) / stm::kVoiceRate;
            re += samples[i] * std::cos(a);
            im += samples[i] * std::sin(a);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = hz;
        }
    }
    return best;
}

TEST_F(HeadlessVoice, TheRecordedToneTravelsCompressedAndComesBackAsA300HzToneAt11025Hz) {
    uint32_t bytes = 0;
    EXPECT_EQ(user.GetAvailableVoice(&bytes), VoiceResult::kNotRecording);
    user.StartVoiceRecording();
    EXPECT_EQ(user.GetAvailableVoice(&bytes), VoiceResult::kNoData) << "nothing recorded in no time";
    std::vector<int16_t> heard;
    for (int step = 0; step < 30; ++step) {
        qel::AdvanceTestClockMicroseconds(33333);
        uint8_t frame[620];
        uint32_t written = 0;
        const VoiceResult got = user.GetVoice(frame, sizeof frame, &written);
        if (got != VoiceResult::kOK) continue;
        ASSERT_GT(written, 0u);
        ASSERT_LE(written, 620u);
        std::vector<uint8_t> decoded(22050);
        uint32_t out = 0;
        ASSERT_EQ(user.DecompressVoice(frame, written, decoded.data(), 22050, &out), VoiceResult::kOK);
        const auto* samples = reinterpret_cast<const int16_t*>(decoded.data());
        heard.insert(heard.end(), samples, samples + out / 2);
    }
    // About a second recorded; the codec and the conversions delay a little of it.
    EXPECT_GT(heard.size(), 9000u);
    EXPECT_LE(heard.size(), 11025u);
    const std::vector<int16_t> settled(heard.begin() + 2000, heard.end());
    EXPECT_EQ(DominantHz(settled), stm::kVoiceToneHz);
    int16_t peak = 0;
    for (int16_t v : settled) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    EXPECT_GT(peak, 5000) << "a tone, not silence";

    user.StopVoiceRecording();
    uint8_t frame[620];
    uint32_t written = 0;
    EXPECT_EQ(user.GetVoice(frame, sizeof frame, &written), VoiceResult::kNotRecording);
}

TEST_F(HeadlessVoice, GetVoiceHandsOutWholeRecordsOnly) {
    user.StartVoiceRecording();
    qel::AdvanceTestClockMicroseconds(200000);
    uint32_t available = 0;
    ASSERT_EQ(user.GetAvailableVoice(&available), VoiceResult::kOK);
    uint8_t frame[620];
    uint32_t written = 0;
    EXPECT_EQ(user.GetVoice(frame, 1, &written), VoiceResult::kBufferTooSmall);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(user.GetVoice(frame, sizeof frame, &written), VoiceResult::kOK);
    EXPECT_EQ(written, available) << "200 ms fits one call";
    // Records: a length byte, then that many bytes.
    size_t at = 0, records = 0;
    while (at < written) {
        ASSERT_GT(frame[at], 0);
        at += 1u + frame[at];
        ++records;
    }
    EXPECT_EQ(at, written);
    EXPECT_GE(records, 8u);
}

TEST_F(HeadlessVoice, ThePartnersBadBytesAreRefusedAndTheDecodedSizeIsBounded) {
    user.StartVoiceRecording();
    qel::AdvanceTestClockMicroseconds(500000);
    uint8_t frame[620];
    uint32_t written = 0;
    ASSERT_EQ(user.GetVoice(frame, sizeof frame, &written), VoiceResult::kOK);
    std::vector<uint8_t> out(22050, 0xAB);
    uint32_t made = 7;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t capacity;
        VoiceResult expected;
    };
    std::vector<uint8_t> cut(frame, frame + written - 1);
    std::vector<uint8_t> zeroLength = {0, 1, 2};
    std::vector<uint8_t> whole(frame, frame + written);
    const Case cases[] = {
        {"a record that runs past the end", cut, 22050, VoiceResult::kDataCorrupted},
        {"a record of length 0", zeroLength, 22050, VoiceResult::kDataCorrupted},
        {"nothing at all", {}, 22050, VoiceResult::kDataCorrupted},
        {"output past the capacity", whole, 100, VoiceResult::kBufferTooSmall},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user.DecompressVoice(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), out.data(), c.capacity,
                                       &made),
                  c.expected)
            << c.what;
        EXPECT_EQ(made, 0u) << c.what;
        EXPECT_EQ(out[0], 0xAB) << c.what << ": nothing written";
    }
}

}  // namespace
