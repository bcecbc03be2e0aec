// The projectile family (family 7): spears, grapple hooks, bolts and land
// mines. Each instance keeps a ProjectileRecord; its behaviour runs as object
// states (ObjState) fed by the family process (message 179 once a frame), the
// physics contact lists (59, 60) and the launch (PHYSOBJ_Launch). Main thread
// only: contacts of the physics step are kept and answered on the next update.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "objects/family/launched_object.h"
#include "objects/family/projectile_data.h"
#include "physics/contact.h"

class Joint;
struct GameTracker;
struct Instance;

// The projectile flag word (ProjectileRecord::flags). Each bit has one meaning.
inline constexpr uint32_t kProjAimAtPoint = 0x1;
inline constexpr uint32_t kProjAttached = 0x2;          // attached to (hooked on) an instance
inline constexpr uint32_t kProjArmed = 0x4;             // also set by birth under water (message 41)
inline constexpr uint32_t kProjLaunchOption = 0x8;
inline constexpr uint32_t kProjExplosionDone = 0x10;
inline constexpr uint32_t kProjContactPending = 0x20;   // the process posts 479 while set ("moving")
inline constexpr uint32_t kProjContactsClosed = 0x40;   // the contact window is closed ("attached")
inline constexpr uint32_t kProjAimOffsetValid = 0x80;   // aimOffset is relative to the target
inline constexpr uint32_t kProjEmbedFrame = 0x200;      // embedRotation/embedPoint hold a pose to take
inline constexpr uint32_t kProjPlayerLetGo = 0x400;     // a player was made to let go: explode next
inline constexpr uint32_t kProjEmbedRequested = 0x800;
inline constexpr uint32_t kProjStickOption = 0x1000;
inline constexpr uint32_t kProjRelaunchPending = 0x2000;
inline constexpr uint32_t kProjRelaunched = 0x4000;     // relaunched by a player
inline constexpr uint32_t kProjDestroyPending = 0x8000;
inline constexpr uint32_t kProjStopped = 0x10000;       // stopped or dropped
inline constexpr uint32_t kProjFromSupport = 0x20000;   // born from a launcher that answers 381

inline constexpr uint32_t kProjectileNoExpiry = 0xFFFFFFFFu;
inline constexpr float kProjectileDefaultExtent = 22.1235f;

// Messages the family sends and takes.
inline constexpr int32_t kProjMsgAnimEnded = 21;
inline constexpr int32_t kProjMsgBirthed = 41;
inline constexpr int32_t kProjMsgTimed = 51;
inline constexpr int32_t kProjMsgEndOfLife = 62;
inline constexpr int32_t kProjMsgUpdate = 179;
inline constexpr int32_t kProjMsgArmed = 383;
inline constexpr int32_t kProjMsgWake = 406;
inline constexpr int32_t kProjMsgDeferredContact = 479;
inline constexpr int32_t kProjMsgRelease = 480;
inline constexpr int32_t kProjMsgForward = 521;
inline constexpr int32_t kMessageContactList59 = 59;   // {ContactPoint array, count}
inline constexpr int32_t kMessageContactList60 = 60;

