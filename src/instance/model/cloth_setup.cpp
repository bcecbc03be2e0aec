// Building an instance's cloth from its object: strands from the model,
// configurations, groups and colliders from the definition's cloth set-up.
// Both are object data: an index that does not name what it should is skipped
// with a line, never followed.
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "instance/model/cloth.h"
#include "instance/model/cloth_setup.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"

namespace {

constexpr float kClothGravityScale = 100.0f * 3.1605f;
// Has to stay a power of two: AllocParticleBuffer rounds up by masking with this value minus one.
constexpr int32_t kBufferAlignment = 16;

// A strand's particle buffer: header and n zeroed records, 16-byte aligned in
// the engine heap. The block before the header keeps what the heap returned.
ClothParticleBuffer* AllocParticleBuffer(int32_t count) {
    // The extra bytes cover the worst shift: one pointer plus up to 15 bytes of rounding. With
    // 8-byte pointers, a heap block at 0x1000 becomes 0x1008, then rounds up to 0x1010, and the
    // heap's own address is kept at 0x1008, just under the header.
    const size_t bytes = sizeof(ClothParticleBuffer) + sizeof(ClothBufferRecord) * static_cast<size_t>(count);
    void* raw = qel::GetDefaultAllocator()->Alloc(bytes + kBufferAlignment + sizeof(void*), qel::kMemTagMisc);
    uintptr_t at = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    at = (at + kBufferAlignment - 1) & ~static_cast<uintptr_t>(kBufferAlignment - 1);
    std::memcpy(reinterpret_cast<void*>(at - sizeof(void*)), &raw, sizeof(void*));
    std::memset(reinterpret_cast<void*>(at), 0, bytes);
    auto* buffer = reinterpret_cast<ClothParticleBuffer*>(at);
    buffer->count = count;
    return buffer;
}

// Takes only what AllocParticleBuffer returned. The aligned address is not the one the heap knows,
// so the heap's address is read back from the slot just before the header.
void FreeParticleBuffer(ClothParticleBuffer* buffer) {
    if (buffer == nullptr) return;
    void* raw;
    std::memcpy(&raw, reinterpret_cast<uint8_t*>(buffer) - sizeof(void*), sizeof(void*));
    qel::GetDefaultAllocator()->Free(raw);
}

const ClothModelParticle* ModelParticles(const ClothStrandDescriptor& d) { return d.particles.Get(); }

// The strand table of the object's first model, or null.
const ObjectModelStrandTable* FirstModelStrands(const ObjectDefinition* def) {
    if (def == nullptr || def->modelCount <= 0 || def->models.IsNull()) return nullptr;
    return ObjectModel_GetStrands(def->models.Get()[0].Get());
}

}  // namespace

// Keeps the descriptor's address, not a copy, so the model data has to outlive the strand;
// BuildParticleMap reads it again through source. The map and the partners start at -1, meaning
// none, until the Cloth constructor fills them.
ClothStrand::ClothStrand(const ClothStrandDescriptor& d) : source(&d) {
    particleCount = d.particleCount;
    particles.resize(static_cast<size_t>(particleCount));
    const ClothModelParticle* model = ModelParticles(d);
    for (int32_t i = 0; i < particleCount; ++i) {
        ClothStrandParticle& p = particles[static_cast<size_t>(i)];
        p.rest = qel::Vector3(model[i].rest[0], model[i].rest[1], model[i].rest[2]);
        // Zero inverse mass stands for infinite mass: a particle with any flag set gives no share
        // to the sum InitConstraints takes over a pair.
        p.inverseMass = model[i].flags != 0 ? 0.0f : 1.0f;
    }
    particleMap.assign(static_cast<size_t>(particleCount), -1);
    partners.assign(static_cast<size_t>(particleCount), -1);
}

