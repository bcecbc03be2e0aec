/*
 * Builds the contacts of a box against another box or a capsule with separating-axis tests. Each
 * pair function measures signed gaps along its candidate axes, gives up with 0 once one counts as
 * separating, and otherwise keeps the least penetrating axis, with faces favoured over the rest.
 * The winner is held as a code that both picks the contact builder and tells it which features
 * met, so the numbering in tests and builders must change together. Depths written here are zero
 * or negative, and normals run from box A to box B, or from box to capsule. Box pairs are worked
 * in world space, capsule pairs in the box's frame until the final loop.
 */
#include "physics/box_box.h"

#include <cfloat>
#include <cmath>

#include "physics/narrow_phase.h"
#include "physics/terrain_contacts.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Negated;
using physics_math::Rotate;
using physics_math::Unrotate;
using physics_math::Cross;

using qel::Vector3;

Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f); }

float Component(const Vector3& v, int32_t k) { return qel::Vector3Component(v, k); }

// Zero counts as positive, so a corner built from these signs keeps its full extent on an axis
// square to the normal instead of sliding to the middle of an edge.
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

Vector3 Axis(int32_t k, float s = 1.0f) {
    Vector3 e;
    qel::Vector3SetComponent(e, k, s);
    return e;
}

void Write(ContactPoint& c, const Vector3& position, const Vector3& normal, float depth) {
    c.position = Flat(position);
    c.normal = Flat(normal);
    c.depth = depth;
}

// ---- box-box ----

int32_t BoxBoxFaceContacts(ContactPoint* contacts, const BoxPairRecord& r, int32_t code, const Vector3& n) {
    // Codes 1 to 3 are A's face axes and 4 to 6 are B's, so code 5 makes B the reference box with
    // j = 1, its y axis.
    const bool refIsA = code <= 3;
    const int32_t j = refIsA ? code - 1 : code - 4;
    // The clipping needs the normal pointing out of the reference box. When that is B, n points
    // into it and is flipped here, but the contacts still get n itself.
    const Vector3 nr = refIsA ? n : Negated(n);
    const Vector3& refHalf = refIsA ? r.halfA : r.halfB;
    const Vector3& pRef = refIsA ? r.centreA : r.centreB;
    const Vector3* refAxes = refIsA ? r.axesA : r.axesB;
    const Vector3& incHalf = refIsA ? r.halfB : r.halfA;
    const Vector3& pInc = refIsA ? r.centreB : r.centreA;
    const Vector3* incAxes = refIsA ? r.axesB : r.axesA;
    const float planeOffset = qel::Vector3Dot(nr, pRef) + Component(refHalf, j);
    const int32_t i1 = j == 0 ? 1 : 0;
    const int32_t i2 = j == 2 ? 1 : 2;
    const Vector3& s1 = refAxes[i1];
    const Vector3& s2 = refAxes[i2];
    const float h1 = Component(refHalf, i1), h2 = Component(refHalf, i2);

    Vector3 polygon[2][kBoxClipPolygon];
    BoxIncidentFace(incHalf, polygon[0], pInc, incAxes, nr);
    int32_t count = 4;
    // The four side planes of the reference face, each keeping the points with plane · x <=
    // offset. The pairs bound s1 and s2 to within h1 and h2 of the reference centre.
    const Vector3 planes[4] = {Negated(s1), s1, Negated(s2), s2};
    const float offsets[4] = {h1 - qel::Vector3Dot(s1, pRef), h1 + qel::Vector3Dot(s1, pRef),
                              h2 - qel::Vector3Dot(s2, pRef), h2 + qel::Vector3Dot(s2, pRef)};
    int32_t from = 0;
    for (int32_t p = 0; p < 4 && count > 0; ++p) {
        // The two buffers swap roles after each plane, because the clipper reads its input while
        // writing its output. After the loop, polygon[from] holds the last result.
        count = ClipPolygonToPlane(polygon[1 - from], polygon[from], count, planes[p], offsets[p]);
        from = 1 - from;
    }
    // The kept points stay in a local polygon until they are reduced to four.
    ContactPoint kept[kBoxClipPolygon];
    int32_t n2 = 0;
    for (int32_t v = 0; v < count; ++v) {
        // Height over the reference face. Points above it do not touch and are dropped; the others
        // are moved up onto the face, so a corner 0.2 below it gives a contact on the face with
        // depth -0.2.
        const float d = qel::Vector3Dot(nr, polygon[from][v]) - planeOffset;
        if (d > 0.0f) continue;
        Write(kept[n2++], polygon[from][v] - nr * d, n, d);
    }
    if (n2 <= kBoxBoxMaxContacts) {
        for (int32_t v = 0; v < n2; ++v) contacts[v] = kept[v];
        return n2;
    }
    // Too many points: keep the extremes along two tangent directions, which preserves the spread
    // of the patch. Selection ignores depth, so the deepest point can be dropped.
    Vector3 t1, t2;
    TangentBasis(nr, t1, t2);
    int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    for (int32_t v = 1; v < n2; ++v) {
        const float a = qel::Vector3Dot(kept[v].position, t1), b = qel::Vector3Dot(kept[v].position, t2);
        if (a < qel::Vector3Dot(kept[lo1].position, t1)) lo1 = v;
        if (a > qel::Vector3Dot(kept[hi1].position, t1)) hi1 = v;
        if (b < qel::Vector3Dot(kept[lo2].position, t2)) lo2 = v;
        if (b > qel::Vector3Dot(kept[hi2].position, t2)) hi2 = v;
    }
    int32_t out = 0;
    // One point may be extreme in several directions, so testing each index once avoids duplicates
    // and can leave fewer than four contacts.
    for (int32_t v = 0; v < n2; ++v)
        if (v == lo1 || v == hi1 || v == lo2 || v == hi2) contacts[out++] = kept[v];
    return out;
}

