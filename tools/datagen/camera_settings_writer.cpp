/*
 * Turns camera settings specs into binary resource sections and supplies demo values for them. The
 * LayOut functions reserve or add the main record first, stamp its mode where it has one, clear
 * the pointers it carries, then append the lists and link them by offset. The Build functions wrap
 * such a layout as a section with an id and, for camera settings, a subtype.
 * DemoCameraSettingsSections runs the Demo specs through the matching builders. Camera shakes go a
 * similar way: a raw shake section plus an object whose key table refers to it.
 */
#include "datagen/camera_settings_writer.h"

#include <cstddef>
#include <cstring>

#include "data/objects/object_definition.h"
#include "anim/anim_request.h"
#include "anim/event_list_format.h"
#include "datagen/object_writer.h"

namespace datagen {

// The record is written whole first, with the pair count taken from the vector and the header mode
// fixed at 3; the pairs are linked afterwards and only if there are some.
SectionLayout LayOutTransitionSettings(const TransitionSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(CameraTransitionSettings));
    CameraTransitionSettings record{};
    record.header.mode = 3;
    record.defaultDuration = spec.defaultDuration;
    record.pairCount = static_cast<uint32_t>(spec.pairs.size());
    layout.Put(base, record);
    if (!spec.pairs.empty())
        layout.Ref(base + offsetof(CameraTransitionSettings, pairs), layout.AddArray(spec.pairs));
    return layout;
}

ResSectionSpec BuildTransitionSettingsSection(const TransitionSettingsSpec& spec) {
    ResSectionSpec section = LayOutTransitionSettings(spec).Section(7, spec.itemId);
    // Section sets the type and id passed to it; the subtype is added here, as in the other camera
    // settings builders.
    section.subType = kCameraSettingsItemSubType;
    return section;
}

namespace {

// A counted list of definitions at `slot`: its header and its records.
void DefinitionList(SectionLayout& layout, uint32_t slot, const std::vector<TrackedPointDefinitionRecord>& defs) {
    // An empty list adds no header and leaves the slot untouched, so callers have to clear the
    // slot first for it to read as null.
    if (defs.empty()) return;
    const uint32_t header = layout.Reserve(sizeof(TrackedPointDefinitionList));
    layout.Put(header + offsetof(TrackedPointDefinitionList, count), static_cast<uint32_t>(defs.size()));
    layout.Ref(header + offsetof(TrackedPointDefinitionList, definitions), layout.AddArray(defs));
    layout.Ref(slot, header);
}

}  // namespace

