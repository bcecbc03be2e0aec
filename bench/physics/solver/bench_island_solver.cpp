// One island solve of a 40-box pile (eight columns of five boxes whose wider top
// boxes touch each other, about 330 rows) by the world's SolveIsland,
// against a reference solve written here that builds the same rows and runs
// the same sweeps in the same row order over the dense matrix J M^-1 J^T,
// assembled every run. The set-up checks that both give the same multipliers
// (within 1e-4); the summary prints how many times faster the world's solve is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/math/matrix.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/bench_ratio.h"

namespace {

using qel::Vector3;

// Builds one pile of 40 boxes and times two solves of it, the world's and a dense Gauss-Seidel
// one. Pile finds the contacts once and keeps a snapshot of bodies and multipliers; both solves
// change these in place, so Restore has to run before each. SolvesAgree compares the two results
// once, and both benchmarks stop with an error if it fails. They share one static pile, so they
// work on the same bodies and contacts in turn.
constexpr int32_t kColumns = 8;
constexpr int32_t kLevels = 5;
constexpr float kEdge = 60.0f;
constexpr float kDt = 1.0f;
// The world's defaults, which the benchmark's world keeps.
constexpr float kErrorReduction = 0.1f;
constexpr float kRelaxation = 1.0f;

// What a solve changes, to start every run from the same state.
struct BodyState {
    // The braced list in SaveOrRestoreBodies fills these by order. The first five share a type, so
    // a swap in one place would still compile and mix up the state.
    Vector3 position, linearVelocity, angularVelocity, stepForce, stepTorque;
    qel::Quat orientation;
    uint32_t flags;
};

struct Pile {
    MultibodySystemImpl* world = nullptr;
    std::vector<Body*> bodies;
    std::vector<Contact*> contacts;
    std::vector<BodyState> bodyState;
    std::vector<float> impulses;   // 8 per contact
    int32_t rows = 0;

    Pile() {
        MultibodyDesc desc;
        desc.maxBodies = 64;
        desc.maxGeometries = 128;
        desc.maxContacts = 128;
        world = MultibodySystem::Create(&desc);
        Geometry* floor = world->CreateGeometry();
        floor->InitPlane(Vector3(0, 0, 1, 0));
        for (int32_t c = 0; c < kColumns; ++c)
            for (int32_t l = 0; l < kLevels; ++l) {
                Body* b = world->CreateBody();
                MassProperties m;
                m.InitSphere(1.0f, kEdge * 0.5f);
                b->SetMassProperties(m);
                // Boxes start sunk into each other by 0.5 so that contacts exist: level 0 is
                // centred at 29.5 with its bottom at -0.5, and level 1 at 89 with its bottom at
                // 59, under the 59.5 top below. Columns are 65 apart, so the 60-wide boxes leave
                // gaps of 5.
                b->SetPosition(Vector3(65.0f * c, 0, kEdge * 0.5f + (kEdge - 0.5f) * l - 0.5f));
                Geometry* g = world->CreateGeometry();
                // The top boxes are wider and overlap their neighbours.
                g->InitBox(Vector3(l == kLevels - 1 ? 66.0f : kEdge, kEdge, kEdge), Vector3());
                b->AddGeometry(g);
                bodies.push_back(b);
            }
        world->GenerateContacts();
        for (int32_t i = 0; i < world->GetContactCount(); ++i) {
            contacts.push_back(world->GetContact(i));
            rows += world->GetContact(i)->rowCount;
        }
        // Two solves give the records the warm starts of a pile at rest.
        for (int32_t i = 0; i < 2; ++i) {
            // The bodies go back after each solve but the contacts keep their new multipliers, so
            // the second solve starts from the first one's result.
            SaveOrRestoreBodies(true);
            WorldSolve();
            SaveOrRestoreBodies(false);
        }
        SaveOrRestoreBodies(true);
        for (const Contact* c : contacts) impulses.insert(impulses.end(), c->impulses, c->impulses + 8);
    }
    ~Pile() {
        world->ResetStepContacts();
        MultibodySystem::Destroy(world);
    }

