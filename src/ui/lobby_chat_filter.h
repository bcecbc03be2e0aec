// The lobby chat's word filter: a list of lower-case words whose first
// occurrence in a message is starred before the message is sent. The list is
// data: a data-table item of the general bank's file, written by the data
// tools and read here. Main thread only.
//
// Item layout (sub-type kChatFilterItemSubType, id kChatFilterItemId): the
// words as plain text, one a line, each line ended by a line feed; a word is
// at most kChatFilterMaxWordLength bytes of printable ASCII without spaces;
// an optional trailing zero ends the list. A line that breaks these rules is
// skipped (reported once), so a damaged list never stars what it should not
// or reads past its item.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kChatFilterItemId = 12370;
inline constexpr uint8_t kChatFilterItemSubType = 64;
inline constexpr size_t kChatFilterMaxWordLength = 31;
inline constexpr int32_t kChatFilterMaxWords = 303;
// The longest message a script may send; a longer one is cut first (the
// online service takes no more, and the filter works on a copy of this size).
inline constexpr size_t kLobbyChatMessageLimit = 127;

// The words of an item's bytes, in order (at most kChatFilterMaxWords).
std::vector<std::string> ChatFilter_ParseWords(const uint8_t* bytes, uint32_t size, int32_t* skipped = nullptr);
// The loaded list: the item's words once it is loaded (read again while it
// is not), or those a test installs.
const std::vector<std::string>& ChatFilter_Words();
// Replaces the loaded list (tests); null goes back to the loaded item.
void ChatFilter_SetWords(const std::vector<std::string>* words);
// The message cut at kLobbyChatMessageLimit with, for each word of the list,
// the non-space characters of its first occurrence (case-insensitive) starred.
std::string ChatFilter_Censor(const char* message, const std::vector<std::string>& words);
