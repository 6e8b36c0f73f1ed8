/*
 * Builds the roads as rows of samples, cuts them into the terrain and draws the map's version of
 * them. main_road comes first, because side roads start from its graded samples; network then
 * indexes the segments of them all, and roadside searches that index for ground_height.
 * mapped_ways reads the same samples, so map and ground describe the same roads. Each stage is
 * built once, on first use, and must stay unchanged afterwards, because the index holds pointers
 * to samples.
 */
#include "standin/geodata/roads.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "marl-base/math.hpp"

namespace standin::valley {
namespace {

using Road = std::vector<RoadSample>;
using Tags = std::vector<std::pair<std::string, std::string>>;

constexpr double earthwork_reach_m = 22;
constexpr double cutting_slope = 1.1;
constexpr double embankment_slope = 0.7;
constexpr double ditch_width_m = 2;
constexpr double ditch_depth_m = 0.45;
constexpr double bridged_depth_m = 0.5;
constexpr double tunnelled_height_m = 8;
constexpr double map_error_m = 2;
// Gives a map node every 8 m. Stretches, bridges, tunnels and junctions start at multiples of
// this, so they fall on nodes.
constexpr size_t samples_per_node = 2;
constexpr double bucket_m = 16;

// clang-format off
constexpr Vec2 main_waypoints[] = {
    {-1950, -210}, {-1300, -150}, {-900, -130}, {-760, -110}, {-720, -60}, {-690, 30}, {-640, 90}, {-400, 130},
    {300, 240}, {1020, 362}, {1080, 370}, {1120, 372}, {1120, 408}, {1080, 410}, {1020, 416},
    {-420, 648}, {-480, 658}, {-520, 660}, {-520, 696}, {-480, 698}, {-420, 704},
    {820, 906}, {880, 916}, {920, 918}, {920, 954}, {880, 956}, {820, 962},
    {160, 1060}, {100, 1068}, {60, 1070}, {60, 1106}, {100, 1108}, {160, 1114},
    {560, 1174}, {620, 1182}, {660, 1184}, {660, 1220}, {620, 1222}, {560, 1228},
    {-200, 1340}, {-260, 1348}, {-300, 1350}, {-300, 1386}, {-260, 1388}, {-200, 1394}, {500, 1490}, {1350, 1560},
};
// clang-format on

/// A kind of road: how it was built and how it is tagged.
struct Build {
    double width_m;
    bool paved;
    Tags tags;
};

struct Stretch {
    double from_m;
    Build build;
};

// Has to ascend and start at 0: stretch_at searches from the back and relies on finding one.
const std::vector<Stretch> main_stretches = {
    {0, {6, true, {{"highway", "secondary"}, {"name", "Route de la Combe"}, {"ref", "D 918"}, {"width", "6"}}}},
    {2400, {4.6, true, {{"highway", "tertiary"}, {"name", "Route du Col des Aigrettes"}}}},
    {6400, {4.2, false, {{"highway", "unclassified"}, {"name", "Chemin des Granges"}, {"surface", "gravel"}}}},
    {8400, {6.5, true, {{"highway", "tertiary"}, {"ref", "D 918a"}, {"lanes", "2"}, {"surface", "asphalt"}}}},
};

struct SideRoad {
    double from_m;
    std::optional<double> back_m;  ///< Where it meets the main road again.
    std::vector<Vec2> waypoints;   ///< From the junction.
    Build build;
};

const std::vector<SideRoad> side_roads = {
    {560, 624, {{4, -30}, {58, -34}}, {4.5, true, {{"highway", "residential"}, {"name", "Rue du Lavoir"}}}},
    {2400,
     {},
     {{22, -24}, {110, -55}, {420, -70}},
     {6, true, {{"highway", "secondary"}, {"name", "Route de la Combe"}}}},
    {4400, {}, {{-20, -20}, {-110, -42}, {-260, -50}}, {3.2, false, {{"highway", "track"}}}},
    {7000, {}, {{-18, -20}, {-90, -36}, {-170, -40}}, {4, true, {{"highway", "service"}}}},
    {9200, {}, {{-20, 26}, {-120, 60}, {-300, 85}}, {3.2, false, {{"highway", "track"}, {"surface", "dirt"}}}},
};

// Rounds to the nearest sample that is also a map node: 2400 m / 8 m = 300, which is sample 600.
size_t node_sample(double distance_m) {
    return round_to<size_t>(distance_m / (sample_spacing_m * samples_per_node)) * samples_per_node;
}

/// Chaikin's corner cutting, which keeps both ends.
std::vector<Vec2> round_corners(std::vector<Vec2> line) {
    // Each pass turns n points into 2n, so seven passes multiply them by 128. The road passes
    // inside the waypoints between its ends.
    for (int pass = 0; pass < 7; ++pass) {
        std::vector<Vec2> finer{line.front()};
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            finer.insert(finer.end(), {mix(line[i], line[i + 1], 0.25), mix(line[i], line[i + 1], 0.75)});
        }
        finer.push_back(line.back());
        line = std::move(finer);
    }
    return line;
}

// Steps 4 m at a time along the line. ahead_m is the way left to the next sample and carries over:
// a 10 m piece gets samples at 0, 4 and 8, and the next piece starts at 2. A piece of no length is
// passed over without dividing by it. The end of the line gets no sample of its own, so the road
// may stop up to 4 m short.
Road sample_along(std::span<const Vec2> line) {
    Road road;
    double ahead_m = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec2 along = line[i + 1] - line[i];
        const double stride_m = length(along);
        for (; ahead_m < stride_m; ahead_m += sample_spacing_m) {
            const Vec2 point = line[i] + along * (ahead_m / stride_m);
            road.push_back({point, left_of(along / stride_m), hillside_height(point)});
        }
        ahead_m -= stride_m;
    }
    return road;
}

