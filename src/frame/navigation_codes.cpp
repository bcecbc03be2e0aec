/*
 * Turns pressed actions and two axes into a file-wide list of codes; a read adds at most one from
 * each of four groups, so it can fill the list but not overrun it.
 */
#include "frame/navigation_codes.h"

namespace {
int32_t s_codes[kMaxNavigationCodes] = {};
int32_t s_count = 0;
}  // namespace

void MENU_PushNavigationCode(int32_t code) {
    if (s_count < kMaxNavigationCodes) s_codes[s_count++] = code;
}

void MENU_ReadNavigationCodesFrom(const NavigationInput& in) {
    s_count = 0;
    const auto& p = in.pressed;
    if (p[14] || p[13]) {
        MENU_PushNavigationCode(1);
    } else if (p[11] || p[12]) {
        MENU_PushNavigationCode(2);
    } else if (p[9]) {
        MENU_PushNavigationCode(3);
    }
    // The first test wins: action 6 with axis 1 at 0.9 gives 4, not 6. Exactly 0.5 counts as
    // centred.
    if (p[6] || in.axis[1] < -0.5f) {
        MENU_PushNavigationCode(4);
    } else if (p[5] || in.axis[1] > 0.5f) {
        MENU_PushNavigationCode(6);
    }
    if (p[7] || in.axis[0] < -0.5f) {
        MENU_PushNavigationCode(5);
    } else if (p[8] || in.axis[0] > 0.5f) {
        MENU_PushNavigationCode(7);
    }
    if (p[19]) {
        MENU_PushNavigationCode(10);
    } else if (p[20]) {
        MENU_PushNavigationCode(11);
    }
}

void MENU_ReadNavigationCodes() { s_count = 0; }
void MENU_ClearNavigationCodes() { s_count = 0; }
void MENU_UpdateNavigationInput() { MENU_ReadNavigationCodes(); }
int32_t MENU_GetNavigationCodeCount() { return s_count; }
// Clearing resets only the count, so entries at or past it are stale.
const int32_t* MENU_GetNavigationCodes() { return s_codes; }
