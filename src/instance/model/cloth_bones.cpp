// The bones that stand for a cloth: rebuilt from the particles after each
// simulation step so that the skinned mesh follows the cloth, and the reverse
// placement of the particles where the bones are.
#include <cmath>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "instance/model/bone_motion.h"
#include "instance/model/cloth.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

// Translation sits in row 3 of the matrix. The w is forced to 0 so that differences, sums and
// lengths of these vectors carry nothing but x, y and z.
Vector3 Position(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

Vector3 At(const ClothParticle& p) { return Vector3(p.position.x, p.position.y, p.position.z, 0.0f); }

Quat Rotation(const Matrix4& m) {
    Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

// A piece the pass can read: its strand is active, its piece enabled and built.
bool Enabled(const ClothStrand* strand) {
    // Two separate flags must both be set: the strand's and its piece's. ApplyToBones clears only
    // the piece's flag when a blend-out ends, so a strand can still be active while this returns
    // false.
    return strand != nullptr && (strand->flags & ClothStrand::kFlagActive) &&
           (strand->piece.flags & ClothPiece::kFlagActive) && strand->piece.header.particles != nullptr;
}

// What the three mode passes share for one piece. It holds references and the owner's live bone
// array, so it must not outlive the strand or a flip of the bone buffers, and its const methods
// still write bones.
struct PieceContext {
    Matrix4* bones;
    int32_t boneCount;
    const ClothStrand& strand;
    const ClothPieceHeader& header;
    // Both rotations stay identity when there is no usable root bone, so edges are then compared
    // directly in the world's frame.
    Quat root;          // t
    Quat toRoot;        // D = inverse(t)
    // Read by Place alone, and only when blend is set. The chain pass writes its matrices itself,
    // so neither field has an effect there.
    float weight;       // of the particles against the animation
    bool blend;

    bool HasBone(int32_t bone) const { return bone >= 0 && bone < boneCount; }
    Vector3 Particle(int32_t i) const { return At(header.particles[i]); }

    // The bone at rotation t x r and the particle's place, or between the
    // animation and that by the weight.
    void Place(int32_t bone, const Quat& r, const Vector3& particle) const {
        // The passes find r in the root's frame, with the root's rotation taken out of the edges.
        // Multiplying by root puts it back into the world.
        Quat rotation = qel::QuatProduct(root, r);
        Vector3 position = particle;
        if (blend) {
            // The bone still holds the animation's matrix here, which is why it is read before the
            // final write. Weight 0 leaves the animated pose and weight 1 gives the particle's: a
            // bone at x = 10 with its particle at x = 14 and weight 0.25 lands at x = 11.
            const Quat animated = Rotation(bones[bone]);
            qel::QuatSlerp(rotation, animated, rotation, weight);
            const Vector3 current = Position(bones[bone]);
            position = current + (particle - current) * weight;
        }
        position.w = 0.0f;
        qel::Matrix4FromQuatAndPosition(bones[bone], rotation, position);
    }
};

// Frames fitted to the edges to each entry's neighbours and their ring normals.
void ApplyFitted(const PieceContext& c) {
    const int32_t n = c.header.particleCount;
    // Entries are indexed by particle, so e names both the entry and the particle that places its
    // bone.
    for (int32_t e = 0; e < static_cast<int32_t>(c.strand.bones.entries.size()) && e < n; ++e) {
        const ClothBoneEntry& entry = c.strand.bones.entries[static_cast<size_t>(e)];
        if (entry.fixed || !c.HasBone(entry.bone)) continue;
        const int32_t count = static_cast<int32_t>(entry.neighbours.size());
        // Without a neighbour there is no frame to fit (and no ring to close).
        if (count == 0) continue;
        // InitBones refuses entries with more neighbours than this array holds. That same limit
        // keeps the edges and normals within the eight rows below.
        Vector3 edges[ClothBoneMap::kMaxNeighbours];
        for (int32_t i = 0; i < count; ++i) {
            Vector3 edge = c.Particle(entry.neighbours[static_cast<size_t>(i)]) - c.Particle(e);
            edge.w = 0.0f;
            // A zero-length edge is used as it is.
            if (qel::Vector3LengthSquared(edge) > 0.0f) qel::Vector3Normalize(edge);
            // Edges are taken into the root's frame so that turning the whole character does not
            // change the fitted rotation.
            edges[i] = qel::QuatRotated(c.toRoot, edge);
        }
        // Edges fill the first count rows, their normals the next count, and the rest stay zero.
        // With 3 neighbours, rows 0 to 2 are edges, 3 to 5 normals, and 6 and 7 zero.
        float rows[8][4] = {};
        for (int32_t i = 0; i < count; ++i) {
            Vector3 normal;
            // The modulo closes the ring, so the last edge is crossed with the first. Normals keep
            // the length the cross product gives them. A single neighbour is crossed with itself
            // and gives a zero normal; two neighbours give two opposite ones.
            qel::Vector3Cross(normal, edges[i], edges[(i + 1) % count]);
            const float* v[2] = {&edges[i].x, &normal.x};
            for (int32_t k = 0; k < 3; ++k) {
                rows[i][k] = v[0][k];
                rows[count + i][k] = v[1][k];
            }
        }
        // The eight rows are split four and four, whatever the count. With 3 neighbours the first
        // normal is therefore row 3 of the first matrix, and the stored fit matrices must have
        // been made for that same packing.
        Matrix4 packed[2];
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t k = 0; k < 4; ++k) packed[r / 4].m[r % 4][k] = rows[r][k];
        // F = W0 B0 + W1 B1: each row of F mixes the packed rows.
        Matrix4 first, second, fitted;
        qel::Matrix4Multiply(first, packed[0], entry.fit[0]);
        qel::Matrix4Multiply(second, packed[1], entry.fit[1]);
        qel::Matrix4Add(fitted, first, second);
        c.Place(entry.bone, Rotation(fitted), c.Particle(e));
    }
}

// Each particle turned by the average of the shortest arcs from its rest edges
// to its current ones.
void ApplyAveraged(const PieceContext& c) {
    const int32_t n = c.header.particleCount;
    // Four floats (x, y, z, w) per particle, summed over the edges that touch it.
    std::vector<float> sums(static_cast<size_t>(n) * 4, 0.0f);
    for (int32_t k = 0; k < c.header.edgeCount && c.header.edges; ++k) {
        const ClothEdge& edge = c.header.edges[k];
        if (edge.a >= n || edge.b >= n || edge.a >= c.strand.particles.size() || edge.b >= c.strand.particles.size())
            continue;
        // The rest edge comes from the strand's model set-up and the current one is brought into
        // the root's frame, so the arc holds the bending of the cloth and not the root's own turn.
        Vector3 rest = c.strand.particles[edge.b].rest - c.strand.particles[edge.a].rest;
        rest.w = 0.0f;
        const Vector3 current = qel::QuatRotated(c.toRoot, c.Particle(edge.b) - c.Particle(edge.a));
        Quat arc;
        qel::QuatFromTwoVectors(arc, rest, current);
        // Both ends of the edge receive the same arc.
        for (const int32_t p : {static_cast<int32_t>(edge.a), static_cast<int32_t>(edge.b)}) {
            float* sum = &sums[static_cast<size_t>(p) * 4];
            sum[0] += arc.x;
            sum[1] += arc.y;
            sum[2] += arc.z;
            sum[3] += arc.w;
        }
    }
    for (int32_t e = 0; e < static_cast<int32_t>(c.strand.bones.entries.size()) && e < n; ++e) {
        const ClothBoneEntry& entry = c.strand.bones.entries[static_cast<size_t>(e)];
        if (entry.fixed || !c.HasBone(entry.bone)) continue;
        const float* sum = &sums[static_cast<size_t>(e) * 4];
        Quat q(sum[0], sum[1], sum[2], sum[3]);
        // Scaling the sum to unit length makes it the average rotation. No turn, (0, 0, 0, 1),
        // plus a quarter turn about z, (0, 0, 0.707, 0.707), has length 1.848 and becomes (0, 0,
        // 0.383, 0.924), an eighth of a turn. A particle without edges sums to zero and takes the
        // identity, so its bone gets the root's rotation.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length > 1e-12f && std::isfinite(length))
            q = Quat(q.x / length, q.y / length, q.z / length, q.w / length);
        else
            q = qel::kQuatIdentity;
        c.Place(entry.bone, q, c.Particle(e));
    }
}

// Chains down the particle levels: each bone turned in the world to point at
// the particle below it.
void ApplyChains(const PieceContext& c) {
    const int32_t n = c.header.particleCount;
    const auto& entries = c.strand.bones.entries;
    const int32_t entryCount = static_cast<int32_t>(entries.size());
    // Without a partner array every particle counts as the top of its chain.
    auto parentOf = [&](int32_t p) { return c.header.partners != nullptr ? c.header.partners[p] : int16_t{-1}; };
    auto drives = [&](int32_t p) { return p >= 0 && p < n && p < entryCount && c.HasBone(entries[p].bone); };
    // The order goes level by level from the top, and the pass depends on it: by the time a
    // particle is visited, the bone two levels up has already been turned.
    for (int32_t k = 0; k < n && c.header.particleOrder; ++k) {
        const int32_t j = c.header.particleOrder[k];
        if (j < 0) break;
        if (!drives(j)) continue;
        const ClothBoneEntry& entryK = entries[static_cast<size_t>(j)];
        Matrix4& boneK = c.bones[entryK.bone];
        if (entryK.fixed) {
            // A fixed bone takes the weighted sum of its triples' current matrices for its
            // orientation, then its particle's place. The triples' offsets are not used here;
            // ResetPieceFromBones uses them.
            Matrix4 sum;
            for (float(&row)[4] : sum.m)
                for (float& v : row) v = 0.0f;
            for (const ClothBoneTriple& t : entryK.triples) {
                Matrix4 weighted;
                qel::Matrix4MultiplyScalar(weighted, c.bones[t.bone], t.weight);
                qel::Matrix4Add(sum, sum, weighted);
            }
            qel::Matrix4SetTranslation(sum, c.Particle(j));
            boneK = sum;
            continue;
        }
        // From here j is the visited particle, m the one above it and g the one above m. The bone
        // that gets turned is m's, since its direction is known only once the particle below is.
        // The top of a chain has no m and turns nothing.
        const int32_t m = parentOf(j);
        if (!drives(m)) continue;
        const ClothBoneEntry& entryN = entries[static_cast<size_t>(m)];
        Matrix4& boneN = c.bones[entryN.bone];
        const int32_t g = parentOf(m);
        Quat arc, base;
        if (entryN.fixed || !drives(g)) {
            // From where the bone below hangs to where its particle is, about
            // the bone above; a chain's first free bone without a parent of
            // its own turns the same way.
            const Vector3 from = Position(boneK) - Position(boneN);
            const Vector3 to = c.Particle(j) - Position(boneN);
            qel::QuatFromTwoVectors(arc, from, to);
            base = Rotation(boneN);
        } else {
            // The bend between the segments g to m and m to j is added to the rotation of g's
            // bone, which already points along the first segment. On a straight stretch the arc is
            // the identity and m's bone simply takes over g's rotation.
            qel::QuatFromTwoVectors(arc, c.Particle(m) - c.Particle(g), c.Particle(j) - c.Particle(m));
            base = Rotation(c.bones[entries[static_cast<size_t>(g)].bone]);
        }
        qel::Matrix4FromQuatAndPosition(boneN, qel::QuatProduct(arc, base), c.Particle(m));
        // The strand's last particle has no later one to turn its bone, so it copies the bone
        // above. This must follow the write to boneN, or it would copy the unturned matrix.
        if (j == entryCount - 1) {
            boneK = boneN;
            qel::Matrix4SetTranslation(boneK, c.Particle(j));
        }
    }
}

}  // namespace

