/*
 * Keeps the player's per-bone shading and a small table of tracked objects. Each update works out
 * an environment factor from the weather, moves one pair of values per region up or down by the
 * masks and tuning rates, and spreads the pairs over the bones. The bones are then averaged back
 * into per-region values for the instance's model set, while the tint goes to the render model.
 * The tracked-object table is separate: it holds instance handles with the time they were added
 * and gives up the oldest when full. Both objects are reached through file-level pointers that
 * start null.
 */
#include "game/player/global_player_block.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/game_time.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_object_data.h"
#include "game/player/player_object_check.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_set.h"
#include "instance/record/instance.h"
#include "render/backend/render_model_instance.h"
#include "render/layer/instance_drawable.h"

namespace {
GlobalPlayerBlock* s_block = nullptr;
TrackedObjectTable* s_tracked = nullptr;
WeatherIntensitySource s_weather = nullptr;

// Covered: standing more than this below the unit's ceiling at the player.
constexpr float kCoverDepth = 100.0f;
// A falling tint moves at this share of the rising speed.
constexpr float kTintFallFactor = 0.5f;
// A bone above its region fades only while the previous list's mean stays
// below 1 - 1 / (count x this).
constexpr float kBoneFadeLimitScale = 8.0f;

// The body model's bone lists, in the order the regions use them: the whole
// body, the head, the neck, two hands, two forearms, two arms and two legs.
constexpr uint8_t kBodyBones[37] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
constexpr uint8_t kHeadBones[7] = {45, 46, 47, 48, 49, 50, 51};
constexpr uint8_t kNeckBones[3] = {42, 43, 44};
constexpr uint8_t kLeftHandBones[2] = {37, 38};
constexpr uint8_t kRightHandBones[2] = {39, 40};
constexpr uint8_t kLeftForearmBones[3] = {10, 11, 12};
constexpr uint8_t kRightForearmBones[3] = {13, 14, 15};
constexpr uint8_t kLeftArmBones[8] = {16, 17, 18, 19, 20, 21, 22, 23};
constexpr uint8_t kRightArmBones[8] = {24, 25, 26, 27, 28, 29, 30, 31};
// The two leg lists share sixteen bones (0-9, 32-36 and 41) and also repeat bones of the forearm
// and arm lists. Bone 41 appears in no other list.
constexpr uint8_t kLeftLegBones[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 32, 33, 34, 35, 36, 41, 10, 11, 12, 16, 17};
constexpr uint8_t kRightLegBones[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 32, 33, 34, 35, 36, 41, 13, 14, 15, 24, 25};

// Each region's bone lists, in the order of the render model's region rows
// (regions 2-7).
struct RegionLists {
    // Unused list entries are null with a count of 0. The averaging loop looks only at the counts,
    // so the two arrays must stay in step.
    int32_t region;
    const uint8_t* lists[4];
    size_t counts[4];
};
// An entry's position, not its region number, decides which row and lanes it fills, so reordering
// entries changes what the model receives.
constexpr RegionLists kRegionLists[6] = {
    {2, {kLeftHandBones, kRightHandBones, kLeftForearmBones, kRightForearmBones}, {std::size(kLeftHandBones), std::size(kRightHandBones), std::size(kLeftForearmBones), std::size(kRightForearmBones)}},
    {3, {kLeftLegBones, kRightLegBones, nullptr, nullptr}, {std::size(kLeftLegBones), std::size(kRightLegBones), 0, 0}},
    {4, {kLeftArmBones, kRightArmBones, nullptr, nullptr}, {std::size(kLeftArmBones), std::size(kRightArmBones), 0, 0}},
    {5, {kNeckBones, nullptr, nullptr, nullptr}, {std::size(kNeckBones), 0, 0, 0}},
    {6, {kHeadBones, nullptr, nullptr, nullptr}, {std::size(kHeadBones), 0, 0, 0}},
    {7, {kBodyBones, nullptr, nullptr, nullptr}, {std::size(kBodyBones), 0, 0, 0}},
};
static_assert(sizeof kRegionLists / sizeof kRegionLists[0] ==
              qel::kBodyShadeRegionParams * qel::kBodyShadeRegionsPerParam);
// The rows fit the model set's slots; the tint lies past them, so the
// drawable's copy of the model set never overwrites it.
static_assert(qel::kBodyShadeRegionParam + qel::kBodyShadeRegionParams <= InstanceModelSet::kParameterSlots);
static_assert(qel::kBodyShadeTintParam >= static_cast<uint32_t>(InstanceModelSet::kParameterSlots) &&
              qel::kBodyShadeTintParam < 8);

// Null when the instance has no player object data; callers must supply their own fallback.
const PlayerRegionShadingTuning* TuningOf(const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    return data != nullptr ? &data->regionShading : nullptr;
}

float Clamp(float v, float maximum) {
    // Written as a negated test so that a NaN also becomes 0. A maximum of 0 or less gives 0 for
    // any positive value.
    if (!(v > 0.0f)) return 0.0f;
    return v > maximum ? (maximum > 0.0f ? maximum : 0.0f) : v;
}

// The ambient colour of the unit the instance stands in (its four bytes),
// false without one.
bool AmbientColour(const Instance* instance, float out[4]) {
    const LevelRecord* level = STREAM_GetLevelWithID(instance->streamUnitID);
    const LevelUnitEnvironment* environment = level != nullptr ? level->environmentRecord.Get() : nullptr;
    if (environment == nullptr) return false;
    uint8_t bytes[4];
    std::memcpy(bytes, environment->ambientColour, 4);
    // Maps a byte to the range 0 to 1: 255 becomes 1 and 51 becomes 0.2.
    for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<float>(bytes[i]) / 255.0f;
    return true;
}

bool Covered(const Instance* instance) {
    const LevelRecord* level = STREAM_GetLevelWithID(instance->streamUnitID);
    if (level == nullptr) return false;
    const float ceiling = STREAM_SampleUnitHeightField(level, instance->position);
    // A unit without a height field counts as open. With a ceiling of 500, a player at z 390 is
    // covered and one at 450 is not.
    return ceiling != kNoHeightField && instance->position.z < ceiling - kCoverDepth;
}
}  // namespace

