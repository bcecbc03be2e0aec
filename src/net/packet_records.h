// The data records of the packet kinds: each is the kind's wire form, packed
// (every field a byte or a byte array of its stated order), byte 0 its
// identifier. A record that extends a base kind begins with the base's record
// as its first member. BE: big-endian, LE: little-endian; floats travel
// little-endian (net_wire::F32). Sizes include the identifier.
#pragma once
#include <cstdint>

#include "net/packet_base.h"
#include "net/wire_bytes.h"

// ---- positions, bodies and aiming ------------------------------------------------

struct BaseAnchorPosData {
    // The header takes 4 bytes, so the position fills bytes 4 to 15. The record is itself the
    // first member of the player and AI anchor records, so a change here moves their fields too.
    BasicUnreliableData header;
    net_wire::F32x3 position;
};
// Three 16-bit differences replace three floats, which brings the record from 16 bytes down to 10.
// It means nothing without the anchor it is measured from.
struct BaseOffsetPosData {
    BasicUnreliableData header;
    // A difference of 12.9 travels as 12, so the fraction is lost. Each axis must fit a signed
    // 16-bit number, -32,768 to 32,767.
    net_wire::LE16 offset[3];   // signed, the difference to the anchor truncated
};
// Starts with a bare identifier and network id instead of the unreliable header, so it carries no
// sequence number and its position begins at byte 3.
struct BaseAnchorAckData {
    uint8_t id;
    net_wire::LE16 networkId;
    net_wire::F32x3 position;
};
// Time stamp (bit 0 epoch, bits 1-15 milliseconds), movement input x and y
// (fraction bytes), the two blend values (plain fraction bytes), heading byte.
struct PlayerMotionFields {
    // The milliseconds are shifted up by one bit: 1,000 ms in epoch 1 is 1,000 x 2 + 1 = 2,001.
    // Fifteen bits hold 0 to 32,767 ms.
    net_wire::LE16 timeStamp;
    int8_t moveX;
    int8_t moveY;
    int8_t blend1;
    int8_t blend2;
    uint8_t heading;
};
// The 7 motion bytes follow the complete base record, so they start at byte 16 here and at byte 10
// in the offset form. Code that reads them must know which of the two bases it has.
struct PlayerAnchorPosData {
    BaseAnchorPosData base;
    PlayerMotionFields motion;
};
struct PlayerOffsetPosData {
    BaseOffsetPosData base;
    PlayerMotionFields motion;
};
// An AI record adds only the heading to its base, at byte 16 here and at byte 10 in the offset
// form.
struct AIAnchorPosData {
    BaseAnchorPosData base;
    uint8_t heading;
};
struct AIOffsetPosData {
    BaseOffsetPosData base;
    uint8_t heading;
};
struct BodyData {
    BasicUnreliableData header;
    // Needs the controller's anchor to be turned back into a position, as the offset position
    // records do.
    net_wire::LE16 offset[3];        // from the controller's anchor
    // A component of 1.0 travels as 32,767 and -1.0 as -32,767, so one step is about 0.00003.
    net_wire::LE16 orientation[3];   // x, y, z x 32,767
    // Wraps every 65,536 counts: a clock of 70,000 travels as 4,464. Two values can only be
    // compared by their 16-bit difference.
    net_wire::LE16 hostTime;         // low 16 bits of the host clock
    // A speed of 12.34 travels as 1,234. Signed 16 bits end at about 327 here, and at about 32.7
    // for the angular values with their factor of 1,000.
    net_wire::LE16 linear[3];        // x 100
    net_wire::LE16 angular[3];       // x 1,000
    uint8_t section;                 // 255: the controller's own instance
};
// The two aim bytes follow the 4-byte header, which makes this the smallest extension of it here:
// 6 bytes.
struct AimingData {
    BasicUnreliableData header;
    int8_t aimX;
    int8_t aimY;
};
// Has the same size and field layout as the joint record below, but the network id is big-endian
// here and little-endian there. Id 0x0102 is 01 02 in this record and 02 01 in the other, so the
// two cannot share a reader.
struct AnimatedObjectSyncData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t section;
    net_wire::F32x3 position;
};
struct JointAnchorUpdatePacketData {
    uint8_t id;
    net_wire::LE16 networkId;
    uint8_t joint;
    net_wire::F32x3 anchor;
};

