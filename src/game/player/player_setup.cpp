/*
 * Builds and takes apart what a player character needs around its instance: the player record,
 * view, physics proxy, hit volumes, animation tracks, health, ammo and cameras.
 * PLAYER_InstallClassHandlers puts PLAYER_SetUp in the class row, and that same handler passes
 * control to PLAYER_TearDown when the instance is flagged as tearing down. Set-up adds the player
 * first, since later steps write into it, and starts the state control last. Tear-down removes the
 * player only after the steps that still read it. The shared-view switch, input curves and
 * movement work arrays are file statics, common to all players.
 */
#include "game/player/player_setup.h"
#include "game/player/player_contacts.h"
#include "camera/player_camera_reset.h"
#include "game/player/player_operations.h"

#include "game/player/player_accessors.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "anim/event_list_format.h"
#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "camera/camera_control.h"
#include "camera/camera_manager.h"
#include "core/memory/allocator.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "game/player/global_player_block.h"
#include "game/player/player_anim_commands.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_anim_steps.h"
#include "game/player/player_blend_weights.h"
#include "game/player/player_expr_table.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_object_check.h"
#include "game/player/player_query.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"
#include "input/player_devices.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "physics/multibody_system.h"
#include "physics/body.h"
#include "physics/physics_attachment.h"
#include "physics/physics_proxy.h"
#include "instance/messages/instance_attach.h"
#include "render/layer/render_view.h"
#include "sound/sound_system.h"
#include "game/player/player_movement.h"
#include "game/player/player_post_physics.h"
#include "net/packets.h"
#include "core/debug/debug_channels.h"

namespace {

// Installed as the state machine's hook, so it runs on state changes and leaves at once when the
// "sc" channel is off. The slot printed is 1 only if the agent is its player's agent 1; an agent
// without a player or state control is printed as slot 0.
void TraceStateChange(const Agent* agent, const SCState* from, const SCTransition* t) {
    if (!qel::TraceEnabled("sc")) return;
    const Player* player = agent->player;
    int32_t slot = 0;
    if (player != nullptr && player->m_stateControl != nullptr && player->m_stateControl->GetAgent(1) == agent) slot = 1;
    const AnimProcessor* processor = agent->Processor();
    qel::TracePrint("sc", "pass %u player %d agent %d state %s from %s transition %d cs %d rate %.3f", gMainLoopPass,
                    PlayerManager::IndexOf(player), slot, Agent::StateName(agent->current),
                    from != nullptr ? Agent::StateName(from) : "-", t != nullptr ? agent->TransitionNumber(t) : -1,
                    agent->criticalSection ? 1 : 0,
                    processor != nullptr ? static_cast<double>(processor->GetPlaybackRate()) : 0.0);
}

}  // namespace

