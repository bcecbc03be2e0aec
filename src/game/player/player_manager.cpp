/*
 * Builds and tears down the player object, keeps the list of players, and answers questions about
 * them for input, camera and network code. A player is constructed in full, linked from its
 * instance's extra block and only then appended to the list, so code run by the constructor sees
 * just the earlier players. The static manager functions go through one shared pointer and give a
 * neutral answer while it is null. A player's list position, not its input slot, picks its input
 * controller. State properties are read through the state control's two agents, which one lookup
 * can merge into a single answer.
 */
#include "game/player/player_manager.h"
#include "camera/player_camera_reset.h"

#include <cmath>
#include <cstring>
#include <new>

#include "camera/camera_manager.h"
#include "game/player/combat_slots.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "ai/target_slot_manager.h"
#include "game/player/inventory.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_object_check.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "game/player/player_tables.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "instance/record/player_tuning.h"
#include "game/player/player_accessors.h"

namespace {
PlayerManager* s_manager = nullptr;
bool s_newLevel = false;

constexpr float kUnset = -1.0e30f;   // the engine's unset float for vectors not yet taken
constexpr float kDegreesToRadians = 0.0174532924f;

bool ValidRespawn(const PlayerRespawnRecord& record) { return record.unitName[0] != '\0'; }

// The value agent `slot` holds for `id` while it is present and active.
const SCProperty* AgentValue(const PlayerStateControl* control, int32_t slot, int32_t id) {
    const Agent* agent = control->GetAgent(slot);
    return agent != nullptr && agent->IsActive() ? agent->GetPropertyValue(id) : nullptr;
}
// Tells a missing or inactive agent from a live one that merely has no value; AgentValue returns
// null for both, and the merge in GetSCProperty has to know which it is.
bool AgentLive(const PlayerStateControl* control, int32_t slot) {
    const Agent* agent = control->GetAgent(slot);
    return agent != nullptr && agent->IsActive();
}
// Players keep the slot manager their attackers reserve places with.
TargetSlotManager* PlayerTargetSlotsOf(const Instance* instance) {
    // Handed to the target slot manager as its lookup by the player constructor. It starts from
    // the instance alone, so one function serves all players; an instance without a player yields
    // null.
    const Player* player = INSTANCE_GetPlayer(instance);
    return player != nullptr ? player->m_targetSlots : nullptr;
}
}  // namespace

// The whole record is reset first and the owner set after; the other way round, the reset would
// wipe the owner. The vectors get the unset value rather than zero, so a point at the world's
// origin can't be taken for one that was never filled in.
void MarkupAttachRecord::Init(Instance* owner) {
    *this = MarkupAttachRecord{};
    instance = owner;
    const qel::Vector4 unset(kUnset, kUnset, kUnset, kUnset);
    point = direction = normal = unset;
}

PlayerRespawnRecord PLAYER_ChooseRespawnRecord(const PlayerRespawnRecord* stored, uint32_t modeWord,
                                               const char* levelName) {
    if (stored != nullptr) {
        // Any non-zero word becomes index 1. With a word of 4, record 1 is tried first and then 1
        // - 1 = 0; with a word of 0 the order is record 0, then record 1.
        const int32_t first = modeWord != 0 ? 1 : 0;
        if (ValidRespawn(stored[first])) return stored[first];
        if (ValidRespawn(stored[1 - first])) return stored[1 - first];
    }
    PlayerRespawnRecord record;
    // strncpy pads a short name with zeros but here stops one byte before the end. A name that
    // fills the rest therefore relies on the record starting with a zero in its last byte. A null
    // level name leaves the record at its defaults.
    if (levelName != nullptr) std::strncpy(record.unitName, levelName, sizeof(record.unitName) - 1);
    return record;
}

