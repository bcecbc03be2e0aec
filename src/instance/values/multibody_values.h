// The script values of a physical object made of several rigid bodies: the
// object itself ("multibody"), one of its bodies ("atom"), one of its joints
// ("joint") and one motor axis of a joint ("motor"). The object's family
// answers which atoms and joints it has (queries 321/322 and 307/254); the
// natives read and drive those bodies and joints, post messages to the
// instance and queue joint requests in its multibody data. Every native of a
// value whose instance is gone does nothing and gives a neutral result;
// diagnostics go to "ScriptCritical". Main thread only.
#pragma once
#include <cstdint>

#include "script/native_script_type.h"

struct Instance;

// Compiled member offsets expect these sizes: the instance is held by its
// 32-bit id (instance/value_owner.h; 0 = none), never by a pointer.
struct AtomRef {
    uint32_t instance;
    int32_t atom;
};
static_assert(sizeof(AtomRef) == 8 && alignof(AtomRef) == 4);
struct JointRef {
    uint32_t instance;
    int32_t joint;
};
static_assert(sizeof(JointRef) == 8 && alignof(JointRef) == 4);
struct MotorRef {
    uint32_t instance;
    int32_t joint;
    int32_t axis;  // 0..2

    // The joint's motor `n` counted from 1, clamped to 0..2; the first form
    // reports a joint value without an instance.
    static MotorRef FromOneBased(const JointRef& joint, int32_t n);
    static MotorRef FromOneBasedQuiet(const JointRef& joint, int32_t n);
};
static_assert(sizeof(MotorRef) == 12 && alignof(MotorRef) == 4);
struct MultibodyRef {
    uint32_t instance;
};
static_assert(sizeof(MultibodyRef) == 4 && alignof(MultibodyRef) == 4);

// A reference {instance, value} whose message is "the stored value".
struct StoredMessageRef {
    Instance* instance;
    int32_t value;
};
// Posts message 15 with the value to the instance when there is one; returns
// what the instance answered, or 0 when the reference holds no instance.
uintptr_t PostStoredMessage(const StoredMessageRef& ref);

// Joins "NtAtom", "NtJoint", "NtMotor" and "NtMultibody" to the native class
// registry; call before the script manager registers native types.
void INSTANCE_RegisterMultibodyValueClasses();
