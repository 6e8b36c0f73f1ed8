#pragma once

#include "marl-uasset/asset/asset.hpp"

namespace standin {

using namespace marl;

/// A package of the container under examination.
struct Suspect {
    const uasset::GameIndex& game;  ///< With that container mounted.
    const uasset::Schema& schema;
    const uasset::Asset& asset;
    uint64_t bulk_size = 0;                    ///< Of its .ubulk.
    std::span<const std::string> stale_paths;  ///< Packages of the game that the container has its own copy of.
};

/// What is wrong inside the package.
[[nodiscard]] std::vector<std::string> package_faults(const Suspect& suspect);

}  // namespace standin