namespace {

// Margins the capsule's height leaves below and above the data height.
constexpr float kCapsuleFootMargin = 8.0f;
constexpr float kCapsuleHeadMargin = 8.0f;
constexpr int32_t kProxyClassPlayer = 12;
constexpr int32_t kProxySteps = 24;
constexpr int32_t kProxyMode = 7;
constexpr int32_t kHitVolumeClass = 3;
constexpr int32_t kProcessor0Tracks = 12;
constexpr int32_t kProcessor1Tracks = 21;
constexpr int32_t kStartTracks = 15;
constexpr float kMotionGravity = -5.72443f;
constexpr float kDegreesToRadians = 0.0174532924f;

bool s_sharedView = true;
PlayerInputCurveSet s_inputCurves;

// The four work arrays of the player movement code.
struct JumpCandidateSlot {
    uint8_t bytes[kJumpCandidateBytes];
};
struct JumpScoreSlot {
    uint8_t bytes[kJumpScoreBytes];
};
qel::DynArray<JumpCandidateSlot> s_jumpCandidates;
qel::DynArray<JumpCandidateSlot> s_jumpCandidates2;
qel::DynArray<JumpScoreSlot> s_jumpScores;
qel::DynArray<int32_t> s_moveWork;

// Null stands both for an instance without an animation component and for a missing processor, so
// callers need just one check.
AnimProcessor* Processor(Instance* instance, int32_t i) {
    return instance->anim != nullptr ? instance->anim->GetProcessor(i) : nullptr;
}

// Tracks are added in two passes, then the count is fixed. Processor 0 grows to 15 and is cut back
// to 12; processor 1 grows to 15 and then to 21. A null from AddTrack ends a loop early, which
// keeps a failed allocation from looping forever.
void SetUpProcessors(Instance* instance) {
    for (int32_t i = 0; i < 2; ++i) {
        if (AnimProcessor* p = Processor(instance, i))
            while (p->TrackCount() < kStartTracks && p->AddTrack(0, 0) != nullptr) {
            }
    }
    constexpr int32_t kFinal[2] = {kProcessor0Tracks, kProcessor1Tracks};
    for (int32_t i = 0; i < 2; ++i) {
        AnimProcessor* p = Processor(instance, i);
        if (p == nullptr) continue;
        while (p->TrackCount() < kFinal[i] && p->AddTrack(0, 0) != nullptr) {
        }
        p->SetTrackCount(kFinal[i]);
    }
    // The section callbacks (installed once the counts are final, as a new
    // count sets every track up afresh).
    const AnimTrackCallback callbacks[5] = {&PLAYER_AnimEvent0, &PLAYER_AnimEvent1, &PLAYER_AnimEventLayer,
                                            &PLAYER_AnimEventLayer3, &PLAYER_AnimEventLayer};
    // The index picks the processor and its callback and is also handed over as the callback's
    // user value, so a layer callback shared by two processors (2 and 4) can tell which one raised
    // the event.
    for (int32_t i = 0; i < 5; ++i) {
        AnimProcessor* p = Processor(instance, i);
        if (p == nullptr) continue;
        p->SetCallbackForAllTracks(callbacks[i], static_cast<uintptr_t>(i));
        p->currentTrack = 0;
    }
    // Written after the loop, so that for section 0 of processor 0 this is the last callback
    // installed.
    if (AnimProcessor* p = Processor(instance, 0)) p->GetSection(0)->callback = &Player::AnimSectionCallback;
}

// The instance pointer travels as the callbacks' user value, so these installs must not outlive
// the instance. Processors 0 to 3 get the blend callback; processor 4, which does get an event
// callback in SetUpProcessors, is left out. Without an animation component the expression table is
// not bound either.
void SetUpBlendCallbacks(Instance* instance) {
    if (instance->anim == nullptr) return;
    instance->anim->SetUpdateHook(&PLAYER_EmptyAnimUpdate, instance);
    for (int32_t i : {1, 2, 0, 3}) {
        if (AnimProcessor* p = Processor(instance, i))
            p->SetBlendCallback(&PLAYER_BlendCallback, reinterpret_cast<uintptr_t>(instance));
    }
    PLAYER_BindExprTable(instance);
}

void ReserveWorkArrays() {
    s_jumpCandidates.Reserve(256);
    s_jumpCandidates2.Reserve(128);
    s_jumpScores.Reserve(32);
    s_moveWork.Reserve(128);
}

// Must run after the manager has added the player. With the shared view on, a lone player finds
// itself as player 0 and views itself; a second one takes over player 0's camera manager and view
// index 0. With it off, the index comes from the count, which includes the new player: two players
// give the second index 1.
void SetUpView(Player* player) {
    Player* first = PlayerManager::GetPlayer(0);
    if (first != nullptr && s_sharedView) {
        player->view.cameraManager = first->m_cameraManager;
        player->view.viewIndex = 0;
        player->view.viewedPlayer = first;
    } else {
        player->view.cameraManager = player->m_cameraManager;
        player->view.viewIndex = PlayerManager::GetPlayerCount() - 1;
        player->view.viewedPlayer = player;
    }
}

// Components not written here keep their values: rotation.z survives, so the instance keeps the
// turn about z it was created with.
void ClearInstanceMotion(Instance* instance) {
    instance->motion[kInstanceMotionVelocity + 1] = instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
    instance->motion[kInstanceMotionSecond + 1] = instance->motion[kInstanceMotionSecond + 2] = 0.0f;
    instance->motion[kInstanceMotionGravity + 2] = 0.0f;
    instance->rotation.x = instance->rotation.y = 0.0f;
}

// A character whose data has no health block gets no health component, and so neither the damage
// filter nor the damage reaction. The callbacks go on right after creation, before set-up moves on
// to anything that could deal damage.
void CreateHealth(Instance* instance, const PlayerObjectData* data) {
    const PlayerHealthBlock* block = data != nullptr ? data->body.health.Get() : nullptr;
    if (block == nullptr) return;
    qel::HealthComponent* health = INSTANCE_CreateHealthComponentWith(instance, block->value, block->maximum);
    if (health == nullptr) return;
    health->m_damageCallback = &PLAYER_DamageFilter;
    health->m_postDamageCallback = &PLAYER_DamageTaken;
}

// The player may be null; the proxy and its body are deleted all the same, and only the handle
// bookkeeping is skipped. Attachments are removed from the last slot to the first, with -1 marking
// an empty slot. The handles are reset so that a later set-up does not look up attachments of a
// proxy that is gone.
void ReleaseProxy(Instance* instance, Player* player) {
    PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr) return;
    for (int32_t i = Player::kProxyAttachments - 1; i >= 0; --i) {
        if (player != nullptr && player->proxyAttachments[i] != -1) proxy->RemoveAttachment(player->proxyAttachments[i]);
        if (player != nullptr) player->proxyAttachments[i] = -1;
    }
    // Deleting the proxy frees its collision prims.
    if (player != nullptr) player->collisionPrimHandle = -1;
    // The instance lets go of the proxy before anything is deleted, so nothing can reach a
    // half-destroyed proxy through it. The body is deleted separately and its pointer cleared
    // before the proxy itself goes.
    instance->physicsProxy = nullptr;
    delete proxy->body;
    proxy->body = nullptr;
    delete proxy;
}

