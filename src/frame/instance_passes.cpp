/*
 * Walks the active and the secondary instance lists for the gameplay frame and places the players'
 * held items. The passes meet in the instance records: culling reads the stored squared player
 * distance, suspending sets the switched-off bit, and the process and late passes test that bit
 * before calling handlers. Culling does not measure the distance itself, so it must be up to date
 * before that walk. Walks that may kill or call out read the next link first. The process pass
 * lends the tracker's frame time to the handlers and puts it back afterwards.
 */
#include "frame/instance_passes.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_process.h"

#include <cmath>

#include "anim/anim_processor.h"
#include "camera/camera_view.h"
#include "core/containers/scratch.h"
#include "core/math/euler.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/gear_data.h"
#include "game/player/player_manager.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_class.h"
#include "objects/family/object_family.h"
#include "objects/family/reaction_component.h"
#include "objects/small/weapon_object.h"
#include "instance/record/body_transform.h"
#include "physics/physics_proxy.h"
#include "sound/cinematic_handler.h"

namespace {

// The walks read most of each record: ask for all of it, line by line, before
// the walk reaches it.
inline void PrefetchInstance(const Instance* instance) {
    // Callers pass the next link unchecked, so the end of a list arrives here as null.
    if (instance == nullptr) return;
    const char* bytes = reinterpret_cast<const char*>(instance);
    // One hint per 64-byte step: a 200-byte record would be asked for at offsets 0, 64, 128 and
    // 192.
    for (size_t offset = 0; offset < sizeof(Instance); offset += 64) __builtin_prefetch(bytes + offset);
}

// The translation sits in the fourth row of the matrix, not in the fourth column.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

float DistanceSquared(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The culling range of an instance squared, in float as the distances are.
float RangeSquared(const Instance* instance) {
    // One flag picks which of the two ranges counts. A range of 2000 gives 4,000,000, to be
    // compared with squared distances so that no square root is needed.
    const int32_t range = (instance->flags & kInstanceFlagNearRange) ? instance->nearRange : instance->farRange;
    const auto r = static_cast<float>(range);
    return r * r;
}

// The matrix an attached instance follows this frame; false when the parent
// cannot give one (no such marker, bone out of range).
bool AttachMatrix(const Instance* instance, qel::Matrix4& out) {
    const AttachmentRecord& link = instance->attachment;
    const Instance* parent = link.parentInstance;
    // The segment field has two meanings: in mode 1 it is a marker id, in every other mode a bone
    // index.
    if (link.mode == 1) return INSTANCE_GetMarkerMatrixByFirstId(parent, link.segment, out, false);
    const int32_t bone = link.segment;
    // The index is checked before the matrix array is read; with 20 bones, 0 to 19 pass.
    if (parent->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(parent)) return false;
    out = parent->boneMatrices[bone];
    return true;
}

}  // namespace

void INSTANCE_UpdateSecondaryPool(GameTracker& gt) {
    const bool frozen = (gt.levelFlags & kLevelFlagFrameFreeze) != 0;
    // An expiring record nothing marked since the last frame dies now.
    for (Instance* i = INSTANCE_FirstMini(); i != nullptr; i = i->next) {
        // Only marks the record; the second walk does the killing, so records flagged killed from
        // elsewhere go the same way.
        if ((i->markerBits & kInstanceMarkerExpiring) && !(i->markerBits & kInstanceMarkerSeen)) i->flags |= kInstanceFlagKilled;
    }

    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
    const qel::Vector3 cameraPosition = Translation(camera);
    // One averaged position serves the whole walk, so with several players a record is measured
    // from the point between them and not from the nearest player.
    const qel::Vector3 players = PlayerManager::GetAveragePlayerPosition();
    int32_t far = 0;
    Instance* next = nullptr;
    for (Instance* i = INSTANCE_FirstMini(); i != nullptr; i = next) {
        next = i->next;   // the kill below unlinks the record
        if (i->flags & kInstanceFlagKilled) {
            ObjectClass_Kill(i);
            continue;
        }
        // The seen mark lasts for one pass: it is cleared here and must be set again before the
        // next pass, or the first loop kills the record. During a freeze it is left standing, so a
        // record that was seen outlives the freeze even if nothing marks it.
        if (!frozen && (i->markerBits & kInstanceMarkerExpiring)) i->markerBits &= ~kInstanceMarkerSeen;

        qel::Matrix4 attach;
        if (i->attachment.parentInstance != nullptr && AttachMatrix(i, attach)) {
            // Must come before the distances below, which are then measured from where the parent
            // has carried the instance this frame. If no matrix is found, the old position stays.
            i->prevPosition = i->position;
            i->position = Translation(attach);
            INSTANCE_SetAttachedBoneMatrices(i, i->model, attach);
        }

        i->cameraDistanceSquared = DistanceSquared(i->position, cameraPosition);
        i->playerDistanceSquared = DistanceSquared(i->position, players);
        // The comparison is strict, so an instance exactly at its range still counts as near. The
        // flag is written directly here: no message is sent and the switched-off state is
        // untouched, unlike in INSTANCE_Suspend.
        if (RangeSquared(i) < i->playerDistanceSquared) {
            i->flags |= kInstanceFlagSuspended;
            ++far;
        } else {
            i->flags &= ~kInstanceFlagSuspended;
        }

        ObjectFamily_UpdateComponent(i);
        if (AnimComponent* anim = i->anim; anim != nullptr) {
            for (int32_t p = 0; p < anim->processorCount; ++p) {
                AnimProcessor_Update(anim->GetProcessor(p));
                INSTANCE_UpdateAnimation(i);
            }
        }
    }
    gt.farSecondaryCount = far;
}

void INSTANCE_Suspend(Instance* instance) {
    if (instance == nullptr || (gGT.levelFlags & kLevelFlagNoSuspend) || (instance->flags & kInstanceFlagSuspended)) return;
    // The handler runs before any state changes, so it still sees the instance unsuspended and
    // with its standing fields intact.
    if (instance->messageHandler != nullptr) instance->messageHandler(instance, kMsgSuspended, 0);
    instance->flags |= kInstanceFlagSuspended;
    // Suspending borrows the switched-off bit. If the instance was already switched off, the saved
    // bit records that; otherwise the saved bit is cleared, so the two cases can be told apart
    // later.
    if (instance->flags2 & kInstanceFlag2SwitchedOff) {
        instance->flags |= kInstanceFlagSwitchedOffSaved;
    } else {
        instance->flags &= ~kInstanceFlagSwitchedOffSaved;
        instance->flags2 |= kInstanceFlag2SwitchedOff;
    }
    instance->standing = 0;
    instance->standingWord = 0;
    instance->standOnGroup = nullptr;
    instance->unitSwitchWords[0] = 0;
    instance->unitSwitchWords[1] = 0;
    instance->suspendClearedWord = 0;
}

void INSTANCE_CullByDistance(GameTracker& gt) {
    int32_t suspended = 0;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        PrefetchInstance(i->next);
        // Attached instances and those without bone matrices are never culled by distance. One
        // that was suspended before it came to meet such a condition is woken by the last branch.
        const bool cullable = !(i->flags & kInstanceFlagNeverCulled) &&
                              !(INSTANCE_GetObjectClassFlags(i) & kObjectClassNeverCulled) &&
                              i->attachment.parentInstance == nullptr &&
                              i->boneMatrices != nullptr;
        if (cullable) {
            if (RangeSquared(i) < i->playerDistanceSquared) {
                INSTANCE_Suspend(i);
                // Counted only when it really sleeps (a level may forbid it).
                if (i->flags & kInstanceFlagSuspended) ++suspended;
            } else {
                INSTANCE_Resume(i);
            }
        } else if (i->flags & kInstanceFlagSuspended) {
            INSTANCE_Resume(i);
        }
    }
    gt.suspendedInstanceCount = suspended;
}