void GlobalPlayerBlock::Reset() {
    for (int32_t i = 0; i < kPairs; ++i) first[i] = second[i] = 0.0f;
    firstMask = tintMask = thirdMask = 0;
    environmentFactor = 0.0f;
    for (BoneShade& b : bones) b = BoneShade{};
    for (int32_t i = 0; i < 4; ++i) tint[i] = defaultVector[i] = kGlobalPlayerBlockDefault[i];
    // The first two 16-byte entries are cleared and copied forward across
    // the table, so every word ends zero.
    std::memset(table, 0, 32);
    // Eight words are the 32 bytes cleared above, so each word copies one already known to be
    // zero.
    for (int32_t i = 8; i < kTableWords; ++i) table[i] = table[i - 8];
}

void GlobalPlayerBlock::Update(float frame, Instance* instance) {
    if (instance == nullptr || instance->scriptObject == nullptr) return;
    // The model instance the player is drawn with now (null while it has none).
    qel::CommonRenderModelInstance* render = qel::GetInstanceRenderModel(instance);
    // The intensity is in hundredths, so 50 gives a factor of 0.5. A nonzero flag switches the
    // weather off altogether.
    environmentFactor = flag != 0 ? 0.0f : static_cast<float>(PLAYER_WeatherIntensity()) * 0.01f;
    // The ceiling is sampled only when there is weather for it to block.
    if (environmentFactor > 0.0f && Covered(instance)) environmentFactor = 0.0f;
    // The regions come first so that the hand-over sends this frame's bones and tint, not the last
    // frame's.
    UpdateRegions(frame, instance);
    HandOverShading(instance, render);
}

void GlobalPlayerBlock::HandOverShading(Instance* instance, qel::CommonRenderModelInstance* render) const {
    if (render != nullptr) {
        // Preparing the block: an unchanged tint costs the model no frame copy.
        float current[4];
        render->GetParam(qel::kBodyShadeTintParam, current);
        if (std::memcmp(current, tint, sizeof current) != 0) render->SetParam(qel::kBodyShadeTintParam, tint);
    }
    // The region rows do not depend on the render model: they are still written when it is null,
    // as long as the instance has a model set.
    InstanceModelSet* set = instance != nullptr ? instance->modelSet : nullptr;
    if (set == nullptr) return;
    float rows[qel::kBodyShadeRegionParams][4] = {};
    for (uint32_t r = 0; r < sizeof kRegionLists / sizeof kRegionLists[0]; ++r) {
        float sumFirst = 0.0f, sumSecond = 0.0f;
        int32_t used = 0;
        for (int32_t l = 0; l < 4; ++l) {
            for (size_t i = 0; i < kRegionLists[r].counts[l]; ++i) {
                // The index is not checked here, so kBones must stay above 51, the highest bone
                // listed.
                const BoneShade& b = bones[kRegionLists[r].lists[l][i]];
                sumFirst += b.first;
                sumSecond += b.second;
                // Counts list entries, not distinct bones. The legs give 42 entries, and the
                // sixteen bones they share weigh double in the mean. Each region's first list is
                // non-empty, so the division below never meets 0.
                ++used;
            }
        }
        const uint32_t row = r / qel::kBodyShadeRegionsPerParam;
        // A region takes two neighbouring lanes, first then second. With two regions to a row,
        // region 5 (r = 3) lands in row 1, lanes 2 and 3.
        const uint32_t lane = (r % qel::kBodyShadeRegionsPerParam) * 2;
        rows[row][lane] = sumFirst / static_cast<float>(used);
        rows[row][lane + 1] = sumSecond / static_cast<float>(used);
    }
    for (uint32_t p = 0; p < qel::kBodyShadeRegionParams; ++p)
        InstanceModelSet::SetParameter(set, static_cast<int32_t>(qel::kBodyShadeRegionParam + p),
                                       qel::Vector4(rows[p][0], rows[p][1], rows[p][2], rows[p][3]));
}

