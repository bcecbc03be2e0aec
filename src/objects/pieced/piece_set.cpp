/*
 * Keeps the pieces of a pieced object from birth to removal. Slot i of the set, its PieceState and
 * record i describe the same piece, so slots are emptied but never shifted. PIECES_Birth fills the
 * slots hidden; PIECES_MakeBodies and PIECES_StartFade then change their modes. Damage and
 * messages push a loose piece into fading, and PIECES_Update measures the fade against game time
 * until PIECES_Remove empties the slot. Record times are 30ths of a second, while stamps are game
 * milliseconds.
 */
#include "objects/pieced/piece_set.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/damage.h"
#include "instance/record/body_transform.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"
#include "objects/pieced/breakable_object.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "render/layer/instance_drawable.h"

using qel::Vector3;

namespace {

// Length of one 30th of a second; a record time of 60 comes to about 2000 ms.
constexpr float kMsPerTick = 33.333f;
// The two hiding masks belong to different words, this one to flags and the next to flags2;
// PIECES_SetVisible sets and clears them together.
constexpr uint32_t kHiddenFirst = 0x8200;
constexpr uint32_t kHiddenSecond = 0x200000;
constexpr uint8_t kGeometryNoCollide = 9;
constexpr int32_t kApproachMarker = 999;
constexpr float kHalfPi = 1.5707963f;

uint32_t Now() { return gGT.gameTimeMs; }
// The product is truncated, so 30 ticks give 999 ms. Going through int64 keeps a negative tick
// count defined: it wraps to a stamp in the past, which the signed comparison in PIECES_Update
// reads as already due.
uint32_t StampAfter(int32_t ticks) {
    return Now() + static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(ticks) * kMsPerTick));
}

// 0 is fully shown and 1 fully faded, while the drawable takes the opposite sense: 0.25 here gives
// it 0.75. Target equals value and the rate is 0, so the fade rests where the caller puts it.
void SetFadeValue(Instance* piece, float value) {
    piece->fade = value;
    piece->fadeTarget = value;
    piece->fadeRate = 0.0f;
    if (qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(piece->drawable))
        drawable->SetFade(1.0f - std::clamp(value, 0.0f, 1.0f));
}

Body* BodyOf(const Instance* i) { return i != nullptr ? static_cast<Body*>(i->rigidBody) : nullptr; }

// An object without a definition counts as having no models, which makes the range checks in
// PIECES_Birth and SwitchToStage refuse every index.
int32_t ModelCountOf(const Instance* object) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(object);
    return def != nullptr ? def->modelCount : 0;
}

// A stage whose model is out of range is dropped whole: its animation does not play on the old
// model either.
void SwitchToStage(Instance* object, Instance* piece, const PieceDamageStage& stage) {
    if (stage.model < 0 || stage.model >= ModelCountOf(object)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: piece stage model %d past the object's models\n",
                    PHYSOBJ_ObjectName(object), stage.model);
        return;
    }
    INSTANCE_SetModel(piece, stage.model);
    if (stage.anim != kPieceNoAnim) {
        if (piece->anim == nullptr) INSTANCE_CreateAnimComponent(piece, 0);
        INSTANCE_PlayObjectAnimOnce(piece, stage.anim);
    }
}

const PieceDamageStage* StagesOf(const Instance* object, const PieceRecord& record) {
    return OBJDATA_Ref(object, record.stages, record.stageCount);
}

}  // namespace

// The count is cut to the set's capacity before the reference is resolved, so only the records
// that will be used have to lie inside the object's data. out.count is filled in last, once the
// records are known to be there.
PieceRecords PIECES_Records(const Instance* object, qel::Ref32<PieceRecord> ref, int32_t count) {
    PieceRecords out;
    if (count <= 0) return out;
    if (count > kPieceSetMaxPieces) {
        QEL_DPRINTF(g_dcInstance, "Object %s: %d pieces, only the first %d are used\n", PHYSOBJ_ObjectName(object),
                    count, kPieceSetMaxPieces);
        count = kPieceSetMaxPieces;
    }
    out.records = OBJDATA_Ref(object, ref, static_cast<uint32_t>(count));
    if (out.records == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Object %s: piece records outside the object\n", PHYSOBJ_ObjectName(object));
        return PieceRecords{};
    }
    out.count = count;
    return out;
}

