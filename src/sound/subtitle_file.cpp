/*
 * Picks one language's cue text out of a subtitle text and plays it against the movie clock.
 * SubtitleFile_Load copies the text between the quotes into the record; SubtitleFile_ShowDue,
 * called again as time advances, walks the cursor through that copy and hands over the lines that
 * are due. The cursor only moves forward, so a line once shown does not come back without a new
 * load. A cue's time is read before its text, and nextTime keeps it between calls while the text
 * waits.
 */
#include "sound/subtitle_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char* const kSubtitleLanguageKeys[kSubtitleLanguageCount] = {
    "lang_english", "lang_french",  "lang_german",    "lang_italian", "lang_spanish", "lang_japanese", "lang_portugese",
    "lang_polish",  "lang_ukenglish", "lang_russian", "lang_czech",   "lang_dutch",   "lang_hungarian"};

namespace {

// Long enough for any time a person writes; a longer one is not a time.
constexpr size_t kTimeCharacters = 31;

bool StartsWithKey(const char* line, size_t length, const char* key) {
    const size_t keyLength = std::strlen(key);
    if (length < keyLength) return false;
    for (size_t i = 0; i < keyLength; ++i) {
        // The casts matter: tolower on a negative char, as bytes above 127 can be, is undefined.
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

bool IsCueStart(const SubtitleFile& f, size_t at) {
    return at + 1 < f.end && f.data[at] == '\\' && f.data[at + 1] == '(';
}

// Reads the "\(" time ")" at the cursor into nextTime; false when it is not one.
bool ReadCueTime(SubtitleFile& f) {
    // IsCueStart has seen both opening characters, so cursor + 2 is at most end.
    const size_t from = f.cursor + 2;
    size_t close = from;
    while (close < f.end && f.data[close] != ')') ++close;
    // On each failure the cursor and nextTime stay as they were.
    if (close >= f.end || close == from || close - from > kTimeCharacters) return false;
    char text[kTimeCharacters + 1] = {};
    std::memcpy(text, f.data.data() + from, close - from);
    char* stop = nullptr;
    // strtof skips leading blanks and the loop below trailing ones, so " 12.5 " reads as 12.5
    // while "12x" is refused. It also accepts words such as "inf" and "nan", which is why the
    // result must be finite.
    const float seconds = std::strtof(text, &stop);
    while (stop != nullptr && std::isspace(static_cast<unsigned char>(*stop))) ++stop;
    if (stop == text || stop == nullptr || *stop != '\0' || !std::isfinite(seconds)) return false;
    f.nextTime = seconds;
    f.cursor = close + 1;
    return true;
}

void EndCues(SubtitleFile& f) { f.cursor = f.end; }

}  // namespace

bool SubtitleFile_Load(SubtitleFile& file, const char* bytes, size_t size, int32_t language) {
    file = SubtitleFile{};
    if (bytes == nullptr || language < 0 || language >= kSubtitleLanguageCount) return false;
    const char* key = kSubtitleLanguageKeys[language];
    size_t at = 0;
    while (at < size) {
        size_t lineEnd = at;
        while (lineEnd < size && bytes[lineEnd] != '\n') ++lineEnd;
        // The first matching line decides: if it is unfinished, later lines are not tried.
        if (StartsWithKey(bytes + at, lineEnd - at, key)) {
            const void* first = std::memchr(bytes + at, '"', lineEnd - at);
            if (first == nullptr) return false;
            const size_t open = static_cast<size_t>(static_cast<const char*>(first) - bytes);
            // Searching back from the line's end keeps quotes inside the text and leaves out a
            // trailing carriage return.
            size_t close = lineEnd;
            while (close > open + 1 && bytes[close - 1] != '"') --close;
            // No quote after the first: the line is unfinished and gives no cues.
            if (close <= open + 1) return false;
            const size_t textStart = open + 1, textEnd = close - 1;
            if (textEnd <= textStart) return false;
            file.data.assign(bytes + textStart, bytes + textEnd);
            file.cursor = 0;
            file.end = file.data.size();
            file.nextTime = 0.0f;
            return true;
        }
        at = lineEnd + 1;
    }
    return false;
}

void SubtitleFile_ShowDue(SubtitleFile& f, float seconds, SubtitleLineSink show, void* context) {
    if (f.end > f.data.size()) f.end = f.data.size();
    while (f.HasCues()) {
        // A "\(" at the cursor means an unread time. With "\(1.5)Hi\(3)Bye" and seconds 2, the
        // first pass shows Hi, the second reads 3 and returns; a later call finds the cursor on
        // Bye and compares the kept 3.
        if (IsCueStart(f, f.cursor) && !ReadCueTime(f)) return EndCues(f);
        if (f.nextTime > seconds) return;
        char line[kSubtitleLineCharacters + 1] = {};
        size_t length = 0;
        auto emit = [&] {
            line[length] = '\0';
            if (show != nullptr) show(line, kSubtitleCueDisplayTime, context);
            length = 0;
        };
        auto add = [&](char c) {
            if (length < kSubtitleLineCharacters) line[length++] = c;
        };
        while (f.cursor < f.end && !IsCueStart(f, f.cursor)) {
            const char c = f.data[f.cursor++];
            if (c != '\\') {
                add(c);
                continue;
            }
            if (f.cursor >= f.end) break;  // a lone backslash at the end stands for nothing
            // Taking the backslash and its follower together makes "\\(" the plain text "\(" and
            // not a cue.
            const char escaped = f.data[f.cursor++];
            if (escaped == 'n') {
                // A break with no text before it still shows an empty line.
                emit();
            } else {
                add(escaped);
            }
        }
        if (length > 0) emit();
    }
}
