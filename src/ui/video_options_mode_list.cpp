/*
 * Steps the selected display mode through resolution groups held in one process-wide list. A step
 * notes the refresh key of the current entry, chooses a group, and looks the key up again there.
 * Stepping back changes the width, while stepping forward stays within it, and both count on the
 * groups being sorted by width. An empty list ends either step before a group is read.
 */
#include "ui/video_options_mode_list.h"

#include <cmath>

#include "core/options/game_options.h"

namespace {

VideoOptionsModeList s_list;

// The game option holding the display refresh rate.
constexpr int32_t kRefreshRateOption = 31;
// Refresh keys are unsigned bytes, so -1 matches none and the lookup falls back to entry 0.
constexpr int32_t kNoKey = -1;

int32_t GroupCount(const VideoOptionsModeList& list) { return static_cast<int32_t>(list.groups.size()); }

// The current group, or group 0 when the index has gone stale.
int32_t CurrentGroup(const VideoOptionsModeList& list) {
    return list.currentGroup >= 0 && list.currentGroup < GroupCount(list) ? list.currentGroup : 0;
}

// `group` must be a valid index; a stale entry index gives kNoKey.
int32_t CurrentRefreshKey(const VideoOptionsModeList& list, int32_t group) {
    const auto& entries = list.groups[group].entries;
    if (list.currentEntry < 0 || list.currentEntry >= static_cast<int32_t>(entries.size())) return kNoKey;
    return entries[list.currentEntry].refreshKey;
}

int32_t EntryWithKey(const DisplayModeGroup& group, int32_t key) {
    for (size_t i = 0; i < group.entries.size(); ++i)
        if (group.entries[i].refreshKey == key) return static_cast<int32_t>(i);
    // Also the answer for a group without entries, so the result need not name an existing entry.
    return 0;
}

int32_t SelectGroup(VideoOptionsModeList& list, int32_t group, int32_t key) {
    list.currentGroup = group;
    static_cast<void>(GetGameOption(kRefreshRateOption));
    list.currentEntry = EntryWithKey(list.groups[group], key);
    return list.currentEntry;
}

}  // namespace

VideoOptionsModeList& GetVideoOptionsModeList() { return s_list; }

float VideoOptionsModeList::TargetAspect() const {
    if (aspectChoice == 1) return 17777.78f;
    if (aspectChoice == 2) return 16000.0f;
    return 13333.33f;
}

int32_t VideoOptionsModeList::FindGroup(int32_t width, float targetAspect) const {
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < static_cast<int32_t>(groups.size()); ++i) {
        const DisplayModeGroup& g = groups[i];
        if (g.width != width) continue;
        // 1920x1080 gives 17777.78 and 1920x1200 gives 16000, so a 16:10 choice picks the second
        // at distance 0. A zero height counts as aspect 0 instead of dividing by it.
        const float aspect = g.height != 0 ? static_cast<float>(g.width) * 10000.0f / static_cast<float>(g.height) : 0.0f;
        const float distance = std::fabs(aspect - targetAspect);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t SelectPreviousDisplayMode(VideoOptionsModeList& list) {
    if (list.groups.empty()) return list.currentEntry;
    const int32_t current = CurrentGroup(list);
    const int32_t width = list.groups[current].width;
    const int32_t key = CurrentRefreshKey(list, current);
    int32_t target = list.groups.back().width;  // none smaller: wrap round to the largest
    // Walking down from the end meets the nearest smaller width first: from 1920 in 1280, 1600,
    // 1920 the target is 1600.
    for (int32_t i = GroupCount(list) - 1; i >= 0; --i) {
        if (list.groups[i].width < width) {
            target = list.groups[i].width;
            break;
        }
    }
    const int32_t group = list.FindGroup(target, list.TargetAspect());
    return SelectGroup(list, group >= 0 ? group : current, key);
}

int32_t SelectNextDisplayMode(VideoOptionsModeList& list) {
    if (list.groups.empty()) return list.currentEntry;
    const int32_t current = CurrentGroup(list);
    const int32_t width = list.groups[current].width;
    const int32_t key = CurrentRefreshKey(list, current);
    if (current + 1 < GroupCount(list) && list.groups[current + 1].width == width)
        return SelectGroup(list, current + 1, key);
    // Reached at the last group of this width. With widths 1280, 1920, 1920 and index 2 current,
    // the walk stops at index 0 and `first` becomes 1; if no width is smaller, it stays 0.
    int32_t first = 0;
    for (int32_t i = current - 1; i >= 0; --i) {
        if (list.groups[i].width < width) {
            first = i + 1;
            break;
        }
    }
    return SelectGroup(list, first, key);
}
