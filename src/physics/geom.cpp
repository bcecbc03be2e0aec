#include "physics/geom.h"

namespace qel {

void Geom::SupportPointWorld(Vector3& out, const Vector3& dir) const {
    Quat inverse;
    QuatConjugate(inverse, orientation);
    Vector3 local;
    QuatRotateVector(inverse, local, dir);
    const Vector3 support = SupportPoint(local);
    Vector3 world;
    QuatRotateVector(orientation, world, support);
    out = position + world;
}

Vector3 GeomBox::SupportPoint(const Vector3& dir) const {
    return Vector3(dir.x < 0.0f ? -halfExtents.x : halfExtents.x, dir.y < 0.0f ? -halfExtents.y : halfExtents.y,
                   dir.z < 0.0f ? -halfExtents.z : halfExtents.z, halfExtents.w);
}

Vector3 GeomSphere::SupportPoint(const Vector3& dir) const {
    Vector3 n = dir;
    Vector3Normalize(n);
    return n * radius;
}

void GeomSphere::SupportPointWorld(Vector3& out, const Vector3& dir) const {
    out = position + SupportPoint(dir);
}

}  // namespace qel
