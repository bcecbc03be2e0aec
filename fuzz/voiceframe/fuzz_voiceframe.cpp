// The voice decompression on arbitrary bytes (a partner's voice frame): it
// either refuses them with nothing written or writes no more than it was
// given room for, in whole 16-bit samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/online/online_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static stm::OnlineClient client("fuzzuser");
    const uint32_t capacity = size > 0 ? (data[0] % 2 == 0 ? 22050u : 512u) : 22050u;
    std::vector<uint8_t> out(capacity + 16, 0xA5);
    uint32_t written = 0;
    const stm::VoiceResult result =
        client.User().DecompressVoice(data, static_cast<uint32_t>(size), out.data(), capacity, &written);
    if (result != stm::VoiceResult::kOK && written != 0) std::abort();
    if (written > capacity || written % 2 != 0) std::abort();
    for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    return 0;
}
