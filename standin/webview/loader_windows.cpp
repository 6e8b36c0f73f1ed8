// Plays WebView2Loader.dll and its runtime, where there is none: it shows nothing, and writes each call that it gets as
// a line of the file STANDIN_WEBVIEW_LOG. A script's result is the content of the file STANDIN_WEBVIEW_ANSWER, and
// the call named by STANDIN_WEBVIEW_FAIL reports a failure.

#include <windows.h>

#include <unknwn.h>

#include <array>
#include <deque>
#include <functional>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"

namespace standin {
namespace {

using namespace marl;

constexpr IID environment_handler{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr IID controller_handler{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr IID script_handler{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

HRESULT record(std::string_view call, std::string_view details = "") {
    if (auto log = File::append(environment_path("STANDIN_WEBVIEW_LOG").value_or(""))) {
        std::ignore = log->write(as_bytes(format("{} {}\n", call, details)));
    }
    return environment("STANDIN_WEBVIEW_FAIL") == call ? E_FAIL : S_OK;
}

/// A COM object that lives for ever. A call to a slot that was not filled crashes.
struct Object {
    void** table = slots.data();
    std::array<void*, 32> slots{};

    Object() {
        slots[1] = slots[2] = as_slot(+[](Object*) -> ULONG { return 1; });
    }

    template <class Function>
    static void* as_slot(Function* function) {
        return reinterpret_cast<void*>(function);
    }
};

Object the_environment;
Object the_controller;
Object the_view;

/// Calls a handler later, from the message loop, as the runtime does.
HRESULT complete_later(IUnknown* handler, const IID& id, HRESULT status, const void* value) {
    static std::deque<std::function<void()>> pending;
    IUnknown* held = nullptr;
    if (FAILED(handler->QueryInterface(id, reinterpret_cast<void**>(&held)))) return E_NOINTERFACE;
    pending.push_back([=] {
        using Invoke = HRESULT (*)(IUnknown*, HRESULT, const void*);
        (*reinterpret_cast<Invoke**>(held))[3](held, status, SUCCEEDED(status) ? value : nullptr);
        held->Release();
    });
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        const auto completion = std::move(pending.front());
        pending.pop_front();
        completion();
    });
    return S_OK;
}

HRESULT create_controller(Object*, HWND parent, IUnknown* handler) {
    return complete_later(handler, controller_handler, record("controller", IsWindow(parent) ? "in a window" : "?"),
                          &the_controller);
}

HRESULT run_script(Object*, const wchar_t* script, IUnknown* handler) {
    static Path answer;
    answer = to_path(read_text_file(environment_path("STANDIN_WEBVIEW_ANSWER").value_or("")).value_or("null"));
    const HRESULT status = record("script", path_text(script));
    return FAILED(status) ? status : complete_later(handler, script_handler, S_OK, answer.c_str());
}

void fill_slots() {
    the_environment.slots[3] = Object::as_slot(create_controller);
    the_controller.slots[4] = Object::as_slot(+[](Object*, BOOL on) { return record("visible", std::to_string(on)); });
    the_controller.slots[6] =
        Object::as_slot(+[](Object*, RECT box) { return record("bounds", format("{}x{}", box.right, box.bottom)); });
    the_controller.slots[12] = Object::as_slot(+[](Object*, int) { return record("focus"); });
    the_controller.slots[23] = Object::as_slot(+[](Object*) { return record("moved"); });
    the_controller.slots[24] = Object::as_slot(+[](Object*) { return record("close"); });
    the_controller.slots[25] = Object::as_slot(+[](Object*, Object** view) { return *view = &the_view, S_OK; });
    the_view.slots[5] = Object::as_slot(+[](Object*, const wchar_t* to) { return record("navigate", path_text(to)); });
    the_view.slots[29] = Object::as_slot(run_script);
}

}  // namespace
}  // namespace standin

extern "C" __declspec(dllexport) HRESULT
    CreateCoreWebView2EnvironmentWithOptions(const wchar_t* /*browser*/, const wchar_t* data_folder,
                                             IUnknown* /*options*/, IUnknown* handler) {
    using namespace standin;
    fill_slots();
    return complete_later(handler, environment_handler, record("environment", path_text(data_folder)),
                          &the_environment);
}
