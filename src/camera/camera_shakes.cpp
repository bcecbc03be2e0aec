/*
 * Plays camera shakes from per-player effect slots. A start call resolves a key or an item to a
 * definition and has PlayerCamera::StartEffect supply a slot; CAMERA_AdvanceShakes then samples
 * the definition's curves into offsets kept in that slot, and ApplyPlayerShakes bends a camera
 * matrix by them. Advancing must come before applying, or the matrix gets the offsets of the
 * previous step. Slots hold raw pointers into loaded data, so CAMERA_FreeShakeSlots has to clear
 * them when that data changes. Keys resolve only while the key-table object is loaded.
 */
#include "camera/camera_shakes.h"

#include <cmath>

#include "camera/camera_shake_resource.h"
#include "camera/camera_view.h"
#include "camera/player_camera.h"
#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/res/section_span.h"
#include "game/player/player_manager.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_events.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTranslationScale = 3.1605f;
// Floor for a curve's period, so that a zero or negative one cannot break the division in
// CAMERA_ShakeCurveValue.
constexpr float kMinimumPeriod = 0.01f;

CameraShakeResourceTypeHandler s_handler;

bool Finite(float f) { return std::isfinite(f); }

// The "camerashakes" object's entry while it is loaded.
const ObjectTrackerEntry* ShakesObject() {
    const int32_t id = OBJLIST_FindObjectId(kCameraShakesObjectName);
    if (id <= 0) return nullptr;
    const int32_t index = ObjectTracker_FindInUse(id);
    const ObjectTrackerEntry* entry = index >= 0 ? ObjectTracker_GetEntry(index) : nullptr;
    // Being in use is not enough: the table may be read only once the entry is loaded and has its
    // data.
    if (entry == nullptr || entry->state != kObjectStateLoaded || entry->objectData == nullptr) return nullptr;
    return entry;
}

// Resolves the object afresh on every call. The result points into that object's data, so use it
// at once and do not store it.
const CameraShakeKeyEntry* FindKey(int32_t key) {
    const ObjectTrackerEntry* object = ShakesObject();
    if (object == nullptr) return nullptr;
    return CAMERA_FindShakeKey(CAMERA_ShakeKeyTableOf(object->objectData, object->dataSize), object->objectData,
                               object->dataSize, key);
}

float DefaultDuration(const void* definition) {
    return static_cast<const CameraShakeDefinition*>(definition)->duration;
}

// Every block a shake can run in: each player's own and the debug block.
template <class F>
void ForEachBlock(F f) {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (Player* p = PlayerManager::GetPlayer(i)) f(p->camera);
    f(CAMERA_GetDebugBlock());
}

// Rows 0 to 2 hold a matrix's axes and row 3 its position. SetRow leaves the fourth column as it
// was.
qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
void SetRow(qel::Matrix4& m, int32_t r, const qel::Vector3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

float RandomDraw(const CameraShakeCurve& curve) {
    // A curve without randomness takes no draw: its factor is 1 whatever it gives.
    return curve.randomness != 0.0f ? qel::GlobalRandomGenerator().NextFloat(0.0f, 1.0f) : 0.0f;
}

}  // namespace

const CameraShakeDefinition* CAMERA_GetShakeDefinition(int32_t id) {
    if (id <= 0) return nullptr;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    // The size test rejects a short item, so callers never get a definition with fewer than
    // kCameraShakeDataSize bytes behind it.
    if (data == nullptr || DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) < kCameraShakeDataSize) return nullptr;
    return static_cast<const CameraShakeDefinition*>(data);
}

const CameraShakeKeyEntry* CAMERA_FindShakeKey(const CameraShakeKeyTable* table, const void* data, uint32_t dataSize,
                                               int32_t key) {
    if (table == nullptr) return nullptr;
    // The count and offset come from the data itself, so the whole entry array must lie inside the
    // object before the loop reads it.
    if (!SectionSpan(data, dataSize).Holds(table->entries.Offset(), table->count, sizeof(CameraShakeKeyEntry), 4))
        return nullptr;
    const CameraShakeKeyEntry* entries = table->entries.Get();
    // A linear scan, so entries need no order; with duplicate keys the first one wins.
    for (uint32_t i = 0; i < table->count; ++i)
        if (entries[i].key == key) return &entries[i];
    return nullptr;
}

