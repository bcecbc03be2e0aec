/*
 * Binds the limit value's script natives to the physics layer. A call reads the value's instance
 * id, joint id and axis, finds the instance by intro unique id, then acts on one of two targets:
 * the joint for enabling and bounds, or the instance's multibody data for requests. The lookup
 * runs afresh on each call, so a value whose instance is gone does nothing. The row table is built
 * on first use.
 */
#include "instance/values/limit_natives.h"

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "script/game_values.h"
#include "script/native_args.h"
#include "script/native_classes.h"

namespace qel {

namespace {

constexpr int32_t kQueryJoint = 254;   // data: the joint id; answers the Joint*
constexpr float kDegreesToRadians = 0.017453292384743690f;

// Id 0 means no instance and is answered without a search; a null value gives null too.
Instance* LimitInstance(const NtLimit* limit) {
    return limit != nullptr && limit->instance != 0
               ? INSTANCE_FindByIntroUniqueID(limit->instance)
               : nullptr;
}
// The joint the limit's instance gives for its joint id; null without.
Joint* LimitJoint(const NtLimit* limit) {
    Instance* instance = LimitInstance(limit);
    return instance != nullptr ? reinterpret_cast<Joint*>(INSTANCE_QueryWithData(
                                     instance, kQueryJoint, static_cast<uintptr_t>(static_cast<uint32_t>(limit->jointId))))
                               : nullptr;
}
// Reads the instance's own pointer, which may be null, so callers test it before posting requests.
InstanceMultibody* LimitMultibody(const NtLimit* limit) {
    const Instance* instance = LimitInstance(limit);
    return instance != nullptr ? instance->multibody : nullptr;
}

void EnableLimit(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The script object pointer is read as the value itself. The fields are touched only after the
    // joint is found, which proves the value non-null.
    const auto* limit = reinterpret_cast<const NtLimit*>(self);
    if (Joint* joint = LimitJoint(limit)) joint->EnableLimit(limit->axis, ArgB(argc, args, 0));
}
template <bool kDegrees>
void SetLimits(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* limit = reinterpret_cast<const NtLimit*>(self);
    // The degree form turns 180 into about 3.14159; the other form passes the numbers through
    // unscaled.
    const float scale = kDegrees ? kDegreesToRadians : 1.0f;
    if (Joint* joint = LimitJoint(limit)) joint->SetLimits(limit->axis, ArgF(argc, args, 0) * scale, ArgF(argc, args, 1) * scale);
}
// Arguments: an unused word, a, b, c.
template <int32_t kKind>
void AddRequest(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* limit = reinterpret_cast<const NtLimit*>(self);
    if (InstanceMultibody* multibody = LimitMultibody(limit))
        multibody->PushRequest(kKind, limit->jointId, limit->axis, ArgF(argc, args, 1), ArgF(argc, args, 2),
                               ArgI(argc, args, 3), 0, 0, 0);
}
template <int32_t kKind>
void RemoveRequests(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The first argument is the integer handed on with the value's joint and axis.
    const auto* limit = reinterpret_cast<const NtLimit*>(self);
    if (InstanceMultibody* multibody = LimitMultibody(limit))
        multibody->RemoveRequests(kKind, limit->jointId, limit->axis, ArgI(argc, args, 0));
}

// The limit rows under the names the native table gives them.
constexpr ImmediateNative SetLimitsDegrees = SetLimits<true>;
constexpr ImmediateNative AddRequestKind1 = AddRequest<1>;
constexpr ImmediateNative RemoveRequestsKind1 = RemoveRequests<1>;

}  // namespace

// The first number of a pair is the native's row, the second what RegisterNativeFunction returns
// for it. The static table registers them once, on the first call.
const std::vector<std::pair<uint32_t, uint32_t>>& LimitNativeRows() {
    // A limit works on its instance's joint and multibody data; each native
    // does nothing without them.
    static const std::vector<std::pair<uint32_t, uint32_t>> limit = {{0, RegisterNativeFunction(EnableLimit)},
                                                                     {1, RegisterNativeFunction(SetLimitsDegrees)},
                                                                     {2, RegisterNativeFunction(SetLimits<false>)},
                                                                     {3, RegisterNativeFunction(AddRequest<0>)},
                                                                     {4, RegisterNativeFunction(AddRequestKind1)},
                                                                     {5, RegisterNativeFunction(RemoveRequests<0>)},
                                                                     {6, RegisterNativeFunction(RemoveRequestsKind1)}};
    return limit;
}

}  // namespace qel

// Hands over the function rather than its table.
void INSTANCE_RegisterLimitNatives() { qel::AddNativeRows("NtLimit", &qel::LimitNativeRows); }
