#include "data/objects/object_definition.h"

#include <cstring>

#include "data/res/section_span.h"

namespace {

uint16_t Word(uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, qel::ArenaPointer(offset), sizeof w);
    return w;
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A list of 16-bit words ended by `end` that lies inside the section.
bool EndedList(const SectionSpan& span, uint32_t offset, uint16_t end) {
    if (offset == 0) return true;
    if (!span.Holds(offset, 0, 1, 2)) return false;
    const uint32_t words = span.Remaining(offset) / 2;
    for (uint32_t i = 0; i < words; ++i)
        if (Word(offset + 2 * i) == end) return true;
    return false;
}

bool EventsEnded(const SectionSpan& span, uint32_t offset) {
    if (offset == 0) return true;
    if (!span.Holds(offset, 0, 1, 2)) return false;
    const uint32_t words = span.Remaining(offset) / 2;
    uint32_t i = 0;
    while (i < words) {
        const uint16_t w = Word(offset + 2 * i);
        if (w == kObjectEventEnd) return true;
        i += 4u + 2u * (w >> 12u);   // 8 + 4 x (header >> 12) bytes
    }
    return false;
}

bool PointSetInside(const SectionSpan& span, const PointConstraintSet& set) {
    return span.Holds(set.points.Offset(), set.pointCount, sizeof(PointConstraintPoint), 4) &&
           span.Holds(set.runtime.Offset(), set.runtimeCount, sizeof(PointConstraintRuntime), 4) &&
           span.Holds(set.constraints.Offset(), set.constraintCount, sizeof(PointConstraint), 4) &&
           span.Holds(set.checks.Offset(), set.checkCount, sizeof(PointConstraintCheck), 2) &&
           span.Holds(set.rules.Offset(), set.ruleCount, sizeof(PointConstraintRule), 4);
}

bool IsAmbience(const ObjectDefinition& d) {
    const ObjectFamilyHeader* header = d.familyData.Get();
    return header && header->tag == kObjectFamilyTag && header->familyId == kObjectFamilyAmbience;
}

// A model's bone table (when its flags name one) and every primitive and
// marker list of its bones inside the section.
bool ModelBonesInside(const SectionSpan& span, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagBones) == 0) return true;
    const uint32_t tableOffset = modelOffset + sizeof(ObjectModelHeader);
    if (!span.Holds(tableOffset, 1, sizeof(ObjectModelBoneTable), 4)) return false;
    const ObjectModelBoneTable* table = ObjectModel_GetBones(model);
    if (!span.Holds(table->bones.Offset(), table->boneCount, sizeof(ObjectModelBone), 4)) return false;
    for (uint32_t b = 0; b < table->boneCount; ++b) {
        const ObjectModelBone& bone = table->bones.Get()[b];
        if (!span.Holds(bone.spheres.Offset(), bone.sphereCount, kObjectSphereSize, 4) ||
            !span.Holds(bone.boxes.Offset(), bone.boxCount, kObjectBoxSize, 4) ||
            !span.Holds(bone.markers.Offset(), bone.markerCount, sizeof(ObjectMarkerRecord), 4) ||
            !span.Holds(bone.capsules.Offset(), bone.capsuleCount, kObjectCapsuleSize, 4) ||
            !span.Holds(bone.meshes.Offset(), bone.meshCount, kObjectMeshSize, 4))
            return false;
    }
    return true;
}

// A model's strand table (when its flags name one) with each strand's particles
// and constraint pairs inside the section.
bool ModelStrandsInside(const SectionSpan& span, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagClothStrands) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_StrandTableOffset(model), 1, sizeof(ObjectModelStrandTable), 4))
        return false;
    const ObjectModelStrandTable* table = ObjectModel_GetStrands(model);
    if (!span.Holds(table->strands.Offset(), table->strandCount, sizeof(ClothStrandDescriptor), 4)) return false;
    for (uint32_t i = 0; i < table->strandCount; ++i) {
        const ClothStrandDescriptor& strand = table->strands.Get()[i];
        if (!span.Holds(strand.particles.Offset(), strand.particleCount, sizeof(ClothModelParticle), 4) ||
            !span.Holds(strand.constraints.Offset(), uint64_t{strand.constraintCount} * 2, 2, 2))
            return false;
    }
    return true;
}

