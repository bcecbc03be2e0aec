/*
 * Gives scripts their camera values: the type classes build a value in its slot from the data
 * image, and the natives act on it when a script calls them. ConstructValue takes what the data
 * holds, and StartMember later adds the owning script's unit, without which a level reference
 * names no record. A native gets the address of such a value and looks up the camera, record or
 * definition afresh in that call; when the lookup fails it does nothing or reports a neutral
 * result. Row tables tie class names to natives: they are built on first use and serve both the
 * registered types and the lookup by name.
 */
#include "camera/camera_script_types.h"

#include <cstring>
#include <new>

#include "camera/camera_manager.h"
#include "camera/camera_settings.h"
#include "camera/camera_shakes.h"
#include "camera/camera_focus_set.h"
#include "camera/camera_view.h"
#include "camera/spline_cameras.h"
#include "data/stream/level_record.h"
#include "game/player/player_list.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "instance/values/instance_values.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::ArgF;
using qel::ArgI;
using qel::ArgRef;
using qel::NativeRows;
using qel::Ref32;
using qel::ResultB;
using qel::ResultF;
using qel::ResultI;
using qel::ScriptObject;

namespace {

template <typename T>
T* Self(ScriptObject* self) {
    // The value structs do not derive from ScriptObject: self is just the address of the value's
    // slot. Nothing checks the cast, so a native may only be bound to a class whose value type is
    // the T it asks for here, and must not use self as a real script object.
    return reinterpret_cast<T*>(self);
}

// A 16-bit index as the data holds it; anything outside 0..32767 counts as
// outside every table.
int16_t IndexFromWord(uint32_t word) {
    // The signed view makes words from 0x80000000 up negative, so one range test covers both ends
    // before the narrowing cast. For example 0x7FFF gives 32767, while 0x8000 and 0xFFFFFFFF both
    // give -1; a bare cast would let 0x10005 pass as index 5.
    const auto index = static_cast<int32_t>(word);
    return index >= 0 && index <= 0x7FFF ? static_cast<int16_t>(index) : static_cast<int16_t>(-1);
}

// The unit the owning script belongs to: a unit script's unit, an instance
// script's instance's current unit; -1 for any other owner.
int16_t OwnerUnitId(ScriptObject* owner) {
    // The -1 is the same value a fresh reference starts with, so a member with no owning unit
    // stays a reference that names no record.
    if (owner == nullptr) return -1;
    if (const auto* unit = dynamic_cast<const qel::NsUnit*>(owner)) return static_cast<int16_t>(unit->GetUnitId());
    if (const Instance* instance = INSTANCE_OfScriptObject(owner)) return static_cast<int16_t>(instance->streamUnitID);
    return -1;
}

// The camera a handle value names; null for an empty or stale handle.
BaseCamera* CameraOf(ScriptObject* self) {
    const NtCameraHandleValue* value = Self<NtCameraHandleValue>(self);
    // The handle is looked up again on each call and the pointer is not kept in the value, so a
    // native has to test the result for null each time.
    return value != nullptr && value->handle != 0 ? CAMERA_FromHandle(value->handle) : nullptr;
}

// Leaves the result slot unwritten; CameraRows binds it to the rows that have no effect.
void NoOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// ---- camera handles ----

void HandleSettingsId(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const BaseCamera* camera = CameraOf(self);
    // -1 stands for "no camera" here, the same number an NtCameraIdValue uses for no id.
    ResultI(result, camera != nullptr ? camera->GetSettingsId() : -1);
}

// Argument 0 picks the player whose camera is changed; the value the native is called on is not
// used.
void AnchoredSetAnchor(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = CAMERA_GetPlayerCameraManager(ArgI(argc, args, 0));
    const auto* anchor = ArgRef<NtCameraLevelRef>(argc, args, 1);
    if (manager == nullptr || anchor == nullptr) return;
    // The packed {unit, index} word is handed on without resolving it here, so no record address
    // leaves this native.
    manager->Anchored().SetAnchorId(CAMERA_LevelRefWord(*anchor));
}

// Same argument order as AnchoredSetAnchor: the player first, then the level reference.
void AutoSplineSetSpline(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = CAMERA_GetPlayerCameraManager(ArgI(argc, args, 0));
    const auto* spline = ArgRef<NtCameraLevelRef>(argc, args, 1);
    if (manager == nullptr || spline == nullptr) return;
    manager->AutoSpline().SetSpline(CAMERA_LevelRefWord(*spline));
}

// Subtracts the three coordinates and sets w to 0, whatever the inputs hold there, because the
// result is used as an offset and not as a point.
qel::Vector4 Minus(const qel::Vector4& a, const qel::Vector4& b) {
    return qel::Vector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

// The spline carried to an anchor that names an instance.
void AutoSplineToAnchor(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Unlike AutoSplineSetSpline this takes no player argument: it works on the camera manager of
    // player 0, as AutoSplineToSum does.
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    // The argument is the 4-byte "anchor" value; the holder it names has the anchor.
    const auto* value = ArgRef<NtAnchor>(argc, args, 0);
    const AnchorRef* anchor = value != nullptr ? value->Get() : nullptr;
    // The tests run from the outside in, as each one dereferences what the one before it proved
    // present. An anchor without an instance leaves the offset as it was.
    if (manager == nullptr || anchor == nullptr || anchor->m_anchor == nullptr ||
        anchor->m_anchor->GetInstance() == nullptr)
        return;
    qel::Vector3 at;
    anchor->GetPosition(at);
    AutoSplineCamera& camera = manager->AutoSpline();
    // The offset is the target less the camera's current point, so adding it to that point gives
    // the anchor's position. With the anchor at (10, 2, 0) and the current point at (4, 2, 0) the
    // offset is (6, 0, 0).
    camera.SetPositionPlayerOffset(Minus(qel::Vector4(at.x, at.y, at.z, 0.0f), camera.PositionPlayerCurrentPoint()));
}

void AutoSplineToSum(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    const auto* a = ArgRef<qel::ScriptVector>(argc, args, 0);
    const auto* b = ArgRef<qel::ScriptVector>(argc, args, 1);
    if (manager == nullptr || a == nullptr || b == nullptr) return;
    AutoSplineCamera& camera = manager->AutoSpline();
    const qel::Vector4 sum(a->x + b->x, a->y + b->y, a->z + b->z, 0.0f);
    // Measured from the start point, where AutoSplineToAnchor measures from the current point.
    // With a = (1, 0, 0), b = (4, 0, 0) and a start point of (2, 0, 0) the offset is (3, 0, 0).
    camera.SetPositionPlayerOffset(Minus(sum, camera.PositionPlayerStartPoint()));
}

// ---- level references ----

void SplineEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtCameraLevelRef>(argc, args, 0);
    const CameraSplineRecord* mine = CAMERA_ResolveSplineRef(*Self<NtCameraLevelRef>(self));
    // Equality is that of the resolved record, not of the reference's fields. A reference that
    // resolves to nothing equals no other, not even itself, which the test on mine ensures: two
    // null records would otherwise compare equal.
    ResultB(result, other != nullptr && mine != nullptr && mine == CAMERA_ResolveSplineRef(*other));
}
void SplineBlendIn(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const CameraSplineRecord* record = CAMERA_ResolveSplineRef(*Self<NtCameraLevelRef>(self));
    // A script cannot tell an unresolved spline from one whose blend time is really 0.
    ResultF(result, record != nullptr ? record->blendIn : 0.0f);
}
void SplineBlendOut(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const CameraSplineRecord* record = CAMERA_ResolveSplineRef(*Self<NtCameraLevelRef>(self));
    ResultF(result, record != nullptr ? record->blendOut : 0.0f);
}

void FocusEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtCameraLevelRef>(argc, args, 0);
    const CameraFocusPointRecord* mine = CAMERA_ResolveFocusRef(*Self<NtCameraLevelRef>(self));
    // The same rule as SplineEquals: both sides must resolve, and to the same record.
    ResultB(result, other != nullptr && mine != nullptr && mine == CAMERA_ResolveFocusRef(*other));
}
void FocusIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const CameraFocusPointRecord* record = CAMERA_ResolveFocusRef(*Self<NtCameraLevelRef>(self));
    ResultB(result, record != nullptr && (record->flags & kFocusPointEnabled) != 0);
}
void FocusEnable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // The flag is changed in the resolved record itself and not in the script's value, so other
    // references to the same focus point see the change through FocusIsEnabled.
    if (CameraFocusPointRecord* record = CAMERA_ResolveFocusRef(*Self<NtCameraLevelRef>(self)))
        record->flags |= kFocusPointEnabled;
}
void FocusDisable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Only the enabled bit is cleared and the other flags stay. The cast is there because ~ works
    // on a promoted int.
    if (CameraFocusPointRecord* record = CAMERA_ResolveFocusRef(*Self<NtCameraLevelRef>(self)))
        record->flags = static_cast<uint8_t>(record->flags & ~kFocusPointEnabled);
}

