/*
 * Shows a web page in a Win32 window through WebView2 and runs the message loop until the window
 * is gone. Creation is a chain of completions: run_web_window makes the window and asks for an
 * environment, on_environment asks for a controller, and on_controller takes the view and opens
 * the address. The loop must run for these completions to arrive. Each handler shares ownership of
 * the Shell, whose null window tells late completions, and the loop, that the window has been
 * destroyed.
 */
#include <windows.h>
#include <winsock2.h>

#include <objbase.h>

#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/platform/webview2.hpp"
#include "marl-base/platform/windows.hpp"

namespace marl {
namespace {

using namespace webview2;

constexpr const wchar_t* window_class = L"MarlWebWindow";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr int icon_resource = 1;

/// Shared with the runtime's handlers, which may outlive the window.
struct Shell : std::enable_shared_from_this<Shell> {
    WebWindow settings;
    HWND window = nullptr;
    Reference controller;
    Reference view;
    std::optional<std::string> failure;

    /// The window's outer size for an inner size in logical units, on the screen where it is.
    [[nodiscard]] POINT outer_size(WebWindow::Size inner) const {
        const UINT dpi = GetDpiForWindow(window);
        // At 144 dots per inch, 800 units become 800 * 144 / 96 = 1200 pixels.
        const auto scaled = [&](int units) { return MulDiv(units, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); };
        RECT frame{0, 0, scaled(inner.width), scaled(inner.height)};
        AdjustWindowRectExForDpi(&frame, window_style, FALSE, 0, dpi);
        // The adjustment moves the left and top edges below 0 to make room for the frame, hence
        // the differences.
        return {frame.right - frame.left, frame.bottom - frame.top};
    }

    void fill_window() const {
        RECT bounds{};
        // Size messages can come before the controller does; on_controller calls this again to
        // catch up.
        if (controller && GetClientRect(window, &bounds)) controller::set_bounds(controller.get(), bounds);
    }

    void focus_page() const {
        constexpr int programmatic = 0;
        if (controller) controller::move_focus(controller.get(), programmatic);
    }

    /// Gives up on a failed step of the web view's creation.
    bool succeeded(HRESULT status) {
        // DestroyWindow sends WM_DESTROY before it returns, so on_destroyed has cleared `window`
        // by the last line and a failure gives false. A success also gives false if the user
        // closed the window in the meantime, and a failure after that is not recorded.
        if (FAILED(status) && window) {
            failure = format("WebView2 : 0x{:08X}", static_cast<uint32_t>(status));
            DestroyWindow(window);
        }
        return window != nullptr;
    }

    void on_environment(HRESULT status, IUnknown* created) {
        if (!succeeded(status)) return;
        const auto handler =
            Handler<IUnknown*>::make(controller_handler_id, std::bind_front(&Shell::on_controller, shared_from_this()));
        // A call that fails at once ends the window just as a failed completion does.
        succeeded(environment::create_controller(created, window, handler.get()));
    }

    void on_controller(HRESULT status, IUnknown* created) {
        if (!succeeded(status)) return;
        // The runtime only lends the controller, and the Reference will release it, so it needs a
        // reference of its own. The view from get_view already comes with one.
        created->AddRef();
        controller.reset(created);
        IUnknown* its_view = nullptr;
        if (!succeeded(controller::get_view(created, &its_view))) return;
        view.reset(its_view);
        fill_window();
        controller::set_visible(created, TRUE);
        focus_page();
        succeeded(view::navigate(its_view, to_wide(settings.address).c_str()));
    }

    void on_close_request() {
        const auto script = settings.close_confirmation();
        const auto on_answer = [self = shared_from_this()](HRESULT status, const wchar_t* json) {
            // The result comes as JSON: the boolean gives true, while the string "true" would keep
            // its quotes and not match.
            const bool confirmed = SUCCEEDED(status) && json && std::wstring_view(json) == L"true";
            // Posted, so that the window is destroyed from the loop, once the runtime's callback
            // has returned.
            if (confirmed && self->window) PostMessageW(self->window, close_confirmed, 0, 0);
        };
        const auto handler = Handler<const wchar_t*>::make(script_handler_id, on_answer);
        // The window closes without a question when there is no script, no page yet, or the script
        // cannot be started. The order matters: `script` and `view` are tested before they are
        // used.
        if (!script || !view || FAILED(view::run_script(view.get(), to_wide(*script).c_str(), handler.get()))) {
            DestroyWindow(window);
        }
    }

