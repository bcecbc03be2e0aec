/*
 * Checks a gear record and the blocks it refers to against the bounds of the object's data. The
 * tests run in order, each covering the reads that follow it, and the first failure ends the check
 * with its reason.
 */
#include "data/objects/gear_object_data.h"

#include "data/res/section_span.h"

namespace {

// Returns false so that a test can report and leave in one statement; a null `why` drops the text.
bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// The set, each model and what each names lie inside; the counts fit.
bool AimPoseSetHolds(const SectionSpan& span, qel::Ref32<GearAimPoseSet> ref, std::string* why) {
    if (ref.IsNull()) return true;
    if (!span.Holds(ref.Offset(), 1, sizeof(GearAimPoseSet), 4)) return Fail(why, "gear aim-pose set outside the object");
    const GearAimPoseSet& set = *ref.Get();
    // Must precede the cast to uint64_t, which would turn -1 into a huge count.
    if (set.count < 0) return Fail(why, "gear aim-pose set with a negative count");
    if (!span.Holds(set.models.Offset(), static_cast<uint64_t>(set.count), sizeof(GearAimPoseModel), 4))
        return Fail(why, "gear aim-pose models outside the object");
    for (int32_t i = 0; i < set.count; ++i) {
        const GearAimPoseModel& model = set.models.Get()[i];
        if (model.featureCount < 0 || model.featureCount > kGearAimPoseMaxFeatures || model.rows < 0)
            return Fail(why, "gear aim-pose model with a bad feature or row count");
        // Three features need 4 rows in term mode 0, 10 in mode 1 (6 pairs more) and 20 in mode 2
        // (10 triples more). The row count may be larger than needed.
        if (model.rows < GearAimPoseRowsNeeded(model.featureCount, model.termMode))
            return Fail(why, "gear aim-pose model with fewer coefficient rows than its terms");
        if (!span.Holds(model.coefficients.Offset(), static_cast<uint64_t>(model.rows), 2 * sizeof(float), 4))
            return Fail(why, "gear aim-pose coefficients outside the object");
        if (!span.Holds(model.features.Offset(), static_cast<uint64_t>(model.featureCount), sizeof(GearAimPoseFeature), 4))
            return Fail(why, "gear aim-pose features outside the object");
    }
    return true;
}

}  // namespace

bool GearObjectData_Check(const SectionSpan& span, uint32_t at, std::string* why) {
    if (!span.Holds(at, 1, sizeof(GearObjectRecord), 4)) return Fail(why, "gear settings outside the object");
    const auto& record = *qel::Ref32<GearObjectRecord>::FromOffset(at).Get();
    if (record.kind < 0 || record.kind >= kGearKindCount) return Fail(why, "gear kind outside the kind table");
    // A grapple must reach byte 196, past the 184 of the plain record tested above, because its
    // rope lengths follow that record.
    if (record.kind == kGearKindGrapple && !span.Holds(at, 1, kGearGrappleRecordMinBytes, 4))
        return Fail(why, "grapple rope tuning outside the object");
    if (record.maximumCount < 0 || record.refill < 0 || record.cooldown < 0)
        return Fail(why, "gear with a negative count or cooldown");
    // The body is optional: a null reference asks for zero elements, a set one for 52 bytes. The
    // launch record below works the same way.
    if (!span.Holds(record.body.Offset(), record.body.IsNull() ? 0 : 1, kGearBodyRecordBytes, 4))
        return Fail(why, "gear body parameters outside the object");
    if (!span.Holds(record.launch.Offset(), record.launch.IsNull() ? 0 : 1, sizeof(GearLaunchRecord), 4))
        return Fail(why, "gear launch record outside the object");
    // Runs for every kind, not only grapples; a null set passes.
    return AimPoseSetHolds(span, record.aimPoseModels, why);
}
