#pragma once

#include "brix-update/app_folder.hpp"
#include "brix-update/manifest.hpp"

namespace brix::update {

/// What a build is given. Nothing sets these at run time; without an address and a key there are no updates.
struct BuildSettings {
    std::string_view version;
    std::string_view service_address;
    std::string_view update_keys;  ///< with white space between them
};

struct UpdateContext {
    AppFolder app_folder;
    std::string exe_name;
    std::vector<std::string> update_keys;
    std::string platform;
    std::string channel;  ///< "stable" or "essai"
    std::string service_address;
    UpdateVersion package_version;

    [[nodiscard]] bool has_updates() const { return !update_keys.empty() && !service_address.empty(); }
};

/// The build's settings, with the channel that the user chose in maj/canal.txt.
[[nodiscard]] UpdateContext read_update_channel(const BuildSettings& build, Path app_folder, std::string exe_name);

/// The JSON of a stored envelope; null when there is none to be read.
[[nodiscard]] Json read_envelope_file(const Path& path);

/// The manifest of the last update that was placed, as long as it still verifies.
[[nodiscard]] std::optional<UpdateManifest> read_installed_envelope(const UpdateContext& context);

/// The later of the program's own version and that manifest's.
[[nodiscard]] UpdateVersion version_in_place(const UpdateContext& context);

}  // namespace brix::update