// The extra physical object tied to the instance goes with the character.
void ReleasePhysicsAttachmentOf(Instance* instance) {
    PhysicsAttachment* record = instance->physicsAttachment;
    if (record == nullptr) return;
    instance->physicsAttachment = nullptr;
    ReleasePhysicsAttachment(record);
    delete record;
}

// Every collision primitive of the character's current model collides in
// the player's way.
void SetPrimitiveMode(Instance* instance) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr || record->primitives == nullptr) return;
    // The bits are assigned whole, not merged, so whatever a primitive carried before is lost.
    for (int32_t i = 0; i < record->primitiveCount; ++i) record->primitives[i].bits = kPrimitiveBitsPlayer;
}

void ResetSoundForPlayer(Player* player) {
    SOUND_SetReverb(0, 0.0f);
    SOUND_ClearGroupMuteBits(kSoundGroupMuteBitsPlayerReset);
    SOUND_MuteForPlayerDeath(false);
    player->deathSoundMuted = 0;
}

void ReleaseHitVolumes(Player* player) {
    if (player == nullptr || player->m_targeting == nullptr) return;
    player->m_targeting->ReleaseGeometries();
}

}  // namespace

int32_t PLAYER_CountHeldPlayers() {
    int32_t n = 0;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        // The link must hold both ways: with two players listed, one of whose instances no longer
        // leads back to it, the result is 1.
        if (player->m_instance != nullptr && INSTANCE_GetPlayer(player->m_instance) == player) ++n;
    }
    return n;
}

void PLAYER_SetSharedView(bool on) { s_sharedView = on; }
bool PLAYER_IsSharedView() { return s_sharedView; }

void PLAYER_AnimEventLayer3(AnimProcessor*, int32_t, const void*, int32_t, int32_t, intptr_t, intptr_t, uintptr_t) {}
void PLAYER_EmptyAnimUpdate(void*) {}

const PlayerInputCurveSet& PLAYER_GetInputCurves() { return s_inputCurves; }

