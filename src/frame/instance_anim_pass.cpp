/*
 * Walks the active instances to advance their per-frame state and, later in the frame, to finish
 * their poses. UpdateInstanceAnimations comes first: it runs damage, timed effects, fades and
 * removals for each instance allowed to run, then refreshes distances and animation processors for
 * all of them. INSTANCE_UpdatePoseComponents later moves bones and the particle chains hanging
 * from them. Both read the global tracker for pause and freeze, and object or instance flags
 * exempt some instances. INSTANCE_TraceBones prints finished matrices on request.
 */
#include "frame/instance_anim_pass.h"

#include <cstring>

#include "frame/camera_follow.h"

#include "anim/anim_component.h"
#include "camera/camera_view.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "core/debug/trace.h"
#include "data/objects/object_tracker.h"
#include "instance/model/bone_motion.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_matrices.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/timed_area_effect.h"
#include "sound/instance_sound_links.h"

namespace {

constexpr uint32_t kPassClearedFlags = 0x10000000;    // first word, cleared every frame
constexpr uint32_t kPassClearedFlags2 = 0x20000;      // second word
constexpr uint32_t kFlagNoFallOut = 0x40000 | 0x8;    // first word: never falls out of the world
constexpr uint32_t kFlag3RunsWhileFrozen = 0x10;
constexpr uint32_t kObjectFlag2RunsInMenu = 0x800000;
constexpr int16_t kFamilyNeverFallsOut = 29;
constexpr uint8_t kObjectTimedEffectFlag = 0x80;      // the object's first flag byte

// Left squared to avoid a root, so limits compared with the stored distances must be squared as
// well: a range of 10 is tested as 100.
float DistanceSquared(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

uint8_t ObjectFirstFlagByte(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // The cast keeps the low eight bits, so flags of 0x1280 give 0x80. An instance without a
    // definition block reads as having no flags.
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

uint32_t ObjectSecondFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? block->flags2 : 0;
}

// The kill height of the level the game stands in; false without one.
bool CurrentKillHeight(float& out) {
    const LevelRecord* level = STREAM_GetLevelWithID(gGT.currentUnitId);
    if (level == nullptr) return false;
    out = level->killHeight;
    return true;
}

void ProcessInstance(Instance* i, bool haveKillHeight, float killHeight) {
    // Saved before the switched-off test, so such an instance still gets a fresh previous
    // transform and shows no movement. Instances skipped by a pause or freeze never get here and
    // keep the older one.
    i->prevPosition = i->position;
    i->prevRotation = i->rotation;
    if (i->flags2 & kInstanceFlag2SwitchedOffBy7) return;
    if (i->health != nullptr) i->health->UpdateDamageOverTime();
    // The frame's milliseconds count as unsigned: a negative reading is a
    // very long frame, not a short one.
    if (i->timedAreaEffect != nullptr && (ObjectFirstFlagByte(i) & kObjectTimedEffectFlag))
        TimedAreaEffectUpdate(i, *i->timedAreaEffect, static_cast<uint32_t>(gGT.frameMilliseconds));
    if (i->flags & kInstanceFlagFading) INSTANCE_UpdateFade(i);
    // The comparison is strict: with a kill height of -2000, an instance at exactly -2000 stays
    // and one at -2000.5 is removed.
    if (haveKillHeight && !(i->flags & kFlagNoFallOut) && i->position.z < killHeight &&
        !INSTANCE_HasFamily(i, kFamilyNeverFallsOut))
        INSTANCE_Remove(i);
    // The list is only read, not consumed, and each active instance that gets this far is checked
    // against all of it.
    for (int32_t k = 0; gGT.removalList != nullptr && k < gGT.removalCount; ++k)
        if (gGT.removalList[k].introUniqueId == i->introUniqueID) INSTANCE_Remove(i);
}


}  // namespace

// "trace bone OBJECT frame F t T bone I" and the bone's 16 values row by row,
// for bones -1 on of the first live instance of the named object.
void INSTANCE_TraceBones(int32_t frame) {
    const char* wanted = qel::TraceArgument("bone");
    if (wanted == nullptr) return;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i->object == nullptr || i->object->name == nullptr || std::strcmp(i->object->name, wanted) != 0) continue;
        // An instance with the right name but no matrices, or already killed, is passed over and
        // the search goes on to the next one of that name.
        if (i->boneMatrices == nullptr || (i->flags & kInstanceFlagKilled)) continue;
        const double t = i->anim != nullptr ? static_cast<double>(i->anim->poseTime) : 0.0;
        // Index -1 is a real matrix stored just before the one boneMatrices points at. With a bone
        // count of 2 the lines printed are for -1, 0 and 1.
        for (int32_t b = -1; b < INSTANCE_GetBoneCount(i); ++b) {
            const auto& m = i->boneMatrices[b].m;
            qel::TracePrint("bone",
                            "%s frame %d t %.6f bone %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f "
                            "%.6f %.6f %.6f %.6f",
                            wanted, frame, t, b, m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2],
                            m[1][3], m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]);
        }
        return;
    }
}

