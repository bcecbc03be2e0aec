/*
 * Maps a packet's identifier byte to a row that tells how the kind is sized, delivered and built,
 * and uses the rows to measure and rebuild received bytes. One table, filled on first use, is
 * shared by all the functions here that look a kind up. Received bytes go through PACKET_FromWire
 * to PACKET_WireSize, then PACKET_New, then Deserialize; the size check has to come first because
 * Deserialize is given no length. PACKET_InstallKind replaces only the two builder functions of a
 * row, so packets built before and after the call can be of different classes.
 */
#include "net/packet_catalogue.h"

#include <array>

#include "net/controller_announce_packets.h"
#include "net/grapple_packets.h"
#include "net/input_action_packet.h"
#include "net/instance_control_packets.h"
#include "net/jump_packets.h"
#include "net/level_load_packets.h"
#include "net/level_sync_packets.h"
#include "net/network_id_packets.h"
#include "net/network_save_manager.h"
#include "net/object_attach_packet.h"
#include "net/objective_screen_packet.h"
#include "net/pause_screen_packet.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/session_clock_packets.h"
#include "net/session_packets.h"
#include "net/value_packets.h"

namespace {

// The transition's record until the state control installs its class.
using TransitionKind = TLeastKind<9, Packet, TransitionData>;

// Turns a packet class into its table row. The identifier and size come from the class's own
// constants, while the name and the variable flag must be passed in by the list below.
template <class Kind>
PacketKindInfo Row(const char* name, bool variable) {
    // The whole object counts here, table pointer included: with 8-byte pointers the limit is 640
    // + 8 = 648 bytes. A kind that already holds a 640-byte record has no room left for a further
    // member.
    static_assert(sizeof(Kind) <= kPacketBlockSize, "a kind must fit a pool block");
    PacketKindInfo row;
    row.id = Kind::kWireId;
    row.name = name;
    row.size = Kind::kSize;
    row.variable = variable;
    // IsReliable is virtual, so a temporary object is built just to ask it. The answer is stored
    // once for the kind, so it must depend on the class and not on the contents of one packet.
    row.reliable = Kind().IsReliable();
    // From here on only these two pointers remember the concrete class; everything else handles
    // the kind as a plain Packet.
    row.place = &PACKET_PlaceKind<Kind>;
    row.make = &PACKET_MakeKind<Kind>;
    return row;
}

// The runs are 1-30, 32-59 and 61-114, which makes 30 + 28 + 54 = 112 entries. The flight kind 116
// has a row in the table but is left out here. Too many entries fail to compile, but too few would
// leave zeros at the end, so the list and kPacketKindCount must change together.
constexpr uint8_t kCatalogueIds[kPacketKindCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114};

// Indexed by identifier; an empty row (id 0) is an unknown identifier.
std::array<PacketKindInfo, 256>& Table() {
    // Built on the first call, whichever function makes it, so the table does not depend on the
    // order in which static objects of different files are initialised. It stays writable for
    // PACKET_InstallKind.
    static std::array<PacketKindInfo, 256> table = [] {
        std::array<PacketKindInfo, 256> t{};
        // The order of this list has no effect on lookup, since each row is stored under its own
        // identifier. The flag is true only for the two kinds that end in a chunk; with false,
        // PACKET_WireSize would report just their fixed size and the chunk would be left out of
        // the count.
        const PacketKindInfo rows[] = {
        Row<BasicUnreliablePacket>("BasicUnreliablePacket", false),
        Row<BaseAnchorPosPacket>("BaseAnchorPosPacket", false),
        Row<BaseOffsetPosPacket>("BaseOffsetPosPacket", false),
        Row<BaseAnchorAckPacket>("BaseAnchorAckPacket", false),
        Row<PlayerAnchorPosPacket>("PlayerAnchorPosPacket", false),
        Row<PlayerOffsetPosPacket>("PlayerOffsetPosPacket", false),
        Row<AIAnchorPosPacket>("AIAnchorPosPacket", false),
        Row<AIOffsetPosPacket>("AIOffsetPosPacket", false),
        Row<TransitionKind>("TransitionPacket", false),
        Row<AnimationPacket>("AnimationPacket", false),
        Row<JumpPacketA>("JumpPacketA", false),
        Row<JumpPacketB>("JumpPacketB", false),
        Row<JumpPacketC>("JumpPacketC", false),
        Row<GrappleTargetPacket>("GrappleTargetPacket", false),
        Row<GrappleAttachPacket>("GrappleAttachPacket", false),
        Row<GrappleReleasePacket>("GrappleReleasePacket", false),
        Row<GrappleMessagePacket>("GrappleMessagePacket", false),
        Row<BodyPacket>("BodyPacket", false),
        Row<ApplyExternalForcesPacket>("ApplyExternalForcesPacket", false),
        Row<CreationPacket>("CreationPacket", false),
        Row<InstanceCreationPacket>("InstanceCreationPacket", false),
        Row<InstanceCreationCheckpointPacket>("InstanceCreationCheckpointPacket", false),
        Row<InstanceSpawnPacket>("InstanceSpawnPacket", false),
        Row<InstanceUberSpawnPacket>("InstanceUberSpawnPacket", false),
        Row<ChildCreationPacket>("ChildCreationPacket", false),
        Row<InstanceSwitchPacket>("InstanceSwitchPacket", false),
        Row<InstanceTakeControlPacket>("InstanceTakeControlPacket", false),
        Row<LevelLoadPacket>("LevelLoadPacket", false),
        Row<LevelEndPacket>("LevelEndPacket", false),
        Row<EventPacket>("EventPacket", false),
        Row<ServerTimePacket>("ServerTimePacket", false),
        Row<NetworkIDRequestPacket>("NetworkIDRequestPacket", false),
        Row<NetworkIDAllocationPacket>("NetworkIDAllocationPacket", false),
        Row<StreamLevelSignalPacket>("StreamLevelSignalPacket", false),
        Row<WarpPacket>("WarpPacket", false),
        Row<WarpAckPacket>("WarpAckPacket", false),
        Row<ObjectiveScreenPacket>("ObjectiveScreenPacket", false),
        Row<ObjectivePopupPacket>("ObjectivePopupPacket", false),
        Row<TutorialPopupPacket>("TutorialPopupPacket", false),
        Row<PauseScreenPacket>("PauseScreenPacket", false),
        Row<ModeStartPausePacket>("ModeStartPausePacket", false),
        Row<WaitingUnpausePacket>("WaitingUnpausePacket", false),
        Row<ChangeScreenPacket>("ChangeScreenPacket", false),
        Row<PlayerReadyPacket>("PlayerReadyPacket", false),
        Row<CharacterPacket>("CharacterPacket", false),
        Row<LevelSelectionPacket>("LevelSelectionPacket", false),
        Row<UpdateControllerStatePacket>("UpdateControllerStatePacket", false),
        Row<UpdateCostumeIndexPacket>("UpdateCostumeIndexPacket", false),
        Row<SaveGameLevelInfoPacket>("SaveGameLevelInfoPacket", false),
        Row<LevelLoadSyncPacket>("LevelLoadSyncPacket", false),
        Row<SaveBufferPacket>("SaveBufferPacket", true),
        Row<BufferHeaderPacket>("BufferHeaderPacket", false),
        Row<CurrentBufferPacket>("CurrentBufferPacket", true),
        Row<SaveBufferResponsePacket>("SaveBufferResponsePacket", false),
        Row<InstancesIntroducedPacket>("InstancesIntroducedPacket", false),
        Row<CreateRemoteControllerPacket>("CreateRemoteControllerPacket", false),
        Row<FinishedReceivingSaveBuffersPacket>("FinishedReceivingSaveBuffersPacket", false),
        Row<NotSendingBuffersPacket>("NotSendingBuffersPacket", false),
        Row<LandMinePacket>("LandMinePacket", false),
        Row<AimingPacket>("AimingPacket", false),
        Row<DamageRequestPacket>("DamageRequestPacket", false),
        Row<DamageResponsePacket>("DamageResponsePacket", false),
        Row<DeathPacket>("DeathPacket", false),
        Row<LimboPacket>("LimboPacket", false),
        Row<ObjectiveRequestPacket>("ObjectiveRequestPacket", false),
        Row<SensorRequestPacket>("SensorRequestPacket", false),
        Row<SensorResponsePacket>("SensorResponsePacket", false),
        Row<HealPacket>("HealPacket", false),
        Row<RevivalPacket>("RevivalPacket", false),
        Row<SpearPacket>("SpearPacket", false),
        Row<SpearAttachPacket>("SpearAttachPacket", false),
        Row<SpearExplodePacket>("SpearExplodePacket", false),
        Row<SpearFadePacket>("SpearFadePacket", false),
        Row<InvWeaponChangePacket>("InvWeaponChangePacket", false),
        Row<ObjectEngagePacket>("ObjectEngagePacket", false),
        Row<ObjectAttachPacket>("ObjectAttachPacket", false),
        Row<ObjectDetachPacket>("ObjectDetachPacket", false),
        Row<UberObjectFollowTransitionPacket>("UberObjectFollowTransitionPacket", false),
        Row<UberObjectEnterStatePacket>("UberObjectEnterStatePacket", false),
        Row<ScorePacket>("ScorePacket", false),
        Row<CinematicSkipPacket>("CinematicSkipPacket", false),
        Row<HealthSetPacket>("HealthSetPacket", false),
        Row<RequestSaveDataPacket>("RequestSaveDataPacket", false),
        Row<InvArtifactChangePacket>("InvArtifactChangePacket", false),
        Row<InvRelicChangePacket>("InvRelicChangePacket", false),
        Row<SetCurWeaponFromSlotPacket>("SetCurWeaponFromSlotPacket", false),
        Row<RequestEquipDataPacket>("RequestEquipDataPacket", false),
        Row<AmmoUpdatePacket>("AmmoUpdatePacket", false),
        Row<AddToInventoryPacket>("AddToInventoryPacket", false),
        Row<SensorEnablePacket>("SensorEnablePacket", false),
        Row<SaveGamePacket>("SaveGamePacket", false),
        Row<MovieSkipPacket>("MovieSkipPacket", false),
        Row<RandomSeedPacket>("RandomSeedPacket", false),
        Row<RemoveWaitOnPlayersScreenPacket>("RemoveWaitOnPlayersScreenPacket", false),
        Row<AchievementPacket>("AchievementPacket", false),
        Row<SettingsPacket>("SettingsPacket", false),
        Row<AITargetChangedPacket>("AITargetChangedPacket", false),
        Row<JumpPacketAI>("JumpPacketAI", false),
        Row<InputActionPacket>("InputActionPacket", false),
        Row<JumpPacketMid>("JumpPacketMid", false),
        Row<GamePlayHandshakePacket>("GamePlayHandshakePacket", false),
        Row<AnimatedObjectSyncPacket>("AnimatedObjectSyncPacket", false),
        Row<InstanceRemovePacket>("InstanceRemovePacket", false),
        Row<InstanceCreationNoControllerPacket>("InstanceCreationNoControllerPacket", false),
        Row<KeepAlivePacket>("KeepAlivePacket", false),
        Row<SessionInfoPacket>("SessionInfoPacket", false),
        Row<OverallScoreObjectivePacket>("OverallScoreObjectivePacket", false),
        Row<PlayerDeathResetPacket>("PlayerDeathResetPacket", false),
        Row<PlayerFXPacket>("PlayerFXPacket", false),
        Row<JointAnchorUpdatePacket>("JointAnchorUpdatePacket", false),
        Row<VoiceChatPacket>("VoiceChatPacket", false),
        Row<PingPlayerPacket>("PingPlayerPacket", false),
        Row<JumpPacketFlight>("JumpPacketFlight", false),
        };
        // Two rows with the same identifier would not be reported: the later one would replace the
        // earlier.
        for (const PacketKindInfo& row : rows) t[row.id] = row;
        return t;
    }();
    return table;
}

}  // namespace

