// The online data bank's record: the object definition data of the object
// "onlinedatabank" (its object-loaded steps run over the definition words),
// followed by the per-unit death-reset table. The demo builder writes it from
// this header and the game reads it; this is the one definition.
//
// Layout rules: little-endian, fixed width; the table reference is a Ref32
// written by a table-0 fixup of the same section. A bank too short for the
// table words holds no table; a table that leaves the section is corrupt
// (OnlineDataBank_Check).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "data/objects/uber_object_data.h"

// A death-reset switch: {u16 unit id, u8 allowed (0 forbids), spare}.
struct DeathResetEntry {
    uint16_t unitId;
    uint8_t allowed;
    uint8_t spare;
};
static_assert(sizeof(DeathResetEntry) == 4);

struct OnlineDataBankRecord {
    ObjectDefinition definition;                // 0
    uint32_t deathResetCount;                   // 164
    qel::Ref32<DeathResetEntry> deathResets;    // 168: [deathResetCount]
};
static_assert(offsetof(OnlineDataBankRecord, deathResetCount) == 164);
static_assert(offsetof(OnlineDataBankRecord, deathResets) == 168);
static_assert(sizeof(OnlineDataBankRecord) == 172);

// A bank of at least this record also lists the uber objects whose
// replication it sets (data/objects/uber_object_data.h).
struct OnlineDataBankUberRecord {
    OnlineDataBankRecord bank;                          // 0
    uint32_t uberObjectCount;                           // 172
    qel::Ref32<UberOnlineObjectEntry> uberObjects;      // 176: [uberObjectCount]
    // The uber object whose sections show the model the active content pack
    // picks (0: none).
    uint16_t contentPackObjectId;                       // 180
    uint16_t spare182;
};
static_assert(offsetof(OnlineDataBankUberRecord, uberObjectCount) == 172);
static_assert(offsetof(OnlineDataBankUberRecord, contentPackObjectId) == 180);
static_assert(sizeof(OnlineDataBankUberRecord) == 184);

// The localised text ids of the online errors and notices (0: none; the
// text table's missing-text entry shows).
struct OnlineDataBankTextIds {
    int32_t secondController;     // 0: the second player needs a controller
    int32_t notLoggedOn;          // 4: signed out of the online service
    int32_t sessionLost;          // 8: the online game ended
    int32_t contentPackMissing;   // 12
    int32_t inviteQuestion;       // 16
    int32_t disconnected;         // 20
    // A lobby that could not be joined: full (code 2), code 4, any other.
    int32_t joinFailedFull;       // 24
    int32_t joinFailedCode4;      // 28
    int32_t joinFailed;           // 32
    // The error watch's: the partner left (outside play), and a create,
    // join or find that takes too long, or another network operation.
    int32_t partnerLeft;          // 36
    int32_t creatingTooLong;      // 40
    int32_t joiningTooLong;       // 44
    int32_t findingTooLong;       // 48
    int32_t operationFailed;      // 52
};
static_assert(sizeof(OnlineDataBankTextIds) == 56);

// A bank of at least this record also holds the online texts' ids.
struct OnlineDataBankTextRecord {
    OnlineDataBankUberRecord uber;      // 0
    OnlineDataBankTextIds texts;        // 184
};
static_assert(offsetof(OnlineDataBankTextRecord, texts) == 184);
static_assert(sizeof(OnlineDataBankTextRecord) == 240);

// Checks a fixed-up bank of `size` bytes at `bank` (in the arena): the
// death-reset table lies inside it, and in a bank of the longer record the
// uber-object table and every entry's section list. A bank shorter than a
// record has none of its tables and passes. False with `why` set
// ("death-reset table outside the bank", "uber-object table outside the
// bank").
bool OnlineDataBank_Check(const void* bank, uint32_t size, std::string* why);
// The bank's death-reset table and its entry count; null and 0 for a bank
// without one. Only for a bank that passed the check.
const DeathResetEntry* OnlineDataBank_DeathResets(const void* bank, uint32_t size, uint32_t* count);
// The bank's uber-object entries and their count (null and 0 without them).
// Only for a bank that passed the check.
const UberOnlineObjectEntry* OnlineDataBank_UberObjects(const void* bank, uint32_t size, uint32_t* count);
// The bank's online text ids; null for a bank shorter than the text record.
const OnlineDataBankTextIds* OnlineDataBank_TextIds(const void* bank, uint32_t size);
// The object id whose uber sections take the content pack's model; 0 without one.
uint16_t OnlineDataBank_ContentPackObjectId(const void* bank, uint32_t size);