int32_t BoxBoxEdgeContact(ContactPoint* contacts, const BoxPairRecord& r, int32_t code, const Vector3& n, float depth) {
    // Undoes code = 7 + 3 * (axis of A) + (axis of B). Code 12 gives i = 1 and j = 2: an edge
    // along A's y axis against one along B's z axis.
    const int32_t i = (code - 7) / 3;
    const int32_t j = (code - 7) % 3;
    Vector3 pa = r.centreA, pb = r.centreB;
    for (int32_t k = 0; k < 3; ++k) {
        // Moves pa to A's corner furthest along n and pb to B's corner furthest against it. Each
        // lies on its box's touching edge; the sign chosen along the edge itself does not matter,
        // since the edges are then treated as infinite lines.
        pa = pa + r.axesA[k] * (Sign(qel::Vector3Dot(r.axesA[k], n)) * Component(r.halfA, k));
        pb = pb - r.axesB[k] * (Sign(qel::Vector3Dot(r.axesB[k], n)) * Component(r.halfB, k));
    }
    Write(contacts[0], LineClosestApproachMidpoint(pa, r.axesA[i], pb, r.axesB[j]), n, depth);
    return 1;
}

// ---- box-capsule (all in the box frame) ----

int32_t BoxCapsuleEndContact(ContactPoint* contacts, const Vector3& P, const Vector3& Q, const Vector3& h, float r) {
    Vector3 cp, cq;
    const float dp = ClampToBox(cp, P, Negated(h), h);
    const float dq = ClampToBox(cq, Q, Negated(h), h);
    const Vector3& end = dp < dq ? P : Q;
    // The box sits at the origin unrotated, so the contact comes out in the box frame like those
    // of the other builders, ready for the caller's transform.
    const int32_t n = CollideSphereBox(contacts[0], end, r, Vector3(), qel::kQuatIdentity, h);
    if (n > 0) contacts[0].normal = Negated(contacts[0].normal);
    return n;
}