// Returns the number of pieces born, which can be less than the slots counted. With five records
// and the third failing, stopAtFailure leaves 3 slots and returns 2; without it there are 5 slots
// and the result is 4.
int32_t PIECES_Birth(Instance* object, PieceSet& set, const PieceRecords& records, bool stopAtFailure) {
    if (object == nullptr) return 0;
    const int32_t models = ModelCountOf(object);
    int32_t born = 0;
    set.count = 0;
    for (int32_t i = 0; i < records.count; ++i) {
        const PieceRecord& record = records.records[i];
        // The slot is cleared and given its state before set.count takes it in, so a failed birth
        // leaves a counted empty slot, and later pieces keep the index of their record.
        set.SetPiece(i, nullptr);
        set.states[i] = PieceState{kPieceHidden, 0, record.hitPoints};
        set.count = i + 1;
        Instance* piece = nullptr;
        if (record.model >= models) {
            QEL_DPRINTF(g_dcInstance, "Object %s: piece %d names model %u past the object's %d\n",
                        PHYSOBJ_ObjectName(object), i, static_cast<unsigned>(record.model), models);
        } else {
            piece = INSTANCE_BirthFromModel(object->streamUnitID, object->position, object->rotation, object->object,
                                            record.model);
            if (piece == nullptr)
                QEL_DPRINTF(g_dcInstance, "Object %s: piece %d could not be born\n", PHYSOBJ_ObjectName(object), i);
        }
        if (piece == nullptr) {
            set.states[i].mode = kPieceGone;
            if (stopAtFailure) break;
            continue;
        }
        // PIECES_SetVisible and PIECES_RestorePlacement compare the piece's body with this
        // parent's body to tell a shared one from the piece's own.
        piece->parent = object;
        piece->intro = object->intro;
        piece->overrides = object->overrides;
        piece->lastPosition = object->lastPosition;
        // Held until PIECES_Update finds the slot attached or loose, or PIECES_StartFade lets it
        // go.
        piece->flags |= kPieceFlagHeld;
        set.SetPiece(i, piece);
        ++born;
    }
    // The pieces are drawn in the object's place, so the object itself is hidden with all its
    // parts. This happens even when no piece was born.
    object->flags |= kInstanceFlagHidden;
    object->hiddenParts = 0xFFFFFFFFu;
    return born;
}

// The lowest slot with the marker wins. out may be null, and it is written only when a piece is
// found.
Instance* PIECES_FindMarkerPiece(const PieceSet& set, int32_t key, qel::Matrix4* out) {
    for (int32_t i = 0; i < set.Slots(); ++i) {
        Instance* piece = set.Piece(i);
        qel::Matrix4 at;
        if (piece == nullptr || !INSTANCE_GetModelMarkerMatrix(piece, piece->modelIndex, key, at)) continue;
        if (out != nullptr) *out = at;
        return piece;
    }
    return nullptr;
}

// The marker key comes in word 4 and the position goes out over words 0 to 3, so the key survives
// the call. When no piece has the marker the block is left untouched and the answer is 0.
uintptr_t PIECES_MarkerPositionQuery(const PieceSet* set, uintptr_t queryData) {
    auto* block = reinterpret_cast<uint32_t*>(queryData);
    qel::Matrix4 at;
    if (block == nullptr || set == nullptr || PIECES_FindMarkerPiece(*set, static_cast<int32_t>(block[4]), &at) == nullptr)
        return 0;
    const float position[4] = {at.m[3][0], at.m[3][1], at.m[3][2], 0.0f};
    std::memcpy(block, position, sizeof position);
    return 1;
}

// Here queryData is the marker key itself, not a pointer to a block.
uintptr_t PIECES_MarkerPieceQuery(const PieceSet* set, uintptr_t queryData) {
    return set != nullptr
               ? reinterpret_cast<uintptr_t>(PIECES_FindMarkerPiece(*set, static_cast<int32_t>(queryData), nullptr))
               : 0;
}

int32_t PIECES_IndexOf(const PieceSet& set, const Instance* piece) {
    // Without this test a null piece would match the first emptied slot.
    if (piece == nullptr) return -1;
    for (int32_t i = 0; i < set.Slots(); ++i)
        if (set.Piece(i) == piece) return i;
    return -1;
}

// Emptied slots stay in Slots() but are left out here; PIECES_RemoveFallen needs that difference.
int32_t PIECES_LiveCount(const PieceSet& set) {
    int32_t n = 0;
    for (int32_t i = 0; i < set.Slots(); ++i)
        if (set.Piece(i) != nullptr) ++n;
    return n;
}

