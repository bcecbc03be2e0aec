/*
 * Turns the text lists of a settings store into a device's button and axis mappings and back.
 * Loading starts from the device's defaults, clears the slots of every action the store overrides
 * and only then adds the stored codes, so each override replaces its default instead of joining
 * it. Saving walks the same mappings and writes a value for each action, empty ones included. The
 * input layer reaches both through two hooks that work on one installed store.
 */
#include "app/remap/remap_settings.h"

#include <strings.h>

#include <vector>

namespace {

constexpr const char* kPatchVersion = "PatchVersion";
constexpr const char* kInverted = "Inverted";
// Actions added after the first release.
constexpr int32_t kLateActions[] = {22, 23};

// Borrowed, not owned. InstallInputRemapStore sets it before it hands over the hooks that
// dereference it, so the store must outlive their use.
qel::SettingsStore* g_store = nullptr;

enum class ValueKind { Other, Button, Axis, Inverted };

struct ValueName {
    ValueKind kind = ValueKind::Other;
    int32_t number = -1;
};

// "%d" below the button count, "A%d" below the axis count, "Inverted".
ValueName ClassifyValueName(std::string_view name) {
    int32_t n;
    if (strcasecmp(std::string(name).c_str(), kInverted) == 0) return {ValueKind::Inverted, 0};
    // A leading A settles the kind: "A3" is axis 3 if the device layer has that many axes, while
    // "A-1" or "Abc" is Other and is not tried as a button.
    if (!name.empty() && (name.front() == 'A' || name.front() == 'a')) {
        if (ParseRemapNumber(name.substr(1), n) && n >= 0 && static_cast<uint32_t>(n) < kInputAxisCount)
            return {ValueKind::Axis, n};
        return {};
    }
    if (ParseRemapNumber(name, n) && n >= 0 && static_cast<uint32_t>(n) < kInputButtonCount)
        return {ValueKind::Button, n};
    return {};
}

bool IsLateAction(int32_t n) { return n == kLateActions[0] || n == kLateActions[1]; }

bool IsRealAxis(int32_t code) { return (static_cast<uint32_t>(code) & kNotRealAxisBits) == 0; }

void AddButtonCodes(InputRemapDevice& device, int32_t action, std::string_view list, bool pad) {
    // ForEachRemapCode cannot be stopped from inside the visitor, so this flag makes the remaining
    // codes do nothing once a slot could not be added.
    bool full = false;
    ForEachRemapCode(list, 0, 0xFFFF, [&](int32_t code) {
        if (full || static_cast<uint32_t>(code) >= kInputButtonCount) return;
        if (!device.AddButtonMapping(static_cast<uint32_t>(action), static_cast<uint32_t>(code), pad, false))
            full = true;
    });
}

void AddAxisCodes(InputRemapDevice& device, int32_t axis, std::string_view list) {
    bool full = false;
    // Only plain axes of the device: a stored virtual-stick or button-pair code
    // would name records the device may not have.
    ForEachRemapCode(list, 0, static_cast<int32_t>(kInputAxisCount) - 1, [&](int32_t code) {
        if (!full && !device.MapAxis(static_cast<uint32_t>(axis), code)) full = true;
    });
}

void RemoveRealAxisCodes(InputRemapDevice& device, int32_t axis) {
    // Codes are gathered first because UnmapAxis moves later slots up; removing during the walk
    // would skip entries. A slot holding the axis's own number ends the list.
    std::vector<int32_t> codes;
    for (int32_t code : device.axisMap[axis]) {
        if (code == axis) break;
        if (IsRealAxis(code)) codes.push_back(code);
    }
    for (int32_t code : codes) device.UnmapAxis(static_cast<uint32_t>(axis), code);
}

std::string JoinButtonCodes(const InputRemapDevice& device, uint32_t action, bool pad) {
    std::string out;
    for (const ButtonMapping& m : device.buttonMap[action]) {
        // A fixed entry whose source is the action itself ends the list. Other fixed entries are
        // passed over, so they never reach the store. With sources 4 and 9 common and 7 from the
        // pad, the result is "4,9" for pad false and "7" for pad true.
        if (m.source == action && m.fixed == 1) break;
        if (m.fixed != 0 || (m.pad != 0) != pad) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(m.source);
    }
    return out;
}

void LoadFromStore(InputRemapDevice& device, const char* baseKey, bool padOnly) {
    LoadRemapSettings(device, *g_store, baseKey, padOnly);
}
void SaveToStore(InputRemapDevice& device, const char* baseKey) { SaveRemapSettings(device, *g_store, baseKey); }

}  // namespace

// Fails on an empty text, a lone '-', a '+' or any blank, and leaves out untouched in each of
// these cases.
bool ParseRemapNumber(std::string_view text, int32_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps value far from 64-bit overflow however long the digits run.
        // 2147483648 still passes, because with a minus sign it is INT32_MIN; without one the
        // range check after the loop refuses it.
        if (value > 0x80000000LL) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<int32_t>(value);
    return true;
}

