// The display-mode list of the in-game video options: resolution groups (one
// width and height each) with their display modes, the current group and
// entry, and the aspect choice. The video options fill it from the device's
// mode table; the stepping below walks it. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct DisplayModeEntry {
    uint32_t modeId;
    uint8_t refreshKey;
};

struct DisplayModeGroup {
    uint16_t width;
    uint16_t height;
    std::vector<DisplayModeEntry> entries;
};

struct VideoOptionsModeList {
    std::vector<DisplayModeGroup> groups;  // ascending by width
    int32_t currentGroup = 0;
    int32_t currentEntry = 0;
    int32_t aspectChoice = 0;  // 1 16:9, 2 16:10, anything else 4:3

    // The aspect (x 10,000) the choice asks for.
    float TargetAspect() const;
    // The group of `width` whose aspect (x 10,000) is nearest `targetAspect`,
    // the first on a tie; -1 when no group has that width.
    int32_t FindGroup(int32_t width, float targetAspect) const;
};

VideoOptionsModeList& GetVideoOptionsModeList();

// Steps to the next smaller resolution (wrapping round to the largest) that
// best matches the aspect choice, keeping the refresh rate when the new group
// has it (else its first entry). Returns the new entry index; an empty list
// changes nothing and returns the current one.
int32_t SelectPreviousDisplayMode(VideoOptionsModeList& list);
// Steps to the following group of the same width, or back to the first group of
// that width. Returns the new entry index as above.
int32_t SelectNextDisplayMode(VideoOptionsModeList& list);
inline int32_t SelectPreviousDisplayMode() { return SelectPreviousDisplayMode(GetVideoOptionsModeList()); }
inline int32_t SelectNextDisplayMode() { return SelectNextDisplayMode(GetVideoOptionsModeList()); }