// The reference an event word names: a unit half with bit 15 set names none.
NtCameraLevelRef RefFromWord(uint32_t word) {
    NtCameraLevelRef ref;
    // The low half is the unit and the high half the index, the layout CAMERA_LevelRefWord writes.
    // 0x00050012 gives unit 18 and index 5; 0xFFFFFFFF gives -1 for both.
    const uint32_t unit = word & 0xFFFFu;
    ref.unitId = (unit & 0x8000u) != 0 ? static_cast<int16_t>(-1) : static_cast<int16_t>(unit);
    ref.index = IndexFromWord(word >> 16);
    return ref;
}

void SplineEventEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* event = ArgRef<CameraSplineEventArg>(argc, args, 0);
    const NtCameraSplineEventValue* mine = Self<NtCameraSplineEventValue>(self);
    if (event == nullptr || mine == nullptr) {
        ResultB(result, false);
        return;
    }
    // The event value has one field more than a level reference, so its unit and index are copied
    // into one to go through the same resolver as the argument's word.
    NtCameraLevelRef own;
    own.unitId = mine->unitId;
    own.index = mine->index;
    const CameraSplineRecord* record = CAMERA_ResolveSplineRef(own);
    // Both the spline and the event value must match. The null test comes first so that two
    // references which name no record do not count as the same event.
    ResultB(result, record != nullptr && record == CAMERA_ResolveSplineRef(RefFromWord(event->reference)) &&
                        mine->value == event->value);
}

