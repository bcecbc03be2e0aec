// Seeds of the voice decompression: frames the stand-in itself records and
// compresses (a headless machine's tone), and the record format's edges.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/online/online_client.h"
#include "platform/os/clock.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(voiceframe) {
    setenv("VEMRA_HEADLESS", "1", 1);
    qel::SetTestClockMicroseconds(1000000);
    stm::OnlineClient client("seeduser");
    client.User().StartVoiceRecording();
    for (int i = 0; i < 3; ++i) {
        qel::AdvanceTestClockMicroseconds(100000 * (i + 1));
        uint8_t frame[620];
        uint32_t written = 0;
        if (client.User().GetVoice(frame, sizeof frame, &written) == stm::VoiceResult::kOK)
            seeds.Input("tone" + std::to_string(i), std::string(reinterpret_cast<char*>(frame), written));
    }
    qel::ClearTestClock();
    seeds.Input("one-byte-record", std::string("\x01\x08", 2));
    seeds.Input("past-the-end", std::string("\x10\x01", 2));
}