// The slot is emptied and marked gone before the instance is torn down, so code reached from the
// teardown no longer finds the piece in the set. A second call for the same index finds null and
// stops there.
void PIECES_Remove(PieceSet& set, int32_t index) {
    if (index < 0 || index >= set.Slots()) return;
    Instance* piece = set.Piece(index);
    set.SetPiece(index, nullptr);
    set.states[index].mode = kPieceGone;
    if (piece == nullptr) return;
    SetFadeValue(piece, 1.0f);
    INSTANCE_DestroyPhysics(piece);
    INSTANCE_ReleaseModelInstance(piece);
}

bool PIECES_Update(Instance* object, PieceSet& set, const PieceRecords& records, bool withFade) {
    if (object == nullptr) return false;
    bool removed = false;
    for (int32_t i = 0; i < set.Slots(); ++i) {
        Instance* piece = set.Piece(i);
        if (piece == nullptr) continue;
        // Pieces follow the object when it changes stream unit.
        if (piece->streamUnitID != object->streamUnitID) INSTANCE_SetStreamUnitID(piece, object->streamUnitID);
        piece->intro = object->intro;
        PieceState& state = set.states[i];
        // Fading pieces match neither branch and keep the flag as it is.
        if (state.mode == kPieceHidden)
            piece->flags |= kPieceFlagHeld;
        else if (state.mode == kPieceAttached || state.mode == kPieceLoose)
            piece->flags &= ~kPieceFlagHeld;
        if (!withFade) continue;
        // Stamps are game milliseconds: the difference wraps, so it is read
        // as signed; a stamp still ahead is a delay that runs.
        if (state.mode == kPieceLoose && state.stamp != 0 && static_cast<int32_t>(Now() - state.stamp) >= 0) {
            // The stamp is kept: from here on it marks the start of the fade, where before it
            // marked the end of the delay.
            state.mode = kPieceFading;
            piece->flags |= kInstanceFlagFading;
            SetFadeValue(piece, 0.0f);
        }
        if (state.mode != kPieceFading) continue;
        const PieceRecord* record = records.At(i);
        // A missing record or a duration of 0 or less leaves value at 1, so the piece is removed
        // in this same pass.
        const int32_t duration = record != nullptr ? record->fadeDuration : 0;
        float value = 1.0f;
        if (duration > 0) {
            const int32_t elapsed = static_cast<int32_t>(Now() - state.stamp);
            // With a duration of 60, 500 ms after the stamp gives about 0.25. A negative elapsed
            // time occurs after PIECES_Die, which sets the fading mode with a stamp still ahead;
            // the piece stays fully shown until then.
            value = elapsed <= 0 ? 0.0f : static_cast<float>(elapsed) / (static_cast<float>(duration) * kMsPerTick);
        }
        if (value >= 1.0f) {
            PIECES_Remove(set, i);
            removed = true;
            continue;
        }
        piece->flags |= kInstanceFlagFading;
        SetFadeValue(piece, value);
    }
    // Posted once after the loop, however many pieces went; in PIECES_HandleMessage a non-zero 406
    // wakes the bodies of those that remain.
    if (removed) INSTANCE_PostMessage(object, 406, 1);
    return removed;
}

// Turns every slot that is not gone loose and starts its delay. A fadeDelay of 0 leaves the stamp
// at 0, which PIECES_Update takes as no fade. Hit points are not touched.
void PIECES_StartFade(PieceSet& set, const PieceRecords& records) {
    for (int32_t i = 0; i < set.Slots(); ++i) {
        PieceState& state = set.states[i];
        if (state.mode == kPieceGone) continue;
        const PieceRecord* record = records.At(i);
        state.mode = kPieceLoose;
        state.stamp = record != nullptr && record->fadeDelay != 0 ? StampAfter(record->fadeDelay) : 0;
        // A stamp that lands on 0 would read as "never": one millisecond on.
        if (record != nullptr && record->fadeDelay != 0 && state.stamp == 0) state.stamp = 1;
        if (Instance* piece = set.Piece(i)) piece->flags &= ~kPieceFlagHeld;
    }
}

