// Family 34, the articulated object: doors, drawbridges, gates and lifts
// whose pieces each have a body and hang on physics joints described by the
// object's first model and tuned by the object data (limits, motors, gear
// links, breakable joints). Every physics joint call of the family goes
// through ARTIC_CreateJoint and ARTIC_CreateGear. Main thread only.
#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/family_data.h"
#include "objects/family/nav_obstacle.h"
#include "objects/pieced/piece_data.h"

class Joint;
struct GameTracker;
struct Instance;
struct ObjectJointMarker;

inline constexpr int32_t kArticMaxJoints = 32;
inline constexpr uint32_t kArticScriptEventJointBroken = 47;
// Save records of this size or more are not written.
inline constexpr size_t kArticMaxSaveBytes = 0x3FFFFFC;

struct ArticJointUser {
    Instance* instance = nullptr;
    int32_t joint = 0;
};

struct ArticulatedObject : PiecedFamilyData {
    ArticJointUser jointUsers[kArticMaxJoints];
    float pathSpeed = 0.0f;
    float pathForce = FLT_MAX;
    float pathTrackSpeed = 0.0f;
    float drivenValue = 0.0f;
    uint8_t pathEnd = 0;
    int8_t drivenJoint = -1;
    uint8_t pathPlayMode = 0;
    uint8_t pathDirection = 0;
    Joint* joints[kArticMaxJoints] = {};
    uint32_t brokenMask = 0;
    uint8_t animPlaying = 0;      // bit 0
    uint32_t damageTime = 0;
    int32_t damageType = 0;
    int16_t damageShorts[2] = {-1, -1};   // the hit piece, and a spare
    PieceRecord* generated = nullptr;     // one record per model when the data gives none
    int32_t generatedCount = 0;
    qel::Vector3 birthPosition;
    const EngagementProperties* properties = nullptr;
    NavObstacleRecord obstacle;
};

void ARTIC_Init(Instance* instance, GameTracker* gameTracker);
void ARTIC_TearDown(Instance* instance);
void ARTIC_Process(Instance* instance);
void ARTIC_LateProcess(Instance* instance);
uintptr_t ARTIC_Query(Instance* instance, int32_t query);
uintptr_t ARTIC_StateMain(Instance* instance, ObjStateMessage* message);
const ArticulatedObjectRecord* ARTIC_Record(const Instance* instance);
ArticulatedObject* ARTIC_Data(const Instance* instance);

// The settings record of joint `index`: the first with that index and
// without the ignored flag; null for none.
const JointSettings* ARTIC_Settings(const Instance* instance, int32_t index);
// Every model joint record (types 0-10), then the gears (type 11).
void ARTIC_CreateJoints(Instance* instance);
// One joint of types 0-10 into slot `index`; a record naming a piece outside
// the set (other than -1, the world) makes none, with a debug line.
Joint* ARTIC_CreateJoint(Instance* instance, const JointSettings* settings, int32_t index, const ObjectJointMarker& record,
                         ArticulatedObject* data);
// A gear link (type 11) between the two joints its settings name.
Joint* ARTIC_CreateGear(int32_t index, Instance* instance, ArticulatedObject* data);
void ARTIC_JointDestroyed(void* userData, Joint* joint);
// The break handler of the breakable-joint manager: a joint of the owner's
// slots breaks as message 53 breaks it (the pieces it alone held fade);
// false for an owner that is not articulated or does not hold the joint.
bool ARTIC_BreakRegisteredJoint(Instance* owner, Joint* joint);
// The joint in slot `index`; null outside 0..31 or for an empty slot.
Joint* ARTIC_Joint(const Instance* instance, int32_t index);
// The first axis position of a joint, in degrees for angular axes.
float ARTIC_JointAngle(const Instance* instance, int32_t index);
// The joint records of the object's first model (at most the 32 slots).
int32_t ARTIC_ModelJointCount(const Instance* instance);
// How a joint type's axis reads its data: kArticAxis*.
inline constexpr int32_t kArticAxisNone = 0;
inline constexpr int32_t kArticAxisLinear = 1;
inline constexpr int32_t kArticAxisAngular = 2;
int32_t ARTIC_AxisUnit(uint8_t type, int32_t axis);

InstanceScriptData* ARTIC_WriteSave(Instance* instance);
bool ARTIC_ReadSave(Instance* instance, const InstanceScriptData* record);

// The trace's words: "pieces N broken 0 angle A pathend E dir D value V".
int32_t ARTIC_TraceText(const Instance* instance, char* out, int32_t size);