// Every part that can fail to allocate is left null and tested before use, and so is the object
// data. The steps depend on their order: the state control must exist before MoveInput can return
// the filter inside it, and the unit must be looked up before the respawn record and the water
// surface are chosen.
Player::Player(Instance* instance, int32_t arg) {
    // 1-4: the records, the pairing record and the owner.
    m_jumpTarget.Init(instance);
    m_jumpTarget2.Init(instance);
    m_attachRecord.Init(instance);
    m_singlePlayerData.instance = instance;
    m_instance = instance;
    m_creationArg = arg;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    m_score.SetTuning(data != nullptr ? &data->scoreTuning : nullptr);
    if (data != nullptr) {
        for (int32_t i = 0; i < 3; ++i)
            m_singlePlayerData.objectValues[i] = static_cast<float>(data->body.singlePlayerValues[i]);
    }

    // 5: components, in order; one that cannot be allocated stays null.
    deathEffect = new (std::nothrow) PlayerDeathEffect;
    if (deathEffect != nullptr) {
        deathEffect->instance = instance;
        deathEffect->block = data != nullptr ? data->body.deathEffect.Get() : nullptr;
    }
    m_stateControl = new (std::nothrow) PlayerStateControl(instance);
    m_effectChannels = new (std::nothrow) PlayerEffectChannels;
    if (m_effectChannels != nullptr) {
        m_effectChannels->instance = instance;
        m_effectChannels->data = data;
    }
    m_targetSlots = new (std::nothrow) TargetSlotManager();
    if (m_targetSlots != nullptr) m_targetSlots->InitForPlayer(instance, data);
    // The lookup isn't bound to this player: each construction hands over the same function, which
    // finds the player from the instance it is asked about.
    TargetSlotManager_SetLookup(&PlayerTargetSlotsOf);
    m_targeting = new (std::nothrow) PlayerTargeting(this, instance);
    // A new targeting starts from clear global tables.
    TargetRecordTable_Reset();
    // These tables are shared, so adding a second player clears them for the first one too.
    DirectionQuadTable_Reset();
    m_partRanges = new (std::nothrow) PlayerPartRanges;
    m_engagement = new (std::nothrow) PlayerEngagement(instance, data);
    m_inventory = new (std::nothrow) Inventory(instance);
    m_pointLists = new (std::nothrow) PlayerPointLists;
    if (m_pointLists != nullptr) m_pointLists->Init(instance);
    // A heap cell that holds only the instance pointer. Deleting it in the destructor frees the
    // cell and leaves the instance alone.
    m_instanceBox = new (std::nothrow) Instance*(instance);
    m_combatSlots = new (std::nothrow) CombatSlots(instance);
    if (m_combatSlots != nullptr && data != nullptr) m_combatSlots->ApplyTuning(data->combatSlotTuning.Get());
    weaponAim.owner = instance;
    // The move-input controller is the state control's filter, mode word 0.
    if (MoveStickFilter* filter = MoveInput()) {
        filter->modeWord = 0;
        filter->Link();
    }

    // 6: player 0's camera manager is shared when it has one.
    const Player* first = PlayerManager::GetPlayer(0);
    // This player isn't in the list yet when AddPlayer constructs it, so the first one finds
    // nobody and makes its own camera manager. A later one borrows player 0's and keeps the
    // ownership flag at 0, which stops its destructor from deleting a manager it doesn't own.
    if (first != nullptr && first != this && first->m_cameraManager != nullptr) {
        m_cameraManager = first->m_cameraManager;
        m_ownsCameraManager = 0;
    } else {
        m_cameraManager = new (std::nothrow) CameraManager;
        m_ownsCameraManager = m_cameraManager != nullptr ? 1 : 0;
    }

    // 7-8: input and the defaults.
    m_inputSlot = 0;
    lookAt.flags = 0;
    // The index must lie below the record count: with 3 records, index 2 picks the last and index
    // 3 leaves the filter's record as it was. The filter gets a pointer into the object data, not
    // a copy, so that data has to outlive its use.
    if (MoveStickFilter* filter = MoveInput(); filter != nullptr && data != nullptr &&
                                               data->body.moveInputTuningCount != 0 &&
                                               data->body.moveInputTuningIndex < data->body.moveInputTuningCount)
        filter->tuningRecord = &data->body.moveInputTuning.Get()[data->body.moveInputTuningIndex];
    // The capacity is set after the reset because assigning a fresh history replaces that field as
    // well.
    velocityHistory = qel::VectorHistory{};
    velocityHistory.capacity = 15;
    secondHistory = qel::VectorHistory{};
    secondHistory.capacity = 2;
    if (data != nullptr) {
        gravity = data->body.gravity;
        // The limit is kept as a cosine, so a larger angle gives a smaller number: 45 degrees
        // becomes about 0.707 and 60 degrees 0.5. Comparisons against it run the opposite way to
        // comparisons of angles.
        m_slopeCos = std::cos(static_cast<float>(data->body.slopeLimitDegrees) * kDegreesToRadians);
        m_breath = static_cast<float>(data->body.breathMaximum);
    }

    // 9: where the player comes back.
    const StreamUnit* unit = instance != nullptr ? STREAM_GetStreamUnitWithID(instance->birthUnitID) : nullptr;
    // Both records are copied by value, and the results are dereferenced without a test, so the
    // getter must return a record for indices 0 and 1.
    const PlayerRespawnRecord stored[2] = {*PLAYER_GetRespawnRecord(0), *PLAYER_GetRespawnRecord(1)};
    m_respawnRecord = PLAYER_ChooseRespawnRecord(stored, PLAYER_GetRespawnModeWord(),
                                                 unit != nullptr ? unit->name : "");

    // 10: the level's water surface; the ring and the heights start at the instance.
    if (unit != nullptr && unit->level != nullptr) waterSurface = unit->level->reflectionHeight;
    if (instance != nullptr) {
        const qel::Vector4 at(instance->position);
        latestPosition = at;
        // Filling the whole ring with the starting point makes the history look like a player who
        // has been standing here, rather than one who jumped in from the default position.
        for (qel::Vector4& p : positionRing) p = at;
        for (float& h : storedHeights) h = instance->position.z;
    }
}

