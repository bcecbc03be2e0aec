/*
 * Plays named vibration effects and two simple timed shocks on the players' pads. Effect libraries
 * are loaded into a small table that owns them, and playing effects sit in each pad's slots, where
 * a handle finds them again. Each update advances the slots, drops the finished ones, adds up what
 * the tracks and shocks ask of each motor and sends the sums to the device. Slots point into the
 * libraries, so unloading a library clears its slots first.
 */
#include "input/padshock.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"
#include "input/input_device.h"
#include "input/input_devices.h"

// The playing state of each pad: its effect slots, its two shocks and the device the last update
// used.
RumbleRecord gRumble[kPadshockRecordCount];
// Owns the loaded libraries; an empty entry is null.
PadshockLibrary* gPadshockLibraries[kPadshockLibrarySlots] = {};
PadshockLibrary* gDefaultPadshockLibrary = nullptr;

namespace {

const char* (*s_dataPrefix)() = nullptr;
bool s_enabled = true;
uint32_t s_handleCounter = 0;

// Sizes the per-motor arrays below, so a device's motor count is clamped to it before use.
constexpr int32_t kMaxMotors = 2;

RumbleRecord* Record(int32_t pad) { return pad >= 0 && pad < kPadshockRecordCount ? &gRumble[pad] : nullptr; }

bool Looping(const padshock::Effect& e) { return e.loopMode != 0; }

// The effect's value of a track at time t (before the first key: the first
// key's value).
float TrackValue(const padshock::Track& track, float t, float scale) {
    const std::vector<padshock::Key>& keys = track.keys;
    if (keys.empty()) return 0.0f;
    // Finds the last key at or before t and stays on the first key when t is earlier than that.
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].time <= t) ++k;
    float v = keys[k].value;
    if (track.kind == padshock::kTrackLinear) {
        // The check that the next key is later keeps two keys at one time from dividing by zero.
        if (keys[k].time <= t && k + 1 < keys.size() && keys[k + 1].time > keys[k].time)
            v += (t - keys[k].time) / (keys[k + 1].time - keys[k].time) * (keys[k + 1].value - keys[k].value);
        // Keys (0, 0.2) and (1, 0.6) at t = 0.5 give 0.4; with gain 1, bias 0 and scale 0.5 the
        // result is 0.2. The limit applies before the scale, so a scale above 1 can still exceed 1
        // here; the sum is capped later.
        return std::clamp(v * track.gain + track.bias, 0.0f, 1.0f) * scale;
    }
    // A step track holds its key's value until the next key and uses neither gain nor bias.
    if (track.kind == padshock::kTrackStep) return v * scale;
    return 0.0f;
}

// Gives each wanted kind (0: none) the first free motor that accepts it, then
// the ones left the first free motor of any kind. A motor of feedback kind 2
// accepts tracks of kind 1 and 2, one of kind 1 only kind 2.
void AssignMotors(const uint32_t* kinds, int32_t count, const int32_t* motorKinds, int32_t motors, int32_t* out) {
    // Kinds 2 and 1 on motors of kind 1 and 2 both match, taking motors 0 and 1. On motors of kind
    // 2 and 1 the first track takes motor 0, and the second, accepted nowhere, gets motor 1 from
    // the second pass. Tracks beyond the number of motors keep -1 and are not heard.
    bool taken[kMaxMotors] = {};
    for (int32_t t = 0; t < count; ++t) {
        out[t] = -1;
        if (kinds[t] == 0) continue;
        for (int32_t m = 0; m < motors; ++m) {
            const bool accepts = (motorKinds[m] == 2 && (kinds[t] == 1 || kinds[t] == 2)) ||
                                 (motorKinds[m] == 1 && kinds[t] == 2);
            if (taken[m] || !accepts) continue;
            taken[m] = true;
            out[t] = m;
            break;
        }
    }
    for (int32_t t = 0; t < count; ++t) {
        if (out[t] >= 0) continue;
        for (int32_t m = 0; m < motors; ++m) {
            if (taken[m]) continue;
            taken[m] = true;
            out[t] = m;
            break;
        }
    }
}

