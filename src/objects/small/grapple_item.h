// The grapple gear item's answers (the "Grapple" row of the gear kind
// table): what its device record and rope say of the shot, the hook and
// what the hook holds. Queries it does not answer go to the gear item's own.
// Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// Set while nothing may use the grapple; query 314 then keeps the gear item's
// own answer.
extern uint8_t g_grappleUseBlocked;

// 314: with a ready device (no busy bits, nothing pending): true when the
// owner is a player whose property 210 holds and the rope let go, else
// whether the hook is in (bit 0 of the rope's flags clear); 315 and 385: the
// hook is out; 381: true; 383: the rope; 384: the hook; 386: the rope holds
// something and its body lies above the owner; 389: what the rope holds;
// 390: the rope let go. Without a device or rope the rope's queries answer
// 0 and 314 keeps the gear item's answer.
uintptr_t GrappleItem_Query(Instance* instance, int32_t query);
// The first word of the grapple item's aim-target record, which is the
// item's gear record (its state flags); 0 for anything that is not a gear
// item.
uint32_t GrappleItem_AimTargetWord(const Instance* item);
