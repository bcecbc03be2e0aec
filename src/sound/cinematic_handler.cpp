/*
 * Poses actor instances from the current cinematic's channel values when the instance pose hook
 * asks. PoseActorInstance checks the actor record against the bone count and the channel array,
 * then builds the driven bones parent first, carries the remaining bones along, and uses the
 * finished matrices for lights, secondary motion and event callbacks. The channel readers turn
 * pairs of values into floats, rotations and matrices, blended by the handler's fraction unless
 * interpolation is off. The current handler and event callback are file-wide state. Carried lights
 * are created when the stream switches them on and released when it switches them off.
 */
#include "sound/cinematic_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/stream_unit.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/model/bone_motion.h"
#include "instance/model/cloth.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_matrices.h"
#include "instance/model/instance_model_set.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/model.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/scene.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"
#include "sound/multiplex_stream.h"
#include "sound/stream_reading.h"

namespace qel {

namespace {

CinematicEventCallback s_eventCallback = nullptr;
CinematicHandlerImpl* s_currentHandler = nullptr;

// Set on an instance the cinematic has posed this frame.
constexpr uint32_t kInstanceFlagPosedByCinematic = 0x80;

// Reads three neighbouring channels without a range check, so the caller must have passed index
// through HasChannels first.
Vector3 Channels3(const CinematicHandlerImpl* h, int32_t index, bool next) {
    auto at = [&](int32_t k) {
        const CinematicChannel& c = h->channels[static_cast<size_t>(index + k)];
        return next ? c.b : c.a;
    };
    return Vector3(at(0), at(1), at(2), 0.0f);
}

// Blends by t without looking at noInterpolation; GetChannelMatrix makes that choice before it
// gets here.
Vector3 Lerp3(const CinematicHandlerImpl* h, int32_t index) {
    const Vector3 a = Channels3(h, index, false), b = Channels3(h, index, true);
    return Vector3(a.x + (b.x - a.x) * h->t, a.y + (b.y - a.y) * h->t, a.z + (b.z - a.z) * h->t, 0.0f);
}

// Translation lives in row 3; m[3][3] keeps its value.
void SetTranslation(Matrix4& m, const Vector3& p) {
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
}

// A channel that carries an integer or flag bits, truncated toward zero; a
// value no int32 holds (or not a number) reads as 0.
int32_t Truncated(const CinematicHandlerImpl* h, int32_t index) {
    const float v = CinematicHandlerImpl::GetChannelValue(h, index);
    // The range test comes before the cast because converting an out-of-range float to an integer
    // is undefined in C++. NaN fails both comparisons and so gives 0; 2.9 gives 2 and -2.9 gives
    // -2.
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0;
}

// The descriptor of a carried light without a definition: zero but for the
// range and intensity, the square falloff, shadows cast from a 512-texel map
// and the two further words the render backend keeps; no flicker, no
// projected texture.
void DefaultLightDescriptor(LightDataRecord& d) {
    std::memset(&d, 0, sizeof d);
    d.range = 5000.0f;
    d.intensity = 1.0f;
    for (uint32_t i = 0; i < LightDataRecord::kFalloffTexels; ++i)
        d.falloff[i] = LightFalloffSquare(static_cast<int32_t>(i));
    const float last = LightFalloffSquare(255);
    // Copies the float's bit pattern into the field, with no numeric conversion.
    std::memcpy(&d.unused418, &last, sizeof last);
    d.castsShadows = 1;
    d.unused1450 = 0.005f;
    d.shadowMapSize = 512;
    d.unused1458 = 1;
}

// A copy of definition `slot` of the handler's table when the slot names a
// loaded one, else the default descriptor.
void LightDescriptor(const CinematicHandlerImpl* h, int32_t slot, LightDataRecord& d) {
    // Slot -1 is the regular way to say "no definition", so it takes the default light without a
    // debug line.
    if (slot < -1 || slot >= kCinematicLightDefinitions)
        QEL_DPRINTF(g_dcCine, "Cinematic light slot %d outside 0..%d, default light\n", slot,
                    kCinematicLightDefinitions - 1);
    const int32_t id = slot >= 0 && slot < kCinematicLightDefinitions ? h->lightDefinitions[slot] : -1;
    if (id != -1) {
        const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
        // A loaded block larger than the record is accepted and its tail ignored; a smaller one
        // would make the copy read past its end.
        if (data != nullptr && DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) >= sizeof d) {
            std::memcpy(&d, data, sizeof d);
            return;
        }
        QEL_DPRINTF(g_dcCine, "Cinematic light definition %d is not loaded, default light\n", id);
    }
    DefaultLightDescriptor(d);
}

// The light's render resource and its scene light; both stay null when
// either cannot be had.
void CreateLight(const CinematicHandlerImpl* h, CinematicLightRecord& light) {
    // The stream's kinds (0 directional, 1 omni, 2 spot) in the renderer's order.
    static constexpr uint32_t kKinds[3] = {kLightDirectional, kLightOmni, kLightSpot};
    // Without a world scene both pointers stay null, and PoseLights tries again at the actor's
    // next pose.
    Scene* scene = SCENE_GetWorldScene();
    if (scene == nullptr) return;
    LightDataRecord descriptor;
    LightDescriptor(h, light.definitionSlot, descriptor);
    // The stream's kind replaces whatever kind the definition carried. The index relies on
    // PoseLights having limited light.kind to 0..2.
    descriptor.kind = kKinds[light.kind];
    light.resource = GetRenderDevice().CreateLightResource(descriptor);
    if (light.resource == nullptr) return;
    light.sceneLight = scene->CreateLight(light.resource);
    if (light.sceneLight == nullptr) {
        // Gives the resource back, so a light never keeps a resource without a scene light.
        CinematicHandlerImpl::RemoveLight(light);
        return;
    }
    // The new light has no colour or matrix from the channels yet, so it stays dark until
    // UpdateLight enables it at the end of its own setup.
    if (IRenderLight* render = light.sceneLight->GetRenderLight()) render->SetEnabled(false);
    light.sceneLight->SetFlags(2, 0xFFFFFFFFu);
}

// The light's frame: parameters and matrix from its channels at L and its bone.
void UpdateLight(const CinematicHandlerImpl* h, const Instance* instance, const CinematicLightRecord& light,
                 int32_t L, uint32_t flags) {
    ISceneLight* scene = light.sceneLight;
    const uint32_t first = static_cast<uint32_t>(Truncated(h, L + 6));
    const uint32_t second = static_cast<uint32_t>(Truncated(h, L + 7));
    scene->SetMaskA(first | kCinematicLightParameterBits);
    scene->SetMaskB(second | kCinematicLightParameterBits);
    // Tests the word as the stream gave it: with the parameter bits or'ed in, it could never be
    // zero.
    scene->SetEnabled(second != 0);
    // After the shift, bit 0 and bits 8 up survive, which are bits 2 and 10 up of the flag word.
    // For example 0x40D shifts to 0x103 and is masked to 0x101.
    scene->SetCellMode((flags >> 2) & 0xFFFFFF01u);
    IRenderLight* render = scene->GetRenderLight();
    if (render != nullptr) {
        const float colour[4] = {CinematicHandlerImpl::GetChannelValue(h, L), CinematicHandlerImpl::GetChannelValue(h, L + 1),
                                 CinematicHandlerImpl::GetChannelValue(h, L + 2), 1.0f};
        render->SetColor(colour);
        render->SetIntensity(CinematicHandlerImpl::GetChannelValue(h, L + 8));
    }
    // The renderer's light reaches to the far end of the range pair.
    const float start = CinematicHandlerImpl::GetChannelValue(h, L + 3);
    // The range channels hold a start and a length, so a start of 100 and a length of 400 reach to
    // 500.
    scene->SetRange(start + CinematicHandlerImpl::GetChannelValue(h, L + 9));
    // The light shines down the bone's negated z axis: its y and z rows turned
    // half a turn about x.
    Matrix4 matrix = instance->boneMatrices[light.bone];
    // Row 3 is left out, so the light stays at the bone's position. Negating two axes rather than
    // one keeps the matrix a rotation instead of a mirror image.
    for (int32_t r = 1; r <= 2; ++r)
        for (int32_t c = 0; c < 4; ++c) matrix.m[r][c] = -matrix.m[r][c];
    scene->SetMatrix(matrix);
    if (StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID))
        if (unit->cellGroup != nullptr) scene->SetHomeCellGroup(unit->cellGroup);
    // Enabled only after colour, intensity, range and matrix are set, so the light does not show
    // with stale values.
    if (render != nullptr) render->SetEnabled(true);
    scene->Refresh();
}

