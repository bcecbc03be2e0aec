/*
 * Decides whether an object's loaded data may be used, by showing that the tables it names lie
 * inside its own bytes. ObjectDefinition_Check drives the walk: its helpers follow references from
 * the definition to models, graphs, cloth, limbs and effects, test them against one SectionSpan
 * and note records in one SectionRecords, which must turn out free of overlaps at the end. A
 * helper either returns false and leaves the message to its caller, or returns the message itself,
 * with null for success. The order of tests matters throughout, because a record has to be shown
 * inside before its counts and references are followed.
 */
#include "data/objects/object_definition.h"

#include "data/objects/object_keyed_table.h"

#include "anim/expr_evaluator.h"

#include <algorithm>
#include <cstring>

#include "anim/anim_node_factory.h"
#include "anim/anim_request.h"
#include "anim/animation_data.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/uber_object_data.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"

namespace {

// Copies the word out, so the read asks nothing of the type or alignment at that address. The
// caller must already have shown that both bytes lie inside the section.
uint16_t Word(uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, qel::ArenaPointer(offset), sizeof w);
    return w;
}

// Returns false so that a check can store its reason and leave in one statement; `why` may be null
// when the caller wants only the answer.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Kinds of the records a definition names, for SectionRecords.
enum RecordKind : uint32_t {
    // The label goes with each noted range. Lists of the same shape can share one: the inputs and
    // outputs of a graph are both kGraphPorts, and the loop and end messages of a fragment are
    // both kGraphMessages.
    kHeader, kBlock, kFamily, kModelSlots, kModel, kBones, kSpheres, kBoxes, kMarkers, kCapsules, kMeshes, kAnims,
    kRemaps, kRemapEntries, kSharedRefs, kEvents, kDependencies, kSpawnIds, kSecondResources, kPairs, kPointSets,
    kPoints, kRuntime, kConstraints, kChecks, kRules, kIdRecords, kIdRecords46, kIdLists, kIds,
    kStrands, kStrandParticles, kStrandConstraints, kPoseSamples, kCloth, kClothConfigurations, kClothGroups,
    kClothCollisionSets, kClothConfigurationGroups, kClothGroupStrands, kClothColliders, kHealth,
    kHealthMultipliers, kMarkupRecords, kMarkupPolylines, kBoneChainData, kBoneChains, kBoneChainLinks,
    kBoneChainRows, kBoneSpringData, kBoneSpringGroups, kBoneSpringGroupChains, kBoneSpringChains, kBoneSpringLinks,
    kGraphStateGraph, kGraphStates, kGraphTransitions, kGraphConditionGroups,
    kGraphConditions, kGraphPipeline, kGraphNodes, kGraphConnections, kGraphPorts, kGraphNodeNames, kGraphNodeData,
    kGraphMessages,
    kAnimProcessor, kAnimRequests, kAnimRangeLists, kExtraGraphs,
    kModelSegments, kSounds, kParticleChainList, kParticleChains, kPrimitiveEntries, kJointMarkers, kBlendMatrices,
    kIkData, kIkTurnSpeed, kIkLimbs, kIkChainEntries, kIkLimitTables, kIkLimits, kIkExclusionSets, kIkExclusionLimbs,
    kLockBlock, kLockDefinitions, kLockLimbs, kLockTriggers, kRenderBones, kStrandBones, kStrandBoneEntries,
    kStrandBoneTriples, kStrandBonePairs, kStrandBoneFits, kRagdolls, kRagdollBones, kEffectTables, kEffectMap,
    kEmitterRows, kFieldRows, kTextureFrames, kTargetPoints, kModelVertices, kModelTriangles,
    kSpringEntries,
};

// `count` records of `stride` bytes inside the section, noted as one record of `kind`.
bool Take(const SectionSpan& span, SectionRecords& records, uint32_t offset, uint64_t count, uint64_t stride,
          uint32_t align, RecordKind kind) {
    // The test comes first, so a refused range leaves nothing in `records` and the product below
    // describes bytes that exist. Five entries of 8 bytes at offset 400 are noted as one range of
    // 40 bytes, not as five.
    if (!span.Holds(offset, count, stride, align)) return false;
    records.Add(offset, count * stride, kind);
    return true;
}

// A list of 16-bit words ended by `end` that lies inside the section, noted up
// to its end word.
bool EndedList(const SectionSpan& span, SectionRecords& records, uint32_t offset, uint16_t end, RecordKind kind) {
    // Offset 0 means the object has no such list, which is valid; it is not the same as a list
    // that is present and holds only its end word.
    if (offset == 0) return true;
    // Only the start and its 2-byte alignment can be tested here, since the length is not known
    // until the end word turns up.
    if (!span.Holds(offset, 0, 1, 2)) return false;
    // The division rounds down, so a single byte left at the end of the section is not read as
    // half of a word.
    const uint32_t words = span.Remaining(offset) / 2;
    for (uint32_t i = 0; i < words; ++i) {
        if (Word(offset + 2 * i) == end) {
            // The end word belongs to the record: a list whose end is found at index 3 is noted as
            // 8 bytes. Left out, another record could cover the end word without being noticed.
            records.Add(offset, 2 * uint64_t{i + 1}, kind);
            return true;
        }
    }
    return false;
}

// Steps from one instruction header to the next instead of looking at each word, because an
// operand may hold the same value as kObjectEventEnd and must not be taken for the end.
bool EventsEnded(const SectionSpan& span, SectionRecords& records, uint32_t offset) {
    if (offset == 0) return true;
    if (!span.Holds(offset, 0, 1, 2)) return false;
    const uint32_t words = span.Remaining(offset) / 2;
    uint32_t i = 0;
    while (i < words) {
        const uint16_t w = Word(offset + 2 * i);
        if (w == kObjectEventEnd) {
            records.Add(offset, 2 * uint64_t{i + 1}, kEvents);
            return true;
        }
        // In 16-bit words. A header with 2 in its top four bits takes 4 + 2 x 2 = 8 words, which
        // is 16 bytes; the longest, with 15, takes 34 words. The step is never below 4, so the
        // walk always moves on, and an instruction that runs past the section ends the loop and
        // fails.
        i += 4u + 2u * (w >> 12u);   // 8 + 4 x (header >> 12) bytes
    }
    return false;
}

}  // namespace

// For a caller that has just an event list. The records are local and dropped on return, so this
// tells whether the list ends inside the section and nothing about overlaps with other data.
bool ObjectDefinition_EventListEnded(const SectionSpan& span, uint32_t offset) {
    SectionRecords records;
    return EventsEnded(span, records, offset);
}