// Parts go roughly in reverse order of their creation. The filter must be unlinked before the
// state control is deleted, because it is a member of that object and its memory goes with it.
// Parts that were never allocated are null, and deleting null does nothing.
Player::~Player() {
    FreeLimbLocks();
    if (MoveStickFilter* filter = MoveInput()) filter->Unlink();
    delete m_combatSlots;
    delete m_instanceBox;
    delete m_pointLists;
    delete m_inventory;
    delete m_engagement;
    delete m_partRanges;
    delete m_targeting;
    delete m_targetSlots;
    delete m_effectChannels;
    if (m_ownsCameraManager != 0) delete m_cameraManager;
    delete m_stateControl;
    delete deathEffect;
    // The boxes are handed back only when the current markup manager is the one recorded as their
    // owner. If it is gone or has been replaced, the pointers are just dropped, since another
    // manager couldn't take them back.
    if (VQMarkupManager* markup = GetMarkupManager(); markup != nullptr && markup == queryBoxOwner) {
        for (int32_t i = 1; i >= 0; --i)
            if (m_queryBoxes[i] != nullptr) markup->ReleaseItem(m_queryBoxes[i]);
    }
    m_queryBoxes[0] = m_queryBoxes[1] = nullptr;
}

// The filter lives inside the state control, so the returned pointer is valid only as long as that
// object, and is null when it couldn't be allocated.
MoveStickFilter* Player::MoveInput() const { return m_stateControl != nullptr ? &m_stateControl->moveStick : nullptr; }

// Agent 0 or 1 asks that agent alone; agent 2 merges both, with agent 1 laid over agent 0. If both
// are live and agent 1 holds a value of its own, that value wins; if its value is of the inherit
// type or absent, agent 0 answers. An index out of range, another agent number or no live agent
// gives null.
const SCProperty* Player::GetSCProperty(int32_t property, int32_t agent) const {
    const PlayerStateControl* control = m_stateControl;
    if (control == nullptr || property < 0 || property >= kLinkCount) return nullptr;
    if (agent == 0 || agent == 1) return AgentValue(control, agent, property);
    if (agent != 2) return nullptr;
    const bool live0 = AgentLive(control, 0);
    const bool live1 = AgentLive(control, 1);
    if (!live0 && !live1) return nullptr;
    if (!live0) return AgentValue(control, 1, property);
    const Agent* full = control->GetAgent(0);
    // A current state with this flag set takes agent 1 out of the merge entirely. If agent 0 then
    // has no value, the answer is null, even when agent 1 has one.
    if (full->current != nullptr && full->current->forceProperties != 0) return AgentValue(control, 0, property);
    const SCProperty* upper = live1 ? AgentValue(control, 1, property) : nullptr;
    if (upper != nullptr && upper->type != kSCPropertyTypeInherit) return upper;
    return AgentValue(control, 0, property);
}

