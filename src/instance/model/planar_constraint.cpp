#include "instance/model/planar_constraint.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/messages/instance_message.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"

using qel::Vector3;

namespace {

const char s_marker = 0;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

const void* PlanarConstraint::Marker() { return &s_marker; }

void PlanarConstraint::OnJointDestroyed(void*, Joint*) {}

void PlanarConstraint::Create(PlanarConstraintHolder* holder, const Vector3& point, const Vector3& normal) {
    if (holder == nullptr) return;
    if (holder->geometry != nullptr) {
        INSTANCE_PostMessage(holder->instance, kMessagePlanarConstraint, kPlanarConstraintExists);
        return;
    }
    if (holder->body == nullptr) {
        QEL_DPRINTF(g_dcMultibodySystem, "Planar constraint: the object has no body\n");
        return;
    }
    // The plane's frame: u the world's up within the plane, v across it.
    const Vector3 n = physics_math::Flat(normal);
    const Vector3 up = qel::kWorldUp;
    const Vector3 along = up - n * qel::Vector3Dot(n, up);
    if (!Finite(n) || !Finite(along) || qel::Vector3IsZero(along) || qel::Vector3IsZero(n)) {
        QEL_DPRINTF(g_dcMultibodySystem, "Planar constraint: no plane across normal (%g, %g, %g)\n",
                    static_cast<double>(normal.x), static_cast<double>(normal.y), static_cast<double>(normal.z));
        return;
    }
    const Vector3 u = physics_math::Normalized(along);
    const Vector3 v = physics_math::Cross(u, n);
    MultibodySystemImpl& world = holder->body->world != nullptr ? *holder->body->world : GetMultibodySystem();
    Geometry* geometry = world.CreateGeometry();
    Body* body = geometry != nullptr ? world.CreateBody() : nullptr;
    Joint* joint = body != nullptr ? world.CreateJoint() : nullptr;
    if (joint == nullptr) {
        if (body != nullptr) world.DestroyBody(body);
        if (geometry != nullptr) world.DestroyGeometry(geometry);
        return;
    }
    const Vector3 size(kPlanarConstraintEdge, kPlanarConstraintEdge, kPlanarConstraintDepth, 0.0f);
    geometry->InitBox(size, Vector3());
    geometry->SetFriction(0.0f);
    geometry->SetContactCoefficient(0.0f);
    geometry->SetFlags(0);
    geometry->SetUserData(const_cast<void*>(Marker()));
    MassProperties mass;
    mass.InitBox(kPlanarConstraintMass, size);
    body->SetMassProperties(mass);
    body->SetLinearDamping(0.015f);
    body->SetAngularDamping(0.015f);
    body->SetUserData(holder->instance);
    body->SetName("Planar Constraint Body");
    body->SetSleepParameters(qel::Vector4(0.5f, 0.01f, 30.0f, 0.0f));
    body->AddGeometry(geometry);
    qel::Matrix4 frame;
    qel::Matrix4SetIdentity(frame);
    const Vector3 rows[3] = {v, u, n};
    for (int32_t r = 0; r < 3; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    qel::Quat orientation;
    qel::QuatFromMatrix4(orientation, frame);
    body->SetPosition(point);
    body->SetOrientation(orientation);
    joint->InitPlanar(body, holder->body, point, v, u);
    joint->SetContactsAllowed(false);
    joint->SetUserData(const_cast<void*>(Marker()));
    joint->SetDestroyCallback(&PlanarConstraint::OnJointDestroyed);
    joint->SetSolverIterations(20);
    holder->geometry = geometry;
    holder->constraintBody = body;
    holder->joint = joint;
}
