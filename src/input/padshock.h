// Rumble: the libraries of named effects, each player's rumble record (two
// shock channels and sixteen effect slots) and the per-frame update that
// turns them into the motor strengths of the player's device. Effects are
// started by the effect scripts' play call (render/layer) and by scripts;
// shocks by game code. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/padshock_library.h"

class InputDevice;

inline constexpr const char* kPadshockDefaultLibrary = "padshocklib.tfb";
inline constexpr int32_t kPadshockLibrarySlots = 2;
inline constexpr int32_t kPadshockSlotCount = 16;
inline constexpr int32_t kPadshockRecordCount = 2;
inline constexpr int32_t kPadshockStartPriority = 128;

struct PadshockLibrary {
    std::string fileName;
    std::vector<padshock::Effect> effects;  // sorted by name without regard to case
};

struct PadshockSlot {
    const padshock::Effect* effect = nullptr;
    const PadshockLibrary* library = nullptr;
    bool active = false;
    bool started = false;
    bool releasing = false;  // a looping effect stops looping and plays to its end
    float time = 0.0f;
    float totalTime = 0.0f;
    float rate = 0.0f;
    float scale = 1.0f;
    int32_t priority = 0;
    uint32_t handle = 0;
};

struct RumbleRecord {
    float shock0Duration = 0.0f;  // seconds left on motor 0 (left, low-frequency)
    float shock1Duration = 0.0f;  // seconds left on motor 1
    float shock0On = 0.0f;        // 1.0: motor 0 at full while its duration lasts
    float shock1Strength = 0.0f;  // 0 to 1
    float saved[4] = {};          // the four above while the game is paused
    PadshockSlot slots[kPadshockSlotCount];
    InputDevice* device = nullptr;  // the player's device, written by the update
};

extern RumbleRecord gRumble[kPadshockRecordCount];
extern PadshockLibrary* gPadshockLibraries[kPadshockLibrarySlots];
extern PadshockLibrary* gDefaultPadshockLibrary;

// Where the libraries are read from: the data folder prefix, installed by the
// shell ("" without one).
void INPUT_SetDataPrefixSource(const char* (*prefix)());

// Reads "<prefix>padshock\<name>" into the first empty library slot (none
// when both are taken) and, when asked, makes it the default. Null when the
// file is missing or does not hold a library (logged with the reason); the
// slots and the default then stay as they were.
PadshockLibrary* PadshockLoadLibrary(const char* fileName, bool makeDefault);
// Frees a library: the effect slots playing from it, its library slot and
// the default forget it.
void PadshockUnloadLibrary(PadshockLibrary* library);
// Both library slots emptied, their libraries freed.
void PadshockUnloadAllLibraries();
// The effect of that name (without regard to case) in a library, by halving
// the range; null when absent.
const padshock::Effect* PadshockFindEffect(const PadshockLibrary* library, const char* name);

// Shocks of a pad (0 or 1; others and negative ones do nothing): durations in
// frames of 1/30 s, strength 0 to 255.
void PadshockStartShock(int32_t pad, bool on, int32_t duration0, int32_t strength1, int32_t duration1);
void PadshockStartShock1(int32_t pad, int32_t strength, int32_t duration);

// Effect handles: unique per start (a counter growing by 2), 0 = none.
uint32_t PadshockNextHandle();
PadshockSlot* PadshockFindSlot(uint32_t handle);
bool PadshockIsActive(uint32_t handle);
bool PadshockIsLooping(uint32_t handle);
// Soft on a looping effect lets it play to its end; otherwise the slot is
// cleared at once.
void PadshockStop(uint32_t handle, bool soft);
void PadshockSetRate(uint32_t handle, float rate);
void PadshockSetScale(uint32_t handle, float scale);
// Every slot of both records: cleared, or (suspend) looping effects released.
void PadshockStopAll(bool suspend);
void PadshockClearSlot(PadshockSlot& slot);

// The game's pause keeps the shocks aside (durations 0 meanwhile); resuming
// gives them back.
void PadshockPause();
void PadshockResume();

// The rumble switch (the vibration option): while off, motors get 0.
void PadshockSetEnabled(bool on);
bool PadshockIsEnabled();

// One record's update by dt seconds: slot times, track and shock sums onto
// the device's motors, the strengths applied once.
void PadshockUpdateRecord(RumbleRecord& record, float dt);
// Each player whose device is available: the device stored, the update run.
void PadshockUpdate(float dt);