// Step 12 for every light the actor carries; lights whose channels, kind or
// bone the stream got wrong are left alone with a line.
void PoseLights(const CinematicHandlerImpl* h, Instance* instance, CinematicActorRecord& actor, int32_t boneCount) {
    for (size_t n = 0; n < actor.lights.size(); ++n) {
        CinematicLightRecord& light = actor.lights[n];
        // Computed in 64 bits because the base comes from the stream and the sum could pass
        // INT32_MAX. With base 200, light 3 starts at channel 230; a sum that does not fit becomes
        // -1, which HasChannels refuses.
        const int64_t L64 = static_cast<int64_t>(actor.lightChannelBase) + kCinematicLightBlock * static_cast<int64_t>(n);
        const int32_t L = L64 >= 0 && L64 <= INT32_MAX ? static_cast<int32_t>(L64) : -1;
        if (!h->HasChannels(L, kCinematicLightBlock) || light.kind < 0 || light.kind > 2 || light.bone < 0 ||
            light.bone >= boneCount) {
            QEL_DPRINTF(g_dcCine, "Cinematic light %d (kind %d, bone %d of %d, channel %d) skipped\n",
                        static_cast<int32_t>(n), light.kind, light.bone, boneCount, L);
            continue;
        }
        const uint32_t flags = static_cast<uint32_t>(Truncated(h, L + 5));
        // Switching off releases the light entirely; when bit 0 comes back, a new one is created
        // below.
        if (!(flags & 1u)) {
            CinematicHandlerImpl::RemoveLight(light);
            continue;
        }
        if (light.sceneLight == nullptr) CreateLight(h, light);
        if (light.sceneLight != nullptr) UpdateLight(h, instance, light, L, flags);
    }
}

}  // namespace

