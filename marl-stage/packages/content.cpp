/*
 * Converts between package paths under "/Game/" and the file paths that containers use, and adds
 * packages to a container under those paths. The package's id comes from its path and its import
 * list from its own bytes, so neither can disagree with what is written.
 */
#include "marl-stage/packages/content.hpp"

#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/package/zen.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view content_folder = "../../../marl/Content/";
constexpr std::string_view content_root = "/Game/";

}  // namespace

std::optional<ContentFile> split_mount_path(std::string_view file_path) {
    const auto rest = strip_prefix(file_path, content_folder);
    // A missing prefix and a missing dot both end as npos, so one test rejects either. Cutting at
    // the first dot keeps a compound extension such as ".m.ubulk" whole.
    const size_t dot = rest ? rest->find('.') : std::string_view::npos;
    if (dot == std::string_view::npos) return std::nullopt;
    return ContentFile{format("{}{}", content_root, rest->substr(0, dot)), std::string(rest->substr(dot))};
}

std::string content_file_path(std::string_view package, std::string_view extension) {
    return format("{}{}{}", content_folder, strip_prefix(package, content_root).value_or(package), extension);
}

Result<> add_content_package(iostore::ContainerWriter& writer, std::string_view package, std::string_view extension,
                             ByteView bytes, std::vector<iostore::ShaderMapHash> shader_map_hashes) {
    // Bytes that don't parse are refused before the writer is touched.
    MARL_TRY(const auto header, uasset::parse_zen_package(bytes));
    iostore::StoreEntry entry{uasset::imported_package_ids(header), std::move(shader_map_hashes)};
    return writer.add_package(iostore::package_id_from_name(package), content_file_path(package, extension), bytes,
                              std::move(entry));
}

}  // namespace marl::stage
