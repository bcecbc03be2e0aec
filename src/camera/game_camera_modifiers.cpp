// The game camera's rebuild: the settings' mode entry for the situation and
// the command lists the level places around the player (the unit's request,
// the triggers in force, the camera markup's context requests, the explicit
// request), read by the mode table or the modifier table; the situation and
// context changes that run it; and the attach blend after an attach to a
// markup item the camera frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_manager.h"
#include "camera/camera_object_lists.h"
#include "camera/game_camera.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_process.h"

using qel::Vector4;

namespace {

constexpr int32_t kSituationBelowSurface = 19;
constexpr int32_t kFamilyCarryable = 50;

// A payload is raw 32-bit words, so the bits are copied, not converted: the word 0x3F800000 reads
// as 1.0. A cast would turn it into a huge number instead.
float Float(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}
// Keeps the bit pattern, so 0xFFFFFFFF reads as -1, which the focus commands below take as no
// point.
int32_t Int(uint32_t word) { return static_cast<int32_t>(word); }
// Only the low eight bits count: 0x100 reads as false, 0x101 as true. The upper bytes of a flag
// word may hold anything.
bool Byte(uint32_t word) { return (word & 0xFFu) != 0; }
// Reads exactly three words and sets the fourth component to 0. Where a command has a fourth word
// it is something else, such as the blend time of modifier types 33 and 34.
Vector4 VectorOf(const uint32_t* words) { return Vector4(Float(words[0]), Float(words[1]), Float(words[2]), 0.0f); }

// The inline records some commands carry in their payload.
template <class T>
T Inline(const CameraRequestEntry& command) {
    // A record larger than the payload stops the build here, since the copy below would otherwise
    // read past the end of the command.
    static_assert(sizeof(T) <= sizeof(command.payload));
    T record;
    std::memcpy(&record, command.payload, sizeof record);
    return record;
}

// A count of 0 gives false without reading the keys, so an entry without keys matches no
// situation.
bool KeysHold(const int32_t* keys, uint32_t count, int32_t code) {
    for (uint32_t i = 0; i < count; ++i)
        if (keys[i] == code) return true;
    return false;
}

const PlayerObjectData* ObjectData(const Instance* target) { return PLAYER_GetObjectData(target); }

}  // namespace

// ---- The situation and the context requests ----

void GameCamera::SetSituation(int32_t code) {
    // A repeated code costs nothing: no lookup, no rebuild and no new attach blend.
    if (code == m_situation) return;
    // Compares two truths, so the time restarts on crossing into or out of situation 19 and at no
    // other change: 3 to 19 and 19 to 3 reset it, 3 to 4 does not.
    if ((code == kSituationBelowSurface) != (m_situation == kSituationBelowSurface)) m_surfaceTime = 0.0f;
    // Must be stored before the lookups, because the context classes and the mode entries are
    // matched against m_situation.
    m_situation = code;
    m_unitModifier = LookUpUnitModifier();
    LookUpContextModifiers(Settings(), m_contextModifiers);
    // The rebuild comes before the blend, which asks whether a path is running and reframes the
    // pivot and look points, all of which the rebuild may have just changed.
    ApplyModifiers(m_target.Get());
    MaybeStartAttachBlend();
}

// Looks the two context requests up into a scratch pair and rebuilds only if an address differs
// from the one in force. The unit's request is not looked up again here; SetSituation does that.
void GameCamera::RefreshContextModifiers() {
    const CameraRequest* found[2] = {nullptr, nullptr};
    LookUpContextModifiers(Settings(), found);
    if (found[0] != m_contextModifiers[0] || found[1] != m_contextModifiers[1]) {
        m_contextModifiers[0] = found[0];
        m_contextModifiers[1] = found[1];
        ApplyModifiers(m_target.Get());
    }
    MaybeStartAttachBlend();
}

// Rebuilds only if there was something to clear, so it can be called repeatedly at no cost. Unlike
// the refresh it starts no attach blend.
void GameCamera::ClearContextModifiers() {
    if (m_contextModifiers[0] == nullptr && m_contextModifiers[1] == nullptr) return;
    m_contextModifiers[0] = m_contextModifiers[1] = nullptr;
    ApplyModifiers(m_target.Get());
}