void GlobalPlayerBlock::UpdateRegions(float frame, Instance* instance) {
    // A frame that is not a number changes nothing.
    if (!std::isfinite(frame)) return;
    const PlayerRegionShadingTuning* t = TuningOf(instance);
    // Stands in when the player has no tuning, so the rates below can be read without a null test.
    // ClampRegions then brings the pairs to 0 anyway.
    const PlayerRegionShadingTuning none{};
    const PlayerRegionShadingTuning& r = t != nullptr ? *t : none;
    float ambient[4];
    // With no bit set in tintMask, or no environment record for the unit, the tint holds its last
    // value.
    if (tintMask != 0 && AmbientColour(instance, ambient)) {
        const float step = frame * r.secondBuildUp;
        for (int32_t i = 0; i < 4; ++i) {
            const float d = ambient[i] - tint[i];
            const float most = d >= 0.0f ? step : step * kTintFallFactor;
            // Lands exactly on the target once it is within reach, so the tint cannot swing around
            // it. With a step of 0.1, a tint of 0.5 goes to 0.6 toward 0.8, but only to 0.45
            // toward 0.2.
            tint[i] += std::fabs(d) <= most ? d : (d > 0.0f ? most : -most);
        }
    }
    for (int32_t i = 0; i < kPairs; ++i) {
        const uint32_t bit = 1u << i;
        // The first matching case wins: the region's own firstMask bit, then weather, then
        // thirdMask, then fading. Weather has no region bit, so it reaches each region that
        // firstMask leaves out.
        if (firstMask & bit) {
            first[i] += frame * r.firstBuildUp;
            second[i] -= frame * r.secondFade;
        } else if (environmentFactor > 0.0f) {
            // The factor is scaled by 0.01 once more, so an intensity of 100 builds up at a
            // hundredth of the firstMask rate.
            first[i] += 0.01f * environmentFactor * frame * r.firstBuildUp;
            second[i] -= 0.01f * environmentFactor * frame * r.secondFade;
        } else if (thirdMask & bit) {
            first[i] += frame * r.alternateRate;
            second[i] -= frame * r.alternateRate;
        } else {
            first[i] -= frame * r.firstFade;
        }
        // Runs on top of the case above. A region with its firstMask bit but no tintMask bit
        // therefore loses secondFade twice in a frame.
        if (tintMask & bit)
            second[i] += frame * r.secondBuildUp;
        else
            second[i] -= frame * r.secondFade;
    }
    // Clamping waits until both adjustments are in, and must come before the bones read the pairs.
    ClampRegions(instance);
    // Regions are numbered from 1: region n is pair n - 1; region 1 has no bones.
    float limit = 0.0f;
    // The mean of each list becomes the fade limit of the next, so the order of these calls
    // affects the result. The limit starts at 0, which lets the body list fade.
    auto apply = [&](const uint8_t* list, int32_t count, int32_t region) {
        limit = ApplyRegionToBones(frame, list, count, first[region - 1], second[region - 1], limit, instance);
    };
    apply(kBodyBones, 37, 7);
    apply(kHeadBones, 7, 6);
    apply(kNeckBones, 3, 5);
    apply(kLeftHandBones, 2, 2);
    apply(kRightHandBones, 2, 2);
    apply(kLeftForearmBones, 3, 2);
    apply(kRightForearmBones, 3, 2);
    apply(kLeftArmBones, 8, 4);
    apply(kRightArmBones, 8, 4);
    // The legs come last, so bones they share with the body, forearm and arm lists end up with
    // region 3's second value.
    apply(kLeftLegBones, 21, 3);
    apply(kRightLegBones, 21, 3);
    for (BoneShade& b : bones) b.words[0] = b.words[1] = 0;
}

// Without tuning both maxima are 0, which empties the pairs.
void GlobalPlayerBlock::ClampRegions(const Instance* instance) {
    const PlayerRegionShadingTuning* t = TuningOf(instance);
    const float firstMaximum = t != nullptr ? t->firstMaximum : 0.0f;
    const float secondMaximum = t != nullptr ? t->secondMaximum : 0.0f;
    for (int32_t i = 0; i < kPairs; ++i) {
        first[i] = Clamp(first[i], firstMaximum);
        second[i] = Clamp(second[i], secondMaximum);
    }
}