void CINE_ResumeActors(const qel::CinematicHandlerImpl* cinematic) {
    if (cinematic == nullptr) return;
    for (const qel::CinematicActorRecord& record : cinematic->actors) {
        Instance* actor = record.instance;
        // Distance is not looked at, so a later culling walk can suspend the actor again if it is
        // cullable and still out of range.
        if (actor != nullptr && (actor->flags & kInstanceFlagSuspended)) INSTANCE_Resume(actor);
    }
}

void INSTANCE_RunProcessPass(GameTracker& gt) {
    // A process may change the frame time for itself; the next one and the rest
    // of the frame see the frame's own.
    const float frameTime = gt.frameTime;
    const float frameTime4096 = gt.frameTime4096;
    const bool frozen = (gt.levelFlags & kLevelFlagFrameFreeze) != 0;
    // A frozen frame skips the handlers, the notifier and the late pass alike.
    if (!frozen) {
        IGameNotifier* notifier = GetGameNotifier();
        Instance* next = nullptr;
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = next) {
            next = i->next;
            PrefetchInstance(next);
            // Instances skipped here are not reported to the notifier, while those merely not
            // allowed to process still are.
            if (gt.gameMode == kGameModePausedMenu && !(INSTANCE_GetObjectClassFlags(i) & kObjectClassRunsInMenu)) continue;
            // Decided once, before the family steps: an instance they switch off still gets its
            // process handler this frame. The process-anyway bit overrides both blocking bits.
            const bool allowed = !(i->flags2 & (kInstanceFlag2NoProcess | kInstanceFlag2SwitchedOff)) ||
                                 (i->flags2 & kInstanceFlag2ProcessAnyway);
            if (allowed) {
                gt.frameTime = frameTime;
                gt.frameTime4096 = frameTime4096;
                INSTANCE_RunFamilySteps(i);
            }
            if (i->processHandler != nullptr && allowed) {
                gt.frameTime = frameTime;
                gt.frameTime4096 = frameTime4096;
                i->processHandler(i);
            }
            // The killed flag is read afresh here, so an instance killed by its own steps or
            // handler gets no reaction tick.
            if (i->reaction != nullptr && allowed && !(i->flags & kInstanceFlagKilled)) {
                gt.frameTime = frameTime;
                REACTION_Tick(i->reaction, i);
            }
            notifier->OnInstanceProcessed(i);
        }
    }
    // Must precede the late pass, which takes its own reference copy of the frame time from the
    // tracker.
    gt.frameTime = frameTime;
    gt.frameTime4096 = frameTime4096;
    if (!frozen) INSTANCE_RunLatePass(gt);
}

