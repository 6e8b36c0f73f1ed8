/*
 * Puts the Windows calls for a program's start, its environment, its own identity, the processor
 * count and random bytes behind the interface of system.hpp. Text crosses the boundary through
 * to_wide and from_wide, since the system speaks UTF-16 and the callers UTF-8. Failures become an
 * IoError through last_error, which reads the thread's error number and so must come right after
 * the failed call.
 */
#include <windows.h>

#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <bit>
#include <cstdio>

#include "marl-base/platform/system.hpp"
#include "marl-base/platform/windows.hpp"
#include "marl-base/text.hpp"

// The older generator, which the system exports under this name only.
extern "C" BOOLEAN NTAPI SystemFunction036(void* buffer, ULONG size);

namespace marl {

std::wstring to_wide(std::string_view utf8) { return to_path(utf8).native(); }

// wchar_t has 16 bits here, so the copy into a u16string changes the type and not the units.
std::string from_wide(std::wstring_view wide) { return from_utf16(std::u16string(wide.begin(), wide.end())); }

std::string system_message(DWORD number, HMODULE module) {
    wchar_t text[512];
    const DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    // The length is 0 when the system has no text for the number; the number itself is then shown.
    // System messages end with a line break, hence the trim.
    const DWORD length = FormatMessageW(flags, module, number, 0, text, std::size(text), nullptr);
    return length > 0 ? std::string(trim(from_wide({text, length}))) : format("erreur système {}", number);
}

std::unexpected<IoError> last_error(DWORD number) {
    std::error_code code(static_cast<int>(number), std::system_category());
    // A missing file and a missing folder both get the code that IoError::not_found compares with.
    if (number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND) {
        code = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return std::unexpected(IoError{code, system_message(number)});
}

std::optional<std::vector<std::string>> start_program(int /*argc*/, char** /*argv*/) {
    // In text mode, the C library would write each "\n" as "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);

    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    bool unicode = true;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(from_wide(words[i]));
        // An argument that changes on the way to UTF-8 and back was not valid UTF-16, and makes
        // the whole result empty.
        unicode = unicode && to_wide(arguments.back()) == words[i];
    }
    LocalFree(words);
    return unicode ? std::optional(arguments) : std::nullopt;
}

std::optional<std::string> environment(std::string_view name) {
    const std::wstring wide_name = to_wide(name);
    // An empty variable gives length 0 without an error, so it stays distinct from one that is not
    // set.
    const auto value =
        filled_text([&](wchar_t* text, DWORD size) { return GetEnvironmentVariableW(wide_name.c_str(), text, size); });
    return value ? std::optional(from_wide(*value)) : std::nullopt;
}

void set_environment(std::string_view name, std::optional<std::string_view> value) {
    // A null value removes the variable.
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
    // One bit for each processor: a mask of 1011 in binary gives 3.
    return static_cast<size_t>(std::popcount(static_cast<uint64_t>(process)));
}

IoResult<Bytes> random_bytes(size_t count) {
    Bytes bytes(count);
    const auto size = static_cast<ULONG>(count);
    // An NTSTATUS below 0 is an error; the older generator then gets its turn.
    if (BCryptGenRandom(nullptr, bytes.data(), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
        MARL_TRY(checked(SystemFunction036(bytes.data(), size)));
    }
    return bytes;
}

// The heap already maps large blocks apart and gives them back when they are freed.
void give_back_large_blocks() {}

void end_with_parent() {}

}  // namespace marl
