// The cloth solver: impulses on velocities, then positions, then a position
// pass that removes what the impulses left of over-long edges and penetration.
// Runs on a job worker over one piece's buffers; it touches nothing else.
#include <cmath>
#include <cstring>

#include "physics/cloth_piece.h"

using qel::Vector3;

namespace {

constexpr float kEdgeActivation = 0.2f;   // an edge acts this close to a limit
// Large but finite, so subtracting the accumulated value from a bound still gives an ordinary
// number.
constexpr float kUnbounded = 1e12f;
constexpr float kDetectionMargin = 2.0f;  // spheres and capsules respond from r + 2
constexpr float kShortEdgeSquared = 0.001f;

// The fourth component is set to 0 here, and Xyz resets it on results so that stored vectors do
// not carry one over from arithmetic.
Vector3 V(float x, float y, float z) { return Vector3(x, y, z, 0.0f); }
Vector3 Xyz(const Vector3& v) { return V(v.x, v.y, v.z); }
float Dot(const Vector3& a, const Vector3& b) { return qel::Vector3Dot(a, b); }

float InverseMass(const ClothParticle& p) { return p.inverseMass; }
bool Free(const ClothParticle& p) { return p.inverseMass > 0.0f; }

// Closest point of segment [a, b] to p as a parameter in [0, 1].
float SegmentParameter(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 ab = b - a;
    const float length = Dot(ab, ab);
    // A segment of no length would divide by zero below; its first point is used instead.
    if (!(length > 0.0f)) return 0.0f;
    const float t = Dot(p - a, ab) / length;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Parameters (s on [p1, q1], t on [p2, q2]) of the closest points of two
// segments; a segment shorter than sqrt(0.001) counts as its first point.
void SegmentSegment(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2, float& s, float& t) {
    // a and e are squared lengths, which is why they are compared with a squared threshold.
    const Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); };
    if (a < kShortEdgeSquared && e < kShortEdgeSquared) {
        s = t = 0.0f;
        return;
    }
    if (a < kShortEdgeSquared) {
        s = 0.0f;
        t = clamp01(f / e);
        return;
    }
    const float c = Dot(d1, r);
    if (e < kShortEdgeSquared) {
        t = 0.0f;
        s = clamp01(-c / a);
        return;
    }
    const float b = Dot(d1, d2);
    const float denom = a * e - b * b;
    // Parallel segments give a denominator of 0. Any start is then as good as another, so s begins
    // at 0 and t is worked out from it.
    s = denom > 0.0f ? clamp01((b * f - c * e) / denom) : 0.0f;
    t = (b * s + f) / e;
    // When t leaves [0, 1] the second segment's nearest point is an end, and s has to be found
    // again for that end; the earlier s belonged to a point off the segment.
    if (t < 0.0f) {
        t = 0.0f;
        s = clamp01(-c / a);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = clamp01((b - c) / a);
    }
}

// The collider point nearest `p` (sphere centre or capsule segment point) and
// the collider's velocity there.
void NearestColliderPoint(const ClothCollider& c, const Vector3& p, Vector3& point, Vector3& velocity) {
    if (c.kind == ClothCollider::kSphere) {
        point = Xyz(c.first);
        velocity = Xyz(c.firstVelocity);
        return;
    }
    // The velocity is blended with the same t as the point, so a capsule whose ends move
    // differently pushes with the speed of the spot that is touched.
    const float t = SegmentParameter(c.first, c.second, p);
    point = Xyz(c.first + (c.second - c.first) * t);
    velocity = Xyz(c.firstVelocity + (c.secondVelocity - c.firstVelocity) * t);
}

// Raises the velocity's component along n to at least `minimum`.
void RaiseNormalVelocity(Vector3& velocity, const Vector3& relative, const Vector3& n, float minimum) {
    // Only the shortfall is added. A particle already leaving fast enough is unchanged, and motion
    // across n is never altered, so there is no friction here.
    const float along = Dot(relative, n);
    if (along < minimum) velocity = velocity + n * (minimum - along);
}

// Signed distances of p above the collider's planes (second only for kind 3).
float PlaneDistance(const Vector3& point, const Vector3& normal, const Vector3& p) { return Dot(p - point, normal); }

