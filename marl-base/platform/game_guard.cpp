#include "marl-base/platform/game_guard.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <ranges>

#include "marl-base/file.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/mounts.hpp"

namespace marl {
namespace {

using Identity = std::array<uint64_t, 2>;

struct GuardedFolder {
    Path path;
    Path game;
    Identity identity{};
    std::vector<VolumePlace> places;  ///< its own and those of the volumes mounted in it, where the system tells
    /// Where the system tells places but told none of this folder's: any folder that its identity does not place may
    /// lie in it.
    bool unplaced = false;
};

using Guarded = std::vector<GuardedFolder>;

std::mutex guard_lock;
std::shared_ptr<const Guarded> guarded;  // replaced whole under the lock, read as a copy of the pointer
std::atomic<bool> any_guarded = false;   // so that a program that knows no game pays nothing

/// The mounts as last read: read again only where a folder's mount is not in it, so that a check reads the table once
/// in a while and not at each call.
std::mutex mounts_lock;
std::optional<MountTable> mounts;

thread_local std::vector<Identity> permitted;

std::shared_ptr<const Guarded> guarded_now() {
    if (!any_guarded.load(std::memory_order_acquire)) return nullptr;
    const std::lock_guard lock(guard_lock);
    return guarded;
}

std::optional<VolumePlace> place_of(const Path& canonical) {
    const std::lock_guard lock(mounts_lock);
    if (mounts) {
        if (auto place = mounts->place_of(canonical)) return place;
    }
    mounts = MountTable::read();
    return mounts ? mounts->place_of(canonical) : std::nullopt;
}

const GuardedFolder* guarded_by_identity(const Guarded& folders, const Identity& identity) {
    const auto found = std::ranges::find(folders, identity, &GuardedFolder::identity);
    return found == folders.end() ? nullptr : &*found;
}

/// The guarded folder that `folder` is or lies in, by the identities on its way up.
const GuardedFolder* holder_by_identity(const Guarded& folders, const Folder& folder) {
    constexpr int max_depth = 4096;
    auto identity = folder.identity();
    if (!identity) return nullptr;
    if (const auto* found = guarded_by_identity(folders, *identity)) return found;
    auto up = folder.parent();
    for (int depth = 0; up && depth < max_depth; ++depth) {
        const auto above = up->identity();
        // The root is its own parent.
        if (!above || *above == *identity) return nullptr;
        if (const auto* found = guarded_by_identity(folders, *above)) return found;
        identity = above;
        up = up->parent();
    }
    return nullptr;
}

/// The guarded folder whose place on its volume holds the place of `folder`: a folder of the game mounted elsewhere
/// has none of the game's folders on its way up. Where the system tells places, a guarded folder that it could not
/// place, or a folder that it cannot place now, is taken as the game's: the check fails closed, not open.
const GuardedFolder* holder_by_place(const Guarded& folders, const Folder& folder) {
    if (const auto unplaced = std::ranges::find_if(folders, &GuardedFolder::unplaced); unplaced != folders.end())
        return &*unplaced;
    const auto placed = std::ranges::find_if(folders, [](const GuardedFolder& one) { return !one.places.empty(); });
    if (placed == folders.end()) return nullptr;
    const auto canonical = folder.canonical();
    const auto place = canonical ? place_of(*canonical) : std::nullopt;
    if (!place) return &*placed;
    for (const GuardedFolder& one : folders) {
        if (std::ranges::any_of(one.places, [&](const VolumePlace& area) { return lies_in(*place, area); }))
            return &one;
    }
    return nullptr;
}

const GuardedFolder* holder(const Guarded& folders, const Folder& folder) {
    if (const auto* found = holder_by_identity(folders, folder)) return found;
    return holder_by_place(folders, folder);
}

/// The folder that a file at `path` lies in, or the nearest one on its way up that stands.
std::optional<Folder> nearest_folder_around(const Path& path) {
    const Path name = path.filename();
    const bool names_folder = name.empty() || name == "." || name == "..";
    const Path around = names_folder ? path : path.parent_path();
    const auto resolved = resolve_path(around.empty() ? to_path(".") : around);
    if (!resolved) return std::nullopt;
    for (Path up = *resolved;; up = up.parent_path()) {
        if (auto folder = Folder::open(up)) return std::move(*folder);
        if (up == up.parent_path() || !up.has_relative_path()) return std::nullopt;
    }
}

bool is_permitted(const Folder& folder) {
    if (permitted.empty()) return false;
    const auto identity = folder.identity();
    return identity && std::ranges::find(permitted, *identity) != permitted.end();
}

}  // namespace

IoResult<> guard_game_folder(const Path& folder, const Path& game) {
    MARL_TRY(const Folder held, naming(folder, Folder::open(folder)));
    MARL_TRY(const Identity identity, naming(folder, held.identity()));
    GuardedFolder one{.path = folder, .game = game, .identity = identity};
    if (const auto table = MountTable::read()) {
        one.places = table->places_under(folder);
        one.unplaced = one.places.empty();
    }
    const std::lock_guard lock(guard_lock);
    auto next = std::make_shared<Guarded>(guarded ? *guarded : Guarded());
    if (!guarded_by_identity(*next, identity)) next->push_back(std::move(one));
    guarded = std::move(next);
    any_guarded.store(true, std::memory_order_release);
    return {};
}

std::vector<Path> guarded_folders() {
    std::vector<Path> paths;
    if (const auto folders = guarded_now()) {
        for (const GuardedFolder& one : *folders) paths.push_back(one.path);
    }
    return paths;
}

void drop_game_guard() {
    const std::lock_guard lock(guard_lock);
    guarded = nullptr;
    any_guarded.store(false, std::memory_order_release);
}

std::optional<Path> game_holding(const Folder& folder) {
    const auto folders = guarded_now();
    if (!folders) return std::nullopt;
    const auto* found = holder(*folders, folder);
    return found ? std::optional(found->game) : std::nullopt;
}

std::optional<Path> game_holding(const Path& path) {
    const auto folders = guarded_now();
    if (!folders) return std::nullopt;
    // A folder, or a link to one, is judged itself.
    auto around = is_folder(path) ? Folder::open(path) : IoResult<Folder>(std::unexpected(IoError{}));
    if (!around) {
        auto nearest = nearest_folder_around(path);
        // Where no folder on the way stands, nothing can be changed there either.
        if (!nearest) return std::nullopt;
        around = std::move(*nearest);
    }
    const auto* found = holder(*folders, *around);
    return found ? std::optional(found->game) : std::nullopt;
}

IoResult<> refuse_change_in(const Folder& folder, std::string_view name) {
    const auto folders = guarded_now();
    if (!folders) return {};
    // The guarded folder itself, moved or removed from the folder that holds it.
    if (!name.empty()) {
        if (const auto itself = folder.info(name); itself && itself->kind == FileKind::Folder) {
            if (const auto* found = guarded_by_identity(*folders, itself->identity))
                return std::unexpected(in_the_game_error(found->game));
        }
    }
    const auto* found = holder(*folders, folder);
    if (!found || is_permitted(folder)) return {};
    return std::unexpected(in_the_game_error(found->game));
}

IoResult<> refuse_change_at(const Path& path) {
    const auto folders = guarded_now();
    if (!folders) return {};
    if (const auto itself = link_info(path); itself && itself->kind == FileKind::Folder) {
        if (const auto* found = guarded_by_identity(*folders, itself->identity))
            return std::unexpected(in_the_game_error(found->game));
    }
    const auto around = nearest_folder_around(path);
    if (!around) return {};
    const auto* found = holder(*folders, *around);
    if (!found || is_permitted(*around)) return {};
    return std::unexpected(in_the_game_error(found->game));
}

IoResult<GameChangesPermit> GameChangesPermit::make(const Folder& folder) {
    MARL_TRY(const Identity identity, naming(folder.path(), folder.identity()));
    permitted.push_back(identity);
    return GameChangesPermit(identity);
}

GameChangesPermit::~GameChangesPermit() {
    if (!identity_) return;
    // The last of this identity's, since permits nest.
    const auto found = std::ranges::find(permitted | std::views::reverse, *identity_);
    if (found != permitted.rend()) permitted.erase(std::next(found).base());
}

}  // namespace marl
