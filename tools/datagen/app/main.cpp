// vemra-datagen DIR: writes the demo data set into DIR.
#include <cstdio>
#include <string>

#include "datagen/demo_data.h"

int main(int argc, char** argv) {
    // An option is never a folder: "--help" once wrote a whole data set into a
    // folder of that name. A folder whose name starts with '-' is given as ./-name.
    const bool help = argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help");
    if (argc != 2 || help || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(help ? stdout : stderr, "usage: %s DIR\nwrites the demo data set into DIR\n", argv[0]);
        return help ? 0 : 2;
    }
    std::string error;
    if (!datagen::WriteDemoData(argv[1], &error)) {
        std::fprintf(stderr, "vemra-datagen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
