#include "brix-app/library/marker.hpp"

#include <algorithm>

#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_marker_bytes = 1 << 20;
constexpr size_t max_file_name_size = 120;

std::mutex install_lock;
std::atomic<bool> install_lock_held = false;

/// Anybody can write the marker, so a name in it must not be able to lead anywhere else.
bool is_installed_file_name(std::string_view name) {
    const auto is_plain = [](char c) { return is_alphanumeric(c) || c == '-' || c == '.' || c == '_'; };
    return name.size() <= max_file_name_size && !name.starts_with('.') && std::ranges::all_of(name, is_plain) &&
           has_container_extension(name);
}

}  // namespace

bool InstallMarker::claims(std::string_view name) const { return std::ranges::count(fichiers, name) > 0; }

bool InstallMarker::claims_registry() const { return std::ranges::any_of(fichiers, is_registry_file); }

bool has_container_extension(std::string_view name) {
    return std::ranges::any_of(container_extensions, [&](std::string_view ending) { return name.ends_with(ending); });
}

std::optional<InstallMarker> read_install_marker(const Path& mods) {
    const auto stored = read_json_object(mods / install_marker_name, max_marker_bytes);
    if (!stored) return std::nullopt;
    const Json& object = *stored;
    InstallMarker marker{object["cree"] == true, {}, object["speciales"], object["date"], object["build"]};
    for (const Json& item : object["fichiers"].items()) {
        const std::string_view name = item.as_string().value_or("");
        if (is_installed_file_name(name)) marker.fichiers.emplace_back(name);
    }
    return marker;
}

LibraryResult<> write_install_marker(const Path& mods, const InstallMarker& marker) {
    const Json object = Json::object({
        {"cree", marker.cree},
        {"fichiers", Json::array_of(marker.fichiers)},
        {"speciales", Json::array_of(marker.speciales.items())},
        {"date", unix_seconds()},
        {"build", marker.build.as_string()},
    });
    const auto written = replace_file(mods / install_marker_name, object.pretty_text());
    if (!written) return detailed_library_failure("liste", "liste de ~mods", written.error().text());
    return {};
}

std::vector<std::string> tables_of_contents_first(std::vector<std::string> names) {
    std::ranges::stable_partition(names, [](std::string_view name) { return name.ends_with(".utoc"); });
    return names;
}

IoResult<bool> remove_claimed_file(const Path& mods, std::string_view name) {
    const Path file = mods / to_path(name);
    std::ignore = remove_file(with_suffix(file, copy_suffix));
    const auto removed = remove_file(file);
    if (!removed && !removed.error().not_found()) return std::unexpected(removed.error());
    return removed.has_value();
}

InstallLock::InstallLock(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) { install_lock_held = true; }

InstallLock::~InstallLock() {
    // A lock that was moved away owns nothing and says nothing.
    if (lock_.owns_lock()) install_lock_held = false;
}

LibraryResult<InstallLock> take_install_lock(std::string busy) {
    std::unique_lock lock(install_lock, std::try_to_lock);
    if (!lock) return library_conflict("installation-en-cours", std::move(busy));
    return InstallLock(std::move(lock));
}

bool install_under_way() { return install_lock_held; }

LibraryFailure unknown_mods_error() { return library_conflict("mods-inconnu", "dossier ~mods inconnu"); }

}  // namespace brix::app