// Reads the descriptor's flat list, where constraint i is the pair at 2i and 2i + 1. Skipped pairs
// leave no gap, so constraintCount can be below the descriptor's count, and a position in
// constraints need not be the position in the data. Uses the inverse masses set by the
// constructor.
void ClothStrand::InitConstraints(const ClothStrandDescriptor& d) {
    constraints.clear();
    const uint16_t* pairs = d.constraints.Get();
    for (int32_t i = 0; i < d.constraintCount && pairs != nullptr; ++i) {
        const uint16_t a = pairs[2 * i], b = pairs[2 * i + 1];
        if (a >= particleCount || b >= particleCount) {
            QEL_DPRINTF(g_dcInstance, "Cloth strand: constraint %d names particle %u or %u of %d, skipped\n", i, a,
                        b, particleCount);
            continue;
        }
        ClothStrandConstraint c;
        c.a = a;
        c.b = b;
        const float sum = particles[a].inverseMass + particles[b].inverseMass;
        // Two free particles give 1 / (1 + 1) = 0.5, one free and one fixed give 1. With both
        // fixed the sum is 0, and the factor is set to 1 to avoid the division.
        c.inverseMassFactor = sum > 0.0f ? 1.0f / sum : 1.0f;
        constraints.push_back(c);
    }
    constraintCount = static_cast<int32_t>(constraints.size());
}

// Rebuilds the collider list from the group's bit mask: bit n picks collision set n, so a mask of
// 5 takes sets 0 and 2, in that order. The piece holds its own copy, so BuildPiece must run
// afterwards for a change to reach it.
void ClothStrand::SetColliders(const ClothSetupData& cloth, const ClothGroup& group) {
    colliders.clear();
    const ClothCollisionSet* sets = cloth.collisionSets.Get();
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!(group.collision & (1u << bit))) continue;
        if (bit >= cloth.collisionSetCount || sets == nullptr) {
            QEL_DPRINTF(g_dcInstance, "Cloth group names collision set %u of %u, skipped\n", bit,
                        cloth.collisionSetCount);
            continue;
        }
        const ClothCollisionSet& set = sets[bit];
        for (uint32_t k = 0; k < set.count; ++k) {
            const ClothColliderDescriptor& d = set.colliders.Get()[k];
            ClothStrandCollider c;
            // Mode 2 is folded into the sign by storing the bitwise complement: index 0 becomes -1
            // and 5 becomes -6. A plain negation would leave index 0 looking the same in both
            // modes.
            c.bone = d.firstMode == 2 ? ~static_cast<int32_t>(d.firstIndex) : d.firstIndex;
            c.second = d.secondMode == 2 ? ~static_cast<int32_t>(d.secondIndex) : d.secondIndex;
            c.word = d.word;
            c.kind = d.kind;
            c.wordByte = static_cast<uint8_t>(d.word);
            c.radius = d.radius;
            colliders.push_back(c);
        }
    }
}

// Before the first BuildPiece there are no piece particles, so the loop does nothing and only the
// counter moves. Anchor and position are set equal and the velocity is cleared, so no motion from
// an earlier activation carries over.
void ClothStrand::Reset() {
    // Back to the rest shape where the instance has carried the strand: a
    // strand switched on after its instance moved starts at the instance.
    for (size_t i = 0; i < pieceParticles.size() && i < particles.size(); ++i) {
        ClothParticle& p = pieceParticles[i];
        p.position = particles[i].rest + particles[i].offset;
        p.position.w = 0.0f;
        p.anchor = p.position;
        p.velocity = qel::Vector3();
    }
    ++resets;
}