namespace {

// The set itself must already lie inside, as its five counts and references are read here. The
// tables are tested in turn and the first bad one ends the test; the checks need only 2-byte
// alignment, the other four tables 4.
bool PointSetInside(const SectionSpan& span, SectionRecords& records, const PointConstraintSet& set) {
    return Take(span, records, set.points.Offset(), set.pointCount, sizeof(PointConstraintPoint), 4, kPoints) &&
           Take(span, records, set.runtime.Offset(), set.runtimeCount, sizeof(PointConstraintRuntime), 4, kRuntime) &&
           Take(span, records, set.constraints.Offset(), set.constraintCount, sizeof(PointConstraint), 4,
                kConstraints) &&
           Take(span, records, set.checks.Offset(), set.checkCount, sizeof(PointConstraintCheck), 2, kChecks) &&
           Take(span, records, set.rules.Offset(), set.ruleCount, sizeof(PointConstraintRule), 4, kRules);
}

// ---- Animation graphs ----
// Every record of a graph lies in the object, names end inside it, graphs nest
// at most kAnimGraphMaxDepth deep (a cycle of graph references is refused) and
// an object holds at most kAnimGraphMaxGraphs graphs, counted along every path.
constexpr int32_t kAnimGraphMaxGraphs = 4096;

// Declared ahead because the two graph checks call each other: a pipeline can hold state graphs
// and a state can hold a pipeline.
const char* StateGraphBad(const SectionSpan& span, SectionRecords& records, uint32_t at, int32_t depth,
                          int32_t& budget);

// Each graph passes through here before its bytes are looked at. The depth of a root is 1, and a
// graph that leads back to itself comes round one level deeper each time until it is refused. The
// budget is shared by the whole walk and never given back, which bounds graphs that are reached by
// many paths: if each graph names the next one twice, 12 levels cost 4095 visits and a 13th would
// run past the 4096.
const char* GraphLimits(int32_t depth, int32_t& budget) {
    if (depth > kAnimGraphMaxDepth) return "animation graph nested too deep";
    // Counted down before the test, so the 4096th graph leaves 0 and passes, and the next one
    // makes it -1.
    if (--budget < 0) return "animation graph too large";
    return nullptr;
}

// The NUL-terminated name at `at`, inside the section.
bool NameInside(const SectionSpan& span, SectionRecords& records, uint32_t at) {
    // A name is required, so offset 0 is a failure here, while the list helpers above take it as
    // an empty list.
    if (at == 0 || !span.Holds(at, 0, 1)) return false;
    const uint32_t left = span.Remaining(at);
    const auto* text = static_cast<const char*>(qel::ArenaPointer(at));
    // The search stops at the end of the section, so a name without a terminator is refused and
    // later string calls on it stay inside.
    const void* nul = left != 0 ? std::memchr(text, 0, left) : nullptr;
    if (nul == nullptr) return false;
    // The terminator is part of the record: a two-letter name is noted as 3 bytes.
    records.Add(at, static_cast<const char*>(nul) - text + 1, kGraphNodeNames);
    return true;
}

// Takes the graph's record, then its four tables, then goes through the nodes by kind. Null means
// good, and so does offset 0, so a nested reference that is left empty passes.
const char* PipelineGraphBad(const SectionSpan& span, SectionRecords& records, uint32_t at, int32_t depth,
                             int32_t& budget) {
    if (at == 0) return nullptr;
    if (const char* bad = GraphLimits(depth, budget)) return bad;
    if (!Take(span, records, at, 1, sizeof(AnimPipelineData), 4, kGraphPipeline))
        return "animation graph outside the object";
    const auto& g = *static_cast<const AnimPipelineData*>(qel::ArenaPointer(at));
    // All four tables are settled before the loop below, which reads the node entries and relies
    // on nodeCount of them being there.
    if (!Take(span, records, g.nodes.Offset(), g.nodeCount, sizeof(AnimNodeEntry), 4, kGraphNodes) ||
        !Take(span, records, g.connections.Offset(), g.connectionCount, sizeof(AnimConnection), 4, kGraphConnections) ||
        !Take(span, records, g.inputs.Offset(), g.inputCount, sizeof(AnimPortDesc), 4, kGraphPorts) ||
        !Take(span, records, g.outputs.Offset(), g.outputCount, sizeof(AnimPortDesc), 4, kGraphPorts))
        return "animation graph outside the object";
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
        const AnimNodeEntry& n = g.nodes.Get()[i];
        const char* bad = nullptr;
        if (n.kind == kAnimNodeFactory || n.kind == kAnimNodeFactory2) {
            // The name comes first because it is used as a string right after this, both to look
            // up the size of the node's data and to compare it with the fragment's name.
            if (!NameInside(span, records, n.name.Offset())) return "animation graph node name outside the object";
            const auto* name = static_cast<const char*>(n.name.Get());
            // The size of the data is not stored in the node but follows from its name. A result
            // of 0 leaves the data reference untested. The alignment follows the size: a 2-byte
            // block needs an even offset, one of 4 bytes or more a multiple of 4.
            const uint32_t bytes = AnimNodeDataSize(name);
            if (bytes != 0 && !Take(span, records, n.data.Offset(), 1, bytes, bytes >= 4 ? 4 : 2, kGraphNodeData))
                return "animation graph node data outside the object";
            // A fragment's data is followed one step further than that of other nodes, because it
            // names two lists of 16-bit messages with counts of their own.
            if (n.data.Offset() != 0 && std::strcmp(name, kAnimNodeFragmentName) == 0) {
                const auto& f = *static_cast<const AnimFragmentData*>(n.data.Get());
                if (!Take(span, records, f.loopMessages.Offset(), f.loopMessageCount, 2, 2, kGraphMessages) ||
                    !Take(span, records, f.endMessages.Offset(), f.endMessageCount, 2, 2, kGraphMessages))
                    return "animation graph node data outside the object";
            }
        } else if (n.kind == kAnimNodePipeline) {
            // In a node of a nested kind the `name` word holds no text but the offset of the
            // nested graph, so it goes to the graph check and not to NameInside. The depth grows
            // by one, while the budget is passed on by reference.
            bad = PipelineGraphBad(span, records, n.name.Offset(), depth + 1, budget);
        } else if (n.kind == kAnimNodeStateGraph) {
            bad = StateGraphBad(span, records, n.name.Offset(), depth + 1, budget);
        }
        if (bad != nullptr) return bad;
    }
    return nullptr;
}

// Transitions with their condition groups and conditions are settled first, then the states, which
// can lead into further graphs. Offset 0 passes as no graph, so a caller that needs one must
// refuse 0 itself, as SecondaryMotionOutside does for the extra graphs.
const char* StateGraphBad(const SectionSpan& span, SectionRecords& records, uint32_t at, int32_t depth,
                          int32_t& budget) {
    if (at == 0) return nullptr;
    if (const char* bad = GraphLimits(depth, budget)) return bad;
    if (!Take(span, records, at, 1, sizeof(AnimStateData), 4, kGraphStateGraph)) return "animation graph outside the object";
    const auto& g = *static_cast<const AnimStateData*>(qel::ArenaPointer(at));
    if (!Take(span, records, g.states.Offset(), g.stateCount, sizeof(AnimStateEntry), 4, kGraphStates) ||
        !Take(span, records, g.transitions.Offset(), g.transitionCount, sizeof(AnimTransitionData), 4,
              kGraphTransitions))
        return "animation graph outside the object";
    for (uint32_t i = 0; i < g.transitionCount; ++i) {
        const AnimTransitionData& t = g.transitions.Get()[i];
        if (!Take(span, records, t.groups.Offset(), t.groupCount, sizeof(AnimConditionGroup), 4, kGraphConditionGroups))
            return "animation graph conditions outside the object";
        // Three levels deep: each group was covered by the Take on its transition's group table,
        // so its own count and reference can be read now.
        for (uint32_t k = 0; k < t.groupCount; ++k) {
            const AnimConditionGroup& group = t.groups.Get()[k];
            if (!Take(span, records, group.conditions.Offset(), group.count, sizeof(AnimCondition), 4, kGraphConditions))
                return "animation graph conditions outside the object";
        }
    }
    for (uint32_t i = 0; i < g.stateCount; ++i) {
        const AnimStateEntry& e = g.states.Get()[i];
        const char* bad = nullptr;
        // The kind decides how the data reference is read. A state of neither kind passes without
        // its data being followed.
        if (e.kind == kAnimStatePipeline) bad = PipelineGraphBad(span, records, e.data.Offset(), depth + 1, budget);
        if (e.kind == kAnimStateGraph) bad = StateGraphBad(span, records, e.data.Offset(), depth + 1, budget);
        if (bad != nullptr) return bad;
    }
    return nullptr;
}

// Reads the family header, so the family data must already have been shown to lie inside, or be
// null, which gives false. The id counts only together with the tag; an id without
// kObjectFamilyTag says nothing about the record. The three tests like it below keep the same
// rule.
bool IsAmbience(const ObjectDefinition& d) {
    const ObjectFamilyHeader* header = d.familyData.Get();
    return header && header->tag == kObjectFamilyTag && header->familyId == kObjectFamilyAmbience;
}

bool IsPersonalLight(const ObjectDefinition& d) {
    const ObjectFamilyHeader* header = d.familyData.Get();
    return header && header->tag == kObjectFamilyTag && header->familyId == kObjectFamilyPersonalLight;
}

// The bytes of the family record the loader reads: the settings of the
// families that carry them, else the header alone.
bool IsUber(const ObjectDefinition& d) {
    const ObjectFamilyHeader* header = d.familyData.Get();
    return header && header->tag == kObjectFamilyTag && header->familyId == kObjectFamilyUber;
}

