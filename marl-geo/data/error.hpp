#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/result.hpp"

namespace marl::geo {

/// Why no route can be laid through the points asked for, as a value beside the words, so that a caller that words it
/// otherwise (the page, in its language) takes it from here and never from the words.
struct RouteRefusal {
    enum class Kind {
        outside_france,   ///< figures: the place, "{lat}, {lon}"
        too_far,          ///< A and B apart; figures: the most, in km
        far_from_roads,   ///< points: the one; figures: the snap distance, in m
        no_path,          ///< from A to B
        no_path_between,  ///< points: the two
        turns_back,       ///< the path comes back by a place: a via point lies off it
        same_place,       ///< A and B on the same place of the road
        too_short,        ///< figures: the length, in m
        empty_troncon,    ///< figures: the tronçon's number, from 1
        too_long,         ///< figures: the length and the most, in km
    };
    Kind kind;
    std::vector<size_t> points = {};        ///< by their number among the points asked for, A being 0
    std::vector<std::string> figures = {};  ///< as the words show them
};

/// The failure of a geodata or route operation.
struct GeoError {
    enum class Kind { Io, Network, Message };

    GeoError(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
    /// So that MARL_TRY takes the result of a file operation.
    GeoError(IoError error) : GeoError(Kind::Io, std::move(error.message)) {}

    Kind kind;
    std::string detail;                                  ///< Without the prefix that `text` adds.
    std::optional<RouteRefusal> refusal = std::nullopt;  ///< of a `Message` that refuses the route's points

    /// What the user reads: "E/S : …", "réseau : …", or the message alone.
    [[nodiscard]] std::string text() const {
        return (kind == Kind::Io ? "E/S : " : kind == Kind::Network ? "réseau : " : "") + detail;
    }

    /// So that a command passes it up as any other failure, in the words of `text`.
    operator ReadError() const { return ReadError::Stated{text()}; }
};

template <class T = void>
using GeoResult = Result<T, GeoError>;

[[nodiscard]] inline std::unexpected<GeoError> geo_message(std::string text) {
    return std::unexpected(GeoError{GeoError::Kind::Message, std::move(text)});
}

/// A refusal of the route's points, in `text` and as `refusal`.
[[nodiscard]] inline std::unexpected<GeoError> geo_refusal(std::string text, RouteRefusal refusal) {
    GeoError error{GeoError::Kind::Message, std::move(text)};
    error.refusal = std::move(refusal);
    return std::unexpected(std::move(error));
}

[[nodiscard]] inline std::unexpected<GeoError> geo_network(std::string text) {
    return std::unexpected(GeoError{GeoError::Kind::Network, std::move(text)});
}

}  // namespace marl::geo
