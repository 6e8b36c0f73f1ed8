#include "marl-base/file_set.hpp"

#include <algorithm>

#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/json.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/game_guard.hpp"

namespace marl {
namespace {

constexpr std::string_view journal_format = "brix-bascule/1";
/// A journal names each file of its set once, some hundred bytes a file: a switch writes none larger, so anything
/// larger was not written by one. Sixteen thousand files, where an install's marker claims at most some eight thousand.
constexpr uint64_t max_journal_bytes = 1 << 21;

/// A name that stays in its folder on every system: no separator, no drive or stream, no "." or "..".
bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::ranges::none_of(name, [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

bool is_present(const Folder& folder, std::string_view name) { return folder.info(name).has_value(); }

std::string journal_name(const FileSet& set) { return "." + set.name + ".bascule"; }

IoResult<> remove_if_present(const Folder& folder, std::string_view name) {
    auto result = folder.remove(name);
    return !result && result.error().not_found() ? IoResult<>() : result;
}

/// As `create_temporary_file`, in the folder.
IoResult<File> create_temporary(const Folder& folder, std::string_view name) {
    MARL_TRY(remove_if_present(folder, name));
    return folder.create_new(name);
}

/// What the journal records: each written member's temporary name, its name and its size, and the names that go.
struct Journal {
    struct Move {
        std::string temporary;
        std::string name;
        uint64_t bytes = 0;
    };
    std::vector<Move> moves;
    std::vector<std::string> removals;
};

std::string journal_text(const Journal& journal) {
    const auto move_json = [](const Journal::Move& move) {
        return Json::object({{"de", move.temporary}, {"vers", move.name}, {"octets", move.bytes}});
    };
    return Json::object({{"format", journal_format},
                         {"poser", Json::array_of(journal.moves, move_json)},
                         {"oter", Json::array_of(journal.removals)}})
               .pretty_text() +
           "\n";
}

const SetMember* find_member(const FileSet& set, std::string_view name) {
    const auto found = std::ranges::find(set.members, name, &SetMember::name);
    return found == set.members.end() ? nullptr : &*found;
}

bool is_key(const FileSet& set, std::string_view name) { return std::ranges::find(set.keys, name) != set.keys.end(); }

/// Why a journal is not acted on: what was read of it is none of a switch's, or it could not be read at all.
struct JournalRefusal {
    std::string why;
    /// The failure to read it, which says nothing of who wrote it: a switch's own journal may be kept from a reader
    /// for a moment, by a scanner or an indexer.
    std::optional<IoError> unread;

    JournalRefusal(const char* why) : why(why) {}  // NOLINT(google-explicit-constructor): the refusals' own words
    JournalRefusal(std::string why) : why(std::move(why)) {}  // NOLINT(google-explicit-constructor)
    explicit JournalRefusal(IoError unread) : unread(std::move(unread)) {}
};

/// A journal that is anything but what a switch of this very set writes is refused, so that it can move or remove
/// nothing but the set's own files. The failure is the reason alone, for the caller to word.
Result<Journal, JournalRefusal> read_journal(const Folder& folder, const FileSet& set) {
    using Refusal = std::unexpected<JournalRefusal>;
    // Not followed: a link, a pipe or a folder is none of ours.
    const std::string name = journal_name(set);
    const auto info = folder.info(name);
    if (!info) return Refusal(JournalRefusal(info.error()));
    if (info->kind != FileKind::File) return Refusal(std::string(not_a_plain_file_words));
    if (info->size > max_journal_bytes) return Refusal(format("{} octets, {} au plus", info->size, max_journal_bytes));
    const auto text = read_plain_file_capped(folder, name, max_journal_bytes);
    if (!text) return Refusal(JournalRefusal(text.error()));
    const auto json = parse_json(*text, DuplicateKeys::Refuse);
    if (!json) return Refusal(json.error().words());
    if ((*json)["format"].as_string() != journal_format) return Refusal("format inconnu");

    if (!(*json)["poser"].is_array() || !(*json)["oter"].is_array()) return Refusal("listes absentes");
    Journal journal;
    std::vector<std::string> named;  // each member once, moved or removed
    const auto take = [&](const std::string& name) {
        if (std::ranges::find(named, name) != named.end()) return false;
        named.push_back(name);
        return true;
    };
    for (const Json& move : (*json)["poser"].items()) {
        const auto temporary = move["de"].as_string();
        const auto name = move["vers"].as_string();
        const auto bytes = move["octets"].as_u64();
        const SetMember* member = name ? find_member(set, *name) : nullptr;
        if (!temporary || !bytes || !member || member->temporary != *temporary) return Refusal("fichier hors du jeu");
        if (!take(member->name)) return Refusal("fichier nommé deux fois");
        journal.moves.push_back({member->temporary, member->name, *bytes});
    }
    for (const Json& removal : (*json)["oter"].items()) {
        const auto name = removal.as_string();
        if (!name || !find_member(set, *name)) return Refusal("fichier hors du jeu");
        if (!take(std::string(*name))) return Refusal("fichier nommé deux fois");
        journal.removals.emplace_back(*name);
    }
    // A switch that writes nothing takes a key away only with the whole set, never leaving the rest without it.
    const bool removes_key = std::ranges::any_of(journal.removals, [&](const auto& name) { return is_key(set, name); });
    if (journal.moves.empty() && removes_key && journal.removals.size() != set.members.size()) {
        return Refusal("une partie du jeu seulement ôtée");
    }
    return journal;
}

Result<> check_set(const FileSet& set) {
    const bool plain = is_plain_name(set.name) && std::ranges::all_of(set.members, [](const SetMember& member) {
                           return is_plain_name(member.name) && is_plain_name(member.temporary);
                       });
    const bool known = std::ranges::all_of(set.keys, [&](const std::string& key) { return find_member(set, key); });
    if (!plain || !known) return invalid("jeu de fichiers", "{} : noms invalides", set.name);
    return {};
}

/// Carries out the journal's removals and moves. Every step is skipped when it was done already, so that a recovery may
/// carry out a switch again however far it went. A key's temporary file tells whether the key moved: keys move last, so
/// while one waits, the name holds the earlier key or nothing. False when the new set could not be made whole, and so
/// is absent.
IoResult<bool> carry_out_moves(const Folder& folder, const FileSet& set, const Journal& journal) {
    const auto still_to_move = [&](const Journal::Move& move) { return is_present(folder, move.temporary); };
    for (const Journal::Move& move : journal.moves) {
        if (is_key(set, move.name) && still_to_move(move)) MARL_TRY(remove_if_present(folder, move.name));
    }
    for (const std::string& name : journal.removals) {
        if (is_key(set, name)) MARL_TRY(remove_if_present(folder, name));
    }
    for (const std::string& name : journal.removals) {
        if (!is_key(set, name)) MARL_TRY(remove_if_present(folder, name));
    }
    for (const Journal::Move& move : journal.moves) {
        if (is_key(set, move.name)) continue;
        if (still_to_move(move)) {
            MARL_TRY(folder.rename(move.temporary, move.name));
        } else if (const auto info = folder.info(move.name); !info || info->size != move.bytes) {
            // Somebody took a waiting file away: no key may stand beside what is left.
            for (const Journal::Move& key : journal.moves) {
                if (!is_key(set, key.name)) continue;
                MARL_TRY(remove_if_present(folder, key.name));
                MARL_TRY(remove_if_present(folder, key.temporary));
            }
            MARL_TRY(folder.flush());
            return false;
        }
    }
    MARL_TRY(folder.flush());
    for (const Journal::Move& move : journal.moves) {
        if (is_key(set, move.name) && still_to_move(move)) MARL_TRY(folder.rename(move.temporary, move.name));
    }
    MARL_TRY(folder.flush());
    return true;
}

/// A folder at a name that the switch moves a file to or removes would stop it halfway, after the earlier keys went:
/// it is refused before anything is touched.
IoResult<> check_no_folder_at(const Folder& folder, const Journal& journal) {
    const auto check = [&](const std::string& name) -> IoResult<> {
        const auto standing = folder.info(name);
        if (standing && standing->kind == FileKind::Folder) {
            return in_writing_to<void>(folder / name, std::unexpected(folder_in_the_way()));
        }
        return {};
    };
    for (const Journal::Move& move : journal.moves) MARL_TRY(check(move.name));
    for (const std::string& name : journal.removals) MARL_TRY(check(name));
    return {};
}

IoResult<> remove_temporaries(const Folder& folder, const FileSet& set) {
    for (const std::string& name : set_temporary_names(set)) MARL_TRY(remove_if_present(folder, name));
    return {};
}

/// No switch of ours wrote the journal, so nothing in it is acted on. The keys went out first and come in last, so the
/// set at its final names is whole where a key stands and absent where none does: the journal and the temporary files,
/// ours by their names, go, and the set is left as its keys say. The run is refused once, so that whoever reads it
/// learns which file was damaged and what was done; the next one finds the folder clear.
SetState state_of(const Folder& folder, const FileSet& set) {
    if (is_present(folder, journal_name(set))) return SetState::Interrupted;
    const bool key_stands = std::ranges::any_of(set.keys, [&](const std::string& key) {
        const auto info = folder.info(key, Folder::Links::Follow);
        return info && info->kind == FileKind::File;
    });
    return key_stands ? SetState::Whole : SetState::Absent;
}

Result<> clear_damaged_journal(const Folder& folder, const FileSet& set, std::string_view why) {
    const std::string name = journal_name(set);
    const Path journal = folder / name;
    const auto standing = folder.info(name);
    auto removed =
        standing && standing->kind == FileKind::Folder ? folder.remove_empty_folder(name) : folder.remove(name);
    // Gone already, as another program may have taken it away meanwhile, it is as removed.
    if (!removed && !removed.error().not_found()) {
        return invalid("bascule", "{} : {} ; retrait impossible : {}", path_text(journal), why,
                       io_error(removed.error().code).text());
    }
    MARL_TRY(remove_temporaries(folder, set));
    MARL_TRY(folder.flush());
    const bool whole = state_of(folder, set) == SetState::Whole;
    return invalid("bascule", "{} : {} ; retiré avec les fichiers temporaires, {} reste {} : relance",
                   path_text(journal), why, set.name, whole ? "entier" : "absent");
}

}  // namespace

Path set_journal_path(const Path& folder, const FileSet& set) { return folder / to_path("." + set.name + ".bascule"); }

std::vector<std::string> set_temporary_names(const FileSet& set) {
    std::vector<std::string> names;
    for (const SetMember& member : set.members) names.push_back(member.temporary);
    const std::string journal = path_text(set_journal_path({}, set));
    names.push_back(journal);
    names.push_back(journal + ".tmp");
    return names;
}

SetState file_set_state(const Folder& folder, const FileSet& set) { return state_of(folder, set); }

SetState file_set_state(const Path& folder, const FileSet& set) {
    const auto held = Folder::open(folder);
    return held ? state_of(*held, set) : SetState::Absent;
}

namespace {

uint64_t identity_of(const Folder* folder, const FileSet& set) {
    uint64_t identity = fnv1a(set.name);
    const auto add = [&](const std::string& name) {
        identity = fnv1a(name, identity);
        const auto info = folder ? folder->info(name)
                                 : IoResult<FileInfo>(std::unexpected(io_error(std::errc::no_such_file_or_directory)));
        if (!info) return;
        identity = fnv1a(format("|{}|{}|{}|{}|{}|{}|", static_cast<int>(info->kind), info->identity[0],
                                info->identity[1], info->size, info->modified_ns, info->names),
                         identity);
    };
    add(journal_name(set));
    for (const SetMember& member : set.members) add(member.name);
    return identity;
}

/// Opens the folder for a writer's call, whose failure names it.
IoResult<Folder> open_for_writing(const Path& folder) { return in_writing_to(folder, Folder::open(folder)); }

}  // namespace

uint64_t set_identity(const Folder& folder, const FileSet& set) { return identity_of(&folder, set); }

uint64_t set_identity(const Path& folder, const FileSet& set) {
    const auto held = Folder::open(folder);
    return identity_of(held ? &*held : nullptr, set);
}

bool switch_recorded(const Folder& folder, const FileSet& set) {
    return check_set(set) && read_journal(folder, set).has_value();
}

bool switch_recorded(const Path& folder, const FileSet& set) {
    const auto held = Folder::open(folder);
    return held && switch_recorded(*held, set);
}

Result<> recover_file_set(const Folder& folder, const FileSet& set) {
    MARL_TRY(check_set(set));
    if (is_present(folder, journal_name(set))) {
        const auto journal = read_journal(folder, set);
        // Unread, it stays, and so does the switch that it may record, for the next run to finish.
        if (!journal && journal.error().unread)
            return naming(folder / journal_name(set), IoResult<>(std::unexpected(*journal.error().unread)));
        if (!journal) return clear_damaged_journal(folder, set, journal.error().why);
        // A set that could not be finished is absent, which its next writer mends.
        MARL_TRY(carry_out_moves(folder, set, *journal));
    }
    // The journal goes with the temporary files, which every finished switch has moved or a dropped one left.
    MARL_TRY(remove_temporaries(folder, set));
    return {};
}

Result<> recover_file_set(const Path& folder, const FileSet& set) {
    MARL_TRY(check_set(set));
    auto held = Folder::open(folder);
    // No folder holds no set to recover.
    if (!held && held.error().not_found()) return {};
    if (!held) return in_writing_to(folder, IoResult<>(std::unexpected(held.error())));
    return recover_file_set(*held, set);
}

SetReplacement::SetReplacement(Folder folder, FileSet set) : folder_(std::move(folder)), set_(std::move(set)) {}

SetReplacement::SetReplacement(SetReplacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      set_(std::move(other.set_)),
      written_(std::move(other.written_)),
      removed_(std::move(other.removed_)),
      keep_temporaries_(other.keep_temporaries_) {
    other.written_.clear();
}

SetReplacement::~SetReplacement() {
    if (keep_temporaries_) return;
    for (const std::string& name : written_) std::ignore = remove_if_present(folder_, member(name)->temporary);
}

const SetMember* SetReplacement::member(std::string_view name) const { return find_member(set_, name); }

IoResult<File> SetReplacement::create(std::string_view name) {
    const SetMember* written = member(name);
    if (!written) return std::unexpected(io_error(std::errc::invalid_argument));
    if (std::ranges::find(written_, name) == written_.end()) written_.emplace_back(name);
    return create_temporary(folder_, written->temporary);
}

IoResult<> SetReplacement::copy(std::string_view name, const Path& from) {
    const SetMember* written = member(name);
    if (!written) return std::unexpected(io_error(std::errc::invalid_argument));
    if (std::ranges::find(written_, name) == written_.end()) written_.emplace_back(name);
    MARL_TRY(const File source, File::open(from));
    MARL_TRY(File target, create_temporary(folder_, written->temporary));
    Bytes block(1 << 20);
    for (uint64_t offset = 0;; offset += block.size()) {
        MARL_TRY(const size_t got, source.read_at(offset, block));
        MARL_TRY(target.write(ByteView(block).first(got)));
        if (got < block.size()) return target.flush_to_disk();
    }
}

IoResult<File> SetReplacement::open_current(std::string_view name) const {
    if (!member(name)) return std::unexpected(io_error(std::errc::invalid_argument));
    return folder_.open_plain(name);
}

void SetReplacement::remove(std::string_view name) {
    if (member(name) && !is_key(set_, name) && std::ranges::find(removed_, name) == removed_.end())
        removed_.emplace_back(name);
}

IoResult<> SetReplacement::write(std::string_view name, ByteView bytes) {
    MARL_TRY(File file, create(name));
    MARL_TRY(file.write(bytes));
    return file.flush_to_disk();
}

Result<> SetReplacement::switch_set(UnwrittenMembers unwritten) && {
    Journal journal_moves;
    for (const SetMember& each : set_.members) {
        if (std::ranges::find(written_, each.name) == written_.end()) {
            const bool goes =
                unwritten == UnwrittenMembers::Remove || std::ranges::find(removed_, each.name) != removed_.end();
            if (goes) journal_moves.removals.push_back(each.name);
            continue;
        }
        MARL_TRY(const FileInfo info,
                 in_writing_to(folder_ / each.temporary, folder_.info(each.temporary, Folder::Links::Follow)));
        journal_moves.moves.push_back({each.temporary, each.name, info.size});
    }
    MARL_TRY(check_no_folder_at(folder_, journal_moves));
    // The temporary files are on the disk; once the journal is too, the switch can only go forward.
    MARL_TRY(folder_.flush());
    const std::string journal = journal_name(set_);
    const std::string text = journal_text(journal_moves);
    if (text.size() > max_journal_bytes) {
        return invalid("jeu de fichiers", "{} : {} fichiers, trop pour un journal", set_.name, set_.members.size());
    }
    MARL_TRY(replace_file(folder_, journal, text));
    keep_temporaries_ = true;
    MARL_TRY(folder_.flush());
    MARL_TRY(const bool placed, carry_out_moves(folder_, set_, journal_moves));
    // Gone already, as another program may have taken it away meanwhile, it is as removed: the files are in place.
    MARL_TRY(remove_if_present(folder_, journal));
    if (!placed) return invalid("jeu de fichiers", "{} : un fichier en attente a disparu", set_.name);
    return {};
}

Result<SetReplacement> begin_replacement(const Folder& folder, FileSet set) {
    MARL_TRY(check_set(set));
    MARL_TRY(recover_file_set(folder, set));
    MARL_TRY(Folder held, in_writing_to(folder.path(), folder.duplicate()));
    return SetReplacement(std::move(held), std::move(set));
}

Result<SetReplacement> begin_replacement(const Path& folder, FileSet set) {
    MARL_TRY(check_set(set));
    MARL_TRY(const Folder held, open_for_writing(folder));
    return begin_replacement(held, std::move(set));
}

/// Opens the lock file `name`, made when missing, for reading only: a second name of another file locks that file, and
/// changes nothing in it.
IoResult<File> open_lock_file(const Folder& folder, std::string_view name) {
    const Path path = folder / name;
    auto opened = in_writing_to(path, folder.open_plain(name));
    if (!opened && opened.error().not_found()) {
        opened = folder.create_new(name);  // which names the path itself
        if (!opened && opened.error().code == std::errc::file_exists)
            opened = in_writing_to(path, folder.open_plain(name));
    }
    return opened;
}

/// What stands at a lock's name and can hold no lock goes: a link, which would make the lock a file wherever it leads,
/// a pipe or a device, which nobody can lock, or an empty folder. Lockers that meet it at once take it away one after
/// the other, each looking again first, so that none takes away the lock file that another has made there since and
/// holds. Each holds the folder's own lock only for that look and that removal: a folder that another program keeps
/// locked for longer is cleared without it, as it would be where folders have no lock.
IoResult<> clear_lock_name(const Folder& folder, std::string_view name) {
    constexpr int max_tries = 500;
    constexpr double pause_s = 0.002;
    std::optional<Handle> alone;
    for (int tries = 0; tries < max_tries && !alone; ++tries) {
        if (tries > 0) system_clock().wait(pause_s);
        MARL_TRY(alone, in_writing_to(folder / name, folder.try_lock_itself()));
    }
    const auto standing = folder.info(name);
    if (!standing) return {};
    if (standing->kind == FileKind::Link || standing->kind == FileKind::Other) return folder.remove(name);
    if (standing->kind == FileKind::Folder) return folder.remove_empty_folder(name);
    return {};
}

/// A lock file with a second name, as a backup by links leaves one, is also the lock of the folder where that name
/// lies, so that whoever holds either would keep the other out. Its holder puts a file of its own at the name and takes
/// that, keeping the shared one until then: whoever opened the shared file meanwhile finds it no longer at the name and
/// takes the lock again. Where no file can be made, the shared one stays held, which keeps out too many but no holder
/// of this folder.
File own_lock_file(const Folder& folder, std::string_view name, File shared) {
    const std::string temporary = std::string(name) + ".tmp";
    auto moved = [&]() -> IoResult<File> {
        MARL_TRY(File fresh, create_temporary(folder, temporary));
        MARL_TRY(const bool taken, fresh.try_lock());
        if (!taken) return std::unexpected(io_error(std::errc::device_or_resource_busy));
        MARL_TRY(folder.rename(temporary, name));
        return fresh;
    }();
    if (moved) return *std::move(moved);
    std::ignore = remove_if_present(folder, temporary);
    return shared;
}

IoResult<std::optional<File>> lock_folder(const Folder& folder, std::string_view name) {
    const Path path = folder / name;
    // The lock file's first taker makes it, and every later one changes what it holds.
    MARL_TRY(in_writing_to(path, refuse_change_in(folder)));
    if (const auto standing = folder.info(name); standing && standing->kind != FileKind::File) {
        MARL_TRY(clear_lock_name(folder, name));
    }
    // A holder may remove the lock file on its way out, after this process opened it: a lock on a file that the name no
    // longer leads to holds nobody back, so it is taken again on the file that stands there now.
    constexpr int max_attempts = 8;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        MARL_TRY(File lock, open_lock_file(folder, name));
        MARL_TRY(const bool taken, in_writing_to(path, lock.try_lock()));
        if (!taken) return std::nullopt;
        MARL_TRY(const auto held, in_writing_to(path, lock.identity()));
        const auto standing = folder.info(name);
        if (!standing || standing->kind != FileKind::File || standing->identity != held) continue;
        if (standing->names > 1) return std::optional(own_lock_file(folder, name, std::move(lock)));
        return std::optional(std::move(lock));
    }
    return std::nullopt;
}

IoResult<std::optional<File>> lock_folder(const Path& folder, std::string_view name) {
    // A folder that cannot be opened takes no lock file: the failure names the lock, as one that cannot be made does.
    MARL_TRY(const Folder held, in_writing_to(folder / to_path(name), Folder::open(folder)));
    return lock_folder(held, name);
}

IoResult<std::optional<File>> wait_for_folder_lock(const Folder& folder, std::string_view name, double max_wait_s) {
    constexpr double pause_s = 0.02;
    const double until = system_clock().now() + max_wait_s;
    for (;;) {
        MARL_TRY(auto lock, lock_folder(folder, name));
        if (lock || system_clock().now() >= until) return lock;
        system_clock().wait(pause_s);
    }
}

void let_go_of_folder_lock(const Folder& folder, std::string_view name, File lock) {
    std::ignore = remove_if_present(folder, name);
    const File released = std::move(lock);
}

IoResult<bool> replace_file_alone(const Folder& folder, std::string_view name, ByteView bytes,
                                  std::string_view temporary_suffix) {
    MARL_TRY(auto lock, wait_for_folder_lock(folder, folder_lock_name, file_writer_wait_s));
    if (!lock) return false;
    const auto written = replace_file(folder, name, as_text(bytes), temporary_suffix);
    let_go_of_folder_lock(folder, folder_lock_name, *std::move(lock));
    if (!written) return std::unexpected(written.error());
    return true;
}

std::vector<std::string> file_alone_names(std::string_view name, std::string_view temporary_suffix) {
    return {std::string(name), replacement_temporary_name(name, temporary_suffix), std::string(folder_lock_name)};
}

Result<CutSwitch> finish_cut_switch(const Path& path, const FileSet& set, std::string_view lock_name) {
    MARL_TRY(const Folder folder, naming(path, Folder::open(path)));
    const auto lock = lock_folder(folder, lock_name);
    if (!lock) return CutSwitch::locked_out;
    if (!*lock) return CutSwitch::held;
    MARL_TRY(recover_file_set(folder, set));
    return CutSwitch::finished;
}

Result<std::optional<std::string>> finish_cut_switch_for_reader(const Path& path, const FileSet& set,
                                                                std::string_view lock_name, std::string_view subject,
                                                                std::string_view next_writer) {
    MARL_TRY(const CutSwitch done, finish_cut_switch(path, set, lock_name));
    switch (done) {
        case CutSwitch::finished: return std::nullopt;
        case CutSwitch::held:
            return format("{} : un autre brix écrit dans {} et la finira : attends qu'il finisse", subject,
                          path_text(path));
        case CutSwitch::locked_out: break;
    }
    return format("{} : {}", subject, next_writer);
}

}  // namespace marl