bool IsGear(const ObjectDefinition& d) {
    const ObjectFamilyHeader* header = d.familyData.Get();
    return header && header->tag == kObjectFamilyTag && header->familyId == kObjectFamilyGear;
}

// The number of bytes noted for the overlap test, so it has to agree with the sizes the family
// checks prove beforehand. A family that gains settings needs a case here as well as a test in
// ObjectDefinition_Check; with the header size alone, a record overlapping its settings would go
// unnoticed.
uint64_t FamilyRecordBytes(const ObjectDefinition& d) {
    if (IsUber(d)) return sizeof(UberObjectData);
    if (IsGear(d)) return sizeof(GearObjectRecord);
    if (IsAmbience(d)) return sizeof(AmbienceFamilyData);
    if (IsPersonalLight(d)) return sizeof(PersonalLightFamilyRecord);
    return sizeof(ObjectFamilyHeader);
}

// A model's bone table (when its flags name one) and every primitive and
// marker list of its bones inside the section.
bool ModelBonesInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    // Without its flag a model has no table at all, and whatever bytes follow the header belong to
    // something else. Each of the model helpers below therefore tests its flag before it works out
    // an offset.
    if ((model->flags & kObjectModelFlagBones) == 0) return true;
    // The bone table directly follows the header, so its place is computed and not read from a
    // reference.
    const uint32_t tableOffset = modelOffset + sizeof(ObjectModelHeader);
    // Held but not noted. ObjectDefinition_Check notes the header and the tables behind it as one
    // record, and noting this table here too would enter the same bytes a second time. The other
    // tables behind the header are treated the same way.
    if (!span.Holds(tableOffset, 1, sizeof(ObjectModelBoneTable), 4)) return false;
    const ObjectModelBoneTable* table = ObjectModel::GetBones(model);
    if (!Take(span, records, table->bones.Offset(), table->boneCount, sizeof(ObjectModelBone), 4, kBones))
        return false;
    for (uint32_t b = 0; b < table->boneCount; ++b) {
        // The bone array was taken above, so the five counts of a bone can be read. One list that
        // leaves the section refuses the whole model.
        const ObjectModelBone& bone = table->bones.Get()[b];
        if (!Take(span, records, bone.spheres.Offset(), bone.sphereCount, kObjectSphereSize, 4, kSpheres) ||
            !Take(span, records, bone.boxes.Offset(), bone.boxCount, kObjectBoxSize, 4, kBoxes) ||
            !Take(span, records, bone.markers.Offset(), bone.markerCount, sizeof(ObjectMarkerRecord), 4, kMarkers) ||
            !Take(span, records, bone.capsules.Offset(), bone.capsuleCount, kObjectCapsuleSize, 4, kCapsules) ||
            !Take(span, records, bone.meshes.Offset(), bone.meshCount, kObjectMeshSize, 4, kMeshes))
            return false;
    }
    return true;
}

// A strand's cloth bones (when it has them): the entries and each entry's
// triples, neighbour pairs and fitting matrices inside the section.
bool StrandBonesInside(const SectionSpan& span, SectionRecords& records, qel::Ref32<ClothStrandBones> ref) {
    // Strands without cloth bones are valid, so null passes before anything is read.
    if (ref.IsNull()) return true;
    if (!Take(span, records, ref.Offset(), 1, sizeof(ClothStrandBones), 4, kStrandBones)) return false;
    const ClothStrandBones& bones = *ref.Get();
    if (!Take(span, records, bones.entries.Offset(), bones.entryCount, sizeof(ClothBoneEntryRecord), 4,
              kStrandBoneEntries))
        return false;
    for (uint32_t e = 0; e < bones.entryCount; ++e) {
        const ClothBoneEntryRecord& entry = bones.entries.Get()[e];
        // The fit record is optional and has no count: a null reference asks for 0 records and a
        // set one for exactly 1. The pairs are 16-bit values and need only even offsets.
        if (!Take(span, records, entry.triples.Offset(), entry.tripleCount, sizeof(ClothBoneTripleRecord), 4,
                  kStrandBoneTriples) ||
            !Take(span, records, entry.pairs.Offset(), entry.pairCount, 2, 2, kStrandBonePairs) ||
            !Take(span, records, entry.fit.Offset(), entry.fit.IsNull() ? 0 : 1, sizeof(ClothBoneFitRecord), 4,
                  kStrandBoneFits))
            return false;
    }
    return true;
}

// A model's strand table (when its flags name one) with each strand's particles
// and constraint pairs inside the section.
bool ModelStrandsInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagClothStrands) == 0) return true;
    // How far this table lies behind the header depends on the model, so the offset comes from a
    // helper that is given the header. It is tested before ObjectModel_GetStrands is used to read
    // the table.
    if (!span.Holds(modelOffset + ObjectModel_StrandTableOffset(model), 1, sizeof(ObjectModelStrandTable), 4))
        return false;
    const ObjectModelStrandTable* table = ObjectModel_GetStrands(model);
    if (!Take(span, records, table->strands.Offset(), table->strandCount, sizeof(ClothStrandDescriptor), 4, kStrands))
        return false;
    for (uint32_t i = 0; i < table->strandCount; ++i) {
        const ClothStrandDescriptor& strand = table->strands.Get()[i];
        // Each constraint takes two 16-bit words, so 10 constraints are 20 words or 40 bytes. The
        // count is widened to 64 bits before it is doubled, so a huge count cannot wrap into a
        // small one that would pass.
        if (!Take(span, records, strand.particles.Offset(), strand.particleCount, sizeof(ClothModelParticle), 4,
                  kStrandParticles) ||
            !Take(span, records, strand.constraints.Offset(), uint64_t{strand.constraintCount} * 2, 2, 2,
                  kStrandConstraints))
            return false;
        if (!StrandBonesInside(span, records, strand.bones)) return false;
    }
    return true;
}

// A model's markup table (when its flags name one) with its records inside the
// section. A record's polyline is noted when it lies inside; one that does not
// is skipped with a line when the markup is added (as with a unit's records).
bool ModelMarkupInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagMarkup) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_MarkupTableOffset(model), 1, sizeof(ObjectModelMarkupTable), 4))
        return false;
    const ObjectModelMarkupTable* table = ObjectModel_GetMarkup(model);
    if (!Take(span, records, table->records.Offset(), table->recordCount, sizeof(MarkupRecord), 4, kMarkupRecords))
        return false;
    const auto* markup = reinterpret_cast<const MarkupRecord*>(table->records.Get());
    for (uint32_t i = 0; i < table->recordCount; ++i) {
        const MarkupRecord& record = markup[i];
        // Neither case is a failure. The count may be read only once the fixed part of the
        // polyline is known to lie inside.
        if (record.polyline.IsNull() || !span.Holds(record.polyline.Offset(), 1, sizeof(MarkupPolyline), 4)) continue;
        const int32_t count = record.polyline->count;
        // A negative count would become enormous when widened, so such a polyline is left unnoted.
        // The extra 1 stands for the head of the record, which takes the room of one point: 3
        // points are noted as 4 x kMarkupPolylinePointSize bytes. The result of Take is not used,
        // since a polyline that does not fit simply stays out of the records.
        if (count >= 0)
            Take(span, records, record.polyline.Offset(), 1 + static_cast<uint64_t>(count), kMarkupPolylinePointSize, 4,
                 kMarkupPolylines);
    }
    return true;
}

// A model's segment table (when its flags name one) with its records inside
// the section; the parents are checked where they are used.
bool ModelSegmentsInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagSegments) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_SegmentTableOffset(model), 1, sizeof(ObjectModelSegmentTable), 4))
        return false;
    const ObjectModelSegmentTable* table = ObjectModel_GetSegments(model);
    // A model whose flag is set may still have no segments; what is required is the table that
    // holds the count.
    return Take(span, records, table->segments.Offset(), table->segmentCount, sizeof(ObjectModelSegment), 4,
                kModelSegments);
}