// The plane a penetrating particle answers to: 0 none, 1 the first, 2 the second.
int32_t PenetratedPlane(const ClothCollider& c, const Vector3& p, float& s) {
    const float sa = PlaneDistance(c.first, c.firstAxis, p);
    if (c.kind == ClothCollider::kPointAxis) {
        s = sa;
        return sa < 0.0f ? 1 : 0;
    }
    const float sb = PlaneDistance(c.second, c.secondAxis, p);
    // Two planes form a wedge: a particle in front of either one is outside. With sa = -3 and sb =
    // -1 it is inside, and the second plane, 1 unit away, is the shorter way out.
    if (!(sa < 0.0f && sb < 0.0f)) return 0;
    // The plane it is less deep behind.
    if (sa <= sb) {
        s = sb;
        return 2;
    }
    s = sa;
    return 1;
}

// One substep over a piece. It is built anew for each substep, so whatever must last between
// substeps, such as the warm-start values, lives in the header's arrays. It keeps a reference to
// the header, which must outlive it.
class Solver {
public:
    // Lists that are missing count as empty rather than being read.
    Solver(ClothPieceHeader& h, uint8_t* touched)
        : m_h(h),
          m_touched(touched),
          m_particleCount(h.particles != nullptr && h.particleCount > 0 ? h.particleCount : 0),
          m_edgeCount(h.edgeStates != nullptr && h.edges != nullptr && h.edgeCount > 0 ? h.edgeCount : 0),
          m_colliderCount(h.colliders != nullptr && h.colliderCount > 0 ? h.colliderCount : 0) {}

    // The order matters: PrepareEdges sets the direction, bias and bounds that SolveEdges reads,
    // and m_bias must be known before either. Colliders follow the edges in each iteration, so
    // contact has the last word on velocity. h must be above 0.
    void Step(float h) {
        // The power makes damping independent of the substep count: with damping 0.19 and h = 0.5
        // the factor is 0.9, and two such substeps leave 0.81, the same as one whole frame.
        const float damp = std::pow(1.0f - m_h.damping, h);
        // The speed per unit of error that removes the relaxation fraction over a frame. With
        // relaxation 0.5 and h = 0.5 it is about 0.586, so a substep moves 0.293 of the error and
        // two leave half of it.
        m_bias = (1.0f - std::pow(1.0f - m_h.relaxation, h)) / h;
        Forces(h, damp);
        PrepareEdges();
        AnchorSprings();
        for (int32_t k = 0; k < m_h.velocityIterations; ++k) {
            SolveEdges();
            for (int32_t c = 0; c < m_colliderCount; ++c)
                if (!m_h.colliders[c].unresolved) RespondCollider(m_h.colliders[c]);
        }
        for (int32_t i = 0; i < m_particleCount; ++i) {
            ClothParticle& p = m_h.particles[i];
            if (!Free(p)) continue;
            // Uses the velocity just solved, so limits and contacts found above already shape this
            // move.
            p.position = Xyz(p.position + p.velocity * h);
        }
        // These corrections change positions only. Velocities keep what the impulses gave them, so
        // the pass adds no speed to the next substep.
        for (int32_t k = 0; k < m_h.positionIterations; ++k) {
            ShortenEdges();
            for (int32_t c = 0; c < m_colliderCount; ++c)
                if (!m_h.colliders[c].unresolved) ProjectParticles(m_h.colliders[c]);
        }
    }

private:
    // An edge naming a particle past the count is never followed; one whose
    // particles are both fixed has no effective mass (1 / 0) and nothing it
    // could move.
    bool EdgeValid(int32_t e) const {
        // The indices are unsigned, so only the upper end needs a test. With no particles no edge
        // passes.
        const ClothEdge& edge = m_h.edges[e];
        if (edge.a >= m_particleCount || edge.b >= m_particleCount) return false;
        return InverseMass(m_h.particles[edge.a]) + InverseMass(m_h.particles[edge.b]) > 0.0f;
    }
    // Called at the start of each collider, so marks never mix the particles of two colliders.
    void ClearTouched() {
        if (m_touched) std::memset(m_touched, 0, static_cast<size_t>(m_particleCount));
    }
    void Touch(int32_t i) {
        if (m_touched) m_touched[i] = 1;
    }

    void Forces(float h, float damp) {
        const Vector3 wind = V(m_h.externalForce.x, m_h.externalForce.y, m_h.externalForce.z);
        for (int32_t i = 0; i < m_particleCount; ++i) {
            ClothParticle& p = m_h.particles[i];
            if (!Free(p)) continue;
            // Damping is applied before gravity and wind, so this substep's own push is not damped
            // until the next one. Gravity ignores mass, while wind moves light particles more.
            Vector3 v = Xyz(p.velocity) * damp;
            v.z += m_h.gravityZ * h;
            p.velocity = v + wind * (InverseMass(p) * h);
        }
    }

