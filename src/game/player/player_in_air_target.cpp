// The flight target: a jump animation of one track, or of a take-off, a loop
// and a landing, fitted to a flight of known length so that the landing
// frame meets the ground when the flight ends.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

// What the elapsed word holds once a flight of no length has been set up.
constexpr float kInAirNoFlightTime = -1.0f;

// A request's playing time in frame units at its speed (0 for nothing or a
// speed that does not move it).
float FlightPlayTime(const AnimTrackRequest& r) {
    const float length = AnimTrack_GetLength(r) * InAirAnimTarget::kFrameScale;
    return r.speed > 0.0f ? length / r.speed : 0.0f;
}

// The request's mirror bit as the processor mirrors (its length reads the
// mirror variant, so the bit is set before the speed is fitted).
void FlightMirrorBit(AnimTrackRequest& r, bool mirror) {
    r.flags = static_cast<int16_t>(mirror ? (r.flags | kTrackRequestMirror) : (r.flags & ~kTrackRequestMirror));
}

}  // namespace

void InAirAnimTarget::SetTrackSpeed(AnimTrackRequest& request, float from, float to) {
    const float span = to - from;
    // An empty (or reversed) span has no speed that fits: play at the default.
    if (!(span > 0.0f)) {
        request.speed = kDefaultSpeed;
        return;
    }
    const float speed = AnimTrack_GetLength(request) * kFrameScale / span;
    request.speed = std::isfinite(speed) && speed > kFrameScale ? speed : kDefaultSpeed;
}

void InAirAnimTarget::SetTrackSpeedIfLonger(AnimTrackRequest& request, float from, float to) {
    if (AnimTrack_GetLength(request) * kFrameScale > to - from) SetTrackSpeed(request, from, to);
}

void InAirAnimTarget::FitTracks(Player*, const AnimRequestList& list, const AnimProcessor* processor) {
    AnimRequestSet_Init(fitted);
    const bool mirror = processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0;
    const float time = trajectory.time > 0.0f ? trajectory.time : 0.0f;
    if (list.count == 1) {
        AnimTrackRequest whole = list.tracks[0];
        FlightMirrorBit(whole, mirror);
        whole.startFrame = -1;
        SetTrackSpeedIfLonger(whole, 0.0f, time);
        AnimRequestList_AddMirrored(whole, fitted, mirror);
        return;
    }
    if (list.count < 3) {
        for (int32_t i = 0; i < list.count; ++i) AnimRequestList_Add(fitted, list.tracks[i]);
        return;
    }
    // Take-off and landing keep their own length while the flight has room
    // for both; the loop fills what is left. A shorter flight squeezes the
    // two ends into it and drops the loop.
    AnimTrackRequest parts[3] = {list.tracks[0], list.tracks[1], list.tracks[2]};
    for (AnimTrackRequest& p : parts) {
        p.speed = kDefaultSpeed;
        FlightMirrorBit(p, mirror);
    }
    const float takeOff = AnimTrack_GetLength(parts[0]) * kFrameScale;
    const float landing = AnimTrack_GetLength(parts[2]) * kFrameScale;
    const float ends = takeOff + landing;
    if (time >= ends) {
        const float loop = time - ends;
        AnimRequestList_AddMirrored(parts[0], fitted, mirror);
        if (loop > 0.0f && AnimTrack_GetLength(parts[1]) > 0.0f) {
            SetTrackSpeed(parts[1], takeOff, takeOff + loop);
            AnimRequestList_AddMirrored(parts[1], fitted, mirror);
        }
        AnimRequestList_AddMirrored(parts[2], fitted, mirror);
        return;
    }
    const float share = ends > 0.0f ? time / ends : 0.0f;
    if (takeOff > 0.0f && share > 0.0f) {
        SetTrackSpeed(parts[0], 0.0f, takeOff * share);
        AnimRequestList_AddMirrored(parts[0], fitted, mirror);
    }
    if (share > 0.0f) SetTrackSpeed(parts[2], takeOff * share, time);
    AnimRequestList_AddMirrored(parts[2], fitted, mirror);
}

