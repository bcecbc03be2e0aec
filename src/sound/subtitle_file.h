// The subtitle file of a movie (".sch", text): one line per language, each
// starting with its language key, its cue text between the line's first and
// last double quote. Cue text: cues of "\(" seconds ")" and their text, where
// "\n" breaks the line and a backslash before any other character stands for
// that character. The file's bytes are outside data: every read stays inside
// them, and text that cannot be a cue ends the cues there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kSubtitleLanguageCount = 13;
// Keys by language number; compared without regard to case.
extern const char* const kSubtitleLanguageKeys[kSubtitleLanguageCount];
// Lines are cut to this many characters.
inline constexpr size_t kSubtitleLineCharacters = 254;
// How long each shown line stays (thirtieths of a second).
inline constexpr float kSubtitleCueDisplayTime = 90.0f;

struct SubtitleFile {
    std::vector<char> data;  // the file's bytes
    size_t cursor = 0;       // the next cue (or its text) in data
    size_t end = 0;          // the end of the cue text
    float nextTime = 0.0f;   // seconds at which the text at the cursor is due
    bool HasCues() const { return cursor < end; }
};

// Takes the file's bytes and selects the cue text of `language` (0-12). False
// (and an empty record) when no line starts with its key, the line has no
// closing quote or its text is empty: the movie then has no subtitles.
bool SubtitleFile_Load(SubtitleFile& file, const char* bytes, size_t size, int32_t language);

// Hands every line due by `seconds` (the movie time) to `show` with the
// display time 90, in order. A "\(" without its ")", or a time that is not a
// number, ends the cues.
using SubtitleLineSink = void (*)(const char* line, float time, void* context);
void SubtitleFile_ShowDue(SubtitleFile& file, float seconds, SubtitleLineSink show, void* context);