// The graph player's model wins over the instance's own, so the result can have a different bone
// count from the instance's matrix buffer. PoseActorInstance allows for that.
const Model* ActorPoseSource::GetModel(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->animGraph != nullptr) {
        const Model* model = static_cast<const AnimGraphHolder*>(instance->animGraph)->player.model;
        if (model != nullptr) return model;
    }
    return instance->model;
}

// The scene light goes before the resource it was created from. Clearing both pointers makes a
// second call do nothing and lets PoseLights create the light afresh.
void CinematicHandlerImpl::RemoveLight(CinematicLightRecord& light) {
    if (light.sceneLight != nullptr) light.sceneLight->Release();
    if (light.resource != nullptr) light.resource->Release();
    light.sceneLight = nullptr;
    light.resource = nullptr;
}

// Keeps the file's pointer and the tracker's in step, so the handler should be changed through
// here and not by writing either one. Null stops posing, since PoseActorInstance then returns
// false.
void CINE_SetCurrentHandler(CinematicHandlerImpl* handler) {
    s_currentHandler = handler;
    // The frame reads the current cinematic through the tracker.
    gGT.currentCinematic = handler;
}
CinematicHandlerImpl* CINE_GetCurrentHandler() { return s_currentHandler; }

void CINE_InstallPoseHook() {
    // Starts from the hooks already installed, because setting a fresh structure would drop the
    // others.
    InstancePoseHooks hooks = INSTANCE_GetPoseHooks();
    // Looks up s_currentHandler at each call, so one installation serves whichever handler is
    // current later.
    hooks.cinematicPose = [](Instance* instance) {
        return CinematicHandlerImpl::PoseActorInstance(s_currentHandler, instance);
    };
    INSTANCE_SetPoseHooks(hooks);
}

