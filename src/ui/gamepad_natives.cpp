/*
 * Lets the option screens choose a controller and a right-stick axis pair for each of two players.
 * A player's state holds the chosen controller (0 for none, else its list position plus one), its
 * name, the list of axis pairs and the selected entry. AssignController attaches the pad, then
 * rebuilds the pair lists and refreshes the button names, because both depend on the device.
 * SelectStickPair publishes the list to the input layer before selecting by index, so the two
 * tables must keep the same order.
 */
#include "ui/gamepad_natives.h"

#include <cstring>

#include "core/options/game_options.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "ui/button_config.h"
#include "ui/option_screen_texts.h"
#include "ui/ui_native_types.h"

namespace {

// Six axes, 10 to 15, can form a pair. Taken in order and without pairing an axis with itself,
// that gives at most 6 x 5 = 30 pairs.
constexpr int32_t kFirstStickPairControl = 10, kLastStickPairControl = 15;
constexpr const char* kNoControllerName = "Disabled";

// Callers index this array directly, so they must already know that the player is 0 or 1;
// UI_GetGamepadPlayer makes that check.
GamepadPlayerState* GamepadPlayerStates() {
    static GamepadPlayerState s_players[2];
    return s_players;
}

const char* DefaultControllerText() { return UI_OptionBankText(&GeneralDataBank::defaultControllerTextId); }

PCCommonGamepadDevice* GamepadDeviceOf(int32_t player) { return InputGetPlayerDevice(player == 1); }

const char* StickControlName(InputDevice* device, int32_t axis) {
    // Null stands for a missing device, an axis the device lacks or an empty name.
    // Gamepad_StickPairs leaves out pairs with such an axis.
    if (device == nullptr || axis >= device->GetAxisCount()) return nullptr;
    const qel::Utf8String* name = device->GetAxisName(axis);
    return name != nullptr && name->CStr()[0] != '\0' ? name->CStr() : nullptr;
}

// Appends `part` whole when it still fits the name buffer with its
// terminator; otherwise leaves the name as it is.
void AppendWholePart(char (&name)[kStickPairNameBytes], const char* part) {
    const size_t used = std::strlen(name), add = std::strlen(part);
    // The strict comparison leaves room for the terminator, which the copy of add + 1 bytes brings
    // along: 10 characters held and 5 added need at least 16 bytes.
    if (used + add < sizeof name) std::memcpy(name + used, part, add + 1);
}

void CopyControllerName(char (&to)[kControllerNameBytes], const char* from) {
    std::strncpy(to, from != nullptr ? from : "", sizeof to - 1);
    // strncpy writes no terminator when it cuts a long name, so the last byte is set here.
    to[sizeof to - 1] = '\0';
}

void PublishStickPairs(int32_t player) {
    const GamepadPlayerState& p = GamepadPlayerStates()[player];
    std::vector<RightStickPair> pairs;
    // Entry 0 is sent as well, which keeps the input layer's indexes equal to those of stickPairs.
    for (const StickPairEntry& e : p.stickPairs) pairs.push_back({e.first, e.second});
    InputSetRightStickChoices(player == 1, pairs.data(), static_cast<int32_t>(pairs.size()));
}

void BuildStickListOf(int32_t player) {
    GamepadPlayerState& p = GamepadPlayerStates()[player];
    // The bound pair comes off its slots while the list changes under it.
    StickPairEntry bound;
    // Entry 0 is the default entry and not a real pair, so only entries from 1 up are worth
    // restoring.
    const bool hadPair = p.stickPair > 0 && p.stickPair < static_cast<int32_t>(p.stickPairs.size());
    if (hadPair) bound = p.stickPairs[static_cast<size_t>(p.stickPair)];
    // Must come before the list is replaced: SelectStickPair publishes the list it finds, and the
    // old pair has to be released while its entry still exists.
    SelectStickPair(player, 0);
    p.stickPairs = Gamepad_StickPairs(GamepadDeviceOf(player), p.controller != 0, DefaultControllerText());
    PublishStickPairs(player);
    if (!hadPair) return;
    // The old pair is found again by its axes, since its index may differ in the new list. If the
    // new device does not offer it, entry 0 stays selected.
    for (size_t i = 1; i < p.stickPairs.size(); ++i)
        if (p.stickPairs[i].first == bound.first && p.stickPairs[i].second == bound.second)
            SelectStickPair(player, static_cast<int32_t>(i));
}

// A player whose device is gone, or holds another one, chooses none.
void ResynchroniseControllers() {
    for (int32_t player = 0; player < 2; ++player) {
        GamepadPlayerState& p = GamepadPlayerStates()[player];
        if (p.controller == 0) continue;
        PCCommonGamepadDevice* device = GamepadDeviceOf(player);
        const InputGuid* listed = GameControllerList::Guid(p.controller - 1);
        const PadId* attached = device != nullptr && device->Pad() != nullptr ? device->GetAssignedPadId() : nullptr;
        // The choice stands only if its list entry exists, a pad is attached and both ids are
        // equal.
        if (listed != nullptr && attached != nullptr && GuidFromPadId(*attached) == *listed) continue;
        p.controller = 0;
        CopyControllerName(p.controllerName, kNoControllerName);
    }
}

void StepControllerChoice(int32_t player, bool next) {
    GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr) return;
    // Choices are positions in the controller list, so it is read afresh only while neither player
    // holds one; a new list could otherwise make a held number mean another pad.
    if (GamepadPlayerStates()[0].controller == 0 && GamepadPlayerStates()[1].controller == 0) GameControllerList::Enumerate();
    INPUT_ClearAllControllers();
    const int32_t count = GameControllerList::Count();
    int32_t choice = 0;
    // The choice goes round 0 to count. With two controllers, next gives 0, 1, 2, 0 and previous
    // gives 0, 2, 1, 0. If the list has shrunk and the player still holds 3, next gives 0 and
    // previous gives 2.
    if (next) {
        choice = p->controller < count ? p->controller + 1 : 0;
    } else {
        choice = p->controller <= 0 ? count : (p->controller > count ? count : p->controller - 1);
    }
    AssignController(player, choice);
}

}  // namespace

