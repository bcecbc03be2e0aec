// Feeds arbitrary bytes as the lobby chat's word list (its data item's
// bytes, in a buffer of exactly their size), then censors a message with the
// words taken. Every word must be a bounded run of printable characters, the
// list no longer than its limit, and the censored text no longer than the
// chat's limit: never an overread past the item.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ui/lobby_chat_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::vector<std::string> words = ChatFilter_ParseWords(copy.get(), static_cast<uint32_t>(size));
    if (words.size() > static_cast<size_t>(kChatFilterMaxWords)) __builtin_trap();
    for (const std::string& word : words) {
        if (word.empty() || word.size() > kChatFilterMaxWordLength) __builtin_trap();
        for (const char c : word)
            if (c <= 0x20 || c >= 0x7F) __builtin_trap();
    }
    // The input itself as the message too (zero-ended).
    std::string message(reinterpret_cast<const char*>(data), size);
    const std::string censored = ChatFilter_Censor(message.c_str(), words);
    if (censored.size() > kLobbyChatMessageLimit) __builtin_trap();
    return 0;
}
