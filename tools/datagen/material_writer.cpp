#include "datagen/material_writer.h"

#include "datagen/environment_writer.h"
#include "datagen/light_writer.h"

#include <cstring>

namespace datagen {

namespace {

template <class T>
void Append(Bytes& out, const T& value) {
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

ResSectionSpec BuildMaterialSection(const MaterialSpec& spec) {
    ResSectionSpec section;
    section.type = 10;
    section.id = spec.id;
    qel::MaterialRecord r{};
    r.id = spec.id;
    r.blendMode = spec.blendMode;
    r.detailMode = spec.detailMode;
    r.flags = spec.flags;
    r.passWord = spec.passWord;
    r.extraBlendMode = spec.extraBlendMode;
    r.alphaRef = spec.alphaRef;
    r.groupBindingCount = spec.groupBindings;
    r.fixedBindingCount = spec.fixedBindings;
    r.globalBindingCount = spec.globalBindings;
    r.pixelConstantCount = static_cast<uint32_t>(spec.pixelConstants.size());
    r.vertexConstantCount = static_cast<uint32_t>(spec.vertexConstants.size());
    r.instancePixelFirst = spec.instancePixelFirst;
    r.instancePixelCount = spec.instancePixelCount;
    r.instanceVertexFirst = spec.instanceVertexFirst;
    r.instanceVertexCount = spec.instanceVertexCount;
    std::memcpy(r.stencil, spec.stencil.data(), sizeof r.stencil);
    Bytes& out = section.data;
    Append(out, r);  // pointer slots stay 0 until the fix-ups fill them

    auto local = [&](uint32_t slotOffset) {
        section.table0.push_back({slotOffset, static_cast<uint32_t>(out.size())});
    };
    for (uint32_t kind = 0; kind < qel::MaterialRecord::kSlotCount; ++kind) {
        if (!spec.slots[kind]) continue;
        local(qel::kMaterialSlotOffset + 4 * kind);
        Append(out, uint64_t{0});
        Append(out, static_cast<uint32_t>(spec.slots[kind]->entries.size()));
        Append(out, spec.slots[kind]->word);
        for (const qel::MaterialSlotEntry& e : spec.slots[kind]->entries) Append(out, e);
    }
    if (!spec.bindings.empty()) {
        local(qel::kMaterialBindingsOffset);
        for (const qel::MaterialTextureBinding& b : spec.bindings) Append(out, b);
    }
    if (!spec.pixelConstants.empty()) {
        local(qel::kMaterialPixelConstantsOffset);
        for (const auto& c : spec.pixelConstants) Append(out, c);
    }
    if (!spec.vertexConstants.empty()) {
        local(qel::kMaterialVertexConstantsOffset);
        for (const auto& c : spec.vertexConstants) Append(out, c);
    }
    const std::pair<uint32_t, uint32_t> libraries[] = {{qel::kMaterialDepthLibOffset, spec.depthLib},
                                                       {qel::kMaterialShadowLibOffset, spec.shadowLib},
                                                       {qel::kMaterialColorLibOffset, spec.colorLib},
                                                       {qel::kMaterialVertexLibOffset, spec.vertexLib}};
    for (const auto& [offset, id] : libraries) {
        if (id == 0) continue;
        PutWord(out, offset, id);
        section.table4.push_back({offset / 4, 9});
    }
    return section;
}

qel::MaterialSlotEntry SlotEntry(qel::VertexAttribute attribute, uint16_t usage, std::array<float, 4> defaults,
                                 uint8_t modeMask, uint32_t fallback) {
    qel::MaterialSlotEntry e{};
    e.attributeId = qel::VertexAttributeKey(attribute);
    e.fallback = fallback;
    e.usage = usage;
    e.modeMask = modeMask;
    std::memcpy(e.defaults, defaults.data(), sizeof e.defaults);
    return e;
}

Bytes BuildVertexLayoutRecord(const std::vector<qel::VertexLayoutElement>& elements, uint8_t stride) {
    Bytes out;
    qel::VertexLayout header{};
    header.count = static_cast<uint16_t>(elements.size());
    header.stride0 = stride;
    Append(out, header);
    for (const qel::VertexLayoutElement& e : elements) Append(out, e);
    return out;
}

Bytes BuildShaderUsageList(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& families) {
    Bytes out;
    for (const auto& [family, masks] : families) {
        Append(out, family);
        for (uint32_t m : masks) Append(out, m);
        Append(out, uint32_t{255});
    }
    Append(out, uint32_t{0});
    return out;
}

}  // namespace datagen

#include <stdexcept>
#include <string>

#include "datagen/shader_lib_writer.h"
#include "datagen/shadow_depth_include.h"
#include "shaderasm/shader_table.h"
#include "shaderasm/shader_asm.h"

namespace datagen {

namespace {

std::vector<uint32_t> Assembled(const char* text, const std::vector<shaderasm::ConstantArray>& arrays = {}) {
    shaderasm::Result r = shaderasm::Assemble(text, arrays);
    if (!r.error.empty()) throw std::runtime_error("demo shader: " + r.error);
    return r.tokens;
}

// Position through WorldViewProject (c0-c3); texcoord 0 and colour passed on.
constexpr const char* kDemoVertexShader = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_color v2
dcl_position o0
dcl_texcoord0 o1
dcl_color o2
m4x4 o0, v0, c0
mov o1, v1
mov o2, v2
)";

// The same, and the world position (the rows of the world matrix, c4-c7)
// in texcoord 1 for lit pixel shaders.
constexpr const char* kDemoLitVertexShader = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_color v2
dcl_position o0
dcl_texcoord0 o1
dcl_color o2
dcl_texcoord1 o3
m4x4 o0, v0, c0
mov o1, v1
mov o2, v2
mul r0, v0.x, c4
mad r0, v0.y, c5, r0
mad r0, v0.z, c6, r0
add o3, r0, c7
)";

// A skinned mesh's vertices (mesh kind 1): each rides on one bone, whose
// skin matrix the drawable puts in four registers from c85 (its rows, the
// translation last); the world position goes through ViewProject (its rows,
// c12-c15). Texcoord 0 and colour passed on, the world position in
// texcoord 1 for lit pixel shaders.
constexpr const char* kDemoSkinnedVertexShader = R"(vs_3_0
def c84, 4.0, 1.0, 0.0, 0.0
dcl_position v0
dcl_blendindices v1
dcl_texcoord0 v2
dcl_color v3
dcl_position o0
dcl_texcoord0 o1
dcl_color o2
dcl_texcoord1 o3
mul r0.x, v1.x, c84.x
mova a0.x, r0.x
mul r1, v0.x, c85[a0.x]
mad r1, v0.y, c86[a0.x], r1
mad r1, v0.z, c87[a0.x], r1
add r1, r1, c88[a0.x]
mul r2, r1.x, c12
mad r2, r1.y, c13, r2
mad r2, r1.z, c14, r2
add o0, r2, c15
mov o1, v2
mov o2, v3
mov o3, r1
)";

// The texture's colour (sampler 0 at texcoord 0).
constexpr const char* kDemoPixelShader = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
)";