// ---- animation, movement targets and the grapple ------------------------------------

struct TransitionData {
    uint8_t id;
    net_wire::BE16 networkId;
    // Fifteen bits allow an index of 0 to 32,767. The network id just before it is big-endian, so
    // the byte order changes inside this record.
    net_wire::LE16 index;   // bits 0-14
    uint8_t agent;          // bit 0: the second agent
};
struct AnimationPacketData {
    uint8_t id;
    net_wire::LE16 networkId;
    // The request type fills bytes 3 and 4 and the animation id bytes 5 and 6. Type 2 with
    // animation 0x0105 is 02 00 05 01, or 0x01050002 when read as one number.
    net_wire::LE32 request;    // {request type, animation id}, two LE halves
    // Processor 5 with flag 0x100 set is 5 + 0x40 = 0x45. Flag 0x100 does not fit a byte, so it
    // moves to bit 6 and must be moved back on reading. Six bits limit the processor to 63.
    uint8_t packed;            // bits 0-5 processor, bit 6 flag 0x100, bit 7 track flag 0x08
    // The value -1 travels as FF FF, so a reader must treat the 16 bits as signed to recognise it.
    net_wire::BE16 objectId;   // signed; -1: none
};
struct JumpDataA {
    uint8_t id;
    net_wire::LE16 networkId;
    uint8_t section;
    net_wire::LE16 index;
    net_wire::F32 first;
    net_wire::F32 second;
    uint8_t mode;
};
struct JumpDataB {
    uint8_t id;
    net_wire::LE16 markupId;
    net_wire::F32 first;
    net_wire::F32 second;
    uint8_t mode;
};
// The network id comes last here, at byte 17, and not right after the identifier. The AI and mid
// records below do the same, so no common offset for the network id can be assumed.
struct JumpDataC {
    uint8_t id;
    net_wire::F32x3 target;
    net_wire::F32 value;
    net_wire::LE16 networkId;
};
struct GrappleTargetData {
    uint8_t id;
    net_wire::LE16 ownerId;
    net_wire::LE16 targetId;
    net_wire::LE16 section;
    net_wire::LE16 marker;
};
// The two points start at bytes 6 and 18. They follow an odd number of single bytes, which is
// harmless only because every field is stored as bytes.
struct GrappleAttachData {
    uint8_t id;
    net_wire::LE16 playerId;
    net_wire::LE16 targetId;
    uint8_t section;
    net_wire::F32x3 pointA;
    net_wire::F32x3 pointB;
};
struct GrappleReleaseData {
    uint8_t id;
    net_wire::LE16 networkId;
    net_wire::LE16 value;
};
struct GrappleMessageData {
    uint8_t id;
    net_wire::LE16 networkId;
    net_wire::LE32 code;
    net_wire::LE16 value;
};
struct JumpDataAI {
    uint8_t id;
    net_wire::F32x3 target;
    net_wire::F32 first;
    net_wire::F32 second;
    net_wire::LE16 networkId;
};
struct JumpDataMid {
    uint8_t id;
    net_wire::F32x3 position;
    net_wire::LE16 networkId;
};
// The partner's flight toward a jump target: the one kind past the catalogue's
// table, in its own big-endian order.
struct JumpDataFlight {
    uint8_t id;
    net_wire::BE16 networkId;
    // Kept as raw bytes because the F32 fields of the other records are little-endian. A float of
    // 1.0 is 3F 80 00 00 here and 00 00 80 3F there.
    uint8_t point[12];   // three big-endian floats
    uint8_t time[4];     // big-endian float, frame units
    net_wire::BE16 startFrame;
};

// ---- creation, control and removal -----------------------------------------------