// A model's primitive list (when its flags name one) with its entries inside
// the section; each entry's record is checked where it is used.
bool ModelPrimitivesInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagPrimitives) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_PrimitiveListOffset(model), 1, sizeof(ObjectModelPrimitiveList), 4))
        return false;
    const ObjectModelPrimitiveList* list = ObjectModel_GetPrimitives(model);
    // The count is signed, and the cast below would turn -1 into 4294967295, so a negative one is
    // refused on its own.
    if (list->count < 0) return false;
    return Take(span, records, list->entries.Offset(), static_cast<uint32_t>(list->count), sizeof(ObjectPrimitiveEntry),
                4, kPrimitiveEntries);
}

// A model's joint marker table (when its flags name one) with its markers
// inside the section.
bool ModelJointMarkersInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagJointMarkers) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_JointMarkerTableOffset(model), 1, sizeof(ObjectModelJointMarkerTable), 4))
        return false;
    const ObjectModelJointMarkerTable* table = ObjectModel_GetJointMarkers(model);
    return Take(span, records, table->markers.Offset(), table->count, sizeof(ObjectJointMarker), 4, kJointMarkers);
}

// A model's blend matrix table (when its flags name one) with its entries
// inside the section; the segments they name are checked where they are used.
bool ModelBlendMatricesInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagBlendMatrices) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_BlendTableOffset(model), 1, sizeof(ObjectModelBlendTable), 4)) return false;
    const ObjectModelBlendTable* table = ObjectModel_GetBlendMatrices(model);
    return Take(span, records, table->entries.Offset(), table->count, sizeof(ObjectModelBlendMatrix), 4,
                kBlendMatrices);
}

// The model header with the bone, strand, markup, segment, primitive, joint
// marker and blend matrix tables its flags put after it; the tables are known
// to lie inside by then.
uint64_t ModelRecordBytes(const ObjectModelHeader* model) {
    // The spring entries come last, so their offset is already the size of everything before them,
    // and a model without them ends exactly there. A table put behind them would have to be added
    // here, or its bytes would stay out of the overlap test.
    const uint64_t springs = (model->flags & kObjectModelFlagSpringEntries) ? sizeof(ObjectModelSpringEntries) : 0;
    return ObjectModel_SpringEntriesOffset(model) + springs;
}

// A model's animated texture list (when its flags name one) with its ids
// inside the section.
bool ModelTextureFramesInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagTextureFrames) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_TextureFramesOffset(model), 1, sizeof(ObjectModelTextureFrames), 4))
        return false;
    const ObjectModelTextureFrames* list = ObjectModel_GetTextureFrames(model);
    // The ids are plain 32-bit values here; which textures they name is not looked at.
    return Take(span, records, list->ids.Offset(), list->count, sizeof(uint32_t), 4, kTextureFrames);
}

// A model's target point table (when its flags name one) with its points
// inside the section.
bool ModelTargetPointsInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagTargetPoints) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_TargetPointsOffset(model), 1, sizeof(ObjectModelTargetPoints), 4))
        return false;
    const ObjectModelTargetPoints* table = ObjectModel_GetTargetPoints(model);
    return Take(span, records, table->points.Offset(), table->count, sizeof(ObjectTargetPoint), 4, kTargetPoints);
}

// A model's vertex data (when its flags name it) with its vertex and
// triangle records inside the section; triangle corners are checked where
// they are read.
bool ModelVertexDataInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagVertexData) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_VertexDataOffset(model), 1, sizeof(ObjectModelVertexData), 4)) return false;
    const ObjectModelVertexData* data = ObjectModel_GetVertexData(model);
    // Vertices and triangles need only even offsets, while the table that names them needs a
    // multiple of 4.
    return Take(span, records, data->vertices.Offset(), data->vertexCount, sizeof(ObjectModelVertex), 2,
                kModelVertices) &&
           Take(span, records, data->triangles.Offset(), data->triangleCount, sizeof(ObjectModelTriangle), 2,
                kModelTriangles);
}

// A model's spring entry table (when its flags name one) with its entries
// inside the section.
bool ModelSpringEntriesInside(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagSpringEntries) == 0) return true;
    if (!span.Holds(modelOffset + ObjectModel_SpringEntriesOffset(model), 1, sizeof(ObjectModelSpringEntries), 4))
        return false;
    const ObjectModelSpringEntries* table = ObjectModel_GetSpringEntries(model);
    return Take(span, records, table->entries.Offset(), table->count, sizeof(SpringModelEntry), 4, kSpringEntries);
}

// A model's render table and drawn bones inside the section, each bone's
// geometry record too; at most kObjectRenderMaxBones bones, each parent below
// its own bone (the skinning walks parents before children).
const char* ModelRenderBad(const SectionSpan& span, SectionRecords& records, uint32_t modelOffset) {
    // Returns a message where the other model helpers return a bool, because its failures differ
    // in kind: a bad place, too many bones or a bad parent order.
    const auto* model = static_cast<const ObjectModelHeader*>(qel::ArenaPointer(modelOffset));
    if ((model->flags & kObjectModelFlagRender) == 0) return nullptr;
    if (!span.Holds(modelOffset + ObjectModel_RenderTableOffset(model), 1, sizeof(ObjectModelRenderTable), 4))
        return "model render table outside the object";
    const ObjectModelRenderTable* table = ObjectModel_GetRender(model);
    // Tested before the array, so that an oversized model is told about the limit and not about a
    // table outside the object. The text spells the number out and has to change together with
    // kObjectRenderMaxBones.
    if (table->boneCount > kObjectRenderMaxBones) return "model with more than 256 drawn bones";
    if (!Take(span, records, table->bones.Offset(), table->boneCount, sizeof(ObjectRenderBone), 4, kRenderBones))
        return "model drawn bones outside the object";
    for (uint32_t i = 0; i < table->boneCount; ++i) {
        const ObjectRenderBone& bone = table->bones.Get()[i];
        // A negative parent means none. Bone 3 may name 0, 1 or 2, while 3 or 5 is refused, and
        // bone 0 can have no parent. As parents always come earlier, no cycle is possible either.
        if (bone.parent >= 0 && static_cast<uint32_t>(bone.parent) >= i) return "drawn bone whose parent is not below it";
        // The geometry is held but not noted, so two bones may name the same one without failing
        // the overlap test.
        if (!bone.geometry.IsNull() &&
            !span.Holds(bone.geometry.Offset(), 1, sizeof(ObjectBoneGeometry), 4))
            return "drawn bone geometry outside the object";
    }
    return nullptr;
}

// The cloth set-up's lists inside the section; the indices they hold are
// checked where they are used (a bad one is skipped there).
bool ClothInside(const SectionSpan& span, SectionRecords& records, uint32_t offset) {
    if (offset == 0) return true;
    if (!Take(span, records, offset, 1, sizeof(ClothSetupData), 4, kCloth)) return false;
    const auto* cloth = static_cast<const ClothSetupData*>(qel::ArenaPointer(offset));
    // The three tables are settled together because the loops below read their entries.
    if (!Take(span, records, cloth->configurations.Offset(), cloth->configurationCount, sizeof(ClothConfiguration), 4,
              kClothConfigurations) ||
        !Take(span, records, cloth->groups.Offset(), cloth->groupCount, sizeof(ClothGroup), 4, kClothGroups) ||
        !Take(span, records, cloth->collisionSets.Offset(), cloth->collisionSetCount, sizeof(ClothCollisionSet), 4,
              kClothCollisionSets))
        return false;
    // Each configuration, group and collision set names one more list. Those of the first two hold
    // 16-bit values; the colliders are full records.
    for (uint32_t i = 0; i < cloth->configurationCount; ++i) {
        const ClothConfiguration& c = cloth->configurations.Get()[i];
        if (!Take(span, records, c.groups.Offset(), c.groupCount, 2, 2, kClothConfigurationGroups)) return false;
    }
    for (uint32_t i = 0; i < cloth->groupCount; ++i) {
        const ClothGroup& g = cloth->groups.Get()[i];
        if (!Take(span, records, g.strands.Offset(), g.strandCount, 2, 2, kClothGroupStrands)) return false;
    }
    for (uint32_t i = 0; i < cloth->collisionSetCount; ++i) {
        const ClothCollisionSet& c = cloth->collisionSets.Get()[i];
        if (!Take(span, records, c.colliders.Offset(), c.count, sizeof(ClothColliderDescriptor), 4, kClothColliders))
            return false;
    }
    return true;
}

