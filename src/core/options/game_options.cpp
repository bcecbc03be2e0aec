/*
 * Keeps a fixed table that pairs each option's value with the routine applying it. The defaults
 * are computed at compile time and copied into the live table, which setting, registration and
 * reset then change. Indices are checked on each access from outside.
 */
#include "core/options/game_options.h"

#include <array>

namespace {

// The shared routine of entries without one of their own; its result means nothing.
int32_t ApplyNothing(float) { return 0; }

struct Entry {
    float value;
    GameOptionApply apply;
};

constexpr std::array<Entry, kGameOptionCount> MakeDefaults() {
    std::array<Entry, kGameOptionCount> t{};
    // Gives every entry a routine before single values are set, so SetGameOption can call it
    // without a null test.
    for (auto& e : t) e = {0.0f, &ApplyNothing};
    for (int i : {1, 2, 3}) t[i].value = 128.0f;
    t[4].value = 0.05f;
    t[5].value = 0.5f;
    t[11].value = -1.0f;
    for (int i : {32, 34, 36, 45, 47, 134, 137, 142, 160}) t[i].value = 1.0f;
    for (int i : {39, 40, 69, 80}) t[i].value = 100.0f;
    for (int i : {42, 43, 139}) t[i].value = -1.0f;
    t[150].value = 10.0f;
    return t;
}

constexpr std::array<Entry, kGameOptionCount> kDefaults = MakeDefaults();
std::array<Entry, kGameOptionCount> s_options = kDefaults;

bool InTable(int32_t index) { return index >= 0 && index < kGameOptionCount; }

}  // namespace

int32_t SetGameOption(int32_t index, float value, bool apply) {
    if (!InTable(index)) return 0;
    Entry& e = s_options[index];
    // If the routine sets this same option itself, the store below overwrites that value.
    const int32_t result = apply ? e.apply(value) : 0;
    e.value = value;
    return result;
}

float GetGameOption(int32_t index) { return InTable(index) ? s_options[index].value : 0.0f; }

int32_t GameOptionToInt(float value) {
    if (!(value == value)) return 0;
    // INT32_MAX has no exact float form, so the test uses 2^31; smaller floats fit the cast.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void RegisterGameOptionRoutines(std::span<const GameOptionRoutine> routines) {
    for (const GameOptionRoutine& r : routines)
        if (InTable(r.index)) s_options[r.index].apply = r.apply ? r.apply : &ApplyNothing;
}

// Owners must register their routines again afterwards.
void ResetGameOptions() { s_options = kDefaults; }