struct CreationData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 objectId;
};
struct InstanceCreationData {
    CreationData base;
    net_wire::BE32 introUniqueId;
};
// The creation record's object id field holds the intro unique id here.
struct InstanceCreationCheckpointData {
    // In this record the four bytes at offset 3 must not be read as an object id, although the
    // base's field name says so.
    CreationData base;
    net_wire::BE16 recordId;
};
// Extends a record that already extends the creation record: 7 bytes, then 4 for the intro id, so
// the position starts at byte 11.
struct InstanceSpawnData {
    InstanceCreationData base;
    net_wire::F32x3 position;
    net_wire::BE16 spawnerId;
    uint8_t entry;
    net_wire::BE32 parameter;
};
// Builds on the 7-byte creation record directly and carries no intro unique id, unlike the spawn
// record above.
struct InstanceUberSpawnData {
    CreationData base;
    net_wire::BE16 uberId;
    uint8_t section;
    net_wire::BE32 stateIndex;
    net_wire::BE32 entryIndex;
    net_wire::BE32 parameter;
};
struct ChildCreationData {
    CreationData base;
    net_wire::BE16 parentId;
    net_wire::F32x3 position;
    net_wire::BE32 parameter;
};
// The creation record's object id field holds -1.
struct InstanceSwitchData {
    // The filled object id is FF FF FF FF on the wire, and the second network id follows at byte
    // 7.
    CreationData base;
    net_wire::BE16 knownId;
};
struct InstanceTakeControlData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE16 secondId;
    net_wire::BE32 flag;
    net_wire::BE16 index;
};
struct NetworkIDRequestData {
    uint8_t id;
    net_wire::BE16 count;
};
struct NetworkIDAllocationData {
    uint8_t id;
    net_wire::BE16 first;
    net_wire::BE16 last;
};
struct CreateRemoteControllerPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 introUniqueId;
};
struct InstanceRemoveData {
    uint8_t id;
    net_wire::BE16 networkId;
};
struct InstanceCreationNoControllerData {
    // The flag lands at byte 11, right behind the complete instance creation record, whose 11
    // bytes keep their meaning.
    InstanceCreationData base;
    uint8_t flag;
};

// ---- levels, warps and the session -------------------------------------------------

// The records of one unused byte after the identifier.
struct OneByteData {
    uint8_t id;
    uint8_t value;
};
struct LevelLoadData {
    uint8_t id;
    // The full 128 bytes travel whatever the length of the name, so the options always start at
    // byte 129. With the NUL counted, a name has at most 127 characters.
    char name[128];   // NUL-terminated
    uint8_t options[4];
};
struct LevelEndData {
    uint8_t id;
    net_wire::LE64 playTime;
};
struct EventData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 eventId;
};
struct ServerTimeData {
    uint8_t id;
    net_wire::LE64 hostTime;
};
struct StreamLevelSignalPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 signalId;
};
// The three zero bytes put the first vector at byte 8; the other two follow at 20 and 32. They are
// part of the 44-byte wire size and must stay.
struct WarpPacketData {
    uint8_t id;
    net_wire::LE16 networkId;
    uint8_t section;
    uint8_t unitId;
    uint8_t zero[3];
    net_wire::F32x3 from;
    net_wire::F32x3 to;
    net_wire::F32x3 rotation;
};
struct WarpAckPacketData {
    uint8_t id;
    net_wire::LE16 networkId;
};
struct LevelSelectionData {
    uint8_t id;
    net_wire::LE32 level;
    uint8_t selection;
    net_wire::LE32 value;
};
// The 240 bytes of the record are carried as one block between the index and the lobby byte, so
// the latter sits at byte 245.
struct SaveGameLevelInfoData {
    uint8_t id;
    net_wire::LE32 index;
    uint8_t record[240];
    uint8_t publicLobby;
};
struct RandomSeedData {
    uint8_t id;
    net_wire::BE32 seed;
};
struct SettingsData {
    uint8_t id;
    net_wire::BE32 difficulty;
    net_wire::BE32 tutorial;
};
struct GamePlayHandshakePacketData {
    uint8_t id;
    uint8_t kind;
    net_wire::LE32 first;
    net_wire::LE32 second;
    uint8_t flag;
};
struct PingPacket {
    uint8_t id;
    uint8_t filler[32];
};
using LevelLoadSyncData = OneByteData;
using KeepAliveData = OneByteData;
using SessionInfoData = OneByteData;
using PlayerDeathResetData = OneByteData;

