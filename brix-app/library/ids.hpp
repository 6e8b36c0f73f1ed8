#pragma once

#include <string>
#include <string_view>

// The names of one stage: in the library, inside the game, and as a container.

namespace brix::app {

/// 1 to 48 bytes of lower-case letters, digits and "-", not starting with "-". Such an id is safe in a path.
[[nodiscard]] bool is_speciale_id(std::string_view text);

/// "Col de Turini" gives "col-de-turini": always a stage id, of at most 40 bytes.
[[nodiscard]] std::string slugify(std::string_view name);

/// "col-de-turini" gives "BrixColDeTurini", of at most 48 bytes.
[[nodiscard]] std::string game_speciale_id(std::string_view id);

/// "col-de-turini" gives "brix_s_brixcoldeturini_P": the `stage::stage_container_name` of its game id.
[[nodiscard]] std::string speciale_container_name(std::string_view id);

/// "Col de Turini" gives "BrixLieuColDeTurini", under which the game's menu groups stages.
[[nodiscard]] std::string place_key(std::string_view place);

}  // namespace brix::app
