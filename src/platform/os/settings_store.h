// The game's configuration store: named keys holding typed values, kept in a
// text file and replaced atomically on save, so a crash never leaves a
// half-written store behind.
//
// File form, one value a line:
//   [SOFTWARE\Vantorel\Quarrystone\Graphics]
//   HadRunDialog = dword:1
//   Gamepad = sz:Some pad
//   GUID = binary:00112233...
// Key and value names compare case-insensitively. Lines that do not parse,
// values of unknown types and numbers that do not fit 32 bits are dropped on
// load: a reader then sees the value as missing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel {

enum class SettingType : uint8_t { Dword, String, Binary };

class SettingsStore {
public:
    // Reads the file. A missing or unreadable file gives an empty store and
    // false; a partly valid file keeps what parses and returns true.
    bool Load(const std::string& path);
    // Sets the file that Save writes without reading it.
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& Path() const { return m_path; }
    void Clear() {
        m_keys.clear();
        m_keyIndex.clear();
    }

    // Writes the whole store to a temporary file beside the target, flushes it
    // to disk and renames it over the target. Creates missing folders (0700).
    // False when any step fails; the previous file is then left untouched.
    bool Save() const;

    bool HasKey(std::string_view key) const;
    void CreateKey(std::string_view key);
    // Names of the key's values in store order (empty when the key is missing).
    std::vector<std::string> ValueNames(std::string_view key) const;

    // Each read fails when the key or value is missing or has another type.
    bool ReadDword(std::string_view key, std::string_view name, uint32_t& out) const;
    bool ReadString(std::string_view key, std::string_view name, std::string& out) const;
    bool ReadBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out) const;

    // Each write creates the key when needed and replaces any value of that name.
    void WriteDword(std::string_view key, std::string_view name, uint32_t value);
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    void WriteBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& value);

    // The file text Save writes; Parse reads such text into the store
    // (replacing its contents). Exposed for tests and tools.
    std::string Serialize() const;
    void Parse(std::string_view text);

private:
    struct Value {
        std::string name;
        SettingType type = SettingType::Dword;
        uint32_t dword = 0;
        std::string text;           // String
        std::vector<uint8_t> bytes;  // Binary
    };
    // Names are looked up through indexes by lower-cased name, so a store of n
    // values loads in time proportional to n; the vectors keep file order.
    struct Key {
        std::string name;
        std::vector<Value> values;
        std::unordered_map<std::string, size_t> valueIndex;
    };
    Key* FindKey(std::string_view key);
    const Key* FindKey(std::string_view key) const;
    Key& KeySlot(std::string_view key);
    const Value* Find(std::string_view key, std::string_view name) const;
    Value& Slot(std::string_view key, std::string_view name);

    std::string m_path;
    std::vector<Key> m_keys;
    std::unordered_map<std::string, size_t> m_keyIndex;
};

// Folder of the per-user store: $VEMRA_CONFIG_DIR, else $XDG_CONFIG_HOME/vemra,
// else $HOME/.config/vemra (a relative folder "vemra-config" when none is set).
std::string UserSettingsDirectory();
// The per-user store file inside UserSettingsDirectory().
std::string UserSettingsPath();
// The game's key in both stores; its subkeys hang below it.
constexpr const char* kGameSettingsKey = "SOFTWARE\\Vantorel\\Quarrystone";
// Name of the machine-wide store, read (never written) from the data folder.
constexpr const char* kMachineSettingsFileName = "machine-settings.txt";

}  // namespace qel
