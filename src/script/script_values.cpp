/*
 * Implements the native functions and value handling of the vector, rotation and position script
 * types. Each type has a table pairing function rows with registered natives, built on first use
 * and installed by BindNativeRows when the type is bound. The natives get the value's address as
 * `self` and work on its floats in place, with null checks ahead of each access. Vectors and
 * rotations are plain 16-byte values; a position also carries a list link, so it is linked on
 * construction, unlinked on destruction and copied without the link.
 */
#include "script/script_values.h"

#include <cmath>
#include <cstring>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "script/native_args.h"
#include "script/script_type.h"

namespace qel {

// Rows past the end of the bound type's function table are skipped, and without a bound type the
// count is 0 and nothing is set. For a table of 12 functions, VectorNatives fills rows 0 to 11 and
// rows 12 to 14 are ignored.
void BindNativeRows(NativeScriptType* native, const std::vector<std::pair<uint32_t, uint32_t>>& natives) {
    ScriptType* type = native->GetBoundType();
    const uint32_t rows = type ? CountedLength(type->GetImage()->functions) : 0;
    for (const auto& [row, function] : natives)
        if (row < rows) native->SetNative(row, function);
}

namespace {

// Natives of value types receive the value itself as their self.
float* Floats(ScriptObject* self) { return reinterpret_cast<float*>(self); }

void GetX(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self) ResultF(result, Floats(self)[0]);
}
void GetY(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self) ResultF(result, Floats(self)[1]);
}
void GetZ(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self) ResultF(result, Floats(self)[2]);
}
void SetX(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self) Floats(self)[0] = ArgF(argc, args, 0);
}
void SetY(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self) Floats(self)[1] = ArgF(argc, args, 0);
}
void SetZ(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (self) Floats(self)[2] = ArgF(argc, args, 0);
}
void Assign(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* from = ArgRef<const ScriptVector>(argc, args, 0);
    // Copies all 16 bytes, so w comes along, unlike the single setters, which leave it alone.
    if (self && from) std::memcpy(Floats(self), from, 16);
}
void Set(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (!self) return;
    float* v = Floats(self);
    v[0] = ArgF(argc, args, 0);
    v[1] = ArgF(argc, args, 1);
    v[2] = ArgF(argc, args, 2);
    // Setting the three coordinates also resets w.
    v[3] = 0.0f;
}
void Length(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (!self) return;
    const float* v = Floats(self);
    ResultF(result, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}
void Scale(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (!self) return;
    const float s = ArgF(argc, args, 0);
    // Scales w with the coordinates, although Length leaves it out.
    for (int k = 0; k < 4; ++k) Floats(self)[k] *= s;
}
// Does nothing, but gives its rows a native to call.
void Debug(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// Finds the rotation that turns the first direction onto the second as a quaternion and stores it
// as Euler angles. A missing argument leaves the value unchanged.
void SetFromDirections(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* from = ArgRef<const ScriptVector>(argc, args, 0);
    const auto* to = ArgRef<const ScriptVector>(argc, args, 1);
    if (!self || !from || !to) return;
    Quat q;
    QuatFromTwoVectors(q, Vector3(from->x, from->y, from->z), Vector3(to->x, to->y, to->z));
    Vector3 angles;
    EulerFromQuat(angles, q);
    const float out[4] = {angles.x, angles.y, angles.z, angles.w};
    std::memcpy(Floats(self), out, 16);
}
// Rebuilds the rotation matrix from the three angles and returns one row of it as four floats, so
// the result needs room for 16 bytes.
void Axis(ScriptObject* self, Ref32<void> result, int row) {
    if (!self) return;
    const float* v = Floats(self);
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(v[0], v[1], v[2]));
    ResultWords(result, m.m[row], 16);
}
void GetXAxis(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Axis(self, result, 0); }
void GetYAxis(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Axis(self, result, 1); }
void GetZAxis(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Axis(self, result, 2); }
void TurnDegrees(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (!self) return;
    // Converts degrees to radians in double precision and rounds once: 90 adds about 1.5708 to z.
    // The sum is not wrapped to one turn.
    const float turn = static_cast<float>(static_cast<double>(ArgF(argc, args, 0)) * 0.01745329238474369);
    Floats(self)[2] += turn;
}

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
void Add(Rows& rows, uint32_t row, ImmediateNative f) { rows.emplace_back(row, RegisterNativeFunction(f)); }

}  // namespace