    // Positive change drives the two particles apart and negative change draws them together. With
    // inverse masses 1 and 3 and effective mass 0.25, a change of 2 gives an impulse of 0.5: a
    // gets -0.5, b gets +1.5, and their relative speed shifts by exactly 2. A fixed particle has
    // inverse mass 0 and stays still.
    void ApplyImpulse(const ClothEdge& pair, const ClothEdgeState& c, float change) {
        ClothParticle& a = m_h.particles[pair.a];
        ClothParticle& b = m_h.particles[pair.b];
        const float impulse = c.effectiveMass * change;
        a.velocity = Xyz(a.velocity - c.direction * (InverseMass(a) * impulse));
        b.velocity = Xyz(b.velocity + c.direction * (InverseMass(b) * impulse));
    }

    void PrepareEdges() {
        for (int32_t e = 0; e < m_edgeCount; ++e) {
            if (!EdgeValid(e)) continue;
            const ClothEdge& pair = m_h.edges[e];
            ClothEdgeState& c = m_h.edgeStates[e];
            const ClothParticle& a = m_h.particles[pair.a];
            const ClothParticle& b = m_h.particles[pair.b];
            const Vector3 ab = Xyz(b.position - a.position);
            const float d = qel::Vector3Length(ab);
            // Equal bounds of 0 make SolveEdges do nothing for an edge that turns out to be slack.
            c.lower = c.upper = 0.0f;
            float target;
            // The minimum is tested first and wins if both bands overlap: with limits 3 and 3.3, a
            // length of 3.15 is treated as too short. An upper bound alone allows pushing only, a
            // lower bound alone pulling only.
            if (c.minLength > 0.0f && d < c.minLength + kEdgeActivation) {
                target = c.minLength;
                c.upper = kUnbounded;
            } else if (c.maxLength > 0.0f && d > c.maxLength - kEdgeActivation) {
                target = c.maxLength;
                c.lower = -kUnbounded;
            } else {
                // A slack edge keeps no impulse: bringing an old one back would
                // push particles the edge no longer holds.
                c.accumulated = 0.0f;
                continue;
            }
            // Two particles at the same point have no direction between them, so a fixed one lets
            // a minimum length still part them.
            c.direction = d > 0.0f ? ab * (1.0f / d) : V(0.0f, 0.0f, 1.0f);
            // With m_bias 0.5, an edge of length 10.4 and maximum 10 gets a bias of -0.2, so it
            // must shrink. At 9.9 the bias is +0.05: it may still stretch, but no faster than
            // that.
            c.bias = -(d - target) * m_bias;
            // The warm start replays the last substep's total along the new direction, so the
            // iterations begin near the answer. The total itself stays in place because SolveEdges
            // bounds the sum.
            if (Free(a) || Free(b)) ApplyImpulse(pair, c, c.accumulated);
        }
    }

    // Each free particle is pulled toward its anchor at the rate the edges
    // take back their errors.
    void AnchorSprings() {
        // Runs once per substep, before the iterations, so edges and colliders can still overrule
        // the pull.
        if (!(m_h.anchorStiffness > 0.0f)) return;
        const float rate = m_h.anchorStiffness * m_bias;
        for (int32_t i = 0; i < m_particleCount; ++i) {
            ClothParticle& p = m_h.particles[i];
            if (!Free(p)) continue;
            p.velocity = Xyz(p.velocity + (p.anchor - p.position) * rate);
        }
    }

    // Edges are solved one after another, each seeing the velocities left by the ones before it.
    // Fixing one disturbs its neighbours, which is why the pass is repeated.
    void SolveEdges() {
        for (int32_t e = 0; e < m_edgeCount; ++e) {
            if (!EdgeValid(e)) continue;
            const ClothEdge& pair = m_h.edges[e];
            ClothEdgeState& c = m_h.edgeStates[e];
            const ClothParticle& a = m_h.particles[pair.a];
            const ClothParticle& b = m_h.particles[pair.b];
            float change = c.bias - Dot(b.velocity - a.velocity, c.direction);
            // The running total is clamped, not the single change. A pulling edge with a total of
            // -3 may take back up to 3 in a later iteration, but can never end up pushing.
            const float low = c.lower - c.accumulated, high = c.upper - c.accumulated;
            change = change < low ? low : (change > high ? high : change);
            c.accumulated += change;
            if (Free(a) || Free(b)) ApplyImpulse(pair, c, change);
        }
    }

