#include "net/script_net_natives.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "net/achievements.h"
#include "net/network_manager.h"
#include "net/online_script_types.h"
#include "net/packets.h"
#include "net/screenshots.h"
#include "script/core_base.h"
#include "script/native_classes.h"

namespace qel {

bool SendScriptRandomSeed() {
    NetworkManagerPC* network = GetNetworkManager();
    if (!network || !network->IsHost() || NsCoreBase::SeedSent()) return false;
    RandomGenerator* random = NsCoreBase::GetRandom();
    if (!random) {
        QEL_DPRINTF(g_dcScriptCritical, "_IntroducePlayers - Host unable to send script's random seed\n");
        return false;
    }
    NsCoreBase::SetSeedSent(true);
    network->BroadcastPacket(RandomSeedPacket(random->lastSeed));
    // The partner's generator starts from this seed; this one has drawn
    // numbers since it took it (the front end's scripts), so it starts from
    // it again too, or the two machines would draw different numbers.
    random->Seed(random->lastSeed);
    return true;
}

namespace {

void TakeScreenshot(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { Screenshots::RequestCapture(); }

const NativeRowList& CoreNetNatives() {
    static const NativeRowList rows = {{27, RegisterNativeFunction(TakeScreenshot)}};
    return rows;
}

}  // namespace

}  // namespace qel

void NET_RegisterScriptNatives() {
    qel::AddNativeRows("NsCoreBase", &qel::CoreNetNatives);
    NET_RegisterOnlineScriptTypes();
    RandomSeedPacket::s_receiveHandler = qel::ReceiveScriptRandomSeed;
    ACHIEVEMENT_RegisterScriptClass();
}
