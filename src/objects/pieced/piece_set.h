// The pieces of breakable (family 30) and articulated (family 34) objects:
// birth and release of the piece instances, the per-frame update with
// fading, removal, the kill height, loose bodies, damage stages, the piece
// messages both families route here and the mass helpers. The set itself is
// PieceSet (instance/family_data.h). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/family_data.h"
#include "instance/record/instance.h"
#include "objects/pieced/piece_data.h"

struct Instance;
struct DamageMessageData;

// The piece records of an object, checked against its data: `count` records
// (at most kPieceSetMaxPieces) that lie inside the object.
struct PieceRecords {
    const PieceRecord* records = nullptr;
    int32_t count = 0;
    const PieceRecord* At(int32_t i) const { return records != nullptr && i >= 0 && i < count ? &records[i] : nullptr; }
};

// `count` records from `ref` when they lie inside the object's data, at most
// 28 (more: a debug line, the first 28); none otherwise.
PieceRecords PIECES_Records(const Instance* object, qel::Ref32<PieceRecord> ref, int32_t count);

// Piece flags on the piece instance.
// Mode 0: the piece is held by its object (its body is the object's).
inline constexpr uint32_t kPieceFlagHeld = kInstanceFlagParentBody;

// Births a piece per record into slots 0..n-1 (slot i from record i): at
// most 28 (a larger count writes a debug line). A record naming a model past
// the object's models, or a piece that cannot be born, leaves its slot empty
// with a debug line; `stopAtFailure` (family 34) ends the birth there. The
// object itself is hidden with all its parts. Returns the pieces born.
int32_t PIECES_Birth(Instance* object, PieceSet& set, const PieceRecords& records, bool stopAtFailure);
// Per frame: the pieces follow the object's unit; with `withFade`, loose
// pieces whose stamp passed fade and fading pieces are removed at the end of
// their duration. True when a piece was removed (the object is then sent 406
// with 1).
bool PIECES_Update(Instance* object, PieceSet& set, const PieceRecords& records, bool withFade);
// Every piece enters mode 2 with its fade stamp (delay 0: never fades).
void PIECES_StartFade(PieceSet& set, const PieceRecords& records);
// Clears slot `index`: fade 1, mode 4, physics destroyed, piece released.
void PIECES_Remove(PieceSet& set, int32_t index);
// Pieces below the level's kill height are removed; true when none is left
// and the object was removed.
bool PIECES_RemoveFallen(Instance* object, PieceSet& set);
// Every piece gets a body of its own from its model with its record's
// descriptor, the velocity and state {mode, 0, hit points}; `noCollide`
// gives their geometries flags 9.
void PIECES_MakeBodies(Instance* object, PieceSet& set, const qel::Vector3& velocity, bool noCollide,
                       const PieceRecords& records, int32_t mode);
// A piece at 0 hit points: mode 3 from its delay, markup gone, its death
// animation.
void PIECES_Die(PieceState& state, const PieceRecord& record, Instance* piece);
// Damage (message 285) on the piece it names: only a loose piece whose record
// takes damage and whose filter matches.
void PIECES_TakeDamage(Instance* object, const DamageMessageData* damage, PieceSet& set, const PieceRecords& records);
// Hidden: flags 0x200000 (second word) and 0x8200, geometry flags 0; shown:
// those cleared, geometry flags 15 or 6 by the object's mesh-contact flag.
void PIECES_SetVisible(Instance* piece, bool visible);
// The slot of a piece instance; -1 for none.
int32_t PIECES_IndexOf(const PieceSet& set, const Instance* piece);
// The first live piece whose own model (the one it is born from) has a
// marker with first id `key`, and that marker's world matrix; null when none.
Instance* PIECES_FindMarkerPiece(const PieceSet& set, int32_t key, qel::Matrix4* out);
// The marker queries pieced families answer alike. 224: the query data is a
// block whose word at +16 is a marker key; the first live piece with that
// marker writes its world position to the block's first four floats (w = 0)
// and answers 1, else 0. 334: the piece carrying a marker of the query data's
// key (0 for none). A null set answers 0.
uintptr_t PIECES_MarkerPositionQuery(const PieceSet* set, uintptr_t queryData);
uintptr_t PIECES_MarkerPieceQuery(const PieceSet* set, uintptr_t queryData);

// The piece messages: 14 (stage), 15 (die), 85 (hide/show), 257 (find by
// id), 258 (the kind-8 primitive 999 near an instance), 394 (remove) and 406
// (wake or sleep). True when `id` is one of them.
struct PieceStageMessage {
    int32_t piece;   // -1: all
    int32_t stage;
};
struct PieceHideMessage {
    int32_t piece;   // -1: all
    int32_t hide;
};
// Message 257's payload is the instance model's marker request
// (InstanceMarkerRequest: the id, where to write the piece; the caller's
// record carries no slot for the piece's state, which PIECES_IndexOf and the
// set give).
struct PieceApproachMessage {
    int32_t result;      // out
    int32_t value;       // out
    float angle;         // out
    int32_t reserved;
    Instance* instance;  // 16
};
bool PIECES_HandleMessage(Instance* object, PieceSet& set, const PieceRecords& records, int32_t range258,
                          int32_t value258, int32_t id, uintptr_t data);

// What both families do alike: message 7 (show or hide all: 85 to itself),
// the piece messages above and 16 (the object moved: the pieces move by the
// same offset). True when the message was one of them.
bool PIECES_HandleObjectMessage(Instance* object, PieceSet& set, const PieceRecords& records, int32_t range258,
                                int32_t value258, ObjStateMessage* message);
// Query 322: the slot array, stale slots cleared first.
uintptr_t PIECES_QueryArray(PieceSet& set);
// A piece's placement as saves keep it: position relative to `origin` and
// its rotation quaternion {x, y, z, w}.
void PIECES_SavePlacement(const Instance* piece, const qel::Vector3& origin, float position[3], float rotation[4]);
// Puts a piece back at a saved placement: its body (when it has one of its
// own) there, awake or asleep, the instance moved to it; non-finite values
// leave it where it is.
void PIECES_RestorePlacement(Instance* piece, const qel::Vector3& origin, const float position[3],
                             const float rotation[4], bool awake);
// Whether a saved placement can be one: finite, within any level's reach, and
// a rotation of about unit length.
bool PIECES_SavedPlacementInRange(const float position[3], const float rotation[4]);

// The sum of the piece bodies' masses (pieces without a body count 0), and
// every piece body's mass and inertia scaled by `factor`.
float PIECES_MassSum(const PieceSet& set);
void PIECES_ScaleMass(PieceSet& set, float factor);
// Scales the piece bodies to `total` when it is positive and they weigh
// something; false otherwise.
bool PIECES_ScaleToTotalMass(PieceSet& set, float total);

// The piece count the trace shows: live pieces.
int32_t PIECES_LiveCount(const PieceSet& set);