float InAirAnimTarget::ChooseTrack(AnimTrackRequest& out, const AnimRequestList& list, float remaining) const {
    const int32_t n = list.count < kAnimRequestSetTracks ? list.count : kAnimRequestSetTracks;
    if (n <= 0) {
        out = AnimTrackRequest{};
        return 0.0f;
    }
    // The tracks play one after the other; the flight's end is the end of the
    // last, so the flight starts `total - remaining` into the sequence.
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) total += FlightPlayTime(list.tracks[i]);
    if (!(remaining > 0.0f)) {
        out = list.tracks[n - 1];
        out.startFrame = -1;
        return FlightPlayTime(out);
    }
    float into = total - remaining;
    if (into < 0.0f) into = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float t = FlightPlayTime(list.tracks[i]);
        if (into < t || i == n - 1) {
            out = list.tracks[i];
            const float offset = into < t ? into : t;
            const AnimationData* a = AnimTrack_GetAnimation(out);
            const float frameLength = a != nullptr ? static_cast<float>(a->frameTime) * kFrameScale : 0.0f;
            const float frame = frameLength > 0.0f ? offset * out.speed / frameLength : 0.0f;
            out.startFrame = static_cast<int16_t>(frame < 32767.0f ? std::floor(frame) : 32767.0f);
            return t - offset;
        }
        into -= t;
    }
    return 0.0f;
}

void InAirAnimTarget::SnapFlight() {
    const float t = trajectory.time;
    if (solvedTime < 0.0f) {
        solvedTime = t;   // the launch's own vector holds for its own time
        return;
    }
    if (t == solvedTime) return;
    const float g = trajectory.gravity;
    const float s = solvedTime;
    const Vector3 v(trajectory.velocity);
    // Where the flight ended with the old time, from its start.
    const Vector3 d(v.x * s, v.y * s, v.z * s + 0.5f * g * s * s, 0.0f);
    const float snapped = t >= 1.0f && t < 2.0e9f ? std::floor(t) : t;
    trajectory.time = snapped;
    solvedTime = snapped;
    if (!(snapped > 0.0f) || !std::isfinite(snapped)) return;   // no flight left: the vector stays
    trajectory.velocity = qel::Vector4(d.x / snapped, d.y / snapped, (d.z - 0.5f * g * snapped * snapped) / snapped,
                                       trajectory.velocity.w);
}

