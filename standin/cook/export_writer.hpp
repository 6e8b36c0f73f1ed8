#pragma once

#include <span>

#include "marl-iostore/names.hpp"
#include "standin/cook/package.hpp"

namespace standin {

/// The names and imports of a package being cooked. Both grow as its exports are written.
struct Linker {
    const Types& types;
    iostore::NameMap names{};
    std::vector<std::string> import_paths{};
    std::vector<std::string> export_paths{};
    std::map<std::string, int32_t, std::less<>> package_indices{};  ///< By object path.

    /// The package index of an export or import, importing the object if it is neither. 0 for an empty path.
    int32_t link(std::string_view object_path);
};

/// Builds the data of one export. A failure is kept, and `cook` reports the first.
class ExportWriter {
public:
    ExportWriter(Linker& linker, std::span<const Bytes> blobs) : linker_{linker}, blobs_{blobs} {}

    /// The data so far: append plain numbers with `put_u32` and the like.
    Bytes bytes;

    void put_name(std::string_view text);
    /// An empty path is the null reference.
    void put_object(std::string_view object_path);
    /// A struct of the list of types, as properties or in its native layout.
    void put_struct(std::string_view type, const Json& value);

    /// What `put_name` and `put_object` write, for data that is put together elsewhere.
    [[nodiscard]] MappedName name(std::string_view text);
    int32_t object(std::string_view object_path);

    /// The object path of a type of the list.
    [[nodiscard]] std::string type_path(std::string_view type);

    void check(const Result<>& outcome);

    [[nodiscard]] const Types& types() const { return linker_.types; }
    [[nodiscard]] const Result<>& outcome() const { return outcome_; }
    /// The package indices that the data refers to, in order, with repeats.
    [[nodiscard]] const std::vector<int32_t>& references() const { return references_; }

private:
    void link_struct(std::string_view type, const Json& value);
    void link_value(const uasset::PropType& type, const Json& value);
    void link_map(const uasset::PropType& type, const Json& map);

    Linker& linker_;
    std::span<const Bytes> blobs_;
    std::vector<int32_t> references_;
    Result<> outcome_;
};

}  // namespace standin