// ---- ids ----

void IdIsNone(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Only -1 means none; other negative ids are reported as present.
    ResultB(result, Self<NtCameraIdValue>(self)->id == -1);
}
void IdEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtCameraIdValue>(argc, args, 0);
    // Plain comparison of the numbers without any lookup, so two values that are both -1 are
    // equal, in contrast to SplineEquals.
    ResultB(result, other != nullptr && other->id == Self<NtCameraIdValue>(self)->id);
}

void ShakeStart(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const CameraShakeDefinition* definition = CAMERA_GetShakeDefinition(Self<NtCameraIdValue>(self)->id);
    // An id without a usable definition ends the native before any player is touched.
    if (definition == nullptr) return;
    const float seconds = ArgF(argc, args, 0);
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    // The same definition and duration go to every player present in the session; a slot for which
    // GetPlayer returns null is passed over.
    for (int32_t i = 0; i < players; ++i)
        if (Player* player = PlayerManager::GetPlayer(i)) StartPlayerShake(player, definition, seconds);
}
void ShakeStop(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // The definition is looked up by id again, since ShakeStart stores nothing in the value; it is
    // what StopPlayerEffect gets to name the effect.
    const CameraShakeDefinition* definition = CAMERA_GetShakeDefinition(Self<NtCameraIdValue>(self)->id);
    if (definition == nullptr) return;
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i)
        if (Player* player = PlayerManager::GetPlayer(i)) StopPlayerEffect(player, definition);
}

// ---- camera ----

bool Usable(ScriptObject* self) { return Self<NtCameraValue>(self)->words[0] != 0; }

void CameraEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<NtCameraValue>(argc, args, 0);
    // The 8 bytes are both words of the value, so the word that Usable tests takes part and two
    // unset values are equal.
    ResultB(result, other != nullptr && std::memcmp(other->words, Self<NtCameraValue>(self)->words, 8) == 0);
}
void CameraViewMode(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Acts on player 0 only, and only while the value's first word is not 0.
    if (Usable(self)) SetPlayerViewMode(PlayerManager::GetPlayer(0), ArgI(argc, args, 0));
}
void CameraEndCinematic(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (Usable(self)) EndCinematicCamera(PlayerManager::GetPlayer(0));
}
void CameraReturnArgument(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Hands the first argument back as the result without looking at the camera value; two rows of
    // CameraRows share it.
    ResultI(result, ArgI(argc, args, 0));
}

// ---- the types ----

template <class T>
class PlainType : public qel::NativeValueType<T> {
public:
    using qel::NativeValueType<T>::NativeValueType;
    // The source data is ignored: the slot starts with the struct's default member values, so a
    // camera handle is 0 and an NtCameraValue is not usable until something else fills it.
    void ConstructValue(void* address, const void*) override { new (address) T{}; }
    void CopyValue(void* destination, const void* source) override { this->CopyPlain(destination, source); }
};

class NtCameraHandle_ScriptType : public PlainType<NtCameraHandleValue> {
public:
    using PlainType::PlainType;
};

// Fills its value in two steps. ConstructValue knows only the data and so sets the index; the unit
// depends on the script that owns the member and is set in StartMember. Between the two the unit
// is -1 and the reference names no record.
class NtCameraLevelRef_ScriptType : public qel::NativeValueType<NtCameraLevelRef> {
public:
    using NativeValueType::NativeValueType;
    // The record index from the data's first word; the unit comes at start.
    void ConstructValue(void* address, const void* source) override {
        // The defaults are written before the data is read, so an early return leaves a complete
        // value with null data and -1 for unit and index.
        auto* value = new (address) NtCameraLevelRef{};
        uint32_t word = 0;
        if (!qel::ImageWords(source, &word, 1)) return;
        value->data = Ref32<const void>(source);
        value->index = IndexFromWord(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        static_cast<NtCameraLevelRef*>(address)->unitId = OwnerUnitId(owner);
    }
};

class NtCameraSplineEvent_ScriptType : public qel::NativeValueType<NtCameraSplineEventValue> {
public:
    using NativeValueType::NativeValueType;
    // Takes only the event value, the second word, from the data; the spline index waits for
    // StartMember. The words array is uninitialised and may be read only after ImageWords reports
    // success.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtCameraSplineEventValue{};
        uint32_t words[2];
        if (!qel::ImageWords(source, words, 2)) return;
        value->data = Ref32<const void>(source);
        value->value = static_cast<int32_t>(words[1]);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    // The owner's unit, and the spline index from the data.
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtCameraSplineEventValue*>(address);
        value->unitId = OwnerUnitId(owner);
        uint32_t words[2];
        // Goes through the data pointer kept by ConstructValue. If the words cannot be read, the
        // index keeps what it had, which is -1 for a freshly constructed value.
        if (qel::ImageWords(value->data.Get(), words, 2)) value->index = IndexFromWord(words[0]);
    }
};

class NtCameraId_ScriptType : public qel::NativeValueType<NtCameraIdValue> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtCameraIdValue{};
        uint32_t word = 0;
        // Without readable data the id stays -1, which IdIsNone reports as none.
        if (qel::ImageWords(source, &word, 1)) value->id = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

class NtCamera_ScriptType : public PlainType<NtCameraValue> {
public:
    using PlainType::PlainType;
};