// Copies the strand's particles, constraints, colliders, map and partners into the flat arrays of
// the piece, then points the header at them. Everything copied must be ready first:
// InitConstraints, BuildParticleMap and SetColliders come before. It starts over on each call, so
// earlier piece state is lost.
void ClothStrand::BuildPiece() {
    const size_t n = particles.size();
    pieceParticles.assign(n, ClothParticle{});
    for (size_t i = 0; i < n; ++i) {
        ClothParticle& p = pieceParticles[i];
        p.position = particles[i].rest + particles[i].offset;
        p.position.w = 0.0f;
        p.anchor = p.position;
        p.inverseMass = particles[i].inverseMass;
    }
    pieceEdgeStates.assign(constraints.size(), ClothEdgeState{});
    pieceEdges.assign(constraints.size(), ClothEdge{});
    for (size_t c = 0; c < constraints.size(); ++c) {
        const ClothStrandConstraint& from = constraints[c];
        // A strand does not stretch past its rest shape but bends and folds
        // freely: only the maximum length holds.
        const float rest = qel::Vector3Length(particles[from.b].rest - particles[from.a].rest);
        // Entry c of the edges and of the edge states describes the same constraint; both arrays
        // keep the order and length of constraints.
        ClothEdgeState& to = pieceEdgeStates[c];
        to.maxLength = rest;
        to.effectiveMass = from.inverseMassFactor;
        pieceEdges[c] = ClothEdge{rest, from.a, from.b};
    }
    pieceColliders.assign(colliders.size(), ClothCollider{});
    for (size_t c = 0; c < colliders.size(); ++c) {
        pieceColliders[c].firstBone = colliders[c].bone;
        pieceColliders[c].secondBone = colliders[c].second;
        pieceColliders[c].kind = colliders[c].kind;
        pieceColliders[c].method = colliders[c].wordByte;
        pieceColliders[c].radius = colliders[c].radius;
    }
    pieceOrder.assign(particleMap.begin(), particleMap.end());
    piecePartners.assign(partners.begin(), partners.end());
    pieceOrder.resize(n, -1);
    piecePartners.resize(n, -1);
    // The header holds bare pointers into the vectors above, so it is filled only after their last
    // resize. Growing or reassigning one of them later would leave its pointer dangling until
    // BuildPiece runs again.
    ClothPieceHeader& h = piece.header;
    h = ClothPieceHeader{};
    h.edges = pieceEdges.data();
    h.particleOrder = pieceOrder.data();
    h.partners = piecePartners.data();
    h.particles = pieceParticles.data();
    h.edgeStates = pieceEdgeStates.data();
    h.colliders = pieceColliders.data();
    h.particleCount = static_cast<int32_t>(n);
    h.edgeCount = static_cast<int32_t>(pieceEdgeStates.size());
    h.colliderCount = static_cast<int32_t>(pieceColliders.size());
    piece.flags = ClothPiece::kFlagActive;
    piece.weight = 1.0f;
    piece.windFactor = 1.0f;
}

