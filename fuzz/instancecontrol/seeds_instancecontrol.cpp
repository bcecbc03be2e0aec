// Seeds of the control packets: a hand-over of the partner's instance, one of
// this machine's own, an unknown id, and the switch forms.
#include <cstdint>

#include "net/instance_control_packets.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(instancecontrol) {
    const auto take = [](const InstanceTakeControlPacket& p) {
        return fuzzseeds::Bytes(p.Bytes(), p.Bytes() + InstanceTakeControlPacket::kSize);
    };
    const auto sw = [](const InstanceSwitchPacket& p) {
        return fuzzseeds::Bytes(p.Bytes(), p.Bytes() + InstanceSwitchPacket::kSize);
    };
    seeds.Input("take-partners", take(InstanceTakeControlPacket(20, 1, 3, 4)));
    seeds.Input("take-own", take(InstanceTakeControlPacket(1, 0, 0, 0)));
    seeds.Input("take-unknown", take(InstanceTakeControlPacket(99, 0, 0, 0)));
    seeds.Input("switch-followed", sw(InstanceSwitchPacket(21, 20)));
    seeds.Input("switch-own", sw(InstanceSwitchPacket(1, 1)));
}
