/*
 * Checks one level intro against the bounds of its unit's data and introduces it only if it
 * passes. Problem walks the references in an order where each block is proved to lie inside before
 * its fields are read, and returns the first reason found or null. INSTANCE_CheckIntro turns that
 * into a debug line and a bool, and INSTANCE_IntroduceUnitIntro puts it in front of
 * INSTANCE_Introduce.
 */
#include "instance/birth/intro_check.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/spline_player.h"

namespace {

// By address: a record outside the arena has no offset to compare.
bool Inside(const SectionSpan& span, const void* p, size_t bytes) {
    if (span.begin == 0) return false;
    const auto base = reinterpret_cast<uintptr_t>(qel::ArenaPointer(span.begin));
    const auto at = reinterpret_cast<uintptr_t>(p);
    // Written with subtractions so that no sum can overflow, and ordered so that none wraps below
    // zero. With a span of 100 bytes and a record of 16 at distance 90, 16 is compared with the
    // remaining 10 and fails.
    return at >= base && at - base <= span.size && bytes <= span.size - (at - base);
}

const char* Problem(const LevelIntro* intro, const SectionSpan& span) {
    // Must stay first: every later test reads a field of the intro.
    if (!Inside(span, intro, sizeof(LevelIntro))) return "the intro lies outside the unit";
    if (!intro->name.IsNull()) {
        const uint32_t room = span.Remaining(intro->name.Offset());
        // The search for the terminator stops at the unit's end, so a name without one is rejected
        // and not read further.
        if (room == 0 || std::memchr(intro->name.Get(), 0, room) == nullptr) return "its name leaves the unit";
    }
    // A null reference is allowed and skipped. The header is tested first, then the curves and
    // keys behind it.
    if (!intro->spline.IsNull() &&
        (!span.Holds(intro->spline.Offset(), 1, sizeof(LevelSplineData), 4) ||
         !INSTANCE_CheckSplineData(static_cast<const LevelSplineData*>(intro->spline.Get()), span)))
        return "its spline data leave the unit";
    if (!intro->overrides.IsNull()) {
        if (!span.Holds(intro->overrides.Offset(), 1, sizeof(IntroOverrides), 4)) return "its overrides leave the unit";
        // The kind can be read once the common part is known to fit; the command-row form is then
        // tested again with its own size before its row count is used.
        if (intro->overrides->kind == kIntroOverrideCommandRows) {
            // Its word 48 counts the rows the reference after it names.
            if (!span.Holds(intro->overrides.Offset(), 1, sizeof(IntroCommandRows), 4))
                return "its command rows leave the unit";
            const auto* rows = reinterpret_cast<const IntroCommandRows*>(intro->overrides.Get());
            if (!span.Holds(rows->rows.Offset(), rows->rowCount, sizeof(int32_t), 4))
                return "its command rows leave the unit";
        } else {
            // For the other kinds the payload holds a part mask; null is accepted, else one word
            // must fit.
            const qel::Ref32<uint32_t> mask = intro->overrides->payload.partMask;
            if (!mask.IsNull() && !span.Holds(mask.Offset(), 1, 4, 4)) return "its part mask leaves the unit";
        }
    }
    if (intro->objectId == 0 || !INSTANCE_IsTrackedObject(intro->objectId)) return "its object id names no object";
    return nullptr;
}

}  // namespace

// Unit and index serve the message only and take no part in the checks.
bool INSTANCE_CheckIntro(const LevelIntro* intro, const SectionSpan& unitData, int32_t unitID, int32_t index) {
    const char* problem = intro != nullptr ? Problem(intro, unitData) : "there is no intro";
    if (problem == nullptr) return true;
    QEL_DPRINTF(g_dcInstance, "Intro %d of unit %d skipped: %s\n", index, unitID, problem);
    return false;
}

Instance* INSTANCE_IntroduceUnitIntro(LevelIntro* intro, const SectionSpan& unitData, int32_t unitID, int32_t index,
                                      int32_t netOrigin, bool force) {
    if (!INSTANCE_CheckIntro(intro, unitData, unitID, index)) return nullptr;
    return INSTANCE_Introduce(intro, unitID, netOrigin, force);
}
