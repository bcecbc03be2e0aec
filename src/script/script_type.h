// A loaded compiled script type and the packages that group types by id.
// Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/rc_object.h"
#include "script/script_image.h"

namespace qel {

class NativeScriptType;
class ScriptObject;

class ScriptType : public RCObject {
public:
    // Takes ownership of an image block of `size` bytes from the default
    // allocator; writes itself into the image's owner slot.
    ScriptType(void* image, uint32_t size);
    ~ScriptType() override;

    // Cycle-detecting release: when the count reaches 0, this type and the
    // types that only it and each other keep alive are stopped, unbound and
    // destroyed together.
    void Release() override;

    ScriptTypeImage* GetImage() const { return m_image; }
    uint8_t* GetImageBytes() const { return reinterpret_cast<uint8_t*>(m_image); }
    uint32_t GetImageSize() const { return m_imageSize; }
    uint16_t GetPackageId() const { return m_image->packageId; }
    uint16_t GetScriptId() const { return m_image->scriptId; }
    bool IsValueType() const { return (m_image->typeFlags & kScriptTypeFlagValueType) != 0; }
    bool IsLinked() const { return (m_image->linkState & kScriptLinkStateUsable) != 0; }
    ScriptType* GetBaseType() const { return m_image->baseType.Get(); }
    // True when `base` is this type or one of its base types.
    bool DerivesFrom(const ScriptType* base) const;
    const char* GetName() const { return m_image->name.Get(); }
    const char* GetPackagePath() const;

    NativeScriptType* GetNativeType() const { return m_nativeType; }
    void SetNativeType(NativeScriptType* native) { m_nativeType = native; }

    // Live script objects of this type.
    std::vector<ScriptObject*>& GetObjects() { return m_objects; }
    void AddObject(ScriptObject* object) { m_objects.push_back(object); }
    void RemoveObject(ScriptObject* object);

    // The types the dependency list named when the image was checked: kept, so
    // releases never read the list's words again (linking patches words in
    // place, and a patched word may lie on the list).
    void KeepDependencies(std::vector<ScriptType*> dependencies) { m_dependencies = std::move(dependencies); }
    const std::vector<ScriptType*>& GetKeptDependencies() const { return m_dependencies; }

    std::vector<ScriptType*>& GetDependents() { return m_dependents; }
    void AddDependent(ScriptType* type);
    void RemoveDependent(ScriptType* type);

    bool m_releaseInProgress = false;
    bool m_registeredInPackage = false;
    // The image was checked and registered (its file holds a counted reference).
    bool m_ended = false;
    // The resource loader's data went past the image (refused when it ends).
    bool m_dataOverrun = false;
    // Refused or never finished: its image is empty and it is never released.
    bool m_broken = false;

    // Whether objects of the type can be laid out: every member (own and
    // inherited, each data offset once) within the data block, past the state
    // byte, and no two members (nor two members of a structure) sharing bytes.
    // Checked once, at the first object, when native value sizes are known.
    bool LayoutIsSound();

    // Stops this type's objects, leaves the dependents lists of its
    // dependencies and clears the image's table fields.
    void Unbind();

    // Every live type, for checks that a reference lands on one.
    static bool IsLiveType(const void* address);
    // Every live type (started, loaded or linked).
    static const std::vector<ScriptType*>& LiveTypes();
    // True when the `bytes` bytes at `address` lie inside one live type's
    // image: what native values check before they read a descriptor that
    // their initial data points at.
    static bool LiveImageHolds(const void* address, uint32_t bytes);

private:
    ScriptTypeImage* m_image;
    uint32_t m_imageSize;
    NativeScriptType* m_nativeType = nullptr;
    std::vector<ScriptObject*> m_objects;
    std::vector<ScriptType*> m_dependents;
    std::vector<ScriptType*> m_dependencies;
    int8_t m_layout = -1;  // -1 unchecked, 0 broken, 1 sound
};

class Package : public RCObject {
public:
    explicit Package(uint16_t id) : m_id(id) {}
    uint16_t GetId() const { return m_id; }
    struct Entry {
        uint16_t scriptId;
        ScriptType* type;
    };
    // Sorted by script id.
    std::vector<Entry>& GetEntries() { return m_entries; }
    // Enters the type under its script id, replacing an entry with that id.
    void Insert(ScriptType* type);
    // Removes the type; answers true when the package is left empty.
    bool Remove(ScriptType* type);
    ScriptType* FindByScriptId(uint16_t scriptId) const;

private:
    uint16_t m_id;
    std::vector<Entry> m_entries;
};

}  // namespace qel
