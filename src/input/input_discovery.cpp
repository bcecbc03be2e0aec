/*
 * Finds the attached devices, shares them between the players and names their controls. A
 * discovery saves the remapping, drops the old pads, asks XInput and then DirectInput, and finally
 * reloads the remapping and rebuilds the menu choices. Both searches add pads to gPadTable,
 * whether or not a player took them, and the choices are indexes into that table. Player devices
 * come from InputGetPlayerDevice and may be null.
 */
#include "input/input_discovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug/trace.h"
#include "core/fatal/fatal_error.h"
#include "input/input_devices.h"
#include "input/pad_devices.h"
#include "input/pad_state.h"
#include "platform/input/direct_input.h"

std::vector<PadTableEntry> gPadTable;
qel::DirectInput* gDirectInput = nullptr;
bool gXInputAvailable = false;

namespace {

std::string s_padLabel;
const char* (*s_localText)(int32_t id) = nullptr;

PadId PadIdFromDi(const qel::DiGuid& g) {
    PadId id;
    std::memcpy(id.bytes, g.bytes, 16);
    return id;
}

// Reads the user index from the first four bytes, lowest first: 2, 0, 0, 0 is user 2, shown as
// "<label> - 3". Text beyond 255 bytes is cut.
std::string XInputEntryName(const PadId& id) {
    uint32_t user = 0;
    for (int i = 0; i < 4; ++i) user |= static_cast<uint32_t>(id.bytes[i]) << (8 * i);
    char text[256];
    std::snprintf(text, sizeof text, "%s - %u", s_padLabel.c_str(), user + 1);
    return text;
}

void AddToTable(const char* name, const PadId& id) {
    gPadTable.push_back(PadTableEntry{std::make_unique<qel::Utf8String>(name), id});
}

PCCommonGamepadDevice* Player(bool second) { return InputGetPlayerDevice(second); }

bool SameId(const PadId* preferred, const PadId& id) { return preferred != nullptr && *preferred == id; }

}  // namespace

void INPUT_SetLocalTextSource(const char* (*text)(int32_t id)) { s_localText = text; }

void INPUT_LoadXInput() { gXInputAvailable = qel::XInputLoadLibrary(); }

void INPUT_DiscoverDevices() {
    // Saved before anything changes, because the load further down resets the mappings and would
    // lose unsaved ones.
    InputSaveRemapSettings();
    for (bool second : {false, true})
        if (PCCommonGamepadDevice* d = Player(second)) d->DropPad();
    gPadTable.clear();
    if (gDirectInput == nullptr) FatalError("No DirectInput available!\n");
    // XInput goes first, so its pads head the table and have first claim on the players.
    INPUT_DiscoverXInputPads();
    if (gDirectInput->EnumDevices(0, [](const qel::DiDeviceInstance& d) { return INPUT_OnDirectInputDevice(d); }) !=
        qel::kDiOk)
        FatalError("Unable to enumerate input devices!\n");
    for (bool second : {false, true}) {
        PCCommonGamepadDevice* d = Player(second);
        // A player left without a pad loses the preference too, so an unplugged pad no longer
        // blocks the automatic choice next time.
        if (d != nullptr && d->Pad() == nullptr) d->SetPreferredPad(nullptr);
    }
    // Also names the controls afresh for the pads found.
    InputLoadRemapSettings();
    // Waits until both preferences are settled, since each list depends on the other player's.
    for (bool second : {false, true}) INPUT_RebuildPadChoices(Player(second));
}

// A player takes the pad they prefer. Without a preference, player 1 takes only the first
// connected pad and player 2 only the second, and neither takes the other's preferred one. With no
// preferences and pads at users 0 and 2, player 1 gets user 0 and player 2 gets user 2. A pad
// taken without a preference becomes the preferred one.
void INPUT_DiscoverXInputPads() {
    if (!gXInputAvailable) return;
    PCCommonGamepadDevice* p1 = Player(false);
    PCCommonGamepadDevice* p2 = Player(true);
    int32_t found = 0;
    for (uint32_t user = 0; user < 4; ++user) {
        // The pause check reads a pad's activity: it follows what was found.
        const bool connected = qel::XInputUserConnected(user);
        INPUT_SetPadActive(static_cast<int32_t>(user), connected);
        if (!connected) continue;
        const PadId id = XInputPadId(user);
        // Read again for each user, because the previous pass may have set a preference.
        const PadId* pref1 = p1 != nullptr ? p1->GetAssignedPadId() : nullptr;
        const PadId* pref2 = p2 != nullptr ? p2->GetAssignedPadId() : nullptr;
        if (p1 != nullptr && p1->Pad() == nullptr && p1->WantsPad() &&
            (SameId(pref1, id) || (pref1 == nullptr && found == 0 && !SameId(pref2, id)))) {
            p1->SetPad(std::make_unique<PCXInputDevice>(user));
            if (pref1 == nullptr) p1->SetPreferredPad(&id);
        } else if (p2 != nullptr && p2->Pad() == nullptr && p2->WantsPad() &&
                   (SameId(pref2, id) || (pref2 == nullptr && found == 1 && !SameId(pref1, id)))) {
            p2->SetPad(std::make_unique<PCXInputDevice>(user));
            if (pref2 == nullptr) p2->SetPreferredPad(&id);
        }
        AddToTable(XInputEntryName(id).c_str(), id);
        // Counts connected pads, whoever took them, so it gives the pad's position and not the
        // number handed out.
        ++found;
    }
}