    void on_destroyed() {
        // The controller is closed while its reference is still held; the references go
        // afterwards.
        if (controller) controller::close(controller.get());
        view.reset();
        controller.reset();
        PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop when the close came as a sent message
        window = nullptr;
    }

    /// Whether the message is dealt with.
    bool on_message(UINT message, LPARAM parameter) {
        switch (message) {
            case WM_SIZE: fill_window(); return true;
            case WM_SETFOCUS: focus_page(); return true;
            case WM_CLOSE: on_close_request(); return true;
            case close_confirmed: DestroyWindow(window); return true;
            case WM_DESTROY: on_destroyed(); return true;
            case WM_MOVE:
                if (controller) controller::parent_moved(controller.get());
                return true;
            case WM_GETMINMAXINFO:
                // The system passes a structure to fill in, and wants the outer size in pixels.
                reinterpret_cast<MINMAXINFO*>(parameter)->ptMinTrackSize = outer_size(settings.minimum_size);
                return true;
            case WM_DPICHANGED: {
                // The system suggests this rectangle for the new scale.
                const RECT& to = *reinterpret_cast<const RECT*>(parameter);
                MoveWindow(window, to.left, to.top, to.right - to.left, to.bottom - to.top, TRUE);
                return true;
            }
            default: return false;
        }
    }

    static constexpr UINT close_confirmed = WM_APP;
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM word, LPARAM parameter) {
    // Null until create_window stores the pointer, so messages sent during CreateWindowExW get the
    // default treatment.
    auto* shell = reinterpret_cast<Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return shell && shell->on_message(message, parameter) ? 0 : DefWindowProcW(window, message, word, parameter);
}

/// From the program's own folder only: the search path is not to be trusted with what we run.
IoResult<CreateEnvironment> load_runtime() {
    MARL_TRY(const Path program, own_executable());
    // The first flag requires a full path, which the program's own location provides.
    const HMODULE loader = LoadLibraryExW((program.parent_path() / L"WebView2Loader.dll").c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    const FARPROC entry = loader ? GetProcAddress(loader, create_environment_name) : nullptr;
    if (!entry) return last_error();
    return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(entry));
}

IoResult<> create_window(Shell& shell) {
    const HINSTANCE program = GetModuleHandleW(nullptr);
    const WNDCLASSW description{
        .lpfnWndProc = window_procedure,
        .hInstance = program,
        .hIcon = LoadIconW(program, MAKEINTRESOURCEW(icon_resource)),
        .hCursor = LoadCursorW(nullptr, IDC_ARROW),
        .hbrBackground = GetSysColorBrush(COLOR_WINDOW),
        .lpszClassName = window_class,
    };
    // The class stays registered: on a second call this fails, and the first registration serves.
    RegisterClassW(&description);
    // The window starts hidden and at a default size, since its scale is known only once it is on
    // a screen; it is resized before it is shown.
    shell.window = CreateWindowExW(0, window_class, to_wide(shell.settings.title).c_str(), window_style, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, program, nullptr);
    if (!shell.window) return last_error();
    // The window does not own the Shell: the caller's shared pointer must last until the window is
    // destroyed.
    SetWindowLongPtrW(shell.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shell));
    const POINT size = shell.outer_size(shell.settings.size);
    SetWindowPos(shell.window, nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(shell.window, SW_SHOWDEFAULT);
    return {};
}

}  // namespace

Result<void, std::string> run_web_window(const WebWindow& window) {
    // WebView2 needs a single-threaded apartment, with a message loop on the same thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto create_environment = load_runtime();
    if (!create_environment) return refuse("WebView2Loader.dll : {}", create_environment.error().text());

    const auto shell = std::make_shared<Shell>();
    shell->settings = window;
    if (const auto created = create_window(*shell); !created) return refuse("{}", created.error().text());
    const auto handler =
        Handler<IUnknown*>::make(environment_handler_id, std::bind_front(&Shell::on_environment, shell));
    // If this fails at once, the window is already gone and the loop below is not entered.
    shell->succeeded((*create_environment)(nullptr, window.data_folder.c_str(), nullptr, handler.get()));

    // No quit message is posted: it would also close the message box that follows a failure.
    for (MSG message; shell->window && GetMessageW(&message, nullptr, 0, 0) > 0;) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (shell->failure) return std::unexpected(*shell->failure);
    return {};
}

}  // namespace marl