/// Evens out the grade and leans the bends inwards.
void grade(Road& road, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        // The first and last heights never change here, so build_side_road has to bring them to
        // the junction with meet.
        for (size_t i = 1; i + 1 < road.size(); ++i) road[i].height = (road[i - 1].height + road[i + 1].height) / 2;
    }
    for (size_t i = 1; i + 1 < road.size(); ++i) {
        const double curvature = cross(road[i - 1].left, road[i + 1].left) / (2 * sample_spacing_m);
        // A left bend has positive curvature, so its left side goes down. The limit is reached at
        // a radius of 40 m: 2 / 40 = 0.05.
        road[i].bank = clamp(-2 * curvature, -0.05, 0.05);
    }
}

void surface(RoadSample& sample, const Build& build) {
    sample.half_width = build.width_m / 2;
    sample.paved = build.paved;
}

const Stretch& stretch_at(size_t sample) {
    return *std::find_if(main_stretches.rbegin(), main_stretches.rend(),
                         [sample](const Stretch& stretch) { return node_sample(stretch.from_m) <= sample; });
}

Road build_main_road() {
    std::vector<Vec2> line = round_corners({std::begin(main_waypoints), std::end(main_waypoints)});
    for (Vec2& point : line) point.y += 17 * std::sin(point.x / 83) + 5 * std::sin(point.x / 31);
    Road road = sample_along(line);
    grade(road, 90);
    for (size_t i = 0; i < road.size(); ++i) {
        surface(road[i], stretch_at(i).build);
        // Asks at the node that starts the pair, so that both samples get the same works and a
        // change falls on a node. The road's height follows the hillside without the obstacle,
        // which takes it over the gorge and through the spur.
        const double obstacle = obstacle_height(road[i - i % samples_per_node].point);
        if (obstacle < -bridged_depth_m) road[i].works = Works::Bridge;
        if (obstacle > tunnelled_height_m) road[i].works = Works::Tunnel;
    }
    return road;
}

/// Lifts `road` to the level of `junction` at its sample `end`, and less and less from there.
void meet(Road& road, size_t end, const RoadSample& junction) {
    // The lift is whole at `end`, half at 6 samples and gone at 12, or 48 m. If a road with two
    // junctions were shorter than that, the second call would move its first end again.
    constexpr double ramp_samples = 12;
    const double lift = junction.height - road[end].height;
    for (size_t i = 0; i < road.size(); ++i) {
        road[i].height +=
            lift * smoothstep(1 - std::abs(static_cast<double>(i) - static_cast<double>(end)) / ramp_samples);
    }
}

Road build_side_road(const SideRoad& side) {
    const RoadSample& start = main_road()[node_sample(side.from_m)];
    std::vector<Vec2> line{start.point};
    for (const Vec2 waypoint : side.waypoints) line.push_back(start.point + waypoint);
    if (side.back_m) line.push_back(main_road()[node_sample(*side.back_m)].point);

    Road road = sample_along(round_corners(line));
    grade(road, 20);
    meet(road, 0, start);
    if (side.back_m) meet(road, road.size() - 1, main_road()[node_sample(*side.back_m)]);
    for (RoadSample& sample : road) surface(sample, side.build);
    return road;
}

std::pair<int, int> bucket_of(Vec2 point) {
    return {floor_to<int>(point.x / bucket_m), floor_to<int>(point.y / bucket_m)};
}

/// The first sample of each segment, in every bucket that its earthwork may reach.
using SegmentIndex = std::map<std::pair<int, int>, std::vector<const RoadSample*>>;

void index_segments(SegmentIndex& index, const Road& road) {
    // A segment runs up to 4 m on from its first sample, which the reach has to include.
    constexpr Vec2 reach{earthwork_reach_m + sample_spacing_m, earthwork_reach_m + sample_spacing_m};
    // The last sample starts no segment. Leaving it out is what lets roadside read from[1] without
    // a check.
    for (const RoadSample& sample : std::span(road).first(road.size() - 1)) {
        const auto [west, south] = bucket_of(sample.point - reach);
        const auto [east, north] = bucket_of(sample.point + reach);
        for (int j = south; j <= north; ++j) {
            for (int i = west; i <= east; ++i) index[{i, j}].push_back(&sample);
        }
    }
}

struct Network {
    std::vector<Road> sides;
    SegmentIndex segments;
};

