#pragma once

#include <array>
#include <initializer_list>
#include <string>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace brix::update {

using Sha256 = std::array<uint8_t, 32>;

/// Of the pieces, one after the other.
[[nodiscard]] Sha256 sha256(std::initializer_list<marl::ByteView> pieces);

/// What a file must hold.
struct Content {
    uint64_t taille = 0;
    std::string sha256;  ///< 64 lower-case hexadecimal digits

    bool operator==(const Content&) const = default;
};

[[nodiscard]] marl::IoResult<Content> sha256_file(const marl::Path& path);

/// Whether a regular file, not a link, holds exactly that. One of another size is not read.
[[nodiscard]] bool file_matches(const marl::Path& path, const Content& content);

}  // namespace brix::update
