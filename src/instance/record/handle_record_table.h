// The table of 56 records that each keep two instance handles; the shutdown
// path releases every handle. Least form: nothing fills the records yet.
#pragma once
#include <cstdint>

#include "instance/record/instance_handle.h"

struct HandleRecord {
    qel::InstanceHandle first;
    qel::InstanceHandle second;
};
constexpr int32_t kHandleRecordCount = 56;

// Record `index`; null outside 0..55.
HandleRecord* GetHandleRecord(int32_t index);
// Empties both handles of every record.
void ReleaseHandleRecordTable();
