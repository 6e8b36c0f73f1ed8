/*
 * Turns a short description of a material instance into a package, with one list of parameter
 * values for each kind of value.
 */
#include "standin/game/material.hpp"

namespace standin {
namespace {

// An empty path becomes a null value instead of a reference to a package without a name.
Json reference(const std::string& package) { return package.empty() ? Json() : Json(asset(package)); }

}  // namespace

Json parameter_info(std::string_view name) {
    return Json::object({{"Name", name}, {"Association", "GlobalParameter"}, {"Index", -1}});
}

Json parameter(std::string_view name, Json value) {
    // The GUID is derived from the name alone, so a parameter has the same one in each instance
    // that sets it.
    return Json::object(
        {{"ParameterInfo", parameter_info(name)}, {"ParameterValue", value}, {"ExpressionGUID", guid_of(name)}});
}

Package material_package(std::string path, const MaterialInstance& instance) {
    Json properties = Json::object({{"Parent", reference(instance.parent)}});
    // The list comes into being with its first element; without scalars the property is absent.
    // The same holds for the two lists below.
    for (const auto& [name, value] : instance.scalars) {
        properties.entry("ScalarParameterValues").push(parameter(name, value));
    }
    for (const auto& [name, rgb] : instance.vectors) {
        const Json colour = Json::object({{"R", rgb[0]}, {"G", rgb[1]}, {"B", rgb[2]}, {"A", 1.0}});
        properties.entry("VectorParameterValues").push(parameter(name, colour));
    }
    for (const auto& [name, texture] : instance.textures) {
        properties.entry("TextureParameterValues").push(parameter(name, reference(texture)));
    }
    return simple_asset(std::move(path), "MaterialInstanceConstant", std::move(properties));
}

}  // namespace standin