float GlobalPlayerBlock::ApplyRegionToBones(float frame, const uint8_t* list, int32_t count, float regionFirst,
                                            float regionSecond, float limit, const Instance* instance) {
    // A mean of 0 leaves the next list free to fade.
    if (list == nullptr || count <= 0) return 0.0f;
    const PlayerRegionShadingTuning* t = TuningOf(instance);
    const float fade = frame * (t != nullptr ? t->boneFade : 0.0f);
    // For 2 bones the threshold is 1 - 1/16 = 0.9375; for 37 it is 1 - 1/296, about 0.997. Short
    // lists therefore stop fading sooner when the previous list is nearly full.
    const bool mayFade = limit < 1.0f - 1.0f / (static_cast<float>(count) * kBoneFadeLimitScale);
    float sum = 0.0f;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] >= kBones) continue;
        BoneShade& b = bones[list[i]];
        if (b.first > regionFirst && mayFade) b.first -= fade;
        // Also catches a fade that went too far: 0.52 less 0.05 is 0.47, which a region value of
        // 0.5 lifts back to 0.5. The second value has no such easing and is copied outright.
        if (b.first < regionFirst) b.first = regionFirst;
        b.second = regionSecond;
        sum += b.first;
        ++used;
    }
    return used > 0 ? sum / static_cast<float>(used) : 0.0f;
}

void PLAYER_UpdateGlobalBlock(float frame, Instance* instance) {
    if (GlobalPlayerBlock* block = PLAYER_GlobalBlock()) block->Update(frame, instance);
}

// Passing null removes the source, and the intensity then reads 0.
void PLAYER_SetWeatherIntensitySource(WeatherIntensitySource source) { s_weather = source; }
int32_t PLAYER_WeatherIntensity() { return s_weather != nullptr ? s_weather() : 0; }

void TrackedObjectTable::Purge() {
    for (int32_t i = 0; i < kSlots; ++i) {
        // A slot whose instance was reused (its serial changed) no longer
        // resolves: it is emptied.
        if (handles[i].serial != 0 && handles[i].Get() == nullptr) {
            handles[i].Set(nullptr);
            values[i][0] = values[i][1] = 0;
        }
    }
}

void TrackedObjectTable::Remove(const Instance* instance) {
    // Stale slots are cleared even when the instance is null.
    Purge();
    if (instance == nullptr) return;
    for (int32_t i = 0; i < kSlots; ++i) {
        if (handles[i].Get() != instance) continue;
        handles[i].Set(nullptr);
        values[i][0] = values[i][1] = 0;
    }
}

// True means the instance is in the table, whether new or already there; a repeated add keeps the
// original time. False means a null instance, or a full table with no entry older than the current
// enemy clock.
bool TrackedObjectTable::Add(Instance* instance) {
    if (instance == nullptr) return false;
    Purge();
    int32_t empty = -1;
    for (int32_t i = 0; i < kSlots; ++i) {
        Instance* held = handles[i].Get();
        if (held == instance) return true;
        // Notes the first free slot but keeps searching, since the instance may sit in a later one
        // and must not be entered twice.
        if (held == nullptr && empty < 0) empty = i;
    }
    const GameTime now = g_enemyTime;
    const auto stamp = [this](int32_t i) {
        // The slot stores the whole part first and the fraction second, while GameTime is built
        // with the fraction first.
        return GameTime{static_cast<uint32_t>(values[i][1]), static_cast<uint32_t>(values[i][0])};
    };
    int32_t slot = empty;
    if (slot < 0) {
        // The one dropped longest ago makes way; twenty drops within one
        // enemy-clock frame leave none old enough, and the caller deals with
        // the new one.
        slot = 0;
        for (int32_t i = 1; i < kSlots; ++i)
            if (stamp(i) < stamp(slot)) slot = i;
        if (!(stamp(slot) < now)) return false;
        // Cannot be null, because this branch is reached only when each slot held a live instance.
        // The slot is emptied before message 4 is posted, so the table no longer lists the
        // instance when it hears of it.
        Instance* oldest = handles[slot].Get();
        handles[slot].Set(nullptr);
        INSTANCE_PostMessage(oldest, 4, 0);
    }
    handles[slot].Set(instance);
    values[slot][0] = static_cast<int32_t>(now.whole);
    values[slot][1] = static_cast<int32_t>(now.fraction);
    return true;
}

// Returned by reference so that the owner can install or clear the pointer through the call.
// Nothing here creates or frees the object, so callers must allow for null.
GlobalPlayerBlock*& PLAYER_GlobalBlock() { return s_block; }
TrackedObjectTable*& PLAYER_TrackedObjectTable() { return s_tracked; }
