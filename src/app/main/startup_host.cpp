#include "app/main/startup_host.h"

#include "app/shell/init_game.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/fatal/crash_filter.h"
#include "core/fatal/failure_dialog.h"
#include "core/fatal/fatal_error.h"
#include "app/settings/device_settings_store.h"
#include "app/settings/registry_settings.h"
#include "app/settings/setup_dialog.h"
#include "app/shell/main_loop.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_text.h"
#include "app/shell/version.h"
#include "app/text/local_str.h"
#include "core/tracker/frame_timer.h"
#include "core/util/global_release_list.h"
#include "core/debug/debug_channels.h"
#include "core/jobs/job_system.h"
#include "data/fs/archive_mount.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "input/input_devices.h"
#include "net/network_manager.h"
#include "platform/online/online_platform.h"
#include "platform/os/settings_store.h"
#include "platform/os/thread.h"
#include "platform/window/window_system.h"
#include "render/backend/device_callback.h"
#include "script/script_text.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "sound/sound_system.h"
#include "ui/front_end_screens.h"

namespace {

constexpr const char* kInstanceLockName = "VEMRAMUTEX";

qel::InstanceLock* g_publishedLock = nullptr;
bool g_shutDown = false;

void PublishWindow(bool exists) {
    if (g_publishedLock) g_publishedLock->PublishWindow(exists);
}

const char* LocalText(int id) { return GetLocalStr(id); }

void HideMainWindow() { qel::ShowNativeWindow(GetMainWindow(), false); }

// The failure dialog on a display: its pages as message boxes with OK and the
// details toggle.
FailureDialogAction ShowFailurePage(const FailureDialogPage& page, void* parent) {
    const std::vector<std::string> buttons = {"OK", page.detailsButton};
    const int32_t choice =
        qel::ShowChoiceBox(page.caption, page.body, buttons, 0, static_cast<qel::WindowHandle>(parent));
    return choice == 1 ? FailureDialogAction::ToggleDetails : FailureDialogAction::Close;
}

void ReleaseCursorForDialog(void* parent) {
    qel::SetCursorClip(static_cast<qel::WindowHandle>(parent), false);
    qel::SetCursorVisible(true);
}

bool ShowFailureBox(const FailureDialogTexts& texts, const char* message, void* parent) {
    return RunFailureDialogPages(texts, message, ShowFailurePage, ReleaseCursorForDialog, parent);
}

// Raised when the fatal path gave up waiting for the frame submission job.
bool g_submissionStillRunning = false;

// The submission job may still be drawing with the device and presenting into
// the window when the main thread fails: both stay until it is done. A job
// that does not finish in time (it waits for what the failing thread holds)
// leaves them to the end of the process rather than keep it alive.
void ReleaseDeviceManagerOnFatal() {
    if (!qel::ReleaseDeviceManagerAfterSubmission(std::chrono::seconds(2))) g_submissionStillRunning = true;
}

void DestroyMainWindowOnFatal() {
    if (!g_submissionStillRunning) ::DestroyMainWindow();
}

}  // namespace

uint16_t LocaleLanguageId() {
    const char* locale = "";
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    static const struct {
        const char* code;
        uint16_t id;
    } kIds[] = {{"de", 0x07}, {"es", 0x0A}, {"fr", 0x0C}, {"it", 0x10}};
    for (const auto& k : kIds)
        if (std::strncmp(locale, k.code, 2) == 0) return k.id;
    return 0x09;
}

StartupHost::StartupHost(std::string dataRoot) : m_dataRoot(std::move(dataRoot)) {}

StartupHost::~StartupHost() {
    if (g_publishedLock == &m_lock) g_publishedLock = nullptr;
}

void StartupHost::InstallFatalErrorHooks() {
    SetFatalErrorHideWindowHook(HideMainWindow);
    SetFatalErrorDialogHook(ShowFailureBox);
    SetFatalErrorReleaseHook(FatalReleaseStep::DeviceManager, ReleaseDeviceManagerOnFatal);
    SetFatalErrorReleaseHook(FatalReleaseStep::Sound, SOUND_Shutdown);
    SetFatalErrorReleaseHook(FatalReleaseStep::Input, ShutdownInputDevices);
    SetFatalErrorReleaseHook(FatalReleaseStep::DestroyWindow, DestroyMainWindowOnFatal);
}

bool StartupHost::OnlineInit() { return qel::OnlineInit(); }
bool StartupHost::OnlineIsRunning() { return qel::OnlineIsRunning(); }
void StartupHost::Diagnostic(const char* text) { QEL_DPRINTF(g_dcRoot, "%s", text); }
void StartupHost::RecordMainThread() { qel::SetMainThread(); }
void StartupHost::InitVersionStrings() { ::InitVersionStrings(); }