void INSTANCE_UpdatePoseComponents(float dt) {
    const bool menu = gGT.gameMode == kGameModePausedMenu;
    const bool frozen = (gGT.levelFlags & kLevelFlagFrameFreeze) != 0;
    const InstancePoseHooks& hooks = INSTANCE_GetPoseHooks();
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        // An object flag lifts the restriction in the pause menu, but nothing lifts it during a
        // freeze.
        const bool restricted = (menu && !(ObjectSecondFlags(i) & kObjectFlag2PosedWhilePaused)) || frozen;
        // A restricted instance is still posed if its matrices were built; only one without them
        // is left out.
        if (restricted && !(i->flags & kInstanceFlagMatricesBuilt)) continue;
        if (INSTANCE_GetObjectClassFlags(i) & kObjectFlagCameraFollow) CameraFollowInstance_Update();
        if (i->boneChains != nullptr || i->boneSprings != nullptr || i->limbLockData != nullptr)
            INSTANCE_UpdateBoneMotion(i, dt);
        // The particle chains hang from the bones just placed.
        if (i->chains != nullptr) INSTANCE_StepParticleChains(i);
        if (hooks.postPose != nullptr) hooks.postPose(i);
    }
}

// Moves one fade a step towards its target, either for the whole instance or for a single part,
// and drops the fading flag when it arrives.
void INSTANCE_UpdateFade(Instance* instance) {
    if (instance == nullptr || instance->fadeFrozen) return;
    if (instance->flags & kInstanceFlagHidden) {
        // A hidden player keeps its fade unfinished and resumes it once visible. Other hidden
        // instances end theirs at once, fully faded out, with the target reset to 1.
        if (instance->flags & kInstanceFlagPlayer) return;
        instance->flags &= ~kInstanceFlagFading;
        instance->fadeTarget = 1.0f;
        instance->fadeRate = 0.0f;
        instance->fade = 0.0f;
        return;
    }
    const float step = instance->fadeRate * gGT.frameTime;
    // Modes from 128 up carry a part number: 130 fades part 2 through partFade and leaves the
    // instance's own fade alone.
    const bool partMode = instance->fadeMode >= 128;
    const float current = partMode ? instance->partFade : instance->fade;
    float next = current + step;
    // Tests both directions, so overshoot is caught: 0.9 with a step of 0.2 gives 1.1, past a
    // target of 1.0, and is set to exactly 1.0. A zero rate would never arrive, so it ends
    // immediately.
    const bool ended = (step < 0.0f && next <= instance->fadeTarget) || (step > 0.0f && next >= instance->fadeTarget) ||
                       instance->fadeRate == 0.0f;
    if (ended) {
        if (partMode) {
            // The part's mask bit is set only if its fade reached full; a part that faded down
            // leaves the mask untouched. Mode and partFade then go back to zero.
            if (next >= 1.0f) INSTANCE_SetPartMaskBit(instance, instance->fadeMode - 128);
            instance->fadeMode = 0;
            next = 0.0f;
        } else {
            next = instance->fadeTarget;
        }
        instance->flags &= ~kInstanceFlagFading;
    }
    if (partMode) {
        instance->partFade = next;
        return;
    }
    instance->fade = next;
    // Direct attachments copy the value so they fade with their parent. Attachments of those
    // children are not reached from here.
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling) c->fade = next;
}

// Visits every active instance even when paused or frozen. A skipped one misses ProcessInstance,
// but its sound links, distances and animation processors are still updated.
void UpdateInstanceAnimations() {
    GameTracker& gt = gGT;
    const bool menu = gt.gameMode == kGameModePausedMenu;
    const bool frozen = (gt.levelFlags & kLevelFlagFrameFreeze) != 0;
    const bool full = !menu && !frozen;
    if (full) gt.levelFlags &= ~kLevelFlagDeathResetAnimation;
    // A handler may change the frame time for itself; every instance and the
    // rest of the frame see the frame's own.
    const float frameTime = gt.frameTime;
    const float frameTime4096 = frameTime * 4096.0f;
    float killHeight = 0.0f;
    const bool haveKillHeight = CurrentKillHeight(killHeight);
    // Taken once before the walk, so all instances measure their distance from the same point even
    // if a player moves during it.
    const qel::Vector3 players = PlayerManager::GetAveragePlayerPosition();

    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        i->flags &= ~kPassClearedFlags;
        i->flags2 &= ~kPassClearedFlags2;
        // Set again for each instance, so a time changed by the previous instance's handler does
        // not leak into this one.
        gt.frameTime = frameTime;
        gt.frameTime4096 = frameTime4096;
        if (i->sound != nullptr) InstanceSoundLinks::Update(i->sound);
        // When the menu and a freeze apply together, an instance needs both exemptions to run;
        // having just one of them still skips it.
        const bool skip = !full && ((menu && !(ObjectSecondFlags(i) & kObjectFlag2RunsInMenu)) ||
                                    (frozen && !(i->flags3 & kFlag3RunsWhileFrozen)));
        if (!skip) ProcessInstance(i, haveKillHeight, killHeight);

        const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(i);
        i->playerDistanceSquared = DistanceSquared(i->position, players);
        // The camera's position is the fourth row of its transform.
        i->cameraDistanceSquared =
            DistanceSquared(i->position, qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2]));

        if (AnimComponent* anim = i->anim; anim != nullptr && anim->processorCount > 0) {
            for (int32_t p = 0; p < anim->processorCount; ++p) anim->processors[p].Update();
            // Cleared on the first processor after all of them have updated, so the evaluated mark
            // of an earlier pose does not outlive this pass.
            anim->processors[0].flags &= ~(kAnimProcessorPoseEvaluated | 0x8u);
        }
    }
    if (!frozen) {
        gt.frameTime = frameTime;
        gt.frameTime4096 = frameTime4096;
    }
}