// The cloth set-up's lists inside the section; the indices they hold are
// checked where they are used (a bad one is skipped there).
bool ClothInside(const SectionSpan& span, uint32_t offset) {
    if (offset == 0) return true;
    if (!span.Holds(offset, 1, sizeof(ClothSetupData), 4)) return false;
    const auto* cloth = static_cast<const ClothSetupData*>(qel::ArenaPointer(offset));
    if (!span.Holds(cloth->configurations.Offset(), cloth->configurationCount, sizeof(ClothConfiguration), 4) ||
        !span.Holds(cloth->groups.Offset(), cloth->groupCount, sizeof(ClothGroup), 4) ||
        !span.Holds(cloth->collisionSets.Offset(), cloth->collisionSetCount, sizeof(ClothCollisionSet), 4))
        return false;
    for (uint32_t i = 0; i < cloth->configurationCount; ++i) {
        const ClothConfiguration& c = cloth->configurations.Get()[i];
        if (!span.Holds(c.groups.Offset(), c.groupCount, 2, 2)) return false;
    }
    for (uint32_t i = 0; i < cloth->groupCount; ++i) {
        const ClothGroup& g = cloth->groups.Get()[i];
        if (!span.Holds(g.strands.Offset(), g.strandCount, 2, 2)) return false;
    }
    for (uint32_t i = 0; i < cloth->collisionSetCount; ++i) {
        const ClothCollisionSet& c = cloth->collisionSets.Get()[i];
        if (!span.Holds(c.colliders.Offset(), c.count, sizeof(ClothColliderDescriptor), 4)) return false;
    }
    return true;
}

}  // namespace

const AmbienceRecord* ObjectDefinition_GetAmbience(const ObjectDefinition* def) {
    if (!def || !IsAmbience(*def)) return nullptr;
    return &reinterpret_cast<const AmbienceFamilyData*>(def->familyData.Get())->settings;
}

