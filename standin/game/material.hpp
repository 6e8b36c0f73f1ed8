#pragma once

// game.add(material_package("/Game/MI_Mud", {.parent = "/Game/M_Ground", .textures = {{"BaseColor", "/Game/T_Mud"}}}));

#include <array>

#include "standin/cook/package.hpp"

namespace standin {

/// The parent and the textures are package paths; an empty one is a null reference.
struct MaterialInstance {
    std::string parent{};
    std::vector<std::pair<std::string, std::string>> textures{};
    std::vector<std::pair<std::string, double>> scalars{};
    std::vector<std::pair<std::string, std::array<double, 3>>> vectors{};
};

/// A MaterialInstanceConstant without shaders of its own.
[[nodiscard]] Package material_package(std::string path, const MaterialInstance& instance);

[[nodiscard]] Json parameter_info(std::string_view name);
/// An element of one of an instance's lists of values.
[[nodiscard]] Json parameter(std::string_view name, Json value);

}  // namespace standin
