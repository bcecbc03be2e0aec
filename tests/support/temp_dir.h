// A fresh folder for a test's files. mkdtemp fails when the disk is full or
// the temporary folder is not writable: the test then fails with the reason
// instead of going on with no folder (a null path is undefined behaviour).
#pragma once
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// `pattern` ends in "XXXXXX"; the made folder's path is returned.
inline std::string MakeTempDir(std::string pattern) {
    const char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("cannot make a temporary folder from " + pattern + ": " + std::strerror(errno));
    return made;
}