// True means the object has been passed to INSTANCE_Remove, so the caller should stop working on
// it. A level without a finite kill height removes no pieces, but an object whose pieces are all
// gone is still removed.
bool PIECES_RemoveFallen(Instance* object, PieceSet& set) {
    if (object == nullptr) return false;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(object->streamUnitID);
    const LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    if (level != nullptr && std::isfinite(level->killHeight)) {
        for (int32_t i = 0; i < set.Slots(); ++i)
            if (const Instance* piece = set.Piece(i); piece != nullptr && piece->position.z < level->killHeight)
                PIECES_Remove(set, i);
    }
    // A set with no slots at all keeps its object: it has no pieces to have lost.
    if (set.Slots() == 0 || PIECES_LiveCount(set) != 0) return false;
    INSTANCE_Remove(object);
    return true;
}

// Gives each piece a body of its own in place of whatever it had. Call it before PIECES_StartFade,
// because it resets the state with stamp 0 and would wipe out a delay already set.
void PIECES_MakeBodies(Instance* object, PieceSet& set, const Vector3& velocity, bool noCollide,
                       const PieceRecords& records, int32_t mode) {
    for (int32_t i = 0; i < set.Slots(); ++i) {
        Instance* piece = set.Piece(i);
        const PieceRecord* record = records.At(i);
        if (piece == nullptr || record == nullptr) continue;
        INSTANCE_DestroyPhysics(piece);
        // From here the piece no longer rides on its parent's body.
        piece->flags &= ~kInstanceFlagParentBody;
        const PhysicsBodyRecord* descriptor = OBJDATA_Ref(object, record->descriptor);
        if (!INSTANCE_CreatePhysicsFromModel(piece, piece->modelIndex, descriptor, nullptr, 0.0f) ||
            piece->rigidBody == nullptr) {
            QEL_DPRINTF(g_dcInstance, "Object %s: piece %d has no body\n", PHYSOBJ_ObjectName(object), i);
        } else {
            Body* body = BodyOf(piece);
            body->SetLinearVelocity(velocity);
            // Leads from the body back to the piece instance.
            body->SetUserData(piece);
            if (noCollide)
                for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFlags(kGeometryNoCollide);
        }
        // Reached even when the body could not be made: the piece still takes the new mode and
        // full hit points. Slots without a piece or record keep their old state.
        set.states[i] = PieceState{mode, 0, record->hitPoints};
    }
}

// Goes straight to fading, with the delay held in the stamp. A fadeDelay of 0 therefore starts the
// fade now, unlike in PIECES_StartFade, where it means never; a delay of 30 leaves about a second
// for the death animation.
void PIECES_Die(PieceState& state, const PieceRecord& record, Instance* piece) {
    state.mode = kPieceFading;
    state.hitPoints = 0;
    state.stamp = StampAfter(record.fadeDelay);
    if (piece == nullptr) return;
    // Markup goes at once, without waiting for the fade to end.
    if (piece->markup != nullptr)
        if (VQMarkupManager* markup = GetMarkupManager()) markup->RemoveInstanceMarkup(piece);
    if (record.deathAnim != kPieceNoAnim) {
        if (piece->anim == nullptr) INSTANCE_CreateAnimComponent(piece, 0);
        INSTANCE_PlayObjectAnimOnce(piece, record.deathAnim);
    }
}

void PIECES_TakeDamage(Instance* object, const DamageMessageData* damage, PieceSet& set, const PieceRecords& records) {
    if (object == nullptr || damage == nullptr) return;
    const int32_t i = PIECES_IndexOf(set, damage->second);
    const PieceRecord* record = records.At(i);
    // The record is tested first, so states is not indexed for a victim that has no record here.
    // Only loose pieces can be hurt; hidden, attached and fading ones ignore damage.
    if (record == nullptr || set.states[i].mode != kPieceLoose || record->takesDamage == 0) return;
    // A piece that takes damage without a filter takes every kind.
    if (!record->damageFilter.IsNull()) {
        const HitResponseRule* filter = OBJDATA_Ref(object, record->damageFilter);
        // A filter that is named but cannot be resolved blocks the damage instead of letting every
        // kind through.
        if (filter == nullptr || !BREAKABLE_MatchDamageRule(object, *filter, *damage)) return;
    }
    PieceState& state = set.states[i];
    const int32_t max = record->hitPoints;
    const int32_t before = state.hitPoints;
    // Fractions are dropped, so 2.9 takes 2 points, and a non-finite amount takes none. Working in
    // double and clamping keeps a huge amount from wrapping the 16-bit hit points back to a
    // positive value.
    const double amount = std::isfinite(damage->amount) ? std::trunc(static_cast<double>(damage->amount)) : 0.0;
    const double after = std::clamp(static_cast<double>(before) - amount, static_cast<double>(INT16_MIN),
                                    static_cast<double>(INT16_MAX));
    state.hitPoints = static_cast<int16_t>(after);
    Instance* piece = set.Piece(i);
    if (state.hitPoints <= 0) {
        PIECES_Die(state, *record, piece);
        return;
    }
    // Guards the two divisions below.
    if (max == 0) return;
    const float fBefore = static_cast<float>(before) / static_cast<float>(max);
    const float fAfter = static_cast<float>(state.hitPoints) / static_cast<float>(max);
    const PieceDamageStage* stages = StagesOf(object, *record);
    if (stages == nullptr) return;
    for (uint32_t s = 0; s < record->stageCount; ++s) {
        const float at = stages[s].percentage / 100.0f;
        // A stage fires on the hit that crosses its percentage. Going from 80 to 45 of 100 points
        // crosses stages at 75 and 50, and the one listed first is taken. A later hit from 45 to
        // 40 fires neither, since both now lie above the value before the hit.
        if (at >= fAfter && at < fBefore) {
            SwitchToStage(object, piece, stages[s]);
            return;
        }
    }
}

