/*
 * Answers the desktop questions on a POSIX system from environment variables, GTK 3, `xdg-open`
 * and the `/proc` folder. GTK is loaded when a box is to be shown, so the other functions work
 * without it. Nothing is kept between calls.
 */
#include "marl-base/file.hpp"
#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/gtk.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

/// The file name in a process's first argument. A Windows program run by Wine has backslashes there.
std::string program_name(const Path& process_folder) {
    Bytes start(4096);
    const auto file = File::open(process_folder / "cmdline");
    // A process may end between the listing and this read; a file that cannot be opened or read
    // counts as zero bytes.
    const size_t got = file ? file->read_at(0, start).value_or(0) : 0;
    // The arguments in `cmdline` are separated by zero bytes, so the first ends at the first zero,
    // or where the 4096 bytes run out.
    const std::string_view first_argument = split(as_text(start).substr(0, got), '\0').front();
    return std::string(after_last(after_last(first_argument, '/'), '\\'));
}

}  // namespace

Language ui_language() {
    constexpr std::pair<std::string_view, Language> languages[] = {{"fr", Language::French},
                                                                   {"de", Language::German},
                                                                   {"es", Language::Spanish},
                                                                   {"it", Language::Italian},
                                                                   {"pt", Language::Portuguese}};
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable that is not empty decides, in the order of precedence that POSIX
        // gives them: with LC_ALL at "C", a French LANG is not looked at and the answer is
        // English.
        if (locale.empty()) locale = environment(variable).value_or("");
    }
    for (const auto& [code, language] : languages) {
        // Only the start is compared, so "fr_FR.UTF-8" and "fr_CA" both give French.
        if (locale.starts_with(code)) return language;
    }
    return Language::English;
}

bool show_message_box(std::string_view caption, std::string_view text) {
    constexpr int modal = 1;
    constexpr int information = 0;
    constexpr int ok_button = 1;
    const auto gtk = Gtk::load("libgtk-3.so.0");
    if (!gtk) return false;
    // The text is passed as an argument to "%s", since GTK reads this parameter as a printf format
    // and a percent sign in the text would be taken for a directive.
    void* box = gtk->call<void*>("gtk_message_dialog_new", nullptr, modal, information, ok_button, "%s",
                                 std::string(text).c_str());
    gtk->call("gtk_window_set_title", box, std::string(caption).c_str());
    gtk->call<int>("gtk_dialog_run", box);
    // `gtk_dialog_run` returns on the user's response but leaves the dialog in existence, so it is
    // destroyed here.
    gtk->call("gtk_widget_destroy", box);
    return true;
}

bool open_in_default_browser(std::string_view address) {
    // True means that `xdg-open` was started, not that a browser showed the page.
    return Process::start({"xdg-open", {std::string(address)}}, Process::Mode::Detached).has_value();
}

std::vector<std::string> running_programs() {
    std::vector<std::string> names;
    for (const Path& entry : list_folder("/proc").value_or(std::vector<Path>())) {
        // In `/proc` the folders of processes are named by their number; entries such as "meminfo"
        // are passed over.
        if (is_digit(path_text(entry.filename()).front())) names.push_back(program_name(entry));
    }
    return names;
}

std::optional<std::string> user_registry_text(std::string_view /*key*/, std::string_view /*value*/) {
    return std::nullopt;
}

}  // namespace marl
