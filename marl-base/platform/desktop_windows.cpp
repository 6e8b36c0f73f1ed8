/*
 * Answers the desktop questions through the Win32 API, converting text to UTF-16 on the way in and
 * back on the way out. Each function makes its own calls and keeps no state, and a failed call
 * becomes false, none or an empty list.
 */
#include <windows.h>
#include <winsock2.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/windows.hpp"

namespace marl {

Language ui_language() {
    // The primary language leaves out the region: 0x040C for France and 0x0C0C for Canada both
    // reduce to 0x0C, French.
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
        case LANG_FRENCH: return Language::French;
        case LANG_GERMAN: return Language::German;
        case LANG_SPANISH: return Language::Spanish;
        case LANG_ITALIAN: return Language::Italian;
        case LANG_PORTUGUESE: return Language::Portuguese;
        default: return Language::English;
    }
}

bool show_message_box(std::string_view caption, std::string_view text) {
    return MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(caption).c_str(), MB_OK | MB_ICONINFORMATION) != 0;
}

bool open_in_default_browser(std::string_view address) {
    constexpr intptr_t highest_error_code = 32;
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // `ShellExecuteW` returns a number dressed as a handle, where only values above 32 mean
    // success.
    return reinterpret_cast<intptr_t>(result) > highest_error_code;
}

std::vector<std::string> running_programs() {
    std::vector<std::string> names;
    const auto snapshot = owned(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return names;
    // `Process32FirstW` fails unless `dwSize` is set beforehand.
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL more = Process32FirstW(native(*snapshot), &entry); more;
         more = Process32NextW(native(*snapshot), &entry)) {
        names.push_back(from_wide(entry.szExeFile));
    }
    return names;
}

std::optional<std::string> user_registry_text(std::string_view key, std::string_view value) {
    std::wstring text(32768, L'\0');
    // The size is in bytes, not characters. A value too long for the buffer makes the call fail,
    // and so does one that is not a plain string.
    auto size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, to_wide(key).c_str(), to_wide(value).c_str(), RRF_RT_REG_SZ, nullptr,
                     text.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Reads up to the terminating zero, which leaves out the unused rest of the buffer.
    return from_wide(text.c_str());
}

}  // namespace marl
