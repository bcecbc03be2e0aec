// Seeds of the leaderboard file parser: boards the stand-in itself writes, a
// score board and a time board, and the format's words.
#include <string>

#include "platform/online/leaderboard_files.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(boardfile) {
    stm::BoardRecord scores;
    scores.entries = {{0x0110000100000a11ull, 1200}, {0x0110000100000b0bull, -5}};
    seeds.Input("scores", stm::FormatBoardRecord(scores));

    stm::BoardRecord times;
    times.sort = stm::LeaderboardSort::kAscending;
    times.display = stm::LeaderboardDisplay::kMilliseconds;
    times.entries = {{0x0110000100000a11ull, 3723004}};
    seeds.Input("times", stm::FormatBoardRecord(times));

    for (const char* word : {"vemra-board 1\n", "sort ", "display ", "entry ", "0110000100000a11", " -2147483648",
                             " 2147483647", "\n"})
        seeds.Word(std::string("w") + std::to_string(seeds.words.size()), std::string(word));
}
