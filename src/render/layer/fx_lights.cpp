// Light rows and vector-field rows of the effect tables: plain dynamic lights,
// light effects that sit where a ray from a segment meets the world, and timed
// vector-field regions around their owner.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fields/vector_field.h"
#include "core/math/vector.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "render/backend/pc_light.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_definitions.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"
#include "render/scene/scene_light.h"

namespace {

// Every bit of the narrow mask is also set in the wide one, so a ray with the narrow mask tests a
// subset of what the wide mask selects.
constexpr uint32_t kRayMaskNarrow = 3;
constexpr uint32_t kRayMaskWide = 0x442c11e3;
// Light effects are not made on instances with this first flag word bit.
constexpr uint32_t kNoLightEffects = 0x80000;

// The effect holds a light id instead of a slot pointer, so the slot is looked up again on each
// update and a slot since given to another light is not mistaken for its own. Id 0 means no light.
// Slots without the effectLight mark are passed over even when their id matches.
InstanceDynamicLight* LightOf(const FXInstance* e) {
    if (e->lightId == 0) return nullptr;
    for (InstanceDynamicLight& slot : gDynamicLights)
        if (slot.instance != nullptr && slot.effectLight && slot.lightId == e->lightId) return &slot;
    return nullptr;
}

// The bone's translation and its y axis (the segment's direction); false for
// a bone past the instance's matrices.
bool Segment(const Instance* owner, int32_t bone, qel::Vector3& at, qel::Vector3* along) {
    // The matrix pointer and both ends of the bone range are checked before indexing, because bone
    // numbers come from table rows or callers.
    if (owner->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(owner)) return false;
    const qel::Matrix4& m = owner->boneMatrices[bone];
    at = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    // The axis is copied as it stands in the matrix, with any scale still in it, so a caller that
    // needs a unit direction must normalize it.
    if (along) *along = qel::Vector3(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
    return true;
}

// Linear mix from nearValue at m = 0 to farValue at m = c; c must not be 0. The change is
// truncated towards zero: near 200, far 50, m 3 and c 4 give -112.5, cut to -112, so the result is
// 88.
int32_t Blend(int32_t nearValue, int32_t farValue, float m, float c) {
    return nearValue + static_cast<int32_t>(static_cast<float>(farValue - nearValue) * m / c);
}

// Casts the effect's ray again on each update and moves its light to the point reached, mixing
// colour and radius by the distance covered. The early returns after the slot check leave both
// effect and light as they were, so a bone or direction that is unusable for one update does not
// end the effect.
void UpdateLight(FXInstance* e, ParticleSystem*, Instance*) {
    InstanceDynamicLight* slot = LightOf(e);
    if (slot == nullptr) {   // taken by a more important light, or removed
        e->Stop();
        return;
    }
    Instance* owner = e->owner;
    qel::Vector3 start;
    qel::Vector3 along;
    if (!Segment(owner, e->segment, start, &along)) return;
    qel::Vector3 end;
    float c = 0.0f;
    // Variant 1 spans two bones and takes their distance as the full length. Other variants run
    // from one bone along its y axis for rayLength units, which needs an axis that can be
    // normalized.
    if (e->variant == 1) {
        if (!Segment(owner, e->secondSegment, end, nullptr)) return;
        c = std::sqrt(qel::Vector3LengthSquared(end - start));
    } else {
        if (!qel::Vector3CanNormalize(along)) return;
        qel::Vector3SafeNormalize(along);
        c = static_cast<float>(e->rayLength);
        end = start + along * c;
    }
    // c divides in Blend, so a zero length, such as two bones at the same point, must stop here.
    if (c == 0.0f || !std::isfinite(c)) return;
    CollisionRayRecord ray;
    ray.start = start;
    ray.end = end;
    const bool hit = CollisionRayQuery(e->narrowMask ? kRayMaskNarrow : kRayMaskWide, ray, owner);
    // On a hit the query leaves the point reached in ray.end; the local end keeps the full
    // segment's end for the records below.
    const qel::Vector3 at = hit ? ray.end : end;
    float m = std::sqrt(qel::Vector3LengthSquared(at - start));
    // Rounding can put m slightly above c, and a NaN would pass a plain comparison. Clamping keeps
    // the Blend fraction between 0 and 1, so colours and radius stay between their near and far
    // values.
    if (!std::isfinite(m) || m > c) m = c;
    const qel::Vector3* points[3] = {&start, &end, &at};
    float* records[3] = {e->rayStart, e->rayEnd, e->rayHit};
    for (int k = 0; k < 3; ++k) {
        records[k][0] = points[k]->x;
        records[k][1] = points[k]->y;
        records[k][2] = points[k]->z;
    }
    e->rayHitDistance = m;

    int32_t colour[3];
    for (int k = 0; k < 3; ++k) colour[k] = Blend(e->nearColour[k], e->farColour[k], m, c);
    const int32_t radius = Blend(e->nearRadius, e->farRadius, m, c);
    slot->position = qel::Vector3(at.x, at.y, at.z, 0.0f);
    slot->range = static_cast<float>(radius);
    // Position and range are stored in the slot before this check, so they stay current even while
    // the slot has no scene light.
    if (slot->light == nullptr) return;
    if (qel::IRenderLight* renderLight = slot->light->GetRenderLight()) {
        const float rgba[4] = {DynamicLight_Channel(colour[0]), DynamicLight_Channel(colour[1]),
                               DynamicLight_Channel(colour[2]), 1.0f};
        renderLight->SetColor(rgba);
    }
    slot->light->SetRange(static_cast<float>(radius));
}

// Counts the field's remaining time down by the system's whole steps; without a system no time
// passes. The floor of 0 keeps the narrowing cast in range: 5 left minus 8 steps gives 0, and the
// effect stops. A duration of 0 or less ends at the first update.
void UpdateField(FXInstance* e, ParticleSystem* system, Instance*) {
    const int32_t ticks = system != nullptr ? system->wholeSteps : 0;
    e->endCountdown = static_cast<int16_t>(std::max<int32_t>(e->endCountdown - ticks, 0));
    if (e->endCountdown <= 0) e->Stop();
}

const LightDefinition* RowLight(const FxLightRow& row) {
    return row.lightItemId != 0 ? LightItem_GetDefinition(row.lightItemId) : nullptr;
}

}  // namespace

// Makes either a plain dynamic light or a ray-driven light effect from one row. Null does not
// always mean failure: a plain light that was made successfully also returns null, since no effect
// instance stands behind it.
FXInstance* FXInstance::CreateLightFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                                           int32_t segment, int32_t enabledOnly) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowLight, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxLightRow r;
    std::memcpy(&r, bytes, sizeof r);
    if (enabledOnly != 0 && !(r.flags & kFxRowEnabled)) return nullptr;
    const uint32_t options = r.optionsLow | (static_cast<uint32_t>(r.optionsHigh) << 8);
    // Segment 0 from the caller means "use the row's", so a caller cannot override the row with
    // bone 0.
    const int32_t at = segment != 0 ? segment : r.segment;
    const LightDefinition* definition = RowLight(r);

    if (r.type == 0 && r.rayLength == 0) {
        InstanceDynamicLight* slot = INSTANCE_AddDynamicLight(owner, at, r.nearColour[0], r.nearColour[1],
                                                              r.nearColour[2], r.nearRadius, r.priority, r.life,
                                                              options, definition);
        if (slot == nullptr) return nullptr;
        if (slot->light != nullptr) {
            // The three bits are cleared first, so the row alone decides them and whatever the
            // light started with is dropped. With optionsLow 0x3, bits 0x100 and 0x2 are set and
            // 0x10 stays clear.
            uint32_t maskA = slot->light->GetMaskA() & ~(0x100u | 0x10u | 0x2u);
            if (r.optionsLow & 0x2) maskA |= 0x100u;
            if (r.optionsLow & 0x4) maskA |= 0x10u;
            if (r.optionsLow & 0x1) maskA |= 0x2u;
            slot->light->SetMaskA(maskA);
        }
        slot->fadeIn = r.fadeIn;
        slot->fadeOut = r.fadeOut;
        return nullptr;
    }

    // This test comes after the plain-light branch, so the flag blocks only ray-driven effects.
    if (owner->flags & kNoLightEffects) return nullptr;
    FXInstance* e = GetEffectPool().Alloc();
    if (e == nullptr) return nullptr;
    e->owner = owner;
    e->ownerSerial = owner->serial;
    e->update = UpdateLight;
    e->kind = FX_KIND_LIGHT;
    e->variant = r.type;
    e->endCountdown = -1;
    // The cast through uint8_t keeps just the low byte, so an id of -1 is stored as 255 and not as
    // 65535.
    e->id = static_cast<uint16_t>(static_cast<uint8_t>(r.effectId));
    e->active = 1;
    e->rayLength = r.rayLength;
    e->segment = static_cast<int16_t>(at);
    e->secondSegment = r.secondSegment;
    std::memcpy(e->nearColour, r.nearColour, 3);
    std::memcpy(e->farColour, r.farColour, 3);
    e->nearRadius = r.nearRadius;
    e->farRadius = r.farRadius;
    e->narrowMask = r.narrowMask & 0x1;
    e->priority = r.priority;
    FXInstance::LinkActive(e);
    // The light starts with the near colour and radius and is not tied to a bone; UpdateLight
    // places it once the ray has been cast.
    InstanceDynamicLight* slot =
        INSTANCE_AddDynamicLight(owner, kLightSourceInstance, r.nearColour[0], r.nearColour[1], r.nearColour[2],
                                 r.nearRadius, r.priority, r.life, options, definition);
    // LightOf needs both effectLight and lightId to find this slot again. If no slot was given and
    // lightId is 0, the first update finds no light and stops the effect.
    if (slot != nullptr) {
        slot->fadeIn = r.fadeIn;
        slot->fadeOut = r.fadeOut;
        slot->effectId = static_cast<int16_t>(e->id);
        slot->effectLight = true;
        e->lightId = slot->lightId;
    }
    return e;
}