// The secondary-motion and graph records a block names inside the section. The
// bone indices they hold are checked against the instance's model where they
// are used; sizes that become allocations are checked here.
const char* SecondaryMotionOutside(const SectionSpan& span, SectionRecords& records, const ObjectDefinitionBlock& b) {
    // Bone chains, bone springs and the graphs are independent of each other: a block may have any
    // of them, and offset 0 skips the first two.
    if (const uint32_t at = b.boneChains.Offset(); at != 0) {
        if (!Take(span, records, at, 1, sizeof(BoneChainData), 4, kBoneChainData)) return "bone chain data outside the object";
        const BoneChainData& c = *b.boneChains.Get();
        if (!Take(span, records, c.chains.Offset(), c.chainCount, sizeof(BoneChainDescriptor), 4, kBoneChains) ||
            !Take(span, records, c.links.Offset(), c.linkCount, 2, 2, kBoneChainLinks) ||
            !Take(span, records, c.rows.Offset(), c.rowCount, sizeof(BoneChainRow), 4, kBoneChainRows))
            return "bone chain tables outside the object";
    }
    if (const uint32_t at = b.boneSprings.Offset(); at != 0) {
        if (!Take(span, records, at, 1, sizeof(BoneSpringData), 4, kBoneSpringData))
            return "bone spring data outside the object";
        const BoneSpringData& s = *b.boneSprings.Get();
        // Refused outright and not cut down to the limit, so an object that passes keeps the size
        // it was written with.
        if (s.scratchSize > kBoneSpringMaxScratch) return "bone spring scratch size too large";
        if (!Take(span, records, s.groups.Offset(), s.groupCount, sizeof(BoneSpringGroup), 4, kBoneSpringGroups))
            return "bone spring groups outside the object";
        // The groups' chain lists hold 4-byte entries whose values are not compared with
        // chainCount here; only the place of each list is shown.
        for (uint32_t g = 0; g < s.groupCount; ++g) {
            const BoneSpringGroup& group = s.groups.Get()[g];
            if (!Take(span, records, group.chains.Offset(), group.chainCount, 4, 4, kBoneSpringGroupChains))
                return "bone spring group chains outside the object";
        }
        if (!Take(span, records, s.chains.Offset(), s.chainCount, sizeof(BoneSpringChain), 4, kBoneSpringChains))
            return "bone spring chains outside the object";
        for (uint32_t c = 0; c < s.chainCount; ++c) {
            const BoneSpringChain& chain = s.chains.Get()[c];
            if (!Take(span, records, chain.links.Offset(), chain.linkCount, sizeof(BoneSpringLink), 4, kBoneSpringLinks))
                return "bone spring links outside the object";
        }
    }
    // One budget covers the root graph and all the extra ones, so spreading graphs over several
    // roots gains no room: after 1000 under the root, 3096 are left for the extras.
    int32_t graphBudget = kAnimGraphMaxGraphs;
    // StateGraphBad accepts offset 0, so a block that claims a graph and has none must be caught
    // here. The reverse passes: with hasGraph at 0 a graph that is present is still checked.
    if (b.hasGraph != 0 && b.animGraph.IsNull()) return "has-graph word without a root animation graph";
    if (const char* bad = StateGraphBad(span, records, b.animGraph.Offset(), 1, graphBudget)) return bad;
    if (b.extraGraphCount != 0 &&
        !Take(span, records, b.extraGraphs.Offset(), b.extraGraphCount, 4, 4, kExtraGraphs))
        return "extra animation graphs outside the object";
    for (uint32_t i = 0; i < b.extraGraphCount; ++i) {
        const uint32_t at = b.extraGraphs.Get()[i].Offset();
        // The count promises a graph in each slot, and StateGraphBad would let 0 through, so an
        // empty slot is refused before the call.
        if (at == 0) return "extra animation graph missing";
        if (const char* bad = StateGraphBad(span, records, at, 1, graphBudget)) return bad;
    }
    return nullptr;
}

// The particle-chain list: references ended by a 0 one, each naming a
// descriptor inside the section whose particle count birth can allocate.
const char* ParticleChainsBad(const SectionSpan& span, SectionRecords& records, uint32_t list) {
    if (list == 0) return nullptr;
    // One reference must fit before any is read, as even an empty list needs its 0.
    if (!span.Holds(list, 1, 4, 4)) return "particle chain list outside the object";
    // No count is stored, so the whole words left in the section bound the search for the end.
    const uint32_t words = span.Remaining(list) / 4;
    const auto* refs = qel::Ref32<qel::Ref32<ParticleChainDescriptor>>::FromOffset(list).Get();
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t at = refs[i].Offset();
        if (at == 0) {
            // The ending 0 is part of the record: two chains and the end are noted as 12 bytes.
            records.Add(list, 4 * uint64_t{i + 1}, kParticleChainList);
            return nullptr;
        }
        if (!Take(span, records, at, 1, sizeof(ParticleChainDescriptor), 4, kParticleChains))
            return "particle chain outside the object";
        // Read only after Take has shown the descriptor to lie inside. A chain without particles
        // is refused just like one above the limit.
        const int32_t particles = refs[i].Get()->particleCount;
        if (particles < 1 || particles > kParticleChainMaxParticles) return "particle chain with a bad particle count";
    }
    return "particle chain list without its end";
}

// The program table: its count and entries, every program's header, its
// three entries and its code inside the object, each entry inside the code.
// What the code does is checked as it runs.
const char* AnimProgramsBad(const SectionSpan& span, uint32_t at) {
    // The programs are only held and never noted, so two programs may share code or entries
    // without failing the overlap test. That is also why this helper takes no SectionRecords.
    if (at == 0) return nullptr;
    if (!span.Holds(at, 1, 4, 4)) return "animation programs outside the object";
    // The table is one count word with the entries directly behind it, hence the `at + 4` in the
    // test and the `+ 1` on the pointer below. The count has to be shown inside before it is read.
    const uint32_t count = *qel::Ref32<uint32_t>::FromOffset(at).Get();
    if (!span.Holds(at + 4, count, sizeof(AnimProgramEntry), 4)) return "animation programs outside the object";
    const auto* entries = reinterpret_cast<const AnimProgramEntry*>(qel::Ref32<uint32_t>::FromOffset(at).Get() + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t h = entries[i].header.Offset();
        if (!span.Holds(h, 1, sizeof(AnimProgramHeader), 4)) return "animation program outside the object";
        const AnimProgramHeader& header = *entries[i].header.Get();
        // With 0 code words no entry could point at an instruction, so an empty program is refused
        // before its entries are looked at.
        if (header.codeWords == 0 || !span.Holds(header.code.Offset(), header.codeWords, 4, 4) ||
            !span.Holds(header.entries.Offset(), 3, 4, 4))
            return "animation program code outside the object";
        // Entries are word indices into the code: in a program of 10 words 9 is the last one
        // accepted. All three must pass, as none has a value that stands for unused.
        for (int32_t e = 0; e < 3; ++e)
            if (header.entries.Get()[e] >= header.codeWords) return "animation program entry outside its code";
    }
    return nullptr;
}