class NtRotationTarget_ScriptType : public qel::NativeValueType<NtRotationTargetValue> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        // The braces zero the whole slot first, because the struct has no default member values; a
        // source that is null or too short leaves it all zero.
        auto* value = new (address) NtRotationTargetValue{};
        if (source != nullptr && qel::ScriptType::LiveImageHolds(source, kRotationTargetBytes))
            std::memcpy(value, source, kRotationTargetBytes);
    }
    // Only the 28 bytes of the value: the slot's tail is not part of it.
    void CopyValue(void* destination, const void* source) override {
        // memmove allows the two ranges to overlap. Copying sizeof(NtRotationTargetValue), 32
        // bytes, would also overwrite the slot's last word.
        if (source != nullptr && destination != source) std::memmove(destination, source, kRotationTargetBytes);
    }
    // Reports 28 and not the 32 bytes of the struct, in line with what CopyValue moves.
    uint32_t GetReportedByteCount() const override { return kRotationTargetBytes; }
};

const NativeRows& AnchoredCameraRows() {
    // A function-local static is built once, on the first call, so later calls hand out the same
    // rows and their address stays valid for CAMERA_ScriptTypeRows. The other row functions work
    // alike.
    static const NativeRows rows = qel::MakeNativeRows({{0, AnchoredSetAnchor}, {1, HandleSettingsId}});
    return rows;
}
const NativeRows& SettingsIdRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, HandleSettingsId}});
    return rows;
}
const NativeRows& AutoSplineCameraRows() {
    static const NativeRows rows = qel::MakeNativeRows(
        {{0, AutoSplineSetSpline}, {1, AutoSplineToAnchor}, {2, AutoSplineToSum}, {3, HandleSettingsId}});
    return rows;
}
const NativeRows& CameraRows() {
    static const NativeRows rows = [] {
        NativeRows r = qel::MakeNativeRows(
            {{0, CameraEquals}, {4, CameraViewMode}, {5, CameraEndCinematic}, {18, CameraReturnArgument},
             {19, CameraReturnArgument}});
        // The no-op is registered once and its number shared by the fifteen rows listed. With the
        // five natives above, rows 0 to 19 are each bound exactly once; a row given a real native
        // must leave this list.
        const uint32_t ignored = qel::RegisterNativeFunction(NoOperation);
        for (uint32_t row : {1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
            r.emplace_back(row, ignored);
        return r;
    }();
    return rows;
}

const NativeRows& SplineRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, SplineEquals}, {1, SplineBlendIn}, {2, SplineBlendOut}});
    return rows;
}
const NativeRows& FocusPointRows() {
    static const NativeRows rows =
        qel::MakeNativeRows({{0, FocusEquals}, {1, FocusIsEnabled}, {2, FocusEnable}, {3, FocusDisable}});
    return rows;
}
const NativeRows& SplineEventRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, SplineEventEquals}});
    return rows;
}
const NativeRows& CameraRefRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, IdIsNone}});
    return rows;
}
const NativeRows& ShakeRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, ShakeStart}, {1, ShakeStop}});
    return rows;
}
const NativeRows& PathSplineRows() {
    static const NativeRows rows = qel::MakeNativeRows({{0, IdEquals}});
    return rows;
}

// Holds the row function and not the rows, so setting up the table builds none of them; that
// happens when a class is first asked for.
struct ClassRows {
    const char* className;
    const NativeRows& (*rows)();
};
// Repeats the pairing of class and rows made in CAMERA_RegisterScriptTypes. The two must be
// changed together, or the lookup by name and the registered type will disagree.
const ClassRows kClassRows[] = {
    {"NtAnchoredCamera", AnchoredCameraRows}, {"NtCombatCamera", SettingsIdRows},
    {"NtExplorationCamera", SettingsIdRows},  {"NtTransitionCamera", SettingsIdRows},
    {"NtAutoSplineCamera", AutoSplineCameraRows}, {"NtCameraSpline", SplineRows},
    {"NtFocusPoint", FocusPointRows},         {"NtCameraSplineEvent", SplineEventRows},
    {"NtCameraRef", CameraRefRows},           {"NtCameraShake", ShakeRows},
    {"NtCameraPathSpline", PathSplineRows},   {"NtCamera", CameraRows},
};

// Gives each type class a plain function with the same signature, which is what lets them all be
// registered as factories by address.
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row);
}

