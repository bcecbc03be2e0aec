/*
 * Connects script classes to the music, group, reverb and listener code. A registered factory
 * makes the script type of a class; the type builds native values in place from the words of the
 * compiled image, and its rows map numbers to the functions a script can call. The microphone
 * functions all act on the one shared listener. The focus they pick is kept as an instance handle,
 * and SOUND_UpdateListenerFocus has to run before the listener update for the focus point to
 * follow that instance in the same frame.
 */
#include "sound/sound_natives.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "instance/record/instance.h"
#include "instance/record/instance_handle.h"
#include "instance/values/instance_natives.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "sound/music.h"
#include "sound/sound_definition.h"
#include "sound/sound_groups.h"
#include "sound/sound_listener.h"
#include "sound/sound_script.h"
#include "sound/sound_system.h"

using qel::ArgF;
using qel::Ref32;
using qel::ScriptObject;

namespace {

// The terminator counts, so a name of 63 characters fits and one of 64 is treated as no name.
constexpr uint32_t kMaxNameBytes = 64;
constexpr float kPi = 3.14159265358979f;
// Used by FocusOn when it starts a blend itself, as its callers pass no time.
constexpr float kBlendTimeUnsetSeconds = 0.1333f;

qel::InstanceHandle s_focusInstance;

template <typename T>
T* Self(ScriptObject* self) {
    // The script object's address is taken as the address of the native value, with no test of its
    // class. A function must therefore stand only in the rows of the class whose type it asks for
    // here.
    return reinterpret_cast<T*>(self);
}

// A text of a loaded script image, when it lies whole in it (else null).
const char* ImageText(uint32_t word) {
    // Word 0 means no text, and an offset past the arena is turned away before a pointer is made
    // from it.
    if (word == 0 || word >= qel::ArenaSize()) return nullptr;
    const auto* text = static_cast<const char*>(qel::ArenaPointer(word));
    for (uint32_t i = 0; i < kMaxNameBytes; ++i) {
        // Each byte is tested before it is read, so a text that runs off the end of the image
        // gives null instead of a read past it.
        if (!qel::ScriptType::LiveImageHolds(text + i, 1)) return nullptr;
        if (text[i] == '\0') return text;
    }
    return nullptr;
}

// ---- music ----

const char* MusicName(const NtMusic& m) { return m.name.IsNull() ? "" : m.name.Get(); }
// Turns seconds into frames at 30 a second and cuts off the rest: 0.5 gives 15, 0.05 gives 1 and
// 0.03 gives 0.
int32_t Frames(float seconds) { return static_cast<int32_t>(seconds * 30.0f); }

void MusicIsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtMusic* other = qel::ArgRef<NtMusic>(argc, args, 0);
    const NtMusic* m = Self<NtMusic>(self);
    // The names are compared as texts, not as addresses, so two values with separate copies of a
    // name are still the same. A value without a name equals one whose name is empty.
    qel::ResultB(result, m != nullptr && other != nullptr && m->slot == other->slot &&
                             std::strcmp(MusicName(*m), MusicName(*other)) == 0);
}
void MusicLoad(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const NtMusic* m = Self<NtMusic>(self);
    // Loading sends the same request as playing, but with the second time at 0 and the last flag
    // false.
    MUSIC_Request(m->slot, MusicName(*m), Frames(ArgF(argc, args, 0)), 0, false);
}
void MusicPlay(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const NtMusic* m = Self<NtMusic>(self);
    MUSIC_Request(m->slot, MusicName(*m), Frames(ArgF(argc, args, 0)), Frames(ArgF(argc, args, 1)), true);
}
void MusicStop(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Of the three requests only this one carries a null name. MusicName never gives null, so
    // loading or playing a value without a name sends an empty text and is not taken for this
    // call.
    MUSIC_Request(Self<NtMusic>(self)->slot, nullptr, Frames(ArgF(argc, args, 0)), 0, false);
}

const qel::NativeRows& NtMusicRows() {
    // Built on the first call and then shared: the script type and SOUND_ScriptRows hand out the
    // same rows, so the numbering cannot differ between them. The other row functions work the
    // same way.
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, MusicIsSame}, {1, MusicLoad}, {2, MusicPlay}, {3, MusicStop}});
    return rows;
}

