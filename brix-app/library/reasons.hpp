#pragma once

#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "brix-app/library/library_error.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// Our own fixed words in a refusal or a damage, each made from one table by the code that the page words them by, so
// that the code comes with the words wherever they are made.

namespace brix::app {

using marl::IoError;
using marl::Path;

enum class OwnReason {
    moved = 1,              ///< a folder moved while in use
    unfinished,             ///< a build that a kill cut short
    linked_file,            ///< a link where a plain file of ours stands
    not_a_file,             ///< something else where a plain file of ours stands
    linked_folder,          ///< a link where a folder of ours stands
    not_a_folder,           ///< something else where a folder of ours stands
    in_the_game,            ///< a folder of ours in the game's
    linked_document,        ///< a document of ours is a link, said after its name: the install marker, or another
    not_plain_document,     ///< something else than a plain file at a document's name, said after it
    document_too_large,     ///< a document over its size cap, said after its name
    not_an_object,          ///< a document that is no JSON object
    no_file_list,           ///< a marker without its list
    entry_not_a_container,  ///< an entry of the marker's list that is no container name
    entry_not_ours,         ///< an entry of the marker's list that is no container of ours
    empty,                  ///< a document with nothing in it
    invalid_json,           ///< a document that does not parse, by where
    too_large,              ///< a document over its size cap
    field_not_text,         ///< a field of a document that holds something else than a text
    field_not_number,       ///< the same, of a number
    field_not_object,       ///< of an object
    field_not_list,         ///< of a list
    field_not_boolean,      ///< of true or false
    out_of_bounds,          ///< a document whose values are beyond what the game's menus take
    unusable_route,         ///< a route.json that a reader of the route cannot use, in that reader's words
};

/// The words of a reason: `pattern` takes the reason's values in order; `like` is what an I/O error that carries it
/// compares equal to.
struct ReasonWords {
    OwnReason reason;
    std::string_view code;
    std::string_view pattern;
    std::errc like = std::errc::invalid_argument;
};

inline constexpr std::array reason_words = {
    ReasonWords{OwnReason::moved, "deplace", "{} : déplacé pendant le travail", std::errc::no_such_file_or_directory},
    ReasonWords{OwnReason::unfinished, "inachevee", "{} : construction inachevée"},
    ReasonWords{OwnReason::linked_file, "lien-fichier", "{} : un lien, pas un fichier ordinaire"},
    ReasonWords{OwnReason::not_a_file, "pas-fichier", "{} : pas un fichier ordinaire"},
    ReasonWords{OwnReason::linked_folder, "lien-dossier", "{} : un lien, pas un dossier",
                std::errc::too_many_symbolic_link_levels},
    ReasonWords{OwnReason::not_a_folder, "pas-dossier", "{} : pas un dossier", std::errc::not_a_directory},
    ReasonWords{OwnReason::in_the_game, "dans-le-jeu", "{} est dans le dossier du jeu", std::errc::permission_denied},
    ReasonWords{OwnReason::linked_document, "lien", "un lien, pas un fichier ordinaire"},
    ReasonWords{OwnReason::not_plain_document, "pas-ordinaire", "pas un fichier ordinaire"},
    ReasonWords{OwnReason::document_too_large, "trop-d-octets", "{} octets, {} au plus", std::errc::file_too_large},
    ReasonWords{OwnReason::not_an_object, "pas-un-objet", "pas un objet JSON"},
    ReasonWords{OwnReason::no_file_list, "sans-fichiers", "pas de liste « fichiers »"},
    ReasonWords{OwnReason::entry_not_a_container, "entree-pas-conteneur",
                "l'entrée {} de « fichiers » n'est pas un conteneur de ~mods"},
    ReasonWords{OwnReason::entry_not_ours, "entree-pas-a-nous",
                "l'entrée {} de « fichiers », {}, n'est pas un conteneur que l'app pose dans ~mods"},
    ReasonWords{OwnReason::empty, "vide", "vide"},
    ReasonWords{OwnReason::invalid_json, "json-invalide", "JSON invalide ligne {}, colonne {}"},
    ReasonWords{OwnReason::too_large, "trop-gros", "{} : {} octets, {} au plus", std::errc::file_too_large},
    ReasonWords{OwnReason::field_not_text, "champ-pas-texte", "« {} » n'est pas un texte"},
    ReasonWords{OwnReason::field_not_number, "champ-pas-nombre", "« {} » n'est pas un nombre"},
    ReasonWords{OwnReason::field_not_object, "champ-pas-objet", "« {} » n'est pas un objet"},
    ReasonWords{OwnReason::field_not_list, "champ-pas-liste", "« {} » n'est pas une liste"},
    ReasonWords{OwnReason::field_not_boolean, "champ-pas-booleen", "« {} » n'est ni vrai ni faux"},
    ReasonWords{OwnReason::out_of_bounds, "hors-bornes", "valeurs hors bornes"},
    ReasonWords{OwnReason::unusable_route, "route-inutilisable", "{}"},
};

[[nodiscard]] const ReasonWords& words_of(OwnReason reason);

/// Our words for a reason with its values, and the reason that the page words them by.
struct Said {
    std::string text;
    Reason reason;
};
[[nodiscard]] Said say(OwnReason reason, std::vector<std::string> args = {});

/// A reason of a path, "{path} : {words}" or so, as an I/O error that carries it for `reason_of`: it compares equal to
/// the system's condition that its words are like.
[[nodiscard]] IoError reason_error(OwnReason reason, const Path& path);

[[nodiscard]] const std::error_category& reason_category();
[[nodiscard]] inline std::error_code make_error_code(OwnReason reason) {
    return {static_cast<int>(reason), reason_category()};
}

}  // namespace brix::app

template <>
struct std::is_error_code_enum<brix::app::OwnReason> : std::true_type {};