void PLAYER_ResetInputCurves() {
    PlayerInputCurveSet& set = s_inputCurves;
    // Starting from a default set zeroes the points beyond each curve's count: after the fills, a
    // four-point curve has points[4] and points[5] at 0, and readers must go by count.
    set = PlayerInputCurveSet{};
    set.header = {0, 1, 1.0f, 1, 0.0f};
    // The second table is the first one mirrored, b[i] = 1 - a[3 - i]: 1 - 0.25 gives 0.75 and 1 -
    // 0.0625 gives 0.9375. The third is its own mirror, as 0.1 and 0.9 or 0.25 and 0.75 add up to
    // 1. A changed point needs its partner changed to keep this symmetry.
    const float a[4] = {0.0f, 0.0625f, 0.25f, 1.0f};
    const float b[4] = {0.0f, 0.75f, 0.9375f, 1.0f};
    const float c[6] = {0.0f, 0.1f, 0.25f, 0.75f, 0.9f, 1.0f};
    auto fill = [](PlayerInputCurve& curve, const float* points, int32_t n) {
        curve.count = n;
        for (int32_t i = 0; i < n; ++i) curve.points[i] = points[i];
    };
    fill(set.curves[0], a, 4);
    fill(set.curves[1], b, 4);
    fill(set.curves[2], c, 6);
    fill(set.curves[3], a, 4);
    fill(set.curves[4], b, 4);
}

// The two arguments are not interchangeable: the class is read from the first geometry, while the
// owner and player are looked up from the second.
bool PLAYER_ProxyGeometryFilter(const Geometry* a, const Geometry* b) {
    if (a == nullptr || b == nullptr) return true;
    const int32_t cls = a->GetCollisionClass();
    if (cls == kProxyClassPlayer || cls == kProxyClassPlayer + 1) return false;
    if (cls != 9) return true;
    // The owner data is cast without a type check, so geometry that reaches this point must carry
    // a GeometryOwner or null. Each missing link on the way to the targeting answers true, which
    // leaves the collision on.
    const auto* owner = static_cast<const GeometryOwner*>(b->GetOwnerData());
    const Instance* other = owner != nullptr ? owner->owner : nullptr;
    if (other == nullptr) return true;
    const Player* player = INSTANCE_GetPlayer(other);
    if (player == nullptr || (other->flags & kInstanceFlagPlayer) == 0) return true;
    return !(player->m_targeting != nullptr && player->m_targeting->TestFlag(kTargetingFlagFinishingGrab));
}