// ---- save-buffer transfer ------------------------------------------------------------

// A save-buffer chunk: 10 bytes of head, then n bytes (at most kMaxChunk).
struct SaveBufferChunkData {
    static constexpr uint32_t kHeadSize = 10;
    static constexpr uint32_t kMaxChunk = 630;
    uint8_t id;
    net_wire::BE32 offset;
    // The n that PACKET_WireSize reads at bytes + 5. Moving this field or changing its byte order
    // would break the measuring of chunk packets.
    net_wire::BE32 length;
    uint8_t phase;
    uint8_t chunk[kMaxChunk];
};
using SaveBufferPacketData = SaveBufferChunkData;
using CurrentBufferPacketData = SaveBufferChunkData;
// Unlike the chunk kinds this one has a fixed size: the whole name array travels, and the fields
// after it start at byte 129.
struct BufferHeaderPacketData {
    uint8_t id;
    char name[128];   // at most 127 characters and a NUL
    net_wire::BE32 recordBytes;
    net_wire::F32x3 unitRecord;   // the first three words of the unit record, as stored
    uint8_t noResponse;
};
struct SaveGamePacketData {
    uint8_t id;
    net_wire::BE32 introUniqueId;
    uint8_t saveFlag;
};
using SaveBufferResponsePacketData = OneByteData;
using InstancesIntroducedPacketData = OneByteData;
using FinishedReceivingSaveBuffersPacketData = OneByteData;
using NotSendingBuffersPacketData = OneByteData;
using RequestSaveDataPacketData = OneByteData;

// ---- combat, health and sensors -----------------------------------------------------

// The damage record's first 31 bytes, shared by request, response and death.
struct DamageFields {
    uint8_t id;
    net_wire::BE16 attackerId;
    net_wire::BE16 targetId;
    uint8_t targetPart;     // 255: the whole object
    uint8_t attackerPart;   // 255: the whole object
    net_wire::BE32 amount;
    net_wire::BE32 remaining;   // a hint in a request
    uint8_t damageType;
    uint8_t damageKind;
    net_wire::F32x3 position;
    net_wire::BE16 repeat;
};
struct DamagePacketData {
    DamageFields damage;
    net_wire::LE32 hostTime;
    // A byte of 64 means 64 / 255 x 2 pi, about 1.58 radians. 0 and 255 stand for the same
    // direction, as they are a full turn apart.
    uint8_t direction;   // b / 255 x 2 pi
    uint8_t extra[2];
};
// Lacks the host time of the record above, so the direction is at byte 31 here and at byte 35
// there.
struct DamageResponsePacketData {
    DamageFields damage;
    uint8_t direction;
    uint8_t extra[2];
};
struct LandMineData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t state[3];
};
struct LimboPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t type;
};
struct ObjectiveRequestPacketData {
    uint8_t id;
    net_wire::BE32 player;
    net_wire::BE32 record[4];
};
// The ids travel LE in a request and BE in a response.
struct SensorPacketData {
    uint8_t id;
    // Plain byte pairs, because one fixed-order type would suit only one of the two uses. Id
    // 0x0102 is 02 01 in a request and 01 02 in a response; the host time is little-endian in
    // both.
    uint8_t playerId[2];
    uint8_t sensorId[2];
    uint8_t trigger;
    net_wire::LE64 hostTime;
};
struct HealPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 amount;
};
struct RevivalPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
};
struct HealthSetPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t part;
    net_wire::BE32 health;
};
struct SensorEnablePacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t enable;
};
struct AITargetChangedData {
    uint8_t id;
    net_wire::BE16 enemyId;
    // All 16 bits set means no target, so that value cannot serve as an ordinary target id.
    net_wire::BE16 targetId;   // 0xFFFF: none
};