// Goes from the target to its stream unit and on to that unit's level record. A request without
// entries is returned as null, the same as having none.
const CameraRequest* GameCamera::LookUpUnitModifier() const {
    const Instance* target = m_target.Get();
    const StreamUnit* unit = target != nullptr ? STREAM_GetStreamUnitWithID(target->streamUnitID) : nullptr;
    if (unit == nullptr) return nullptr;
    const CameraRequest* request = LevelRecord_CameraRequest(unit->level, unit->levelSize);
    return request != nullptr && request->entryCount != 0 ? request : nullptr;
}

bool GameCamera::ContextClassListed(const GameCameraSettings* settings, int32_t number) const {
    if (settings == nullptr) return false;
    // The check found every class and its keys inside the record.
    const GameCameraContextClass* classes = settings->contextClasses.Get();
    // The search goes on past a class with the right number whose keys lack the situation, so one
    // number may appear several times with different keys.
    for (uint32_t i = 0; i < settings->contextClassCount; ++i)
        if (classes[i].classNumber == number && KeysHold(classes[i].keys.Get(), classes[i].keyCount, m_situation))
            return true;
    return false;
}

void GameCamera::LookUpContextModifiers(const GameCameraSettings* settings, const CameraRequest* out[2]) const {
    // Both slots are cleared first, so each early return below leaves the caller with no requests
    // rather than old ones. Slot 0 is context 1 and slot 1 is context 2.
    out[0] = out[1] = nullptr;
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    const MarkupItem* markup = manager != nullptr ? manager->GetCameraMarkup() : nullptr;
    if (markup == nullptr) return;
    const MarkupRecord* shape = MarkupItem::GetShapeRecord(markup);
    // True only with a shape record present, which is why the tests on listed below read the shape
    // without checking it again.
    const bool listed = shape != nullptr && ContextClassListed(settings, shape->cameraClass);
    // Context 1: the markup's own request when its class counts now, else
    // what its instance carries (a carried object's holder's held item first).
    const auto* embedded = shape != nullptr ? reinterpret_cast<const CameraRequest*>(shape->cameraRequest) : nullptr;
    // An embedded request that is not loaded or has no entries falls through to the owner's
    // request, just as an unlisted class does.
    if (listed && CAMERA_RequestLoaded(embedded) && embedded->entryCount != 0) {
        out[0] = embedded;
    } else if (const Instance* owner = markup->owner) {
        if (INSTANCE_GetFamilyId(owner) == kFamilyCarryable)
            if (const Player* holder = INSTANCE_GetPlayer(owner))
                if (const Instance* held = holder->held.Get()) out[0] = CAMERA_InstanceRequest(held);
        // Reached with nothing found when the owner is of another family, has no holder, or the
        // held item carries no request.
        if (out[0] == nullptr) out[0] = CAMERA_InstanceRequest(owner);
    }
    // Context 2: the request of the instance the markup names.
    if (listed && (shape->cameraFlags & kMarkupCameraInstance) != 0 && shape->cameraInstance != 0)
        if (const Instance* named = INSTANCE_FindByIntroUniqueID(shape->cameraInstance))
            out[1] = CAMERA_InstanceRequest(named);
}

// ---- The rebuild ----

const GameCameraModeEntry* GameCamera::ModeEntryFor(const GameCameraSettings* settings) const {
    // The check found every entry with its keys and commands inside the record.
    const GameCameraModeEntry* entries = settings->modeEntries.Get();
    // The first match wins. An entry without commands is passed over even if its keys fit, so a
    // later entry with the same key can still be chosen.
    for (uint32_t i = 0; i < settings->modeEntryCount; ++i)
        if (entries[i].commandCount != 0 && KeysHold(entries[i].keys.Get(), entries[i].keyCount, m_situation))
            return &entries[i];
    return nullptr;
}

