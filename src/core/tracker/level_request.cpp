/*
 * Writes a level request into the tracker as a lower-case name plus a mode.
 */
#include "core/tracker/level_request.h"

#include <cstring>

#include "core/tracker/game_tracker.h"

void RequestLevelByName(const char* name, GameTracker& tracker, uint8_t mode) {
    if (tracker.levelRequestLock) return;
    constexpr size_t kCapacity = sizeof tracker.levelName;
    size_t length = name ? strnlen(name, kCapacity - 1) : 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        tracker.levelName[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Clears the whole tail, so nothing of a longer earlier name remains; length is at most 127,
    // which leaves room for the terminator.
    std::memset(tracker.levelName + length, 0, kCapacity - length);
    tracker.levelRequestMode = mode;
}
