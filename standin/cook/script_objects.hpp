#pragma once

// The table through which packages refer to the engine's native classes, structs and objects.

#include <set>

#include "standin/cook/package.hpp"

namespace standin {

/// What a package imports the native object at `object_path` by.
[[nodiscard]] uasset::ObjectIndex script_index(std::string_view object_path);

/// The chunk of "global.utoc": the native types, the default objects of the classes, `object_paths`, and their outers.
[[nodiscard]] Bytes cook_script_objects(const Types& types, std::set<std::string> object_paths = {});

}  // namespace standin