// The value returned for a missing property is whatever the conversion gives for null, so a caller
// that must tell it from a stored one has to read `found`. The int and float readers below work
// the same way.
bool Player::GetSCPropertyBool(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetBool(p);
}

// Here the return value means "the property exists", not its value as in the overload above; the
// two differ only in argument order and types. When the property is missing, `out` keeps what the
// caller put in it.
bool Player::GetSCPropertyBool(int32_t property, bool* out, int32_t agent) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (p == nullptr) return false;
    if (out != nullptr) *out = SCPROPERTY_GetBool(p);
    return true;
}

int32_t Player::GetSCPropertyInt(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetInt(p);
}

float Player::GetSCPropertyFloat(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetFloat(p);
}

// The controller follows the list position, so when player 0 is removed, the player behind it
// moves from controller 1 to controller 0. A player that isn't listed, such as one still under
// construction, gets null.
InputController* Player::GetInputController() const {
    const int32_t index = PlayerManager::IndexOf(this);
    return index >= 0 && index < PlayerManager::kMaxPlayers ? gInputControllers[index] : nullptr;
}

bool Player::IsInputEnabled() const {
    // Only the sign of the input slot matters here: a negative slot switches input off, while the
    // controller itself is still found by list position.
    return m_inputSlot >= 0 && gInputEnabled && GetInputController() != nullptr &&
           (m_flags & kFlagInputLocked) == 0 && gGT.gameMode != kGameModeNoInput;
}

void Player::ResetCameraBlock() { PlayerCamera_Reset(this); }

// The manager owns the players in its list, so those not removed earlier are deleted with it.
PlayerManager::~PlayerManager() {
    for (Player* player : m_players) delete player;
}

// The hooks are set on every call, even when the manager already exists or couldn't be allocated.
// They hold no manager pointer but go through the static functions, so without a manager they
// report a count of 0, user index -1 and a null instance.
PlayerManager* PlayerManager::Create() {
    if (s_manager == nullptr) s_manager = new (std::nothrow) PlayerManager;
    // The user manager finds the players by the user index (the input slot)
    // each one carries.
    NetPlayerListHooks hooks;
    hooks.count = &PlayerManager::GetPlayerCount;
    hooks.userIndex = [](int32_t index) {
        const Player* player = GetPlayer(index);
        return player != nullptr ? player->m_inputSlot : -1;
    };
    hooks.instance = [](int32_t index) -> Instance* {
        const Player* player = GetPlayer(index);
        return player != nullptr ? player->m_instance : nullptr;
    };
    NET_SetPlayerListHooks(hooks);
    return s_manager;
}

void PlayerManager::Destroy() {
    // Deleting null does nothing, so a repeated call has no effect; clearing the pointer
    // afterwards lets Create build a new manager.
    delete s_manager;
    s_manager = nullptr;
}

PlayerManager* PlayerManager::Get() { return s_manager; }

void PlayerManager::SetNewLevel(bool on) { s_newLevel = on; }
bool PlayerManager::IsNewLevel() { return s_newLevel; }

Player* PlayerManager::AddPlayer(Instance* instance, int32_t arg) {
    Player* player = new (std::nothrow) Player(instance, arg);
    if (player == nullptr) return nullptr;
    if (instance != nullptr) {
        // If no extra block can be made, the player is still listed and returned, but it can't be
        // found through its instance's block.
        if (InstanceExtraBlock* extra = INSTANCE_EnsureExtraBlock(instance)) extra->player = player;
    }
    m_players.Append(player);
    return player;
}

void PlayerManager::RemovePlayer(Instance* instance) {
    for (int32_t i = 0; i < m_players.Count(); ++i) {
        Player* player = m_players[i];
        if (player->m_instance != instance) continue;
        // Out of the list first: the destructor's users may look the list up.
        m_players.Erase(m_players.begin() + i);
        // The link is cleared only if it still points to this player; a link to another player of
        // the same instance stays.
        if (instance != nullptr && instance->extra != nullptr && instance->extra->player == player)
            instance->extra->player = nullptr;
        delete player;
        return;
    }
}

Player* PlayerManager::GetPlayer(int32_t index) {
    if (s_manager == nullptr || index < 0 || index >= s_manager->m_players.Count()) return nullptr;
    return s_manager->m_players[index];
}

