/*
 * Matches the two stored names against the text of each listed controller, hands the matching pads
 * to the players' devices and remembers which list entry each player got. The "Disabled" names are
 * handled first, then one walk over the controller list compares texts exactly, so the stored name
 * must equal what the formatter produces. The remembered numbers and the done flag are file state
 * that a new run or a reset clears.
 */
#include "input/pad_assignment.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug/debug_channels.h"

namespace {

// List index + 1 per player, so 0 can mean no match; the controller at index 2 is kept as 3.
int32_t s_assigned[2] = {};
bool s_padsAssigned = false;

// A stored name as a bounded string: never read past 128 bytes.
std::string StoredName(const char* name) {
    if (!name) return std::string();
    const void* end = std::memchr(name, 0, kStoredPadNameSize);
    // Without a terminator in range the whole 128 bytes are the name.
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - name) : kStoredPadNameSize;
    return std::string(name, length);
}

}  // namespace

// The configuration screens store names made with exactly this format; the '0'
// flag beside a precision is redundant but kept so the two stay identical.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
void FormatControllerGuid(const InputGuid& g, char* out, size_t size) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%0.8x-%0.4x-%0.4x-%0.2x%0.2x-%x%x%x%x%x%x", g.data1, g.data2, g.data3, g.data4[0],
                  g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}
#pragma GCC diagnostic pop

void AssignGamepadsFromSettings(const char* firstName, const char* secondName) {
    s_assigned[0] = s_assigned[1] = 0;
    const std::string first = StoredName(firstName), second = StoredName(secondName);
    InputDevice* player1 = InputGetPlayerDevice(false);
    InputDevice* player2 = InputGetPlayerDevice(true);
    InputDevice* devices[2] = {player1, player2};
    const std::string* names[2] = {&first, &second};
    for (int32_t p = 0; p < 2; ++p) {
        // A player without a device is skipped here; the controller walk below checks for one
        // again.
        if (strcasecmp(names[p]->c_str(), "Disabled") != 0 || !devices[p]) continue;
        devices[p]->AssignPad(false, nullptr);
        QEL_DPRINTF(g_dcRoot, "Player %d pad disabled by the settings\n", p + 1);
    }
    for (int32_t i = 0; i < INPUT_GetControllerCount(); ++i) {
        const InputGuid* guid = INPUT_GetControllerGuid(i);
        char text[64];
        FormatControllerGuid(*guid, text, sizeof text);
        // The same controller never goes to both players: the first wins.
        const PadId id = PadIdFromGuid(*guid);
        if (first == text) {
            if (player1) player1->AssignPad(true, &id);
            // Recorded even when the player has no device, so the number tells what matched, not
            // what a device took.
            s_assigned[0] = i + 1;
            QEL_DPRINTF(g_dcRoot, "Player 1 pad: controller %d (%s)\n", i + 1, text);
        } else if (second == text) {
            if (player2) player2->AssignPad(true, &id);
            s_assigned[1] = i + 1;
            QEL_DPRINTF(g_dcRoot, "Player 2 pad: controller %d (%s)\n", i + 1, text);
        }
    }
    // Set even when nothing matched: it says the settings were applied, not that a pad was found.
    s_padsAssigned = true;
}

int32_t GetAssignedControllerNumber(int32_t player) {
    return player == 0 || player == 1 ? s_assigned[player] : 0;
}

bool ArePadsAssigned() { return s_padsAssigned; }

void ResetPadAssignment() {
    s_assigned[0] = s_assigned[1] = 0;
    s_padsAssigned = false;
}
