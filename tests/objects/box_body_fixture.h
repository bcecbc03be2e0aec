// The vehicle tests' chassis: a 100 kg box body of 20 x 60 x 10 with its one
// box geometry, standing with its centre 12 above the ground.
#pragma once

#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

inline Body* CreateChassisBoxBody(MultibodySystemImpl* world) {
    Body* body = world->CreateBody();
    MassProperties m;
    m.InitBox(100.0f, qel::Vector3(20, 60, 10));
    body->SetMassProperties(m);
    body->SetPosition(qel::Vector3(0, 0, 12));
    Geometry* g = world->CreateGeometry();
    g->InitBox(qel::Vector3(20, 60, 10), qel::Vector3());
    body->AddGeometry(g);
    return body;
}