// The section comes in two lengths: without look tuning it ends after the first
// kGameCameraSettingsBaseSize bytes of the record. References and counts are prepared on a copy,
// and the spec stays unchanged.
SectionLayout LayOutGameCameraSettings(const GameCameraSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t size = spec.withLookTuning ? sizeof(GameCameraSettings) : kGameCameraSettingsBaseSize;
    const uint32_t base = layout.Reserve(size);
    GameCameraSettings record = spec.record;
    record.header.mode = 11;
    record.pivotList = nullptr;
    record.lookList = nullptr;
    // The count field has 16 bits, so the list has to stay within 65535 ids.
    record.attachIdCount = static_cast<uint16_t>(spec.attachIds.size());
    record.attachIds = nullptr;
    record.modeEntryCount = static_cast<uint32_t>(spec.modeEntries.size());
    record.modeEntries = nullptr;
    record.contextClassCount = static_cast<uint32_t>(spec.contextClasses.size());
    record.contextClasses = nullptr;
    // Copied by byte count because the reserved space may be shorter than the record; storing the
    // whole struct would write past the short form.
    std::memcpy(layout.Data().data() + base, &record, size);
    DefinitionList(layout, base + offsetof(GameCameraSettings, pivotList), spec.pivotDefinitions);
    DefinitionList(layout, base + offsetof(GameCameraSettings, lookList), spec.lookDefinitions);
    if (!spec.attachIds.empty())
        layout.Ref(base + offsetof(GameCameraSettings, attachIds), layout.AddArray(spec.attachIds));
    if (!spec.modeEntries.empty()) {
        // The entries are reserved together so that they stay contiguous. Their keys and commands,
        // whose lengths differ from entry to entry, are added behind the block and linked back.
        const uint32_t entries = layout.Reserve(sizeof(GameCameraModeEntry) * spec.modeEntries.size());
        layout.Ref(base + offsetof(GameCameraSettings, modeEntries), entries);
        for (size_t i = 0; i < spec.modeEntries.size(); ++i) {
            const uint32_t at = entries + static_cast<uint32_t>(i * sizeof(GameCameraModeEntry));
            const GameCameraSettingsSpec::ModeEntry& entry = spec.modeEntries[i];
            layout.Put(at + offsetof(GameCameraModeEntry, keyCount), static_cast<uint32_t>(entry.keys.size()));
            layout.Put(at + offsetof(GameCameraModeEntry, commandCount), static_cast<uint32_t>(entry.commands.size()));
            if (!entry.keys.empty()) layout.Ref(at + offsetof(GameCameraModeEntry, keys), layout.AddArray(entry.keys));
            if (!entry.commands.empty())
                layout.Ref(at + offsetof(GameCameraModeEntry, commands), layout.AddArray(entry.commands));
        }
    }
    if (!spec.contextClasses.empty()) {
        // Same arrangement as the mode entries: one block of fixed-size classes, then a separate
        // key array for each class that has keys.
        const uint32_t classes = layout.Reserve(sizeof(GameCameraContextClass) * spec.contextClasses.size());
        layout.Ref(base + offsetof(GameCameraSettings, contextClasses), classes);
        for (size_t i = 0; i < spec.contextClasses.size(); ++i) {
            const uint32_t at = classes + static_cast<uint32_t>(i * sizeof(GameCameraContextClass));
            const GameCameraSettingsSpec::ContextClass& entry = spec.contextClasses[i];
            layout.Put(at + offsetof(GameCameraContextClass, classNumber), entry.classNumber);
            layout.Put(at + offsetof(GameCameraContextClass, keyCount), static_cast<uint32_t>(entry.keys.size()));
            if (!entry.keys.empty())
                layout.Ref(at + offsetof(GameCameraContextClass, keys), layout.AddArray(entry.keys));
        }
    }
    return layout;
}

ResSectionSpec BuildGameCameraSettingsSection(const GameCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutGameCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

// The table has no mode header, just a count and a reference. With no curves the count is 0 and no
// reference is made.
SectionLayout LayOutCameraResponseCurves(const std::vector<ByteCurve>& curves) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(CameraResponseCurveTable));
    layout.Put(base + offsetof(CameraResponseCurveTable, count), static_cast<uint32_t>(curves.size()));
    if (!curves.empty()) layout.Ref(base + offsetof(CameraResponseCurveTable, curves), layout.AddArray(curves));
    return layout;
}