const CameraShakeKeyTable* CAMERA_ShakeKeyTableOf(const void* objectData, uint32_t size) {
    if (objectData == nullptr || size < sizeof(ObjectDefinition)) return nullptr;
    const auto* definition = static_cast<const ObjectDefinition*>(objectData);
    // Covers the table header only. Its entries are checked later, in CAMERA_FindShakeKey.
    if (!SectionSpan(objectData, size).Holds(definition->ownTables.Offset(), 1, sizeof(CameraShakeKeyTable), 4))
        return nullptr;
    return static_cast<const CameraShakeKeyTable*>(definition->ownTables.Get());
}

// Resets all of the player's effect slots, so calling it again ends whatever is running there.
void CAMERA_InitShakeSystem(Player* player) {
    PlayerCamera* block = GetPlayerCameraBlock(player);
    if (block == nullptr) return;
    for (CameraEffectSlot& slot : block->effects) slot = CameraEffectSlot{};
    // One handler serves every block: it frees the slots of all of them.
    block->shakeHandler = &s_handler;
    RegisterCameraShakeResourceType(&s_handler);
    // The key table travels in its own object, loaded once asked for.
    const int32_t id = OBJLIST_FindObjectId(kCameraShakesObjectName);
    // Asks only when the tracker has no entry yet, so setting up further players does not repeat
    // the request. Until loading finishes, starting a shake by key returns null.
    if (id > 0 && ObjectTracker_FindInUse(id) < 0) STREAM_RequestObject(id, false);
}

CameraEffectSlot* StartPlayerShake(Player* player, const void* definition, float duration) {
    CameraEffectSlot* slot = PlayerCamera::StartEffect(player, definition, duration);
    // Marks the slot to be cleared entirely when its time is up, and makes it visible to
    // StopPlayerEffect.
    if (slot != nullptr) slot->autoStop = 1;
    return slot;
}

CameraEffectSlot* CAMERA_StartPlayerShake(Player* player, int32_t key) {
    const CameraShakeKeyEntry* entry = FindKey(key);
    // A shakeId of -1 marks a key that has no shake. The duration used below is the key entry's,
    // not the definition's own.
    if (entry == nullptr || entry->shakeId == -1) return nullptr;
    const CameraShakeDefinition* definition = CAMERA_GetShakeDefinition(entry->shakeId);
    if (definition == nullptr) return nullptr;
    return StartPlayerShake(player, definition, entry->duration);
}

CameraEffectSlot* CAMERA_StartShakeByDefinition(Player* player, const void* definition) {
    if (definition == nullptr) return nullptr;
    return StartPlayerShake(player, definition, DefaultDuration(definition));
}

// Starts a shake tied to a place. The positional flag makes ApplyPlayerShakes work in the axes of
// `source`, while distanceFalloff, copied from the definition, lets EffectWeight fade the shake
// with distance.
CameraEffectSlot* CAMERA_StartShakeAtSource(Player* player, const void* definition, float duration,
                                            const qel::Matrix4& source) {
    CameraEffectSlot* slot = PlayerCamera::StartEffect(player, definition, duration);
    if (slot == nullptr) return nullptr;
    slot->source = source;
    slot->autoStop = 1;
    slot->positional = 1;
    slot->distanceFalloff = static_cast<const CameraShakeDefinition*>(definition)->distanceFalloff;
    return slot;
}

void CameraShake_StartForAllPlayers(uint32_t shakeId) {
    const CameraShakeDefinition* definition = CAMERA_GetShakeDefinition(static_cast<int32_t>(shakeId));
    if (definition == nullptr) return;
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i)
        if (Player* player = PlayerManager::GetPlayer(i)) CAMERA_StartShakeByDefinition(player, definition);
}

void StopPlayerEffect(Player* player, const void* definition) {
    PlayerCamera* block = GetPlayerCameraBlock(player);
    if (block == nullptr || definition == nullptr) return;
    // Clears every matching slot of this player, but leaves slots without autoStop alone even if
    // they play the same definition.
    for (CameraEffectSlot& slot : block->effects)
        if (slot.autoStop != 0 && slot.definition == definition) slot = CameraEffectSlot{};
}

// Compares pointers without reading the definition, and ignores autoStop because no slot may keep
// the old pointer. The null test matters: null would match the slots that are empty.
void CAMERA_FreeShakeSlots(const void* definition) {
    if (definition == nullptr) return;
    ForEachBlock([&](PlayerCamera& block) {
        for (CameraEffectSlot& slot : block.effects)
            if (slot.definition == definition) slot = CameraEffectSlot{};
    });
}