// Can be called again on the same instance: an existing proxy, body and collision capsule are
// kept, while the configuration is written afresh and the body is moved back to the instance. Hit
// volumes come last and need both the targeting component and object data; without either, the
// function ends after the proxy.
void Player::SetUpPhysicsProxy() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // 1: the model's own items of types 7 and 9 are carried (the markup
    // added later at birth is marked as it is added).
    INSTANCE_MarkPlayerCarriedMarkup(instance);
    // 2
    SetPrimitiveMode(instance);
    if (instance->physicsProxy == nullptr) instance->physicsProxy = new (std::nothrow) PhysicsProxy;
    if (PhysicsProxy* proxy = instance->physicsProxy) {
        PhysicsProxyConfig config;
        config.instance = instance;
        config.proxyClass = kProxyClassPlayer;
        // The two margins take 16 off the data height, so a height of 100 gives a capsule height
        // of 84. Nothing clamps the result, so data heights below 16 turn it negative.
        config.capsuleHeight = data != nullptr ? data->body.height - kCapsuleFootMargin - kCapsuleHeadMargin : 0.0f;
        config.radius = data != nullptr ? data->body.radius : 0.0f;
        config.steps = kProxySteps;
        if (data != nullptr) {
            config.tuning[0] = data->body.proxyTuning[0];
            config.tuning[1] = data->body.proxyTuning[1];
        }
        config.mode = kProxyMode;
        config.enabled = 1;
        config.flags = 0;
        config.filter = &PLAYER_ProxyGeometryFilter;
        proxy->Configure(config);
        proxy->currentOffset = qel::Vector3(0.0f, 0.0f, 0.0f);
        // The proxy's body: a kinematic record the drive places (it is not in
        // the physics world), at the zero offset from the instance.
        if (proxy->body == nullptr) {
            proxy->body = new (std::nothrow) Body;
            if (proxy->body != nullptr) {
                proxy->body->Init(nullptr);
                proxy->body->SetName("player proxy");
                proxy->body->SetFlagBit6();
            }
        }
        if (proxy->body != nullptr) proxy->body->SetPosition(instance->position);
        // The collision prim a held object's preset switches on: a capsule of
        // the proxy's own size on the proxy's body, made once and off until a
        // preset asks for it.
        if (collisionPrimHandle < 0 || proxy->FindCollisionPrim(collisionPrimHandle) == nullptr) {
            // The handle is looked up as well as tested for sign, because a number kept from an
            // earlier proxy may not exist in this one. The new capsule is disabled straight away,
            // before the proxy is activated.
            collisionPrimHandle =
                proxy->AddCapsuleAttachment(nullptr, config.radius, config.capsuleHeight, -1, kProxyClassPlayer);
            if (CollisionPrim* prim = proxy->FindCollisionPrim(collisionPrimHandle)) prim->Disable();
        }
        proxy->Activate();
    }
    m_interaction = 0;
    if (m_targeting == nullptr || data == nullptr) return;
    const uint32_t count = data->body.hitVolumeCount;
    m_targeting->hitVolumes.Resize(static_cast<int32_t>(count));
    const PlayerHitVolume* volumes = data->body.hitVolumes.Get();
    // The world is left null only when there are no volumes, in which case the loop below does not
    // run and never dereferences it.
    MultibodySystemImpl* world = count != 0 ? &GetMultibodySystem() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerHitVolume& def = volumes[i];
        PlayerHitVolumeEntry& entry = m_targeting->hitVolumes[static_cast<int32_t>(i)];
        entry.index = static_cast<int32_t>(i);
        // Stored as a byte distance from the start of the object data, so adding it to the data
        // pointer leads back to the definition. Index and offset are filled in before the shape
        // test, which means an entry without geometry still names its definition.
        entry.definitionOffset = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(&def) -
                                                       reinterpret_cast<const uint8_t*>(data));
        if (def.shape == 0) continue;
        Geometry* geometry = world->CreateGeometry();
        if (geometry == nullptr) continue;
        const qel::Vector3 at(def.position[0], def.position[1], def.position[2]);
        qel::Quat turn;
        // Angles are authored in degrees: 90 becomes about 1.5708 radians.
        qel::QuatFromEuler(turn, qel::Vector3(def.angles[0] * kDegreesToRadians, def.angles[1] * kDegreesToRadians,
                                              def.angles[2] * kDegreesToRadians));
        switch (def.shape) {
            case kPlayerHitVolumeSphere: geometry->InitSphere(def.size[0], at); break;
            case kPlayerHitVolumeCapsule: geometry->InitCapsule(def.size[0], def.size[1], at, turn); break;
            // Any nonzero shape other than sphere or capsule ends up as a box; shape 0 was skipped
            // above.
            default: geometry->InitBox(qel::Vector3(def.size[0], def.size[1], def.size[2]), at, turn); break;
        }
        // The two values differ only in bit 0: material 1 leaves it clear (8), every other
        // material sets it (9).
        geometry->SetFlags(def.material == 1 ? 8 : 9);
        geometry->SetCollisionClass(kHitVolumeClass);
        entry.geometry = geometry;
    }
}

// An instance without a player falls back to player 0's camera manager, but the cameras are still
// pointed at the instance passed in, not at player 0's own.
void PLAYER_BindCameras(Instance* instance) {
    const Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) player = PlayerManager::GetPlayer(0);
    // While the debug camera runs its manager (the global one) is in charge.
    CameraManager* manager = (gGT.stateFlags & kStateFlagDebugCamera) != 0 ? GetCameraManager()
                             : player != nullptr                           ? player->m_cameraManager
                                                                           : nullptr;
    if (manager == nullptr) return;
    manager->SetPlayerInstance(instance);
    manager->SetTargetForAll(instance);
}

