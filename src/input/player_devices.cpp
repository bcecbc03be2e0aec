#include "input/player_devices.h"

#include <cstring>

#include "core/util/time_util.h"
#include "input/input_controller.h"
#include "input/input_remap_device.h"

InputGuid InputGuidFromBytes(const uint8_t bytes[16]) {
    InputGuid g;
    g.data1 = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    g.data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    g.data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

PadId PadIdFromGuid(const InputGuid& guid) {
    PadId id;
    for (int i = 0; i < 4; ++i) id.bytes[i] = static_cast<uint8_t>(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) id.bytes[4 + i] = static_cast<uint8_t>(guid.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) id.bytes[6 + i] = static_cast<uint8_t>(guid.data3 >> (8 * i));
    std::memcpy(id.bytes + 8, guid.data4, 8);
    return id;
}

InputGuid GuidFromPadId(const PadId& id) { return InputGuidFromBytes(id.bytes); }

PCCommonGamepadDevice::PCCommonGamepadDevice(bool secondPlayer) : player2(secondPlayer) {}

void PCCommonGamepadDevice::AssignPad(bool wanted, const PadId* id) {
    if (wanted && id != nullptr) {
        padMode = kPadModeGuid;
        padGuid = GuidFromPadId(*id);
    } else {
        padMode = kPadModeNone;
        padGuid = InputGuid{};
    }
    INPUT_UpdateAllControllers();
}

const PadId* PCCommonGamepadDevice::GetAssignedPadId() {
    if (padMode != kPadModeGuid) return nullptr;
    m_padId = PadIdFromGuid(padGuid);
    return &m_padId;
}

bool PCCommonGamepadDevice::IsAvailable() { return !player2 || padMode == kPadModeGuid; }

uint32_t PCCommonGamepadDevice::GetTime() { return static_cast<uint32_t>(qel::GetTimeMilliseconds()); }

int32_t PCCommonGamepadDevice::GetButtonCount() { return static_cast<int32_t>(kInputButtonCount); }
int32_t PCCommonGamepadDevice::GetAxisCount() { return static_cast<int32_t>(kInputAxisCount); }
