// The stream code's two state bytes. Least form: the second is the world flag
// scripts set; the streaming code that reads them joins later. Main thread
// only.
#pragma once
#include <cstdint>

// The bytes (two of them).
uint8_t* STREAM_GetStateBytes();

// The level a game starts in when nothing names another: a death reset
// restarts there while the level state names no checkpoint unit, and a restore
// continues there when the saved progression names none. Set by start-up.
void STREAM_SetStartLevelName(const char* name);
const char* STREAM_GetStartLevelName();

// Set while a saved or committed game is being restored into the level that
// loads next; the level load clears it when done.
bool STREAM_IsRestoring();
void STREAM_SetRestoring(bool on);
void STREAM_ClearRestoring();

// Handles on streams the running level holds open, each with the call that
// lets it go; at most kHeldStreamHandleCapacity (a hold beyond them is
// refused). A release lets go of the most recently held one and does nothing
// when none is held; an in-game level change releases them all.
constexpr int32_t kHeldStreamHandleCapacity = 6;
using HeldStreamRelease = void (*)(void* handle);
bool STREAM_HoldHandle(void* handle, HeldStreamRelease release);
void STREAM_ReleaseHeldHandle();
int32_t STREAM_GetHeldHandleCount();