    // Planes ignore the method field; it only chooses between particles and edges for spheres and
    // capsules.
    void RespondCollider(const ClothCollider& c) {
        ClearTouched();
        if (c.kind == ClothCollider::kPointAxis || c.kind == ClothCollider::kTwoPointAxes) {
            RespondPlanes(c);
        } else if (c.method == ClothCollider::kTestEdges) {
            RespondEdges(c);
        } else {
            RespondParticles(c);
        }
    }

    // Without an order list, particles are visited by index. Entries outside the range are skipped
    // rather than followed, and an index listed twice is visited twice.
    template <class Visit>
    void ForEachOrderedFreeParticle(Visit&& visit) {
        for (int32_t k = 0; k < m_particleCount; ++k) {
            const int32_t i = m_h.particleOrder != nullptr ? m_h.particleOrder[k] : k;
            if (i < 0 || i >= m_particleCount || !Free(m_h.particles[i])) continue;
            visit(i, m_h.particles[i]);
        }
    }

    void RespondParticles(const ClothCollider& c) {
        const float reach = c.radius + kDetectionMargin;
        ForEachOrderedFreeParticle([&](int32_t i, ClothParticle& p) {
            Vector3 point, velocity;
            NearestColliderPoint(c, p.position, point, velocity);
            const Vector3 away = Xyz(p.position) - point;
            const float squared = Dot(away, away);
            // Written as a negated test so that a distance that is not a number is also turned
            // away.
            if (!(squared < reach * reach)) return;
            Touch(i);
            const float distance = std::sqrt(squared);
            // A particle exactly on the collider's centre or axis has no outward direction and is
            // left as it is, though it is already marked as touched.
            if (!(distance > 0.0f)) return;
            const Vector3 n = away * (1.0f / distance);
            // With radius 5 and m_bias 0.5, a particle at distance 4 must leave at 0.5 or more,
            // while one at 6 may still close in at up to 0.5. Acting before contact this way slows
            // a fast particle before it gets inside.
            RaiseNormalVelocity(p.velocity, Xyz(p.velocity) - velocity, n, (c.radius - distance) * m_bias);
            p.velocity = Xyz(p.velocity);
        });
    }

    // Tests whole edges, so a thin collider passing between two particles is still caught.
    void RespondEdges(const ClothCollider& c) {
        const float reach = c.radius + kDetectionMargin;
        for (int32_t e = 0; e < m_edgeCount; ++e) {
            if (!EdgeValid(e)) continue;
            const ClothEdge& pair = m_h.edges[e];
            ClothParticle& a = m_h.particles[pair.a];
            ClothParticle& b = m_h.particles[pair.b];
            // Both ends must be free, because the change below is given to both in full.
            if (!Free(a) || !Free(b)) continue;
            float s = 0.0f, t = 0.0f;
            // A sphere is passed as a segment of no length, for which SegmentSegment returns s =
            // 0, its centre.
            const Vector3 colliderEnd = c.kind == ClothCollider::kSphere ? c.first : c.second;
            SegmentSegment(c.first, colliderEnd, a.position, b.position, s, t);
            const Vector3 colliderPoint = Xyz(c.first + (colliderEnd - c.first) * s);
            const Vector3 colliderVelocity =
                c.kind == ClothCollider::kSphere
                    ? Xyz(c.firstVelocity)
                    : Xyz(c.firstVelocity + (c.secondVelocity - c.firstVelocity) * s);
            const Vector3 edgePoint = Xyz(a.position + (b.position - a.position) * t);
            const Vector3 away = edgePoint - colliderPoint;
            const float squared = Dot(away, away);
            if (!(squared < reach * reach)) continue;
            const float distance = std::sqrt(squared);
            if (!(distance > 0.0f)) continue;
            const Vector3 n = away * (1.0f / distance);
            const Vector3 edgeVelocity = Xyz(a.velocity * (1.0f - t) + b.velocity * t);
            const float along = Dot(edgeVelocity - colliderVelocity, n);
            const float minimum = (c.radius - distance) * m_bias;
            if (along >= minimum) continue;
            // Both ends get the same change, and the weights 1 - t and t add up to 1, so the
            // contact point's velocity shifts by exactly that change without turning the edge.
            const Vector3 change = n * (minimum - along);
            a.velocity = Xyz(a.velocity + change);
            b.velocity = Xyz(b.velocity + change);
        }
    }