GamepadPlayerState* UI_GetGamepadPlayer(int32_t player) {
    return player == 0 || player == 1 ? &GamepadPlayerStates()[player] : nullptr;
}

std::vector<StickPairEntry> Gamepad_StickPairs(InputDevice* device, bool hasController, const char* defaultName) {
    // The list starts with the default entry and is never empty; without a controller or device it
    // is the whole list.
    std::vector<StickPairEntry> list(1);
    std::strncpy(list[0].name, defaultName != nullptr ? defaultName : "", kStickPairNameBytes - 1);
    if (!hasController || device == nullptr) return list;
    for (int32_t i = kFirstStickPairControl; i <= kLastStickPairControl; ++i) {
        for (int32_t j = kFirstStickPairControl; j <= kLastStickPairControl; ++j) {
            // Order matters in a pair: 10 with 11 and 11 with 10 are separate entries, because the
            // first and second axis have different roles.
            if (i == j) continue;
            const char* a = StickControlName(device, i);
            const char* b = StickControlName(device, j);
            if (a == nullptr || b == nullptr) continue;
            // The default entry counts toward the capacity, and further pairs are dropped.
            if (static_cast<int32_t>(list.size()) >= kStickPairCapacity) return list;
            StickPairEntry e;
            e.first = i;
            e.second = j;
            AppendWholePart(e.name, a);
            AppendWholePart(e.name, " & ");
            AppendWholePart(e.name, b);
            list.push_back(e);
        }
    }
    return list;
}

void Gamepad_BuildStickLists() {
    BuildStickListOf(0);
    BuildStickListOf(1);
}

void SelectStickPair(int32_t player, int32_t entry) {
    GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    // Selecting the current entry again does nothing, not even a publish. BuildStickListOf gets
    // round this by going to entry 0 first.
    if (p == nullptr || entry == p->stickPair) return;
    if (entry < 0 || entry >= static_cast<int32_t>(p->stickPairs.size())) return;
    const bool second = player == 1;
    // The input layer's table is this list: its source change unbinds the old
    // pair and binds the new one to slots 2 and 3.
    PublishStickPairs(player);
    InputSetRightStickSource(second, entry);
    p->stickPair = entry;
    // The default entry binds no pair, so there is no inversion to set on slots 2 and 3.
    if (entry == 0) return;
    const bool inverted = GetGameOption(second ? 153 : 151) != 0.0f;
    SetInputAxisInverted(second, 2, inverted);
    SetInputAxisInverted(second, 3, inverted);
}

void Gamepad_NextController(int32_t player) { StepControllerChoice(player, true); }
void Gamepad_PrevController(int32_t player) { StepControllerChoice(player, false); }

void AssignController(int32_t player, int32_t choice) {
    GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr || choice == p->controller) return;
    const InputGuid* guid = choice > 0 ? GameControllerList::Guid(choice - 1) : nullptr;
    // A choice past the end of the list leaves the pad, the name and the pair lists untouched.
    if (choice > 0 && guid == nullptr) return;
    if (PCCommonGamepadDevice* device = GamepadDeviceOf(player)) {
        if (guid != nullptr) {
            const PadId id = PadIdFromGuid(*guid);
            device->AssignPad(true, &id);
        } else {
            device->AssignPad(false, nullptr);
        }
    }
    const char* product = guid != nullptr ? GameControllerList::ProductName(choice - 1) : nullptr;
    CopyControllerName(p->controllerName, product != nullptr ? product : kNoControllerName);
    // Must be set before the lists are rebuilt, since BuildStickListOf reads it to decide whether
    // the player has a controller.
    p->controller = choice;
    Gamepad_BuildStickLists();
    if (ButtonConfiguration* config = UI_GetButtonConfiguration(player)) RefreshButtonNames(*config);
}