const Network& network() {
    static const Network built = [] {
        Network network;
        for (const SideRoad& side : side_roads) network.sides.push_back(build_side_road(side));
        // Returning the network at most moves its vectors, which leaves the samples where they
        // are, so the pointers stay good. A copy of a Network would still point into the first
        // one.
        index_segments(network.segments, main_road());
        for (const Road& road : network.sides) index_segments(network.segments, road);
        return network;
    }();
    return built;
}

void add_main_node(MappedWay& way, size_t sample) {
    const RoadSample& at = main_road()[sample];
    // The id and the shift depend on the sample alone, so ways that meet at a sample share the
    // node and its position.
    way.nodes.push_back(static_cast<int64_t>(1'000'000 + sample));
    way.points.push_back(at.point + at.left * (map_error_m * std::sin(static_cast<double>(sample) / 45)));
}

void map_main_road(std::vector<MappedWay>& ways) {
    const Road& road = main_road();
    for (size_t i = 0; i + samples_per_node < road.size(); i += samples_per_node) {
        // stretch_at refers into main_stretches, so comparing addresses tells stretches apart. A
        // new way begins with the node that ended the one before.
        if (i == 0 || &stretch_at(i) != &stretch_at(i - 1) || road[i].works != road[i - 1].works) {
            ways.push_back({.id = first_way_id + std::ssize(ways), .tags = stretch_at(i).build.tags});
            if (road[i].works != Works::None) {
                ways.back().tags.emplace_back(road[i].works == Works::Bridge ? "bridge" : "tunnel", "yes");
            }
            add_main_node(ways.back(), i);
        }
        add_main_node(ways.back(), i + samples_per_node);
    }
}

MappedWay map_side_road(int64_t id, const SideRoad& side, const Road& road) {
    MappedWay way{.id = id, .tags = side.build.tags};
    add_main_node(way, node_sample(side.from_m));
    for (size_t i = samples_per_node; i + 1 < road.size(); i += samples_per_node) {
        // Way 110 and sample 4 give node 110004. Ids stay distinct, also from the main road's, as
        // long as side roads have fewer than 1000 samples and way ids stay below 1000.
        way.nodes.push_back(id * 1000 + static_cast<int64_t>(i));
        way.points.push_back(road[i].point);
    }
    if (side.back_m) add_main_node(way, node_sample(*side.back_m));
    return way;
}

}  // namespace

const std::vector<RoadSample>& main_road() {
    static const Road road = build_main_road();
    return road;
}

// Takes the nearest sample, so a distance past the end gives the last one.
Place main_road_place(double distance_m) {
    return place_of(
        main_road()[std::min(round_to<size_t>(distance_m / sample_spacing_m), main_road().size() - 1)].point);
}

std::optional<Roadside> roadside(Vec2 point) {
    const auto bucket = network().segments.find(bucket_of(point));
    if (bucket == network().segments.end()) return std::nullopt;

    std::optional<Roadside> nearest;
    for (const RoadSample* from : bucket->second) {
        const RoadSample& to = from[1];
        const Vec2 along = to.point - from->point;
        const double t = clamp(dot(point - from->point, along) / dot(along, along), 0, 1);
        const Vec2 offset = point - (from->point + along * t);
        const double beyond_edge_m = length(offset) - from->half_width;
        // Roads compete by the distance to their edge, not to their middle. The first has to come
        // within 22 m of its middle, which is 19 m beyond the edge of a road 6 m wide.
        if (beyond_edge_m >= (nearest ? nearest->beyond_edge_m : earthwork_reach_m - from->half_width)) continue;
        // Held to the half width, so that past the edge the level stays that of the edge.
        const double left_m = clamp(dot(offset, from->left), -from->half_width, from->half_width);
        const double level = mix(from->height, to.height, t) + left_m * mix(from->bank, to.bank, t);
        nearest = Roadside{beyond_edge_m, level, from->paved, from->works};
    }
    return nearest;
}

double ground_height(Vec2 point) {
    const double natural = natural_height(point);
    const auto road = roadside(point);
    if (!road || road->works != Works::None) return natural;
    const double beyond_m = max_of(road->beyond_edge_m, 0);
    const double ditch = ditch_depth_m * std::sin(pi * min_of(beyond_m / ditch_width_m, 1));
    // On the carriageway beyond_m is 0, both limits meet and the ground is exactly at the road's
    // level. At 10 m out the natural ground is kept between 7 m below and 11 m above it. The ditch
    // is half a sine wave, deepest 1 m out and gone from 2 m.
    return clamp(natural, road->level - embankment_slope * beyond_m, road->level + cutting_slope * beyond_m) - ditch;
}

const std::vector<MappedWay>& mapped_ways() {
    static const std::vector<MappedWay> mapped = [] {
        std::vector<MappedWay> ways;
        map_main_road(ways);
        for (size_t i = 0; i < side_roads.size(); ++i) {
            // Entry i of both lists is the same road, because network builds the sides in this
            // order.
            ways.push_back(map_side_road(first_way_id + std::ssize(ways), side_roads[i], network().sides[i]));
        }
        return ways;
    }();
    return mapped;
}

}  // namespace standin::valley