void CINE_SetEventCallback(CinematicEventCallback callback) { s_eventCallback = callback; }

bool CinematicHandlerImpl::HasChannels(int32_t index, int32_t count) const {
    // The sum is widened to 64 bits so that a large index cannot wrap round and pass. With 30
    // channels, index 21 and count 9 fit, while index 22 does not.
    return index >= 0 && count >= 0 && static_cast<int64_t>(index) + count <= static_cast<int64_t>(channels.size());
}

float CinematicHandlerImpl::GetChannelValue(const CinematicHandlerImpl* h, int32_t index) {
    if (h == nullptr || !h->HasChannels(index, 1)) {
        QEL_DPRINTF(g_dcCine, "Cinematic channel %d of %d read as 0\n", index,
                    h != nullptr ? static_cast<int32_t>(h->channels.size()) : 0);
        return 0.0f;
    }
    const CinematicChannel& c = h->channels[static_cast<size_t>(index)];
    // With a = 10, b = 20 and t = 0.25 this gives 12.5; without interpolation it gives 10.
    return h->noInterpolation ? c.a : (1.0f - h->t) * c.a + h->t * c.b;
}

Quat CinematicHandlerImpl::GetChannelRotation(const CinematicHandlerImpl* h, int32_t index, bool next) {
    Quat q;
    QuatFromEuler(q, Channels3(h, index, next));
    // q and -q are the same rotation, so the sign can be flipped freely to give both frames'
    // quaternions a common convention before they are blended.
    if (q.w < 0.0f) q = Quat(-q.x, -q.y, -q.z, -q.w);
    return q;
}

// Does no range check of its own and blends even when noInterpolation is set. Scale and
// translation are blended per component, but the angles are first turned into quaternions and
// blended there. Translation is written last, so it is stored just as the channels give it.
void CinematicHandlerImpl::GetChannelMatrixBlended(const CinematicHandlerImpl* h, Matrix4& out, int32_t index) {
    const Vector3 scale = Lerp3(h, index);
    Quat rotation;
    QuatSlerp(rotation, GetChannelRotation(h, index + 3, false), GetChannelRotation(h, index + 3, true), h->t);
    Matrix4FromQuat(out, rotation);
    Matrix4ScaleColumns(out, scale);
    SetTranslation(out, Lerp3(h, index + 6));
}