// particleCount must already be set, as it sizes the map and bounds the neighbours. The early
// returns leave the map without entries, so the piece drives no bones.
void ClothStrand::InitBones(const ClothStrandDescriptor& d, int32_t boneCount) {
    bones = ClothBoneMap{};
    const ClothStrandBones* stored = d.bones.Get();
    if (stored == nullptr) return;
    piece.boneMode = stored->mode;
    piece.boneBlend = stored->blend;
    if (stored->mode > kClothBoneModeChain) {
        QEL_DPRINTF(g_dcInstance, "Cloth bones: mode %u is none of 0, 1 or 2, no bones driven\n", stored->mode);
        return;
    }
    // A negative root bone passes this test and is stored as it is; HasBone turns it down later,
    // with the same result as -1.
    if (stored->rootBone >= boneCount) {
        QEL_DPRINTF(g_dcInstance, "Cloth bones: root bone %d of %d, read in the world's frame\n", stored->rootBone,
                    boneCount);
    } else {
        bones.rootBone = stored->rootBone;
    }
    // One slot per particle, each starting with bone -1. Skipped records leave their slot that
    // way, so the index still matches the particle.
    bones.entries.resize(static_cast<size_t>(particleCount));
    for (int32_t e = 0; e < stored->entryCount; ++e) {
        const ClothBoneEntryRecord& record = stored->entries.Get()[e];
        if (e >= particleCount) {
            QEL_DPRINTF(g_dcInstance, "Cloth bones: entry %d past the strand's %d particles, skipped\n", e,
                        particleCount);
            // Records run in particle order, so the ones after this are past the end too and one
            // line covers them all.
            break;
        }
        if (record.bone >= boneCount) {
            QEL_DPRINTF(g_dcInstance, "Cloth bones: entry %d drives bone %u of %d, skipped\n", e, record.bone,
                        boneCount);
            continue;
        }
        // Filled on the side and moved into the map only after every check has passed, so a
        // rejected record leaves no half-filled entry behind.
        ClothBoneEntry entry;
        entry.fixed = record.fixed;
        bool sound = true;
        for (int32_t t = 0; t < record.tripleCount && sound; ++t) {
            const ClothBoneTripleRecord& r = record.triples.Get()[t];
            if (r.bone < 0 || r.bone >= boneCount) {
                QEL_DPRINTF(g_dcInstance, "Cloth bones: entry %d weighs bone %d of %d, skipped\n", e, r.bone,
                            boneCount);
                sound = false;
                break;
            }
            entry.triples.push_back(ClothBoneTriple{Vector3(r.offset[0], r.offset[1], r.offset[2], 0.0f), r.weight,
                                                    r.bone});
        }
        // pairCount counts stored indices, two to a pair: 6 means 3 pairs.
        const int32_t pairs = record.pairCount / 2;
        if (sound && pairs > ClothBoneMap::kMaxNeighbours) {
            QEL_DPRINTF(g_dcInstance, "Cloth bones: entry %d has %d neighbour pairs, at most %d, skipped\n", e, pairs,
                        ClothBoneMap::kMaxNeighbours);
            sound = false;
        }
        for (int32_t k = 0; k < pairs && sound; ++k) {
            const uint16_t a = record.pairs.Get()[2 * k], b = record.pairs.Get()[2 * k + 1];
            if (a >= particleCount || b >= particleCount) {
                QEL_DPRINTF(g_dcInstance, "Cloth bones: entry %d pairs particles %u and %u of %d, skipped\n", e, a,
                            b, particleCount);
                sound = false;
                break;
            }
            // Keeps the end of the pair that is not this particle: for entry 5, the pair (5, 9)
            // gives 9 and (2, 5) gives 2. The order of the pairs is kept, since it sets the ring
            // of normals in ApplyFitted.
            entry.neighbours.push_back(a == e ? b : a);
        }
        if (!sound) continue;
        if (const ClothBoneFitRecord* fit = record.fit.Get())
            for (int32_t w = 0; w < 2; ++w)
                for (int32_t r = 0; r < 4; ++r)
                    for (int32_t k = 0; k < 4; ++k) entry.fit[w].m[r][k] = fit->w[w][r][k];
        entry.bone = record.bone;
        bones.entries[static_cast<size_t>(e)] = std::move(entry);
    }
}

