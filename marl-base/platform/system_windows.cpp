#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <bit>
#include <cstdio>
#include <optional>

#include "marl-base/platform/system.hpp"
#include "marl-base/platform/windows.hpp"
#include "marl-base/text.hpp"

// The older generator, which the system exports under this name only.
extern "C" BOOLEAN NTAPI SystemFunction036(void* buffer, ULONG size);

namespace marl {

std::wstring to_wide(std::string_view utf8) { return to_path(utf8).native(); }

std::string from_wide(std::wstring_view wide) { return from_utf16(std::u16string(wide.begin(), wide.end())); }

std::string system_message(DWORD number, HMODULE module) {
    wchar_t text[512];
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length = FormatMessageW(flags, module, number, 0, text, std::size(text), nullptr);
    return length > 0 ? std::string(trim(from_wide({text, length}))) : format("erreur système {}", number);
}

namespace {

/// What the errors that files and sockets meet mean, to word them as on every system.
std::optional<std::errc> meaning_of(DWORD number) {
    switch (number) {
        case ERROR_ACCESS_DENIED: return std::errc::permission_denied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return std::errc::device_or_resource_busy;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::errc::no_space_on_device;
        case ERROR_DIR_NOT_EMPTY: return std::errc::directory_not_empty;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return std::errc::file_exists;
        case ERROR_DIRECTORY: return std::errc::not_a_directory;
        case ERROR_WRITE_PROTECT: return std::errc::read_only_file_system;
        case ERROR_FILENAME_EXCED_RANGE: return std::errc::filename_too_long;
        case ERROR_INVALID_NAME: return std::errc::invalid_argument;
        case ERROR_NOT_SAME_DEVICE: return std::errc::cross_device_link;
        case ERROR_TOO_MANY_LINKS: return std::errc::too_many_links;
        case ERROR_CANT_ACCESS_FILE: return std::errc::no_such_device;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return std::errc::broken_pipe;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return std::errc::not_enough_memory;
        case ERROR_TOO_MANY_OPEN_FILES: return std::errc::too_many_files_open;
        case ERROR_BAD_EXE_FORMAT: return std::errc::executable_format_error;
        case ERROR_TIMEOUT:
        case WAIT_TIMEOUT: return std::errc::timed_out;
        case ERROR_NOT_SUPPORTED: return std::errc::not_supported;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT: return std::errc::io_error;
        default: return std::nullopt;
    }
}

}  // namespace

std::unexpected<IoError> last_error(DWORD number) {
    std::error_code code(static_cast<int>(number), std::system_category());
    if (number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND) {
        code = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    const auto meaning = meaning_of(number);
    return std::unexpected(IoError{code, io_words(meaning ? std::make_error_code(*meaning) : code)});
}

std::optional<std::vector<std::string>> start_program(int /*argc*/, char** /*argv*/) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);

    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    bool unicode = true;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(from_wide(words[i]));
        unicode = unicode && to_wide(arguments.back()) == words[i];
    }
    LocalFree(words);
    return unicode ? std::optional(arguments) : std::nullopt;
}

std::optional<std::string> environment(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    const auto value =
        filled_text([&](wchar_t* text, DWORD size) { return GetEnvironmentVariableW(wide_name.c_str(), text, size); });
    return value ? std::optional(from_wide(*value)) : std::nullopt;
}

void set_environment(std::string_view name, std::optional<std::string_view> value) {
    SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
}

IoResult<Path> own_executable() {
    return filled_text([](wchar_t* text, DWORD size) { return GetModuleFileNameW(nullptr, text, size); });
}

uint32_t own_process_id() { return GetCurrentProcessId(); }

std::optional<size_t> usable_processor_count() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return std::nullopt;
    // A process that spans several groups of 64 processors has a mask of 0; the total then counts them all.
    if (process == 0) {
        const DWORD total = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        return total > 0 ? std::optional<size_t>(total) : std::nullopt;
    }
    return static_cast<size_t>(std::popcount(static_cast<uint64_t>(process)));
}

IoResult<Bytes> random_bytes(size_t count) {
    Bytes bytes(count);
    const auto size = static_cast<ULONG>(count);
    if (BCryptGenRandom(nullptr, bytes.data(), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
        MARL_TRY(checked(SystemFunction036(bytes.data(), size)));
    }
    return bytes;
}

// The heap already maps large blocks apart and gives them back when they are freed.
void give_back_large_blocks() {}

void end_with_parent() {}

}  // namespace marl