// Rebuilds the camera's settings from nothing each time. Commands run from the most general source
// to the most specific, a later one overwriting an earlier one, and each marks what it set in
// m_applied.kept; the defaults then fill only what is unmarked. The parameter is unused: the
// target comes from m_target.
void GameCamera::ApplyModifiers(Instance*) {
    Player* player = TargetPlayer();
    if (player == nullptr) return;
    GameCameraSettingsLists lists;
    const GameCameraSettings* settings = Settings(&lists);
    ResetVolatile(settings);
    // Marks and chosen paths of the previous rebuild must not survive, or a command that no longer
    // applies would go on holding back its default.
    m_applied = AppliedModifiers{};
    const CameraManager* manager = player->m_cameraManager;
    // Leaving here skips the defaults and the paths too, so a running path is left as it is.
    if (settings == nullptr || manager == nullptr) return;

    if (const GameCameraModeEntry* entry = ModeEntryFor(settings)) {
        CameraRequestCommands commands;
        commands.entries = entry->commands.Get();
        commands.count = entry->commandCount;
        commands.span = SettingsSpan(settings);
        ApplyCommands(commands, CommandTable::kMode, nullptr);
    }
    ApplyRequest(m_unitModifier, nullptr);
    // Triggers are copies the manager keeps; their entries lie in level data.
    const int32_t triggers = manager->GetActiveTriggerCount();
    // Triggers marked late run after the context requests, the others before. If an early trigger
    // sets the base distance to 5, context 1 to 3 and a late trigger to 4, the result is 4;
    // without the late one it is 3.
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // Context 2 goes first so that context 1 wins where both set the same value.
            ApplyRequest(m_contextModifiers[1], nullptr);
            ApplyRequest(m_contextModifiers[0], nullptr);
        }
        for (int32_t i = 0; i < triggers; ++i) {
            const ActiveTrigger* trigger = manager->GetActiveTrigger(i);
            if (trigger == nullptr || (trigger->request.late != 0) != (pass == 1)) continue;
            // Triggers alone pass an instance. The other sources pass null, and for them the
            // command that activates a placed focus point does nothing.
            ApplyCommands(CAMERA_RequestCommands(trigger->request), CommandTable::kModifier, trigger->instance.Get());
        }
    }
    // Last of the command sources, so it has the final word over all the others.
    ApplyRequest(manager->GetExplicitRequest(), nullptr);
    // Paths wait until every command has run, so only the last one chosen is started.
    ApplyPaths();
    ApplyDefaults(settings, lists);
    // Done after the defaults, when the points and distances have their final values.
    if (m_applied.kept[kKeptSnap] != 0) SnapToPivot();
}

void GameCamera::ApplyRequest(const CameraRequest* request, Instance* instance) {
    // A request held by address may belong to a unit that has gone since.
    if (!CAMERA_RequestLoaded(request)) return;
    ApplyCommands(CAMERA_RequestCommands(*request), CommandTable::kModifier, instance);
}

void GameCamera::ApplyCommands(const CameraRequestCommands& commands, CommandTable table, Instance* instance) {
    for (uint32_t i = 0; i < commands.count; ++i) ApplyCommand(commands.entries[i], commands.span, table, instance);
}

const TrackedPointDefinitionRecord* GameCamera::CommandDefinition(const CameraRequestEntry& command,
                                                                  const CameraDataSpan& span) const {
    // A list and definitions outside the command's data select nothing.
    const auto list = qel::Ref32<const TrackedPointDefinitionList>::FromOffset(command.payload[0]);
    // The list's header has to lie inside the data before its count and definitions can be read on
    // the next lines.
    if (list.IsNull() || !span.Holds(list.Offset(), 1, sizeof(TrackedPointDefinitionList), 4)) return nullptr;
    const bool inside =
        span.Holds(list->definitions.Offset(), list->count, sizeof(TrackedPointDefinitionRecord), 4);
    return CAMERA_TrackedPointDefinition(list, Int(command.payload[1]), inside);
}

