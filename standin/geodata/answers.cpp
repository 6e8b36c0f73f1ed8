/*
 * Answers requests to three map services from a computed valley: Overpass for roads, WMS for
 * heights and aerial photos, and WFS for forest stands. Each answer function checks the request
 * against the exact form it knows and replies 400 to anything else. Boxes in degrees are turned
 * into the valley's own points, the data is looked up or rendered there, and vector results are
 * turned back into degrees. Nothing is kept between requests.
 */
#include "standin/geodata/answers.hpp"

#include <algorithm>

#include "marl-base/image.hpp"
#include "marl-base/json.hpp"
#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/text.hpp"
#include "standin/geodata/cover.hpp"
#include "standin/geodata/roads.hpp"

namespace standin {
namespace {

using namespace valley;

// Stands in a height picture where the layer has no coverage. A whole number this small passes
// through the cast to float unchanged.
constexpr double no_data = -99'999;
constexpr size_t max_picture_side = 5010;
constexpr int photo_quality = 80;
constexpr double sharp_photo_m = 1.5;  // Coarser photos are rendered in blocks, which is several times quicker.
constexpr size_t coarse_block = 4;

ServedReply bad_request(std::string_view reason) { return {400, marl::format("<Exception>{}</Exception>", reason)}; }

ServedReply content(std::string_view type, std::string_view body) {
    return {200, std::string(body), {{"Content-Type", std::string(type)}}};
}

// Values must match to the letter, so a different case or an added parameter in a format is
// refused.
bool has_fields(const ServedRequest& request,
                std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    return std::ranges::all_of(fields, [&](const auto& field) { return request.field(field.first) == field.second; });
}

struct Box {
    Vec2 low;
    Vec2 high;

    // The edges count as inside, so a point on the border of two boxes belongs to both.
    [[nodiscard]] bool holds(Vec2 p) const { return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y; }
};

enum class AxisOrder { LatitudeFirst, LongitudeFirst };

std::optional<Box> parse_box(std::string_view text, AxisOrder order) {
    std::vector<double> numbers;
    for (const std::string_view piece : split(text, ',')) {
        if (const auto number = parse_f64(piece); number && std::abs(*number) <= 180) numbers.push_back(*number);
    }
    // The first pair is the low corner and the second the high one. A box turned around is
    // refused, but one without extent passes.
    if (numbers.size() != 4 || numbers[0] > numbers[2] || numbers[1] > numbers[3]) return std::nullopt;
    const size_t lat = order == AxisOrder::LatitudeFirst ? 0 : 1;
    // Picks the latitude by position and takes its neighbour as the longitude. With longitude
    // first, "5,45,6,46" gives the corners at latitude 45, longitude 5 and latitude 46, longitude
    // 6.
    return Box{point_of({numbers[lat], numbers[1 - lat]}), point_of({numbers[2 + lat], numbers[3 - lat]})};
}

/// To the seven decimals that both maps keep.
Place mapped_place(Vec2 point) {
    const Place place = place_of(point);
    // The last decimal is worth about a centimetre of latitude.
    return {std::round(place.lat * 1e7) / 1e7, std::round(place.lon * 1e7) / 1e7};
}

Json way_json(const MappedWay& way) {
    Json tags = Json::object();
    for (const auto& [key, value] : way.tags) tags.set(key, value);
    const auto point_json = [](Vec2 point) {
        const Place place = mapped_place(point);
        return Json::object({{"lat", place.lat}, {"lon", place.lon}});
    };
    return Json::object({{"type", "way"},
                         {"id", way.id},
                         {"nodes", Json::array_of(way.nodes)},
                         {"geometry", Json::array_of(way.points, point_json)},
                         {"tags", tags}});
}

Json stand_json(const Stand& stand, size_t number) {
    const auto vertex_json = [](Vec2 point) {
        const Place place = mapped_place(point);
        // GeoJSON puts the longitude first.
        return Json::array({place.lon, place.lat});
    };
    const Json polygon =
        Json::array_of(stand.rings, [&](const auto& ring) { return Json::array_of(ring, vertex_json); });
    // Even numbers become a MultiPolygon, whose coordinates have one more level of array around
    // the same rings.
    const bool multiple = number % 2 == 0;  // The real map has both forms.
    return Json::object({{"type", "Feature"},
                         {"geometry", Json::object({{"type", multiple ? "MultiPolygon" : "Polygon"},
                                                    {"coordinates", multiple ? Json::array({polygon}) : polygon}})},
                         {"properties", Json::object({{"code_tfv", stand.code}, {"essence", stand.essence}})}});
}

/// The pixels of a map, northern row first.
struct Picture {
    Box box;
    size_t width = 0;
    size_t height = 0;

