// Effect definitions: where the effect instructions find their tables and
// rows (the effect-table block of an object's data, or of a loaded effect
// definition), the target a row redirects to, and the emitter made from an
// emitter row (FXInstance::CreateEmitterFromRow). Rows are outside data: a
// row is taken only while its bytes lie inside the data that holds its block.
// Game thread only.
#pragma once
#include <cstdint>

#include "data/objects/object_definition.h"

struct Instance;

// The tables of one block and the bytes their rows may be read from.
struct FxTableSource {
    const FxEffectTableBlock* table = nullptr;   // null: none
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    // `bytes` bytes at p lie inside.
    bool Holds(const void* p, uint64_t bytes) const;
};

// The tables an instruction of `object` (its tracker entry) reads: `table`
// when given and it lies inside the object's data or the definition a
// timeline runs (FX_ScopedTimelineTables), else the object's own block.
FxTableSource FX_ResolveTables(const void* object, const void* table);

// The tables, by the kinds of the instruction map (op 47) and field rows.
enum FxRowKind : uint8_t {
    kFxRowEmitter = 0,
    kFxRowTrail = 1,
    kFxRowGlow = 2,
    kFxRowBeam = 3,
    kFxRowRing = 4,
    kFxRowPulse = 5,
    kFxRowLight = 6,
    kFxRowFade = 7,
    kFxRowSpread = 8,
    kFxRowField = 9,
};
// Row `row` of a table, or null when it is missing: no table, past the row
// count (emitter and field rows), or its bytes outside the source's data.
const uint8_t* FX_TableRow(const FxTableSource& source, FxRowKind kind, uint32_t row);

// The instance a row's target byte names: the instance itself for 0 (or
// when its first flag word has 0x80000); bit 7 link slot 1; 2 the instance
// answering query 97; other values link slot 2 (beams: 3 is link slot 3 of
// link slot 2). Null when that slot is empty.
Instance* FX_RedirectTarget(Instance* instance, uint8_t target, bool beam);

// Model `slot` of the model list of an object (its tracker entry); null when
// it has no such model or the list lies outside the object's data.
const ObjectModelHeader* FX_ObjectModelOfSlot(const void* object, uint8_t slot);

// The next key of the global effect key counter: 1 to 65535, never 0.
uint16_t FX_NextEffectKey();

// While one lives, the effect tables of a running timeline's definition (and
// the bytes they lie in) are the ones instructions without a table read.
class FX_ScopedTimelineTables {
public:
    explicit FX_ScopedTimelineTables(const FxTableSource& source);
    ~FX_ScopedTimelineTables();
    FX_ScopedTimelineTables(const FX_ScopedTimelineTables&) = delete;
    FX_ScopedTimelineTables& operator=(const FX_ScopedTimelineTables&) = delete;
    // The innermost timeline's tables, or none.
    static const FxTableSource& Current();

private:
    FxTableSource m_saved;
};
