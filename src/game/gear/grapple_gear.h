// The grapple gear item: where a shot aims and how the hook holds on when it
// arrives (a Fixed joint to the hit body; a hit player gets no joint, the
// player code holds it). The rope, the swing and the release are the player
// code's. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"

struct GrappleDevice;
struct Instance;
class Player;
class Joint;
class Packet;
class GrappleTargetPacket;
class GrappleReleasePacket;
class GrappleAttachPacket;
class GrappleMessagePacket;

// The hook's family data: its flags, what it hit and the joint holding it.
inline constexpr uint32_t kGrappleHookAttached = 0x40;
inline constexpr uint32_t kGrappleHookOnPlayer = 0x800;
inline constexpr uint32_t kGrappleHookClearedOnAttach = 0x10 | 0x20000;
struct GrappleHookData {
    uint32_t flags = 0;
    Instance* hitInstance = nullptr;
    Joint* joint = nullptr;   // cleared when the world destroys the joint
};

// What the record knows of the hook's arrival.
struct GrappleHit {
    Instance* hook = nullptr;
    Instance* instance = nullptr;   // what it hit
    qel::Vector3 point;
    uintptr_t data = 0;
};
// The hook's object state while it holds on. The hook stays where it
// caught; the recall (message 480, kGrappleHookRecallMessage) ends the hold: its body is enabled again
// and it is back in its launched state, from which the projectile's own
// return takes it. Every other message is the shared flag messages'.
uintptr_t GRAPPLE_HookAttachedState(Instance* hook, ObjStateMessage* message);

// Message 259 to the owner: {hook, hit instance, hit point, hit data, the
// surface normal there (zero when not known)}. The grapple attaches its
// rope on it.
inline constexpr int32_t kGrappleHitMessage = 259;
struct GrappleHitEvent {
    Instance* hook;
    Instance* instance;
    qel::Vector4 point;
    uintptr_t data;
    qel::Vector4 normal{};
};
// The grapple's rope takes hold of what a 259 event names, unless it holds
// it already. False when nothing was attached.
bool GRAPPLE_AttachRopeOnHit(Instance* gear, const GrappleHitEvent& event);

// What the fire step aims from.
struct GrappleAim {
    qel::Vector3 origin;                   // the owner's position
    float heading = 0.0f;                  // the owner's turn about z
    float launchHeight = 0.0f;
    const qel::Vector3* storedAim = nullptr;   // a player whose state control holds an aim point
    const qel::Vector3* target = nullptr;      // a live target's marker
    float range = 0.0f;                    // the grapple range for that target
    float stickMagnitude = 0.0f;           // a player owner's aim stick
    qel::Vector3 stickDirection;           // the stick turned into the world
};
// How far a shot without a target reaches.
inline constexpr float kGrappleFreeShotDistance = 1580.25f;
// Below this the stick is not aiming and the owner's heading is used.
inline constexpr float kGrappleStickDeadZone = 0.25f;

// The target the grapple tracks: the instance and its marker (from the
// player's point list 1), whether a shot flies at it, and the hook shot.
inline constexpr uint32_t kGrappleTargetShot = 0x1;
struct GrappleTargetRecord {
    qel::InstanceHandle instance;
    int32_t markerKey = -1;
    uint32_t flags = 0;
    qel::InstanceHandle hook;
};

// The grapple record's state word (GrappleDevice::state).
enum GrappleGearState : uint32_t {
    kGrappleIdle = 0,
    kGrappleTracking = 1,
    kGrappleFiring = 2,
    kGrappleTravelling = 3,
    kGrappleAttached = 6,
    kGrappleRetracting = 7,
    kGrappleReleasing = 8,
};
// Its flag word (GrappleDevice::flags; 0x1 is kGrappleDeviceReady).
// kGrappleHandOff: the player owner's own grapple code holds the grapple
// (PlayerGrappleRoutine), from the tracking on until the release clears it.
inline constexpr uint32_t kGrappleArmed = 0x1;
inline constexpr uint32_t kGrappleFireRequested = 0x8;
inline constexpr uint32_t kGrappleHandOff = 0x10;
inline constexpr uint32_t kGrappleRetractDone = 0x20;
inline constexpr uint32_t kGrappleBelowPoint = 0x40;
inline constexpr uint32_t kGrappleFired = 0x80;
inline constexpr uint32_t kGrappleForceFire = 0x100;
// While a message the partner's grapple handled is handled here.
inline constexpr uint32_t kGrappleReplay = 0x200;
inline constexpr uint32_t kGrappleClearedOnRelease = 0x4 | kGrappleHandOff | kGrappleRetractDone;

