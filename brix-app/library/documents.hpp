#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brix-app/library/library.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/route/folder_reader.hpp"

// The one reader of the documents in a stage's folder that a decision or a write takes values from: the object that
// stands, none where nothing does, or the refusal that names the file and says what is wrong with it. A damaged one is
// never taken for defaults, which would put them in the game's menus or write them back over the user's.

namespace brix::app {

enum class FieldType { text, number, object, list, boolean };

/// A key that some decision or write takes a value from, and the type that it must have where it stands: a value of
/// another type makes the document damaged. A null is none, as a key left out is.
struct UsedField {
    std::string_view key;
    FieldType type;
};

/// Where a field of `type` holds another: "« {key} » n'est pas un texte" and so on, with the key as the one argument.
[[nodiscard]] DocumentDamage wrong_type(std::string_view key, FieldType type);
/// The first of `fields` that `object` holds with another type than its own. Where `object` lies within a field of a
/// document, `parent` names that field, and a field of it is named by both: "depart › lat".
[[nodiscard]] std::optional<DocumentDamage> wrongly_typed(const Json& object, std::span<const UsedField> fields,
                                                          std::string_view parent = {});

struct StageDocument {
    std::string_view name;                   ///< the file's name, as a refusal on the stage names it
    Path (*file)(const StageFolder& stage);  ///< where it stands
    uint64_t max_bytes;                      ///< its cap
    std::span<const UsedField> fields;       ///< what is taken from it
    /// What is wrong with a document of well-typed fields whose values, or the types of what lies within them, another
    /// program that is handed it refuses, or none. Null where nothing but the types is checked.
    std::optional<DocumentDamage> (*out_of_bounds)(const Json& document) = nullptr;
};

inline constexpr std::array meta_fields = {
    UsedField{"nom", FieldType::text},
    UsedField{"epreuve", FieldType::text},
    UsedField{"lieu", FieldType::text},
    UsedField{"plan", FieldType::object},
};
inline constexpr std::array route_fields = {
    UsedField{"name", FieldType::text},
    UsedField{"length", FieldType::number},
};

/// What the registry takes of menu.json into the game's menus, where one of another type fails its run after the list
/// of stages is written: refused first, as damage, naming the file.
inline constexpr std::array menu_fields = {
    UsedField{"km", FieldType::number},      UsedField{"secteurs", FieldType::list},
    UsedField{"depart", FieldType::object},  UsedField{"altitude", FieldType::list},
    UsedField{"largeur", FieldType::number}, UsedField{"asphalte", FieldType::number},
    UsedField{"images", FieldType::boolean},
};

/// What lies within menu.json's fields, which the registry takes as numbers: the members of `depart`, and the items
/// of the lists.
inline constexpr std::array menu_start_fields = {
    UsedField{"lat", FieldType::number},
    UsedField{"lon", FieldType::number},
    UsedField{"z", FieldType::number},
};
inline constexpr std::array<std::string_view, 2> menu_number_lists = {"altitude", "secteurs"};

/// The most of menu.json that is read: the menu's data is a few hundred bytes.
inline constexpr uint64_t max_menu_bytes = 65536;

inline constexpr StageDocument meta_document{
    "speciale.json", [](const StageFolder& stage) { return stage.meta_file(); }, max_meta_bytes, meta_fields};
inline constexpr StageDocument route_document{"route.json", [](const StageFolder& stage) { return stage.route_file(); },
                                              geo::max_route_json_bytes, route_fields};
/// Of a menu that the registry refuses in the list of stages: a value within a field that is of another type, as a
/// field of that type is ("« depart › lat » n'est pas un nombre", a list's items counted from 0 as JSON counts them);
/// else by the registry's own rule, "valeurs hors bornes".
[[nodiscard]] std::optional<DocumentDamage> menu_out_of_bounds(const Json& menu);

/// A side file of the build, which the registry copies into the game's menus whole.
inline constexpr StageDocument menu_document{"menu.json",
                                             [](const StageFolder& stage) { return stage.build_dir() / "menu.json"; },
                                             max_menu_bytes, menu_fields, menu_out_of_bounds};

/// The plan that the stage's route is drawn from, whose bytes, not its values, decide: the route records their
/// fingerprint.
inline constexpr StageDocument plan_document{
    "plan.json", [](const StageFolder& stage) { return stage.plan_file(); }, geo::max_plan_file_bytes, {}};

/// Every document of a stage that this reader reads, which the install reads all of.
inline constexpr std::array<const StageDocument*, 3> stage_documents_read = {&meta_document, &route_document,
                                                                             &menu_document};

/// The document in the stage's folder: none where nothing stands at its name. Refused as damaged
/// (`damaged_document_error`, named by its `name`) where what stands cannot be opened as a plain file within its cap,
/// is empty, does not parse, is no object or holds a used field of another type; a failure of the library, naming it,
/// where the system fails to read it.
[[nodiscard]] LibraryResult<std::optional<Json>> read_stage_document(const StageFolder& stage,
                                                                     const StageDocument& document);
/// The document that `text`, read from the stage's file by a caller that reads it once for other readers too, holds:
/// refused as `read_stage_document` refuses such a text.
[[nodiscard]] LibraryResult<Json> stage_document_in(const StageDocument& document, std::string_view text);
/// The document's bytes as they stand, for a decision that takes them whole: none where nothing stands at its name,
/// refused as `read_stage_document` refuses one that cannot be opened, or that the system fails to read.
[[nodiscard]] LibraryResult<std::optional<std::string>> read_stage_document_bytes(const StageFolder& stage,
                                                                                  const StageDocument& document);
/// The same, for a request on the whole library, whose refusal names the file by its whole path: its name alone would
/// not tell the stage.
[[nodiscard]] LibraryResult<std::optional<Json>> read_library_document(const StageFolder& stage,
                                                                       const StageDocument& document);

/// The name of a stage: the "nom" of its speciale.json, else the "name" of its route, else its id. Of documents that
/// `read_stage_document` gave.
[[nodiscard]] std::string stage_name(const StageFolder& stage, const Json& meta, const std::optional<Json>& route);

}  // namespace brix::app
