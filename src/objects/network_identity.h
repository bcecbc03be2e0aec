// What the network layer knows an instance by.
#pragma once
#include <cstdint>

#include "instance/instance.h"

struct NetworkIdentity {
    int32_t id;        // 16-bit identifier of the instance's own controller, else its parent's; 0 none
    int32_t subPart;   // index the parent's composite gives the instance; -1 none
    int32_t kind;      // 1 local controller, 2 remote, 0 none
};

// Least form: controllers of the instance or its parent; no composites yet, so
// the sub-part index is -1.
NetworkIdentity INSTANCE_GetNetworkIdentity(const Instance* instance);

