// Hiding and showing the parts of an instance's model by key, and the point
// slots of its model record. The parts are the entries of the current model's
// record (its collision primitives and markers, with the bone they hang on as
// their key); an entry hidden is switched off. Only an instance with model
// records (its sub-model array) has any. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct InstanceKeyedSlot;

// Key -1: every part, and the instance is marked as showing none
// (kInstanceFlag3NoPartVisible); else the parts whose key matches, the mark
// set when no part stays visible. Nothing for a null instance or one without
// model records.
void Instance_HideModelParts(Instance* instance, int32_t key);
// Key -1: every part, else those whose key matches, switched on; the
// none-visible mark is cleared in every case (even when nothing was hidden).
void Instance_ShowModelParts(Instance* instance, int32_t key);
// Every part of kind 1 takes collision bits (bits & ~0x08) | 0x72.
void Instance_SetKind1PartFlags(Instance* instance);
// The first point slot with this key that is not bound (-1) takes the
// position; false for a key of 0 or less, no model records or no such slot.
// A bound slot is never overwritten.
bool Instance_SetFreeMarkerSlot(Instance* instance, int32_t key, const qel::Vector3& position);
// Reserves the next of the record's 8 point slots: its id is one above the
// largest in use (the model's marker entries and the slots before). 0 (and no
// slot) without model records or with all 8 taken; *out names the slot.
int32_t Instance_ReserveSubModel(InstanceKeyedSlot** out, Instance* instance);
// A reserved slot {id, position, no angles, unbound}; its id, or 0.
int32_t Instance_AddSubModel(Instance* instance, const qel::Vector3& position);