const Rows& VectorNatives() {
    // The static is built on the first call, so binding several types registers these natives
    // once.
    static const Rows rows = [] {
        Rows r;
        for (uint32_t i : {0u, 3u}) Add(r, i, GetX);
        for (uint32_t i : {1u, 4u}) Add(r, i, GetY);
        for (uint32_t i : {2u, 5u}) Add(r, i, GetZ);
        Add(r, 6, SetX);
        Add(r, 7, SetY);
        Add(r, 8, SetZ);
        Add(r, 9, Assign);
        Add(r, 10, Set);
        Add(r, 11, Length);
        Add(r, 12, Scale);
        Add(r, 13, Debug);
        Add(r, 14, Debug);
        return r;
    }();
    return rows;
}

const Rows& RotationNatives() {
    // The direction and axis natives take rows 0 to 3, which moves the shared accessors up by four
    // against VectorNatives: GetX sits at 4 and 7 instead of 0 and 3.
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, SetFromDirections);
        Add(r, 1, GetXAxis);
        Add(r, 2, GetYAxis);
        Add(r, 3, GetZAxis);
        for (uint32_t i : {4u, 7u}) Add(r, i, GetX);
        for (uint32_t i : {5u, 8u}) Add(r, i, GetY);
        for (uint32_t i : {6u, 9u}) Add(r, i, GetZ);
        Add(r, 10, SetX);
        Add(r, 11, SetY);
        Add(r, 12, SetZ);
        Add(r, 13, Assign);
        Add(r, 14, Set);
        Add(r, 15, TurnDegrees);
        Add(r, 16, Debug);
        Add(r, 17, Debug);
        return r;
    }();
    return rows;
}

const Rows& PositionNatives() {
    static const Rows rows = [] {
        Rows r;
        for (uint32_t i : {0u, 3u}) Add(r, i, GetX);
        for (uint32_t i : {1u, 4u}) Add(r, i, GetY);
        for (uint32_t i : {2u, 5u}) Add(r, i, GetZ);
        Add(r, 6, Debug);
        Add(r, 7, Debug);
        return r;
    }();
    return rows;
}

bool NtVectorScriptType::Bind(ScriptType* type) {
    // Comes first because BindNativeRows reads the bound type to learn how many rows there are.
    NativeScriptType::Bind(type);
    BindNativeRows(this, m_rotation ? RotationNatives() : VectorNatives());
    return true;
}

void NtVectorScriptType::ConstructValue(void* address, const void* source) {
    auto* v = static_cast<float*>(address);
    if (!source) {
        std::memset(v, 0, 16);
        return;
    }
    // The compiled initial value: its first word leads to three floats.
    const uint32_t word = *static_cast<const uint32_t*>(source);
    // The source holds an arena reference, not the floats themselves. A null reference zeroes x, y
    // and z; w is not written on either path.
    const auto* xyz = static_cast<const float*>(ArenaPointer(word));
    if (xyz)
        std::memcpy(v, xyz, 12);
    else
        std::memset(v, 0, 12);
}

void NtVectorScriptType::CopyValue(void* destination, const void* source) {
    if (destination != source && source) std::memmove(destination, source, 16);
}

bool NtPositionScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, PositionNatives());
    return true;
}

void NtPositionScriptType::ConstructValue(void* address, const void*) {
    // The initial value is ignored. Init also links the position, which DestructValue has to undo
    // before the memory is reused.
    static_cast<ScriptPosition*>(address)->Init(0.0f, 0.0f, 0.0f);
}

void NtPositionScriptType::DestructValue(void* address) { static_cast<ScriptPosition*>(address)->Destruct(); }

void NtPositionScriptType::CopyValue(void* destination, const void* source) {
    if (!source || destination == source) return;
    // The last 4 of the 16 bytes are the list link. Copying them would overwrite the destination's
    // place in the list with the source's.
    std::memcpy(destination, source, 12);
}

}  // namespace qel
