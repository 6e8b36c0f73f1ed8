/*
 * Provides the building blocks for describing a package: native data as deferred functions, object
 * paths made from the package path, and small helpers for values. Native data is captured now and
 * written only when it is called with an `ExportWriter`, whose names and imports it may extend.
 */
#include "standin/cook/package.hpp"

#include "marl-base/fnv.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "standin/cook/export_writer.hpp"

namespace standin {

NativeData native_bytes(Bytes bytes) {
    // The function owns its bytes, so the caller's buffer may go away before the export is
    // written.
    return [bytes = std::move(bytes)](ExportWriter& out) { put_bytes(out.bytes, bytes); };
}

NativeData native_words(const std::vector<uint32_t>& words) { return native_bytes(to_bytes(raw_bytes(words))); }

NativeData actor_label(std::string label) {
    return [label = std::move(label)](ExportWriter& out) {
        put_u32(out.bytes, false);  // No object Guid.
        put_u32(out.bytes, true);
        put_fstring(out.bytes, label);
        // Derived from the label, so the same label gives the same bytes on each run.
        out.put_struct("Guid", guid_of(label));
        put_bytes(out.bytes, Bytes(16));  // The Guid of an instance of the actor.
    };
}

std::string Package::add(Export added) {
    exports.push_back(std::move(added));
    // `added` has been moved from, so the name is read from the stored export.
    return object(exports.back().name);
}

std::string Package::object(std::string_view name) const { return marl::format("{}.{}", path, name); }

std::string Package::asset_name() const { return std::string(after_last(path, '/')); }

std::string asset(std::string_view package_path) {
    return marl::format("{}.{}", package_path, after_last(package_path, '/'));
}

Package simple_asset(std::string path, std::string type, Json properties, NativeData native) {
    Package package{.path = std::move(path)};
    package.add({package.asset_name(), std::move(type), std::move(properties), std::move(native)});
    return package;
}

Json overlaid(Json defaults, const Json& overrides) {
    // Members are replaced whole: {"A": {"x": 1}} overlaid with {"A": {"y": 2}} keeps no "x".
    for (const auto& [key, value] : overrides.members()) defaults.set(key, value);
    return defaults;
}

std::string guid_of(std::string_view seed) {
    const uint64_t high = fnv1a(seed);
    // The first hash goes into the second, and both are padded to 16 digits, giving 32 in all.
    return marl::format("{:016X}{:016X}", high, fnv1a(seed, high));
}

}  // namespace standin
