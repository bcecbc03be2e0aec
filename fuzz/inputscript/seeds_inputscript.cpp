// Seeds of the input-script target: a script of every form, and the words the
// parser knows.
#include <string>

#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(inputscript) {
    seeds.Input("script", std::string("# press A at pass 40\n40 A_Button 1\n41 left_stick_x -0.5 # half left\n"
                                      "50 2:button300 1\r\n60 1:AXIS20 0.25\n70 a_button 0\n"));
    seeds.Input("bad", std::string("x A_Button 1\n1 Nothing 1\n1 A_Button 2\n"));
    for (const char* word : {"A_Button", "left_stick_x", "button", "axis", "2:", "1:", "#", "\n", " ", "-1", "0.5"})
        seeds.Word("w" + std::to_string(seeds.words.size()), std::string(word));
}
