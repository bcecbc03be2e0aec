// What the push-pull and ball-roll activities share: the tuning, the
// network role tests, the proxy's creation and release, and the attach and
// release notices the object receives.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_attachments.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance_handle.h"

class Agent;
class Body;
class Geometry;
class Joint;
class MultibodySystemImpl;
class Player;
struct Instance;

// The object's name for the network log ("(none)" without one).
const char* PushPull_NameOf(const Instance* instance);
// The owner's push-pull values; null without object data.
const PlayerPushPullTuning* PushPull_Tuning(const Agent* agent);
// In an online game, a player instance driven from the partner's machine.
bool PushPull_IsReplica(const Instance* instance);
Instance* PushPull_Live(const qel::InstanceHandle& handle);
// The engagement record's id of the object (0 without one).
int32_t PushPull_EngagementValue(Instance* object);
// The engagement's body of the object, else the object's rigid body.
Body* PushPull_EngagedBody(const Player* player, const Instance* object);
// The game's world when it holds `body` (or for a null body); null for a
// body of any other world, or without a world.
MultibodySystemImpl* PushPull_WorldOf(const Body* body);
// `body` when the game's world holds it, else null.
Body* PushPull_LiveBody(Body* body);
// The instance's heading as a direction in the ground plane.
qel::Vector3 PushPull_Facing(const Instance* instance);
// The instance turned to `yaw` about the up axis.
void PushPull_FaceYaw(Instance* instance, float yaw);
void PushPull_SetPlaybackRate(Agent* agent, float rate);
// The two blend values into `store` and the first processor's parameters 0, 1.
void PushPull_StoreBlend(Agent* agent, float* store, const float blend[2]);
// Message 469 to the player when there is no object or it is held: true.
bool PushPull_Refuse(Player* player, Instance* object);
// Message 346, the hold flag and script event 70 / message 336, the flag
// cleared and the release event.
void PushPull_Attached(Instance* playerInstance, Instance* object, int32_t kind, int32_t value);
void PushPull_Released(Instance* object, int32_t kind);
// The online steps of an attach: false for a replica (its side is built by
// the attach packet's receiver); else the object body marked held (before or
// after the ownership step), the object networked from its intro when nobody
// networks it, and the attach packet sent when the object has an id.
bool PushPull_AnnounceAttach(Player* player, Instance* object, Body* objectBody, bool markFirst, const char* caller);
// A sphere proxy of class 7 carrying `userData`, and its body; null when the
// world has none free.
Geometry* PushPull_CreateProxyGeometry(MultibodySystemImpl* world, float radius, AttachmentUserData* userData);
Body* PushPull_CreateProxyBody(MultibodySystemImpl* world, Geometry* geometry, float mass, float radius,
                               Instance* playerInstance, const char* name, const qel::Vector3& position);
// Destroys what exists of a proxy (the body marked released first when
// asked) and clears both pointers.
void PushPull_DestroyProxy(MultibodySystemImpl* world, Geometry*& geometry, Body*& body, bool markReleased);
void PushPull_NoJointCallback(void* userData, Joint* joint);
// The first local player (the one of PlayerManager::FindPlayerController, or
// the first not driven from the partner's machine); null when none.
Player* PushPull_FirstLocalPlayer();