class NtMusic_ScriptType : public qel::NativeValueType<NtMusic> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtMusicRows(); }
    // From compiled words {name, slot}.
    void ConstructValue(void* address, const void* source) override {
        // The value is constructed before anything is read, so a source that cannot be read still
        // leaves a complete object with its defaults.
        auto* value = new (address) NtMusic{};
        uint32_t words[2];
        if (!qel::ImageWords(source, words, 2)) return;
        // A name that is not whole in the image stays null, but the slot below is still taken.
        if (const char* name = ImageText(words[0])) value->name = Ref32<const char>(name);
        value->slot = static_cast<int32_t>(words[1]);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// ---- sound groups ----

int32_t Group(ScriptObject* self) { return Self<NtSoundGroup>(self)->group; }
void FadeVolumeTo(ScriptObject* s, int32_t argc, const uint32_t* a, Ref32<void>) {
    // Argument 0 is the target and argument 1 the seconds. The group index is passed on as it is,
    // since an index that names no group makes the fade call do nothing.
    SOUND_FadeGroupVolumeTo(Group(s), ArgF(argc, a, 0), ArgF(argc, a, 1));
}
void FadePitchTo(ScriptObject* s, int32_t argc, const uint32_t* a, Ref32<void>) {
    SOUND_FadeGroupPitchTo(Group(s), ArgF(argc, a, 0), ArgF(argc, a, 1));
}
void FadeVolumeBy(ScriptObject* s, int32_t argc, const uint32_t* a, Ref32<void>) {
    // Here argument 0 is a change added to the group's present value, not a target.
    SOUND_FadeGroupVolumeBy(Group(s), ArgF(argc, a, 0), ArgF(argc, a, 1));
}
void FadePitchBy(ScriptObject* s, int32_t argc, const uint32_t* a, Ref32<void>) {
    SOUND_FadeGroupPitchBy(Group(s), ArgF(argc, a, 0), ArgF(argc, a, 1));
}

const qel::NativeRows& NtSoundGroupRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, qel::ScriptNativeEquals},
                                {1, FadeVolumeTo},
                                {2, FadePitchTo},
                                {3, FadeVolumeBy},
                                {4, FadePitchBy}});
    return rows;
}

class NtSoundGroup_ScriptType : public qel::NativeValueType<NtSoundGroup> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtSoundGroupRows(); }
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtSoundGroup{};
        uint32_t word = 0;
        // Without a readable word the group keeps the default of the type.
        if (qel::ImageWords(source, &word, 1)) value->group = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// ---- reverb ----

void ReverbApply(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    const NtReverb* r = Self<NtReverb>(self);
    const SoundInfo* info = SOUND_GetSoundInfo();
    // The parameters are null when the compiled block did not fit in the image, and applying such
    // a value changes nothing. The copy below overwrites the bank's own numbers and keeps no
    // record of the earlier ones, so going back takes another reverb value that holds them.
    if (r->parameters.IsNull() || info == nullptr || info->reverb.IsNull()) return;
    // The sound info's reverb block is the running copy the update writes out.
    std::memcpy(const_cast<float*>(info->reverb.Get()), r->parameters.Get(), sizeof(float) * kSoundReverbParameterCount);
}

const qel::NativeRows& NtReverbRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, qel::ScriptNativeEquals}, {1, ReverbApply}});
    return rows;
}

class NtReverb_ScriptType : public qel::NativeValueType<NtReverb> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtReverbRows(); }
    // The 15 parameters as compiled: kept only when they lie whole in the image.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtReverb{};
        // All 60 bytes, 15 floats of 4, must lie in the image. Only the address is kept, so the
        // value is usable for as long as the image stays loaded.
        if (source != nullptr && qel::ScriptType::LiveImageHolds(source, sizeof(float) * kSoundReverbParameterCount))
            value->parameters = Ref32<const float>(static_cast<const float*>(source));
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// ---- the microphone (the listener) ----