// The processors' block: the request table with every request's lists and
// the range-list table with every list up to its end entry, inside the object.
const char* AnimProcessorBad(const SectionSpan& span, SectionRecords& records, uint32_t at) {
    if (at == 0) return nullptr;
    if (!Take(span, records, at, 1, sizeof(ObjectAnimProcessorBlock), 4, kAnimProcessor))
        return "animation processor block outside the object";
    const ObjectAnimProcessorBlock& b = *qel::Ref32<ObjectAnimProcessorBlock>::FromOffset(at).Get();
    if (!Take(span, records, b.requests.Offset(), b.requestCount, sizeof(AnimRequest), 4, kAnimRequests))
        return "animation requests outside the object";
    for (uint32_t i = 0; i < b.requestCount; ++i) {
        const AnimRequest& r = b.requests.Get()[i];
        // Lists may be shared by requests: they are checked, not noted.
        if (r.listACount != 0 && !span.Holds(r.listA.Offset(), r.listACount, 2, 2))
            return "animation request list outside the object";
        if (r.listBCount != 0 && !span.Holds(r.listB.Offset(), r.listBCount, sizeof(AnimRequestListEntry), 4))
            return "animation request list outside the object";
    }
    if (const char* bad = AnimProgramsBad(span, b.programs.Offset())) return bad;
    // 0 means no birth program, and any other value counts from 1: with 3 programs 1 to 3 pass and
    // 4 is refused. The program table was checked just before, so its count word can be read here.
    if (b.birthProgram != 0 &&
        (b.programs.IsNull() || b.birthProgram > *qel::Ref32<uint32_t>::FromOffset(b.programs.Offset()).Get()))
        return "birth program past the program table";
    // Only the place of the slot values is shown; they are held, not noted, and their range is not
    // tested here.
    if (b.namedSlotCount != 0 && !span.Holds(b.namedSlots.Offset(), b.namedSlotCount, sizeof(int16_t), 2))
        return "named animation slots outside the object";
    if (!Take(span, records, b.rangeLists.Offset(), b.rangeListCount, 4, 4, kAnimRangeLists))
        return "range-list table outside the object";
    for (uint32_t i = 0; i < b.rangeListCount; ++i) {
        const uint32_t list = b.rangeLists.Get()[i].Offset();
        // A slot of the range-list table may be empty, so whoever looks up a range list by its
        // index has to expect null.
        if (list == 0) continue;
        if (!span.Holds(list, 1, sizeof(AnimBoneRange), 4)) return "range list outside the object";
        const uint32_t entries = span.Remaining(list) / sizeof(AnimBoneRange);
        const AnimBoneRange* ranges = qel::Ref32<AnimBoneRange>::FromOffset(list).Get();
        // The index is compared before the entry is read, so the search never touches memory past
        // the last whole entry. If it reaches the limit, no end entry was found. The lists are not
        // noted, so several slots may name the same one.
        uint32_t n = 0;
        while (n < entries && ranges[n].firstBone != kAnimBoneRangeEnd) ++n;
        if (n == entries) return "range list without its end";
    }
    return nullptr;
}

}  // namespace

// Tests the tag and the family id but not the size, so it is meant for definitions that passed
// ObjectDefinition_Check, which proves the full settings. The result points into the object's data
// and lasts no longer than that data.
const AmbienceRecord* ObjectDefinition_GetAmbience(const ObjectDefinition* def) {
    if (!def || !IsAmbience(*def)) return nullptr;
    return &reinterpret_cast<const AmbienceFamilyData*>(def->familyData.Get())->settings;
}

namespace {
// One check per object class that installs one (the player's, the enemy's).
constexpr int32_t kClassDataChecks = 4;
// Filled from the front, with null for a free slot. Every installed check runs on every definition
// that gets that far, so a check has to recognise its own class and pass the others.
ObjectClassDataCheck s_classDataChecks[kClassDataChecks] = {};
}  // namespace

// For a graph that is stored by itself, with its root record at the start of the item. It is
// walked from depth 1 with a full budget, so the same limits hold as for a graph inside an object.
bool ObjectDefinition_CheckAnimGraph(const void* item, uint32_t size, std::string* why) {
    if (item == nullptr || size < sizeof(AnimStateData)) return Fail(why, "shorter than an animation graph");
    const SectionSpan span(item, size);
    SectionRecords records;
    int32_t budget = kAnimGraphMaxGraphs;
    if (const char* bad = StateGraphBad(span, records, span.begin, 1, budget)) return Fail(why, bad);
    // Asked only after the walk, when all records of the graph have been noted.
    if (!records.Disjoint()) return Fail(why, "records of the animation graph share bytes");
    return true;
}

namespace {

// The limb IK data and the limb-lock block: every table inside the object.
// What the tables name (bones, limbs) is checked against the model at birth.
const char* LimbDataOutside(const SectionSpan& span, SectionRecords& records, const ObjectDefinitionBlock& d) {
    // Limb IK data and limb locks are checked separately, so a block may have either one without
    // the other.
    if (const uint32_t at = d.ikData.Offset(); at != 0) {
        if (!Take(span, records, at, 1, sizeof(LimbIKData), 4, kIkData)) return "limb IK data outside the object";
        const LimbIKData& ik = *d.ikData.Get();
        // The counts are signed and are cast to unsigned for the span, where -1 would become
        // 4294967295. They are refused here with a message of their own, before the casts below.
        if (ik.limbCount < 0 || ik.limitTableCount < 0 || ik.exclusionSetCount < 0) return "negative limb IK count";
        // 0 iterations is accepted; only a negative number or one past kLimbIKMaxIterations is out
        // of range.
        if (ik.maxIterations < 0 || ik.maxIterations > kLimbIKMaxIterations)
            return "limb IK iteration count out of range";
        // The turn speed is a single optional 4-byte value: null asks for 0 of them and a set
        // reference for 1.
        if (!Take(span, records, ik.turnSpeed.Offset(), ik.turnSpeed.IsNull() ? 0 : 1, 4, 4, kIkTurnSpeed) ||
            !Take(span, records, ik.limbs.Offset(), static_cast<uint32_t>(ik.limbCount), sizeof(LimbIKDefinition), 4,
                  kIkLimbs) ||
            !Take(span, records, ik.limitTables.Offset(), static_cast<uint32_t>(ik.limitTableCount),
                  sizeof(JointLimitTable), 4, kIkLimitTables) ||
            !Take(span, records, ik.exclusionSets.Offset(), static_cast<uint32_t>(ik.exclusionSetCount),
                  sizeof(LimbExclusionSet), 4, kIkExclusionSets))
            return "limb IK tables outside the object";
        // Each limb, and likewise each limit table and exclusion set below, has a signed count of
        // its own. It is tested ahead of Take in the same condition, so a negative one never
        // reaches the cast.
        for (int32_t l = 0; l < ik.limbCount; ++l) {
            const LimbIKDefinition& limb = ik.limbs.Get()[l];
            if (limb.entryCount < 0 || !Take(span, records, limb.entries.Offset(), static_cast<uint32_t>(limb.entryCount),
                                             sizeof(LimbIKChainEntry), 4, kIkChainEntries))
                return "limb chain outside the object";
        }
        for (int32_t t = 0; t < ik.limitTableCount; ++t) {
            const JointLimitTable& table = ik.limitTables.Get()[t];
            if (table.count < 0 || !Take(span, records, table.records.Offset(), static_cast<uint32_t>(table.count),
                                         sizeof(JointLimitRecord), 4, kIkLimits))
                return "joint limits outside the object";
        }
        for (int32_t e = 0; e < ik.exclusionSetCount; ++e) {
            const LimbExclusionSet& set = ik.exclusionSets.Get()[e];
            if (set.count < 0 ||
                !Take(span, records, set.limbs.Offset(), static_cast<uint32_t>(set.count), 4, 4, kIkExclusionLimbs))
                return "limb exclusion set outside the object";
        }
    }
    if (const uint32_t at = d.limbLocks.Offset(); at != 0) {
        if (!Take(span, records, at, 1, sizeof(LimbLockBlock), 4, kLockBlock)) return "limb-lock block outside the object";
        const LimbLockBlock& block = *d.limbLocks.Get();
        if (!Take(span, records, block.definitions.Offset(), block.definitionCount, sizeof(LimbLockDefinition), 4,
                  kLockDefinitions))
            return "limb-lock definitions outside the object";
        // A lock definition names limbs and triggers; both lists are placed here, while the limb
        // numbers in them are not compared with the limb count.
        for (uint32_t k = 0; k < block.definitionCount; ++k) {
            const LimbLockDefinition& def = block.definitions.Get()[k];
            if (!Take(span, records, def.blendOutLimbs.Offset(), def.blendOutLimbCount, 4, 4, kLockLimbs) ||
                !Take(span, records, def.triggers.Offset(), def.triggerCount, sizeof(LimbLockTrigger), 4, kLockTriggers))
                return "limb-lock tables outside the object";
        }
    }
    return nullptr;
}

// The ragdoll descriptions and their bone lists inside the object. A bone
// count past kRagdollMaxBones is left for ragdoll creation to refuse; only its
// first bones need to be there.
const char* RagdollDataOutside(const SectionSpan& span, SectionRecords& records, const ObjectDefinitionBlock& d) {
    // The descriptions are settled first, then each one's bones. No ragdolls is a valid count, and
    // the loop then has nothing to do.
    if (!Take(span, records, d.ragdolls.Offset(), d.ragdollCount, sizeof(RagdollDescription), 4, kRagdolls))
        return "ragdoll descriptions outside the object";
    for (uint32_t r = 0; r < d.ragdollCount; ++r) {
        const RagdollDescription& description = d.ragdolls.Get()[r];
        // A negative count asks for no bones and one above the limit for just kRagdollMaxBones of
        // them, so a count of kRagdollMaxBones + 5 passes if the first kRagdollMaxBones records
        // are inside. The stored count is not changed.
        const int32_t bones = description.boneCount < 0 ? 0 : std::min(description.boneCount, kRagdollMaxBones);
        if (!Take(span, records, description.bones.Offset(), static_cast<uint32_t>(bones), sizeof(RagdollBoneData), 4,
                  kRagdollBones))
            return "ragdoll bones outside the object";
    }
    return nullptr;
}

// The effect-table block and its counted tables inside the object; the
// uncounted tables need only start inside it (their rows are bounded when
// read).
const char* EffectTablesBad(const SectionSpan& span, SectionRecords& records, uint32_t at) {
    // An object without effect tables is valid. Once the block is there, its three counted tables
    // must fit in full.
    if (at == 0) return nullptr;
    if (!Take(span, records, at, 1, sizeof(FxEffectTableBlock), 4, kEffectTables))
        return "effect tables outside the object";
    const FxEffectTableBlock& t = *static_cast<const FxEffectTableBlock*>(qel::ArenaPointer(at));
    if (!Take(span, records, t.map.Offset(), t.mapCount, sizeof(FxInstructionMapEntry), 4, kEffectMap))
        return "effect instruction map outside the object";
    if (!Take(span, records, t.emitters.Offset(), t.emitterCount, sizeof(FxEmitterRow), 4, kEmitterRows))
        return "emitter rows outside the object";
    if (!Take(span, records, t.fields.Offset(), t.fieldCount, kFxFieldRowSize, 4, kFieldRows))
        return "vector-field rows outside the object";
    // Null tables pass. The eight are held and not noted, because without a count their length is
    // unknown here and no range could be given.
    for (const qel::Ref32<uint8_t> table : {t.trails, t.glows, t.beams, t.rings, t.pulses, t.lights, t.fades, t.spreads})
        if (!table.IsNull() && !span.Holds(table.Offset(), 1, 1, 4)) return "effect table outside the object";
    return nullptr;
}

}  // namespace