float EffectWeight(const CameraEffectSlot& slot) {
    if (slot.autoStop == 0 || slot.positional == 0 || slot.distanceFalloff == 0) return slot.weight;
    const auto* definition = static_cast<const CameraShakeDefinition*>(slot.definition);
    // At least 1, which keeps the division valid for a zero radius; fmax also turns a NaN radius
    // into 1.
    const float radius = std::fmax(definition->falloffRadius, 1.0f);
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(nullptr);
    const float d = qel::Vector3Distance(Row(camera, 3), Row(slot.source, 3));
    // Linear fade: with radius 10 and distance 4, k is 1 - 0.4 = 0.6. From the radius outwards it
    // stays 0.
    const float k = 1.0f - std::fmin(d / radius, 1.0f);
    return std::isfinite(k) ? slot.weight * k : 0.0f;
}

// Multiplies a sine over time `t` by the amplitude, a unit scale, the envelope at progress `n` (0
// to 1) and a random factor. Input that is not finite yields 0, which keeps NaN out of the camera
// matrix.
float CAMERA_ShakeCurveValue(const CameraShakeCurve& curve, float t, float n, bool rotation, float random) {
    if (!Finite(curve.amplitude) || !Finite(curve.period) || !Finite(curve.randomness) || !Finite(t) || !Finite(n))
        return 0.0f;
    // Spreads progress over envelope samples 0 to 127. For n = 0.25, at is 31.75, so i = 31, j =
    // 32 and f = 0.75. At n = 1, j is held at 127 to stay inside the samples.
    const float at = std::fmin(std::fmax(n, 0.0f), 1.0f) * 127.0f;
    const auto i = static_cast<int32_t>(at);
    const int32_t j = i + 1 > 127 ? 127 : i + 1;
    const float f = at - static_cast<float>(i);
    const float blended = static_cast<float>(curve.envelope[i]) +
                          (static_cast<float>(curve.envelope[j]) - static_cast<float>(curve.envelope[i])) * f;
    // The blend drops to a whole step before scaling: 100.6 becomes 100, about 0.392.
    const float envelope = std::trunc(blended) / 255.0f;
    const float p = curve.randomness / 100.0f;
    // Randomness is a percentage either way: 20 gives p = 0.2, so draws of 0, 0.5 and 1 give
    // factors of 0.8, 1 and 1.2.
    const float factor = (1.0f - p) + random * (2.0f * p);
    const float wave = std::sin(2.0f * kPi * t / std::fmax(curve.period, kMinimumPeriod));
    // Rotation amplitudes are in degrees and come out in radians.
    const float scale = rotation ? kPi / 180.0f : kTranslationScale;
    const float value = wave * curve.amplitude * scale * envelope * factor;
    return std::isfinite(value) ? value : 0.0f;
}

// Moves each occupied slot on by `dt` and stores its new offsets; the camera itself is not touched
// here.
void CAMERA_AdvanceShakes(CameraEffectSlot (&slots)[kCameraEffectSlots], float dt) {
    for (CameraEffectSlot& slot : slots) {
        if (slot.definition == nullptr) continue;
        // A duration of 0 or less (or not a number) has nothing to play: such
        // a slot ends at once, held or not.
        const bool playable = slot.duration > 0.0f && std::isfinite(slot.duration);
        if (!playable || slot.elapsed >= slot.duration) {
            if (slot.held == 0 || !playable) {
                // A slot without autoStop keeps its definition after the end, so its offsets must
                // be zeroed or the last shake pose would stay on the camera.
                slot.translationOffset = qel::Vector4();
                slot.rotationOffset = qel::Vector4();
                slot.fieldOfViewOffset = 0.0f;
                slot.held = 0;
                if (slot.autoStop != 0) slot = CameraEffectSlot{};
                continue;
            }
            // A held slot loops. The remainder is kept so the timing does not slip: elapsed 2.5
            // with duration 2 resumes at 0.5.
            slot.elapsed = std::fmod(slot.elapsed, slot.duration);
        }
        const float t = slot.elapsed;
        // Time is read before it advances, so a new shake is first sampled at its starting time.
        slot.elapsed += dt;
        const float n = t / slot.duration;
        const auto* definition = static_cast<const CameraShakeDefinition*>(slot.definition);
        float value[kShakeCurveCount];
        for (int32_t c = 0; c < kShakeCurveCount; ++c) {
            const CameraShakeCurve& curve = definition->curves[c];
            // Each curve takes its own draw on every step. Curves numbered from kShakeCurveRotateZ
            // up are scaled as angles, lower ones as translations.
            value[c] = CAMERA_ShakeCurveValue(curve, t, n, c >= kShakeCurveRotateZ, RandomDraw(curve));
        }
        slot.translationOffset = qel::Vector4(value[kShakeCurveTranslateX], value[kShakeCurveTranslateY],
                                              value[kShakeCurveTranslateZ], 0.0f);
        slot.rotationOffset =
            qel::Vector4(value[kShakeCurveRotateX], value[kShakeCurveRotateY], value[kShakeCurveRotateZ], 0.0f);
        slot.fieldOfViewOffset = value[kShakeCurveFov];
    }
}