bool StartupHost::ReadRegistrySettings() {
    const std::string machine =
        (m_dataRoot.empty() ? std::string() : m_dataRoot + "/") + qel::kMachineSettingsFileName;
    OpenSettingsStores(qel::UserSettingsPath(), machine);
    return ::ReadRegistrySettings();
}

void StartupHost::ReadUserSettings() { ::ReadUserSettings(); }
void StartupHost::InitTimer() { ::InitTimer(); }

void StartupHost::CreateFileSystems() {
    m_disk = std::make_unique<qel::MSFileSystem>(m_dataRoot.c_str());
    m_multi = std::make_unique<qel::MultiFileSystem>();
    qel::SetDiskFileSystem(m_disk.get());
    qel::SetMultiFileSystem(m_multi.get());
    m_packs = std::make_unique<qel::ContentPackTable>(m_multi.get());
    qel::MountArchives(*m_packs, m_disk.get());
}

void StartupHost::DestroyFileSystems() {
    DestroyDecompressingFileSystem();
    qel::SetMultiFileSystemWrapper(nullptr);
    m_packs.reset();
    qel::SetMultiFileSystem(nullptr);
    m_multi.reset();
    qel::SetDiskFileSystem(nullptr);
    m_disk.reset();
}

void StartupHost::SelectDataFolder(const char* folder) {
    ::SetDataFolder(folder);
    SetLocalizationFolder(folder);
}

bool StartupHost::DataFileExists(const char* path) {
    qel::FileSystem* fs = GetMultiFileSystem();
    return fs && fs->FileExists(path);
}

void StartupHost::InstallCrashFilter() { ::InstallCrashFilter(); }
bool StartupHost::OnlineHasApps() { return qel::OnlineHasApps(); }
std::string StartupHost::OnlineGameLanguage() { return qel::OnlineGameLanguage(); }
uint16_t StartupHost::UserDefaultLanguageId() { return LocaleLanguageId(); }
uint16_t StartupHost::UserDefaultUILanguage() { return LocaleLanguageId(); }
void StartupHost::SetLanguage(int32_t index) {
    // Other subsystems' hooks (fonts, profile) stay installed.
    SetLanguageRenderHook(RenderFrontEndFrame);
    ::SetLanguage(index);
}

void StartupHost::LoadLocalizationTable() {
    ::LoadLocalizationTable();
    // Texts the table lacks (or all, after a failed reload freed it) come from
    // the dialog's own English texts, never as the out-of-range marker.
    SetFatalErrorTextSource(GetLocalStrOrNull);
    SetShellTextSource(::LocalText);
    qel::SetScriptTextSource(GetLocalStrOrNull);
}

std::string StartupHost::LocalText(int32_t id) { return GetLocalStr(id); }

void StartupHost::ShowMessageBox(const std::string& caption, const std::string& text, bool errorIcon) {
    qel::ShowMessageBox(caption.c_str(), text.c_str(), errorIcon ? qel::MessageBoxKind::Error : qel::MessageBoxKind::Warning,
                        GetMainWindow());
}

void StartupHost::LocalizeSetupDialog() { ::LocalizeSetupDialog(::LocalText, GetShortVersionText()); }

InstanceLockResult StartupHost::AcquireInstanceLock() {
    switch (m_lock.Acquire(kInstanceLockName)) {
        case qel::InstanceLock::Result::Acquired:
            g_publishedLock = &m_lock;
            SetMainWindowListener(PublishWindow);
            return InstanceLockResult::Acquired;
        case qel::InstanceLock::Result::HeldByOther: return InstanceLockResult::HeldByOther;
        default: return InstanceLockResult::Failed;
    }
}

bool StartupHost::BringRunningWindowToFront() { return qel::InstanceLock::RequestRaise(kInstanceLockName); }

void StartupHost::ReleaseInstanceLock() {
    SetMainWindowListener(nullptr);
    g_publishedLock = nullptr;
    m_lock.Release();
}

bool StartupHost::CreateNetworkManager() { return ::CreateNetworkManager() != nullptr; }
void StartupHost::NetworkManagerInit() {
    // The session code keeps its settings beside the game's.
    NET_SetSettingsStore(&GetUserSettingsStore());
    GetNetworkManager()->Init();
}
void StartupHost::SetMainMenuFlag(bool on) { ::SetMainMenuFlag(on); }
bool StartupHost::IsValidLobbyId(uint64_t id) { return IsValidSteamId(id); }

void StartupHost::JoinLobbyAtStart(uint64_t id) {
    if (NetworkManagerPC* net = GetNetworkManager()) net->SetPendingLobbyJoin(id);
}