float Cloth::BlendWeight(float x) const {
    const int32_t count = static_cast<int32_t>(blendCurve.size());
    if (count == 0) return x;
    // Written as a negated comparison so that a NaN also ends here and never reaches the index
    // below.
    if (!(x > 0.0f)) return blendCurve[0];
    if (x >= 1.0f || count == 1) return blendCurve[static_cast<size_t>(count - 1)];
    // The curve's points are spread evenly over 0 to 1. For the curve {0, 0.2, 1} and x = 0.75, at
    // is 1.5, so i is 1, f is 0.5 and the result is 0.6. Since x is below 1 here, i + 1 is still a
    // valid point.
    const float at = x * static_cast<float>(count - 1);
    const int32_t i = static_cast<int32_t>(std::floor(at));
    const float f = at - static_cast<float>(i);
    return blendCurve[static_cast<size_t>(i)] +
           (blendCurve[static_cast<size_t>(i + 1)] - blendCurve[static_cast<size_t>(i)]) * f;
}

void Cloth::ApplyToBones(Cloth* cloth) {
    Instance* owner = cloth != nullptr ? cloth->owner : nullptr;
    if (owner == nullptr || owner->boneMatrices == nullptr) return;
    const int32_t boneCount = INSTANCE_GetBoneCount(owner);
    // This flag is read as the sign that the matrices have been built. Without it the root's
    // rotation is not taken, and the identity stands in.
    const bool built = (owner->matrixFlags & kMatrixFlagDoubleBuffered) != 0;
    for (int32_t s = 0; s < cloth->strandCount && cloth->strands; ++s) {
        ClothStrand* strand = cloth->strands[s];
        if (!Enabled(strand)) break;
        ClothPiece& piece = strand->piece;
        // The weight is read before the timer runs down, so a call blends with the value the
        // previous one left.
        PieceContext c{owner->boneMatrices, boneCount, *strand, piece.header, qel::kQuatIdentity,
                       qel::kQuatIdentity, cloth->BlendWeight(piece.blendOutTimer), piece.boneBlend != 0};
        if (built && c.HasBone(strand->bones.rootBone)) {
            // Taken once per piece, before its own bones are written, so the passes keep one
            // steady root even if they move that bone.
            c.root = Rotation(owner->boneMatrices[strand->bones.rootBone]);
            c.toRoot = qel::QuatConjugated(c.root);
        }
        if (piece.boneMode == kClothBoneModeFitted)
            ApplyFitted(c);
        else if (piece.boneMode == kClothBoneModeAveraged)
            ApplyAveraged(c);
        else if (piece.boneMode == kClothBoneModeChain)
            ApplyChains(c);
        if (piece.blendingOut == 1) {
            // With a frameTime of 1, a timer starting at 1 lasts about 30 calls; with 2, about 15.
            piece.blendOutTimer -= gGT.frameTime / 30.0f;
            if (piece.blendOutTimer <= 0.0f) {
                piece.blendingOut = 0;
                // The bones were still written in this call. From the next one on, Enabled rejects
                // the piece.
                piece.flags &= ~ClothPiece::kFlagActive;
            }
        }
    }
}