int32_t BoxCapsuleFaceContacts(ContactPoint* contacts, const Vector3& P, const Vector3& Q, const Vector3& h, float r,
                               int32_t k, const Vector3& n) {
    const int32_t i = k == 0 ? 1 : 0;
    const int32_t j = k == 2 ? 1 : 2;
    // The capsule's segment is clipped as a two-point polygon against the four sides of face k.
    // The clipper never returns more than two points for it, so three slots suffice.
    Vector3 polygon[2][3] = {{P, Q, Vector3()}, {}};
    int32_t count = 2, from = 0;
    const Vector3 planes[4] = {Axis(i, -1.0f), Axis(i), Axis(j, -1.0f), Axis(j)};
    const float offsets[4] = {Component(h, i), Component(h, i), Component(h, j), Component(h, j)};
    for (int32_t p = 0; p < 4 && count > 0; ++p) {
        count = ClipPolygonToPlane(polygon[1 - from], polygon[from], count, planes[p], offsets[p]);
        from = 1 - from;
    }
    int32_t out = 0;
    for (int32_t v = 0; v < count && out < kBoxCapsuleMaxContacts; ++v) {
        const Vector3& p = polygon[from][v];
        // n is plus or minus axis k, so the dot product is the height on the touched side. With a
        // half extent of 1, radius 0.5 and a point at height 1.2, the depth is -0.3.
        const float depth = qel::Vector3Dot(p, n) - Component(h, k) - r;
        if (depth > 0.0f) continue;
        Vector3 onFace = p;
        qel::Vector3SetComponent(onFace, k, Component(n, k) * Component(h, k));
        Write(contacts[out++], onFace, n, depth);
    }
    // The segment may miss the face's outline entirely, or keep only points too high to touch; the
    // end nearer the box then supplies the contact.
    if (out == 0) return BoxCapsuleEndContact(contacts, P, Q, h, r);
    return out;
}

}  // namespace

// Keeps the part of a polygon with n · x <= offset and returns its point count. Points exactly on
// the plane are kept. out must not overlap in, since inputs are read after outputs have been
// written.
int32_t ClipPolygonToPlane(Vector3* out, const Vector3* in, int32_t count, const Vector3& n, float offset) {
    if (count <= 0) return 0;
    auto e = [&](const Vector3& x) { return qel::Vector3Dot(n, x) - offset; };
    if (count == 1) {
        if (e(in[0]) > 0.0f) return 0;
        out[0] = in[0];
        return 1;
    }
    int32_t written = 0;
    // A segment has no closing edge; the general loop below would visit it in both directions and
    // write the crossing twice.
    if (count == 2) {
        const float e0 = e(in[0]), e1 = e(in[1]);
        if (e0 <= 0.0f) out[written++] = in[0];
        if (e1 <= 0.0f) out[written++] = in[1];
        // The signed distances give the crossing directly: with e0 = -1 and e1 = 3 the factor is
        // -1 / -4 = 0.25, a quarter of the way from in[0].
        if (e0 * e1 < 0.0f) out[written++] = in[0] + (in[1] - in[0]) * (e0 / (e0 - e1));
        return written;
    }
    // A convex polygon gains at most one vertex; a polygon that rounding made
    // not quite convex loses what would not fit.
    const int32_t room = count + 1;
    // Walks the edges starting with the closing one, writing each edge's start if kept and then
    // its crossing. A square with one corner cut off gives three corners and two crossings, five
    // points.
    for (int32_t c = 0; c < count; ++c) {
        const Vector3& p = in[c == 0 ? count - 1 : c - 1];
        const Vector3& cur = in[c];
        const float ep = e(p), ec = e(cur);
        if (ep <= 0.0f && written < room) out[written++] = p;
        if (ep * ec < 0.0f && written < room) out[written++] = p + (cur - p) * (ep / (ep - ec));
    }
    return written;
}

// Both directions must be unit length, as the formulas drop their squared lengths. For the x axis
// and a line along y through (2, 5, 4), alpha is 2 and beta is -5, giving (2, 0, 0) and (2, 0, 4)
// and the midpoint (2, 0, 2).
Vector3 LineClosestApproachMidpoint(const Vector3& pointA, const Vector3& dirA, const Vector3& pointB, const Vector3& dirB) {
    const float k = qel::Vector3Dot(dirB, dirA);
    const Vector3 d = Flat(pointA - pointB);
    const float u = qel::Vector3Dot(dirB, d);
    const float v = qel::Vector3Dot(dirA, d);
    const float den = 1.0f - k * k;
    // Parallel lines have no single closest pair: den goes to zero, so pointA is paired with its
    // projection on line B.
    float alpha = 0.0f, beta = u;
    if (den > FLT_EPSILON) {
        alpha = (k * u - v) / den;
        beta = (u - k * v) / den;
    }
    return Flat(((pointB + dirB * beta) + (pointA + dirA * alpha)) * 0.5f);
}

