// A peer message of position, aim, animation and jump packets reaching a
// machine that mirrors the partner's player (network id 70) and one of its
// enemies (71): every packet is read within its kind's record, what the
// mirrors keep stays a number, and every packet goes back to the pool.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The remote controller of `id` when it carries `flag`; packets may take a
// controller away (a hand-over, a removal), so it is looked up afresh.
InstanceRemoteController* Mirror(NetworkManagerPC* net, uint16_t id, uint32_t flag) {
    InstanceNetworkController* c = net->FindNetworkObject(id);
    if (c == nullptr || (c->flags & flag) == 0) return nullptr;
    return static_cast<InstanceRemoteController*>(c);
}

struct World {
    NetworkManagerPC* net = nullptr;
    Instance player, enemy;
    World() {
        net = CreateNetworkManager();
        net->SetSession(true, false, 1);
        net->KeepSentLog(false);
        player.flags |= kInstanceFlagPlayer;
    }
    static World& Get() {
        static World world;
        return world;
    }
    void Mirrors() {
        if (net->FindController(70) == nullptr) {
            player.netController = player.localController = nullptr;
            net->CreateRemoteController(&player, 70, NetworkControllerKind::kPlayer);
        }
        if (net->FindController(71) == nullptr) {
            enemy.netController = enemy.localController = nullptr;
            net->CreateRemoteController(&enemy, 71, NetworkControllerKind::kAI);
        }
    }
    void Check() const {
        for (const InstanceRemoteController* c :
             {Mirror(net, 70, InstanceNetworkController::kFlagPlayerRemote), Mirror(net, 71, InstanceNetworkController::kFlagEnemyRemote)}) {
            if (c == nullptr) continue;
            if (!Finite(c->anchor, 4) || !Finite(c->target, 4) || !Finite(c->previousTarget, 4)) __builtin_trap();
        }
        if (const auto* mirror = PlayerRemoteController::Cast(Mirror(net, 70, InstanceNetworkController::kFlagPlayerRemote))) {
            if (!Finite(&mirror->receivedVelocity.x, 3) || !Finite(&mirror->receivedPosition.x, 3)) __builtin_trap();
            if (!Finite(mirror->replicatedAim, 2) || !Finite(mirror->replicatedMove, 2)) __builtin_trap();
            if (!Finite(&mirror->inAirTarget.x, 3) || !std::isfinite(mirror->inAirValue)) __builtin_trap();
        }
        if (!Finite(&player.rotation.x, 3)) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = World::Get();
    NetworkManagerPC* net = world.net;
    world.Mirrors();
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    net->ReceivePackets(net->GetRemotePlayer(0), bytes.data(), static_cast<uint32_t>(bytes.size()));
    net->Update();
    world.Check();
    net->Reset();
    if (net->PacketsInUse() != 0 || net->RetryCount() != 0) __builtin_trap();
    net->TakeSentPackets();
    return 0;
}
