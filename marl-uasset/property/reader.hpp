#pragma once

// From unversioned property data to the values of value.hpp.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/cursor.hpp"
#include "marl-uasset/property/schema.hpp"
#include "marl-uasset/property/slot_cache.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::uasset {

struct NativeStruct;

inline constexpr size_t no_element_limit = std::numeric_limits<size_t>::max();

/// What a read needs to know of the package. Everything is borrowed.
struct PropContext {
    const Schema& schema;
    std::span<const std::string> names;
    std::span<const std::string> import_paths;
    std::span<const std::string> export_paths;
    size_t element_limit = no_element_limit;  ///< Elements kept of each array, set or map.
};

struct ReadOptions {
    size_t blob_threshold = 0;    ///< Arrays of this many fixed-size elements or more become "$blob"; 0 for never.
    bool track_unmasked = false;  ///< Record "$unmasked", so that writing the value back gives the same bytes.
    bool track_nulls = true;      ///< Record "$nulls". Only a value that is never written back can do without.
};

/// One read. It advances the caller's cursor, which must outlive it.
class PropReader {
public:
    PropReader(const PropContext& context, Cursor& cursor, ReadOptions options = {})
        : context_{context}, cursor_{&cursor}, options_{options} {}

    /// The properties of a struct or class, by its schema.
    [[nodiscard]] Result<Json> read_struct(std::string_view name);
    /// The native layout if the struct has one, else its properties.
    [[nodiscard]] Result<Json> read_any_struct(std::string_view name);

    [[nodiscard]] Result<Json> read_value(const PropType& type);
    [[nodiscard]] Result<Json> read_elements(const PropType& element, size_t count);
    [[nodiscard]] static Result<Json> read_simple(const PropContext& context, Cursor& cursor, PropKind kind);

    /// What a zero-masked slot stands for. Reads nothing.
    [[nodiscard]] Result<Json> zero_value(const PropType& type) const;

    /// The buffers that the "$blob" values read so far refer to.
    std::vector<Bytes> blobs;

private:
    Result<Json> read_element(const PropType& type);
    Result<Json> read_enum(const PropType& type);
    Result<Json> read_array(const PropType& element);
    Result<Json> read_set(const PropType& element);
    Result<Json> read_map(const PropType& type);
    Result<Json> read_native(const NativeStruct& native);
    Result<Json> read_instanced_struct();

    PropContext context_;
    Cursor* cursor_;
    ReadOptions options_;
    uint32_t depth_ = 0;
    SlotCache slot_tables_;
};

/// The text of an FName, with its number suffix.
[[nodiscard]] Result<std::string> read_fname(const PropContext& context, Cursor& cursor);
[[nodiscard]] Result<Json> read_fname_value(const PropContext& context, Cursor& cursor);
/// A count labelled `what`, then that many FNames.
[[nodiscard]] Result<Json> read_fname_list(const PropContext& context, Cursor& cursor, std::string_view what);
/// The path of the import or export referred to, or null.
[[nodiscard]] Result<Json> read_package_index_value(const PropContext& context, Cursor& cursor);
[[nodiscard]] Result<Json> read_soft_object_path(const PropContext& context, Cursor& cursor);

/// Moves past what follows an object's properties: a flag and, when it is set, the object's Guid.
[[nodiscard]] Result<> skip_object_guid(Cursor& cursor);

}  // namespace marl::uasset