// ---- spears and inventory ------------------------------------------------------------

struct SpearPacketData {
    uint8_t id;
    // Whole 32-bit words and not floats, so the bit patterns pass through without being
    // interpreted. The four words fill bytes 1 to 16.
    net_wire::LE32 launchVector[4];   // the launch record's first vector, raw
    net_wire::F32x4 position;
    net_wire::F32x4 direction;
    net_wire::BE16 throwerId;
    net_wire::BE16 spearId;
    net_wire::BE32 inventoryList;
    net_wire::BE32 objectId;
    net_wire::BE32 birthParameter;
    net_wire::F32 factor;
    // Twelve bytes that count towards the 81 of the wire size, so they must stay even though they
    // have no field names.
    uint8_t reserved[12];
};
struct SpearAttachPacketData {
    uint8_t id;
    net_wire::BE16 spearId;
    net_wire::BE16 stuckInId;   // 0xFFFF: no controller
    uint8_t reserved[12];
    net_wire::F32x4 position;
};
// Shared by the explode and fade kinds, so only the identifier byte tells the two events apart.
struct SpearIdData {
    uint8_t id;
    net_wire::BE16 spearId;
};
using SpearExplodePacketData = SpearIdData;
using SpearFadePacketData = SpearIdData;
// Weapon, artifact and relic changes share this layout; the identifier alone says which of them is
// meant.
struct InventoryChangeData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 slot;
    net_wire::BE32 item;
    uint8_t flag;
};
using InvWeaponChangePacketData = InventoryChangeData;
using InvArtifactChangePacketData = InventoryChangeData;
using InvRelicChangePacketData = InventoryChangeData;
struct PlayerValueData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 value;
};
using SetCurWeaponFromSlotPacketData = PlayerValueData;
using AmmoUpdatePacketData = PlayerValueData;
using RequestEquipDataPacketData = OneByteData;
struct AddToInventoryPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 kind;
    net_wire::BE32 item;
};

// ---- objects, uber objects, scores, achievements, cinematics and voice --------------

struct ApplyExternalForcesPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t section;
    // 0x13 is an impulse of force type 3, and 0x21 a torque of force type 1. The force type can be
    // at most 15.
    uint8_t type;   // low 4 bits force type; high 4: 1 impulse, 0 force, 2 torque
    net_wire::F32x3 vector;
    // Starts at byte 17 with 2 bytes per axis, while the vector before it keeps full floats. The
    // point must be combined with the section instance to give a place in the world.
    net_wire::LE16 point[3];   // signed, relative to the section instance
};
// Names two objects, each with its own section byte, so the second id starts at byte 6 and the
// position at byte 11.
struct ObjectEngagePacketData {
    uint8_t id;
    net_wire::LE16 playerId;
    net_wire::LE16 objectId;
    uint8_t section;
    net_wire::LE16 secondId;
    uint8_t secondSection;
    net_wire::LE16 point;
    net_wire::F32x3 position;
};
struct ObjectAttachPacketData {
    uint8_t id;
    net_wire::LE16 playerId;
    net_wire::LE16 objectId;
    uint8_t section;
};
struct ObjectDetachPacketData {
    uint8_t id;
    net_wire::LE16 networkId;
    uint8_t section;
};
struct UberObjectFollowTransitionPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t section;
    // Signed bytes, so a transition or state index above 127 cannot be carried.
    int8_t transition;
    int8_t state;
};
struct UberObjectEnterStatePacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    uint8_t section;
    int8_t state;
    uint8_t action;
};
// The position comes before the network id, which therefore sits at byte 17. The order of bytes
// also changes: floats little-endian, integers big-endian.
struct ScorePacketData {
    uint8_t id;
    net_wire::F32x4 position;
    net_wire::BE16 networkId;
    net_wire::BE32 value;
    uint8_t kind;
    net_wire::BE32 multiplier;
    net_wire::F32 progress;   // raw
    uint8_t reserved;
};
struct CinematicSkipPacketData {
    uint8_t id;
    char name[128];
};
struct AchievementPacketData {
    uint8_t id;
    net_wire::BE16 networkId;
    net_wire::BE32 achievement;
};
struct PlayerFXPacketData {
    uint8_t id;
    net_wire::LE16 flags;
    uint8_t key;
    net_wire::LE16 networkId;
};
struct VoiceChatData {
    uint8_t id;
    uint8_t voice[620];
    // Sits behind the whole voice array, at byte 621, however few voice bytes are used. The record
    // is always 625 bytes, and a count above 620 would point past the array.
    net_wire::LE32 count;
};