void InAirAnimTarget::Apply(AnimProcessor* processor) {
    if (processor == nullptr) return;
    Instance* instance = processor->instance;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    // On the partner's replica its flight, once it arrives, sets the time
    // and the landing frame; the tracks are fitted to it anew.
    PlayerRemoteController* remote = PlayerRemoteController::Cast(instance != nullptr ? instance->netController : nullptr);
    if (remote != nullptr && remote->receivedFlight.pending != 0) {
        remote->receivedFlight.pending = 0;
        trajectory.time = remote->receivedFlight.time;
        receivedStartFrame = remote->receivedFlight.startFrame;
        elapsed = 0.0f;
    }
    SnapFlight();
    // The partner's own landing point, when its jump told us one: the
    // replica's arc is bent to end there in the flight's time, so both
    // machines land the player on the same spot.
    if (remote != nullptr && (instance->flags & kInstanceFlagPlayer) != 0) {
        PlayerRemoteController* player_remote = remote;
        const float time = trajectory.time;
        if (player_remote->inAirPending != 0 && time > 0.0f && std::isfinite(time)) {
            const Vector3 aim(player_remote->inAirTarget);
            const Vector3 from(trajectory.start);
            trajectory.velocity = qel::Vector4((aim.x - from.x) / time, (aim.y - from.y) / time,
                                               (aim.z - from.z - 0.5f * trajectory.gravity * time * time) / time,
                                               trajectory.velocity.w);
            elapsed = 0.0f;
        }
        player_remote->inAirPending = 0;
    }
    const Vector3 start(trajectory.start);
    const Vector3 v(trajectory.velocity);
    const float t = trajectory.time;
    const Vector3 goal(start.x + v.x * t, start.y + v.y * t, start.z + v.z * t + 0.5f * trajectory.gravity * t * t,
                       0.0f);
    if (qel::TraceEnabled("anim-target"))
        qel::TracePrint("anim-target", "pass %u player %d kind in-air goal %.9g %.9g %.9g", gMainLoopPass,
                        PlayerManager::IndexOf(player), static_cast<double>(goal.x), static_cast<double>(goal.y),
                        static_cast<double>(goal.z));
    // The flight is fitted once; later updates leave the tracks to run, and
    // a track that ends inside this frame gets one movement step of the time
    // left, so the landing meets its frame.
    if (elapsed != 0.0f) {
        const float left = (processor->GetCurrentAnimDuration() - processor->GetCurrentAnimTime()) * kFrameScale;
        if (player != nullptr && left > 0.0f && left < gGT.frameTime) {
            const float frameTime = gGT.frameTime;
            gGT.frameTime = left;
            player->Move(player->moveMode);
            gGT.frameTime = frameTime;
        }
        return;
    }
    if (const AnimRequestList* list = AnimTarget_CurrentList(this)) {
        FitTracks(player, *list, processor);
        // The track the flight ends in plays from the frame that lands with it.
        ChooseTrack(chosen, fitted, t);
        if (receivedStartFrame >= 0) chosen.startFrame = receivedStartFrame;
        AnimRequestSet one;
        AnimRequestSet_Init(one);
        AnimRequestList_Add(one, chosen);
        AnimTarget_ApplyTrackList(processor, one);
    }
    if (player != nullptr) {
        player->animTargetPosition = goal;
        if (t > 0.0f) player->flight.velocity = v;
    }
    elapsed = t > 0.0f ? t : kInAirNoFlightTime;
    if (instance != nullptr && t > 0.0f) Player_SetAirborneVelocity(instance, t, v.x, v.y, v.z);
    // The machine that drives the player tells the partner's replica where
    // this flight goes and for how long, once.
    InstanceNetworkController* local = instance != nullptr ? instance->localController : nullptr;
    if (!flightSent && local != nullptr && (local->flags & InstanceNetworkController::kStateLocallyControlled) != 0) {
        // The jump records keep no reaches yet: the carry is the drop alone.
        Vector3 offset;
        InAirTravelOffset(offset, player != nullptr ? player->m_jumpTarget.kind : 0, t, trajectory.gravity, 0.0f, 0.0f);
        const Vector3 point = instance->position + offset;
        if (NetworkManagerPC* net = GetNetworkManager()) {
            net->BroadcastPacket(JumpPacketC(goal, t, local->networkId));
            net->BroadcastPacket(JumpPacketFlight(local->networkId, point, t, chosen.startFrame));
        }
        flightSent = true;
    }
}

void Player_SetAirborneVelocity(Instance* instance, float duration, float vx, float vy, float vz) {
    if (instance == nullptr) return;
    const Vector3 v(vx, vy, vz, 0.0f);
    Player* player = INSTANCE_GetPlayer(instance);
    if (player != nullptr) {
        player->flight.time = 0.0f;
        player->flight.duration = duration;
        player->flight.scale = 1.0f;
        player->flight.active = 1;
    }
    // The instance keeps its velocity in the player's velocity frame.
    const bool local = player != nullptr && player->velocitySpaceLocal != 0;
    INSTANCE_SetVelocity(instance, local ? player->RotateToLocal(v) : v);
    // The proxy body carries the player through the air: it takes the same.
    PhysicsProxy* proxy = instance->physicsProxy;
    if (Body* body = proxy != nullptr ? static_cast<Body*>(proxy->body) : nullptr) body->SetLinearVelocity(v);
}

Vector3& InAirTravelOffset(Vector3& out, int32_t kind, float time, float gravity, float reachA, float reachB) {
    out = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (kind != 1) return out;
    out.z = time * time * (-gravity * 0.5f);
    out.y = reachA > reachB ? reachA : reachB;
    return out;
}
