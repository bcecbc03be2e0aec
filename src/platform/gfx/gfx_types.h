// Values and records of the graphics layer. The numbers are the ones the
// engine's render code and data use (formats, states, flags), so they pass
// through to either backend unchanged.
#pragma once
#include <cstdint>

namespace qel::gfx {

// The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844. The inner
// casts to uint8_t keep a negative char from spreading its sign bits over the other bytes.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Results. Success is kOk; everything else is a failure.
enum GfxResult : int32_t {
    // Success is zero, so a bare `if (result)` is true on failure; compare with kOk or use
    // Succeeded.
    kOk = 0,
    kErrDeviceLost = 1,      // the device cannot be used and cannot be reset yet
    kErrDeviceNotReset = 2,  // the device can be reset now
    kErrInvalidCall = 3,
    kErrNotAvailable = 4,    // format, type or mode not supported
    kErrOutOfMemory = 5,
    kErrCreateFailed = 6,    // shader translation/link failure, refused device
};
inline bool Succeeded(GfxResult r) { return r == kOk; }

// Holds two kinds of number: small codes, and four-character codes with a character in every byte.
// The values are sparse and large, so they cannot index a table directly.
enum Format : uint32_t {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtA8 = 28,
    kFmtA8B8G8R8 = 32,
    kFmtG16R16 = 34,
    kFmtL8 = 50,
    kFmtD16Lockable = 70,
    kFmtD32 = 71,
    kFmtD15S1 = 73,
    kFmtD24S8 = 75,
    kFmtD24X8 = 77,
    kFmtD24X4S4 = 79,
    kFmtD16 = 80,
    kFmtD24FS8 = 83,
    kFmtIndex16 = 101,
    kFmtIndex32 = 102,
    kFmtA16B16G16R16F = 113,
    kFmtR32F = 114,
    kFmtA32B32G32R32F = 116,
    kFmtDXT1 = MakeFourCC('D', 'X', 'T', '1'),
    kFmtDXT3 = MakeFourCC('D', 'X', 'T', '3'),
    kFmtDXT5 = MakeFourCC('D', 'X', 'T', '5'),
    kFmtINTZ = MakeFourCC('I', 'N', 'T', 'Z'),
    kFmtRAWZ = MakeFourCC('R', 'A', 'W', 'Z'),
    // An ordinary non-zero code, 0x4C4C554E, not to be confused with kFmtUnknown, which is 0.
    kFmtNULL = MakeFourCC('N', 'U', 'L', 'L'),
};

enum ResourceType : uint32_t {
    kRtypeSurface = 1,
    kRtypeTexture = 3,
    kRtypeCubeTexture = 5,
    kRtypeVertexBuffer = 6,
    kRtypeIndexBuffer = 7,
};

// Separate bits, joined with |: a dynamic write-only buffer is 0x208.
enum Usage : uint32_t {
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageWriteOnly = 0x8,
    kUsageDynamic = 0x200,
    kUsageAutoGenMipmap = 0x400,
};

// Alternatives, not bits. Zero is the default pool, whose objects must be released before a device
// Reset, so a field left at zero picks the pool with that duty.
enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2, kPoolScratch = 3 };

enum DeviceType : uint32_t { kDeviceHardware = 1, kDeviceReference = 2 };

enum BehaviorFlags : uint32_t {
    kCreateFpuPreserve = 0x2,
    kCreateMultithreaded = 0x4,
    kCreatePureDevice = 0x10,
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
    kCreateDisableDriverManagement = 0x100,
};

// Multisample types are sample counts (0 none, 2-16).
using MultisampleType = uint32_t;

enum SwapEffect : uint32_t { kSwapDiscard = 1 };

enum PresentInterval : uint32_t {
    kPresentIntervalDefault = 0,
    kPresentIntervalOne = 1,
    kPresentIntervalTwo = 2,
    // The top bit does not fit a signed 32-bit int, hence the unsigned suffix and the fixed
    // underlying type.
    kPresentIntervalImmediate = 0x80000000u,
};

// Render state numbers (0-209).
enum RenderState : uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsStencilEnable = 52,
    kRsTextureFactor = 60,
    kRsLighting = 137,
    kRsClipPlaneEnable = 152,
    kRsColorWriteEnable = 168,
    kRsBlendOp = 171,
    kRsScissorTestEnable = 174,
    kRsAdaptiveTessY = 181,  // drivers read a FOURCC here as a private switch
    kRsBlendFactor = 193,
    // State values travel as uint32_t, so a bias of 1.0f is passed as 0x3F800000, copied bit for
    // bit; a numeric cast would send 1 instead.
    kRsDepthBias = 195,  // a float's bits
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};
// One more than the highest state number, 209, so an array of this size can be indexed by state
// number, with unused slots at the gaps.
constexpr uint32_t kRenderStateCount = 210;

// Numbering starts at 1: a zeroed field is not kBlendZero and names no factor at all.
enum Blend : uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendBlendFactor = 14,
    kBlendInvBlendFactor = 15,
};

enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };

// Each value is 1 plus a mask of the outcomes that pass: less 1, equal 2, greater 4. kCmpLessEqual
// is 1 + (1 + 2) = 4 and kCmpNotEqual is 1 + (1 + 4) = 6.
enum Cmp : uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};

enum Cull : uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };

enum FogMode : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };

// Sampler states.
enum SamplerState : uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampAddressW = 3,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    // Signed as a float: a bias of -0.5f is passed as 0xBF000000.
    kSampMipMapLodBias = 8,  // a float's bits
    kSampMaxAnisotropy = 10,
};
enum TextureAddress : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4 };
// The same numbers serve the three filter sampler states and StretchRect's `filter`.
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2, kFilterAnisotropic = 3 };

// Sampler numbers 0-15 are pixel samplers; 257-260 the vertex samplers.
constexpr uint32_t kVertexSampler0 = 257;

// Texture-stage states of the fixed-function combiners.
enum TextureStageState : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,
    // Third operand, for the three-input operations kTopMultiplyAdd and kTopLerp.
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
};
enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};
enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    // This and the next are modifier bits added to one of the sources above: the inverted texture
    // is kTaTexture | kTaComplement, 0x12. Mask them off before comparing the source.
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};
constexpr uint32_t kTextureStages = 8;

// Flexible vertex formats (pre-shader vertex layouts).
enum Fvf : uint32_t {
    kFvfXyz = 0x2,
    kFvfXyzRhw = 0x4,
    kFvfNormal = 0x10,
    kFvfDiffuse = 0x40,
    kFvfSpecular = 0x80,
    // One set of texture coordinates, as a count in a field starting at bit 8. Position, diffuse
    // color and one set together make 0x142.
    kFvfTex1 = 0x100,
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// Draw calls take a count of primitives, not vertices: 12 vertices are 4 triangles as a list but
// 10 as a strip or fan.
enum PrimitiveType : uint32_t {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// Discard gives up the old contents of the buffer; no-overwrite is the caller's promise to leave
// alone data that earlier draws may still be reading.
enum LockFlags : uint32_t { kLockReadOnly = 0x10, kLockDiscard = 0x2000, kLockNoOverwrite = 0x1000 };

// Shader versions as the capability record reports them.
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t ShaderVersionNumber(uint32_t version) { return version & 0xFFFFu; }  // major << 8 | minor

// Capability bits read by the device manager.
enum TextureCaps : uint32_t { kPtexPow2 = 0x2, kPtexNonPow2Conditional = 0x100, kPtexMipmap = 0x4000 };
enum Caps2 : uint32_t { kCaps2DynamicTextures = 0x20000000 };
// Three groups of bits in TextureFilter order: filter f is bit 7 + f for minifying, 15 + f for mip
// and 23 + f for magnifying. Linear is 2, so kFcMinLinear is bit 9, 0x200.
enum FilterCaps : uint32_t {
    kFcMinPoint = 0x100,
    kFcMinLinear = 0x200,
    kFcMinAnisotropic = 0x400,
    kFcMipPoint = 0x10000,
    kFcMipLinear = 0x20000,
    kFcMagPoint = 0x1000000,
    kFcMagLinear = 0x2000000,
    kFcMagAnisotropic = 0x4000000,
};

// The defaults claim no optional feature and shader version 0, so a backend has to fill in what it
// supports. The version fields hold full tokens; reduce them with ShaderVersionNumber before
// comparing.
struct Caps {
    uint32_t deviceType = kDeviceHardware;
    uint32_t caps2 = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t stretchRectFilterCaps = 0;
    uint32_t maxAnisotropy = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;
    uint32_t maxVertexShaderConst = 256;
};

struct AdapterIdentifier {
    char driver[512] = {};
    char description[512] = {};
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    uint8_t deviceIdentifier[16] = {};  // stable per adapter
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t format = kFmtUnknown;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// CreateDevice and Reset take this by non-const reference, so a backend can write to it. A default
// record asks for full screen, and its swapEffect of 0 is not a SwapEffect value.
struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = kFmtUnknown;
    uint32_t backBufferCount = 0;
    MultisampleType multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = 0;
    void* deviceWindow = nullptr;
    uint8_t windowed = 0;
    uint8_t enableAutoDepthStencil = 0;
    uint32_t autoDepthStencilFormat = kFmtUnknown;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = kPresentIntervalDefault;
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

// 256 entries per channel, 0-65535.
struct GammaRamp {
    // The arrays have no initializers, so fill all three before use. An unchanged picture has
    // entry i equal to i * 257, which takes 255 to 65535.
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

struct SurfaceDesc {
    uint32_t format = kFmtUnknown;
    uint32_t usage = 0;
    uint32_t pool = kPoolDefault;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct LockedRect {
    // Bytes from one row to the next, which can exceed the row's own pixels; step by this, not by
    // width times pixel size.
    int32_t pitch = 0;
    void* bits = nullptr;
};

// One element of a vertex declaration; a list ends with stream 0xFF.
struct VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
enum DeclType : uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColor = 4,  // bytes B, G, R, A read as (R, G, B, A) / 255
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    // The N types are scaled: byte 255 reads as 1.0 here and as 255.0 through kDeclUByte4.
    kDeclUByte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};
enum DeclUsage : uint8_t {
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePSize = 4,
    kUsageTexCoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageTessFactor = 8,
    kUsagePositionT = 9,
    kUsageColor = 10,
    kUsageFog = 11,
    kUsageDepth = 12,
    kUsageSample = 13,
};
// CreateVertexDeclaration gets no element count, so this entry is what stops the walk; a list
// without it would be read past its end.
constexpr VertexElement kDeclEnd = {0xFF, 0, kDeclUnused, 0, 0, 0};

}  // namespace qel::gfx