// ---- screens, pauses and player set-up ----------------------------------------------

struct ObjectiveScreenData {
    uint8_t id;
    uint8_t flag;
    uint8_t zero;
    net_wire::LE64 playTime;
};
struct PopupData {
    uint8_t id;
    uint8_t state;
    uint8_t hostEcho;
};
using ObjectivePopupData = PopupData;
using TutorialPopupData = PopupData;
struct PauseScreenData {
    uint8_t id;
    uint8_t resume;
    uint8_t waiting;
};
using ModeStartPauseData = OneByteData;
using WaitingUnpauseData = OneByteData;
struct ChangeScreenData {
    uint8_t id;
    // The value -1 is FF FF FF FF on the wire, so it has to be read back as a signed number.
    net_wire::LE32 state;   // -1: back
    uint8_t echo;
};
using PlayerReadyData = OneByteData;
struct CharacterData {
    uint8_t id;
    net_wire::BE16 objectId;
    uint8_t own;
};
// Two kinds share this little-endian word, while the similar seed record holds its word
// big-endian.
struct ControllerWordData {
    uint8_t id;
    net_wire::LE32 value;
};
using UpdateControllerStateData = ControllerWordData;
using UpdateCostumeIndexData = ControllerWordData;
using MovieSkipPacketData = OneByteData;
using RemoveWaitOnPlayersScreenPacketData = OneByteData;
struct InputActionPacketData {
    uint8_t id;
    net_wire::LE16 action;
    uint8_t state;
};
using OverallScoreObjectiveData = OneByteData;

// ---- the sizes the peers speak ------------------------------------------------------