void INSTANCE_RunLatePass(GameTracker& gt) {
    const float frameTime = gt.frameTime;
    const float frameTime4096 = gt.frameTime4096;
    Instance* next = nullptr;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = next) {
        next = i->next;
        // Tested first because it is the cheapest way out for instances without a late handler.
        if (i->lateProcessHandler == nullptr) continue;
        if (gt.gameMode == kGameModePausedMenu && !(INSTANCE_GetObjectClassFlags(i) & kObjectClassRunsInMenu)) continue;
        const bool allowed = !(i->flags2 & (kInstanceFlag2NoProcess | kInstanceFlag2SwitchedOff)) ||
                             (i->flags2 & kInstanceFlag2ProcessAnyway);
        if (!allowed || (i->flags & kInstanceFlagKilled)) continue;
        gt.frameTime = frameTime;
        gt.frameTime4096 = frameTime4096;
        i->lateProcessHandler(i);
    }
    gt.frameTime = frameTime;
    gt.frameTime4096 = frameTime4096;
    // The traces run once per late pass, after all handlers and with the frame time restored. The
    // game time goes out in seconds: 1500 ms becomes 1.5.
    PHYSOBJ_TraceFamilies(gt.gameplayFrameCounter, static_cast<float>(static_cast<double>(gt.gameTimeMs) / 1000.0));
    WEAPON_TraceFrame(static_cast<int32_t>(gMainLoopPass));
}

void INSTANCE_UpdateAllMatrices(Instance* head) {
    void* block = qel::ScratchStack_Alloc(kMatrixScratchBytes);
    // The block is lent to the animation code for this walk only; the size given back below must
    // equal the size taken here.
    ANIM_SetMatrixScratch(block);
    for (Instance* i = head; i != nullptr; i = i->next) {
        const Instance* parent = i->attachment.parentInstance;
        // An attached instance is normally left out, its matrices being the parent's business. It
        // is updated here only when the parent carries the own-update flag.
        if (parent == nullptr || (parent->flags & kInstanceFlagOwnMatrixUpdate)) {
            INSTANCE_UpdateMatrices(i);
        }
    }
    qel::ScratchStack_Free(kMatrixScratchBytes);
    ANIM_SetMatrixScratch(nullptr);
}