// The per-instance record. It is a launched object (PHYSOBJ_Launch writes its
// launch handles): LaunchedObject's own flag word (ObjState::flags, with the
// launched bits of launched_object.h and kObjStateAnimEnded) stays what it
// is; `flags` below is the projectile's word, which hides it by name here.
struct ProjectileRecord : LaunchedObject {
    uint32_t expiryTime = kProjectileNoExpiry;   // game ms; fires once when the clock is strictly past it
    uint32_t flags = 0;                          // kProj...
    float homingTimeLeft = 0.0f;                 // frames at 30 a second
    uint32_t nextWarningTime = 0;
    int32_t armTime = 0;
    uint32_t deflectCount = 0;
    qel::Vector3 aimPoint;
    qel::Vector3 aimOffset;                      // from the target (kProjAimOffsetValid); the attach offset
    // target is LaunchedObject::target (the homing target, relative to which
    // aimOffset is given).
    qel::InstanceHandle owner;                   // threw or fired it; receives its messages
    qel::InstanceHandle launcher;                // the gear or weapon that launched it
    qel::InstanceHandle stuckTo;
    Joint* joint = nullptr;
    Instance* jointOwner = nullptr;
    qel::InstanceHandle m_hitInstance;
    qel::Vector3 m_contactPoint;
    qel::Vector3 m_contactNormal;
    float contactDepth = 0.0f;
    int8_t contactSegment = -1;
    qel::Vector3 impactVelocity;
    qel::Quat embedRotation = qel::kQuatIdentity;
    qel::Vector3 embedPoint;
    qel::InstanceHandle lastPlayerHit;
    qel::Vector3 relaunchVelocity;
    float speedScale = 1.0f;
    uint8_t hasLight = 0;
    uint8_t resyncPending = 0;
    qel::Vector3 lastPosition;
    qel::Vector3 stuckPosition;
    qel::Vector3 reportedPosition;
    uint16_t stuckToNetId = 0;
    uint16_t reportedStuckToNetId = 0;
    bool hasPendingContact = false;
    ContactPoint pendingContact;
    // Who owns the geometry of the stored contact (PROJECTILE_StoreContact),
    // and the kind byte of the collide record that brought it.
    qel::InstanceHandle contactOwner;
    uint8_t contactKind = 0;
    // The process's own bookkeeping, apart from the flag word.
    bool timed = false;              // refreshed by its user; 383 each frame once stale
    bool attachedToPlayer = false;   // hooked on a player
    bool relinkPending = false;      // stuckTo becomes relinkTarget on the next update
    float countdown = 0.0f;          // counted down by the frame time while positive
    uint32_t stamp = 0;              // tick of the last refresh of a timed projectile
    qel::InstanceHandle relinkTarget;
    uint8_t hasSound = 0;
    uint16_t hitSurface = 0;  // surface flags of the last world face hit (impact effects)
    bool embedRetry = false;  // the last embed found no joint free: tried again next update
    bool counted = false;     // in the live-projectile count
    bool destroyed = false;   // PROJECTILE_Destroy ran; the destroy pass takes it
    uint32_t warningsSent = 0;
};

// ---- the family ---------------------------------------------------------------
ProjectileRecord* PROJECTILE_GetRecord(const Instance* instance);
// The projectile section (query 59), null without one or when it would lie
// past the object's data.
const ProjectileData* PROJECTILE_GetData(const Instance* instance);
void PROJECTILE_FamilyInit(Instance* instance, GameTracker* gameTracker);
uintptr_t PROJECTILE_HandleQuery(Instance* instance, int32_t query);
uintptr_t PROJECTILE_HandleMessage(Instance* instance, ObjStateMessage* message);
// The family row's message handler: the message to the current state.
uintptr_t PROJECTILE_Message(Instance* instance, int32_t id, uintptr_t data);
// Live projectiles (the family init counts up, the destroy down).
int32_t PROJECTILE_LiveCount();

// ---- states ---------------------------------------------------------------------
uintptr_t PROJECTILE_StateIdle(Instance* instance, ObjStateMessage* message);
uintptr_t PROJECTILE_StateFlying(Instance* instance, ObjStateMessage* message);
uintptr_t PROJECTILE_StateStuck(Instance* instance, ObjStateMessage* message);
uintptr_t PROJECTILE_StateAttached(Instance* instance, ObjStateMessage* message);
uintptr_t PROJECTILE_StateExploded(Instance* instance, ObjStateMessage* message);
uintptr_t PROJECTILE_StateFaded(Instance* instance, ObjStateMessage* message);
// The returning state (also requested as "resting").
uintptr_t PROJECTILE_StateReturning(Instance* instance, ObjStateMessage* message);
inline constexpr auto PROJECTILE_StateResting = &PROJECTILE_StateReturning;
const char* PROJECTILE_StateName(const Instance* instance);

