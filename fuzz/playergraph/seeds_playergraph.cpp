// Seeds of the player-graph target: the demo player's graphs and a graph with
// parents, requests, tags and tuning values.
#include <string>

#include "datagen/player_data_writer.h"
#include "playergraph_input.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(playergraph) {
    seeds.Input("demo", playergraph_fuzz::Encode(datagen::DemoPlayerData()));
    datagen::PlayerDataSpec rich = datagen::DemoPlayerData();
    rich.tuning = {TuningData{1, 4}, TuningData{3, 0x3F800000u}};
    datagen::AgentSpec& body = rich.agents[0];
    const auto child = static_cast<int16_t>(body.states.size());
    body.states.push_back(datagen::SCStateSpec{"child", 1, 1, 0xFFFF, {SCProperty{1, 2, 1}, SCProperty{20, 42, 1}},
                                               {100, 101}, {1, 2}, {0}});
    const auto added = static_cast<int16_t>(body.transitions.size());
    body.transitions.push_back(datagen::SCTransitionSpec{child, {1, 4, 7}, {SCCondition{1000, 300, 0, 1, 0}}});
    body.requests = {datagen::SCRequestSpec{3, 1, 0, 1, {added, 1}}};
    body.states[0].transitions.push_back(added);
    seeds.Input("rich", playergraph_fuzz::Encode(rich));
    // The family tag, the tuning marker, "no state" and the tags.
    for (const std::string word : {std::string("\x0B\xB0", 2), std::string("\xE8\x03", 2), std::string("\xFF\xFF", 2),
                                   std::string("\x01\x00", 2), std::string("\x07\x00", 2), std::string("\x2A\x00", 2)})
        seeds.Word("w" + std::to_string(seeds.words.size()), word);
}
