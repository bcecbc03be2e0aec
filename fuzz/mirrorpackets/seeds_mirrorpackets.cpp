// Seeds of a mirrored character's stream: a player's anchor then offsets with
// advancing time stamps, its aim, an enemy's anchor and offset, an animation
// with and without an object, an in-air target, and one cut short.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/animation_packet.h"
#include "net/jump_packets.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "seeds/seed_registry.h"

namespace {

// Lays the packets end to end in the order given, with nothing between them. The packets are only
// borrowed for the call.
fuzzseeds::Bytes Message(std::initializer_list<const Packet*> packets) {
    fuzzseeds::Bytes bytes;
    for (const Packet* p : packets) {
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(p->GetSize()));
        // The address is taken after the resize, which may move the buffer; the offset `at` stays
        // valid across it.
        p->Serialize(bytes.data() + at);
    }
    return bytes;
}

}  // namespace

// Ids 70 and 71 are the player and the enemy the target mirrors; packets for another id would not
// reach those two mirrors.
VEMRA_FUZZ_SEEDS(mirrorpackets) {
    PlayerAnchorPosPacket anchor;
    anchor.SetHeader(70, 1);
    anchor.Record().base.position.v[0].Set(100.0f);
    // The stamp is stored shifted left by one, leaving the lowest bit clear: 2 becomes 4 here, and
    // the offset's 52 becomes 104, so the offset is the later one.
    anchor.Record().motion.timeStamp.Set(2 << 1);
    anchor.Record().motion.moveX = 127;
    PlayerOffsetPosPacket offset;
    offset.SetHeader(70, 2);
    offset.Record().base.offset[0].Set(40);
    offset.Record().motion.timeStamp.Set(52 << 1);
    offset.Record().motion.heading = 64;
    const AimingPacket aim(70, 100, -127);
    seeds.Input("player", Message({&anchor, &offset, &aim}));
    AIAnchorPosPacket enemyAnchor;
    enemyAnchor.SetHeader(71, 1);
    enemyAnchor.Record().heading = 12;
    AIOffsetPosPacket enemyOffset;
    enemyOffset.SetHeader(71, 2);
    // The field is set as an unsigned 16-bit value, so -30 goes in as 65506.
    enemyOffset.Record().base.offset[2].Set(static_cast<uint16_t>(-30));
    seeds.Input("enemy", Message({&enemyAnchor, &enemyOffset}));
    // Two values share the second argument: 1 in the low half and 3 in the high half make
    // 0x00030001. The final -1 stands for no object.
    const AnimationPacket played(70, 1u | (3u << 16), 0x80, -1);
    const AnimationPacket withObject(71, 0u | (2u << 16), 0x41, 12);
    const JumpPacketC inAir(qel::Vector3(1.0f, 2.0f, 3.0f), 4.0f, 70);
    seeds.Input("actions", Message({&played, &withObject, &inAir}));
    fuzzseeds::Bytes cut = Message({&anchor, &offset});
    // The five bytes come off the offset packet, which is longer than that, so the anchor before
    // it stays whole.
    cut.resize(cut.size() - 5);
    seeds.Input("cut-short", cut);
    for (uint8_t id : {2, 3, 4, 5, 6, 7, 8, 10, 13, 18, 62}) seeds.Word("id-" + std::to_string(id), std::string(1, static_cast<char>(id)));
}