// Goes to the player's own manager whatever the debug camera is doing. When PLAYER_BindCameras has
// spoken to the global manager instead, this call is what points the player's cameras at the
// instance.
void PLAYER_BroadcastPlayerInstance(Player* player, Instance* instance) {
    if (player != nullptr && player->m_cameraManager != nullptr) player->m_cameraManager->SetTargetForAll(instance);
}

void PLAYER_ResetView(Player* player) {
    Player* owner = player;
    if (owner == nullptr || s_sharedView) owner = PlayerManager::GetPlayer(0);
    if (owner == nullptr) return;
    owner->camera.overrideActive = 0;
    // A half-angle tangent of 1 is 45 degrees, so the view restarts with a 90 degree field of
    // view.
    owner->camera.tanHalfFov = 1.0f;
    for (int32_t i = 0; i < PlayerCamera::kPlaneCount; ++i) {
        owner->camera.planeNormals[i] = qel::Vector4();
        owner->camera.planeOffsets[i] = 0.0f;
    }
    // The layout uses the stored view index, so SetUpView has to have filled it in first;
    // PLAYER_SetUp keeps that order.
    RENDER_LayoutViewport(owner->view.desc, owner->view.viewIndex, false);
    if (owner->m_cameraManager != nullptr) owner->m_cameraManager->ResetState();
}

void Player::ReleaseCameraRecord() { PlayerCamera_ClearEffectSlots(this); }

// The instance flags and object data are written even when the manager gives no player; everything
// after that needs one and is skipped. Object data may be missing too, and the steps that read it
// then keep their defaults. The order of the steps matters: the view is chosen before it is reset,
// and the proxy and health exist before any state runs.
void PLAYER_SetUp(Instance* instance, void*) {
    if (instance == nullptr) return;
    if (instance->flags & kInstanceFlagTearingDown) {
        PLAYER_TearDown(instance);
        return;
    }
    // 1-3
    instance->flags |= kInstanceFlagPlayer;
    PlayerManager* manager = PlayerManager::Get();
    Player* player = manager != nullptr ? manager->AddPlayer(instance, 0) : nullptr;
    // The new player's point lists take every instance already alive.
    if (player != nullptr && player->m_pointLists != nullptr) player->m_pointLists->AddLiveInstances();
    instance->flags2 |= kInstanceFlag2SaveState;
    if (instance->object != nullptr) instance->objectData = instance->object->objectData;
    // The clear comes before the set: flags of 0x11 lose bit 0x10 and gain 0x2100, ending as
    // 0x2101.
    instance->flags = (instance->flags & ~kInstanceFlagSetUpClear) | kInstanceFlagsPlayerSetUp;
    if (player == nullptr) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // 4-5
    AnimBlendCurves_Init();
    player->ResetCameraBlock();
    // The player's camera starts afresh: its view block and its shakes.
    ResetPlayerCameraControl(player);
    player->SetUpPhysicsProxy();
    player->contactByte = 0;
    SetUpView(player);
    // 6
    ClearInstanceMotion(instance);
    // 7
    PLAYER_ResetInputCurves();
    // The handlers are copied from the class row, so PLAYER_InstallClassHandlers has to run before
    // the first player is set up. Without a row the instance keeps the handlers it has.
    if (const ObjectClass* c = INSTANCE_GetObjectClass(kObjectClassPlayerRow)) {
        instance->collideHandler = c->collide;
        instance->processHandler = c->process;
    }
    ResetSoundForPlayer(player);
    // 8-9
    SetUpProcessors(instance);
    if (data != nullptr)
        for (int32_t i = 0; i < 3; ++i) instance->extent[i] = data->body.extents[i];
    player->ResetMotionRecords();
    PLAYER_StartFreeMotion(instance, kMotionGravity);
    // 10
    player->SetupLimbLocks();
    // 11
    gGT.playerCollisionMode = 0;
    InputFlushControllers();
    // Only a positive dead zone is applied; zero leaves the controller's own setting. It goes to
    // axes 0 and 1 of the first controller, whichever player is being set up.
    if (data != nullptr && data->body.stickDeadZone > 0.0f && gInputControllers[0] != nullptr) {
        gInputControllers[0]->SetAxisDeadZone(0, data->body.stickDeadZone);
        gInputControllers[0]->SetAxisDeadZone(1, data->body.stickDeadZone);
    }
    // 12-14
    SetUpBlendCallbacks(instance);
    ReserveWorkArrays();
    if (GlobalPlayerBlock* block = PLAYER_GlobalBlock()) block->Reset();
    if (player->m_effectChannels != nullptr) player->m_effectChannels->Reset();
    // 15
    CreateHealth(instance, data);
    // 16
    player->m_ammo.owner = player;
    if (data != nullptr) {
        player->m_ammo.SetTypeTable(data->gear.ammoTypes.Get(), data->gear.ammoTypeCount);
        // Fresh base levels take the content rows' upgrades again.
        player->m_ammo.contentRowsApplied = false;
        // One level is read for each of the kTypes ammo types, independent of ammoTypeCount, so
        // the data's level table must have at least kTypes entries.
        if (const int32_t* levels = data->gear.baseLevels.Get())
            for (int32_t type = 0; type < PlayerAmmo::kTypes; ++type) player->m_ammo.base[type] = levels[type];
    }
    // Runs after the base levels and the cleared flag are in place, since it works from them;
    // without object data it still runs on what the ammo record holds.
    player->m_ammo.Recompute();
    PLAYER_BindCameras(instance);
    PLAYER_BroadcastPlayerInstance(player, instance);
    PLAYER_ResetView(player);
    if (player->m_stateControl != nullptr) player->m_stateControl->Start(player);
}