// Applies the slots one after another, each to the matrix left by the one before, so slot order
// affects the result when several run.
void ApplyPlayerShakes(Player* player, qel::Matrix4& camera) {
    PlayerCamera* block = GetPlayerCameraBlock(player);
    if (block == nullptr) return;
    bool applied = false;
    for (const CameraEffectSlot& slot : block->effects) {
        if (!slot.InUse()) continue;
        applied = true;
        const float k = EffectWeight(slot);
        const qel::Vector3 angles(slot.rotationOffset.x * k, slot.rotationOffset.y * k, slot.rotationOffset.z * k);
        const qel::Vector3 offset(slot.translationOffset.x * k, slot.translationOffset.y * k,
                                  slot.translationOffset.z * k);
        qel::Matrix4 r;
        qel::Matrix4BuildRotationXYZ(r, angles);
        if (slot.positional != 0) {
            qel::Matrix4 inverse;
            // The rigid inverse is right only for a source made of rotation and translation,
            // without scale.
            qel::Matrix4InvertRigid(inverse, slot.source);
            // Takes each camera axis into the source's space, turns it there and brings it back.
            // The camera's position is not swung round the source; it only gets the offset below.
            for (int32_t row = 0; row < 3; ++row) {
                qel::Vector3 a = Row(camera, row), b, c;
                qel::Matrix4TransformVector(b, inverse, a);
                qel::Matrix4TransformVector(c, r, b);
                qel::Matrix4TransformVector(a, slot.source, c);
                SetRow(camera, row, a);
            }
            qel::Vector3 moved;
            qel::Matrix4TransformVector(moved, slot.source, offset);
            SetRow(camera, 3, Row(camera, 3) + moved);
        } else {
            // Worked out before the axes are turned, so the offset follows the camera's directions
            // from before this slot's rotation.
            const qel::Vector3 shift = Row(camera, 0) * offset.x + Row(camera, 1) * offset.y + Row(camera, 2) * offset.z;
            qel::Matrix4 turned;
            qel::Matrix4Multiply3x3(turned, camera, r);   // R x M: turned in camera space
            for (int32_t row = 0; row < 3; ++row) SetRow(camera, row, Row(turned, row));
            SetRow(camera, 3, Row(camera, 3) + shift);
        }
    }
    // With no slot in use the matrix stays exactly as given. Otherwise the axes are brought back
    // to unit length, since chained rotations let rounding errors build up.
    if (!applied) return;
    for (int32_t row = 0; row < 3; ++row) {
        qel::Vector3 a = Row(camera, row);
        qel::Vector3Normalize(a);
        SetRow(camera, row, a);
    }
}

bool AnyPlayerShakeActive() {
    bool any = false;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers && !any; ++i) {
        const PlayerCamera* block = GetPlayerCameraBlock(PlayerManager::GetPlayer(i));
        if (PlayerManager::GetPlayer(i) == nullptr || block == nullptr) continue;
        for (const CameraEffectSlot& slot : block->effects) any = any || slot.InUse();
    }
    // The debug block counts only while the debug camera flag is set, although
    // CAMERA_FreeShakeSlots clears it regardless.
    if (!any && (gGT.stateFlags & kStateFlagDebugCamera) != 0)
        for (const CameraEffectSlot& slot : CAMERA_GetDebugBlock().effects) any = any || slot.InUse();
    return any;
}

void CAMERA_InstallShakeHooks() {
    // Starts from the current hooks and replaces one, so the others survive. The hook's second
    // value is a key for the key table, not an item id.
    InstanceEventHooks hooks = INSTANCE_GetEventHooks();
    hooks.cameraShake = [](int32_t player, int32_t key) { CAMERA_StartPlayerShake(PlayerManager::GetPlayer(player), key); };
    INSTANCE_SetEventHooks(hooks);
}
