// The demo data for one running-game test: vemra-datagen's output, made once
// per build of datagen and copied into the test's own folder. Every test
// process used to run datagen itself; under the sanitizers that was a large
// share of each short test, and every run writes the same files (but for the
// archive's stamp, which no test reads). A test may change or damage its copy
// freely.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace demo_data {

namespace fs = std::filesystem;

// The made data's folder for this datagen: named by the program's size and
// change time, so a rebuilt datagen makes its data again.
inline fs::path CacheFolder() {
    struct stat s{};
    if (::stat(VEMRA_DATAGEN_EXE, &s) != 0) return {};
    return fs::path(VEMRA_DEMO_CACHE_DIR) /
           (std::to_string(static_cast<long long>(s.st_size)) + "-" + std::to_string(static_cast<long long>(s.st_mtim.tv_sec)) +
            "-" + std::to_string(static_cast<long long>(s.st_mtim.tv_nsec)));
}

inline bool RunDatagen(const fs::path& into) {
    const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' '" + into.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Makes the cached data if no test has yet (tests of one run start side by
// side: each makes its own in a private folder and the first to rename it into
// place wins), then copies it to `into`. False when datagen fails or a copy
// cannot be made.
inline bool CopyDemoData(const fs::path& into) {
    const fs::path cache = CacheFolder();
    if (cache.empty()) return false;
    std::error_code ec;
    const fs::path done = cache / "complete";
    if (!fs::exists(done, ec)) {
        fs::create_directories(cache.parent_path(), ec);
        const fs::path making = MakeTempDir((cache.parent_path() / "making-XXXXXX").string());
        const bool made = RunDatagen(making / "data") && std::ofstream(making / "data" / "complete").good();
        if (made) {
            fs::rename(making / "data", cache, ec);  // fails when another test was first: its copy is the same
            // Data of earlier builds of datagen goes: nothing reads it again.
            for (const auto& entry : fs::directory_iterator(cache.parent_path(), ec)) {
                const std::string name = entry.path().filename().string();
                if (entry.path() != cache && name.rfind("making-", 0) != 0) fs::remove_all(entry.path(), ec);
            }
        }
        fs::remove_all(making, ec);
        if (!made) return false;
        if (!fs::exists(done, ec)) return false;
    }
    fs::create_directories(into, ec);
    for (const auto& entry : fs::directory_iterator(cache, ec)) {
        if (entry.path().filename() == "complete") continue;
        fs::copy(entry.path(), into / entry.path().filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
        if (ec) return false;
    }
    return !ec;
}

}  // namespace demo_data