bool ObjectDefinition_Check(const ObjectDefinition* def, uint32_t size, std::string* why) {
    if (!def || size < sizeof(ObjectDefinition)) return Fail(why, "shorter than an object definition");
    const SectionSpan span(def, size);
    const ObjectDefinition& d = *def;
    if (!span.Holds(d.block.Offset(), 1, sizeof(ObjectDefinitionBlock), 4) && !d.block.IsNull())
        return Fail(why, "definition block outside the object");
    if (!span.Holds(d.familyData.Offset(), 1, sizeof(ObjectFamilyHeader), 4) && !d.familyData.IsNull())
        return Fail(why, "family data outside the object");
    if (IsAmbience(d) && !span.Holds(d.familyData.Offset(), 1, sizeof(AmbienceFamilyData), 4))
        return Fail(why, "ambience settings outside the object");
    if (!d.familyData.IsNull() && d.familyData->tag == kObjectFamilyTag &&
        d.familyData->familyId == kObjectFamilyPersonalLight &&
        !span.Holds(d.familyData.Offset(), 1, sizeof(PersonalLightFamilyRecord), 4))
        return Fail(why, "personal-light settings outside the object");
    if (d.modelCount < 0 || d.animCount < 0) return Fail(why, "negative model or animation count");
    if (!span.Holds(d.models.Offset(), static_cast<uint32_t>(d.modelCount), 4, 4))
        return Fail(why, "model list outside the object");
    int32_t firstModelAnims = -1;
    for (int16_t m = 0; m < d.modelCount; ++m) {
        const qel::Ref32<ObjectModelHeader> model = d.models.Get()[m];
        if (model.IsNull()) continue;
        if (!span.Holds(model.Offset(), 1, sizeof(ObjectModelHeader), 4)) return Fail(why, "model outside the object");
        if (m == 0) firstModelAnims = model->animCount;
        if (!ModelBonesInside(span, model.Offset())) return Fail(why, "model bone table outside the object");
        if (!ModelStrandsInside(span, model.Offset())) return Fail(why, "model cloth strands outside the object");
    }
    if (!span.Holds(d.anims.Offset(), static_cast<uint32_t>(d.animCount), sizeof(ObjectAnimEntry), 4))
        return Fail(why, "animation table outside the object");
    if (!span.Holds(d.remaps.Offset(), d.remapCount, sizeof(ObjectAnimRemapList), 4))
        return Fail(why, "remap lists outside the object");
    for (uint32_t r = 0; r < d.remapCount; ++r) {
        const ObjectAnimRemapList& list = d.remaps.Get()[r];
        if (!span.Holds(list.entries.Offset(), list.count, sizeof(ObjectAnimRemapEntry), 4))
            return Fail(why, "remap entries outside the object");
        for (uint32_t e = 0; e < list.count; ++e) {
            const ObjectAnimRemapEntry& run = list.entries.Get()[e];
            if (run.first < 0 || run.last < run.first || run.last >= firstModelAnims)
                return Fail(why, "remap run past the first model's animation count");
        }
    }
    if (!span.Holds(d.sharedRefs.Offset(), d.sharedRefCount, 2, 2))
        return Fail(why, "shared-resource list outside the object");
    if (!EventsEnded(span, d.events.Offset())) return Fail(why, "event instructions without their end word");
    if (!EndedList(span, d.dependencies.Offset(), 0)) return Fail(why, "dependency list without its 0");
    if (!EndedList(span, d.spawnIds.Offset(), 0)) return Fail(why, "spawn list without its 0");
    if (!span.Holds(d.secondResources.Offset(), d.secondResourceCount, 4, 4))
        return Fail(why, "second resource list outside the object");
    if (!span.Holds(d.pairs.Offset(), d.pairCount, sizeof(ObjectPairEntry), 4))
        return Fail(why, "pair list outside the object");
    if (!span.Holds(d.pointSets.Offset(), d.pointSetCount, sizeof(PointConstraintSet), 4))
        return Fail(why, "point-constraint sets outside the object");
    for (uint32_t s = 0; s < d.pointSetCount; ++s)
        if (!PointSetInside(span, d.pointSets.Get()[s])) return Fail(why, "point-constraint table outside the object");
    for (const ObjectIdRecordTable& table : d.idTables) {
        if (table.count != 0 && (table.stride < 2 || table.idOffset > table.stride - 2u || table.idOffset % 2 != 0))
            return Fail(why, "id table record too small for its id");
        if (!span.Holds(table.records.Offset(), table.count, table.stride, 2))
            return Fail(why, "id table outside the object");
    }
    if (const ObjectDefinitionBlock* block = d.block.Get()) {
        if (!span.Holds(block->poseSamples.Offset(), block->poseSampleCount, sizeof(PoseSampleDescriptor), 4))
            return Fail(why, "pose-sample descriptors outside the object");
        if (!ClothInside(span, block->cloth.Offset())) return Fail(why, "cloth set-up outside the object");
    }
    if (!span.Holds(d.idRecords46.Offset(), d.idRecord46Count, sizeof(ObjectIdRecord46), 4))
        return Fail(why, "id records outside the object");
    if (!span.Holds(d.idLists.Offset(), d.idListCount, sizeof(ObjectIdList), 4))
        return Fail(why, "id lists outside the object");
    for (uint32_t l = 0; l < d.idListCount; ++l) {
        const ObjectIdList& list = d.idLists.Get()[l];
        if (!span.Holds(list.ids.Offset(), list.count, 2, 2)) return Fail(why, "id list outside the object");
    }
    return true;
}
