// A fresh folder under the system's temporary folder, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vemra-settings-XXXXXX").string();
        m_path = MakeTempDir(pattern);
    }
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor; the result is ignored and the folder may then remain.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Only joins the path; no file is created.
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