void BoxIncidentFace(const Vector3& h, Vector3 corners[4], const Vector3& position, const Vector3 axes[3], const Vector3& n) {
    const Vector3 local(qel::Vector3Dot(n, axes[0]), qel::Vector3Dot(n, axes[1]), qel::Vector3Dot(n, axes[2]), 0.0f);
    const float ax = std::fabs(local.x), ay = std::fabs(local.y), az = std::fabs(local.z);
    int32_t k = 2;
    if (ax > ay && ax > az) k = 0;
    else if (ay > az) k = 1;
    // Picks the face that looks back against n: if n runs along the positive axis, the face on the
    // negative side is the one turned toward the reference box.
    const float face = Component(local, k) >= 0.0f ? -Component(h, k) : Component(h, k);
    const int32_t i = (k + 1) % 3, j = (k + 2) % 3;
    // This order goes round the face, so neighbouring entries share an edge. The clipper relies on
    // that; a crossed order would cut along diagonals.
    const float signs[4][2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    for (int32_t c = 0; c < 4; ++c) {
        corners[c] = Flat(position) + axes[k] * face + axes[i] * (signs[c][0] * Component(h, i)) +
                     axes[j] * (signs[c][1] * Component(h, j));
    }
}

int32_t CollideBoxBox(ContactPoint* contacts, const Vector3& halfA, const Vector3& halfB, const Vector3& centreA,
                      const Vector3& centreB, const qel::Quat& qA, const qel::Quat& qB, int32_t* codeOut) {
    BoxPairRecord r;
    r.halfA = Flat(halfA);
    r.halfB = Flat(halfB);
    r.centreA = Flat(centreA);
    r.centreB = Flat(centreB);
    for (int32_t k = 0; k < 3; ++k) {
        r.axesA[k] = Rotate(qA, Axis(k));
        r.axesB[k] = Rotate(qB, Axis(k));
    }
    const Vector3 p = r.centreB - r.centreA;
    float pa[3], pb[3], Q[3][3];
    for (int32_t k = 0; k < 3; ++k) {
        pa[k] = qel::Vector3Dot(p, r.axesA[k]);
        pb[k] = qel::Vector3Dot(p, r.axesB[k]);
    }
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) Q[i][j] = std::fabs(qel::Vector3Dot(r.axesB[i], r.axesA[j]));
    const float A[3] = {r.halfA.x, r.halfA.y, r.halfA.z};
    const float B[3] = {r.halfB.x, r.halfB.y, r.halfB.z};
    // Face axes of A, then of B.
    float s[6];
    for (int32_t j = 0; j < 3; ++j) {
        // Distance between the centres along A's axis j, less the reach of both boxes on it; Q
        // holds the absolute cosines that project B's half extents. Positive means a gap.
        s[j] = std::fabs(pa[j]) - (A[j] + (B[0] * Q[0][j] + B[1] * Q[1][j] + B[2] * Q[2][j]));
        if (s[j] > 0.0f) return 0;
    }
    for (int32_t i = 0; i < 3; ++i) {
        s[3 + i] = std::fabs(pb[i]) - ((A[0] * Q[i][0] + A[1] * Q[i][1] + A[2] * Q[i][2]) + B[i]);
        if (s[3 + i] > 0.0f) return 0;
    }
    // Edge axes a_j x b_i: a near-parallel pair needs more than a size-scaled
    // epsilon of separation before it counts as separating.
    float se[3][3];
    Vector3 L[3][3];
    for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            // The cross product is left unnormalised: its length is the sine of the angle between
            // the edges, so the sums below are scaled by it and must be divided by it before being
            // compared with the face gaps.
            const Vector3 l = Cross(r.axesA[j], r.axesB[i]);
            float sum = std::fabs(qel::Vector3Dot(p, l));
            for (int32_t k = 0; k < 3; ++k) {
                sum -= A[k] * std::fabs(qel::Vector3Dot(r.axesA[k], l));
                sum -= B[k] * std::fabs(qel::Vector3Dot(r.axesB[k], l));
            }
            L[j][i] = l;
            se[j][i] = sum;
            if (sum > (A[j] + B[j]) * FLT_EPSILON) return 0;
        }
    }
    float best = s[0];
    int32_t code = 1;
    for (int32_t k = 1; k < 6; ++k) {
        // Gaps are all zero or negative here, so the largest is the shallowest overlap. The strict
        // comparison leaves ties with the earlier axis.
        if (best < s[k]) {
            best = s[k];
            code = k + 1;
        }
    }
    Vector3 normal = code <= 3 ? r.axesA[code - 1] : r.axesB[code - 4];
    const float offset = code <= 3 ? pa[code - 1] : pb[code - 4];
    if (!(offset > 0.0f)) normal = Negated(normal);
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const Vector3& l = L[j][i];
            const float len = std::sqrt(qel::Vector3Dot(l, l));
            // An edge axis must be clearly shallower to replace the current best: against a face
            // at -0.3, an edge at -0.19 wins (1.5 x -0.19 = -0.285) and one at -0.21 does not.
            // This keeps resting boxes on multi-point face contacts.
            if (!(len > FLT_EPSILON) || !(len * best < 1.5f * se[j][i])) continue;
            best = se[j][i] / len;
            normal = l * (1.0f / len);
            if (qel::Vector3Dot(l, p) < 0.0f) normal = Negated(normal);
            code = 7 + 3 * j + i;
        }
    }
    // An edge sum let through by the epsilon tolerance can still be slightly positive, and
    // dividing by a small length magnifies it, so the true gap is checked once more.
    if (best > 0.0f) return 0;
    if (codeOut != nullptr) *codeOut = code;
    if (code <= 6) return BoxBoxFaceContacts(contacts, r, code, normal);
    return BoxBoxEdgeContact(contacts, r, code, normal, best);
}