void PIECES_SetVisible(Instance* piece, bool visible) {
    if (piece == nullptr) return;
    if (!visible) {
        piece->flags2 |= kHiddenSecond;
        piece->flags |= kHiddenFirst;
    } else {
        piece->flags2 &= ~kHiddenSecond;
        piece->flags &= ~kHiddenFirst;
    }
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(piece);
    const uint8_t shown = block != nullptr && (block->flags & kObjectFlagMeshContacts) ? kGeometryFlagsWithMesh
                                                                                      : kGeometryFlagsDefault;
    // A body shared with the parent is left alone, because clearing its geometry flags for one
    // hidden piece would change collision for the whole object. On the piece's own body, hiding
    // sets the flags to 0 and showing rebuilds them from the definition.
    if (Body* body = BodyOf(piece); body != nullptr && (piece->parent == nullptr || body != piece->parent->rigidBody))
        for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFlags(visible ? shown : 0);
}

namespace {

// Slot `id` first when its record's model is the id, else the first record
// with that model; -1 for none.
int32_t FindById(const PieceSet& set, const PieceRecords& records, int32_t id) {
    if (const PieceRecord* r = records.At(id); r != nullptr && r->model == id && set.Piece(id) != nullptr) return id;
    for (int32_t i = 0; i < set.Slots(); ++i)
        if (const PieceRecord* r = records.At(i); r != nullptr && r->model == id && set.Piece(i) != nullptr) return i;
    return -1;
}

// The first piece that has the marker decides. If the instance is too far from it the search ends
// with result 0, and later pieces are not tried.
void Approach(const PieceSet& set, int32_t range, int32_t value, PieceApproachMessage& m) {
    m.result = 0;
    if (m.instance == nullptr) return;
    for (int32_t i = 0; i < set.Slots(); ++i) {
        const Instance* piece = set.Piece(i);
        qel::Matrix4 at;
        if (piece == nullptr || !INSTANCE_GetMarkerMatrixByFirstId(piece, kApproachMarker, at, false)) continue;
        const Vector3 where(at.m[3][0], at.m[3][1], at.m[3][2], 0.0f);
        Vector3 direction(at.m[0][0], at.m[0][1], at.m[0][2], 0.0f);
        Vector3 d = m.instance->position - where;
        d.w = 0.0f;
        // Written as a negated test so that a NaN distance is refused too.
        if (!(qel::Vector3Length(d) <= static_cast<float>(range))) return;
        // The marker's first axis is turned to the side the instance stands on, so both sides give
        // an approach.
        if (qel::Vector3Dot(d, direction) < 0.0f) direction = Vector3() - direction;
        m.result = 1;
        m.value = value;
        // An axis along +x gives 0 plus a quarter turn, about 1.57. The sum is not wrapped and can
        // reach one and a half pi.
        m.angle = std::atan2(direction.y, direction.x) + kHalfPi;
        return;
    }
}

}  // namespace

