#include "data/objects/gear_object_data.h"

#include "data/res/section_span.h"

namespace {

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

bool GearObjectData_Check(const SectionSpan& span, uint32_t at, std::string* why) {
    if (!span.Holds(at, 1, sizeof(GearObjectRecord), 4)) return Fail(why, "gear settings outside the object");
    const auto& record = *qel::Ref32<GearObjectRecord>::FromOffset(at).Get();
    if (record.kind < 0 || record.kind >= kGearKindCount) return Fail(why, "gear kind outside the kind table");
    if (record.maximumCount < 0 || record.refill < 0 || record.cooldown < 0)
        return Fail(why, "gear with a negative count or cooldown");
    if (!span.Holds(record.body.Offset(), record.body.IsNull() ? 0 : 1, kGearBodyRecordBytes, 4))
        return Fail(why, "gear body parameters outside the object");
    if (!span.Holds(record.launch.Offset(), record.launch.IsNull() ? 0 : 1, sizeof(GearLaunchRecord), 4))
        return Fail(why, "gear launch record outside the object");
    return true;
}
