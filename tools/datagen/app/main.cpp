// vemra-datagen DIR: writes the demo data set into DIR.
#include <cstdio>
#include <string>

#include "datagen/demo_data.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\nwrites the demo data set into DIR\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!datagen::WriteDemoData(argv[1], &error)) {
        std::fprintf(stderr, "vemra-datagen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