int32_t CollideBoxCapsule(ContactPoint* contacts, const Vector3& c, const qel::Quat& q, const Vector3& hIn,
                          const Vector3& start, const Vector3& end, float radius, int32_t* codeOut) {
    const Vector3 h = Flat(hIn);
    const Vector3 P = Unrotate(q, start - c);
    const Vector3 Q = Unrotate(q, end - c);
    const Vector3 D = Q - P;
    // A capsule without length has no direction to normalise and is treated as a sphere. This
    // branch works in world space and returns before the final transform; its code is -1.
    if (qel::Vector3Dot(D, D) <= FLT_EPSILON) {
        if (codeOut != nullptr) *codeOut = -1;
        const int32_t n = CollideSphereBox(contacts[0], start, radius, c, q, h);
        if (n > 0) contacts[0].normal = Negated(contacts[0].normal);
        return n;
    }
    Vector3 d = D;
    qel::Vector3Normalize(d);
    d.w = 0.0f;
    // Face axes.
    float sFace[3];
    bool plusSide[3];
    for (int32_t k = 0; k < 3; ++k) {
        const float pk = Component(P, k), qk = Component(Q, k), hk = Component(h, k);
        // lo is the gap if the capsule lies on the box's positive side, hi on its negative side.
        // The larger one is the real gap and settles which way the face normal points.
        const float lo = std::fmin(pk, qk) - (hk + radius);
        const float hi = -(hk + radius) - std::fmax(pk, qk);
        sFace[k] = std::fmax(hi, lo);
        plusSide[k] = hi < lo;
        if (sFace[k] > 0.0f) return 0;
    }
    // Edge axes e_k x d.
    const Vector3 edgeAxes[3] = {Vector3(0.0f, -d.z, d.y, 0.0f), Vector3(d.z, 0.0f, -d.x, 0.0f),
                                 Vector3(-d.y, d.x, 0.0f, 0.0f)};
    const Vector3 ad = Abs(d);
    const float rho[3] = {h.y * ad.z + h.z * ad.y, h.x * ad.z + h.z * ad.x, h.x * ad.y + h.y * ad.x};
    // P · (e_k x d) equals component k of d x P, so one cross product serves all three edge axes.
    // The axes are square to d, so P stands for the whole segment.
    const Vector3 dxP = Cross(d, P);
    float sEdge[3], lEdge[3];
    for (int32_t k = 0; k < 3; ++k) {
        lEdge[k] = std::sqrt(qel::Vector3Dot(edgeAxes[k], edgeAxes[k]));
        sEdge[k] = std::fabs(Component(dxP, k)) - rho[k] - radius * lEdge[k];
        if (sEdge[k] > 0.0f) return 0;
    }
    // End axes: from the box's nearest point toward each end.
    Vector3 endAxes[2];
    float sEnd[2], lEnd[2];
    for (int32_t e = 0; e < 2; ++e) {
        const Vector3& x = e == 0 ? P : Q;
        Vector3 clamped;
        ClampToBox(clamped, x, Negated(h), h);
        // An end inside the box gives a zero axis: its gap is 0, which does not separate, and its
        // zero length keeps it from being chosen later.
        endAxes[e] = x - clamped;
        lEnd[e] = std::sqrt(qel::Vector3Dot(endAxes[e], endAxes[e]));
        sEnd[e] = std::fmin(qel::Vector3Dot(endAxes[e], P), qel::Vector3Dot(endAxes[e], Q)) -
                  qel::Vector3Dot(Abs(endAxes[e]), h) - radius * lEnd[e];
        if (sEnd[e] > 0.0f) return 0;
    }
    // Corner axes: the perpendicular from each corner to the segment's line.
    Vector3 cornerAxes[8];
    float sCorner[8], lCorner[8];
    for (int32_t k = 0; k < 8; ++k) {
        // The bits of k choose the signs of x, y and z: k = 5 is (+h.x, -h.y, +h.z). The contact
        // code 8 + k is decoded the same way below.
        const Vector3 corner((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z, 0.0f);
        const Vector3 pc = P - corner;
        cornerAxes[k] = pc - d * qel::Vector3Dot(d, pc);
        lCorner[k] = std::sqrt(qel::Vector3Dot(cornerAxes[k], cornerAxes[k]));
        sCorner[k] = qel::Vector3Dot(cornerAxes[k], P) - qel::Vector3Dot(Abs(cornerAxes[k]), h) - radius * lCorner[k];
        if (sCorner[k] > 0.0f) return 0;
    }
    float best = sFace[0];
    int32_t code = 0;
    for (int32_t k = 1; k < 3; ++k) {
        if (best < sFace[k]) {
            best = sFace[k];
            code = k;
        }
    }
    Vector3 normal = Axis(code, plusSide[code] ? 1.0f : -1.0f);
    const float bestFace = best;
    auto consider = [&](const Vector3& axis, float len, float sep, int32_t axisCode, bool signByP) {
        // Gaps are scaled by len, so the tests multiply instead of dividing. The last one favours
        // faces: with bestFace at -3, another axis must be above -2 / 1.05, about -1.90. As sep is
        // never positive here, no other axis can win while bestFace is -1 or more.
        if (!(len > FLT_EPSILON) || !(len * best < sep) || !(len * (bestFace + 1.0f) < 1.05f * sep)) return;
        best = sep / len;
        normal = axis * (1.0f / len);
        // Only the edge axes need a sign; end and corner axes are already built from the box
        // toward the segment.
        if (signByP && qel::Vector3Dot(P, axis) < 0.0f) normal = Negated(normal);
        code = axisCode;
    };
    for (int32_t k = 0; k < 3; ++k) consider(edgeAxes[k], lEdge[k], sEdge[k], 3 + k, true);
    for (int32_t e = 0; e < 2; ++e) consider(endAxes[e], lEnd[e], sEnd[e], 6 + e, false);
    for (int32_t k = 0; k < 8; ++k) consider(cornerAxes[k], lCorner[k], sCorner[k], 8 + k, false);
    if (codeOut != nullptr) *codeOut = code;

    int32_t count = 0;
    if (code <= 2) {
        count = BoxCapsuleFaceContacts(contacts, P, Q, h, radius, code, normal);
    } else if (code <= 5) {
        const int32_t k = code - 3;
        const Vector3 edgePoint(Sign(normal.x) * h.x, Sign(normal.y) * h.y, Sign(normal.z) * h.z, 0.0f);
        // The midpoint lies between the box edge and the capsule's centre line. Going back half a
        // radius puts it midway between the edge and the capsule's surface.
        const Vector3 position = LineClosestApproachMidpoint(edgePoint, Axis(k), P, d) - normal * (radius * 0.5f);
        Write(contacts[0], position, normal, best);
        count = 1;
    } else if (code <= 7) {
        count = BoxCapsuleEndContact(contacts, P, Q, h, radius);
    } else {
        const int32_t k = code - 8;
        const Vector3 corner((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z, 0.0f);
        Write(contacts[0], corner, normal, best);
        count = 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The builders worked in the box frame, so positions are rotated and shifted to world
        // space, while normals are only rotated.
        contacts[i].position = Rotate(q, contacts[i].position) + Flat(c);
        contacts[i].normal = Rotate(q, contacts[i].normal);
    }
    return count;
}