// An 8-bit identifier can only reach entries 0 to 255, so the index needs no range check.
// Identifiers 31, 60 and 115 meet an empty row and give null. The pointer refers into the table
// itself, so it stays valid, and a holder sees builders installed later.
const PacketKindInfo* PACKET_Kind(uint8_t id) {
    const PacketKindInfo& row = Table()[id];
    return row.id != 0 ? &row : nullptr;
}

// The list has no end mark; its length is kPacketKindCount.
const uint8_t* PACKET_CatalogueIds() { return kCatalogueIds; }

// `available` may reach past this packet into the ones that follow; only the bytes of the first
// are counted. The result is also the distance to the next packet, which is why 0 has to stop the
// reader.
int32_t PACKET_WireSize(const uint8_t* bytes, size_t available) {
    if (bytes == nullptr || available == 0) return 0;
    const PacketKindInfo* kind = PACKET_Kind(bytes[0]);
    // For a chunk kind this proves that the 10-byte head is present, so the length at bytes 5 to 8
    // can be read below.
    if (kind == nullptr || static_cast<size_t>(kind->size) > available) return 0;
    if (!kind->variable) return kind->size;
    // A chunk kind: its head carries n; 10 + n must lie inside the message and
    // n within the chunk the kind holds.
    const uint32_t n = net_wire::LoadBE32(bytes + 5);
    // The limit of 630 is tested first so that the sum cannot wrap: n = 0xFFFFFFFF would give 10 +
    // n = 9 in 32 bits and pass the second test. With n = 100 the message must still hold 110
    // bytes; with n = 0 the head alone is enough.
    if (n > SaveBufferChunkData::kMaxChunk || SaveBufferChunkData::kHeadSize + n > available) return 0;
    return static_cast<int32_t>(SaveBufferChunkData::kHeadSize + n);
}

