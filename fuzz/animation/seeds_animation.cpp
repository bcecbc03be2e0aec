// Seeds of the animation target: the demo animation and records with every
// channel kind, extra channels and a bone-position table.
#include "anim/animation_data.h"
#include "datagen/animation_writer.h"
#include "seeds/seed_registry.h"

// Registers two built animation records, the demo turn and a hand-filled spec whose three bones
// each use a different channel kind, plus two raw byte words.
VEMRA_FUZZ_SEEDS(animation) {
    seeds.Input("demo-turn", datagen::BuildAnimationData(datagen::DemoTurnAnimation()));
    datagen::AnimationSpec all;
    all.id = 7;
    all.keyCount = 5;
    all.frameTime = 50;
    all.bones.resize(3);
    // One value per key, so the list must grow with keyCount, here 5.
    all.bones[0].channels[6] = datagen::AnimChannelSpec{kAnimChannelPerKey, {1, 2, 3, 4, 5}, {}};
    all.bones[1].channels[4] = datagen::AnimChannelSpec{kAnimChannelConstant, {2.0f}, {}};
    // Runs 2 + 2 = 4, one less than the 5 keys, with three values.
    all.bones[2].channels[2] = datagen::AnimChannelSpec{kAnimChannelRunLength, {0.0f, 3.0f, -1.0f}, {2, 2}};
    all.extras = {{1, 1, datagen::AnimChannelSpec{kAnimChannelConstant, {0.5f}, {}}},
                  {-2, 4, datagen::AnimChannelSpec{kAnimChannelPerKey, {1, 2, 3, 4, 5}, {}}}};
    all.positionTable = datagen::Bytes(24, 0);
    seeds.Input("every-kind", datagen::BuildAnimationData(all));
    seeds.Word("mask-words", std::string("\x01", 1));
    // The explicit length keeps the trailing zero byte, which a plain literal conversion would
    // drop.
    seeds.Word("kind-run-length", std::string("\x02\x00", 2));
}