ResSectionSpec BuildCameraResponseCurvesSection(uint32_t itemId, const std::vector<ByteCurve>& curves) {
    ResSectionSpec section = LayOutCameraResponseCurves(curves).Section(7, itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

ByteCurve LinearByteCurve() {
    ByteCurve curve{};
    for (int32_t i = 0; i < kByteCurveSize; ++i)
        curve.values[i] = static_cast<uint8_t>((i * 255 + (kByteCurveSize - 1) / 2) / (kByteCurveSize - 1));
    return curve;
}

GameCameraSettingsSpec DemoGameCameraSettings() {
    GameCameraSettingsSpec spec;
    spec.itemId = kDemoGameCameraSettingsId;
    TrackedPointDefinitionRecord point{};
    point.offset[2] = kDemoCameraPivotHeight;
    // Pivot and look lists each hold a copy of one point, so index 0, set below, is the only one
    // that exists in either.
    spec.pivotDefinitions = {point};
    spec.lookDefinitions = {point};
    GameCameraSettings& r = spec.record;
    r.horizonAbove = 60.0f;
    r.horizonBelow = 60.0f;
    r.pivotIndex = 0;
    r.lookIndex = 0;
    r.distance = kDemoCameraDistance;
    // How fast the distance may change: without it the camera, once a
    // collision pulled it in, would never go back out to its distance.
    r.distanceRate = kDemoCameraDistanceRate;
    r.fov = 60.0f;
    r.positionFollowSpeed = 3000.0f;
    r.idleDelay = 2.0f;
    r.idleFadeTime = 1.0f;
    r.idleTimeScale = 1.0f;
    r.yawForceSetIndex = 0;
    r.yawAngleIndex = -1;
    r.pitchAngleIndex = -1;
    // The camera keeps out of the yard's walls and platform: a probe the
    // size of a head, pulled in no closer than a body length.
    r.collisionOn = 1;
    r.collisionRadius = kDemoCameraCollisionRadius;
    r.collisionMinimum = kDemoCameraCollisionMinimum;
    // The tuning fields are set in the record regardless of the spec's withLookTuning; that flag
    // decides whether they reach the section.
    for (AxisTuning* axis : {&r.lookTuning.horizontal, &r.lookTuning.vertical}) {
        axis->curve = 0;
        axis->base = 90.0f;
        axis->accel = 720.0f;
        axis->decel = 720.0f;
        axis->fullTilt = 90.0f;
    }
    r.lookTuning.maxAbove = 60.0f;
    r.lookTuning.maxBelow = 60.0f;
    // In situation 1 (on foot, nothing in particular) the camera keeps its
    // own distance: command 3 {distance, no spread, start 0, factor 0.5}.
    CameraRequestEntry distance{};
    distance.type = 3;
    const float words[4] = {kDemoCameraModeDistance, 0.0f, 0.0f, 0.5f};
    // The four floats are copied as raw bytes into the payload, so their order in `words` is the
    // command's argument order. The follow command below stores a plain 1 instead.
    std::memcpy(distance.payload, words, sizeof words);
    // Command 32 turns the pivot frame with the hero's heading, so the yaw
    // force set's fixed angle stays behind the hero as it turns.
    CameraRequestEntry follow{};
    follow.type = 32;
    follow.payload[0] = 1;
    // One mode entry: its single key is 1, and its commands are the two built above, in that
    // order.
    spec.modeEntries = {{{1}, {distance, follow}}};
    return spec;
}

namespace {

// A setup record at `at` with its definition lists.
void PutCombatSetup(SectionLayout& layout, uint32_t at, const CombatSetupSpec& setup) {
    CombatSetupSettings record = setup.record;
    record.pivotList = nullptr;
    record.lookList = nullptr;
    layout.Put(at, record);
    DefinitionList(layout, at + offsetof(CombatSetupSettings, pivotList), setup.pivotDefinitions);
    DefinitionList(layout, at + offsetof(CombatSetupSettings, lookList), setup.lookDefinitions);
}

// Reserving the setup before its lists are added keeps the record in one piece; the offset
// returned is what other records link to.
uint32_t AddCombatSetup(SectionLayout& layout, const CombatSetupSpec& setup) {
    const uint32_t at = layout.Reserve(sizeof(CombatSetupSettings));
    PutCombatSetup(layout, at, setup);
    return at;
}

LookTuning DemoLookTuning() {
    LookTuning tuning{};
    for (AxisTuning* axis : {&tuning.horizontal, &tuning.vertical}) {
        axis->curve = 0;
        axis->base = 90.0f;
        axis->accel = 720.0f;
        axis->decel = 720.0f;
        axis->fullTilt = 90.0f;
    }
    tuning.maxAbove = 60.0f;
    tuning.maxBelow = 60.0f;
    return tuning;
}

TrackedPointDefinitionRecord DemoPoint() {
    TrackedPointDefinitionRecord point{};
    point.offset[2] = kDemoCameraPivotHeight;
    return point;
}

}  // namespace

// The override sets sit directly behind the main record, not behind a reference, so both are
// reserved in one go. Low, middle and high setups are always written; the blend curve and look
// tuning only when their flags ask for them, leaving null otherwise.
SectionLayout LayOutCombatCameraSettings(const CombatCameraSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t sets = static_cast<uint32_t>(spec.overrideSets.size());
    const uint32_t base = layout.Reserve(sizeof(CombatCameraSettings) + sets * sizeof(CombatOverrideSet));
    CombatCameraSettings record = spec.record;
    record.header.mode = 12;
    record.middle = nullptr;
    record.low = nullptr;
    record.high = nullptr;
    record.blendCurve = nullptr;
    record.lookTuning = nullptr;
    record.overrideSetCount = sets;
    layout.Put(base, record);
    layout.Ref(base + offsetof(CombatCameraSettings, middle), AddCombatSetup(layout, spec.middle));
    layout.Ref(base + offsetof(CombatCameraSettings, low), AddCombatSetup(layout, spec.low));
    layout.Ref(base + offsetof(CombatCameraSettings, high), AddCombatSetup(layout, spec.high));
    if (spec.withBlendCurve)
        layout.Ref(base + offsetof(CombatCameraSettings, blendCurve), layout.AddRecord(spec.blendCurve));
    if (spec.withLookTuning)
        layout.Ref(base + offsetof(CombatCameraSettings, lookTuning), layout.AddRecord(spec.lookTuning));
    // Offsets of the extra records, in spec order. All four lists must be complete before the sets
    // are walked, because overrides name their targets by index. An extra record is written once
    // even if several overrides use it, or none.
    std::vector<uint32_t> setups, limits, curves, tunings;
    for (const CombatSetupSpec& setup : spec.extraSetups) setups.push_back(AddCombatSetup(layout, setup));
    for (const CameraAngleLimitRecord& limit : spec.extraLimits) limits.push_back(layout.AddRecord(limit));
    for (const CombatBlendCurve& curve : spec.extraCurves) curves.push_back(layout.AddRecord(curve));
    for (const LookTuning& tuning : spec.extraTunings) tunings.push_back(layout.AddRecord(tuning));
    for (uint32_t i = 0; i < sets; ++i) {
        const CombatCameraSettingsSpec::OverrideSet& set = spec.overrideSets[i];
        // Set i starts at base + sizeof(CombatCameraSettings) + i * sizeof(CombatOverrideSet); set
        // 0 follows the settings without a gap.
        const uint32_t at = base + static_cast<uint32_t>(sizeof(CombatCameraSettings)) + i * sizeof(CombatOverrideSet);
        layout.Put(at + offsetof(CombatOverrideSet, keyCount), static_cast<uint32_t>(set.keys.size()));
        if (!set.keys.empty()) layout.Ref(at + offsetof(CombatOverrideSet, keys), layout.AddArray(set.keys));
        layout.Put(at + offsetof(CombatOverrideSet, entryCount), static_cast<uint32_t>(set.entries.size()));
        // The counts are already stored by now, so a set without entries is finished here with
        // entryCount 0.
        if (set.entries.empty()) continue;
        const uint32_t entries = layout.Reserve(set.entries.size() * sizeof(CameraRequestEntry));
        layout.Ref(at + offsetof(CombatOverrideSet, entries), entries);
        for (size_t k = 0; k < set.entries.size(); ++k) {
            const CombatCameraSettingsSpec::Override& o = set.entries[k];
            const uint32_t entry = entries + static_cast<uint32_t>(k * sizeof(CameraRequestEntry));
            layout.Put(entry, o.type);
            // The value follows the four-byte type. For the types handled below it is replaced by
            // a reference; for the others it stays as the override's plain value.
            layout.Put(entry + 4, o.value);
            const std::vector<uint32_t>* targets = nullptr;
            // The type picks which index space `index` belongs to: 0 means the first extra setup
            // for a middle override but the first extra limit for a pitch limit.
            switch (o.type) {
                case kCombatOverrideMiddle:
                case kCombatOverrideLow:
                case kCombatOverrideHigh: targets = &setups; break;
                case kCombatOverridePitchLimit:
                case kCombatOverrideYawLimit: targets = &limits; break;
                case kCombatOverrideBlendCurve: targets = &curves; break;
                case kCombatOverrideLookTuning: targets = &tunings; break;
                default: break;
            }
            if (targets == nullptr) continue;
            // Cleared first, so an index that names nothing yields null. With two extra curves,
            // index 1 links to the second, while -1 or 2 leaves 0 instead of the override's value.
            layout.Put(entry + 4, 0u);
            if (o.index >= 0 && static_cast<size_t>(o.index) < targets->size())
                layout.Ref(entry + 4, (*targets)[static_cast<size_t>(o.index)]);
        }
    }
    return layout;
}

ResSectionSpec BuildCombatCameraSettingsSection(const CombatCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutCombatCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

// A fixed record with one definition list; clearing eyeList before the Put makes an empty eye list
// come out as null.
SectionLayout LayOutScopeCameraSettings(const ScopeCameraSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(ScopeCameraSettings));
    ScopeCameraSettings record = spec.record;
    record.header.mode = 14;
    record.eyeList = nullptr;
    layout.Put(base, record);
    DefinitionList(layout, base + offsetof(ScopeCameraSettings, eyeList), spec.eyeDefinitions);
    return layout;
}

ResSectionSpec BuildScopeCameraSettingsSection(const ScopeCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutScopeCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

// Two setups of two lists each and two command lists all hang off one record. Its pointers are
// cleared and its command counts set before it is stored, so the later steps just add data and
// link it.
SectionLayout LayOutVehicleCameraSettings(const VehicleCameraSettingsSpec& spec) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(VehicleCameraSettings));
    VehicleCameraSettings record = spec.record;
    record.header.mode = 13;
    for (VehicleSetupSettings* setup : {&record.slow, &record.fast}) {
        setup->pivotList = nullptr;
        setup->lookList = nullptr;
    }
    for (int32_t m = 0; m < 2; ++m) {
        record.rideCommands[m].count = static_cast<uint32_t>(spec.rideCommands[m].size());
        record.rideCommands[m].commands = nullptr;
    }
    layout.Put(base, record);
    const uint32_t slow = base + offsetof(VehicleCameraSettings, slow);
    const uint32_t fast = base + offsetof(VehicleCameraSettings, fast);
    DefinitionList(layout, slow + offsetof(VehicleSetupSettings, pivotList), spec.slowPivot);
    DefinitionList(layout, slow + offsetof(VehicleSetupSettings, lookList), spec.slowLook);
    DefinitionList(layout, fast + offsetof(VehicleSetupSettings, pivotList), spec.fastPivot);
    DefinitionList(layout, fast + offsetof(VehicleSetupSettings, lookList), spec.fastLook);
    for (int32_t m = 0; m < 2; ++m) {
        const std::vector<VehicleCameraSettingsSpec::Command>& list = spec.rideCommands[m];
        if (list.empty()) continue;
        const uint32_t at = layout.Reserve(list.size() * sizeof(VehicleCameraCommand));
        // The slot lies inside an array of lists held by the record itself, so m selects the list
        // and the inner offset its pointer. An empty list was skipped above and keeps null with
        // count 0.
        layout.Ref(base + offsetof(VehicleCameraSettings, rideCommands) + m * sizeof(VehicleCameraCommandList) +
                       offsetof(VehicleCameraCommandList, commands),
                   at);
        for (size_t i = 0; i < list.size(); ++i) {
            const uint32_t entry = at + static_cast<uint32_t>(i * sizeof(VehicleCameraCommand));
            layout.Put(entry, list[i].command);
            const int32_t type = list[i].command.type;
            // These two types use `value` as a reference to a definition list; any other command
            // keeps the value it came with.
            if (type == kVehicleCommandPivot || type == kVehicleCommandLook) {
                // DefinitionList does nothing for an empty list, so without this the command's old
                // number would remain where a reference is expected.
                layout.Put(entry + offsetof(VehicleCameraCommand, value), 0u);
                DefinitionList(layout, entry + offsetof(VehicleCameraCommand, value), list[i].definitions);
            }
        }
    }
    return layout;
}

ResSectionSpec BuildVehicleCameraSettingsSection(const VehicleCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutVehicleCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

// The record is added in one piece: nothing is linked from it, so no offset has to be kept.
SectionLayout LayOutAnchoredCameraSettings(const AnchoredCameraSettingsSpec& spec) {
    SectionLayout layout;
    AnchoredCameraSettings record = spec.record;
    record.header.mode = 4;
    layout.AddRecord(record);
    return layout;
}

ResSectionSpec BuildAnchoredCameraSettingsSection(const AnchoredCameraSettingsSpec& spec) {
    ResSectionSpec section = LayOutAnchoredCameraSettings(spec).Section(7, spec.itemId);
    section.subType = kCameraSettingsItemSubType;
    return section;
}

AnchoredCameraSettingsSpec DemoAnchoredCameraSettings() {
    AnchoredCameraSettingsSpec spec;
    spec.itemId = kDemoAnchoredCameraSettingsId;
    AnchoredCameraSettings& r = spec.record;
    for (AnchoredRateRecord* rate : {&r.yawRate, &r.pitchRate}) {
        // The curve is stored by value inside each rate record, whereas lookCurve below is a
        // number.
        rate->curve = LinearByteCurve();
        rate->deadZone = 2.0f;
        rate->ramp = 28.0f;
        rate->maximum = 90.0f;
    }
    r.lookCurve = 0;
    r.yawReturnRate = r.pitchReturnRate = 60.0f;
    r.yawRange = r.pitchRange = 30.0f;
    r.fov = 60.0f;
    return spec;
}

CombatCameraSettingsSpec DemoCombatCameraSettings() {
    CombatCameraSettingsSpec spec;
    spec.itemId = kDemoCombatCameraSettingsId;
    CombatCameraSettings& r = spec.record;
    r.collisionRadius = 20.0f;
    r.distanceSpeed = 600.0f;
    r.fadeDistance = 0.0f;
    const float distances[3] = {700.0f, 900.0f, 1100.0f};
    // Ordered low, middle, high to match `distances`, so low gets 700, middle 900 and high 1100.
    // The pointers let one loop fill the three members of the spec in place.
    CombatSetupSpec* setups[3] = {&spec.low, &spec.middle, &spec.high};
    for (int32_t i = 0; i < 3; ++i) {
        CombatSetupSpec& s = *setups[i];
        s.pivotDefinitions = {DemoPoint()};
        s.lookDefinitions = {DemoPoint()};
        s.record.distance = distances[i];
        s.record.fov = 60.0f;
        s.record.yawControllerIndex = -1;
        s.record.pitchControllerIndex = -1;
        s.record.focusWeight = 0.5f;
    }
    // The spec's withBlendCurve and withLookTuning are not set here; the values filled in reach
    // the section only if those flags are on.
    spec.blendCurve.deadBandBelow = spec.blendCurve.deadBandAbove = 50.0f;
    spec.blendCurve.below = spec.blendCurve.above = LinearByteCurve();
    spec.lookTuning = DemoLookTuning();
    return spec;
}

ScopeCameraSettingsSpec DemoScopeCameraSettings() {
    ScopeCameraSettingsSpec spec;
    spec.itemId = kDemoScopeCameraSettingsId;
    spec.eyeDefinitions = {DemoPoint()};
    ScopeCameraSettings& r = spec.record;
    r.lookTuning = DemoLookTuning();
    r.eyeIndex = 0;
    r.narrowestFov = 20.0f;
    r.widestFov = 60.0f;
    r.zoomRate = 40.0f;
    r.turnCurve = LinearByteCurve();
    return spec;
}

VehicleCameraSettingsSpec DemoVehicleCameraSettings() {
    VehicleCameraSettingsSpec spec;
    spec.itemId = kDemoVehicleCameraSettingsId;
    // The chained assignment gives all four lists the same single point, which is why index 0 fits
    // both setups below.
    spec.slowPivot = spec.slowLook = spec.fastPivot = spec.fastLook = {DemoPoint()};
    VehicleCameraSettings& r = spec.record;
    r.lookTuning = DemoLookTuning();
    for (VehicleSetupSettings* setup : {&r.slow, &r.fast}) {
        setup->pivotIndex = setup->lookIndex = 0;
        setup->fov = 60.0f;
        setup->distanceSpeed = 600.0f;
        setup->yawControllerIndex = setup->pitchControllerIndex = -1;
    }
    // The setups differ in speed and distance (0 and 900 against 600 and 1200) and in the fast
    // one's look offset; the other fields set here are equal.
    r.slow.speed = 0.0f;
    r.slow.distance = 900.0f;
    r.fast.speed = 600.0f;
    r.fast.distance = 1200.0f;
    r.fast.lookOffset[0] = 100.0f;
    r.speedCurve = LinearByteCurve();
    r.steeringCurve = LinearByteCurve();
    r.collisionRadius = 20.0f;
    return spec;
}

TransitionSettingsSpec DemoTransitionSettings() {
    TransitionSettingsSpec spec;
    spec.itemId = kDemoTransitionSettingsId;
    spec.defaultDuration = 0.4f;
    // 11 and 12 are the header modes written above for the game and the combat settings. The pair
    // 12, 11 gets no entry of its own.
    spec.pairs = {{11, 12, 0.5f}};
    return spec;
}

std::vector<ResSectionSpec> DemoCameraSettingsSections() {
    return {BuildTransitionSettingsSection(DemoTransitionSettings()),
            BuildGameCameraSettingsSection(DemoGameCameraSettings()),
            BuildCombatCameraSettingsSection(DemoCombatCameraSettings()),
            BuildScopeCameraSettingsSection(DemoScopeCameraSettings()),
            BuildVehicleCameraSettingsSection(DemoVehicleCameraSettings()),
            BuildAnchoredCameraSettingsSection(DemoAnchoredCameraSettings()),
            BuildCameraResponseCurvesSection(kDemoCameraCurvesId, {LinearByteCurve()})};
}

// The definition is copied as it stands, without a SectionLayout, since nothing in it gets linked.
// Only the first kCameraShakeDataSize bytes are kept, so the struct must be at least that large.
ResSectionSpec BuildCameraShakeSection(uint32_t itemId, const CameraShakeDefinition& definition) {
    ResSectionSpec section;
    section.type = 7;
    section.subType = kCameraShakeItemSubType;
    section.id = itemId;
    section.data.resize(kCameraShakeDataSize);
    std::memcpy(section.data.data(), &definition, kCameraShakeDataSize);
    return section;
}

SectionLayout LayOutCameraShakesObject(const std::vector<CameraShakeKeyEntry>& entries) {
    SectionLayout layout;
    // The object definition has to be laid out first: it then starts at offset 0, which is why the
    // Ref below uses the field's offset with no base added.
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t table = layout.Reserve(sizeof(CameraShakeKeyTable));
    layout.Ref(offsetof(ObjectDefinition, ownTables), table);
    // The count is written even for an empty table, so the object still refers to a table that
    // says 0.
    layout.Put(table + offsetof(CameraShakeKeyTable, count), static_cast<uint32_t>(entries.size()));
    if (!entries.empty()) layout.Ref(table + offsetof(CameraShakeKeyTable, entries), layout.AddArray(entries));
    return layout;
}

ResSectionSpec BuildCameraShakesObjectSection(uint32_t objectId, const std::vector<CameraShakeKeyEntry>& entries) {
    return LayOutCameraShakesObject(entries).Section(11, objectId);
}

CameraShakeDefinition DemoShakeDefinition() {
    CameraShakeDefinition shake{};
    CameraShakeCurve& sway = shake.curves[kShakeCurveTranslateX];
    // Fills the whole envelope with the highest byte value, so it is flat from end to end; the
    // curves not touched here stay zero from the initialiser.
    std::memset(sway.envelope, 255, sizeof sway.envelope);
    sway.amplitude = 10.0f;
    sway.period = 1.0f;
    sway.randomness = 0.0f;
    shake.duration = kDemoShakeSeconds;
    shake.falloffRadius = 1.0f;
    return shake;
}

ResFileSpec BuildDemoCameraShakesFile(uint32_t objectId) {
    ResFileSpec file;
    // Both sections have to agree: the table entry names the shake item by the same id the first
    // section carries, and repeats the duration stored in the definition.
    file.sections = {BuildCameraShakeSection(kDemoShakeItemId, DemoShakeDefinition()),
                     BuildCameraShakesObjectSection(
                         objectId, {CameraShakeKeyEntry{static_cast<int32_t>(kDemoShakeItemId), kDemoShakeSeconds,
                                                        kDemoShakeKey}})};
    return file;
}

// Shares its id with the animIds entry in DemoShakerDefinition, which is how the object's request
// reaches this animation. The event frame used there has to lie within these 70 keys.
AnimationSpec DemoShakerAnimation() {
    AnimationSpec spec;
    spec.id = kDemoShakerAnimationId;
    spec.keyCount = 70;
    spec.frameTime = 100;
    spec.bones.resize(2);
    return spec;
}

ObjectDefinitionSpec DemoShakerDefinition() {
    // The turntable's skeleton and program, playing its 70 frames once; the
    // command fires at frame 62.
    ObjectDefinitionSpec shaker = DemoTurntableDefinition();
    // Indexing model record 0, and request 0 below, relies on DemoTurntableDefinition supplying at
    // least one of each.
    shaker.modelRecords[0].primitives.clear();   // the skeleton only
    shaker.animIds = {kDemoShakerAnimationId};
    shaker.animRequests[0].record.playMode = kAnimPlayOnce;
    AnimEventSpec shake;
    shake.eventClass = kEventClassCommand;
    shake.frame = kDemoShakerEventFrame;
    // The shake key travels in a single byte, so it must lie between 0 and 255 to match the entry
    // in the key table.
    shake.data = {11, 0, static_cast<uint8_t>(kDemoShakeKey), 0};
    // Assigning replaces the event lists taken over from the turntable, leaving one list with this
    // single event.
    shaker.animEvents = {AnimEventListBytes({shake})};
    return shaker;
}

}  // namespace datagen