// True means the id belongs to the pieces, even when null data or an unmatched piece left nothing
// to do; false leaves the message to the caller. object must not be null, since 406 reads its
// body.
bool PIECES_HandleMessage(Instance* object, PieceSet& set, const PieceRecords& records, int32_t range258,
                          int32_t value258, int32_t id, uintptr_t data) {
    switch (id) {
    case 14: {
        const auto* m = reinterpret_cast<const PieceStageMessage*>(data);
        if (m == nullptr) return true;
        for (int32_t i = 0; i < set.Slots(); ++i) {
            // Piece -1 addresses every slot.
            if (m->piece != -1 && m->piece != i) continue;
            const PieceRecord* record = records.At(i);
            Instance* piece = set.Piece(i);
            const PieceDamageStage* stages = record != nullptr ? StagesOf(object, *record) : nullptr;
            if (piece == nullptr || stages == nullptr || m->stage < 0 ||
                static_cast<uint32_t>(m->stage) >= record->stageCount)
                continue;
            SwitchToStage(object, piece, stages[m->stage]);
        }
        return true;
    }
    case 15: {
        const auto i = static_cast<int32_t>(data);
        const PieceRecord* record = records.At(i);
        // The slot count is checked besides the record because a birth that stopped early leaves
        // fewer slots than records.
        if (record != nullptr && i < set.Slots() && set.states[i].mode == kPieceLoose)
            PIECES_Die(set.states[i], *record, set.Piece(i));
        return true;
    }
    case 85: {
        const auto* m = reinterpret_cast<const PieceHideMessage*>(data);
        if (m == nullptr) return true;
        for (int32_t i = 0; i < set.Slots(); ++i)
            if (m->piece == -1 || m->piece == i) PIECES_SetVisible(set.Piece(i), m->hide == 0);
        return true;
    }
    case 257: {
        const auto* m = reinterpret_cast<const InstanceMarkerRequest*>(data);
        if (m == nullptr || m->out == nullptr) return true;
        const int32_t i = FindById(set, records, m->modelIndex);
        *m->out = i >= 0 ? set.Piece(i) : nullptr;
        return true;
    }
    case 258: {
        if (auto* m = reinterpret_cast<PieceApproachMessage*>(data)) Approach(set, range258, value258, *m);
        return true;
    }
    // The index goes in unchecked, as PIECES_Remove tests the range itself.
    case 394: PIECES_Remove(set, static_cast<int32_t>(data)); return true;
    case 406:
        for (int32_t i = 0; i < set.Slots(); ++i) {
            Instance* piece = set.Piece(i);
            Body* body = BodyOf(piece);
            // A piece riding on the object's body is skipped, so this message neither wakes nor
            // sleeps the intact object.
            if (body == nullptr || body == object->rigidBody) continue;
            if (data != 0)
                body->Wake();
            else
                body->Sleep();
        }
        return true;
    default: return false;
    }
}

// A shared body is added once for each piece that uses it, so the sum is meant for pieces with
// bodies of their own.
float PIECES_MassSum(const PieceSet& set) {
    float sum = 0.0f;
    for (int32_t i = 0; i < set.Slots(); ++i)
        if (const Body* body = BodyOf(set.Piece(i))) sum += body->GetMass();
    return sum;
}

void PIECES_ScaleMass(PieceSet& set, float factor) {
    // The negated comparison also turns away NaN.
    if (!(factor > 0.0f) || !std::isfinite(factor)) return;
    for (int32_t i = 0; i < set.Slots(); ++i) {
        Body* body = BodyOf(set.Piece(i));
        if (body == nullptr) continue;
        MassProperties mass;
        mass.mass = body->GetMass() * factor;
        mass.inertia = body->inertia;
        // Inertia is proportional to mass, so it takes the same factor; otherwise the piece would
        // turn as if it still had its old mass.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) mass.inertia.m[a][b] *= factor;
        body->SetMassProperties(mass);
    }
}

// A total of 100 over a sum of 40 scales each mass by 2.5. A total of 0, the records' word for
// keep, changes nothing and returns false, as does a set without mass.
bool PIECES_ScaleToTotalMass(PieceSet& set, float total) {
    const float sum = PIECES_MassSum(set);
    if (!(total > 0.0f) || !(sum > 0.0f)) return false;
    PIECES_ScaleMass(set, total / sum);
    return true;
}