void Cloth::ResetPieceFromBones(Cloth* cloth, int32_t index) {
    Instance* owner = cloth != nullptr ? cloth->owner : nullptr;
    // Without built matrices there is no pose to read, so the particles keep their places.
    if (owner == nullptr || owner->boneMatrices == nullptr || !(owner->matrixFlags & kMatrixFlagDoubleBuffered))
        return;
    if (index < 0 || index >= cloth->strandCount || cloth->strands == nullptr || cloth->strands[index] == nullptr)
        return;
    ClothStrand& strand = *cloth->strands[index];
    ClothPieceHeader& h = strand.piece.header;
    if (h.particles == nullptr) return;
    const Matrix4* bones = owner->boneMatrices;
    const int32_t boneCount = INSTANCE_GetBoneCount(owner);
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    const int32_t restCount = INSTANCE_GetBoneRestPose(owner, rest, parents);
    for (int32_t e = 0; e < h.particleCount && e < static_cast<int32_t>(strand.bones.entries.size()); ++e) {
        const ClothBoneEntry& entry = strand.bones.entries[static_cast<size_t>(e)];
        if (entry.bone < 0 || entry.bone >= boneCount) continue;
        Vector3 position;
        // Each offset is carried by its bone's current matrix and the results are mixed by weight:
        // places at x = 2 and x = 6 with weights 0.75 and 0.25 give x = 3.
        if (!entry.triples.empty()) {
            for (const ClothBoneTriple& t : entry.triples) {
                Vector3 at;
                qel::Matrix4TransformPoint(at, bones[t.bone], t.offset);
                position = position + at * t.weight;
            }
        } else {
            // Bones outside the rest pose count as having no parent.
            const int32_t parent = entry.bone < restCount ? parents[static_cast<size_t>(entry.bone)] : -1;
            if (parent >= 0 && parent < boneCount && parent < restCount) {
                // The bone's rest place in its parent's frame, carried by the
                // parent's current matrix.
                Matrix4 inverse;
                qel::Matrix4InvertRigid(inverse, rest[static_cast<size_t>(parent)]);
                Vector3 local;
                // The bone's own current matrix is not read, so whatever ApplyToBones wrote there
                // does not feed back. Without rotation, a parent at rest at z = 10 and a bone at z
                // = 7 give a local z of -3; with the parent now at x = 5, z = 10, the particle
                // goes to x = 5, z = 7.
                qel::Matrix4TransformPoint(local, inverse, Position(rest[static_cast<size_t>(entry.bone)]));
                qel::Matrix4TransformPoint(position, bones[parent], local);
            } else {
                position = Position(bones[entry.bone]);
            }
        }
        position.w = 0.0f;
        h.particles[e].position = position;
        // Clearing the velocity keeps the motion from before the reset out of the next step.
        h.particles[e].velocity = Vector3();
    }
}

