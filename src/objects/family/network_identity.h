// What the network layer knows an instance by.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"

struct NetworkIdentity {
    int32_t id;        // 16-bit identifier of the instance's own controller, else its parent's; 0 none
    int32_t subPart;   // the instance's section index in its parent composite; -1 none
    int32_t kind;      // ownership: 1 a local controller (its own or its parent's), 2 remote, 0 none
};

// The instance's own controller (local, else remote) with no section index;
// else its parent's, with the instance's section index when the parent is an
// uber composite and the parent's controller has an id.
NetworkIdentity INSTANCE_GetNetworkIdentity(const Instance* instance);
