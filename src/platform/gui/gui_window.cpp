/*
 * Runs a small modal dialog: it opens an SDL window with an OpenGL context, sets up ImGui on it
 * and calls the caller's frame function until that is done, the user closes the window or a frame
 * limit is reached. A session object on the stack owns the window and contexts, so leaving the
 * loop or failing halfway through opening releases what was created.
 */
#include "platform/gui/gui_window.h"

#include <SDL.h>

#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"
#include "platform/window/window_system.h"

namespace qel {

namespace {

// The window, its context and the ImGui context, torn down in reverse order
// whatever way the loop ends.
class GuiSession {
public:
    // The backends go first because their shutdown needs the live ImGui and GL contexts. The
    // checks are needed because Open may have stopped at any step.
    ~GuiSession() {
        if (m_backends) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        if (m_imgui) ImGui::DestroyContext(m_imgui);
        if (m_gl) SDL_GL_DeleteContext(m_gl);
        if (m_window) SDL_DestroyWindow(m_window);
    }

    bool Open(const char* title, int32_t width, int32_t height) {
        if (!InitWindowSystem()) return false;
        // The attributes apply to windows and contexts created afterwards, so they must come
        // before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) return false;
        m_gl = SDL_GL_CreateContext(m_window);
        if (!m_gl || SDL_GL_MakeCurrent(m_window, m_gl) != 0) return false;
        // Waiting for the display's refresh paces the loop, which has no sleep of its own. The
        // result is ignored, so the dialog still runs where this is not supported.
        SDL_GL_SetSwapInterval(1);
        IMGUI_CHECKVERSION();
        m_imgui = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // a dialog keeps no layout file
        ImGui::StyleColorsDark();
        if (!ImGui_ImplSDL2_InitForOpenGL(m_window, m_gl)) return false;
        if (!ImGui_ImplOpenGL3_Init("#version 130")) {
            // m_backends is still false here and the destructor would skip this backend, so it is
            // shut down by hand.
            ImGui_ImplSDL2_Shutdown();
            return false;
        }
        m_backends = true;
        return true;
    }

    // One frame; false when the window was closed.
    bool Frame(bool (*frame)(void*), void* context, bool* finished) {
        bool open = true;
        SDL_Event event;
        // The queue is drained even after a close, and the window ID check keeps the closing of
        // some other window from ending this dialog.
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) open = false;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                event.window.windowID == SDL_GetWindowID(m_window))
                open = false;
        }
        // Leaves before ImGui::NewFrame, so no ImGui frame is left half built.
        if (!open) return false;
        // The backends go before ImGui::NewFrame because they feed it; the SDL one sets the
        // DisplaySize used just below.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        // The dialog fills the client area.
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        *finished = !frame(context);
        ImGui::End();
        ImGui::Render();
        int w = 0, h = 0;
        // Drawable pixels can outnumber window units on a high-DPI display: 800 x 600 at scale 2
        // needs a 1600 x 1200 viewport.
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        using Viewport = void (*)(int, int, int, int);
        using ClearColor = void (*)(float, float, float, float);
        using Clear = void (*)(unsigned);
        // GL entry points are looked up through SDL at run time, and one that is not found is
        // skipped.
        if (auto viewport = reinterpret_cast<Viewport>(SDL_GL_GetProcAddress("glViewport"))) viewport(0, 0, w, h);
        if (auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor")))
            clearColor(0.1f, 0.1f, 0.12f, 1.0f);
        if (auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"))) clear(0x00004000u);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(m_window);
        return true;
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_gl = nullptr;
    ImGuiContext* m_imgui = nullptr;
    bool m_backends = false;
};

}  // namespace

// A null frame function or a failed Open returns the result with shown not set. A maxFrames of 0
// means no limit, 3 means at most three frames, and a negative value shows the window but runs
// none.
GuiWindowResult RunGuiWindow(const char* title, int32_t width, int32_t height, bool (*frame)(void* context),
                             void* context, int32_t maxFrames) {
    GuiWindowResult result;
    GuiSession session;
    if (!frame || !session.Open(title ? title : "", width, height)) return result;
    result.shown = true;
    for (int32_t n = 0; maxFrames == 0 || n < maxFrames; ++n) {
        bool finished = false;
        if (!session.Frame(frame, context, &finished)) {
            result.closed = true;
            break;
        }
        // Tested after Frame has drawn, so the last frame still reaches the screen. The closed
        // flag is not set here, which lets the caller tell finishing from closing.
        if (finished) break;
    }
    return result;
}

}  // namespace qel
