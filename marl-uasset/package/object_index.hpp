#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marl::uasset {

/// A 64-bit reference to an object, as the import map and the export entries hold it.
/// Built by `decode` or by one of the named makers, so that equal references compare equal.
class ObjectIndex {
public:
    /// The two top bits.
    enum class Kind : uint8_t { Export, Script, Package, Null };

    /// The null reference.
    constexpr ObjectIndex() = default;

    [[nodiscard]] static constexpr ObjectIndex of_export(size_t index) { return {Kind::Export, index & low_32}; }
    [[nodiscard]] static constexpr ObjectIndex of_script(uint64_t id) { return {Kind::Script, id}; }
    /// Both arguments are positions: in the imported package names and in the imported public export hashes.
    [[nodiscard]] static constexpr ObjectIndex of_package(size_t package, size_t hash) {
        return {Kind::Package, (uint64_t{package} << 32) | (hash & low_32)};
    }

    [[nodiscard]] static constexpr ObjectIndex decode(uint64_t stored) {
        const auto kind = static_cast<Kind>(stored >> payload_bits);
        if (kind == Kind::Null) return {};
        return kind == Kind::Export ? of_export(stored) : ObjectIndex{kind, stored};
    }
    [[nodiscard]] constexpr uint64_t encode() const { return bits_; }

    [[nodiscard]] constexpr Kind kind() const { return static_cast<Kind>(bits_ >> payload_bits); }
    /// The export this refers to; none for the other kinds.
    [[nodiscard]] constexpr std::optional<size_t> export_index() const {
        return kind() == Kind::Export ? std::optional<size_t>{bits_} : std::nullopt;
    }
    /// Of a `Script` reference.
    [[nodiscard]] constexpr uint64_t script_id() const { return bits_ & payload_mask; }
    /// Of a `Package` reference: the position in the imported package names.
    [[nodiscard]] constexpr size_t package() const { return (bits_ & payload_mask) >> 32; }
    /// Of a `Package` reference: the position in the imported public export hashes.
    [[nodiscard]] constexpr size_t hash() const { return bits_ & low_32; }

    constexpr bool operator==(const ObjectIndex&) const = default;

private:
    static constexpr int payload_bits = 62;
    static constexpr uint64_t payload_mask = (uint64_t{1} << payload_bits) - 1;
    static constexpr uint64_t low_32 = 0xFFFF'FFFF;

    constexpr ObjectIndex(Kind kind, uint64_t payload)
        : bits_{(static_cast<uint64_t>(kind) << payload_bits) | (payload & payload_mask)} {}

    uint64_t bits_ = ~uint64_t{0};
};

/// "Export(5)", "Script(1234)", "Package { package: 1, hash: 2 }" or "Null".
[[nodiscard]] std::string to_string(ObjectIndex index);

// Export data and dependency entries use a shorter reference, the package index:
// 0 is null, n > 0 is export n - 1 and n < 0 is import -n - 1.

[[nodiscard]] constexpr int32_t package_index_of_export(size_t index) { return static_cast<int32_t>(index + 1); }

[[nodiscard]] constexpr int32_t package_index_of_import(size_t index) { return static_cast<int32_t>(~index); }

}  // namespace marl::uasset