// Message 269 to the owner and the values the update sends with it.
inline constexpr int32_t kGrappleNoticeMessage = 269;
inline constexpr uintptr_t kGrappleNoticeButton = 1;    // the hold let go
inline constexpr uintptr_t kGrappleNoticeFalling = 5;   // what it holds falls fast
inline constexpr uintptr_t kGrappleNoticeDisarmed = 6;
inline constexpr uintptr_t kGrappleNoticeBelow = 14;
// Downward speed past which a held body counts as falling.
inline constexpr float kGrappleFallSpeed = 31.605f;
// The player's actions the rope hold reads (held: kActionDown): the one that
// keeps a fired grapple marked, and the one that keeps an unnetworked owner
// on the rope. Action records were 12 bytes where these were given as byte
// offsets 588 and 576 into the action table.
inline constexpr int32_t kGrappleKeepFiredAction = 49;
inline constexpr int32_t kGrappleHoldAction = 48;
// Point list the grapple picks its targets from.
inline constexpr int32_t kGrapplePointList = 1;
// The HUD element the reticle hides, and the virtual screen's scale.
inline constexpr int32_t kGrappleReticleElement = 8;
inline constexpr float kGrappleReticleScaleX = 0.00390625f;
inline constexpr float kGrappleReticleScaleY = 1.0f / 224.0f;

class GrappleGear {
public:
    // Once a frame for a grapple gear item (its row's process routine): the
    // state step, then the below-the-point flag, the owner's notices, the
    // hold of the fire button, a grappled player's release, the target's own
    // update and the reticle. Nothing without a device record or an owner.
    static void Update(Instance* gear);
    // Fires the hook at the aim point: born from the gear's launch record at
    // its origin, launched at its speed with holders {gear, owner, target};
    // the state becomes travelling. Null (nothing changed) without a device,
    // owner or launch record, or when no hook can be born.
    static Instance* Fire(Instance* gear);
    // While armed, not below the point, tracking a target and with no hook
    // out: the target marker on screen places the reticle and hides HUD
    // element 8.
    static void UpdateReticle(Instance* gear);
    // Drops the target (the shared target slot goes back).
    static void ReleaseTarget(Instance* gear);
    // The receive handlers of the two co-op packets (installed with the
    // player's class handlers).
    static void ReceiveTarget(const GrappleTargetPacket& packet);
    static void ReceiveRelease(const GrappleReleasePacket& packet);
    // The partner's hook attached (grapple_gear_network.cpp): with a live
    // hook it is attached here at point A as the local hook attaches; else
    // the attach is kept for the hook's arrival. A missing player, grapple,
    // target, or a point that is not a number: dropped.
    static void ReceiveAttach(const GrappleAttachPacket& packet);
    // The partner's grapple handled a message: handled here with the replay
    // flag set.
    static void ReceiveMessage(const GrappleMessagePacket& packet);
    // The grapple's message handler: the owner hears {code, value}. A copy of
    // the partner's player in a session ignores messages that are not the
    // partner's replayed ones; a player this machine drives tells the
    // partner of each message it handled. False when it was ignored.
    static bool HandleMessage(Instance* owner, uint32_t code, int16_t value);
    // Tells the partner where a hook of a player this machine drives
    // attached (nothing outside a session or for another owner).
    static void SendAttach(Instance* owner, const Instance* target, const qel::Vector3& point);
    static void InstallPacketHandlers();

    // The fire step's aim point: the stored aim point; else a live target's
    // marker, brought back to the range along the line to it; else 1580.25
    // units along the stick (past the dead zone) or the heading, at the
    // launch height.
    static qel::Vector3 AimPoint(const GrappleAim& aim);
    // The hook arrives (the travelling state): it stops at the hit point,
    // the owner hears of the hit, and the hook is fixed to the hit body
    // when it has one; it is then held (attached flags, its body disabled,
    // its attached state). A player hit only marks the hook. Nothing without
    // a hook or hit instance.
    static void AttachHook(Instance* owner, const GrappleHit& hit, GrappleHookData& hookData);
};

// The player's grapple component (component 382) is the grapple gear: its
// state, message handler and network replay flag live there.
using PlayerGrapple = GrappleGear;

// {network id, section} naming a grapple target to the partner: its own
// controller's id, else its parent's with its section in the parent's
// composite (0xFFFF and -1: none).
void GRAPPLE_NameTarget(const Instance* target, uint16_t& id, int16_t& section);

// The player's own grapple code taking over a grapple it owns (the device's
// kGrappleHandOff, run by the tracking state): the device becomes the
// player's grapple record (Player::m_grapple), which its falls, limb locks,
// death and query 326 read while the rope is out. The gear's update gives
// the record back (PlayerGrappleRelease) once the hand-off flag is gone,
// and so does the device's free. Nothing for a null player or gear without
// a device.
void PlayerGrappleRoutine(Player* player, Instance* gear);
// The player lets go of `device` as its grapple record when it holds it.
void PlayerGrappleRelease(Player* player, const GrappleDevice* device);