void CinematicHandlerImpl::GetChannelMatrix(const CinematicHandlerImpl* h, Matrix4& out, int32_t index) {
    // Set first so that a caller that ignores the debug line still gets a usable matrix when the
    // channels are out of range.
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

// Matches by instance pointer. The result points into the actors vector, so it must not be held
// across a change to that vector.
CinematicActorRecord* CinematicHandlerImpl::FindActor(CinematicHandlerImpl* h, const Instance* instance) {
    if (h == nullptr || instance == nullptr) return nullptr;
    for (CinematicActorRecord& actor : h->actors)
        if (actor.instance == instance) return &actor;
    return nullptr;
}

// Every refusal comes before the first write to the instance, so a false return leaves it
// untouched for another pose source. The steps after the bones depend on their order: lights need
// the finished matrices and the stream unit, and the event callback sees the final position.
bool CinematicHandlerImpl::PoseActorInstance(CinematicHandlerImpl* h, Instance* instance) {
    if (h == nullptr || instance == nullptr || h->paused || !h->playing) return false;
    if (!(instance->flags & kInstanceFlagCinematicDriven)) return false;
    CinematicActorRecord* actor = FindActor(h, instance);
    if (actor == nullptr || instance->boneMatrices == nullptr) return false;
    const Model* model = ActorPoseSource::GetModel(instance);
    const int32_t boneCount = model != nullptr ? model->segmentCount : INSTANCE_GetBoneCount(instance);
    const int32_t driven = actor->drivenBoneCount;
    // Reported once per actor. An introCheck of -1 silences only this line; a model with too few
    // bones is still refused below, and one with more goes on.
    if (actor->introCheck != -1 && boneCount != driven && !actor->mismatchReported) {
        actor->mismatchReported = 1;
        QEL_DPRINTF(g_dcCine, "CONTENT MISMATCH in intro %d (%s%d) - found %d bones, expected %d\n",
                    static_cast<int32_t>(instance->introUniqueID),
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "",
                    static_cast<int32_t>(instance->nameNumber), boneCount, driven);
    }
    if (boneCount < driven) return false;
    // The buffers hold the drawn model's bones: a graph model with more is
    // posed only as far as they reach.
    const int32_t posedCount = boneCount < INSTANCE_GetBoneCount(instance) ? boneCount : INSTANCE_GetBoneCount(instance);
    // Needed besides the test above because the two counts can differ: a graph model of 60 bones
    // passes for 55 driven ones, but an instance holding 50 matrices would be overrun.
    if (driven > posedCount) {
        QEL_DPRINTF(g_dcCine, "Cinematic actor drives %d bones, the instance holds %d, not posed\n", driven,
                    posedCount);
        return false;
    }
    // The stream's actor record names its channels: one that does not fit the
    // channel array is not read at all.
    const int32_t c = actor->channelBase;
    // Three leading channels plus 14 per bone: 40 driven bones need 563 channels from c. This
    // check also covers the loops below that index channels and boneOffsets directly.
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
    // A bone beyond the parent list counts as having no parent.
    auto parentOf = [&](int32_t b) { return b < static_cast<int32_t>(parents.size()) ? parents[static_cast<size_t>(b)] : -1; };

    // World matrices are kept apart from the instance's, because those have the bone offset
    // multiplied in and children must not inherit it.
    std::vector<Matrix4> world(static_cast<size_t>(driven));
    Matrix4* bones = instance->boneMatrices;
    for (int32_t i = 0; i < driven; ++i) {
        // With c = 100, bone 2 has its block at channel 131.
        const int32_t block = c + 3 + kCinematicBoneBlock * i;
        Matrix4 local;
        GetChannelMatrix(h, local, block);
        const uint32_t flags = static_cast<uint32_t>(Truncated(h, block + 9));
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
                // A parent scaled by 2 is answered with 0.5 here, before the parent's matrix is
                // applied. Bones attached through the root flag do not get this treatment.
                Matrix4ScaleColumns(local, inverse);
            }
        }
        Matrix4& w = world[static_cast<size_t>(i)];
        Matrix4Multiply(w, *parentMatrix, local);   // local first, then the parent
        Matrix4Multiply(bones[i], w, actor->boneOffsets[static_cast<size_t>(i)]);
        // Puts back the translation from before the offset, so the offset affects only the other
        // rows.
        SetTranslation(bones[i], Vector3(w.m[3][0], w.m[3][1], w.m[3][2], 0.0f));
    }
    // Bones the stream does not drive follow their parents rigidly.
    for (int32_t k = driven; k < posedCount; ++k) {
        const int32_t parent = parentOf(k);
        // Going upwards, a lower-numbered parent is already placed, whether driven or carried
        // along. A bone without such a parent keeps what the buffer held.
        if (parent < 0 || parent >= k) continue;
        Matrix4 inverse;
        Matrix4InvertRigid(inverse, rest[static_cast<size_t>(parent)]);
        Vector3 local, at;
        const Matrix4& own = rest[static_cast<size_t>(k)];
        // Expresses the rest position in the parent's frame, then carries it with the parent's new
        // matrix. With unrotated matrices, a parent resting at y 10 and a bone at y 15 give an
        // offset of 5; when the parent moves to y 30, the bone lands at y 35.
        Matrix4TransformPoint(local, inverse, Vector3(own.m[3][0], own.m[3][1], own.m[3][2], 0.0f));
        Matrix4TransformPoint(at, bones[parent], local);
        bones[k] = bones[parent];
        SetTranslation(bones[k], at);
    }

    // Per-bone render vectors, blended whatever the interpolation flag says.
    AnimProcessor* first = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (first != nullptr && !first->boneVectorSuppression) {
        // Zeroed so that entries past the driven bones are defined, since the whole array is
        // handed over.
        Vector4 vectors[kCinematicBoneVectors] = {};
        for (int32_t i = 0; i < driven && i < kCinematicBoneVectors; ++i) {
            float* v = &vectors[i].x;
            for (int32_t k = 0; k < 4; ++k) {
                const CinematicChannel& ch = h->channels[static_cast<size_t>(c + 3 + kCinematicBoneBlock * i + 10 + k)];
                v[k] = (1.0f - h->t) * ch.a + h->t * ch.b;
            }
        }
        InstanceModelSet::SetBoneVectorsMasked(instance->modelSet, vectors, kCinematicBoneVectors, 15);
    }
    const int32_t reference = Truncated(h, c + 1);
    // A reference outside the driven bones falls back to bone 0.
    instance->signalBone = static_cast<int16_t>(reference >= 0 && reference < driven ? reference : 0);
    if (driven > 0) {
        const uint32_t rootFlags = static_cast<uint32_t>(Truncated(h, c + 3 + 9));
        // Done before PoseLights, which uses the instance's unit to choose a light's home cell
        // group.
        if ((rootFlags & kCinematicBoneToStreamUnit) && h->streamUnitID != -1)
            INSTANCE_SetStreamUnitID(instance, h->streamUnitID);
        instance->position = Vector3(bones[0].m[3][0], bones[0].m[3][1], bones[0].m[3][2], bones[0].m[3][3]);
        // The rebuild takes the instance's place from the root slot afterwards.
        if (INSTANCE_HasRootSlot(instance)) SetTranslation(bones[-1], instance->position);
    }
    if (instance->modelSet != nullptr) instance->modelSet->variantWord = Truncated(h, c + 2);
    PoseLights(h, instance, *actor, posedCount);

    // Secondary motion starts again where the cut puts the actor.
    if ((actor->resetFrame > 0 && h->frameNumber >= actor->resetFrame) || h->frameNumber == 1) {
        if (Cloth* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(instance, kComponentCloth))) {
            // Making the previous pose equal to the new one keeps the cloth from seeing the jump
            // as movement when it settles.
            if (instance->prevBoneMatrices != nullptr)
                for (int32_t b = 0; b < posedCount; ++b) instance->prevBoneMatrices[b] = bones[b];
            Cloth::ResetAndSettle(cloth);
        }
        if (instance->boneSprings != nullptr) static_cast<BoneSpringSet*>(instance->boneSprings)->Reset();
        actor->resetFrame = -1;
    }
    // Runs for every event channel whatever its value, so the receiver has to detect changes
    // itself. It gets the raw a value and the blended one, which are equal when interpolation is
    // off.
    if (s_eventCallback != nullptr)
        for (int32_t e = 0; e < actor->eventCount; ++e) {
            const int32_t index = actor->eventChannelBase + e;
            s_eventCallback(instance, h->frameNumber, e, h->channels[static_cast<size_t>(index)].a,
                            GetChannelValue(h, index));
        }
    return true;
}

}  // namespace qel