int32_t PlayerManager::GetPlayerCount() { return s_manager != nullptr ? s_manager->m_players.Count() : 0; }

int32_t PlayerManager::IndexOf(const Player* player) {
    return s_manager != nullptr ? s_manager->m_players.IndexOf(const_cast<Player*>(player)) : -1;
}

namespace {

// Where the instance's current (or previous) model matrix stands; its
// position without matrices.
qel::Vector3 MatrixPosition(const Instance* instance, bool previous) {
    // The first matrix of the bone array serves as the model matrix, with its translation in the
    // fourth row.
    const qel::Matrix4* m = previous ? instance->prevBoneMatrices : instance->boneMatrices;
    if (m == nullptr) return previous ? instance->prevPosition : instance->position;
    return qel::Vector3(m->m[3][0], m->m[3][1], m->m[3][2]);
}

bool IsZeroMotion(const qel::Vector3& v) {
    constexpr float e = 0.00006103515625f;
    return v.x > -e && v.x < e && v.y > -e && v.y < e && v.z > -e && v.z < e;
}

}  // namespace

// With motions (2,0,0) and (4,0,0) the directions agree with a dot product of 1, so a cosine of
// 0.5 passes and the result is (6,0,0) / 2 = (3,0,0). If the second is (0,4,0), the dot product is
// 0 and the result is zero.
qel::Vector3 PlayerManager::GetCommonMotion(float cosine) {
    qel::Vector3 sum(0.0f, 0.0f, 0.0f), reference(0.0f, 0.0f, 0.0f);
    bool haveReference = false;
    const int32_t count = GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        const Player* p = GetPlayer(i);
        if (p == nullptr || p->m_instance == nullptr) continue;
        const qel::Vector3 now = MatrixPosition(p->m_instance, false), before = MatrixPosition(p->m_instance, true);
        const qel::Vector3 d(now.x - before.x, now.y - before.y, now.z - before.z);
        if (!haveReference) {
            // Standing players are skipped only until the reference is found, so list order
            // matters. If player 0 stands and player 1 moves by (4,0,0), the result is (2,0,0); if
            // player 0 moves and player 1 stands, it is zero.
            if (IsZeroMotion(d)) continue;
            reference = d;
            qel::Vector3Normalize(reference);
            haveReference = true;
        } else {
            if (IsZeroMotion(d)) return qel::Vector3(0.0f, 0.0f, 0.0f);
            qel::Vector3 n = d;
            qel::Vector3Normalize(n);
            // Written as a negated "greater than" so that a dot product that is not a number also
            // ends in zero motion.
            if (!(qel::Vector3Dot(n, reference) > cosine)) return qel::Vector3(0.0f, 0.0f, 0.0f);
        }
        sum = qel::Vector3(sum.x + d.x, sum.y + d.y, sum.z + d.z);
    }
    if (!haveReference || count <= 0) return qel::Vector3(0.0f, 0.0f, 0.0f);
    // The divisor is the full player count, including players skipped for standing still or having
    // no instance.
    const float inv = 1.0f / static_cast<float>(count);
    return qel::Vector3(sum.x * inv, sum.y * inv, sum.z * inv);
}

qel::Vector3 PlayerManager::GetLargestSeparation() {
    qel::Vector3 best(0.0f, 0.0f, 0.0f);
    // Starting below zero lets the first pair count even when both stand on the same spot. Squared
    // lengths are enough to compare, and the strict test keeps the earlier of two equal pairs. The
    // vector runs from the lower list index to the higher.
    float bestLength = -1.0f;
    const int32_t count = GetPlayerCount();
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j) {
            const Player* a = GetPlayer(i);
            const Player* b = GetPlayer(j);
            if (a == nullptr || b == nullptr || a->m_instance == nullptr || b->m_instance == nullptr) continue;
            const qel::Vector3 d(b->m_instance->position.x - a->m_instance->position.x,
                                 b->m_instance->position.y - a->m_instance->position.y,
                                 b->m_instance->position.z - a->m_instance->position.z);
            const float length = qel::Vector3LengthSquared(d);
            if (length > bestLength) {
                bestLength = length;
                best = d;
            }
        }
    return best;
}

