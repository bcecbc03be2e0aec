// Seeds of the level-start packets: a level start with its options, one whose
// name fills its field, one cut short, the no-buffers and the death-reset
// packets.
#include <cstdint>
#include <string>

#include "net/level_load_packets.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(levelloadpacket) {
    fuzzseeds::Bytes start(LevelLoadPacket::kWireSize);
    LevelLoadPacket("obn_1_aa_beginning", false, true, true, true).Write(start.data());
    seeds.Input("level-start", start);
    const std::string longName(200, 'n');
    fuzzseeds::Bytes full(LevelLoadPacket::kWireSize);
    LevelLoadPacket(longName.c_str(), true, false, false, false).Write(full.data());
    full[LevelLoadPacket::kNameSize] = 'n';   // no terminator left in the field
    seeds.Input("name-fills-its-field", full);
    seeds.Input("cut-short", fuzzseeds::Bytes(start.begin(), start.begin() + 40));
    fuzzseeds::Bytes none(NotSendingBuffersPacket::kWireSize);
    NotSendingBuffersPacket().Write(none.data());
    seeds.Input("no-buffers", none);
    fuzzseeds::Bytes reset(PlayerDeathResetPacket::kWireSize);
    PlayerDeathResetPacket().Write(reset.data());
    seeds.Input("death-reset", reset);

    seeds.Word("level-start-id", std::string(1, static_cast<char>(LevelLoadPacket::kWireId)));
    seeds.Word("no-buffers-id", std::string(1, static_cast<char>(NotSendingBuffersPacket::kWireId)));
    seeds.Word("death-reset-id", std::string(1, static_cast<char>(PlayerDeathResetPacket::kWireId)));
}