bool StartupHost::CheckGameExplorerAccess() { return true; }

namespace {

// Machine-wide values the device manager reads ("LoadDebugRuntime").
bool ReadMachineDword(const char* key, const char* name, uint32_t& out) {
    return GetMachineSettingsStore().ReadDword(key, name, out);
}

void CopyDeviceSettings(const qel::PCDeviceManager::Settings& settings) { GetRegistrySettings().device = settings; }

}  // namespace

bool StartupHost::ProbeSystemCapabilities() {
    qel::InitWindowSystem();
    qel::SetMachineDwordReader(&ReadMachineDword);
    if (!m_ownsDeviceManager) m_ownsDeviceManager = qel::AcquireDeviceManager() != nullptr;
    return m_ownsDeviceManager;
}

bool StartupHost::IsRemoteSession() { return false; }

bool StartupHost::HasSse() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse");
#else
    return true;
#endif
}

bool StartupHost::HasMmx() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return true;
#endif
}

bool StartupHost::OsVersionSupported() { return true; }

bool StartupHost::DebugRuntimeSelected() {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    return dm && dm->LoadDebugRuntime();
}

bool StartupHost::ChooseDeviceSettings(bool showDialog) {
    // Without a display nobody can pick other settings: a device that could
    // not be made with these is not retried with the same ones for ever.
    if (m_deviceFailed && qel::IsHeadless()) return false;
    return ::ChooseDeviceSettings(showDialog);
}

void StartupHost::ReleaseDeviceManager() {
    if (!m_ownsDeviceManager) return;
    m_ownsDeviceManager = false;
    if (qel::PCDeviceManager* dm = qel::GetDeviceManager()) dm->Release();
}

void StartupHost::InitJobSystem() { m_jobsStarted = qel::InitJobSystem(); }

void StartupHost::SetMainThreadAffinity() {
    // Headless runs are the ones started side by side (the tests, a build
    // machine's checks): pinned, every game's main thread would share the
    // first processor while the others stood idle.
    if (qel::IsHeadless()) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    // The first processor the process may run on: one the user or a
    // container kept it off is not taken back.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        return;
    }
}

// No platform-wide keyboard accessibility state to save on this system.
void StartupHost::SaveStickyKeys() {}
void StartupHost::RestoreStickyKeys() {}

bool StartupHost::CreateMainWindow() { return ::CreateMainWindow(); }

bool StartupHost::InitRenderDevice() {
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (!dm) return false;
    dm->SetFocusWindow(GetMainWindow());
    if (!dm->CreateDevice(GetRegistrySettings().device)) {
        m_deviceFailed = true;
        return false;
    }
    if (!qelRenderLayer::GetInstance()->Init(GetMainWindow())) {
        m_deviceFailed = true;
        return false;
    }
    qel::DeviceCallbackHooks hooks;
    hooks.copySettings = &CopyDeviceSettings;
    qel::SetDeviceCallbackHooks(hooks);
    m_deviceCallback = std::make_unique<qel::DeviceCallback>();
    // The views' particle streams are replayed to this device.
    SetParticleReplayHook(&ParticleDraw_DrawOnDevice);
    return true;
}

void StartupHost::DestroyMainWindow() {
    if (qel::PCDeviceManager* dm = qel::GetDeviceManager()) dm->DestroyDevice();
    ::DestroyMainWindow();
}

void StartupHost::EmptyGlobalReleaseList() { qel::EmptyGlobalReleaseList(); }
void StartupHost::SetNormalPriority() {}
int32_t StartupHost::MainLoop() { return ::MainLoop(); }

void StartupHost::ShutdownRenderDevice() {
    m_deviceCallback.reset();
    // No frame may still draw with the library's resources.
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->FlushFrames();
    ReleaseShaderLibrary();
    ::ShutdownRenderDevice();
    DeleteRenderLayer();
    DestroyMainWindow();
}

void StartupHost::WriteRegistrySettings() {
    if (!::WriteRegistrySettings()) Diagnostic("Could not write the settings store\n");
}

void StartupHost::StopJobWorkers() {
    // The particle system lives until the process ends: its last frame's
    // draw sort is waited for and its chains freed while the workers still
    // run, so its destruction at exit waits for nothing.
    if (ParticleSystem* particles = PeekParticleSystem()) particles->ReleaseChains();
    if (m_jobsStarted) qel::StopJobWorkers();
    m_jobsStarted = false;
}

void StartupHost::OnlineShutdown() { qel::OnlineShutdown(); }

void StartupHost::SetShutDownFlag() {
    g_shutDown = true;
    qel::ShutdownWindowSystem();
}

// Nothing to relaunch on this system: the switch is accepted and ignored.
void StartupHost::RelaunchMediaCenter() {}
