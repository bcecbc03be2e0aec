// The demo hero's ladder: the rungs it counts on the yard's ladder and the
// fall's search that finds it.
#include <gtest/gtest.h>

#include <algorithm>

#include "datagen/hero_ladder.h"
#include "datagen/hero_traversal.h"
#include "datagen/player_data_writer.h"
#include "datagen/yard_traversal.h"

using namespace datagen;

// The yard's ladder is 120 high: with rungs 30 apart from 10 below its top
// the hero stands on rungs 0 to 2 (two reserved at the foot), and the fall's
// search looks for ladders and beams by the feet as well as ledges by the
// hands.
TEST(HeroLadder, TheRungsAndTheSearchFitTheYardsLadder) {
    const PlayerDataSpec spec = DemoPlayerData();
    EXPECT_FLOAT_EQ(spec.ladder.rungSpacing, kHeroRungSpacing);
    EXPECT_FLOAT_EQ(spec.ladder.rungBaseHeight, kHeroFirstRungOffset);
    EXPECT_EQ(spec.ladder.reservedRungs, kHeroReservedRungs);
    const int rungs = static_cast<int>(kYardPlatformHeight / kHeroRungSpacing) + 1;
    EXPECT_EQ(rungs - kHeroReservedRungs, kHeroLowestRung + 1);
    EXPECT_GT(kYardPlatformHeight - kHeroFirstRungOffset - kHeroRungSpacing * kHeroLowestRung, 0.0f)
        << "the lowest rung stands above the floor";
    bool searched = false;
    for (const PlayerDataSpec::JumpDescriptorSpec& d : spec.jumpDescriptors) {
        if (d.id != kHeroCatchDescriptorId) continue;
        searched = true;
        for (uint8_t type : {1, 8, 9}) EXPECT_NE(std::count(d.types.begin(), d.types.end(), type), 0) << int(type);
        EXPECT_TRUE(std::any_of(d.attachOffsets.begin(), d.attachOffsets.end(),
                                [](const JumpAttachOffset& o) { return o.id == kHeroFeetAttachPointId && o.vertical == 0.0f; }));
    }
    EXPECT_TRUE(searched);
}
