/*
 * Gathers what the rest of the updater works from, and settles which version counts as the one in
 * place. read_update_channel joins the build's settings to the channel read from the folder.
 * version_in_place reads and verifies the installed envelope again at each call, so its answer
 * follows the disk and falls back to the package version when that envelope is missing or no
 * longer verifies.
 */
#include "brix-update/context.hpp"

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

bool asks_for_test_channel(const AppFolder& folder) {
    constexpr uint64_t max_channel_bytes = 64;
    const std::string text = read_update_file(folder.channel_file(), max_channel_bytes).value_or("");
    // Spaces around the word are forgiven, but the other two tests look at the whole text.
    // Whatever fails, an unreadable file included, means "stable".
    return trim(text) == "essai" && is_ascii(text) && !text.contains('\v');
}

}  // namespace

UpdateContext read_update_channel(const BuildSettings& build, Path app_folder, std::string exe_name) {
    const AppFolder folder{std::move(app_folder)};
    const auto keys = split_words(build.update_keys);
    // `folder` is copied, not moved, because the channel is still read through it further down.
    return {
        .app_folder = folder,
        .exe_name = std::move(exe_name),
        .update_keys = {keys.begin(), keys.end()},
        .platform = on_windows ? "windows-x86_64" : "linux-x86_64",
        .channel = asks_for_test_channel(folder) ? "essai" : "stable",
        .service_address = std::string(trim(build.service_address)),
        .package_version = parse_update_version(trim(build.version)).value_or(UpdateVersion()),
    };
}

Json read_envelope_file(const Path& path) {
    return parse_json(read_update_file(path, max_envelope_bytes).value_or("")).value_or(Json());
}

std::optional<UpdateManifest> read_installed_envelope(const UpdateContext& context) {
    const auto envelope = read_envelope(read_envelope_file(context.app_folder.installed_file()));
    if (!envelope) return std::nullopt;
    // No channel is asked for, so an update installed from one channel still counts after the user
    // has gone over to the other.
    auto manifest = verify_manifest(*envelope, context.update_keys, context.platform, std::nullopt);
    if (!manifest) return std::nullopt;
    return *std::move(manifest);
}

UpdateVersion version_in_place(const UpdateContext& context) {
    const auto installed = read_installed_envelope(context);
    const bool is_later = installed && compare_versions(installed->version, context.package_version) > 0;
    return is_later ? installed->version : context.package_version;
}

}  // namespace brix::update
