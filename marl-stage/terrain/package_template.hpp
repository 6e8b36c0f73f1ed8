#pragma once

// Every ground asset is a renamed copy of one of the game's, with new data. Each writer checks that the template is
// laid out as it expects, so that an update of the game gives an error rather than a broken stage.

#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// The game that templates are read from.
struct TemplateSource {
    const uasset::GameIndex& game;
    uasset::Schema& schema;
};

struct PackageTemplate {
    std::string_view what;  ///< Of its errors.
    std::string_view path;

    /// An error that names the template.
    template <class... Args>
    [[nodiscard]] Failure refuse(fmt::format_string<Args...> pattern, Args&&... args) const {
        return invalid(what, "{} : {}", path, fmt::vformat(pattern, fmt::make_format_args(args...)));
    }
};

[[nodiscard]] Result<Bytes> copy_game_package(const uasset::GameIndex& game, const PackageTemplate& model,
                                              std::string_view new_path);

/// A package opened to change one export.
struct OpenExport {
    uasset::Asset asset;
    size_t index = 0;
    uasset::ExportProps props{};

    /// The package, with `props` written back.
    [[nodiscard]] Result<Bytes> save(const uasset::Schema& schema);
};

/// Opens the only export of that class, or refuses the template with `complaint`.
[[nodiscard]] Result<OpenExport> open_single_export(const TemplateSource& source, const PackageTemplate& model,
                                                    Bytes bytes, std::string_view class_name,
                                                    std::string_view complaint);

/// An entry of a package's bulk data map.
struct BulkPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    size_t entry_at = 0;  ///< Of the entry itself, in the package.

    /// Stores `offset` and `size` in the package that the entry was read from.
    void write_into(Bytes& package) const;
};

[[nodiscard]] Result<std::vector<BulkPlace>> read_bulk_places(ByteView package);

}  // namespace marl::stage