// A shadow caster's vertices (the shadow pass variants): the position and
// the depth its shadow map stores.
std::string DemoCasterVertexShader() {
    std::string exported;
    shaderasm::IncludeSection(kShadowDepthInclude, "caster_vs", &exported);
    return R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord0 o1
m4x4 r0, v0, c0
mov o0, r0
)" + exported;
}

// The same for a skinned caster: the bone's skin matrix, then ViewProject.
std::string DemoSkinnedCasterVertexShader() {
    std::string exported;
    shaderasm::IncludeSection(kShadowDepthInclude, "caster_vs", &exported);
    return R"(vs_3_0
def c84, 4.0, 1.0, 0.0, 0.0
dcl_position v0
dcl_blendindices v1
dcl_position o0
dcl_texcoord0 o1
mul r0.x, v1.x, c84.x
mova a0.x, r0.x
mul r1, v0.x, c85[a0.x]
mad r1, v0.y, c86[a0.x], r1
mad r1, v0.z, c87[a0.x], r1
add r1, r1, c88[a0.x]
mul r0, r1.x, c12
mad r0, r1.y, c13, r0
mad r0, r1.z, c14, r0
add r0, r0, c15
mov o0, r0
)" + exported;
}

// The texture's colour times the light the pixel gets: for every slot whose
// Boolean constant is set, its colour (c182 + 5s) times its falloff, read
// from the falloff texture (sampler 15) at the distance to the light times
// 1 / range plus the apex term (c180 + 5s .x and .z) in the row of the
// light's resource (.w). No normal term. With `shadows`, slots 0-2 are also
// multiplied by their shadow term: the tile of the shadow atlas (sampler 14)
// their shadow matrix (c158 + 4s) names.
std::string DemoLitPixelShader(bool shadows) {
    std::string receiveDef, receive;
    shaderasm::IncludeSection(kShadowDepthInclude, "receive_def_ps", &receiveDef);
    shaderasm::IncludeSection(kShadowDepthInclude, "receive_ps", &receive);
    std::string text = "ps_3_0\ndef c220, 0, 1, 0, 0\n" + (shadows ? receiveDef : std::string()) + R"(dcl_texcoord0 v0.xy
dcl_texcoord1 v1.xyz
dcl_2d s0
dcl_2d s15
)";
    if (shadows) text += "dcl_2d s14\n";
    text += R"(texld r0, v0, s0