// The player-only flag leaves the proxy, health component and extra block on the instance. In the
// full path, the state control stops while the player is still whole, and the proxy goes while the
// attachment handles can still be read from it. After RemovePlayer the player pointer must not be
// used; the remaining steps touch only the instance.
void PLAYER_TearDown(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    PlayerManager* manager = PlayerManager::Get();
    if ((instance->flags2 & kInstanceFlag2ReleasePlayerOnly) != 0) {
        // Only the player goes: it leaves the list with it (no one may read a
        // freed player) and its components go with it.
        if (manager != nullptr) manager->RemovePlayer(instance);
        return;
    }
    TrackedInstances_KillAll();
    if (player != nullptr) {
        player->ReleaseLimbLocks();
        player->ReleaseCameraRecord();
    }
    if (player != nullptr && player->m_stateControl != nullptr) player->m_stateControl->Stop();
    ReleaseHitVolumes(player);
    ReleaseProxy(instance, player);
    INSTANCE_DestroyHealthComponent(instance);
    if (manager != nullptr) manager->RemovePlayer(instance);
    // The destructor call and the allocator's Free are paired by hand, as the block's memory
    // belongs to the default allocator and a plain delete would not match it. It goes after
    // RemovePlayer, because the block is the instance's link to its player.
    if (instance->extra != nullptr) {
        instance->extra->~InstanceExtraBlock();
        qel::GetDefaultAllocator()->Free(instance->extra);
        instance->extra = nullptr;
    }
    ReleasePhysicsAttachmentOf(instance);
}

const Instance* PLAYER_InteractionObject(const Instance* character) {
    const Player* player = INSTANCE_GetPlayer(character);
    return player != nullptr ? player->InteractionObject() : nullptr;
}

void PLAYER_InstallClassHandlers() {
    // A missing class row skips just the six handlers; the hooks below are global and are
    // installed either way.
    if (ObjectClass* c = INSTANCE_GetObjectClass(kObjectClassPlayerRow)) {
        c->setup = &PLAYER_SetUp;
        c->process = &PLAYER_Process;
        c->collide = &PLAYER_Collide;
        c->extra = &PLAYER_PostPhysics;
        c->query = &PLAYER_Query;
        c->message = &PLAYER_HandleMessage;
    }
    PLAYER_InstallObjectDataCheck();
    COLLISION_SetInteractionObjectLookup(&PLAYER_InteractionObject);
    COLLISION_SetGamePairRowsInstaller(&PlayerContactTable::OnWorldMade);
    SC_SetStateHook(&TraceStateChange);
    PLAYER_InstallAnimTargetRoutine();
    RevivalPacket::s_receiveHandler = &PLAYER_ReceiveRevival;
    // The partner's player event replays on its mirror as the input that
    // raised it there.
    EventPacket::s_playerEvent = [](Instance* instance, int32_t eventId) {
        // An event for an instance that has no player is dropped.
        if (Player* player = INSTANCE_GetPlayer(instance)) player->m_inputEvents.Push(eventId, 0);
    };
}