const SoundDefaultsBlock* Defaults() {
    const SoundInfo* info = SOUND_GetSoundInfo();
    // Null when no sound info is set or it has no defaults block; the callers then use 0 for the
    // blend.
    return info != nullptr && !info->defaults.IsNull() ? info->defaults.Get() : nullptr;
}
// A blend toward `target` over `seconds` (at once when not above 0).
void Blend(float& value, SoundFade& fade, float target, float seconds) {
    // Bound here as well as in the listener update, so the fade is complete even if no update has
    // run yet.
    fade.value = &value;
    fade.target = target;
    // A negative time is stored as 0, because FocusOn reads a negative time as a blend that was
    // never given one.
    fade.secondsLeft = seconds > 0.0f ? seconds : 0.0f;
    // Without a time there is nothing for the listener update to step, so the value is written
    // directly.
    if (seconds <= 0.0f) value = target;
}
void ResetFocusBlend(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SoundListener& l = SOUND_GetListener();
    Blend(l.focusBlend, l.focusFade, Defaults() != nullptr ? Defaults()->focusBlend : 0.0f, ArgF(argc, a, 0));
}
void SetFocusBlend(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SoundListener& l = SOUND_GetListener();
    Blend(l.focusBlend, l.focusFade, ArgF(argc, a, 0), ArgF(argc, a, 1));
}
void ResetEarBlend(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SoundListener& l = SOUND_GetListener();
    Blend(l.earBlend, l.earFade, Defaults() != nullptr ? Defaults()->earBlend : 0.0f, ArgF(argc, a, 0));
}
void SetEarBlend(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SoundListener& l = SOUND_GetListener();
    Blend(l.earBlend, l.earFade, ArgF(argc, a, 0), ArgF(argc, a, 1));
}
// Takes a full opening angle and gives the cosine of its half: 0 degrees gives 1, 90 gives about
// 0.707 and 180 gives 0. A wider angle thus means a smaller number, and the listener's starting
// values of 1 and 0 stand for 0 and 180 degrees.
float RearCosine(float degrees) { return std::cos(degrees * 0.5f * kPi / 180.0f); }
void SetRearLowAngle(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SOUND_GetListener().rearLow = RearCosine(ArgF(argc, a, 0));
}
void SetRearHighAngle(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SOUND_GetListener().rearHigh = RearCosine(ArgF(argc, a, 0));
}
void SetRearDistance(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    SOUND_GetListener().rearDistance = ArgF(argc, a, 0);
}
void FocusOn(Instance* instance) {
    // The handle is set before the blends, and with null this also clears hasFocus right away.
    SOUND_SetListenerFocusInstance(instance);
    SoundListener& l = SOUND_GetListener();
    if (instance != nullptr) {
        // A blend never given a time first goes over to the focus.
        if (l.focusFade.secondsLeft < 0.0f) Blend(l.focusBlend, l.focusFade, 1.0f, kBlendTimeUnsetSeconds);
        // Blend itself stores no negative time, so an ear blend that is still running, or was just
        // set at once, is left as the script chose it.
        if (l.earFade.secondsLeft < 0.0f) Blend(l.earBlend, l.earFade, 1.0f, kBlendTimeUnsetSeconds);
        return;
    }
    // Without a focus both blends go back to their defaults.
    const SoundDefaultsBlock* d = Defaults();
    // Unlike the branch above, this replaces blends that a script has set. As hasFocus is already
    // cleared, the listener update puts both points at the camera, and these values show only once
    // there is a focus again.
    Blend(l.focusBlend, l.focusFade, d != nullptr ? d->focusBlend : 0.0f, kBlendTimeUnsetSeconds);
    Blend(l.earBlend, l.earFade, d != nullptr ? d->earBlend : 0.0f, kBlendTimeUnsetSeconds);
}
void SetFocus(ScriptObject*, int32_t argc, const uint32_t* a, Ref32<void>) {
    auto* object = qel::ArgRef<ScriptObject>(argc, a, 0);
    // A null object takes the same path as ClearFocus, and so does an object for which no instance
    // is found.
    FocusOn(object != nullptr ? INSTANCE_OfScriptObject(object) : nullptr);
}
void ClearFocus(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { FocusOn(nullptr); }
void MicrophoneIsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtMicrophone* other = qel::ArgRef<NtMicrophone>(argc, args, 0);
    // A null argument is never the same; otherwise the listener numbers decide.
    qel::ResultB(result, other != nullptr && Self<NtMicrophone>(self)->listener == other->listener);
}

const qel::NativeRows& NtMicrophoneRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, MicrophoneIsSame},
                                {1, ResetFocusBlend},
                                {2, SetFocusBlend},
                                {3, ResetEarBlend},
                                {4, SetEarBlend},
                                {5, SetRearLowAngle},
                                {6, SetRearHighAngle},
                                {7, SetRearDistance},
                                {8, SetFocus},
                                {9, ClearFocus}});
    return rows;
}

class NtMicrophone_ScriptType : public qel::NativeValueType<NtMicrophone> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtMicrophoneRows(); }
    // The compiled source is ignored. Each microphone value starts with the same contents, which
    // fits the single listener that they all control.
    void ConstructValue(void* address, const void*) override { new (address) NtMicrophone{1}; }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// ---- barks ----

void BarkIsValid(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    SoundDefinition definition;
    // Only whether the definition can be found matters; the copy filled in here is dropped.
    qel::ResultB(result, SOUND_FindDefinition(Self<NtBark>(self)->definition, &definition));
}
void BarkGetName(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { qel::ResultStr(result, ""); }

const qel::NativeRows& NtBarkRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, qel::ScriptNativeEquals}, {1, BarkIsValid}, {2, BarkGetName}});
    return rows;
}