// Checks everything the row points to before acquiring anything, then adds the region and last
// takes an effect from the pool. Null means that no field was left running.
FXInstance* FXInstance::CreateFieldFromRow(Instance* owner, const void* object, const void* table, int32_t row) {
    if (owner == nullptr || row < 0) return nullptr;
    const FxTableSource source = FX_ResolveTables(object, table);
    const uint8_t* bytes = FX_TableRow(source, kFxRowField, static_cast<uint32_t>(row));
    if (bytes == nullptr) return nullptr;
    FxFieldRow r;
    std::memcpy(&r, bytes, sizeof r);
    if (r.region.IsNull() || r.settings.IsNull()) return nullptr;
    // The region's definition, its elements and the settings' duration must lie
    // inside the tables: a row naming bytes past them names no field.
    const auto* def = static_cast<const qel::VectorFieldDef*>(qel::ArenaPointer(r.region.Offset()));
    if (!source.Holds(def, sizeof(qel::VectorFieldDef))) return nullptr;
    // The definition is known to lie inside the tables by now, so its count can be read. Bounding
    // the count first also keeps a negative value from turning into a huge unsigned size in the
    // next check.
    if (def->elementCount <= 0 || def->elementCount > qel::kVectorFieldMaxChain || def->elements.IsNull())
        return nullptr;
    if (!source.Holds(qel::ArenaPointer(def->elements.Offset()),
                      uint64_t(def->elementCount) * sizeof(qel::VectorFieldElementParams)))
        return nullptr;
    const auto* settings = static_cast<const uint8_t*>(qel::ArenaPointer(r.settings.Offset()));
    if (!source.Holds(settings, kFxFieldDurationAt + sizeof(int16_t))) return nullptr;
    int16_t duration = 0;
    std::memcpy(&duration, settings + kFxFieldDurationAt, sizeof duration);

    // The region is placed at the owner's position at this moment; UpdateField does not move it.
    const int32_t region = qel::VectorField_AddRegion(def, owner->position);
    if (region < 0) return nullptr;
    FXInstance* e = GetEffectPool().Alloc();
    if (e == nullptr) {
        // The region already exists here and no effect will own it, so it must be given back
        // before leaving.
        qel::VectorField_RemoveRegion(region, def);
        return nullptr;
    }
    e->owner = owner;
    e->ownerSerial = owner->serial;
    e->update = UpdateField;
    e->kind = FX_KIND_FIELD;
    e->endCountdown = duration;
    e->active = 1;
    // Row and definition are kept as pointers, not copies, so the table memory must stay valid for
    // as long as they are read through the effect.
    e->row = bytes;
    e->definition = def;
    e->fieldRegion = region;
    FXInstance::LinkActive(e);
    return e;
}
