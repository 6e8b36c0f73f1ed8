#pragma once

// Where the packages under "/Game/" lie in a container.

#include <optional>
#include <string>
#include <string_view>

#include "marl-iostore/container_writer.hpp"

namespace marl::stage {

struct ContentFile {
    std::string package;    ///< "/Game/Levels/X"
    std::string extension;  ///< from the first ".": ".umap"
};

/// None for a file outside the game's content, or without an extension.
[[nodiscard]] std::optional<ContentFile> split_mount_path(std::string_view file_path);

/// The inverse: "/Game/Levels/X" and ".umap" give "../../../marl/Content/Levels/X.umap".
[[nodiscard]] std::string content_file_path(std::string_view package, std::string_view extension);

/// Adds a package, as ".umap" or ".uasset", and lists it in the container's header with the packages that it imports.
[[nodiscard]] Result<> add_content_package(iostore::ContainerWriter& writer, std::string_view package,
                                           std::string_view extension, ByteView bytes,
                                           std::vector<iostore::ShaderMapHash> shader_map_hashes = {});

}  // namespace marl::stage