qel::Vector3 PlayerManager::GetAveragePlayerPosition() {
    qel::Vector3 sum(0.0f, 0.0f, 0.0f);
    int32_t n = 0;
    for (int32_t i = 0; i < GetPlayerCount(); ++i) {
        const Player* p = GetPlayer(i);
        if (p->m_instance == nullptr) continue;
        sum.x += p->m_instance->position.x;
        sum.y += p->m_instance->position.y;
        sum.z += p->m_instance->position.z;
        ++n;
    }
    if (n == 0) return qel::Vector3(0.0f, 0.0f, 0.0f);
    // Only players with an instance are in the divisor, unlike in GetCommonMotion; one without
    // would otherwise pull the mean towards the origin.
    const float inv = 1.0f / static_cast<float>(n);
    return qel::Vector3(sum.x * inv, sum.y * inv, sum.z * inv);
}

InstanceNetworkController* PlayerManager::FindPlayerController() {
    for (int32_t i = 0; i < GetPlayerCount(); ++i) {
        const Instance* instance = GetPlayer(i)->m_instance;
        InstanceNetworkController* controller = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
        if (controller == nullptr) continue;
        // The first controller found settles the answer: if it is controlled remotely, the search
        // ends with null and later players aren't tried.
        return (controller->flags & InstanceNetworkController::kStateLocallyControlled) != 0 ? controller : nullptr;
    }
    return nullptr;
}

int32_t PlayerManager::GetSessionPlayerCount() {
    // Tested before the network, so the count is 0 without a manager even during a session.
    if (s_manager == nullptr) return 0;
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && (network->IsInLobby() || network->IsInOnlineSession())) return 2;
    return s_manager->m_localPlayerCount;
}

void PlayerManager::SetLocalPlayerCount(int32_t count) {
    // The clamp comes before the narrowing to a byte; otherwise -1 would be stored as 255 and 256
    // as 0.
    m_localPlayerCount = static_cast<uint8_t>(count < 0 ? 0 : (count > kMaxPlayers ? kMaxPlayers : count));
}

int32_t PLAYER_GetResolvedIndex(const Player* player) {
    return ResolvePlayerIndex(player != nullptr ? PlayerManager::IndexOf(player) : -1);
}

// ---- What the camera components read of the player ----
float PLAYER_GetAttachmentParameter(const Player* player, const MarkupItem* item) {
    if (player == nullptr) return -1.0f;
    // A null item stands for the player's current support. The result is -1 when there is no item
    // or it has no shape, 0 when the item has no segments or isn't the support, and the stored
    // position only for the support itself.
    if (item == nullptr) item = player->m_support;
    if (item == nullptr || item->shape == nullptr) return -1.0f;
    if (item->segmentCount <= 0 || player->m_support != item) return 0.0f;
    return player->supportPosition;
}

float PLAYER_GetCameraHeight(const Player* player) {
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    return data != nullptr ? data->body.height : 0.0f;
}

float PLAYER_ArcHeight(float y, float z) {
    if (!std::isfinite(y) || !std::isfinite(z)) return 0.0f;
    // Height under constant acceleration, with y as the time and z as the starting speed: for y =
    // 2 and z = 10 it is 20 plus twice the gravity constant.
    return z * y + 0.5f * kInAirGravity * y * y;
}

bool Player::TestArcHeight(const float arc[3]) const {
    const float x = arc[0], y = arc[1], z = arc[2];
    // A negative vertical speed passes at once, whatever the other two values are.
    if (z < 0.0f) return true;
    // Within a positive reach only the speed's sign counts: x = 10, y = 5 passes with z = 3 and
    // fails with z = 0. With y = 12, or with x at zero or below, the arc test further down
    // decides.
    if (x > 0.0f && y <= x) return z > 0.0f;
    // Past the reach: the arc's height after y frames at vertical speed z,
    // with z on top, against the jump's reach.
    const PlayerObjectData* data = PLAYER_StateData(this);
    return data != nullptr && PLAYER_ArcHeight(y, z) + z > data->jumpReach;
}

bool Player::IsMarkupReachable(qel::Vector3& out, const MarkupItem* item, const qel::Vector3& point) const {
    if (!MarkupItem::IsVerticalWithin(item, PLAYER_GetTuningFloat(kTuningVerticalTolerance))) return false;
    // The reach test from the point is not built yet: nothing is reachable.
    out = point;
    return false;
}