mov r1, c220.xxxx
mov r3, c220.xxxx
mov r8.xyz, v1
mov r8.w, c220.y
)";
    for (int slot = 0; slot < 7; ++slot) {
        const int position = 178 + 5 * slot, range = position + 2, colour = position + 4;
        text += "if b" + std::to_string(slot) + "\n";
        text += "add r2.xyz, c" + std::to_string(position) + ", -r8\n";
        text += "dp3 r2.w, r2, r2\nrsq r2.w, r2.w\nrcp r2.w, r2.w\n";
        text += "mad r3.x, r2.w, c" + std::to_string(range) + ".x, c" + std::to_string(range) + ".z\n";
        text += "mov r3.y, c" + std::to_string(range) + ".w\n";
        text += "texld r4, r3, s15\n";
        if (shadows && slot < 3) {
            const int matrix = 158 + 4 * slot;
            for (int row = 0; row < 4; ++row)
                text += std::string("dp4 r5.") + "xyzw"[row] + ", r8, c" + std::to_string(matrix + row) + "\n";
            text += receive;
            text += "mul r4.x, r4.x, r6.x\n";
        }
        text += "mad r1.xyz, c" + std::to_string(colour) + ", r4.x, r1\n";
        text += "endif\n";
    }
    text += "mul r0.xyz, r0, r1\nmov oC0, r0\n";
    return text;
}

}  // namespace

Bytes BuildDemoVertexLibrary() {
    // Depth and colour passes (0, 0x20); the shadow passes of spot and
    // directional lights (0x10, 0x18); the same passes of skinned meshes
    // (mesh kind 1, the variant's low part: 1, 0x21, 0x11, 0x19).
    std::vector<int> variants(0x22, -1);
    variants[0] = variants[0x20] = 0;
    variants[0x10] = variants[0x18] = 1;
    variants[1] = variants[0x21] = 2;
    variants[0x11] = variants[0x19] = 3;
    const std::string caster = DemoCasterVertexShader();
    const std::string skinnedCaster = DemoSkinnedCasterVertexShader();
    // The skin matrices: four registers a bone from c85, as many as the
    // vertex constants hold.
    const std::vector<shaderasm::ConstantArray> skin = {{"SkinMatrices", 85, 256 - 85}};
    return BuildShaderLibrary(0, BuildShaderTable({{kDemoVertexFamily, 0, Assembled(kDemoLitVertexShader)},
                                                   {kDemoVertexFamily, 0, Assembled(caster.c_str())},
                                                   {kDemoVertexFamily, 0, Assembled(kDemoSkinnedVertexShader, skin)},
                                                   {kDemoVertexFamily, 0, Assembled(skinnedCaster.c_str(), skin)}},
                                                  variants));
}

Bytes BuildDemoTerrainVertexLibrary() {
    std::vector<int> variants(0xA1, -1);
    variants[0x80] = variants[0xA0] = 0;
    return BuildShaderLibrary(
        0, BuildShaderTable({{kDemoTerrainVertexFamily, 0, Assembled(kDemoVertexShader)}}, variants));
}