// Adds a row table to a value type without a new class for each pairing:
// NtCameraLevelRef_ScriptType, for instance, serves splines with SplineRows and focus points with
// FocusPointRows. The row function is a template argument, so the object carries no extra field.
template <class T, const NativeRows& (*kRows)()>
class WithRows : public T {
public:
    using T::T;

protected:
    const NativeRows& Natives() const override { return kRows(); }
};

}  // namespace

const CameraSplineRecord* CAMERA_ResolveSplineRef(const NtCameraLevelRef& ref) {
    return reinterpret_cast<const CameraSplineRecord*>(CAMERA_FindSplineRecord(ref.unitId, ref.index));
}

const CameraAnchorRecord* CAMERA_ResolveAnchorRef(const NtCameraLevelRef& ref) {
    return CAMERA_FindAnchor(ref.unitId, ref.index);
}

CameraFocusPointRecord* CAMERA_ResolveFocusRef(const NtCameraLevelRef& ref) {
    // The signs must be tested before packing: CAMERA_LevelRefWord turns -1 into 0xFFFF, after
    // which it is just another 16-bit number.
    if (ref.unitId < 0 || ref.index < 0) return nullptr;
    return CAMERA_FindPlacedFocusPoint(CAMERA_LevelRefWord(ref));
}

uint32_t CAMERA_LevelRefWord(const NtCameraLevelRef& ref) {
    // Going through uint16_t stops sign extension: a unit of -1 widened directly would set the
    // upper 16 bits too and wipe out the index. Unit 18 with index 5 packs to 0x00050012.
    return (static_cast<uint32_t>(static_cast<uint16_t>(ref.unitId))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(ref.index)) << 16);
}

const qel::NativeRows* CAMERA_ScriptTypeRows(const char* className) {
    // A null name is swapped for an empty one because strcmp must not be given null.
    for (const ClassRows& c : kClassRows)
        if (std::strcmp(c.className, className != nullptr ? className : "") == 0) return &c.rows();
    return nullptr;
}

// The type class chosen here fixes the value layout that the natives in its rows cast to through
// Self. NtCameraAnchor, NtCameraSettings and NtRotationTarget are registered without WithRows, so
// they have no entry in kClassRows either.
void CAMERA_RegisterScriptTypes() {
    using qel::RegisterNativeClassFactory;
    RegisterNativeClassFactory("NtAnchoredCamera", &Make<WithRows<NtCameraHandle_ScriptType, AnchoredCameraRows>>);
    for (const char* name : {"NtCombatCamera", "NtExplorationCamera", "NtTransitionCamera"})
        RegisterNativeClassFactory(name, &Make<WithRows<NtCameraHandle_ScriptType, SettingsIdRows>>);
    RegisterNativeClassFactory("NtAutoSplineCamera", &Make<WithRows<NtCameraHandle_ScriptType, AutoSplineCameraRows>>);
    RegisterNativeClassFactory("NtCameraAnchor", &Make<NtCameraLevelRef_ScriptType>);
    RegisterNativeClassFactory("NtCameraSpline", &Make<WithRows<NtCameraLevelRef_ScriptType, SplineRows>>);
    RegisterNativeClassFactory("NtFocusPoint", &Make<WithRows<NtCameraLevelRef_ScriptType, FocusPointRows>>);
    RegisterNativeClassFactory("NtCameraSplineEvent", &Make<WithRows<NtCameraSplineEvent_ScriptType, SplineEventRows>>);
    RegisterNativeClassFactory("NtCameraRef", &Make<WithRows<NtCameraId_ScriptType, CameraRefRows>>);
    RegisterNativeClassFactory("NtCameraShake", &Make<WithRows<NtCameraId_ScriptType, ShakeRows>>);
    RegisterNativeClassFactory("NtCameraPathSpline", &Make<WithRows<NtCameraId_ScriptType, PathSplineRows>>);
    RegisterNativeClassFactory("NtCameraSettings", &Make<NtCameraId_ScriptType>);
    RegisterNativeClassFactory("NtCamera", &Make<WithRows<NtCamera_ScriptType, CameraRows>>);
    RegisterNativeClassFactory("NtRotationTarget", &Make<NtRotationTarget_ScriptType>);
}
