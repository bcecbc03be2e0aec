/*
 * Turns a loaded data item into a list of lower-case words and stars those words out in chat
 * messages. ChatFilter_Words parses the item on first use and keeps the result, unless a caller
 * has put its own list in front. ChatFilter_Censor works on whichever list it is given and expects
 * its words in lower case, as the parser leaves them.
 */
#include "ui/lobby_chat_filter.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"

namespace {

// Empty means not parsed yet; a parsed list without words still counts as loaded.
std::optional<std::vector<std::string>> s_loaded;
const std::vector<std::string>* s_override = nullptr;

bool IsWordByte(unsigned char c) { return c > 0x20 && c < 0x7F; }

}  // namespace

std::vector<std::string> ChatFilter_ParseWords(const uint8_t* bytes, uint32_t size, int32_t* skipped) {
    std::vector<std::string> words;
    int32_t bad = 0;
    uint32_t at = 0;
    while (bytes != nullptr && at < size && bytes[at] != 0) {
        uint32_t end = at;
        while (end < size && bytes[end] != '\n' && bytes[end] != 0) ++end;
        std::string word(reinterpret_cast<const char*>(bytes) + at, end - at);
        // Lines may end in CR LF; the CR would otherwise fail the word test.
        if (!word.empty() && word.back() == '\r') word.pop_back();
        bool good = !word.empty() && word.size() <= kChatFilterMaxWordLength;
        for (char& c : word) {
            if (!IsWordByte(static_cast<unsigned char>(c))) good = false;
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (good && static_cast<int32_t>(words.size()) < kChatFilterMaxWords)
            words.push_back(std::move(word));
        else if (end > at)
            ++bad;
        // Steps over a newline but stays on a zero byte, which then ends the loop.
        at = end < size && bytes[end] == '\n' ? end + 1 : end;
    }
    if (skipped != nullptr) *skipped = bad;
    return words;
}

const std::vector<std::string>& ChatFilter_Words() {
    if (s_override != nullptr) return *s_override;
    if (!s_loaded) {
        const void* data = DTP_GetLoadedData(kChatFilterItemId);
        // This empty list is not stored in s_loaded, so a later call tries again once the item is
        // loaded.
        if (data == nullptr) {
            static const std::vector<std::string> s_none;
            return s_none;
        }
        int32_t skipped = 0;
        s_loaded = ChatFilter_ParseWords(static_cast<const uint8_t*>(data), DTP_GetLoadedDataSize(kChatFilterItemId),
                                         &skipped);
        if (skipped != 0)
            QEL_DPRINTF(g_dcOnlineMP, "chat filter: %d lines of item %u are no word, skipped\n", skipped,
                        kChatFilterItemId);
    }
    return *s_loaded;
}

void ChatFilter_SetWords(const std::vector<std::string>* words) {
    // Only the pointer is kept, so the list must outlive its use here. Null goes back to the data
    // item, which is parsed afresh.
    s_override = words;
    s_loaded.reset();
}

std::string ChatFilter_Censor(const char* message, const std::vector<std::string>& words) {
    std::string text(message != nullptr ? message : "", message != nullptr ? strnlen(message, kLobbyChatMessageLimit) : 0);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& word : words) {
        if (word.empty()) continue;
        // The search copy is never starred, so overlapping words still match: "abcd" with "abc"
        // and "bcd" becomes "****".
        const size_t at = lower.find(word);
        if (at == std::string::npos) continue;
        for (size_t i = at; i < at + word.size(); ++i)
            if (text[i] != ' ') text[i] = '*';
    }
    return text;
}