// Types 1 to 18 mean the same in both tables. Above 18 the table decides: 22 turns the automatic
// distance on in the mode table but chooses a position path in the modifier table.
void GameCamera::ApplyCommand(const CameraRequestEntry& command, const CameraDataSpan& span, CommandTable table,
                              Instance* instance) {
    const bool mode = table == CommandTable::kMode;
    Player* player = TargetPlayer();
    const PlayerObjectData* data = ObjectData(m_target.Get());
    const uint32_t* w = command.payload;
    uint8_t* kept = m_applied.kept;
    auto keep = [kept](Kept k) { kept[k] = 1; };
    switch (command.type) {
        case 1:
        case 2: {
            // The order of the axes changes between commands: here the lower type is pitch, while
            // for types 5 to 10 the odd type is yaw.
            const bool pitch = command.type == 1;
            const CameraForceSetRecord* set =
                data != nullptr ? CAMERA_ObjectListRecord(pitch ? data->cameraPitchForceSets : data->cameraYawForceSets,
                                                          Int(w[0]))
                                : nullptr;
            // A record that is not found leaves before keep, so the default for that part is still
            // loaded.
            if (set == nullptr) break;
            (pitch ? m_pitchController : m_yawController).Load(set, CAMERA_ObjectForceSpan(*set));
            keep(pitch ? kKeptPitchController : kKeptYawController);
            break;
        }
        case 3:
            m_baseDistance = Float(w[0]);
            m_maxSpread = Float(w[1]);
            m_spreadStart = Float(w[2]);
            m_spreadFactor = Float(w[3]);
            keep(kKeptDistance);
            break;
        case 4:
            SetSideOffset(Float(w[0]), Float(w[1]), Float(w[2]));
            keep(kKeptSide);
            break;
        case 5:
        case 6: {
            const bool yaw = command.type == 5;
            const CameraAngleRecord* record = TargetAngleRecord(yaw, Int(w[0]));
            if (record == nullptr) break;
            (yaw ? m_yawTarget : m_pitchTarget).Start(record);
            keep(yaw ? kKeptYawTarget : kKeptPitchTarget);
            break;
        }
        case 7:
        case 8: {
            const bool yaw = command.type == 7;
            // The record lies in the command itself, so these work even for a target without
            // object data, where types 5 and 6 find nothing.
            const CameraAngleRecord record = Inline<CameraAngleRecord>(command);
            (yaw ? m_yawTarget : m_pitchTarget).Start(&record);
            keep(yaw ? kKeptYawTarget : kKeptPitchTarget);
            break;
        }
        case 9:
        case 10: {
            const CameraAngleLimitRecord record = Inline<CameraAngleLimitRecord>(command);
            (command.type == 9 ? m_yawLimit : m_pitchLimit).Set(&record);
            keep(command.type == 9 ? kKeptYawLimit : kKeptPitchLimit);
            break;
        }
        case 11: m_focusWeight = Float(w[0]); break;
        case 12:
        case 13: {
            const bool pivot = command.type == 12;
            const TrackedPointDefinitionRecord* definition = CommandDefinition(command, span);
            if (definition == nullptr) break;
            (pivot ? m_pivotPoint : m_lookPoint).Load(player, definition, span);
            // A request's definition is not kept: the defaults load over it.
            if (mode) keep(pivot ? kKeptPivot : kKeptLook);
            break;
        }
        // Only noted here; the snap itself waits for the end of the rebuild.
        case 14: keep(kKeptSnap); break;
        case 15: {
            const float distance = Float(w[0]);
            const float time = Float(w[1]);
            m_baseDistance = distance;
            // A time of 0 or less (or none at all) gives no rate: the base
            // distance is taken at the rate in force.
            if (Byte(w[2]) && time > 0.0f) {
                // The rate covers the gap from the present orbit distance in the given time: from
                // 8 to 5 in 1.5 gives a rate of 2. The absolute value makes it positive in both
                // directions.
                m_distanceRate = std::fabs(m_orbitDistance - distance) / time;
                m_distanceRateSet = 1;
            }
            keep(kKeptDistance);
            break;
        }
        // This and the next two have no mark in kept, like the focus weight: ApplyDefaults does
        // not touch these values.
        case 16: m_inputScale = 0.0f; break;
        case 17: m_collisionOverride = Int(w[0]); break;
        case 18: m_idleDelayOverride = Float(w[0]); break;
        default: break;
    }
    if (command.type <= 18) return;
    if (mode) {
        switch (command.type) {
            case 20:
                // AddAntic copies the record and overwrites one with the same id, so running the
                // same entry again adds no duplicate.
                if (data != nullptr)
                    if (const CameraAnticRecord* antic = CAMERA_ObjectListRecord(data->cameraAntics, Int(w[0])))
                        AddAntic(*antic);
                break;
            case 21: m_autoDistance = 0; break;
            case 22: m_autoDistance = 1; break;
            case 23: m_collision.SetMinimumRayDistance(Float(w[0])); break;
            case 24: m_headingFollowSpeed = Float(w[0]) * kCameraDegrees; m_headingFollowLimited = 1; break;
            // Types 25 to 31 load nothing. They only mark a part as kept, so that ApplyDefaults
            // leaves what is in force.
            case 25: keep(kKeptPivot); break;
            case 26: keep(kKeptLook); break;
            case 27: keep(kKeptDistance); break;
            case 28: keep(kKeptYawController); break;
            case 29: keep(kKeptPitchController); break;
            case 30: keep(kKeptYawLimit); break;
            case 31: keep(kKeptPitchLimit); break;
            case 32: m_followHeading = Byte(w[0]) ? 1 : 0; break;
            default: break;
        }
        return;
    }
    switch (command.type) {
        // Only remembers the record; ApplyPaths compares it with the running one and starts it. A
        // null offset leaves an earlier choice standing.
        case 22:
            if (const auto path = qel::Ref32<const CameraPositionPath>::FromOffset(w[0]); !path.IsNull())
                m_applied.path = path.Get();
            break;
        case 23:
            if (const auto path = qel::Ref32<const CameraLookPathRecord>::FromOffset(w[0]); !path.IsNull())
                m_applied.lookPath = path.Get();
            break;
        case 25:
            if (instance != nullptr && Int(w[0]) != -1)
                CameraFocusSet::ActivatePlaced(CAMERA_FocusReference(instance->streamUnitID, Int(w[0])));
            break;
        case 26: m_pivotRebuild = 0; break;
        case 27: m_autoDistance = 0; break;
        case 29:
        case 30: {
            // The forces an inline set names lie in the request's own data.
            const CameraForceSetRecord set = Inline<CameraForceSetRecord>(command);
            (command.type == 29 ? m_yawController : m_pitchController).Load(&set, span);
            keep(command.type == 29 ? kKeptYawController : kKeptPitchController);
            break;
        }
        // Setting an offset does not mark the point as kept, so unless a mode command kept it, the
        // default definition is still loaded into it afterwards.
        case 31: m_pivotPoint.SetOffset(VectorOf(w)); break;
        case 32: m_lookPoint.SetOffset(VectorOf(w)); break;
        case 33:
        case 34: {
            CameraTrackedPoint& point = command.type == 33 ? m_pivotPoint : m_lookPoint;
            point.SetOffset(VectorOf(w));
            // Word 4 tells whether word 3 holds a blend time to use; otherwise the point's own
            // blend time stays.
            if (Byte(w[4])) point.SetBlendTime(Float(w[3]));
            break;
        }
        default: break;
    }
}