static_assert(sizeof(BaseAnchorPosData) == 16 && sizeof(BaseOffsetPosData) == 10 && sizeof(BaseAnchorAckData) == 15);
// These checks also prove that no padding crept in. A plain uint32_t member would raise a struct's
// alignment from 1 to 4 and shift the fields away from what the other side reads. Here 16 + 7 = 23
// and 10 + 7 = 17.
static_assert(sizeof(PlayerAnchorPosData) == 23 && sizeof(PlayerOffsetPosData) == 17);
static_assert(sizeof(AIAnchorPosData) == 17 && sizeof(AIOffsetPosData) == 11);
static_assert(sizeof(BodyData) == 31 && sizeof(AimingData) == 6);
static_assert(sizeof(AnimatedObjectSyncData) == 16 && sizeof(JointAnchorUpdatePacketData) == 16);
static_assert(sizeof(TransitionData) == 6 && sizeof(AnimationPacketData) == 10);
static_assert(sizeof(JumpDataA) == 15 && sizeof(JumpDataB) == 12 && sizeof(JumpDataC) == 19);
static_assert(sizeof(GrappleTargetData) == 9 && sizeof(GrappleAttachData) == 30);
static_assert(sizeof(GrappleReleaseData) == 5 && sizeof(GrappleMessageData) == 9);
static_assert(sizeof(JumpDataAI) == 23 && sizeof(JumpDataMid) == 15 && sizeof(JumpDataFlight) == 21);
static_assert(sizeof(CreationData) == 7 && sizeof(InstanceCreationData) == 11);
// 7 + 2 = 9 for the checkpoint form, and 11 + 12 + 2 + 1 + 4 = 30 for the spawn.
static_assert(sizeof(InstanceCreationCheckpointData) == 9 && sizeof(InstanceSpawnData) == 30);
static_assert(sizeof(InstanceUberSpawnData) == 22 && sizeof(ChildCreationData) == 25);
static_assert(sizeof(InstanceSwitchData) == 9 && sizeof(InstanceTakeControlData) == 11);
static_assert(sizeof(NetworkIDRequestData) == 3 && sizeof(NetworkIDAllocationData) == 5);
static_assert(sizeof(CreateRemoteControllerPacketData) == 7 && sizeof(InstanceRemoveData) == 3);
static_assert(sizeof(InstanceCreationNoControllerData) == 12);
static_assert(sizeof(OneByteData) == 2 && sizeof(LevelLoadData) == 133 && sizeof(LevelEndData) == 9);
static_assert(sizeof(EventData) == 7 && sizeof(ServerTimeData) == 9 && sizeof(StreamLevelSignalPacketData) == 7);
static_assert(sizeof(WarpPacketData) == 44 && sizeof(WarpAckPacketData) == 3 && sizeof(LevelSelectionData) == 10);
static_assert(sizeof(SaveGameLevelInfoData) == 246 && sizeof(RandomSeedData) == 5 && sizeof(SettingsData) == 9);
static_assert(sizeof(GamePlayHandshakePacketData) == 11 && sizeof(PingPacket) == 33);
// 10 + 630 = 640, exactly the record room of a pool block. A larger kMaxChunk would also need a
// larger kPacketBlockSize.
static_assert(sizeof(SaveBufferChunkData) == SaveBufferChunkData::kHeadSize + SaveBufferChunkData::kMaxChunk);
static_assert(sizeof(BufferHeaderPacketData) == 146 && sizeof(SaveGamePacketData) == 6);
// 31 + 4 + 1 + 2 = 38 with the host time, and 31 + 1 + 2 = 34 without it.
static_assert(sizeof(DamageFields) == 31 && sizeof(DamagePacketData) == 38 && sizeof(DamageResponsePacketData) == 34);
static_assert(sizeof(LandMineData) == 6 && sizeof(LimboPacketData) == 4 && sizeof(ObjectiveRequestPacketData) == 21);
static_assert(sizeof(SensorPacketData) == 14 && sizeof(HealPacketData) == 7 && sizeof(RevivalPacketData) == 3);
static_assert(sizeof(HealthSetPacketData) == 8 && sizeof(SensorEnablePacketData) == 4);
static_assert(sizeof(AITargetChangedData) == 5);
static_assert(sizeof(SpearPacketData) == 81 && sizeof(SpearAttachPacketData) == 33 && sizeof(SpearIdData) == 3);
static_assert(sizeof(InventoryChangeData) == 12 && sizeof(PlayerValueData) == 7);
static_assert(sizeof(AddToInventoryPacketData) == 11);
static_assert(sizeof(ApplyExternalForcesPacketData) == 23 && sizeof(ObjectEngagePacketData) == 23);
static_assert(sizeof(ObjectAttachPacketData) == 6 && sizeof(ObjectDetachPacketData) == 4);
static_assert(sizeof(UberObjectFollowTransitionPacketData) == 6 && sizeof(UberObjectEnterStatePacketData) == 6);
static_assert(sizeof(ScorePacketData) == 33 && sizeof(CinematicSkipPacketData) == 129);
static_assert(sizeof(AchievementPacketData) == 7 && sizeof(PlayerFXPacketData) == 6 && sizeof(VoiceChatData) == 625);
static_assert(sizeof(ObjectiveScreenData) == 11 && sizeof(PopupData) == 3 && sizeof(PauseScreenData) == 3);
static_assert(sizeof(ChangeScreenData) == 6 && sizeof(CharacterData) == 4 && sizeof(ControllerWordData) == 5);
// A new record needs its own check here, since the row's size for a kind must match what the other
// side sends.
static_assert(sizeof(InputActionPacketData) == 4);
