#pragma once

// Finding and editing the exports of an opened package.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// One of the game's packages, by its path.
[[nodiscard]] Result<uasset::Asset> open_game_package(const uasset::GameIndex& game, uasset::Schema& schema,
                                                      std::string_view path);

/// The bytes of one of the game's packages. A failure is `Invalid`, under `what`, and names the package.
[[nodiscard]] Result<Bytes> read_needed_package(const uasset::GameIndex& game, std::string_view path,
                                                std::string_view what);

/// Describes exports by their object path and class. An empty field accepts anything.
struct ExportPattern {
    std::string_view starts_with{};
    std::string_view contains{};
    std::string_view ends_with{};
    std::string_view class_name{};

    [[nodiscard]] bool matches(const uasset::Asset& asset, size_t index) const;
};

[[nodiscard]] std::optional<size_t> first_export(const uasset::Asset& asset, const ExportPattern& pattern);
[[nodiscard]] std::vector<size_t> all_exports(const uasset::Asset& asset, const ExportPattern& pattern);
/// The first export that has exactly this path.
[[nodiscard]] std::optional<size_t> export_at(const uasset::Asset& asset, std::string_view path);

/// `Asset::find_export` for many searches in a large package: one sort, and no scan. The asset must outlive it.
class ExportFinder {
public:
    explicit ExportFinder(const uasset::Asset& asset);

    /// The one export whose path ends with `suffix`.
    [[nodiscard]] Result<size_t> find(std::string_view suffix) const;

private:
    const uasset::Asset& asset_;
    std::vector<std::pair<std::string, size_t>> by_reversed_path_;
};

/// An object path up to its last ".": for a component, its actor. Empty without a ".".
[[nodiscard]] std::string_view owner_path(std::string_view object_path);

/// Reads an export's properties, lets `edit` change them, and writes them back.
[[nodiscard]] Result<> edit_properties(uasset::Asset& asset, const uasset::Schema& schema, size_t index,
                                       const std::function<void(Json& properties)>& edit);

}  // namespace marl::stage