// Goes through the object in stages that rest on each other: family data, models, animation
// tables, plain lists, id tables and then what the block names. It stops at the first failure, so
// `why` names a single problem. The references must already hold their final offsets, since these
// are compared with the bounds of the section. The built-in tests only read the data.
bool ObjectDefinition_Check(const ObjectDefinition* def, uint32_t size, std::string* why) {
    if (!def || size < sizeof(ObjectDefinition)) return Fail(why, "shorter than an object definition");
    const SectionSpan span(def, size);
    SectionRecords records;
    // The definition is noted as well, so a table that points back into it shows up as an overlap.
    records.Add(span.begin, sizeof(ObjectDefinition), kHeader);
    const ObjectDefinition& d = *def;
    // The block is optional and is only placed here; what it names follows further down, after the
    // models and the plain lists.
    if (!d.block.IsNull() && !Take(span, records, d.block.Offset(), 1, sizeof(ObjectDefinitionBlock), 4, kBlock))
        return Fail(why, "definition block outside the object");
    // The family tests below read the header, so it must be known to lie inside before any of them
    // is called. Null means the object has no family data.
    if (!span.Holds(d.familyData.Offset(), 1, sizeof(ObjectFamilyHeader), 4) && !d.familyData.IsNull())
        return Fail(why, "family data outside the object");
    // The test above covered just the header. A family with settings is longer, so once the header
    // tells which family it is, the full record is tested too.
    if (IsAmbience(d) && !span.Holds(d.familyData.Offset(), 1, sizeof(AmbienceFamilyData), 4))
        return Fail(why, "ambience settings outside the object");
    if (IsPersonalLight(d) && !span.Holds(d.familyData.Offset(), 1, sizeof(PersonalLightFamilyRecord), 4))
        return Fail(why, "personal-light settings outside the object");
    if (IsUber(d) && !UberObjectData_Check(span, d.familyData.Offset(), why)) return false;
    if (IsGear(d) && !GearObjectData_Check(span, d.familyData.Offset(), why)) return false;
    // Placed after the family checks because the length depends on the family and is proven only
    // by them.
    records.Add(d.familyData.Offset(), FamilyRecordBytes(d), kFamily);
    // Both counts are signed and are cast to unsigned for the tests below, so negative ones are
    // refused first.
    if (d.modelCount < 0 || d.animCount < 0) return Fail(why, "negative model or animation count");
    if (!Take(span, records, d.models.Offset(), static_cast<uint32_t>(d.modelCount), 4, 4, kModelSlots))
        return Fail(why, "model list outside the object");
    // Stays -1 when there is no model in slot 0. Every remap run is then refused below, as a run
    // that passes the other tests ends at 0 or more.
    int32_t firstModelAnims = -1;
    for (int16_t m = 0; m < d.modelCount; ++m) {
        const qel::Ref32<ObjectModelHeader> model = d.models.Get()[m];
        // An empty slot is allowed and keeps its index, so users of the model list have to expect
        // null.
        if (model.IsNull()) continue;
        if (!span.Holds(model.Offset(), 1, sizeof(ObjectModelHeader), 4)) return Fail(why, "model outside the object");
        if (m == 0) firstModelAnims = model->animCount;
        // The order of the model helpers does not matter among themselves, but all of them must
        // pass before the model is noted at the end of the loop: its length is worked out from the
        // same flags, and only they have shown that the tables lie inside.
        if (!ModelBonesInside(span, records, model.Offset())) return Fail(why, "model bone table outside the object");
        if (!ModelStrandsInside(span, records, model.Offset()))
            return Fail(why, "model cloth strands outside the object");
        if (!ModelMarkupInside(span, records, model.Offset())) return Fail(why, "model markup outside the object");
        if (!ModelSegmentsInside(span, records, model.Offset()))
            return Fail(why, "model segments outside the object");
        if (!ModelPrimitivesInside(span, records, model.Offset()))
            return Fail(why, "model collision primitives outside the object");
        if (!ModelJointMarkersInside(span, records, model.Offset()))
            return Fail(why, "model joint markers outside the object");
        if (!ModelBlendMatricesInside(span, records, model.Offset()))
            return Fail(why, "model blend matrices outside the object");
        if (const char* bad = ModelRenderBad(span, records, model.Offset())) return Fail(why, bad);
        if (!ModelTextureFramesInside(span, records, model.Offset()))
            return Fail(why, "model texture frames outside the object");
        if (!ModelTargetPointsInside(span, records, model.Offset()))
            return Fail(why, "model target points outside the object");
        if (!ModelVertexDataInside(span, records, model.Offset()))
            return Fail(why, "model vertex data outside the object");
        if (!ModelSpringEntriesInside(span, records, model.Offset()))
            return Fail(why, "model spring entries outside the object");
        // The header with the tables that follow it is one record.
        records.Add(model.Offset(), ModelRecordBytes(model.Get()), kModel);
    }
    if (!Take(span, records, d.anims.Offset(), static_cast<uint32_t>(d.animCount), sizeof(ObjectAnimEntry), 4, kAnims))
        return Fail(why, "animation table outside the object");
    if (!Take(span, records, d.remaps.Offset(), d.remapCount, sizeof(ObjectAnimRemapList), 4, kRemaps))
        return Fail(why, "remap lists outside the object");
    // The remap lists are read after both the lists and the models, because their runs are
    // measured against the first model's animation count.
    for (uint32_t r = 0; r < d.remapCount; ++r) {
        const ObjectAnimRemapList& list = d.remaps.Get()[r];
        if (!Take(span, records, list.entries.Offset(), list.count, sizeof(ObjectAnimRemapEntry), 4, kRemapEntries))
            return Fail(why, "remap entries outside the object");
        for (uint32_t e = 0; e < list.count; ++e) {
            const ObjectAnimRemapEntry& run = list.entries.Get()[e];
            // Both ends of a run are included. With 10 animations in the first model the run 4 to
            // 9 passes and 4 to 10 does not; a run of one, such as 4 to 4, is fine.
            if (run.first < 0 || run.last < run.first || run.last >= firstModelAnims)
                return Fail(why, "remap run past the first model's animation count");
        }
    }
    if (!Take(span, records, d.sharedRefs.Offset(), d.sharedRefCount, 2, 2, kSharedRefs))
        return Fail(why, "shared-resource list outside the object");
    // This list and the two after it carry no count, so the end word is the only thing that can
    // stop a reader. All three may be absent, with offset 0.
    if (!EventsEnded(span, records, d.events.Offset())) return Fail(why, "event instructions without their end word");
    if (!EndedList(span, records, d.dependencies.Offset(), 0, kDependencies)) return Fail(why, "dependency list without its 0");
    if (!EndedList(span, records, d.spawnIds.Offset(), 0, kSpawnIds)) return Fail(why, "spawn list without its 0");
    if (!Take(span, records, d.secondResources.Offset(), d.secondResourceCount, 4, 4, kSecondResources))
        return Fail(why, "second resource list outside the object");
    if (!Take(span, records, d.pairs.Offset(), d.pairCount, sizeof(ObjectPairEntry), 4, kPairs))
        return Fail(why, "pair list outside the object");
    if (!Take(span, records, d.pointSets.Offset(), d.pointSetCount, sizeof(PointConstraintSet), 4, kPointSets))
        return Fail(why, "point-constraint sets outside the object");
    // The set records were taken just above, so their counts can be read here.
    for (uint32_t s = 0; s < d.pointSetCount; ++s)
        if (!PointSetInside(span, records, d.pointSets.Get()[s])) return Fail(why, "point-constraint table outside the object");
    for (const ObjectIdRecordTable& table : d.idTables) {
        // Ids are 16-bit values at an even place inside each record: a stride of 8 allows offsets
        // 0, 2, 4 and 6. The stride is compared with 2 first, so that the subtraction cannot wrap
        // below 0. An empty table may hold any stride and offset, as no id is read from it.
        if (table.count != 0 && (table.stride < 2 || table.idOffset > table.stride - 2u || table.idOffset % 2 != 0))
            return Fail(why, "id table record too small for its id");
        // The stride comes from the data and not from a type, so tables with records of different
        // sizes go through the same test. Only even offsets are needed.
        if (!Take(span, records, table.records.Offset(), table.count, table.stride, 2, kIdRecords))
            return Fail(why, "id table outside the object");
    }
    // The block itself was placed at the top, so its references can be followed now. An object
    // without a block skips all of this.
    if (const ObjectDefinitionBlock* block = d.block.Get()) {
        if (!Take(span, records, block->poseSamples.Offset(), block->poseSampleCount, sizeof(PoseSampleDescriptor), 4,
                  kPoseSamples))
            return Fail(why, "pose-sample descriptors outside the object");
        if (!ClothInside(span, records, block->cloth.Offset())) return Fail(why, "cloth set-up outside the object");
        if (const char* outside = SecondaryMotionOutside(span, records, *block)) return Fail(why, outside);
        if (const char* outside = LimbDataOutside(span, records, *block)) return Fail(why, outside);
        if (const char* outside = RagdollDataOutside(span, records, *block)) return Fail(why, outside);
        if (!Take(span, records, block->sounds.Offset(), block->soundCount, sizeof(ObjectSoundEntry), 4, kSounds))
            return Fail(why, "sound table outside the object");
        if (const char* bad = ParticleChainsBad(span, records, block->particleChains.Offset())) return Fail(why, bad);
        if (const char* bad = AnimProcessorBad(span, records, block->animProcessor.Offset())) return Fail(why, bad);
        if (const char* bad = EffectTablesBad(span, records, block->effects.Offset())) return Fail(why, bad);
        // The keyed table is held but not noted, and neither are the targets of its entries, so a
        // key may point into a record that something else also uses.
        if (const uint32_t at = block->keyedTable.Offset(); at != 0) {
            if (!span.Holds(at, 1, sizeof(ObjectKeyedTable), 4)) return Fail(why, "keyed table outside the object");
            const ObjectKeyedTable& table = *block->keyedTable.Get();
            if (!span.Holds(table.entries.Offset(), table.count, sizeof(ObjectKeyedEntry), 4))
                return Fail(why, "keyed table entries outside the object");
            for (uint32_t i = 0; i < table.count; ++i) {
                const uint32_t target = table.entries.Get()[i].pointer.Offset();
                // What the pointer leads to is not known here, so a single byte at any alignment
                // is asked for. Whoever reads the target must test its full size and alignment.
                // Null is allowed.
                if (target != 0 && !span.Holds(target, 1, 1)) return Fail(why, "keyed table entry outside the object");
            }
        }
    }
    if (!Take(span, records, d.idRecords46.Offset(), d.idRecord46Count, sizeof(ObjectIdRecord46), 4, kIdRecords46))
        return Fail(why, "id records outside the object");
    if (!Take(span, records, d.idLists.Offset(), d.idListCount, sizeof(ObjectIdList), 4, kIdLists))
        return Fail(why, "id lists outside the object");
    // The list records were taken above; each names its own run of 16-bit ids, which is placed and
    // noted by itself.
    for (uint32_t l = 0; l < d.idListCount; ++l) {
        const ObjectIdList& list = d.idLists.Get()[l];
        if (!Take(span, records, list.ids.Offset(), list.count, 2, 2, kIds))
            return Fail(why, "id list outside the object");
    }
    // Health is optional within the optional block, so both are tested before the record is read.
    // The multipliers can be placed only once the record that counts them is known to lie inside.
    if (const ObjectDefinitionBlock* block = d.block.Get(); block != nullptr && !block->health.IsNull()) {
        if (!Take(span, records, block->health.Offset(), 1, sizeof(ObjectHealthRecord), 4, kHealth))
            return Fail(why, "health record outside the object");
        const ObjectHealthRecord& health = *block->health.Get();
        if (!Take(span, records, health.multipliers.Offset(), health.multiplierCount, sizeof(ObjectHealthMultiplier),
                  4, kHealthMultipliers))
            return Fail(why, "damage multipliers outside the object");
    }
    // The object-loaded steps write into the block, the shared-resource rows,
    // the first model and the id tables: a record that shared bytes with
    // another could have a reference, a count or an end word rewritten after
    // this check.
    if (!records.Disjoint()) return Fail(why, "records of the object share bytes");
    // Run last, so a class check can rely on everything tested above. The first one to refuse ends
    // the check, and it sets `why` itself.
    for (ObjectClassDataCheck check : s_classDataChecks)
        if (check != nullptr && !check(def, size, why)) return false;
    return true;
}

// Null removes all installed checks at once and not just one. Installing a check that is already
// there changes nothing, so the call can be repeated. There is room for kClassDataChecks different
// checks.
void ObjectDefinition_SetClassDataCheck(ObjectClassDataCheck check) {
    if (check == nullptr) {
        for (ObjectClassDataCheck& slot : s_classDataChecks) slot = nullptr;
        return;
    }
    for (ObjectClassDataCheck& slot : s_classDataChecks) {
        // One pass both finds a duplicate and picks the free slot. That works because slots are
        // filled from the front and emptied together, so no check can sit behind a null one.
        if (slot == check) return;
        if (slot == nullptr) {
            slot = check;
            return;
        }
    }
}