// Counts a shock down by dt; its value this step (0 in the step it ran out).
// A shock without time left gives nothing, so one started with no duration
// does not run for ever.
float CountDown(float& duration, float& value, float dt) {
    if (duration <= 0.0f) {
        duration = 0.0f;
        value = 0.0f;
    } else {
        // A duration of 0.1 with steps of 0.04 gives the value twice, then 0 in the third step.
        duration -= dt;
        if (duration <= 0.0f) {
            duration = 0.0f;
            value = 0.0f;
        }
    }
    return value;
}

}  // namespace

void INPUT_SetDataPrefixSource(const char* (*prefix)()) { s_dataPrefix = prefix; }

PadshockLibrary* PadshockLoadLibrary(const char* fileName, bool makeDefault) {
    if (fileName == nullptr) return nullptr;
    const std::string path = std::string(s_dataPrefix != nullptr ? s_dataPrefix() : "") + "padshock\\" + fileName;
    uint32_t size = 0;
    qel::FileSystem* fs = qel::GetMultiFileSystem();
    std::unique_ptr<char[]> data(fs != nullptr ? qel::LoadWholeFile(path.c_str(), fs, &size) : nullptr);
    if (!data) {
        QEL_DPRINTF(g_dcRoot, "padshock library %s: cannot be read\n", fileName);
        return nullptr;
    }
    auto library = std::make_unique<PadshockLibrary>();
    library->fileName = fileName;
    std::string why;
    if (!padshock::ParseLibrary(reinterpret_cast<const uint8_t*>(data.get()), size, &library->effects, &why)) {
        // Whatever the log level: without it no pad rumbles, which nobody
        // would otherwise be told.
        std::fprintf(stderr, "vemra: pad effect library %s refused: %s; no pad effects\n", path.c_str(), why.c_str());
        return nullptr;
    }
    QEL_DPRINTF(g_dcRoot, "padshock library %s: %d effects\n", fileName, static_cast<int>(library->effects.size()));
    PadshockLibrary* kept = nullptr;
    for (PadshockLibrary*& slot : gPadshockLibraries) {
        if (slot != nullptr) continue;
        // The table takes over ownership here; until then the unique pointer frees the library on
        // every early return.
        slot = kept = library.release();
        break;
    }
    // With both slots taken the library is not kept: look-ups search the slots only.
    if (kept == nullptr) return nullptr;
    if (makeDefault) gDefaultPadshockLibrary = kept;
    return kept;
}

void PadshockUnloadLibrary(PadshockLibrary* library) {
    if (library == nullptr) return;
    // Slots hold pointers to the library and its effects, so they are cleared before the delete
    // below.
    for (RumbleRecord& r : gRumble)
        for (PadshockSlot& s : r.slots)
            if (s.library == library) PadshockClearSlot(s);
    if (gDefaultPadshockLibrary == library) gDefaultPadshockLibrary = nullptr;
    bool held = false;
    for (PadshockLibrary*& slot : gPadshockLibraries) {
        if (slot != library) continue;
        slot = nullptr;
        held = true;
    }
    // Only a library found in the table is deleted, because the table is what owns it.
    if (held) delete library;
}

void PadshockUnloadAllLibraries() {
    // Works on a copy of each entry while the call sets the entry itself to null; empty entries
    // are ignored by the call.
    for (PadshockLibrary* slot : gPadshockLibraries) PadshockUnloadLibrary(slot);
}

