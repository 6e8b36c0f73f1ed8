/*
 * Lays out files, a folder, a link and a file held by a living process, then tells which names
 * should remain after a clean-up. `kept` and `names_in` both sort, so their results can be
 * compared directly. The holder is a child process that the constructor starts and the destructor
 * ends.
 */
#include "tests/support/temporaries.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

constexpr std::string_view contents = "cut short";

}  // namespace

LaidTemporaries::LaidTemporaries(const Path& folder, TemporaryNames names) : folder_(folder), names_(std::move(names)) {
    must(create_folders(folder_));
    for (const std::string& name : names_.killed) must(write_file(folder_ / to_path(name), contents));
    for (const std::string& name : names_.strangers) must(write_file(folder_ / to_path(name), contents));
    if (!names_.folder.empty()) must(create_folders(folder_ / to_path(names_.folder)));
    if (!names_.link.empty() && links_are_links) {
        set_trap(Trap::SymbolicLink, folder_ / to_path(names_.link), elsewhere_.write("cible", contents));
    }
    if (names_.live.empty()) return;
    const Path live = folder_ / to_path(names_.live);
    must(write_file(live, contents));
    writer_ = must(Process::start({program("puppet"), {"hold-temporary", path_text(live)}}));
    const Path held = with_suffix(live, ".held");
    // The puppet writes this second file only after it has the lock, so the constructor never
    // returns with the live file still unheld.
    if (!eventually([&] { return is_file(held); })) throw std::runtime_error("the writer never held its file");
    // Removed so that it does not show up among the folder's names.
    must(remove_file(held));
}

LaidTemporaries::~LaidTemporaries() {
    if (!writer_) return;
    // The puppet would otherwise keep its lock for up to 300 seconds.
    writer_->kill_tree();
    std::ignore = writer_->wait();
}

std::vector<std::string> LaidTemporaries::kept() const {
    std::vector<std::string> kept = names_.strangers;
    for (const std::string* name : {&names_.live, &names_.folder, &names_.link}) {
        // The addresses are compared, not the texts, to tell which field this is: the constructor
        // lays no link where links are not links.
        if (!name->empty() && (name != &names_.link || links_are_links)) kept.push_back(*name);
    }
    std::ranges::sort(kept);
    return kept;
}

bool LaidTemporaries::link_target_whole() const {
    return !links_are_links || names_.link.empty() || read_text_file(elsewhere_ / "cible").value_or("") == contents;
}

std::vector<std::string> names_in(const Path& folder) {
    std::vector<std::string> names;
    // A folder that cannot be listed gives no names.
    for (const Path& entry : list_folder(folder).value_or(std::vector<Path>()))
        names.push_back(path_text(entry.filename()));
    std::ranges::sort(names);
    return names;
}

}  // namespace marl::test