// The change total covers all agents of the session's players, while the names come from player 0
// alone. If that player's agent 0 is in a state called Idle and there is no agent 1, the text is
// "Idle/-". Text longer than the buffer is cut, and a null changes pointer just skips the total.
void PLAYER_DescribeStateControl(char* states, size_t size, int32_t* changes) {
    int32_t total = 0;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr || player->m_stateControl == nullptr) continue;
        for (const Agent* agent : player->m_stateControl->agents)
            if (agent != nullptr) total += agent->stateChanges;
    }
    const Player* first = PlayerManager::GetPlayer(0);
    const PlayerStateControl* control = first != nullptr ? first->m_stateControl : nullptr;
    const Agent* a0 = control != nullptr ? control->GetAgent(0) : nullptr;
    const Agent* a1 = control != nullptr ? control->GetAgent(1) : nullptr;
    std::snprintf(states, size, "%s/%s", a0 != nullptr && a0->current != nullptr ? Agent::StateName(a0->current) : "-",
                  a1 != nullptr && a1->current != nullptr ? Agent::StateName(a1->current) : "-");
    if (changes != nullptr) *changes = total;
}

namespace {
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
}  // namespace

// With push set, a preset is stacked and applied, and null takes the top one off. Without push, a
// preset is applied directly and the stack stays as it is. Pushing A, pushing B and then popping
// twice applies A, then B, then A again, and finally the targets saved before A.
void Player::ApplyPhysicsProxyPreset(const PhysicsProxyPreset* preset, bool push) {
    PhysicsProxy* proxy = m_instance != nullptr ? m_instance->physicsProxy : nullptr;
    if (proxy == nullptr) return;
    if (push && preset == nullptr) {
        if (m_proxyPresetCount == 0) return;
        m_proxyPresets[--m_proxyPresetCount] = nullptr;
        if (m_proxyPresetCount == 0) {
            proxy->SetTargetShapeSize(m_proxyBaseTargets.radius, m_proxyBaseTargets.length);
            proxy->SetTargetOffset(m_proxyBaseTargets.offset);
            proxy->SetTargetOrientation(m_proxyBaseTargets.orientation);
            return;
        }
        // The entry below the removed one becomes the preset to apply and falls through to the
        // shared code at the end.
        preset = m_proxyPresets[m_proxyPresetCount - 1];
    } else if (push) {
        // A full list leaves both the stack and the proxy's current targets unchanged.
        if (m_proxyPresetCount >= kProxyPresetDepth) {
            QEL_DPRINTF(g_dcStateControl, "ApplyPhysicsProxyPreset: preset list full, preset not pushed\n");
            return;
        }
        // The base is saved only when the stack is empty; saving it on later pushes would record
        // another preset's values as the base. Targets are taken rather than current values, so a
        // change still under way does not freeze halfway into the base.
        if (m_proxyPresetCount == 0)
            m_proxyBaseTargets = ProxyTargets{proxy->targetOffset, proxy->targetOrientation, proxy->targetRadius,
                                              proxy->targetLength};
        m_proxyPresets[m_proxyPresetCount++] = preset;
    }
    if (preset == nullptr) return;
    proxy->SetTargetShapeSize(preset->shapeSize[0], preset->shapeSize[1]);
    proxy->SetTargetOffset(qel::Vector3(preset->targetOffset[0], preset->targetOffset[1], preset->targetOffset[2]));
    qel::Quat q;
    qel::QuatFromEuler(q, qel::Vector3(preset->angles[0] * kRadiansPerDegree, preset->angles[1] * kRadiansPerDegree,
                                       preset->angles[2] * kRadiansPerDegree));
    qel::QuatNormalize(q);
    proxy->SetTargetOrientation(q);
}