bool PIECES_HandleObjectMessage(Instance* object, PieceSet& set, const PieceRecords& records, int32_t range258,
                                int32_t value258, ObjStateMessage* message) {
    switch (message->id) {
    case 7: {
        // Hiding the whole object is message 85 for piece -1, and it is posted to the object so
        // that it passes through the object's own handler.
        PieceHideMessage hide{-1, static_cast<int32_t>(message->data)};
        INSTANCE_PostMessage(object, 85, reinterpret_cast<uintptr_t>(&hide));
        return true;
    }
    case 16: {
        // Read before the shared handler runs, since that handler may move the object; the pieces
        // are then shifted by the difference and keep their places relative to it.
        const Vector3 before = object->position;
        OBJSTATE_HandleSharedMessages(object, message);
        const Vector3 delta = object->position - before;
        for (int32_t i = 0; i < set.Slots(); ++i) {
            Instance* piece = set.Piece(i);
            if (piece == nullptr) continue;
            // Only a piece with its own body is moved through INSTANCE_SetPosition. Doing that for
            // a shared body would move it again for each piece.
            if (piece->rigidBody != nullptr && piece->rigidBody != object->rigidBody) {
                const Vector3 to = piece->position + delta;
                INSTANCE_SetPosition(piece, &to);
            } else {
                piece->position = piece->position + delta;
                INSTANCE_UpdateMatrices(piece);
            }
        }
        return true;
    }
    default: return PIECES_HandleMessage(object, set, records, range258, value258, message->id, message->data);
    }
}

uintptr_t PIECES_QueryArray(PieceSet& set) {
    // The caller reads the raw array and bypasses Piece(), so entries that Piece() answers with
    // null are cleared first, over the full capacity and not just the counted slots. The result
    // points into the set itself and lives no longer than it.
    for (int32_t i = 0; i < kPieceSetMaxPieces; ++i)
        if (set.Piece(i) == nullptr) set.pieces[i] = nullptr;
    return reinterpret_cast<uintptr_t>(set.pieces);
}

// Positions are stored relative to origin: a piece at x 105 with origin 100 saves 5.
// PIECES_RestorePlacement adds the origin back, so both need the matching one.
void PIECES_SavePlacement(const Instance* piece, const Vector3& origin, float position[3], float rotation[4]) {
    position[0] = piece->position.x - origin.x;
    position[1] = piece->position.y - origin.y;
    position[2] = piece->position.z - origin.z;
    qel::Quat q;
    INSTANCE_GetRotationQuat(piece, &q);
    rotation[0] = q.x;
    rotation[1] = q.y;
    rotation[2] = q.z;
    rotation[3] = q.w;
}

bool PIECES_SavedPlacementInRange(const float position[3], const float rotation[4]) {
    constexpr float kReach = 1.0e7f;
    for (int32_t k = 0; k < 3; ++k)
        if (!(std::fabs(position[k]) <= kReach)) return false;
    // This is the squared length, 1 for a unit quaternion. The window allows for rounding but
    // refuses an all-zero rotation, which has no direction to normalise; four components of 0.8
    // give 2.56 and are refused too.
    const float length = rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2] +
                         rotation[3] * rotation[3];
    return std::isfinite(length) && length > 0.5f && length < 2.0f;
}

// All seven numbers are checked before anything is written, so a refused placement leaves the
// piece where it was.
void PIECES_RestorePlacement(Instance* piece, const Vector3& origin, const float position[3], const float rotation[4],
                             bool awake) {
    if (piece == nullptr) return;
    for (int32_t k = 0; k < 3; ++k)
        if (!std::isfinite(position[k])) return;
    for (int32_t k = 0; k < 4; ++k)
        if (!std::isfinite(rotation[k])) return;
    const Vector3 at(position[0] + origin.x, position[1] + origin.y, position[2] + origin.z, 0.0f);
    qel::Quat q(rotation[0], rotation[1], rotation[2], rotation[3]);
    qel::QuatNormalize(q);
    Body* body = BodyOf(piece);
    if (body != nullptr && (piece->parent == nullptr || body != piece->parent->rigidBody)) {
        // Orientation goes first because LocalToWorldVector on the next line turns bodyOffset by
        // it; in the other order the offset would follow the old rotation.
        body->SetOrientation(q);
        body->SetPosition(at + body->LocalToWorldVector(piece->bodyOffset));
        if (awake)
            body->Wake();
        else
            body->Sleep();
        // The instance takes its transform back from the body, so the two agree after the restore.
        SetInstanceTransformFromBody(piece, body);
    } else {
        // A piece without its own body takes only the position here; the saved rotation is not
        // applied to it.
        piece->position = at;
    }
    INSTANCE_UpdateMatrices(piece);
}