std::string Gamepad_ControllerName(int32_t player) {
    // Checks both players first, so a pad that has gone or been swapped is not named from the
    // stored text.
    ResynchroniseControllers();
    const GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr) return "";
    if (p->controller == 0 || GamepadDeviceOf(player) == nullptr) return DefaultControllerText();
    return p->controllerName;
}

bool Gamepad_HasController(int32_t player) {
    if (player != 0 && player != 1) return false;
    PCCommonGamepadDevice* device = GamepadDeviceOf(player);
    // Asks the device for its pad, not the stored choice, so the answer can differ from
    // Gamepad_Controller.
    return device != nullptr && device->Pad() != nullptr;
}

void Gamepad_NextStickPair(int32_t player) {
    const GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr) return;
    const auto count = static_cast<int32_t>(p->stickPairs.size());
    // The default entry is part of the round: with 4 entries, 3 is followed by 0.
    SelectStickPair(player, p->stickPair + 1 < count ? p->stickPair + 1 : 0);
}

void Gamepad_PrevStickPair(int32_t player) {
    const GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr) return;
    const auto count = static_cast<int32_t>(p->stickPairs.size());
    // From entry 0 this wraps to the last one. With an empty list that is -1, which
    // SelectStickPair ignores.
    SelectStickPair(player, p->stickPair > 0 ? p->stickPair - 1 : count - 1);
}

const char* Gamepad_StickPairName(int32_t player) {
    const GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    if (p == nullptr || p->stickPair < 0 || p->stickPair >= static_cast<int32_t>(p->stickPairs.size())) return "";
    // The pointer leads into the player's list and is good only until the list is rebuilt; callers
    // that keep the name must copy it.
    return p->stickPairs[static_cast<size_t>(p->stickPair)].name;
}

int32_t Gamepad_StickPairCount(int32_t player) {
    const GamepadPlayerState* p = UI_GetGamepadPlayer(player);
    return p != nullptr ? static_cast<int32_t>(p->stickPairs.size()) : 0;
}

int32_t Gamepad_Controller(bool second) { return GamepadPlayerStates()[second ? 1 : 0].controller; }

void Gamepad_ResetStick(int32_t player) {
    if (player != 0 && player != 1) return;
    // Entry 1 is the first real pair. If the list has only the default entry, the selection stays
    // as it is.
    SelectStickPair(player, 1);
    // Each player has two neighbouring options: 151 and 152 for the first, 153 and 154 for the
    // second.
    const int32_t first = player == 1 ? 153 : 151;
    SetGameOption(first, 0.0f, true);
    SetGameOption(first + 1, 0.0f, true);
}

namespace ui_gamepad_natives {

using namespace qel;

void BuildStickListsNative() {
    Gamepad_BuildStickLists();
    // The names are refreshed after both lists are rebuilt, as AssignController does for its one
    // player.
    if (ButtonConfiguration* first = UI_GetButtonConfiguration(0)) RefreshButtonNames(*first);
    if (ButtonConfiguration* second = UI_GetButtonConfiguration(1)) RefreshButtonNames(*second);
}
void ControllerNameNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Called without an argument, this and the three natives below leave the result unwritten.
    if (argc > 0) ResultStr(result, Gamepad_ControllerName(ArgI(argc, args, 0)).c_str());
}
void StickPairNameNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultStr(result, Gamepad_StickPairName(ArgI(argc, args, 0)));
}
void StickPairCountNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, Gamepad_StickPairCount(ArgI(argc, args, 0)));
}
void ControllerNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, Gamepad_Controller(ArgB(argc, args, 0)));
}

// Built once, on the first call. The order of the entries decides which script name reaches which
// function, so it must follow the names beside them.
const NativeRowList& GamepadRows() {
    static const NativeRowList rows = [] {
        const ImmediateNative table[11] = {
            UiRun<BuildStickListsNative>,                       // BuildStickLists
            UiSetInt<Gamepad_NextController>,        // NextController
            UiSetInt<Gamepad_PrevController>,        // PrevController
            ControllerNameNative,                          // GetControllerName
            UiIntToBool<Gamepad_HasController>,      // HasController
            UiSetInt<Gamepad_NextStickPair>,         // NextStickPair
            UiSetInt<Gamepad_PrevStickPair>,         // PrevStickPair
            StickPairNameNative,                           // GetStickPairName
            StickPairCountNative,                          // GetStickPairCount
            ControllerNative,                              // GetController
            UiSetInt<Gamepad_ResetStick>,            // ResetStick
        };
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_gamepad_natives

void UI_RegisterGamepadClass() { qel::UI_RegisterWordValueClass("NtUIWinGamepad", &ui_gamepad_natives::GamepadRows); }