    // There is no detection margin here: a plane acts only once a particle is behind it.
    void RespondPlanes(const ClothCollider& c) {
        ForEachOrderedFreeParticle([&](int32_t, ClothParticle& p) {
            float s = 0.0f;
            const int32_t plane = PenetratedPlane(c, p.position, s);
            if (plane == 0) return;
            const Vector3 n = Xyz(plane == 1 ? c.firstAxis : c.secondAxis);
            const float along = Dot(p.velocity, n);
            // s is negative here, so -s * m_bias points outward: at s = -2 with m_bias 0.5 the
            // speed along n becomes axialSpeed + 1. That component is set outright, while motion
            // along the plane is kept and the particle can slide.
            p.velocity = Xyz(p.velocity + n * (c.axialSpeed - s * m_bias - along));
        });
    }

    // Only over-long edges are corrected, in list order. A later edge may stretch an earlier one
    // again, so more position iterations bring the lengths closer.
    void ShortenEdges() {
        for (int32_t e = 0; e < m_edgeCount; ++e) {
            if (!EdgeValid(e)) continue;
            const ClothEdge& pair = m_h.edges[e];
            ClothParticle& a = m_h.particles[pair.a];
            ClothParticle& b = m_h.particles[pair.b];
            if (!Free(a) && !Free(b)) continue;
            // This limit comes from the edge itself, not from the edge state's maxLength that the
            // velocity pass uses.
            const float maximum = pair.maxLength;
            if (!(maximum > 0.0f)) continue;
            const Vector3 ab = Xyz(b.position - a.position);
            const float d = qel::Vector3Length(ab);
            if (!(d > maximum)) continue;
            const Vector3 direction = ab * (1.0f / d);
            // Negative for a long edge, so the ends move toward each other. With maximum 10,
            // length 12, inverse masses of 1 and effective mass 0.5 it is -1, and each end moves
            // 1. If a is fixed and the effective mass is 1, b moves the whole 2.
            const float correction = (maximum - d) * m_h.edgeStates[e].effectiveMass;
            a.position = Xyz(a.position - direction * (InverseMass(a) * correction));
            b.position = Xyz(b.position + direction * (InverseMass(b) * correction));
        }
    }

    // Moves particles straight out to the surface, with no margin. The method field is not
    // consulted, so even a collider that tests edges in the velocity pass corrects single
    // particles here.
    void ProjectParticles(const ClothCollider& c) {
        ClearTouched();
        if (c.kind == ClothCollider::kPointAxis || c.kind == ClothCollider::kTwoPointAxes) {
            ForEachOrderedFreeParticle([&](int32_t, ClothParticle& p) {
                float s = 0.0f;
                const int32_t plane = PenetratedPlane(c, p.position, s);
                if (plane == 0) return;
                const Vector3 n = Xyz(plane == 1 ? c.firstAxis : c.secondAxis);
                // s is negative, so this moves the particle forward along n by its depth and puts
                // it on the plane.
                p.position = Xyz(p.position - n * s);
            });
            return;
        }
        ForEachOrderedFreeParticle([&](int32_t, ClothParticle& p) {
            Vector3 point, velocity;
            NearestColliderPoint(c, p.position, point, velocity);
            const Vector3 away = Xyz(p.position) - point;
            const float distance = qel::Vector3Length(away);
            if (!(distance > 0.0f) || !(distance < c.radius)) return;
            // Scales the offset to the radius: at distance 4 from a collider of radius 5 it grows
            // by 1.25 and the particle lands on the surface.
            p.position = point + away * (c.radius / distance);
        });
    }

    ClothPieceHeader& m_h;
    uint8_t* m_touched;
    const int32_t m_particleCount;
    const int32_t m_edgeCount;
    const int32_t m_colliderCount;
    float m_bias = 0.0f;
};

}  // namespace

void ClothPiece::Simulate(ClothPieceHeader& header, uint8_t* touched) {
    // Multiplied in 64 bits, since two large 32-bit factors could overflow. With factors 2 and 3
    // and a time of 1.5 there are 6 substeps of 0.25.
    const int64_t n = static_cast<int64_t>(header.substepFactorA) * header.substepFactorB;
    if (n <= 0 || !(header.time > 0.0f)) return;
    const float h = header.time / static_cast<float>(n);
    for (int64_t k = 0; k < n; ++k) Step(header, h, touched);
}

void ClothPiece::Step(ClothPieceHeader& header, float h, uint8_t* touched) {
    // Solver::Step divides by h, so a zero, negative or not-a-number step has to stop here,
    // including for direct callers.
    if (!(h > 0.0f)) return;
    Solver(header, touched).Step(h);
}