// A binary search that ignores case, so the library's effects must be sorted by name in that same
// order. The result points into the library and ends with it.
const padshock::Effect* PadshockFindEffect(const PadshockLibrary* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    size_t lo = 0, hi = library->effects.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = strcasecmp(name, library->effects[mid].name.c_str());
        if (c == 0) return &library->effects[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

void PadshockStartShock(int32_t pad, bool on, int32_t duration0, int32_t strength1, int32_t duration1) {
    RumbleRecord* r = Record(pad);
    if (r == nullptr) return;
    // Durations come in thirtieths of a second and strengths in 255ths: 15 is half a second, 51 is
    // 0.2. Shock 0 is only on or off.
    r->shock0Duration = static_cast<float>(duration0) / 30.0f;
    r->shock1Duration = static_cast<float>(duration1) / 30.0f;
    r->shock0On = on ? 1.0f : 0.0f;
    r->shock1Strength = static_cast<float>(strength1) / 255.0f;
}

void PadshockStartShock1(int32_t pad, int32_t strength, int32_t duration) {
    // Leaves shock 0 as it is, so one already running goes on.
    RumbleRecord* r = Record(pad);
    if (r == nullptr) return;
    r->shock1Duration = static_cast<float>(duration) / 30.0f;
    r->shock1Strength = static_cast<float>(strength) / 255.0f;
}

uint32_t PadshockNextHandle() {
    // Steps by 2 from 0, so handles are even: 2, 4, 6. When the counter wraps to 0 it moves on to
    // 2, because 0 stands for no effect.
    s_handleCounter += 2;
    if (s_handleCounter == 0) s_handleCounter = 2;
    return s_handleCounter;
}

PadshockSlot* PadshockFindSlot(uint32_t handle) {
    if (handle == 0) return nullptr;
    // Handles carry no pad number, so the slots of every record are searched.
    for (RumbleRecord& r : gRumble)
        for (PadshockSlot& s : r.slots)
            if (s.active && s.handle == handle) return &s;
    return nullptr;
}

bool PadshockIsActive(uint32_t handle) { return PadshockFindSlot(handle) != nullptr; }

bool PadshockIsLooping(uint32_t handle) {
    const PadshockSlot* s = PadshockFindSlot(handle);
    return s != nullptr && s->effect != nullptr && Looping(*s->effect);
}

void PadshockClearSlot(PadshockSlot& slot) { slot = PadshockSlot{}; }

void PadshockStop(uint32_t handle, bool soft) {
    PadshockSlot* s = PadshockFindSlot(handle);
    if (s == nullptr) return;
    if (soft) {
        // A one-shot effect plays on to its end anyway.
        if (s->effect != nullptr && Looping(*s->effect)) s->releasing = true;
        return;
    }
    PadshockClearSlot(*s);
}

void PadshockSetRate(uint32_t handle, float rate) {
    if (PadshockSlot* s = PadshockFindSlot(handle)) s->rate = rate;
}

void PadshockSetScale(uint32_t handle, float scale) {
    if (PadshockSlot* s = PadshockFindSlot(handle)) s->scale = scale;
}

void PadshockStopAll(bool suspend) {
    for (RumbleRecord& r : gRumble) {
        for (PadshockSlot& s : r.slots) {
            if (!s.active) continue;
            // Without suspend the slots are emptied at once. With it, loops are released and
            // one-shot effects play out, so the pads fall silent by themselves.
            if (!suspend)
                PadshockClearSlot(s);
            else if (s.effect != nullptr && Looping(*s.effect))
                s.releasing = true;
        }
    }
}

// Holds back the two shocks only; the effect slots are not touched. Resume must come before the
// next pause, as each pause writes over the saved values.
void PadshockPause() {
    for (RumbleRecord& r : gRumble) {
        r.saved[0] = r.shock0Duration;
        r.saved[1] = r.shock1Duration;
        r.saved[2] = r.shock0On;
        r.saved[3] = r.shock1Strength;
        // Zero durations are enough to silence the shocks: the next update then sets their
        // strengths to 0 too, which is why those were saved as well.
        r.shock0Duration = r.shock1Duration = 0.0f;
    }
}

void PadshockResume() {
    for (RumbleRecord& r : gRumble) {
        r.shock0Duration = r.saved[0];
        r.shock1Duration = r.saved[1];
        r.shock0On = r.saved[2];
        r.shock1Strength = r.saved[3];
    }
}

// Only the strengths sent are affected. Effects and shocks keep their time while off, so switching
// on again joins them where they would have been.
void PadshockSetEnabled(bool on) { s_enabled = on; }
bool PadshockIsEnabled() { return s_enabled; }

void PadshockUpdateRecord(RumbleRecord& record, float dt) {
    // Time runs on; a looping effect steps back by its loop while not released.
    // A loop that does not end after it starts does not loop.
    for (PadshockSlot& s : record.slots) {
        if (!s.active || !s.started || s.effect == nullptr) continue;
        s.time += s.rate * dt;
        const padshock::Effect& e = *s.effect;
        // With a loop from 1 to 3, a time of 3.5 becomes 1.5. It repeats for a step longer than
        // the loop, and the test that the end is after the start keeps it from running for ever.
        if (e.loopMode == 1 && !s.releasing && e.loopEnd > e.loopStart)
            while (s.time >= e.loopEnd) s.time -= e.loopEnd - e.loopStart;
    }
    // A slot ends at the last key of any of its tracks, motor or none, so an
    // effect ends on a device without motors too.
    for (PadshockSlot& s : record.slots) {
        if (!s.active || !s.started || s.effect == nullptr) continue;
        const std::vector<padshock::Track>& tracks = s.effect->tracks;
        const size_t n = std::min<size_t>(tracks.size(), padshock::kMaxTracks);
        for (size_t t = 0; t < n; ++t) {
            // The shortest track decides: with last keys at 1 and 2 seconds the slot ends at 1.
            // Tracks without keys have no say.
            if (tracks[t].keys.empty() || s.time < tracks[t].keys.back().time) continue;
            PadshockClearSlot(s);
            break;
        }
    }
    InputDevice* device = record.device;
    // Without a device the effects have still moved on, but the shocks below are not counted down.
    if (device == nullptr) return;
    const int32_t motors = std::clamp(device->GetMotorCount(), 0, kMaxMotors);
    int32_t motorKinds[kMaxMotors] = {};
    for (int32_t m = 0; m < motors; ++m) motorKinds[m] = device->GetFeedbackKind(m);
    float sums[kMaxMotors] = {};
    for (const PadshockSlot& s : record.slots) {
        if (!s.active || !s.started || s.effect == nullptr) continue;
        const std::vector<padshock::Track>& tracks = s.effect->tracks;
        const int32_t n = static_cast<int32_t>(std::min<size_t>(tracks.size(), padshock::kMaxTracks));
        uint32_t kinds[padshock::kMaxTracks];
        int32_t motorOf[padshock::kMaxTracks];
        for (int32_t t = 0; t < n; ++t) kinds[t] = tracks[static_cast<size_t>(t)].kind;
        // Motors are shared out afresh for each effect, so several effects can land on one motor
        // and add up there.
        AssignMotors(kinds, n, motorKinds, motors, motorOf);
        for (int32_t t = 0; t < n; ++t)
            if (motorOf[t] >= 0) sums[motorOf[t]] += TrackValue(tracks[static_cast<size_t>(t)], s.time, s.scale);
    }
    // The shocks as two tracks: shock 0 held (kind 2), shock 1 joined (kind 1).
    const uint32_t shockKinds[2] = {padshock::kTrackStep, padshock::kTrackLinear};
    int32_t shockMotor[2];
    AssignMotors(shockKinds, 2, motorKinds, motors, shockMotor);
    // Both shocks count down before their motors are checked, so one that got no motor still runs
    // out on time.
    const float shock0 = CountDown(record.shock0Duration, record.shock0On, dt);
    const float shock1 = CountDown(record.shock1Duration, record.shock1Strength, dt);
    if (shockMotor[0] >= 0) sums[shockMotor[0]] += shock0;
    if (shockMotor[1] >= 0) sums[shockMotor[1]] += shock1;
    // The cap comes after adding, so two effects of 0.7 on one motor give 1. When switched off,
    // zeros are still sent, which stops motors that were running.
    for (int32_t m = 0; m < motors; ++m) device->SetMotorStrength(m, s_enabled ? std::min(sums[m], 1.0f) : 0.0f);
    device->ApplyVibration();
}

void PadshockUpdate(float dt) {
    for (int32_t p = 0; p < kPadshockRecordCount; ++p) {
        InputDevice* device = InputGetRemapDevice(p == 1);
        // The whole record waits while its device is missing, so effects and shocks go on from the
        // same point when it is back.
        if (device == nullptr || !device->IsAvailable()) continue;
        // Stored anew before every update, so the record works with the device that was just
        // found.
        gRumble[p].device = device;
        PadshockUpdateRecord(gRumble[p], dt);
    }
}
