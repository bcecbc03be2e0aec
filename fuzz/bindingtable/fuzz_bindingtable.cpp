// Binding data is outside data: a table of any entries and conditions, copied
// into the arena as the bank holds it, builds a player's action map and is
// evaluated over a played script of button and axis values. Indices past the
// conditions, controls past the controller and groups past 31 must never
// read or write outside the records, and every action state stays one the
// map can give.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bindingtable_input.h"
#include "core/memory/allocator.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_device.h"
#include "platform/os/clock.h"
#include "../../tests/support/fake_input_device.h"

namespace {

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void* ArenaCopy(const uint8_t* from, size_t bytes) {
    void* block = qel::GetDefaultAllocator()->Alloc(bytes ? bytes : 1, qel::kMemTagMisc);
    if (from != nullptr && bytes != 0) std::memcpy(block, from, bytes);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 16)) return 0;
    const uint32_t entryCount = Load32(data), conditionCount = Load32(data + 4);
    const uint64_t tableBytes = 8 + uint64_t{entryCount} * 4 + uint64_t{conditionCount} * 24;
    if (tableBytes > size) return 0;
    auto* header = static_cast<BindingTableHeader*>(ArenaCopy(nullptr, sizeof(BindingTableHeader)));
    header->entryCount = entryCount;
    header->conditionCount = conditionCount;
    void* entries = ArenaCopy(data + 8, size_t{entryCount} * 4);
    void* conditions = ArenaCopy(data + 8 + size_t{entryCount} * 4, size_t{conditionCount} * 24);
    header->entries = static_cast<BindingEntry*>(entries);
    header->conditions = static_cast<BindingCondition*>(conditions);

    // A pad of 64 buttons and 8 axes whose events come from the input.
    testsupport::FakeInputDevice device(64, 8);
    InputController controller(&device);
    controller.SetBindingTable(header, static_cast<int32_t>(entryCount & 1));
    controller.EnableActionGroups();
    int64_t us = 1000;
    qel::SetTestClockMicroseconds(us);
    controller.Reset();
    for (size_t at = static_cast<size_t>(tableBytes); at + 6 <= size; at += 6) {
        const uint8_t kind = data[at];
        const int32_t control = data[at + 1] | data[at + 2] << 8;
        const float value = (static_cast<float>(data[at + 3]) - 127.5f) / 127.5f;
        if (kind == 1 || kind == 2) device.Queue({static_cast<int32_t>(kind), control, 0u, value, kInputSourcePad});
        us += int64_t{data[at + 4] | data[at + 5] << 8} * 1000;
        qel::SetTestClockMicroseconds(us);
        controller.Update();
        if (kind == 3) controller.actionMap->SetActionEnabled(data[at + 1], (data[at + 2] & 1) != 0);
        if (kind == 4) {
            controller.SaveState(data[at + 1] & 1);
            controller.RestoreState(data[at + 1] & 1);
        }
        for (int32_t a = 0; a < kInputActionRecords; ++a)
            if ((controller.actionMap->actions[a].state & ~0x3Fu) != 0) __builtin_trap();
    }
    qel::ClearTestClock();
    controller.SetBindingTable(nullptr, 0);
    qel::GetDefaultAllocator()->Free(conditions);
    qel::GetDefaultAllocator()->Free(entries);
    qel::GetDefaultAllocator()->Free(header);
    return 0;
}