void Cloth::ResetFromBones(Cloth* cloth) {
    if (cloth == nullptr) return;
    // Pieces that are not enabled are passed over here, whereas ApplyToBones stops at the first of
    // them.
    for (int32_t s = 0; s < cloth->strandCount && cloth->strands; ++s)
        if (Enabled(cloth->strands[s])) ResetPieceFromBones(cloth, s);
}

void Cloth::ResetAndSettle(Cloth* cloth) {
    if (cloth == nullptr || cloth->owner == nullptr) return;
    Instance* owner = cloth->owner;
    cloth->settling = 1;
    // The settling step simulates whatever the schedule says; the frame's own
    // update keeps its turn.
    const uint8_t scheduled = cloth->scheduled, moved = cloth->moved;
    cloth->scheduled = 1;
    Update(cloth, 1.0f);
    // The particles belong to the jobs until this returns, so the bones cannot be taken from them
    // any earlier. It waits for the whole shared chain, including jobs other cloths have queued.
    ClothRegistry::WaitForJobs();
    ApplyToBones(cloth);
    // Flipping needs both buffers; with either one absent the bones stay where ApplyToBones wrote
    // them.
    if (owner->boneBufferA != nullptr && owner->boneBufferB != nullptr) INSTANCE_FlipBoneBuffers(owner, 1);
    cloth->scheduled = scheduled;
    cloth->moved = moved;
    cloth->settling = 0;
}

void CLOTH_ApplyAllToBones() {
    // Cloths without strands pass through ApplyToBones unchanged, as its loop has nothing to
    // visit.
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        Cloth* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(i, kComponentCloth));
        if (cloth != nullptr) Cloth::ApplyToBones(cloth);
    }
}
