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

struct World {
    NetworkManagerPC* net = nullptr;
    Instance player, enemy;
    PlayerRemoteController* mirror = nullptr;
    AIRemoteController* enemyMirror = nullptr;
    World() {
        net = CreateNetworkManager();
        net->SetSession(true, false, 1);
        net->KeepSentLog(false);
        player.flags |= kInstanceFlagPlayer;
        mirror = static_cast<PlayerRemoteController*>(
            net->CreateRemoteController(&player, 70, NetworkControllerKind::kPlayer));
        enemyMirror = static_cast<AIRemoteController*>(net->CreateRemoteController(&enemy, 71, NetworkControllerKind::kAI));
    }
    static World& Get() {
        static World world;
        return world;
    }
    void Check() const {
        for (const InstanceRemoteController* c : {static_cast<const InstanceRemoteController*>(mirror),
                                                  static_cast<const InstanceRemoteController*>(enemyMirror)}) {
            if (!Finite(c->anchor, 4) || !Finite(c->target, 4) || !Finite(c->previousTarget, 4)) __builtin_trap();
            if (!Finite(&c->receivedVelocity.x, 3) || !Finite(&c->receivedPosition.x, 3)) __builtin_trap();
            if (!Finite(c->replicatedAim, 2) || !Finite(c->replicatedMove, 2)) __builtin_trap();
        }
        if (!Finite(&mirror->inAirTarget.x, 3) || !std::isfinite(mirror->inAirValue)) __builtin_trap();
        if (!Finite(&player.rotation.x, 3)) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = World::Get();
    NetworkManagerPC* net = world.net;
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
