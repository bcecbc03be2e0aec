// Blocks the network code keeps for the whole run: the two buffers it shares
// with the stream system's start-up, and the co-op code's one block. Each is a
// default-allocator block, null until someone hands one over; the shutdown
// frees them.
#pragma once
#include <cstdint>

constexpr int32_t kNetworkBufferCount = 2;

// Null for an index outside 0..1.
void* GetNetworkBuffer(int32_t index);
// Hands a block over (a block already held there is freed first); an index
// outside 0..1 keeps nothing and frees the block given.
void SetNetworkBuffer(int32_t index, void* block);
// Frees both buffers and clears their pointers.
void DestroyNetworkBuffers();

void* GetCoopMiscBlock();
// As SetNetworkBuffer, for the co-op block.
void SetCoopMiscBlock(void* block);
// Frees the co-op block and clears it.
void FreeMiscBlock();