// Builds each strand with its particle buffer, all switched off, and then lets SelectConfiguration
// turn on the default ones. The set-up and the strand list stay pointers into the object's data.
// Without a strand table the loop has nothing to do, but a configuration is still selected.
Cloth::Cloth(Instance* instance) : owner(instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    setup = block != nullptr ? block->cloth.Get() : nullptr;
    const ObjectModelStrandTable* table = FirstModelStrands(def);
    if (table != nullptr && table->strandCount > 0) {
        strandList = table->strands.Get();
        // Clamped to 32767 before the arrays are sized, so the arrays and each loop over
        // strandCount agree on the same number.
        strandCount = static_cast<int32_t>(table->strandCount > 0x7FFF ? 0x7FFF : table->strandCount);
        strands = new ClothStrand*[static_cast<size_t>(strandCount)]();
        particleBuffers = new ClothParticleBuffer*[static_cast<size_t>(strandCount)]();
    }
    for (int32_t s = 0; s < strandCount; ++s) {
        const ClothStrandDescriptor& d = strandList[s];
        ClothStrand* strand = new ClothStrand(d);
        strand->inactive = 1;
        strand->weight = 0.0f;
        strands[s] = strand;
        const int32_t n = d.particleCount;
        ClothParticleBuffer* buffer = AllocParticleBuffer(n);
        particleBuffers[s] = buffer;
        const ClothModelParticle* model = ModelParticles(d);
        const uint16_t* pairs = d.constraints.Get();
        for (int32_t j = 0; j < n; ++j) {
            int16_t partner = -1;
            // The partner is the first constrained neighbour exactly one level lower: a particle
            // at level 3 tied to others at levels 3 and 2 takes the one at level 2. It stays -1
            // when flags is 1 or no such neighbour exists.
            if (model[j].flags != 1) {
                for (int32_t c = 0; c < d.constraintCount && pairs != nullptr; ++c) {
                    const uint16_t a = pairs[2 * c], b = pairs[2 * c + 1];
                    // The bounds are tested here as well because InitConstraints has not run yet,
                    // and an index past the end would read outside the model's particles.
                    if (a >= n || b >= n) continue;   // reported by InitConstraints
                    const int32_t other = a == j ? b : (b == j ? a : -1);
                    if (other >= 0 && model[other].level + 1 == model[j].level) {
                        partner = static_cast<int16_t>(other);
                        break;
                    }
                }
            }
            strand->partners[static_cast<size_t>(j)] = partner;
            // Stiffer towards the free end; a strand without levels is even.
            float stiffness = 1.0f;
            if (d.levelCount > 0) {
                // With 4 levels, level 0 gives 1 / 1 = 1 and level 3 gives 1 / (1 - 3/8) = 1.6.
                // The denominator reaches 0 at twice levelCount, which is what the test below
                // catches.
                const float denominator = 1.0f - static_cast<float>(model[j].level) / (2.0f * d.levelCount);
                if (denominator > 0.0f)
                    stiffness = 1.0f / denominator;
                else
                    QEL_DPRINTF(g_dcInstance, "Cloth strand %d: particle %d at level %u of %u, kept even\n", s, j,
                                model[j].level, d.levelCount);
            }
            buffer->Records()[j].stiffness = stiffness;
        }
        // Rest rows four particles at a time, transposed for the 4-wide
        // simulation, and the rest one by one.
        int32_t j = 0;
        // Only the first record of each four holds the group: block[c] has component c of all four
        // particles. With 6 particles, record 0 holds particles 0 to 3, records 1 to 3 keep zeroed
        // blocks, and records 4 and 5 hold one particle each in block[0].
        for (; j + 4 <= n; j += 4)
            for (int32_t lane = 0; lane < 4; ++lane)
                for (int32_t c = 0; c < 4; ++c) buffer->Records()[j].block[c][lane] = model[j + lane].rest[c];
        for (; j < n; ++j)
            for (int32_t c = 0; c < 4; ++c) buffer->Records()[j].block[0][c] = model[j].rest[c];
        // Finds the strand through strands[s], so the pointer must already be stored there.
        BuildParticleMap(s);
        strand->InitConstraints(d);
        strand->InitBones(d, instance != nullptr ? INSTANCE_GetBoneCount(instance) : 0);
    }
    // Comes after the loop because activating a strand builds its piece from the finished
    // constraints, map and partners.
    SelectConfiguration(-2);
    if (instance != nullptr) Translate(this, instance->position);
}

// Frees the strands and their buffers; the set-up and strand list belong to the object's data and
// are left alone.
Cloth::~Cloth() {
    for (int32_t s = 0; s < strandCount; ++s) {
        delete strands[s];
        FreeParticleBuffer(particleBuffers[s]);
    }
    delete[] strands;
    delete[] particleBuffers;
}

