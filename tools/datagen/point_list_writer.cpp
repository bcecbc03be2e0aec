// The point-list definitions of the player's object data.
#include <cstddef>

#include "datagen/player_data_writer.h"

namespace datagen {
namespace {

// The tests of one list, their rules and rankings after them.
uint32_t LayoutTests(SectionLayout& layout, const std::vector<PlayerDataSpec::PointTestSpec>& tests) {
    // The records go down first as one array, so test i sits i * sizeof(PointGroupTest) past the
    // returned offset. The rule counts are filled in before AddArray, because afterwards only
    // references are added to the laid-out records.
    std::vector<PointGroupTest> records(tests.size(), PointGroupTest{});
    for (size_t i = 0; i < tests.size(); ++i) records[i].ruleCount = static_cast<uint32_t>(tests[i].rules.size());
    const uint32_t at = layout.AddArray(records);
    for (size_t i = 0; i < tests.size(); ++i) {
        const uint32_t test = at + static_cast<uint32_t>(i * sizeof(PointGroupTest));
        if (!tests[i].rules.empty())
            layout.Ref(test + offsetof(PointGroupTest, rules), layout.AddArray(tests[i].rules));
        // Only ranking[0] is laid out, as a single record with no count beside it.
        if (!tests[i].ranking.empty())
            layout.Ref(test + offsetof(PointGroupTest, ranking), layout.AddRecord(tests[i].ranking[0]));
    }
    return at;
}

}  // namespace

void LayoutPointLists(SectionLayout& layout, uint32_t recordAt, const PlayerDataSpec& spec) {
    layout.Put(recordAt + offsetof(PlayerObjectData, pointEyeHeight), spec.pointEyeHeight);
    for (const PlayerDataSpec::PointListSpec& list : spec.pointLists) {
        // A list number outside 0 to kPlayerPointListCount - 1 is skipped before anything is laid
        // out, since the number picks the reference slot in the record.
        if (list.list < 0 || list.list >= kPlayerPointListCount) continue;
        PointListDefinition def{};
        def.flags = list.flags;
        def.groupCount = static_cast<uint32_t>(list.groups.size());
        def.keepCount = static_cast<uint32_t>(list.keeps.size());
        const uint32_t defAt = layout.AddRecord(def);
        layout.Ref(recordAt + offsetof(PlayerObjectData, pointLists) +
                       static_cast<uint32_t>(list.list) * sizeof(qel::Ref32<PointListDefinition>),
                   defAt);
        // An empty list keeps its count of 0 and gets no reference.
        if (!list.groups.empty())
            layout.Ref(defAt + offsetof(PointListDefinition, groups), LayoutTests(layout, list.groups));
        if (!list.keeps.empty())
            layout.Ref(defAt + offsetof(PointListDefinition, keeps), LayoutTests(layout, list.keeps));
    }
}

void AddDemoPointLists(PlayerDataSpec& spec) {
    spec.pointEyeHeight = 150.0f;
    PlayerDataSpec::PointListSpec list0;
    list0.list = 0;
    // The nearer points within 30 degrees of the aim on the screen first,
    // nearest first; then the points ahead.
    PlayerDataSpec::PointTestSpec inRange;
    inRange.rules = {PointRule{1, 1, 1000.0f, {0.0f, 0.0f, 0.0f}}, PointRule{17, 1, 30.0f, {0.0f, 0.0f, 0.0f}}};
    // The ordering rule reuses kind 1, the distance kind of the 1000 limit above, here with its
    // limit left at 0.
    inRange.ranking = {PointRule{1, 0, 0.0f, {0.0f, 0.0f, 0.0f}}};
    PlayerDataSpec::PointTestSpec ahead;
    ahead.rules = {PointRule{4, 1, 45.0f, {0.0f, -1.0f, 0.0f}}};
    list0.groups = {inRange, ahead};
    // Laid out, this list gets groupCount 2 and keepCount 0, so its keeps stay without a
    // reference. The push appends, so a second call would add another list 0.
    spec.pointLists.push_back(list0);
}

}  // namespace datagen