Bytes BuildDemoPixelLibrary() {
    // Every variant the colour pass can ask for (alpha flag | shadow filter
    // mode) is the same shader.
    return BuildShaderLibrary(1, BuildShaderTable({{kDemoPixelFamily, 0, Assembled(kDemoPixelShader)}},
                                                  {0, 0, 0, 0, 0, 0, 0, 0}));
}

Bytes BuildDemoLitPixelLibrary() {
    // Variants: alpha flag | shadow filter mode; without a filter mode (shadows
    // off) no shadow term.
    const std::string plain = DemoLitPixelShader(false), shadowed = DemoLitPixelShader(true);
    return BuildShaderLibrary(1, BuildShaderTable({{kDemoLitPixelFamily, 0, Assembled(plain.c_str())},
                                                   {kDemoLitPixelFamily, 0, Assembled(shadowed.c_str())}},
                                                  {0, 0, 1, 1, 1, 1, 1, 1}));
}

MaterialSpec DemoMaterialSpec() {
    MaterialSpec material;
    material.id = kDemoMaterialId;
    material.vertexLib = kDemoVertexLibraryId;
    material.colorLib = kDemoLitPixelLibraryId;
    // Lit: the drawables take the light set of the lights given them.
    material.passWord = 0x80000000u;
    material.slots[0] = MaterialSlotSpec{0, {SlotEntry(qel::kAttrPosition, 1), SlotEntry(qel::kAttrTexcoord1, 9),
                                             SlotEntry(qel::kAttrColor1, 7, {1, 1, 1, 1})}};
    // Skinned meshes (kind 1): each vertex names its bone.
    material.slots[1] = MaterialSlotSpec{0, {SlotEntry(qel::kAttrPosition, 1), SlotEntry(qel::kAttrSkinIndices, 3),
                                             SlotEntry(qel::kAttrTexcoord1, 9), SlotEntry(qel::kAttrColor1, 7, {1, 1, 1, 1})}};
    // One per-group texture: the group's texture slot 1 on sampler 0, at most trilinear.
    material.groupBindings = 1;
    material.bindings = {qel::MaterialTextureBinding{{0, 0, 0, 1u | 0u << 8 | 2u << 16}}};
    return material;
}

MaterialSpec DemoCasterMaterialSpec() {
    MaterialSpec material = DemoMaterialSpec();
    material.id = kDemoCasterMaterialId;
    material.passWord |= 0x40000000u;
    // The shadow set-up takes the material's shaders only when it has a
    // shadow pixel library (opaque casters then write depth with the
    // built-in shadow table).
    material.shadowLib = kDemoLitPixelLibraryId;
    return material;
}

Bytes BuildDemoShaderLibResFile(const std::vector<ResSectionSpec>& after) {
    ResFileSpec file;
    ResSectionSpec vertex;
    vertex.type = 9;
    vertex.id = kDemoVertexLibraryId;
    vertex.data = BuildDemoVertexLibrary();
    ResSectionSpec pixel;
    pixel.type = 9;
    pixel.id = kDemoPixelLibraryId;
    pixel.data = BuildDemoPixelLibrary();
    ResSectionSpec litPixel;
    litPixel.type = 9;
    litPixel.id = kDemoLitPixelLibraryId;
    litPixel.data = BuildDemoLitPixelLibrary();
    const MaterialSpec material = DemoMaterialSpec();
    // The demo's light items travel in the same bank: a red omni light, a
    // red spot light that casts shadows, and its environment item.
    file.sections = {vertex, pixel, litPixel, BuildMaterialSection(material),
                     BuildMaterialSection(DemoCasterMaterialSpec()),
                     BuildLightItemSection(kDemoLightItemId, PlainLightRecord(qel::kLightOmni, 255, 0, 0, 0.5f, 1000.0f)),
                     BuildLightItemSection(kDemoSpotLightItemId,
                                           ShadowSpotLightRecord(255, 0, 0, 0.5f, 1000.0f, 1.0f, 1.2f, 1024)),
                     BuildEnvironmentItemSection(kDemoEnvironmentItemId, DemoEnvironmentRecord())};
    file.sections.insert(file.sections.end(), after.begin(), after.end());
    return BuildResFile(file);
}

}  // namespace datagen
