// Seeds of a peer message: several packets back to back, a save-buffer chunk,
// a level start, a warp with a player event, a level signal and a level
// choice, one cut short and one led by an unknown identifier; the
// identifiers of the catalogue as dictionary words.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "net/combat_packets.h"
#include "net/controller_announce_packets.h"
#include "net/creation_packets.h"
#include "net/gear_packets.h"
#include "net/level_load_packets.h"
#include "net/network_save_manager.h"
#include "net/value_packets.h"
#include "net/packet_catalogue.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/session_packets.h"
#include "seeds/seed_registry.h"

namespace {

// Returns the packets' serialized forms joined in list order, with no separator or count between
// them. The pointers are only read during the call, so the packets need to live no longer than
// that; an empty list gives an empty message.
fuzzseeds::Bytes Message(std::initializer_list<const Packet*> packets) {
    fuzzseeds::Bytes bytes;
    for (const Packet* p : packets) {
        const size_t at = bytes.size();
        // The offset is taken before the buffer grows, and the write address is formed only
        // afterwards, because resize may move the storage. GetSize must cover all that Serialize
        // writes, or the write runs past the end.
        bytes.resize(at + static_cast<size_t>(p->GetSize()));
        p->Serialize(bytes.data() + at);
    }
    return bytes;
}

}  // namespace

VEMRA_FUZZ_SEEDS(netreceive) {
    const SessionInfoPacket info(false);
    const SettingsPacket settings(2, 1);
    const LevelLoadSyncPacket ready(1);
    const LevelLoadPacket level("obn_1_aa_beginning", false, true, true, false);
    // The initialiser sets three bytes; the other 61 are zero.
    const uint8_t chunk[64] = {1, 2, 3};
    const CurrentBufferPacket current(100, chunk, sizeof chunk, CurrentBufferPacket::kPhaseStickyDone);
    const float unit[3] = {1.0f, 2.0f, 3.0f};
    const BufferHeaderPacket header("obn_1_aa_beginning", 64, unit, false);
    const SaveGamePacket save(40, 1);
    seeds.Input("session-start", Message({&info, &settings, &ready}));
    seeds.Input("level", Message({&level}));
    seeds.Input("buffers", Message({&header, &current, &save}));
    // The payload is filled before the packet is built from it; fields not set here keep the
    // values the payload type starts with.
    WarpPacketPayload to;
    to.networkId = 40;
    to.unitId = 7;
    const WarpPacket warp(to);
    const EventPacket event(40, 12);
    const StreamLevelSignalPacket signal(40, 3);
    const LevelSelectionPacket choice(2, 1, 5);
    seeds.Input("warp-event-signal-choice", Message({&warp, &event, &signal, &choice}));
    // Creation, removal and combat kinds for instances nobody here has: each
    // waits or is dropped.
    const CreationPacket character(41, 3);
    const InstanceCreationPacket intro(42, 3, 55);
    const CreateRemoteControllerPacket remote(43, 56);
    const InstanceRemovePacket removal(44);
    // One payload serves both the damage response and the death, so the two packets are built from
    // the same values.
    DamageResponsePayload hit;
    hit.ownerId = 45;
    hit.ownerSubPart = 3;
    hit.impactAngle = 128;
    const DamageResponsePacket response(hit);
    const DeathPacket death(hit);
    const HealthSetPacket health(45, 255, 10);
    const HealPacket heal(45, 5);
    const AITargetChangedPacket target(46, AITargetChangedPacket::kNoTarget);
    const LandMinePacket mine(47, 1, 2, 3);
    // The first arguments run from 41 to 44, so the removal names none of the instances that the
    // packets before it announce.
    seeds.Input("creation-removal", Message({&character, &intro, &remote, &removal}));
    seeds.Input("combat", Message({&response, &death, &health, &heal, &target, &mine}));
    // Gear, spears and shared objects for players and ids nobody here has.
    const SpearPacket spear(48, 49, 7, 0, qel::Vector4(), qel::Vector4(1, 2, 3, 0), qel::Vector4(0, -40, 0, 0), 1.0f);
    const SpearAttachPacket stuck(48, 0xFFFF, qel::Vector4(1, 2, 3, 0));
    const SpearExplodePacket explode(48);
    const InvWeaponChangePacket put(49, 1, 7, true);
    const InvArtifactChangePacket artifact(49, 2, 1);
    const AddToInventoryPacket owned(49, 1, 64);
    // A negative argument puts a signed value into the message as well.
    const AmmoUpdatePacket pool(49, -5);
    const RequestEquipDataPacket request;
    seeds.Input("gear", Message({&spear, &stuck, &explode, &put, &artifact, &owned, &pool, &request}));
    const ObjectEngagePacket engage(49, 50, 255, 0, 255, 3, qel::Vector3(1, 2, 3));
    const CinematicSkipPacket skip("cine_a");
    const AchievementPacket achievement(49, 6);
    const PlayerFXPacket effect(49, 4, 3);
    seeds.Input("objects", Message({&engage, &skip, &achievement, &effect}));
    fuzzseeds::Bytes cut = Message({&ready, &level});
    // The cut takes 20 bytes off the end, so the level packet stands last to lose its tail. The
    // joined message must hold at least 20 bytes, since a smaller size would wrap round in the
    // subtraction.
    cut.resize(cut.size() - 20);
    seeds.Input("cut-short", cut);
    fuzzseeds::Bytes unknown = Message({&ready});
    // The extra byte goes in front, so the intact packet now starts at offset 1.
    unknown.insert(unknown.begin(), 31);
    seeds.Input("unknown-first", unknown);
    for (int32_t i = 0; i < kPacketKindCount; ++i) {
        const uint8_t id = PACKET_CatalogueIds()[i];
        // The label spells the identifier in decimal while the word is its single raw byte: 65
        // would give "id-65" and the byte 0x41. The count-and-character constructor keeps an
        // identifier of 0 as a one-byte word.
        seeds.Word("id-" + std::to_string(id), std::string(1, static_cast<char>(id)));
    }
}