    // The point in the middle of a square of `block` pixels whose top left pixel is given. In a
    // picture 8 pixels wide, column 4 with a block of 4 lies at (4 + 2) / 8 = 0.75 of the width.
    // The y axis runs from high to low because row 0 is the northern one.
    [[nodiscard]] Vec2 centre_of(size_t column, size_t row, size_t block = 1) const {
        const double middle = static_cast<double>(block) / 2;
        return {mix(box.low.x, box.high.x, (static_cast<double>(column) + middle) / static_cast<double>(width)),
                mix(box.high.y, box.low.y, (static_cast<double>(row) + middle) / static_cast<double>(height))};
    }
};

// Each row fills its own stretch of the array, so the rows can be computed in parallel without a
// lock. The height is asked for only where the point is covered. The reply is the bare floats,
// without a header; the client knows the size from its own request.
ServedReply render_heights(const Picture& picture, bool (*covered)(Vec2), double (*height_at)(Vec2)) {
    std::vector<float> heights(picture.width * picture.height);
    parallel_for(picture.height, [&](size_t row) {
        for (size_t column = 0; column < picture.width; ++column) {
            const Vec2 point = picture.centre_of(column, row);
            heights[row * picture.width + column] = static_cast<float>(covered(point) ? height_at(point) : no_data);
        }
    });
    return content("image/x-bil;bits=32", as_text(raw_bytes(heights)));
}

ServedReply render_photo(const Picture& picture) {
    // A box 1000 m high in 500 rows has pixels of 2 m and is rendered in blocks; in 1000 rows they
    // are 1 m, and each pixel gets its own colour.
    const double pixel_m = (picture.box.high.y - picture.box.low.y) / static_cast<double>(picture.height);
    const size_t block = pixel_m > sharp_photo_m ? coarse_block : 1;
    const size_t row_bytes = picture.width * 3;
    Image image{picture.width, picture.height, 3, Bytes(row_bytes * picture.height)};
    // Each batch is one row of blocks, from `top` up to but not including `end`. The last batch
    // may be shorter when the height is no multiple of the block.
    parallel_batches(picture.height, block, [&](size_t top, size_t end) {
        uint8_t* const first_row = &image.pixels[top * row_bytes];
        std::array<uint8_t, 3> colour{};
        for (size_t column = 0; column < picture.width; ++column) {
            // Column 0 starts a block, so the colour is set before its first use and then holds
            // until the next block.
            if (column % block == 0) colour = aerial_colour(picture.centre_of(column, top, block));
            std::ranges::copy(colour, first_row + 3 * column);
        }
        // The other rows of the batch repeat the first, which saves computing their colours.
        for (size_t row = top + 1; row < end; ++row) std::copy_n(first_row, row_bytes, &image.pixels[row * row_bytes]);
    });
    const auto jpeg = encode_jpeg(image, photo_quality);
    return jpeg ? content("image/jpeg", as_text(*jpeg)) : ServedReply{500, jpeg.error()};
}

}  // namespace

ServedReply answer_overpass(const ServedRequest& request) {
    const std::string query = request.field("data");
    const auto statement = strip_prefix(query, "[out:json][timeout:90];way");
    // Also takes off the closing bracket of the filter, so that "(id:7,9);out geom;" leaves
    // "(id:7,9". The box below relies on this to end in a number.
    const auto filter = strip_suffix(statement.value_or(""), ");out geom;");
    if (request.method != "POST" || !filter) return bad_request("parse error");

    const auto ids = strip_prefix(*filter, "(id:");
    // The box follows the last bracket, since the pattern before it may contain brackets too.
    const auto box = parse_box(after_last(*filter, '('), AxisOrder::LatitudeFirst);
    if (!ids && !(box && filter->starts_with(R"(["highway"~")"))) return bad_request("unknown filter");

    Json elements = Json::array();
    for (const MappedWay& way : mapped_ways()) {
        // Ids are compared as text and must be written as plain decimals; unknown ones are passed
        // over. By box, one point inside is enough, and the way is then sent whole, with its
        // points outside.
        const bool wanted = ids ? std::ranges::count(split(*ids, ','), std::to_string(way.id)) > 0
                                : std::ranges::any_of(way.points, [&](Vec2 point) { return box->holds(point); });
        if (wanted) elements.push(way_json(way));
    }
    return content("application/json", Json::object({{"version", 0.6}, {"elements", elements}}).text());
}

ServedReply answer_wms(const ServedRequest& request) {
    // WMS 1.3.0 with EPSG:4326 puts the latitude first, unlike the WFS request below.
    const auto box = parse_box(request.field("BBOX"), AxisOrder::LatitudeFirst);
    // A missing or malformed size becomes 0, which the check below refuses.
    const size_t width = parse_u32(request.field("WIDTH")).value_or(0);
    const size_t height = parse_u32(request.field("HEIGHT")).value_or(0);
    // The limit on the side also bounds the memory: 5010 × 5010 heights of 4 bytes are about 100
    // MB.
    if (!has_fields(request, {{"SERVICE", "WMS"}, {"VERSION", "1.3.0"}, {"REQUEST", "GetMap"}, {"CRS", "EPSG:4326"}}) ||
        !box || std::min(width, height) == 0 || std::max(width, height) > max_picture_side) {
        return bad_request("InvalidParameterValue");
    }
    const Picture picture{*box, width, height};
    const auto asks = [&](std::string_view layer, std::string_view format = "image/x-bil;bits=32") {
        return has_fields(request, {{"LAYERS", layer}, {"FORMAT", format}});
    };
    if (asks("ORTHOIMAGERY.ORTHOPHOTOS", "image/jpeg")) return render_photo(picture);
    // This layer and the LiDAR terrain share the same ground heights and differ in where they have
    // data.
    if (asks("ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES")) return render_heights(picture, on_land, ground_height);
    if (asks("IGNF_LIDAR-HD_MNT_ELEVATION.ELEVATIONGRIDCOVERAGE.WGS84G")) {
        return render_heights(picture, has_lidar, ground_height);
    }
    if (asks("IGNF_LIDAR-HD_MNH_ELEVATION.ELEVATIONGRIDCOVERAGE.WGS84G")) {
        return render_heights(picture, has_lidar, canopy_height);
    }
    return bad_request("LayerNotDefined");
}

ServedReply answer_wfs(const ServedRequest& request) {
    const auto box = parse_box(request.field("BBOX"), AxisOrder::LongitudeFirst);
    const auto count = parse_u32(request.field("COUNT"));
    const auto start = parse_u32(request.field("STARTINDEX"));
    if (!box || !count || !start ||
        !has_fields(request, {{"SERVICE", "WFS"},
                              {"VERSION", "2.0.0"},
                              {"REQUEST", "GetFeature"},
                              {"TYPENAMES", "LANDCOVER.FORESTINVENTORY.V2:formation_vegetale"},
                              {"OUTPUTFORMAT", "application/json"}})) {
        return bad_request("InvalidParameterValue");
    }
    const std::vector<Stand> stands = stands_in(box->low, box->high);
    Json page = Json::object({{"type", "FeatureCollection"}, {"features", Json::array()}});
    // Serves one page: a start of 100 and a count of 50 give stands 100 to 149, and a start past
    // the end gives an empty list. Since i never falls below the start, the subtraction cannot
    // wrap.
    for (size_t i = *start; i < stands.size() && i - *start < *count; ++i) {
        // Numbered by its place in the full list and not in the page, so the page size does not
        // change which form a stand gets.
        page.entry("features").push(stand_json(stands[i], i));
    }
    return content("application/json", page.text());
}

}  // namespace standin
