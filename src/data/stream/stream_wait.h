// Waiting on the game thread for a stream unit: the file system is serviced
// and one waiting frame drawn between tries, so the picture and the partner's
// link keep going while a unit the game cannot go on without finishes loading.
#pragma once

struct StreamUnit;

// Waits until the unit's resource is idle. A unit that is not loading and is
// already set up (flag 0x8) goes straight to the loader (its answer is the
// result). Each try services the file system and the network, sleeps 5 ms and
// runs one waiting frame. The wait ends early when the game loop stops (false)
// or when the slot stops loading this unit (its file was missing and the slot
// freed: logged, false). Quiet: true once idle. Not quiet, while the game runs:
// the loader is asked once more (set-up on), every object load still queued
// is cancelled, and the result is whether the loader gave the unit.
bool STREAM_WaitForUnitIdle(StreamUnit* unit, bool quiet);