// ---- operations ---------------------------------------------------------------------
void PROJECTILE_Arm(Instance* instance);
void PROJECTILE_SteerToTarget(Instance* instance);
void PROJECTILE_WarnThreatened(Instance* instance);
void PROJECTILE_DeliverExplosion(Instance* instance);
void PROJECTILE_ReturnToOwner(Instance* instance);
void PROJECTILE_ReleaseHangingPlayers(Instance* instance);
void PROJECTILE_CheckJointBreak(Instance* instance);
void PROJECTILE_Destroy(Instance* instance);
void PROJECTILE_OnJointDestroyed(void* userData, Joint* joint);
void PROJECTILE_OnEffectEnded(Instance* instance);
// The end of life by the data's mode: 1 fade, 2 explode, 3 return, other destroy.
void PROJECTILE_Trigger(Instance* instance);
// The exploded / faded state; a spear's switch is told to the partner unless
// this is the replay of the partner's packet. True when the state switched.
bool PROJECTILE_Explode(Instance* instance, bool replay);
bool PROJECTILE_Fade(Instance* instance, bool replay);
// Owner's machine only, not while a contact is pending: no motion, stopped.
void PROJECTILE_Stop(Instance* instance);
// Drop: the projectile loses its speed and its target.
void PROJECTILE_Drop(Instance* instance);
// The family process handler.
void ProjectileProcess(Instance* instance, GameTracker* gameTracker);
// The partner's stuck report of a spear (SpearAttachPacket), answered by the
// stuck state on its next update.
void PROJECTILE_ReceiveStuckReport(Instance* instance, uint16_t stuckToNetId, const qel::Vector3& position);

// Born as a child of `parent` at bone boneOrMarker (>= 0), marker
// -boneOrMarker (< 0), else at the parent's position; null when the object is
// not loaded or is not a projectile.
Instance* INSTANCE_BirthChildAtBone(Instance* parent, int32_t boneOrMarker, uint16_t objectId, int32_t a, int32_t b);

// ---- contacts -------------------------------------------------------------------------
// The family's collide handler, on the instance's collide record: nothing for
// a switched-off instance (kInstanceFlag2SwitchedOff), while it is returning, or
// against its own parent. Otherwise the contact is stored with the other
// instance, point, normal and depth; a body in flight whose data asks to
// stop on contact keeps its velocity as the impact velocity and stops; the
// contact then waits for the flying state (pending set, closed cleared).
void PROJECTILE_Collide(Instance* instance);
// The contact is copied into the record (pending) with the owner of the
// geometry it touched (the one not `self`'s when self is given, else its
// second, else its first); null clears the stored contact's geometry and
// body words, its mesh group and the owner.
void PROJECTILE_StoreContact(ProjectileRecord* record, const ContactPoint* contact, const Instance* self = nullptr);
// A spear (query-59 kind 4) meeting a surface whose face has the no-stick
// bit (0x8) stops dead: body and instance velocity zeroed, true; else false.
bool INSTANCE_StopOnSoftContact(Instance* instance, const ContactPoint* contact);
// Messages 59 and 60: {ContactPoint array, count}.
void PROJECTILE_HandleContactList(Instance* instance, const ContactPoint* contacts, int32_t count);
void PROJECTILE_RespondToInstanceContact(const ContactPoint* contact, Instance* instance);
bool PROJECTILE_RespondToWorldContact(Instance* instance, const ContactPoint* contact);
// Players and objects of object flag 4: their own response code (+100).
void PROJECTILE_RespondToPlayerContact(const ContactPoint* contact, Instance* instance);
// The grazing test of response 3 with velocity v against surface normal n:
// true when the projectile glanced off (deflected or, past its count, exploded).
bool PROJECTILE_GlanceOff(Instance* instance, const qel::Vector3& v, const qel::Vector3& n);
bool PROJECTILE_ComputeEmbedFrame(const ContactPoint* contact, Instance* instance, const qel::Vector3* triangle);
bool PROJECTILE_Embed(Instance* instance);
// The contact damage to the instance hit (least form: none yet).
void PROJECTILE_ApplyContactDamage(Instance* projectile, Instance* other);
// The hook's response to a contact (null: none held).
void PROJECTILE_HandleGrappleResponse(Instance* hook, const ContactPoint* contact);
