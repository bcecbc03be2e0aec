#include "ui/button_config.h"

#include "input/input_devices.h"

namespace {
ButtonConfigRecord s_records[2];
}

ButtonConfigRecord* UI_GetButtonConfigRecord(int32_t player) {
    return player == 0 || player == 1 ? &s_records[player] : nullptr;
}

void NtUIWinButtonConfig::MapButton(int32_t player, int32_t value) {
    ButtonConfigRecord* record = UI_GetButtonConfigRecord(player);
    if (!record) return;
    record->mapButton = value;
    INPUT_UpdateAllControllers();
}