// The object is built in memory the caller owns, so the caller must end it with a destructor call
// and not with delete. The block's size and alignment are not checked here.
Packet* PACKET_Construct(uint8_t id, void* block) {
    const PacketKindInfo* kind = PACKET_Kind(id);
    return kind != nullptr && block != nullptr ? kind->place(block) : nullptr;
}

std::unique_ptr<Packet> PACKET_New(uint8_t id) {
    const PacketKindInfo* kind = PACKET_Kind(id);
    return kind != nullptr ? kind->make() : nullptr;
}

// Bytes beyond the first packet are ignored. A null pointer or a size of 0 is already refused by
// PACKET_WireSize, so bytes[0] is only read when it exists.
std::unique_ptr<Packet> PACKET_FromWire(const uint8_t* bytes, size_t size) {
    const int32_t wire = PACKET_WireSize(bytes, size);
    if (wire <= 0) return nullptr;
    std::unique_ptr<Packet> packet = PACKET_New(bytes[0]);
    // The null test covers an installed make function that returns nothing.
    if (packet != nullptr) packet->Deserialize(bytes);
    return packet;
}

// Name, size, variable flag and delivery stay as the catalogue set them. An installed class must
// therefore use the same record size, because received bytes are still measured against the old
// row.
void PACKET_InstallKind(uint8_t id, Packet* (*place)(void*), std::unique_ptr<Packet> (*make)()) {
    PacketKindInfo& row = Table()[id];
    // An identifier such as 31 has an entry whose id is 0, so the call leaves it unchanged. Both
    // builders are required together; otherwise the pool and the heap could produce different
    // classes for one identifier.
    if (row.id != id || place == nullptr || make == nullptr) return;
    row.place = place;
    row.make = make;
}
