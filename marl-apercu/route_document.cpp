/*
 * Reads the entries of route.json one at a time and turns what does not fit into a message for the
 * user. The geo reader's errors are reduced to their text, while the helpers for lists, members
 * and numbers name the key at fault. Lists and members are handed out as views into the document,
 * which must outlive them; numbers and points are copied.
 */
#include "marl-apercu/route_document.hpp"

#include "marl-geo/route/folder_reader.hpp"

namespace marl::apercu {
namespace {

template <class T>
TextResult<T> with_text(Result<T> result) {
    // The geo reader's error type ends here: its text alone goes on.
    if (!result) return std::unexpected(result.error().text());
    return *std::move(result);
}

}  // namespace

TextResult<geo::RouteJson> read_route_document(const Path& folder) { return with_text(geo::read_route_json(folder)); }

TextResult<std::optional<PreviewRaster>> read_preview_raster(const geo::RouteJson& route, std::string_view key,
                                                             size_t cell_size) {
    MARL_TRY(auto raster, with_text(geo::open_route_raster(route, key, cell_size)));
    if (!raster) return std::nullopt;
    // The file that the geo reader opened moves along with the raster, so later readers share it
    // and do not open the path again.
    return PreviewRaster{retouche::node_grid(*raster), raster->path, cell_size,
                         std::make_shared<const File>(std::move(raster->file))};
}

// A missing list passes as empty, whereas read_member refuses a missing entry. Any other type than
// a list is an error.
TextResult<std::span<const Json>> read_list(const Json& object, std::string_view key) {
    const Json& list = object[key];
    if (!list.is_null() && !list.is_array()) return refuse("route.json : « {} » n'est pas une liste", key);
    return list.items();
}

TextResult<const Json*> read_member(const Json& object, std::string_view key) {
    if (const Json* member = object.find(key)) return member;
    return refuse("route.json : champ « {} » absent", key);
}

TextResult<double> read_number(const Json& object, std::string_view key) {
    MARL_TRY(const Json* member, read_member(object, key));
    if (const auto number = member->as_f64()) return *number;
    return refuse("route.json : « {} » n'est pas un nombre", key);
}

// One bad value refuses the whole list, so that positions in the result still match those in the
// document.
TextResult<std::vector<double>> read_number_list(const Json& object, std::string_view key) {
    MARL_TRY(const auto items, read_list(object, key));
    std::vector<double> numbers;
    for (const Json& item : items) {
        const auto number = item.as_f64();
        if (!number) return refuse("route.json : « {} » : valeur qui n'est pas un nombre", key);
        numbers.push_back(*number);
    }
    return numbers;
}

TextResult<std::vector<Vec3>> read_center_points(const Json& object) {
    MARL_TRY(const auto items, read_list(object, "center"));
    std::vector<Vec3> points;
    for (const Json& item : items) {
        const auto x = item[0].as_f64();
        const auto y = item[1].as_f64();
        const auto z = item[2].as_f64();
        // The size is checked too, or a point with a fourth number would pass. An empty or missing
        // "center" gives no points and no error; the caller decides whether that will do.
        if (item.size() != 3 || !x || !y || !z) {
            return refuse("route.json : « center » : point qui n'est pas [x, y, z] fini");
        }
        points.push_back({*x, *y, *z});
    }
    return points;
}

}  // namespace marl::apercu