void LoadRemapSettings(InputRemapDevice& device, qel::SettingsStore& store, const std::string& baseKey, bool padOnly) {
    device.ResetMappings();
    device.ApplyDefaultMapping(padOnly);
    // With no base key the defaults stand, and a device key is not looked at either.
    if (!store.HasKey(baseKey)) return;
    const std::vector<std::string> baseNames = store.ValueNames(baseKey);
    for (const std::string& name : baseNames) {
        const ValueName v = ClassifyValueName(name);
        // Merely being named in the base key clears an action's common defaults, so an empty value
        // can leave an action unbound. Pad bindings are dealt with by the device key below.
        if (v.kind == ValueKind::Button) device.RemoveButtonMappings(static_cast<uint32_t>(v.number), false, false);
    }

    const std::string deviceKey = baseKey + "\\" + device.GetName();
    uint32_t patchVersion = 0;
    if (!store.ReadDword(deviceKey, kPatchVersion, patchVersion)) patchVersion = 0;
    const bool deviceKeyOpen = store.HasKey(deviceKey);
    // A device key without a version gets empty entries for the late actions. The names are listed
    // after this write, so they can turn up below, but honoured() rejects them while patchVersion
    // is 0 and the pad defaults of these actions survive.
    if (deviceKeyOpen && patchVersion == 0)
        for (int32_t n : kLateActions) store.WriteString(deviceKey, std::to_string(n), "");
    auto honoured = [&](int32_t n) { return !IsLateAction(n) || patchVersion == 1; };
    const std::vector<std::string> deviceNames = deviceKeyOpen ? store.ValueNames(deviceKey) : std::vector<std::string>{};

    // All clearing for the device key is done in this pass, before any stored code is added, so
    // freed slots are available and the order of the value names does not matter.
    for (const std::string& name : deviceNames) {
        const ValueName v = ClassifyValueName(name);
        switch (v.kind) {
            case ValueKind::Axis: RemoveRealAxisCodes(device, v.number); break;
            case ValueKind::Inverted:
                for (uint8_t& flag : device.inverted) flag = 0;
                break;
            case ValueKind::Button:
                if (honoured(v.number)) device.RemoveButtonMappings(static_cast<uint32_t>(v.number), true, false);
                break;
            case ValueKind::Other: break;
        }
    }

    std::string text;
    for (const std::string& name : baseNames) {
        const ValueName v = ClassifyValueName(name);
        // Base values for actions 22 and 23 also depend on the version read from the device key,
        // not on anything in the base key.
        if (v.kind != ValueKind::Button || !honoured(v.number)) continue;
        if (store.ReadString(baseKey, name, text)) AddButtonCodes(device, v.number, text, false);
    }

    for (const std::string& name : deviceNames) {
        const ValueName v = ClassifyValueName(name);
        if (v.kind == ValueKind::Other || !store.ReadString(deviceKey, name, text)) continue;
        switch (v.kind) {
            case ValueKind::Axis: AddAxisCodes(device, v.number, text); break;
            case ValueKind::Inverted:
                // The flags were all cleared above, so the stored list alone decides which axes
                // are inverted.
                ForEachRemapCode(text, 0, static_cast<int32_t>(kInputAxisCount) - 1,
                                 [&](int32_t axis) { device.SetAxisInverted(static_cast<uint32_t>(axis), true); });
                break;
            case ValueKind::Button:
                if (honoured(v.number)) AddButtonCodes(device, v.number, text, true);
                break;
            case ValueKind::Other: break;
        }
    }
    // The stored axes replaced the defaults' real sources.
    device.ApplyScriptedPadSticks();
}

void SaveRemapSettings(InputRemapDevice& device, qel::SettingsStore& store, const std::string& baseKey) {
    const std::string deviceKey = baseKey + "\\" + device.GetName();
    store.CreateKey(baseKey);
    store.CreateKey(deviceKey);
    // Marks the key so that the next load honours the lists written below for actions 22 and 23.
    store.WriteDword(deviceKey, kPatchVersion, 1);
    for (uint32_t n = 0; n < kInputButtonCount; ++n) {
        const std::string name = std::to_string(n);
        // An empty list is written too. Loading clears defaults only for names it finds, so
        // leaving out an unbound action would bring its default binding back.
        store.WriteString(baseKey, name, JoinButtonCodes(device, n, false));
        store.WriteString(deviceKey, name, JoinButtonCodes(device, n, true));
    }
    for (uint32_t a = 0; a < kInputAxisCount; ++a) {
        std::string list;
        for (int32_t code : device.axisMap[a]) {
            if (code == static_cast<int32_t>(a)) break;
            // Codes with any of the kNotRealAxisBits are left out, in line with loading, which
            // accepts plain axis numbers only.
            if (!IsRealAxis(code)) continue;
            if (!list.empty()) list += ',';
            list += std::to_string(code);
        }
        store.WriteString(deviceKey, "A" + std::to_string(a), list);
    }
    std::string inverted;
    for (uint32_t a = 0; a < kInputAxisCount; ++a) {
        if (!device.inverted[a]) continue;
        if (!inverted.empty()) inverted += ',';
        inverted += std::to_string(a);
    }
    store.WriteString(deviceKey, kInverted, inverted);
}

bool RemoveAxisBinding(InputRemapDevice& device, uint32_t axisAction, int32_t code) {
    return device.UnmapAxis(axisAction, code);
}

bool IsAxisInverted(const InputRemapDevice& device, uint32_t axisAction) {
    // An axis number out of range counts as not inverted, and the test before && keeps it from
    // indexing the array.
    return axisAction < kInputAxisCount && device.inverted[axisAction] != 0;
}

void InstallInputRemapStore(qel::SettingsStore& store) {
    g_store = &store;
    InputRemapStore hooks;
    hooks.load = &LoadFromStore;
    hooks.save = &SaveToStore;
    InputSetRemapStore(hooks);
}
