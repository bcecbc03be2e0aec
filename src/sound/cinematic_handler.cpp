#include "sound/cinematic_handler.h"

#include <cmath>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/objects/object_tracker.h"
#include "instance/bone_motion.h"
#include "instance/cloth.h"
#include "instance/instance.h"
#include "instance/instance_matrices.h"

namespace qel {

namespace {

CinematicEventCallback s_eventCallback = nullptr;

// Set on an instance the cinematic has posed this frame.
constexpr uint32_t kInstanceFlagPosedByCinematic = 0x80;

Vector3 Channels3(const CinematicHandlerImpl* h, int32_t index, bool next) {
    auto at = [&](int32_t k) {
        const CinematicChannel& c = h->channels[static_cast<size_t>(index + k)];
        return next ? c.b : c.a;
    };
    return Vector3(at(0), at(1), at(2), 0.0f);
}

Vector3 Lerp3(const CinematicHandlerImpl* h, int32_t index) {
    const Vector3 a = Channels3(h, index, false), b = Channels3(h, index, true);
    return Vector3(a.x + (b.x - a.x) * h->t, a.y + (b.y - a.y) * h->t, a.z + (b.z - a.z) * h->t, 0.0f);
}

void SetTranslation(Matrix4& m, const Vector3& p) {
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
}

}  // namespace

void CINE_SetEventCallback(CinematicEventCallback callback) { s_eventCallback = callback; }

bool CinematicHandlerImpl::HasChannels(int32_t index, int32_t count) const {
    return index >= 0 && count >= 0 && static_cast<int64_t>(index) + count <= static_cast<int64_t>(channels.size());
}

float CinematicHandlerImpl::GetChannelValue(const CinematicHandlerImpl* h, int32_t index) {
    if (h == nullptr || !h->HasChannels(index, 1)) {
        QEL_DPRINTF(g_dcCine, "Cinematic channel %d of %d read as 0\n", index,
                    h != nullptr ? static_cast<int32_t>(h->channels.size()) : 0);
        return 0.0f;
    }
    const CinematicChannel& c = h->channels[static_cast<size_t>(index)];
    return h->noInterpolation ? c.a : (1.0f - h->t) * c.a + h->t * c.b;
}

Quat CinematicHandlerImpl::GetChannelRotation(const CinematicHandlerImpl* h, int32_t index, bool next) {
    Quat q;
    QuatFromEuler(q, Channels3(h, index, next));
    if (q.w < 0.0f) q = Quat(-q.x, -q.y, -q.z, -q.w);
    return q;
}

void CinematicHandlerImpl::GetChannelMatrixBlended(const CinematicHandlerImpl* h, Matrix4& out, int32_t index) {
    const Vector3 scale = Lerp3(h, index);
    Quat rotation;
    QuatSlerp(rotation, GetChannelRotation(h, index + 3, false), GetChannelRotation(h, index + 3, true), h->t);
    Matrix4FromQuat(out, rotation);
    Matrix4ScaleColumns(out, scale);
    SetTranslation(out, Lerp3(h, index + 6));
}

void CinematicHandlerImpl::GetChannelMatrix(const CinematicHandlerImpl* h, Matrix4& out, int32_t index) {
    out = kMatrix4Identity;
    if (h == nullptr || !h->HasChannels(index, 9)) {
        QEL_DPRINTF(g_dcCine, "Cinematic channels %d-%d past the %d there are, identity\n", index, index + 8,
                    h != nullptr ? static_cast<int32_t>(h->channels.size()) : 0);
        return;
    }
    if (!h->noInterpolation) {
        GetChannelMatrixBlended(h, out, index);
        return;
    }
    Matrix4BuildRotationXYZ(out, Channels3(h, index + 3, false));
    Matrix4ScaleColumns(out, Channels3(h, index, false));
    SetTranslation(out, Channels3(h, index + 6, false));
}

CinematicActorRecord* CinematicHandlerImpl::FindActor(CinematicHandlerImpl* h, const Instance* instance) {
    if (h == nullptr || instance == nullptr) return nullptr;
    for (CinematicActorRecord& actor : h->actors)
        if (actor.instance == instance) return &actor;
    return nullptr;
}

bool CinematicHandlerImpl::PoseActorInstance(CinematicHandlerImpl* h, Instance* instance) {
    if (h == nullptr || instance == nullptr || h->paused || !h->playing) return false;
    if (!(instance->flags & kInstanceFlagCinematicDriven)) return false;
    CinematicActorRecord* actor = FindActor(h, instance);
    if (actor == nullptr || instance->boneMatrices == nullptr) return false;
    const int32_t boneCount = INSTANCE_GetBoneCount(instance);
    const int32_t driven = actor->drivenBoneCount;
    if (actor->introCheck != -1 && boneCount != driven && !actor->mismatchReported) {
        actor->mismatchReported = 1;
        QEL_DPRINTF(g_dcCine, "CONTENT MISMATCH in intro %d (%s%d) - found %d bones, expected %d\n",
                    static_cast<int32_t>(instance->introUniqueID),
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "",
                    static_cast<int32_t>(instance->nameNumber), boneCount, driven);
    }
    if (boneCount < driven) return false;
    // The stream's actor record names its channels: one that does not fit the
    // channel array is not read at all.
    const int32_t c = actor->channelBase;
    if (driven < 0 || !h->HasChannels(c, 3 + kCinematicBoneBlock * driven) ||
        static_cast<int32_t>(actor->boneOffsets.size()) < driven ||
        (actor->eventCount > 0 && !h->HasChannels(actor->eventChannelBase, actor->eventCount))) {
        QEL_DPRINTF(g_dcCine, "Cinematic actor at channel %d with %d bones and %d events past the %d channels, "
                    "not posed\n", c, driven, actor->eventCount, static_cast<int32_t>(h->channels.size()));
        return false;
    }
    instance->flags |= kInstanceFlagPosedByCinematic;

    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    INSTANCE_GetBoneRestPose(instance, rest, parents);
    auto parentOf = [&](int32_t b) { return b < static_cast<int32_t>(parents.size()) ? parents[static_cast<size_t>(b)] : -1; };

    std::vector<Matrix4> world(static_cast<size_t>(driven));
    Matrix4* bones = instance->boneMatrices;
    for (int32_t i = 0; i < driven; ++i) {
        const int32_t block = c + 3 + kCinematicBoneBlock * i;
        Matrix4 local;
        GetChannelMatrix(h, local, block);
        const uint32_t flags = static_cast<uint32_t>(static_cast<int32_t>(GetChannelValue(h, block + 9)));
        const int32_t parent = parentOf(i);
        const Matrix4* parentMatrix = &h->rootMatrix;
        if (parent >= 0 && (flags & kCinematicBoneParentIsRoot)) {
            parentMatrix = &world[0];
        } else if (parent >= 0 && parent < i) {
            parentMatrix = &world[static_cast<size_t>(parent)];
            if (flags & kCinematicBoneScaleParent) {
                const int32_t parentBlock = c + 3 + kCinematicBoneBlock * parent;
                const Vector3 s(GetChannelValue(h, parentBlock), GetChannelValue(h, parentBlock + 1),
                                GetChannelValue(h, parentBlock + 2), 0.0f);
                // A zero scale has nothing to undo.
                const Vector3 inverse(s.x != 0.0f ? 1.0f / s.x : 1.0f, s.y != 0.0f ? 1.0f / s.y : 1.0f,
                                      s.z != 0.0f ? 1.0f / s.z : 1.0f, 0.0f);
                Matrix4ScaleColumns(local, inverse);
            }
        }
        Matrix4& w = world[static_cast<size_t>(i)];
        Matrix4Multiply(w, *parentMatrix, local);   // local first, then the parent
        Matrix4Multiply(bones[i], w, actor->boneOffsets[static_cast<size_t>(i)]);
        SetTranslation(bones[i], Vector3(w.m[3][0], w.m[3][1], w.m[3][2], 0.0f));
    }
    // Bones the stream does not drive follow their parents rigidly.
    for (int32_t k = driven; k < boneCount; ++k) {
        const int32_t parent = parentOf(k);
        if (parent < 0 || parent >= k) continue;
        Matrix4 inverse;
        Matrix4InvertRigid(inverse, rest[static_cast<size_t>(parent)]);
        Vector3 local, at;
        const Matrix4& own = rest[static_cast<size_t>(k)];
        Matrix4TransformPoint(local, inverse, Vector3(own.m[3][0], own.m[3][1], own.m[3][2], 0.0f));
        Matrix4TransformPoint(at, bones[parent], local);
        bones[k] = bones[parent];
        SetTranslation(bones[k], at);
    }
    if (driven > 0) instance->position = Vector3(bones[0].m[3][0], bones[0].m[3][1], bones[0].m[3][2], 0.0f);

    // Secondary motion starts again where the cut puts the actor.
    if ((actor->resetFrame > 0 && h->frameNumber >= actor->resetFrame) || h->frameNumber == 1) {
        if (Cloth* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(instance, kComponentCloth))) {
            if (instance->prevBoneMatrices != nullptr)
                for (int32_t b = 0; b < boneCount; ++b) instance->prevBoneMatrices[b] = bones[b];
            Cloth::ResetAndSettle(cloth);
        }
        if (instance->boneSprings != nullptr) static_cast<BoneSpringSet*>(instance->boneSprings)->Reset();
        actor->resetFrame = -1;
    }
    if (s_eventCallback != nullptr)
        for (int32_t e = 0; e < actor->eventCount; ++e) {
            const int32_t index = actor->eventChannelBase + e;
            s_eventCallback(instance, h->frameNumber, e, h->channels[static_cast<size_t>(index)].a,
                            GetChannelValue(h, index));
        }
    return true;
}

}  // namespace qel
