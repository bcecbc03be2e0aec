/*
 * Keeps the two newest subtitle lines in one shared object, which Show and Clear change and the
 * overlay pass reads through the pointers it is given.
 */
#include "sound/subtitle_display.h"

#include <cstdio>
#include <cstring>

#include "core/tracker/game_tracker.h"
#include "render/layer/overlay_pass.h"

SubtitleDisplay& SubtitleDisplay::Get() {
    static SubtitleDisplay display;
    return display;
}

void SubtitleDisplay::Show(const char* text, float time) {
    if (gGT.gameMode == kGameModePausedMenu || gGT.gameMode == kGameModeTimeStopped) return;
    if (lines[1][0] != '\0') {
        std::memcpy(lines[0], lines[1], kLineBytes);
        topValue = bottomValue;
        // Zeroed so that the comparison below gives the new line its own time, not the remainder
        // of the line that moved up.
        bottomTime = 0.0f;
    }
    std::snprintf(lines[1], kLineBytes, "%s", text != nullptr ? text : "");
    bottomValue = time;
    if (time > bottomTime) bottomTime = time;
    if (lineCount < 2) ++lineCount;
}

void SubtitleDisplay::Clear() {
    lines[0][0] = lines[1][0] = '\0';
    topValue = bottomValue = bottomTime = 0.0f;
    lineCount = 0;
}

void SUBTITLE_InstallDisplay() {
    RENDER_SetSubtitleSource([] {
        SubtitleDisplay& d = SubtitleDisplay::Get();
        // Hands out pointers into the static display, so later changes show without installing it
        // again.
        return SubtitleLines{d.lines, &d.bottomTime, &d.lineCount};
    });
}
