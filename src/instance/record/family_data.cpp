/*
 * Reads a flag byte through an installed hook or the family-data chain, and guards piece slots by
 * pairing each pointer with the serial its instance had when stored.
 */
#include "instance/record/family_data.h"

#include "core/util/stubs.h"
#include "instance/record/instance.h"

namespace {
ChainPayloadFlagHook s_chainPayloadFlagHook = nullptr;
}  // namespace

void INSTANCE_SetChainPayloadFlagHook(ChainPayloadFlagHook hook) { s_chainPayloadFlagHook = hook; }

uint8_t INSTANCE_ChainPayloadFlag(const Instance* instance) {
    if (instance == nullptr) return 0;
    // Asked before the cast below, since an instance the hook answers for may keep familyData of
    // another layout.
    if (s_chainPayloadFlagHook != nullptr) {
        const int32_t own = s_chainPayloadFlagHook(instance);
        if (own >= 0) return static_cast<uint8_t>(own);
    }
    if (instance->familyData == nullptr) return 0;
    const auto* family = static_cast<const FamilyData*>(instance->familyData);
    const auto* payload = static_cast<const AttackRangePayload*>(qel::NodeChain_FirstPayload(&family->chain));
    return payload != nullptr ? payload->flags : 0;
}

Instance* PieceSet::Piece(int32_t i) const {
    if (i < 0 || i >= kPieceSetMaxPieces) return nullptr;
    Instance* piece = pieces[i];
    // Without the zero test a free record stored with serial 0 would match; a reused one fails the
    // comparison, say 9 against 7.
    return piece != nullptr && piece->serial != 0 && piece->serial == serials[i] ? piece : nullptr;
}

void PieceSet::SetPiece(int32_t i, Instance* piece) {
    if (i < 0 || i >= kPieceSetMaxPieces) return;
    pieces[i] = piece;
    serials[i] = piece != nullptr ? piece->serial : 0;
}

int32_t PieceSet::Slots() const { return count < 0 ? 0 : count > kPieceSetMaxPieces ? kPieceSetMaxPieces : count; }
