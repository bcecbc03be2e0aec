#include "shaderasm/shader_table.h"

#include <cstdio>
#include <sstream>

#include "shaderasm/shader_asm.h"

namespace shaderasm {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// FNV-1a over the family id and the tokens, never 0: variants that share an
// entry then share one shader object.
uint64_t EntryHash(uint32_t family, const std::vector<uint32_t>& tokens) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    };
    mix(family);
    for (uint32_t t : tokens) mix(t);
    return h ? h : 1;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

TableResult BuildTable(std::string_view text) {
    TableResult r;
    std::istringstream lines{std::string(text)};
    std::string line;
    bool haveFamily = false;
    uint32_t family = 0;
    std::vector<int> variants;
    std::vector<std::string> sources;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        r.error = "line " + std::to_string(lineNo) + ": " + why;
        r.bytes.clear();
        return r;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (t == "entry") {
            sources.emplace_back();
            continue;
        }
        if (!sources.empty()) {
            sources.back() += line + "\n";
            continue;
        }
        if (t.empty() || t[0] == ';') continue;
        std::istringstream words(t);
        std::string key;
        words >> key;
        if (key == "family") {
            std::string value;
            words >> value;
            char* end = nullptr;
            const unsigned long v = std::strtoul(value.c_str(), &end, 0);
            if (value.empty() || *end != '\0' || v > 0xFFFFFFFFul) return fail("bad family id");
            family = static_cast<uint32_t>(v);
            haveFamily = true;
        } else if (key == "variants") {
            std::string v;
            while (words >> v) {
                if (v == "-") {
                    variants.push_back(-1);
                    continue;
                }
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (*end != '\0' || n < 0) return fail("bad variant entry '" + v + "'");
                variants.push_back(static_cast<int>(n));
            }
        } else {
            return fail("unknown line '" + t + "'");
        }
    }
    if (!haveFamily) return fail("no family line");
    if (variants.empty()) return fail("no variants");
    for (int v : variants)
        if (v >= static_cast<int>(sources.size())) return fail("a variant names entry " + std::to_string(v) + ", which does not exist");

    std::vector<uint8_t>& out = r.bytes;
    Put32(out, static_cast<uint32_t>(variants.size() * 4));
    Put32(out, 0);
    for (size_t i = 0; i < variants.size(); ++i) Put32(out, 0xFFFFFFFFu);
    std::vector<uint32_t> offsets;
    for (size_t e = 0; e < sources.size(); ++e) {
        const Result code = Assemble(sources[e]);
        if (!code.error.empty()) {
            r.error = "entry " + std::to_string(e) + ": " + code.error;
            r.bytes.clear();
            return r;
        }
        const size_t length = 16 + 4 * code.tokens.size();
        if (length > 0xFFFF) {
            r.error = "entry " + std::to_string(e) + " is longer than 65535 bytes";
            r.bytes.clear();
            return r;
        }
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, family);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(0);
        out.push_back(0);
        const uint64_t hash = EntryHash(family, code.tokens);
        Put32(out, static_cast<uint32_t>(hash));
        Put32(out, static_cast<uint32_t>(hash >> 32));
        for (uint32_t token : code.tokens) Put32(out, token);
    }
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i] >= 0) Set32(out, 8 + 4 * i, offsets[static_cast<size_t>(variants[i])]);
    Set32(out, 4, static_cast<uint32_t>(out.size()));
    return r;
}

bool IncludeSection(std::string_view file, std::string_view name, std::string* out) {
    std::istringstream lines{std::string(file)};
    std::string line, text;
    bool inside = false, found = false;
    while (std::getline(lines, line)) {
        const std::string t = Trim(line);
        if (t.rfind("section", 0) == 0 && (t.size() == 7 || t[7] == ' ' || t[7] == '\t')) {
            inside = Trim(t.substr(7)) == name;
            found = found || inside;
            continue;
        }
        if (!inside || t.empty() || t[0] == ';') continue;
        text += t + "\n";
    }
    if (found && out) *out = text;
    return found;
}

std::string ExpandIncludes(std::string_view text, const std::function<bool(const std::string&, std::string*)>& read,
                           std::string* error) {
    std::istringstream lines{std::string(text)};
    std::string line, result;
    while (std::getline(lines, line)) {
        std::istringstream words(Trim(line));
        std::string key, file, section, extra;
        words >> key;
        if (key != "include") {
            result += line + "\n";
            continue;
        }
        words >> file >> section;
        std::string contents, part;
        if (file.empty() || section.empty() || (words >> extra)) {
            if (error) *error = "an include line names a file and a section: '" + Trim(line) + "'";
            return {};
        }
        if (!read || !read(file, &contents)) {
            if (error) *error = "cannot read include file " + file;
            return {};
        }
        if (!IncludeSection(contents, section, &part)) {
            if (error) *error = "include file " + file + " has no section " + section;
            return {};
        }
        result += part;
    }
    return result;
}

std::string TableSource(const std::vector<uint8_t>& bytes, const std::string& ns, const std::string& symbol) {
    std::string s = "// Generated by vemra-shaderasm --table; do not edit.\n#include <cstdint>\n\nnamespace " + ns +
                    " {\n\nextern const uint8_t " + symbol + "[];\nextern const uint32_t " + symbol +
                    "Size;\n\nalignas(4) const uint8_t " + symbol + "[] = {";
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) s += "\n   ";
        std::snprintf(buf, sizeof buf, " %u,", bytes[i]);
        s += buf;
    }
    s += "\n};\nconst uint32_t " + symbol + "Size = " + std::to_string(bytes.size()) + ";\n\n}  // namespace " + ns + "\n";
    return s;
}

}  // namespace shaderasm
