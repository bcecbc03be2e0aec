// The small value types of the core script package: vector (x, y, z, w),
// rotation (Euler angles x, y, z in radians, w) and position (x, y, z and a
// link into the world's list of shiftable positions). Their layouts are the
// contract with compiled member and local offsets: 16 bytes aligned 16,
// pointer-free. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "script/position_list.h"
#include "script/native_script_type.h"

namespace qel {

struct alignas(16) ScriptVector {
    float x, y, z, w;
};
static_assert(sizeof(ScriptVector) == 16 && alignof(ScriptVector) == 16);
using ScriptRotation = ScriptVector;

// Every constructed position is linked at the head of the world's list until
// it is destroyed, so an origin shift reaches it wherever it lives.
struct alignas(16) ScriptPosition {
    PositionListEntry entry;  // x, y, z and the list link

    // Links the value; the coordinates are left as they are.
    void Construct() { PositionList::Link(&entry); }
    // Links the value and takes x, y, z.
    void ConstructFrom(const float xyz[3]) { Init(xyz[0], xyz[1], xyz[2]); }
    void Init(float x, float y, float z) {
        entry.x = x;
        entry.y = y;
        entry.z = z;
        Construct();
    }
    // Takes the other's x, y, z and links itself (never the other's link).
    void CopyConstruct(const ScriptPosition& other) { Init(other.entry.x, other.entry.y, other.entry.z); }
    // Unlinks the value; one that is not in the list is left alone.
    void Destruct() { PositionList::Unlink(&entry); }
    void Shift(float dx, float dy, float dz) { entry.Shift(dx, dy, dz); }
};
static_assert(sizeof(ScriptPosition) == 16 && alignof(ScriptPosition) == 16);

class NtVectorScriptType : public NativeScriptType {
public:
    NtVectorScriptType(const char* package, const char* name, bool rotation)
        : NativeScriptType(package, name, 16, 16, false), m_rotation(rotation) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // With a source, its first word leads to three floats (w is left as it was).
    void ConstructValue(void* address, const void* source) override;
    void CopyValue(void* destination, const void* source) override;

private:
    bool m_rotation;
};

class NtPositionScriptType : public NativeScriptType {
public:
    NtPositionScriptType(const char* package, const char* name) : NativeScriptType(package, name, 16, 16, false) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Links the value into the world's list; coordinates start at 0.
    void ConstructValue(void* address, const void* source) override;
    void DestructValue(void* address) override;
    // Copies x, y, z; the destination keeps its own link.
    void CopyValue(void* destination, const void* source) override;
};

// The natives by index of each type.
const std::vector<std::pair<uint32_t, uint32_t>>& VectorNatives();
const std::vector<std::pair<uint32_t, uint32_t>>& RotationNatives();
const std::vector<std::pair<uint32_t, uint32_t>>& PositionNatives();

// Sets the native rows (row, function) a bound type's table holds.
void BindNativeRows(NativeScriptType* native, const std::vector<std::pair<uint32_t, uint32_t>>& natives);

// A type's native rows: (row, registry index) pairs.
using NativeRows = std::vector<std::pair<uint32_t, uint32_t>>;

// One row and the native it calls, registered as it is listed.
struct NativeRow {
    NativeRow(uint32_t row, ImmediateNative function) : row(row), index(RegisterNativeFunction(function)) {}
    NativeRow(uint32_t row, LatentNative function) : row(row), index(RegisterNativeFunction(function)) {}
    uint32_t row;
    uint32_t index;
};

inline NativeRows MakeNativeRows(std::initializer_list<NativeRow> rows) {
    NativeRows out;
    out.reserve(rows.size());
    for (const NativeRow& r : rows) out.emplace_back(r.row, r.index);
    return out;
}

// The frame every native value type of a plain record T shares: size and
// alignment from T, package, name and start flag from its registry row, and a
// Bind that installs the rows Natives() lists (row, registry index), which a
// type makes once.
template <class T>
class NativeValueType : public NativeScriptType {
public:
    explicit NativeValueType(const NativeTypeRow& row, std::initializer_list<NativeRow> natives = {})
        : NativeScriptType(row.package, row.name, sizeof(T), alignof(T), row.startFlag != 0),
          m_natives(MakeNativeRows(natives)) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override {
        NativeScriptType::Bind(type);
        BindNativeRows(this, Natives());
        return true;
    }

protected:
    // The rows given at construction, unless a type lists its own.
    virtual const NativeRows& Natives() const { return m_natives; }
    // The copy of a value that is plain bytes; copying a value onto itself
    // does nothing.
    static void CopyPlain(void* destination, const void* source) {
        if (source != nullptr && destination != source) std::memmove(destination, source, sizeof(T));
    }

private:
    NativeRows m_natives;
};

}  // namespace qel