// Angle records belong to the target's object data, so the result is null without it. The antics
// fetch theirs through here as well.
const CameraAngleRecord* GameCamera::TargetAngleRecord(bool yaw, int32_t index) const {
    const PlayerObjectData* data = ObjectData(m_target.Get());
    if (data == nullptr) return nullptr;
    return CAMERA_ObjectListRecord(yaw ? data->cameraYawAngles : data->cameraPitchAngles, index);
}

void GameCamera::ApplyPaths() {
    Player* player = TargetPlayer();
    const Instance* target = m_target.Get();
    const StreamUnit* unit = target != nullptr ? STREAM_GetStreamUnitWithID(target->streamUnitID) : nullptr;
    // Comparing with the running record lets a rebuild that chooses the same path again leave it
    // going instead of restarting it. Choosing none stops the one that runs.
    if (m_applied.path != m_path.Record()) {
        // A record outside the unit's list takes none: the path stops.
        if (m_applied.path != nullptr && unit != nullptr)
            m_path.Start(player, m_applied.path, unit, m_pivotFrame, Spherical(m_position));
        else
            m_path.Stop();
    }
    if (m_applied.lookPath != m_lookPath.Record()) {
        if (m_applied.lookPath != nullptr && unit != nullptr)
            m_lookPath.Start(m_applied.lookPath, unit, m_lookPoint.groupHistory.average);
        else
            m_lookPath.Stop();
    }
}

// Fills in each part no command has kept. The settings must not be null; ApplyModifiers returns
// before this if they are. A definition that is not found leaves the point as it was.
void GameCamera::ApplyDefaults(const GameCameraSettings* settings, const GameCameraSettingsLists& lists) {
    const uint8_t* kept = m_applied.kept;
    Player* player = TargetPlayer();
    const CameraDataSpan span = SettingsSpan(settings);
    if (kept[kKeptPivot] == 0)
        if (const TrackedPointDefinitionRecord* pivot =
                CAMERA_TrackedPointDefinition(settings->pivotList, settings->pivotIndex, lists.pivot))
            m_pivotPoint.Load(player, pivot, span);
    if (kept[kKeptLook] == 0)
        if (const TrackedPointDefinitionRecord* look =
                CAMERA_TrackedPointDefinition(settings->lookList, settings->lookIndex, lists.look))
            m_lookPoint.Load(player, look, span);
    if (kept[kKeptDistance] == 0) {
        // Clears the rate an earlier timed distance command may have set, so that it does not
        // carry over to the default distance.
        m_distanceRateSet = 0;
        m_baseDistance = settings->distance;
        m_maxSpread = m_spreadStart = 0.0f;
        m_spreadFactor = 0.5f;
    }
    if (kept[kKeptSide] == 0) m_sideOffsetOn = 0;
    if (kept[kKeptYawController] == 0) LoadYawController(settings);
    if (kept[kKeptPitchController] == 0) m_pitchController.Reset();
    if (kept[kKeptYawLimit] == 0) m_yawLimit.Reset();
    if (kept[kKeptPitchLimit] == 0) SetPitchLimitFromHorizon(settings);
    // A turn lasts through a rebuild only if a command asks for it again. This also stops one that
    // StartAntic began.
    if (kept[kKeptYawTarget] == 0) m_yawTarget.Stop();
    if (kept[kKeptPitchTarget] == 0) m_pitchTarget.Stop();
}