void INSTANCE_SyncSecondaryFromPhysics() {
    for (Instance* i = INSTANCE_FirstMini(); i != nullptr; i = i->next) {
        const Instance* parent = i->attachment.parentInstance;
        // With the parent-body flag the pose comes from the parent's body but is written to this
        // instance. Without a parent the flag has no effect and the instance's own body is used.
        const Instance* holder = ((i->flags & kInstanceFlagParentBody) && parent != nullptr) ? parent : i;
        const auto* body = static_cast<const Body*>(holder->rigidBody);
        // A sleeping body has not moved, so the pose and bones already built are kept.
        if (body == nullptr || body->IsAsleep()) continue;
        SetInstanceTransformFromBody(i, body);
        INSTANCE_SetPoseBoneMatrices(i, i->model);
    }
}

void PLAYER_PlaceHeldItems() {
    for (int32_t index = 0; index < PlayerManager::GetSessionPlayerCount(); ++index) {
        Player* player = PlayerManager::GetPlayer(index);
        if (player == nullptr) continue;
        Instance* item = player->m_inventory->GetItemInstance(6);
        if (item == nullptr) continue;
        const auto* gear = static_cast<const GearData*>(INSTANCE_GetFamilyData(item));
        if (gear == nullptr) return;   // the players after this one are not placed either
        if (gear->mode == kGearModeNone) continue;

        const Instance* selector = player->m_inventory->GetItemInstance(7);
        const auto* selectorGear = selector ? static_cast<const GearData*>(INSTANCE_GetFamilyData(selector)) : nullptr;
        // The slot 7 item decides first: in aim mode it puts the slot 6 item at the camera,
        // whatever mode that item has itself, and the marker code below is skipped.
        if (selectorGear != nullptr && selectorGear->mode == kGearModeAim) {
            const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
            qel::Vector3 row0(camera.m[0][0], camera.m[0][1], camera.m[0][2]);
            qel::Vector3 row1(camera.m[1][0], camera.m[1][1], camera.m[1][2]);
            qel::Vector3SafeNormalize(row0);
            qel::Vector3SafeNormalize(row1);
            const qel::Vector3 origin = Translation(camera);
            // The offset runs along the second row minus the first. With rows (1,0,0) and (0,1,0)
            // and the camera at the origin, the item lands at (-50, 50, 0). Its rotation is not
            // changed.
            item->position = qel::Vector3(origin.x + kHeldItemCameraOffset * (row1.x - row0.x),
                                          origin.y + kHeldItemCameraOffset * (row1.y - row0.y),
                                          origin.z + kHeldItemCameraOffset * (row1.z - row0.z));
            INSTANCE_UpdateMatrices(item);
            continue;
        }

        // The item's owner takes precedence over the player's own instance as the source of the
        // markers.
        const Instance* holder = item->owner != nullptr ? item->owner : player->m_instance;
        qel::Matrix4 marker;
        // If the marker is not found the item keeps its last position, and the aim direction below
        // is taken from there.
        if (holder != nullptr && INSTANCE_GetMarkerMatrixByFirstId(holder, gear->placeMarker, marker, false))
            item->position = Translation(marker);
        if (gear->mode == kGearModeMarker) {
            if (holder != nullptr && INSTANCE_GetMarkerMatrixByFirstId(holder, gear->aimMarker, marker, false))
                qel::EulerFromMatrix4XYZ(item->rotation, marker);
        } else if (gear->mode == kGearModeAim) {
            // Uses the position just set, so placement must come before aiming.
            qel::Vector3 d(player->aimPoint.x - item->position.x, player->aimPoint.y - item->position.y,
                           player->aimPoint.z - item->position.z);
            qel::Vector3SafeNormalize(d);
            // Rounding in the normalize can leave a component slightly above 1, for which asin
            // would return NaN.
            const double s = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(d.x)));
            // Pitch comes from y and z, and the x component goes into the z angle. A direction of
            // (0,1,0) gives x = -3.14159 and z = 0; (0,0,1) gives x = -1.5708 and z = 0.
            item->rotation.x = static_cast<float>(std::atan2(static_cast<double>(d.z), static_cast<double>(d.y)) - 3.14159274);
            item->rotation.y = 0.0f;
            item->rotation.z = static_cast<float>(std::asin(s));
        }
        // Needed after the move, since the bone matrices still hold the previous placement.
        INSTANCE_UpdateMatrices(item);
    }
}
