// Scripts reach the sound layer through native value types: music
// ("music": a music name and its slot), volume groups ("soundgroup"), reverb
// presets ("reverb"), the listener ("microphone"), barks ("bark"), sounds
// ("sound", sound_script.h) and two data-only types ("soundendtype",
// "damagetype"). Every argument comes from a script: a group without a
// record, a slot outside 0-7 or a bark without a definition acts on nothing.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/script_values.h"

struct Instance;

// The music value: its name (text of the script image) and slot.
struct NtMusic {
    qel::Ref32<const char> name;
    int32_t slot = 0;
};
static_assert(sizeof(NtMusic) == 8);

struct NtSoundGroup {
    int32_t group = -1;
};

struct NtReverb {
    qel::Ref32<const float> parameters;   // 15 floats
};

struct NtMicrophone {
    uint32_t listener = 0;   // not 0: made (there is one listener)
};

struct NtBark {
    int32_t definition = 0;
    int32_t bark = 999999;   // 999999: none
    int32_t words[2] = {};
    qel::Ref32<void> owner;
};
static_assert(sizeof(NtBark) == 20);

struct NtSoundEndType {
    int32_t command = 0;
};

// The listener's focus follows this instance each frame (null: none).
void SOUND_SetListenerFocusInstance(Instance* instance);
// Step of the sound update: the focus instance's position into the listener.
void SOUND_UpdateListenerFocus();

// The (row, registered native) pairs of a sound value type's class; null for
// a class that is not one of them.
const qel::NativeRows* SOUND_ScriptRows(const char* className);

// Registers the classes of the sound value types before the native types
// are made.
void SOUND_RegisterScriptClasses();