class NtBark_ScriptType : public qel::NativeValueType<NtBark> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtBarkRows(); }
    // From compiled words {definition, bark, two words}.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtBark{};
        uint32_t words[4];
        // The four words are read together, so the value gets all of them or keeps all its
        // defaults.
        if (!qel::ImageWords(source, words, 4)) return;
        value->definition = static_cast<int32_t>(words[0]);
        value->bark = static_cast<int32_t>(words[1]);
        value->words[0] = static_cast<int32_t>(words[2]);
        value->words[1] = static_cast<int32_t>(words[3]);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        // The compiled words name no owner, so ConstructValue leaves it at its default and it is
        // filled in here, where the owning object is known.
        static_cast<NtBark*>(address)->owner = Ref32<void>(owner);
    }
};

// ---- the data-only types ----

const qel::NativeRows& NtSoundEndTypeRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, qel::ScriptNativeEquals}});
    return rows;
}

class NtSoundEndType_ScriptType : public qel::NativeValueType<NtSoundEndType> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return NtSoundEndTypeRows(); }
    // A command code 0..6; another reads 0.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtSoundEndType{};
        uint32_t word = 0;
        // The word is unsigned, so a compiled -1 reads as 4294967295, fails the test and leaves
        // the default command.
        if (qel::ImageWords(source, &word, 1) && word <= 6) value->command = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// Carries a single number for scripts. Its type overrides no rows and SOUND_ScriptRows does not
// list it, so the factory is all that it registers.
struct NtDamageType {
    int32_t kind = 0;
};
class NtDamageType_ScriptType : public qel::NativeValueType<NtDamageType> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtDamageType{};
        uint32_t word = 0;
        if (qel::ImageWords(source, &word, 1)) value->kind = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

template <typename T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    // One such function exists for each type, which gives the registration a plain function
    // address. The caller receives the new object as a raw pointer.
    return new T(row);
}

}  // namespace

const qel::NativeRows* SOUND_ScriptRows(const char* className) {
    // A null class name becomes an empty one, matches nothing below and gives null, as does a
    // class without rows such as NtDamageType.
    const std::string name = className != nullptr ? className : "";
    if (name == "NtMusic") return &NtMusicRows();
    if (name == "NtSoundGroup") return &NtSoundGroupRows();
    if (name == "NtReverb") return &NtReverbRows();
    if (name == "NtMicrophone") return &NtMicrophoneRows();
    if (name == "NtBark") return &NtBarkRows();
    if (name == "NtSoundEndType") return &NtSoundEndTypeRows();
    if (name == "NtSound") return &SOUND_SoundScriptRows();
    return nullptr;
}

void SOUND_SetListenerFocusInstance(Instance* instance) {
    s_focusInstance.Set(instance);
    // Losing the focus takes effect at once. A new instance does not: hasFocus and the focus point
    // change only when SOUND_UpdateListenerFocus next reads the handle.
    if (instance == nullptr) SOUND_GetListener().hasFocus = false;
}

void SOUND_UpdateListenerFocus() {
    Instance* focus = s_focusInstance.Get();
    // The handle is read again on each call, so a focus that no longer resolves sends the listener
    // back to the camera. The blends keep their values here, unlike in FocusOn with null.
    if (focus == nullptr) {
        SOUND_GetListener().hasFocus = false;
        return;
    }
    const qel::Vector3 at(focus->position.x, focus->position.y, focus->position.z);
    // The point is copied by the call, so passing the address of a local is fine.
    SOUND_SetListenerFocus(&at);
}

void SOUND_RegisterScriptClasses() {
    // These names must match the ones SOUND_ScriptRows compares with, or a class would have a
    // factory but no rows there. NtSound is left to its own registration function at the end.
    qel::RegisterNativeClassFactory("NtMusic", &Make<NtMusic_ScriptType>);
    qel::RegisterNativeClassFactory("NtSoundGroup", &Make<NtSoundGroup_ScriptType>);
    qel::RegisterNativeClassFactory("NtReverb", &Make<NtReverb_ScriptType>);
    qel::RegisterNativeClassFactory("NtMicrophone", &Make<NtMicrophone_ScriptType>);
    qel::RegisterNativeClassFactory("NtBark", &Make<NtBark_ScriptType>);
    qel::RegisterNativeClassFactory("NtSoundEndType", &Make<NtSoundEndType_ScriptType>);
    qel::RegisterNativeClassFactory("NtDamageType", &Make<NtDamageType_ScriptType>);
    SOUND_RegisterSoundScriptClass();
}
