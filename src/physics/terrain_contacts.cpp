#include "physics/terrain_contacts.h"

#include <cmath>

void TangentBasis(const qel::Vector3& n, qel::Vector3& u, qel::Vector3& v) {
    if (std::fabs(n.z) > 0.5f) u = qel::Vector3(2.0f * n.z, n.z, -(2.0f * n.x + n.y), 0.0f);
    else if (std::fabs(n.y) > 0.5f) u = qel::Vector3(n.y, -(n.x + 2.0f * n.z), 2.0f * n.y, 0.0f);
    else u = qel::Vector3(-(n.z + 2.0f * n.y), 2.0f * n.x, n.x, 0.0f);
    qel::Vector3Normalize(u);
    u.w = 0.0f;
    qel::Vector3Cross(v, n, u);
}

bool ConvexContact(qel::Vector3&, qel::Vector3&, float&, const qel::Geom&, const qel::Geom&, float, int32_t) {
    return false;
}

int32_t TerrainContactsForGeometry(ContactPoint*, int32_t, MultibodySystemImpl&, const Geometry&) { return 0; }

void GenerateTerrainContacts(MultibodySystemImpl&) {}