// ---- The attach blend ----

void GameCamera::MaybeStartAttachBlend() {
    const Player* player = TargetPlayer();
    const CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    // StartAttachBlend uses the player, the manager and the markup without checking them, so these
    // tests must come first. Each call that passes them and finds the markup among the jump
    // targets starts the blend over from zero.
    if (manager == nullptr || manager->GetCameraMarkup() == nullptr || !manager->IsRequestPinned()) return;
    GameCameraSettingsLists lists;
    if (const GameCameraSettings* settings = Settings(&lists)) StartAttachBlend(settings, lists);
}

void GameCamera::StartAttachBlend(const GameCameraSettings* settings, const GameCameraSettingsLists& lists) {
    const Player* player = TargetPlayer();
    const MarkupItem* markup = player->m_cameraManager->GetCameraMarkup();
    const MarkupAttachRecord* record = nullptr;
    int32_t id = 0;
    // The markup is not null here, so a jump target without an item cannot match. If both hold the
    // same item, the first gives the record and the id.
    if (markup == player->m_jumpTarget.item) {
        record = &player->m_jumpTarget;
        id = player->m_jumpTargetId;
    } else if (markup == player->m_jumpTarget2.item) {
        record = &player->m_jumpTarget2;
        id = player->m_jumpTarget2Id;
    }
    // A markup that is neither jump target starts nothing, and a blend already under way carries
    // on.
    if (record == nullptr) return;
    // Turns frames at 30 a second into seconds: 15 frames give 0.5.
    float c = record->cameraBlendFrames / 30.0f;
    // For a listed id the settings' time replaces the record's. The lists flag is tested first, so
    // the ids are read only when it is set.
    if (lists.attachIds && KeysHold(settings->attachIds.Get(), settings->attachIdCount, id))
        c = settings->attachBlendTime;
    if (m_path.IsRunning()) {
        m_path.BeginAttachBlend(record->point, c);
        // With a path running, the path gets the blend and any yaw or pitch turn is ended.
        m_yawTarget.Stop();
        m_pitchTarget.Stop();
    }
    // Both points and the blend step share the one length.
    m_pivotPoint.StartReframe(c);
    m_lookPoint.StartReframe(c);
    m_attachBlendElapsed = 0.0f;
    m_attachBlendTime = c;
    m_attachBlend = 1;
}

void GameCamera::AttachBlendStep(float dt) {
    // A blend of no length (or none that is a number) is done at once.
    const float p =
        m_attachBlendTime > 0.0f ? std::min((dt + m_attachBlendElapsed) / m_attachBlendTime, 1.0f) : 1.0f;
    const Instance* target = m_target.Get();
    for (const CameraRequest* request : {m_contextModifiers[1], m_contextModifiers[0]}) {
        if (target == nullptr || !CAMERA_RequestLoaded(request)) continue;
        const CameraRequestCommands commands = CAMERA_RequestCommands(*request);
        for (uint32_t i = 0; i < commands.count; ++i) {
            const CameraRequestEntry& command = commands.entries[i];
            // The rebuild runs the context requests without an instance, so their focus commands
            // do nothing there. They are picked out here instead, with the reference built from
            // the target's stream unit.
            if (command.type != 25 || Int(command.payload[0]) == -1) continue;
            const uint32_t reference = CAMERA_FocusReference(target->streamUnitID, Int(command.payload[0]));
            // Only ever raises the weight: a point already at 0.7 stays there while the blend is
            // at 0.6.
            m_focusSet.SetPlacedWeight(reference, std::max(m_focusSet.GetPlacedWeight(reference), p));
        }
    }
    // The blend ends on the step after the one that reaches full weight: with a time of 0.5 and
    // steps of 0.25, the share is 0.5, then 1, then 1 again as the flag is cleared.
    if (m_attachBlendElapsed < m_attachBlendTime)
        m_attachBlendElapsed += dt;
    else
        m_attachBlend = 0;
}
