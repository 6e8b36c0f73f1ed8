#pragma once

#include <windows.h>
#include <winsock2.h>

#include <unknwn.h>

#include <functional>
#include <memory>
#include <utility>

// The few calls of the WebView2 runtime that the window needs. Its objects are reached by the slot numbers of their
// COM tables, which never change once published.

namespace marl::webview2 {

/// One call of an interface: its slot, and its arguments after the object itself.
template <size_t slot, class... Arguments>
struct Method {
    HRESULT operator()(IUnknown* object, Arguments... arguments) const {
        using Function = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Arguments...);
        return (*reinterpret_cast<Function**>(object))[slot](object, arguments...);
    }
};

inline constexpr const char* create_environment_name = "CreateCoreWebView2EnvironmentWithOptions";
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(const wchar_t* browser_folder, const wchar_t* data_folder,
                                                   IUnknown* options, IUnknown* handler);

namespace environment {
inline constexpr Method<3, HWND, IUnknown*> create_controller;
}

namespace controller {
inline constexpr Method<4, BOOL> set_visible;
inline constexpr Method<6, RECT> set_bounds;
inline constexpr Method<12, int> move_focus;
inline constexpr Method<23> parent_moved;
inline constexpr Method<24> close;
inline constexpr Method<25, IUnknown**> get_view;
}  // namespace controller

namespace view {
inline constexpr Method<5, const wchar_t*> navigate;
inline constexpr Method<29, const wchar_t*, IUnknown*> run_script;
}  // namespace view

inline constexpr IID environment_handler_id{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr IID controller_handler_id{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID script_handler_id{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

/// Holds one reference to a COM object.
struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};
using Reference = std::unique_ptr<IUnknown, Release>;

/// A completion handler: the runtime calls slot 3 on the main thread, with a status and a borrowed value.
template <class Value>
class Handler final : public IUnknown {
public:
    using Callback = std::function<void(HRESULT, Value)>;

    static Reference make(const IID& id, Callback callback) { return Reference(new Handler(id, std::move(callback))); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        *object = wanted == id_ || wanted == IID_IUnknown ? this : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT status, Value value) {
        callback_(status, value);
        return S_OK;
    }

private:
    Handler(const IID& id, Callback callback) : id_(id), callback_(std::move(callback)) {}

    IID id_;
    Callback callback_;
    LONG references_ = 1;
};

}  // namespace marl::webview2