    void SaveOrRestoreBodies(bool save) {
        if (save) bodyState.clear();
        for (size_t i = 0; i < bodies.size(); ++i) {
            Body* b = bodies[i];
            if (save) {
                bodyState.push_back({b->position, b->linearVelocity, b->angularVelocity, b->stepForce, b->stepTorque,
                                     b->orientation, b->flags});
                continue;
            }
            const BodyState& s = bodyState[i];
            b->position = s.position;
            b->linearVelocity = s.linearVelocity;
            b->angularVelocity = s.angularVelocity;
            b->stepForce = s.stepForce;
            b->stepTorque = s.stepTorque;
            b->orientation = s.orientation;
            b->flags = s.flags;
        }
    }
    // Must come before every solve. Without it a run would start from moved bodies and the last
    // run's multipliers, and would time a different problem.
    void Restore() {
        SaveOrRestoreBodies(false);
        for (size_t i = 0; i < contacts.size(); ++i)
            for (int32_t k = 0; k < 8; ++k) contacts[i]->impulses[k] = impulses[8 * i + k];
    }
    void WorldSolve() {
        world->LoadIsland(bodies.data(), static_cast<int32_t>(bodies.size()), nullptr, 0, contacts.data(),
                          static_cast<int32_t>(contacts.size()));
        world->SolveIsland(static_cast<int32_t>(bodies.size()), 0, static_cast<int32_t>(contacts.size()), kDt);
    }
};

float Dot(const qel::Vector4& a, const qel::Vector4& b) { return a.x * b.x + (a.y * b.y + a.z * b.z); }

Vector3 RowTimes(const Vector3& v, const qel::Matrix4& m) {
    return Vector3(v.x * m.m[0][0] + (v.y * m.m[1][0] + v.z * m.m[2][0]),
                   v.x * m.m[0][1] + (v.y * m.m[1][1] + v.z * m.m[2][1]),
                   v.x * m.m[0][2] + (v.y * m.m[1][2] + v.z * m.m[2][2]), 0.0f);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The reference: the island solve with the constraint matrix held densely.
struct DenseSolver {
    std::vector<ConstraintRow> jacobian, weighted;
    std::vector<float> error, target, low, high, rhs, softness, multiplier, invDiagonal, a;
    std::vector<int32_t> pair;
    std::vector<qel::Matrix4> invInertia;
    std::vector<qel::Vector4> accel;

    // The phases depend on their order: bodies get their islandIndex before rows refer to them,
    // every weighted row exists before the matrix is formed, and all sweeps end before the contact
    // results reach the velocities.
    void Solve(Pile& pile, int32_t iterations) {
        MultibodySystemImpl& world = *pile.world;
        const int32_t bodyCount = static_cast<int32_t>(pile.bodies.size());
        const int32_t rowCount = pile.rows;
        // Set back to default rows each run, so BuildRows does not start from the previous run's
        // values; the other arrays are only resized.
        jacobian.assign(rowCount, ConstraintRow());
        weighted.resize(rowCount);
        for (auto* v : {&error, &target, &low, &high, &rhs, &softness, &multiplier, &invDiagonal}) v->resize(rowCount);
        a.resize(static_cast<size_t>(rowCount) * rowCount);
        pair.resize(2 * rowCount);
        invInertia.resize(bodyCount);
        accel.resize(2 * bodyCount);
        const float inverseStep = 1.0f / kDt;
        SolverStepInfo info;
        info.dt = kDt;
        info.slop = world.GetSolverValueC();
        info.bounceThreshold = world.GetSolverValueA();
        info.invErrorReduction = 1.0f / kErrorReduction;
        const qel::Vector4& g = world.GetGravity();
        const Vector3 gravity(g.x, g.y, g.z, 0.0f);
        for (int32_t i = 0; i < bodyCount; ++i) {
            Body* b = pile.bodies[i];
            b->islandIndex = i;
            qel::Matrix4 r, rt, tmp;
            qel::Matrix4FromQuat(r, b->orientation);
            qel::Matrix4TransposeRotation(rt, r);
            qel::Matrix4Multiply3x3(tmp, r, b->inverseInertia);
            qel::Matrix4Multiply3x3(invInertia[i], tmp, rt);
            b->stepTorque = b->stepTorque + b->userTorque;
            b->stepForce = b->stepForce + (gravity * b->mass + b->userForce);
            // The clamp keeps strong damping from reversing a velocity: a damping of 1.5 with a
            // step of 1 gives a factor of 0, not -0.5.
            b->linearVelocity = b->linearVelocity * Clamp01(1.0f - b->linearDamping * kDt);
            b->angularVelocity = b->angularVelocity * Clamp01(1.0f - b->angularDamping * kDt);
        }
        int32_t row = 0;
        for (const Contact* c : pile.contacts) {
            c->BuildRows(jacobian.data(), error.data(), target.data(), low.data(), high.data(), row, info);
            const bool twoWay = (c->flags & Contact::kTwoWay) != 0 && c->first != nullptr;
            for (int32_t k = 0; k < c->rowCount; ++k, ++row) {
                // -1 marks a row that acts on the second body alone, because there is no first
                // body or the contact isn't two-way. The weighting and matrix steps then leave
                // that half out.
                pair[2 * row] = twoWay ? c->first->islandIndex : -1;
                pair[2 * row + 1] = c->second->islandIndex;
                multiplier[row] = c->impulses[k];
                softness[row] = k < c->PointCount() ? c->contactValue * inverseStep : 0.0f;
            }
        }
        for (int32_t i = 0; i < bodyCount; ++i) {
            const Body* b = pile.bodies[i];
            // The acceleration each body would have without contacts, with its present velocity
            // counted as v / dt. Multiplied by a Jacobian row it gives ja below.
            accel[2 * i] = qel::Vector4(b->stepForce * b->inverseMass + b->linearVelocity * inverseStep);
            accel[2 * i + 1] = qel::Vector4(RowTimes(b->stepTorque, invInertia[i]) + b->angularVelocity * inverseStep);
        }
        for (int32_t r = 0; r < rowCount; ++r) {
            const ConstraintRow& j = jacobian[r];
            ConstraintRow& w = weighted[r];
            const int32_t b1 = pair[2 * r], b2 = pair[2 * r + 1];
            w.linear2 = qel::Vector4(Vector3(j.linear2) * pile.bodies[b2]->inverseMass);
            w.angular2 = qel::Vector4(RowTimes(Vector3(j.angular2), invInertia[b2]));
            float ja = Dot(j.angular2, accel[2 * b2 + 1]) + Dot(j.linear2, accel[2 * b2]);
            if (b1 >= 0) {
                w.linear1 = qel::Vector4(Vector3(j.linear1) * pile.bodies[b1]->inverseMass);
                w.angular1 = qel::Vector4(RowTimes(Vector3(j.angular1), invInertia[b1]));
                ja += Dot(j.angular1, accel[2 * b1 + 1]) + Dot(j.linear1, accel[2 * b1]);
            } else {
                w.linear1 = w.angular1 = qel::Vector4();
            }
            // What the contacts must supply: the target less a tenth of the error, divided by the
            // step, minus what the bodies already do. With target 0, error -0.5 and a step of 1
            // this is 0.05 - ja.
            rhs[r] = inverseStep * (target[r] - error[r] * kErrorReduction) - ja;
        }
        // A = J M^-1 J^T: row r's halves against column c's weighted halves
        // wherever they share a body.
        for (int32_t r = 0; r < rowCount; ++r) {
            const ConstraintRow& j = jacobian[r];
            const int32_t r1 = pair[2 * r], r2 = pair[2 * r + 1];
            float* out = &a[static_cast<size_t>(r) * rowCount];
            for (int32_t c = 0; c < rowCount; ++c) {
                const ConstraintRow& w = weighted[c];
                const int32_t c1 = pair[2 * c], c2 = pair[2 * c + 1];
                float sum = 0.0f;
                // Two rows may share one body or both. Rows with pairs (3, 4) and (3, 4) pass the
                // first and last tests and add both parts; (3, 4) against (4, 9) passes only the
                // second. The r1 >= 0 checks stop two one-body rows from matching on -1.
                if (r2 == c2) sum += Dot(j.angular2, w.angular2) + Dot(j.linear2, w.linear2);
                if (r2 == c1) sum += Dot(j.angular2, w.angular1) + Dot(j.linear2, w.linear1);
                if (r1 >= 0 && r1 == c2) sum += Dot(j.angular1, w.angular2) + Dot(j.linear1, w.linear2);
                if (r1 >= 0 && r1 == c1) sum += Dot(j.angular1, w.angular1) + Dot(j.linear1, w.linear1);
                out[c] = sum;
            }
            const float denominator = out[r] + softness[r];
            // 0 marks a row with no usable diagonal; the sweeps skip it and its multiplier keeps
            // the warm-start value.
            invDiagonal[r] = denominator > 0.0f && std::isfinite(denominator) ? kRelaxation / denominator : 0.0f;
        }
        for (int32_t sweep = 0; sweep < iterations; ++sweep) {
            for (int32_t r = 0; r < rowCount; ++r) {
                if (invDiagonal[r] == 0.0f) continue;
                const float* ar = &a[static_cast<size_t>(r) * rowCount];
                // d is the row's remaining error with the newest multipliers, including those
                // changed earlier in this sweep. With rhs 8, diagonal 4, softness 1, own
                // multiplier 0.5 and other rows adding 2, d is 8 - 0.5 - 2 - 2 = 3.5 and next is
                // 0.5 + 3.5 / 5 = 1.2.
                float d = rhs[r] - multiplier[r] * softness[r];
                for (int32_t c = 0; c < rowCount; ++c) d -= ar[c] * multiplier[c];
                float next = multiplier[r] + d * invDiagonal[r];
                if (high[r] < next) next = high[r];
                // The lower limit is applied last, so it wins if the two limits cross.
                if (low[r] > next) next = low[r];
                multiplier[r] = next;
            }
        }
        row = 0;
        for (Contact* c : pile.contacts)
            for (int32_t k = 0; k < c->rowCount; ++k, ++row) c->impulses[k] = multiplier[row];
        // accel, which held the contact-free accelerations, is passed on for reuse here: the
        // updates below read it as the contacts' share and add the step's force and torque
        // themselves.
        SolverAccumulateForces(bodyCount, weighted.data(), accel.data(), rowCount, pair.data(), multiplier.data());
        for (int32_t i = 0; i < bodyCount; ++i) {
            Body* b = pile.bodies[i];
            b->linearVelocity = b->linearVelocity + Vector3(accel[2 * i]) * kDt;
            b->angularVelocity = b->angularVelocity + Vector3(accel[2 * i + 1]) * kDt;
            b->linearVelocity = b->linearVelocity + b->stepForce * (b->inverseMass * kDt);
            b->angularVelocity = b->angularVelocity + RowTimes(b->stepTorque, invInertia[i]) * kDt;
            b->linearVelocity.w = b->angularVelocity.w = 0.0f;
            b->IntegratePosition(kDt);
        }
    }
};

// Built at first use and then shared. Both benchmarks and the check leave it changed, so each user
// restores it first.
Pile& ThePile() {
    static Pile pile;
    return pile;
}

// Both solves from the same state give the same multipliers.
bool SolvesAgree() {
    // A static local, so the check and its printed line happen once however often the benchmarks
    // are called.
    static const bool agree = [] {
        Pile& pile = ThePile();
        pile.Restore();
        pile.WorldSolve();
        std::vector<float> sparse;
        // Only the rowCount slots in use are taken, contact after contact, which puts entry r
        // beside the dense solver's row r.
        for (const Contact* c : pile.contacts) sparse.insert(sparse.end(), c->impulses, c->impulses + c->rowCount);
        pile.Restore();
        DenseSolver dense;
        dense.Solve(pile, pile.world->GetSolverIterations());
        float worst = 0.0f;
        for (size_t r = 0; r < sparse.size(); ++r) worst = std::fmax(worst, std::fabs(sparse[r] - dense.multiplier[r]));
        std::printf("island: %zu bodies, %zu contacts, %d rows; largest multiplier difference %.2e\n",
                    ThePile().bodies.size(), ThePile().contacts.size(), ThePile().rows, static_cast<double>(worst));
        return worst <= 1e-4f && !sparse.empty();
    }();
    return agree;
}

void BM_SolveIsland_Pile40(benchmark::State& state) {
    if (!SolvesAgree()) {
        state.SkipWithError("the world's solve and the dense reference disagree");
        return;
    }
    Pile& pile = ThePile();
    for (auto _ : state) {
        // Restore is timed in both benchmarks, so it adds about the same cost to each side of the
        // ratio.
        pile.Restore();
        pile.WorldSolve();
        benchmark::DoNotOptimize(pile.contacts[0]->impulses[0]);
    }
    state.counters["rows"] = pile.rows;
}
BENCHMARK(BM_SolveIsland_Pile40);

void BM_DenseGaussSeidel_Pile40(benchmark::State& state) {
    if (!SolvesAgree()) {
        state.SkipWithError("the world's solve and the dense reference disagree");
        return;
    }
    Pile& pile = ThePile();
    // Declared outside the loop so its vectors keep their memory between runs; their contents are
    // still rebuilt each time.
    DenseSolver dense;
    for (auto _ : state) {
        pile.Restore();
        dense.Solve(pile, pile.world->GetSolverIterations());
        benchmark::DoNotOptimize(dense.multiplier.data());
    }
}
BENCHMARK(BM_DenseGaussSeidel_Pile40);

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks are named here as text, so renaming one of the functions means changing its
    // string too.
    return bench_support::RunWithRatios(
        argc, argv,
        {{"BM_SolveIsland_Pile40", "BM_DenseGaussSeidel_Pile40", "SolveIsland speed / dense Gauss-Seidel", "at least 10"}});
}