// Lists particle indices by rising level, keeping index order inside a level: levels 1, 0, 1, 0
// with levelCount 2 give 1, 3, 0, 2. A particle matches at most one level, so the write position
// cannot pass the end. Those at or above levelCount are left out and the tail is -1.
void Cloth::BuildParticleMap(int32_t s) {
    if (s < 0 || s >= strandCount || strands[s] == nullptr) return;
    ClothStrand& strand = *strands[s];
    const ClothStrandDescriptor& d = *strand.source;
    const ClothModelParticle* model = ModelParticles(d);
    size_t at = 0;
    for (uint32_t level = 0; level < d.levelCount; ++level)
        for (int32_t j = 0; j < strand.particleCount; ++j)
            if (model[j].level == level) strand.particleMap[at++] = static_cast<int16_t>(j);
    for (; at < strand.particleMap.size(); ++at) strand.particleMap[at] = -1;
}

// Takes -2 for the set-up's default, -1 for none, or an index. Active strands are switched off
// first, so what ends up active comes from the new configuration alone; one that belongs to both
// is reset and rebuilt below.
void Cloth::SelectConfiguration(int32_t index) {
    if (index == -2) index = setup != nullptr ? setup->defaultConfiguration : -1;
    for (int32_t s = 0; s < strandCount; ++s) {
        ClothStrand* strand = strands[s];
        if (strand != nullptr && (strand->flags & ClothStrand::kFlagActive)) {
            strand->flags &= ~ClothStrand::kFlagActive;
            strand->weight = 1.0f;
        }
    }
    // The default read from the data passes through the same check. -1 is let through without a
    // line, and other negative values are caught before the cast to unsigned.
    if (index != -1 && (setup == nullptr || index < 0 || static_cast<uint32_t>(index) >= setup->configurationCount)) {
        QEL_DPRINTF(g_dcInstance, "Cloth configuration %d is not in the data: none selected\n", index);
        index = -1;
    }
    configuration = index;
    if (index == -1) return;
    const ClothConfiguration& config = setup->configurations.Get()[index];
    for (uint32_t g = 0; g < config.groupCount; ++g) {
        const uint16_t groupIndex = config.groups.Get()[g];
        if (groupIndex >= setup->groupCount) {
            QEL_DPRINTF(g_dcInstance, "Cloth configuration %d names group %u of %u, skipped\n", index, groupIndex,
                        setup->groupCount);
            continue;
        }
        const ClothGroup& group = setup->groups.Get()[groupIndex];
        for (uint32_t k = 0; k < group.strandCount; ++k) {
            const uint16_t s = group.strands.Get()[k];
            if (s >= strandCount || strands[s] == nullptr) {
                QEL_DPRINTF(g_dcInstance, "Cloth group %u names strand %u of %d, skipped\n", groupIndex, s,
                            strandCount);
                continue;
            }
            // A strand named by two groups ends with the settings of the later one, since the
            // collider list and the piece are rebuilt each time. BuildPiece stays last so that it
            // copies this group's colliders.
            ClothStrand& strand = *strands[s];
            strand.flags |= ClothStrand::kFlagActive;
            strand.Reset();
            strand.weight = 0.0f;
            strand.inactive = 0;
            strand.SetColliders(*setup, group);
            // A gravityScale of 1 gives -(316.05) / 900, about -0.351.
            strand.gravity = -(group.gravityScale * kClothGravityScale) / 30.0f / 30.0f;
            strand.damping = group.damping;
            std::memcpy(strand.stiffness, group.stiffness, sizeof(strand.stiffness));
            strand.collision = group.collision;
            strand.limits[0] = group.limits[0];
            strand.limits[1] = group.limits[1];
            strand.groupFlags = group.flags;
            strand.BuildPiece();
        }
    }
}

// A strand table with no strands still counts as having one, so the result is then a cloth without
// strands, not null.
Cloth* CLOTH_CreateForInstance(Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr || block->cloth.IsNull() || FirstModelStrands(INSTANCE_GetDefinition(instance)) == nullptr)
        return nullptr;
    Cloth* cloth = new Cloth(instance);
    INSTANCE_StoreComponentInMap(instance, kComponentCloth, cloth);
    return cloth;
}

// Null is accepted, as delete ignores it.
void CLOTH_Destroy(Cloth* cloth) { delete cloth; }