bool INPUT_OnDirectInputDevice(const qel::DiDeviceInstance& device) {
    PCCommonGamepadDevice* p1 = Player(false);
    PCCommonGamepadDevice* p2 = Player(true);
    // Null when player 1's device is missing or of another type; mouse and keyboard are then
    // ignored.
    auto* combo = dynamic_cast<PCCombinationInputDevice*>(p1);
    // The low byte holds the device type; the higher bits carry subtype and flags.
    switch (device.type & 0xFF) {
    case qel::kDiTypeMouse:
        if (combo != nullptr && combo->Mouse() == nullptr && combo->usesMouse)
            combo->SetMouse(std::make_unique<PCMouseDevice>(gDirectInput, device.instance));
        break;
    case qel::kDiTypeKeyboard:
        if (combo != nullptr && combo->Keyboard() == nullptr)
            combo->SetKeyboard(std::make_unique<PCKeyboardDevice>(gDirectInput, device.instance));
        break;
    case qel::kDiTypeJoystick:
    case qel::kDiTypeGamepad: {
        // Such a pad is already in the table through XInput and would appear twice. Without XInput
        // it is used as an ordinary DirectInput pad.
        if (gXInputAvailable && INPUT_IsXInputDevice(device.product.bytes)) break;
        const PadId id = PadIdFromDi(device.instance);
        // The first player who wants a pad, has none and prefers no other gets this one. If player
        // 1 prefers pad B and player 2 has no preference, pad A goes to player 2.
        for (PCCommonGamepadDevice* p : {p1, p2}) {
            if (p == nullptr || p->Pad() != nullptr || !p->WantsPad()) continue;
            const PadId* pref = p->GetAssignedPadId();
            if (pref != nullptr && !(*pref == id)) continue;
            p->SetPad(std::make_unique<PCGamepadDevice>(gDirectInput, device.instance));
            p->SetPreferredPad(&id);
            // Leaves only the player loop, so the pad still enters the table.
            break;
        }
        AddToTable(device.instanceName.c_str(), id);
        break;
    }
    default:
        break;
    }
    return true;
}

bool INPUT_IsXInputDevice(const uint8_t product[16]) {
    if (product == nullptr) return false;
    qel::DiGuid g;
    std::memcpy(g.bytes, product, 16);
    return qel::DiIsXInputProduct(g);
}

void INPUT_RebuildPadChoices(PCCommonGamepadDevice* device) {
    if (device == nullptr) return;
    device->padChoices.clear();
    PCCommonGamepadDevice* other = Player(!device->player2);
    const PadId* otherPref = other != nullptr ? other->GetAssignedPadId() : nullptr;
    for (size_t i = 0; i < gPadTable.size(); ++i) {
        if (SameId(otherPref, gPadTable[i].id)) continue;
        // Skipped entries leave gaps: with three pads and the middle one preferred by the other
        // player, the choices are {0, 1} and {2, 3}. The indexes hold only until the table
        // changes.
        device->padChoices.push_back(PadChoice{static_cast<int32_t>(i), static_cast<int32_t>(i) + 1});
    }
}

void INPUT_SetXInputPadLabel(const char* label) {
    s_padLabel = label != nullptr ? label : "";
    // Entries already listed are renamed at once; later discoveries use the stored label.
    for (PadTableEntry& e : gPadTable) {
        if (IsXInputPadId(e.id)) e.name = std::make_unique<qel::Utf8String>(XInputEntryName(e.id).c_str());
    }
}

void INPUT_LocaliseControlNames() {
    auto text = [](int32_t id) -> qel::Utf8String {
        const char* t = s_localText != nullptr ? s_localText(id) : nullptr;
        return qel::Utf8String(t != nullptr ? t : "");
    };
    for (bool second : {false, true}) {
        PCCommonGamepadDevice* d = Player(second);
        if (d == nullptr) continue;
        // The text ids are not in button order: button 97 takes 5052 and button 98 takes 5051.
        const int32_t mouseTexts[3] = {5050, 5052, 5051};
        for (int32_t i = 0; i < 3; ++i) {
            const qel::Utf8String name = text(mouseTexts[i]);
            d->SetButtonName(96 + i, &name);
        }
        // The temporary text lives until the call ends, which is enough because the label is
        // copied into a string.
        INPUT_SetXInputPadLabel(text(5060).CStr());
        const bool xbox = std::strcmp(d->GetName(), kXInputPadName) == 0;
        for (int32_t i = 0; i < 16; ++i) {
            const qel::Utf8String name = text(5061 + i);
            // Any other pad gets null, so names set for an earlier XInput pad do not stay on its
            // buttons.
            d->SetButtonName(64 + i, xbox ? &name : nullptr);
        }
        for (int32_t i = 0; i < 4; ++i) {
            const qel::Utf8String name = text(5077 + i);
            d->SetAxisName(8 + i, xbox ? &name : nullptr);
        }
    }
}

void INPUT_TraceDevices() {
    if (!qel::TraceEnabled("input")) return;
    // A line when a player's device line changes, not every update.
    static std::string last[2];
    for (bool second : {false, true}) {
        PCCommonGamepadDevice* d = Player(second);
        if (d == nullptr) continue;
        char line[320];
        std::snprintf(line, sizeof line, "device %s avail %d pads %zu", d->GetName(), d->IsAvailable() ? 1 : 0,
                      gPadTable.size());
        // The pad count covers the whole table, so one more pad produces a new line for both
        // players.
        if (last[second ? 1 : 0] == line) continue;
        last[second ? 1 : 0] = line;
        qel::TracePrint("input", "%d %s", second ? 1 : 0, line);
    }
}
