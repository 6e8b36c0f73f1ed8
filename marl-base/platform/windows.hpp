#pragma once

#include <windows.h>
#include <winsock2.h>

#include <string>
#include <string_view>

#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

// What the Windows half of this folder shares.

namespace marl {

[[nodiscard]] std::wstring to_wide(std::string_view utf8);
[[nodiscard]] std::string from_wide(std::wstring_view wide);

/// The system's text for an error number; `module` holds the texts of a library's own numbers.
[[nodiscard]] std::string system_message(DWORD number, HMODULE module = nullptr);

[[nodiscard]] std::unexpected<IoError> last_error(DWORD number = GetLastError());

/// Of a call that returns FALSE on failure.
[[nodiscard]] inline IoResult<> checked(BOOL success) {
    if (!success) return last_error();
    return {};
}

/// Of a call that returns a handle, or either of the two invalid values.
[[nodiscard]] inline IoResult<Handle> owned(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return last_error();
    return Handle(reinterpret_cast<intptr_t>(handle));
}

[[nodiscard]] inline HANDLE native(const Handle& handle) { return reinterpret_cast<HANDLE>(handle.get()); }

/// The text of a call that fills a buffer and returns the length, or at least the buffer's size when it is too small.
template <class Call>
[[nodiscard]] IoResult<std::wstring> filled_text(Call call) {
    for (std::wstring text(MAX_PATH, L'\0');; text.resize(2 * text.size())) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0 && GetLastError() != ERROR_SUCCESS) return last_error();
        if (length < text.size()) return text.substr(0, length);
    }
}

}  // namespace marl
