// The null device's call log, the one place its text form is defined.
//
// One call per line: the method name of IGfxDevice/IGfxSystem, then each
// argument after a single space. Integers are decimal (unsigned values as
// unsigned), floats are printed with "%.9g", objects by their creation number
// (0 for null), float constant arrays as their 4 x count values. Examples:
//   SetRenderState 137 0
//   SetPixelShaderConstantF 53 0.5 0.016 0 0
//   Present
// Pointers to caller memory (DrawPrimitiveUP's vertices) are not printed; the
// stride is. Creation calls print the new object's number last.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace qel::gfx {

class GfxCallLog {
public:
    // A log nobody reads (the running game on the null backend without a
    // trace file) records nothing: it would otherwise grow for as long as the
    // game runs.
    void SetRecording(bool on) { m_recording.store(on, std::memory_order_relaxed); }
    bool Recording() const { return m_recording.load(std::memory_order_relaxed); }

    template <class... Args>
    void Add(const char* name, const Args&... args) {
        if (!Recording()) return;
        std::string line(name);
        (Append(line, args), ...);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    // Appends count float values (constant registers).
    void AddFloats(const char* name, uint32_t reg, const float* data, uint32_t values) {
        if (!Recording()) return;
        std::string line(name);
        Append(line, reg);
        for (uint32_t i = 0; i < values; ++i) Append(line, data[i]);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    void AddInts(const char* name, uint32_t reg, const int32_t* data, uint32_t values) {
        if (!Recording()) return;
        std::string line(name);
        Append(line, reg);
        for (uint32_t i = 0; i < values; ++i) Append(line, data[i]);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Writes every line to `path`; false when the file cannot be written.
    bool WriteTo(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& l : m_lines) std::fprintf(f, "%s\n", l.c_str());
        return std::fclose(f) == 0;
    }

    static void Append(std::string& line, float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
        line += buf;
    }
    static void Append(std::string& line, const char* s) {
        line += ' ';
        line += s;
    }
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    static void Append(std::string& line, T v) {
        line += ' ';
        if constexpr (std::is_enum_v<T>)
            line += std::to_string(static_cast<std::underlying_type_t<T>>(v));
        else if constexpr (std::is_same_v<T, bool>)
            line += v ? "1" : "0";
        else
            line += std::to_string(v);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::atomic<bool> m_recording{true};
};

}  // namespace qel::gfx
