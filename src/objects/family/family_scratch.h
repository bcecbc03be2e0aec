// The object families' shared scratch block and their table of 64 instance
// handles: made afresh with the save buffers (a new game forgets what the
// families held) and released with them. Main thread only.
#pragma once
#include <cstdint>

#include "instance/record/instance_handle.h"

constexpr uint32_t kFamilyScratchSize = 3072;
constexpr int32_t kFamilyHandleCount = 64;

struct FamilyHandleRecord {
    qel::InstanceHandle handle;
    int32_t value = 0;
};

struct FamilyScratch {
    uint8_t* block = nullptr;   // kFamilyScratchSize bytes once made
    uint32_t size = 0;
    uint8_t* cursor = nullptr;  // the families' current position in the block; null: none
    FamilyHandleRecord handles[kFamilyHandleCount];
};
FamilyScratch& GetFamilyScratch();

// Makes the block when it does not exist, clears the cursor and empties the
// handles.
void ResetObjectFamilyScratch();
// Frees the block, sets its size to 0, empties the handles, clears the cursor.
void ReleaseObjectFamilyScratch();
