// The on-screen subtitle display movies and cinematics share: two lines, the
// bottom one the newest, and how long the bottom line has left. The overlay
// pass draws it and counts it down (DrawSubtitles); SUBTITLE_InstallDisplay
// makes it the overlay's source. Main thread only.
#pragma once
#include <cstdint>

class SubtitleDisplay {
public:
    static constexpr int32_t kLineBytes = 256;  // 255 characters and the NUL
    static SubtitleDisplay& Get();

    // Nothing while the game is paused (pause modes 6 and 10). A bottom line
    // with text moves up first (the top takes its text and value) and the
    // bottom line's time starts again; `text` becomes the bottom line, staying
    // at least `time` thirtieths of a second.
    void Show(const char* text, float time);
    // Both lines empty, their values and the time 0.
    void Clear();

    const char* TopLine() const { return lines[0]; }
    const char* BottomLine() const { return lines[1]; }

    char lines[2][kLineBytes] = {};
    float topValue = 0.0f;
    float bottomValue = 0.0f;
    float bottomTime = 0.0f;
    int32_t lineCount = 0;
};

// Points the overlay pass's subtitle drawing at the display.
void SUBTITLE_InstallDisplay();
