/*
 * Turns the recognised records into a schema, checks that it looks like the expected engine
 * version, and writes it as a `.usmap`. One `ReflectionScan` passes through the steps and gathers
 * the schema, the counts and the notes for the summary. Structs go in before classes, and
 * intrinsic classes after both, because a class replaces a struct of the same name and a class
 * with a record is preferred to an intrinsic entry. The check comes after all of them and before
 * any writing.
 */
#include "marl-mappings/scan.hpp"

#include <algorithm>
#include <set>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/text.hpp"
#include "marl-mappings/enums.hpp"
#include "marl-mappings/intrinsics.hpp"
#include "marl-mappings/properties.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace marl::mappings {
namespace {

using uasset::StructSchema;
using ClassNames = std::set<std::string, std::less<>>;

constexpr uint32_t interface_class_flag = 0x4000;
constexpr uint32_t deprecated_class_flag = 0x0200'0000;

// The engine alone has several times as many.
constexpr uint64_t min_classes = 1000;
constexpr uint64_t min_structs = 1000;
constexpr uint64_t min_enums = 200;

constexpr uint64_t max_executable_bytes = 0x4000'0000;
constexpr size_t max_summary_items = 12;

/// Under which the new mappings are written until they are whole.
constexpr std::string_view usmap_temporary_suffix = ".part";

/// False, with the reason noted, when the type must be left out.
bool add_properties(PropertyContext& context, const PropertyList& list, StructSchema& type, ReflectionScan& scan) {
    // On failure `type` may be partly filled, so the callers must not add it to the schema.
    const auto converted = convert_property_list(context, list, type);
    if (!converted) scan.discarded.push_back(format("{} : {}", type.name, converted.error()));
    return converted.has_value();
}

void add_structs(PropertyContext& context, std::span<const StructRecord> records, ReflectionScan& scan) {
    for (const StructRecord& record : records) {
        StructSchema type{.name = std::string(record.name)};
        // A parent without a name leaves the struct without a parent but still in the schema; the
        // context counts the reference as unnamed.
        if (record.parent_function != 0) type.super_name = context.type_name_of_fn(record.parent_function);
        if (!add_properties(context, record.properties, type, scan)) continue;
        // The first struct of a name is kept. The test follows the conversion, so the properties
        // of a later one can still add to the unnamed references or the discarded types.
        if (scan.schema.find_struct(record.name)) {
            scan.duplicates.push_back(format("{0} (structure, gardée : {0})", record.name));
        } else {
            scan.schema.add_struct(std::move(type));
            ++scan.struct_count;
        }
    }
}

/// The name under which packages know a class.
std::string_view engine_name(const ClassRecord& record) {
    // Needs a name that is not empty, which `recognise_registration` ensures. "AActor" gives
    // "Actor". "ADEPRECATED_Door" gives "Door" with the deprecated flag and "DEPRECATED_Door"
    // without it. The result is a view into the record, which must outlive it.
    const std::string_view name = std::string_view(record.name).substr(1);
    return (record.flags & deprecated_class_flag) != 0 ? strip_prefix(name, "DEPRECATED_").value_or(name) : name;
}

/// The last dependency of a class is its package, so a lone one is no parent.
std::optional<Address> parent_function(const ClassRecord& record) {
    return record.dependencies.size() >= 2 ? std::optional(record.dependencies.front()) : std::nullopt;
}

/// The classes by their construct function.
struct ClassDirectory {
    NamesByAddress with_record;
    NamesByAddress witnessed;  ///< Only means something for a function that is not of a class with a record.
};

// A parent without a record has no name of its own here, so it is named through a known child.
// Given the pair ("Door", "Wall"), the parent function of the class "Door" is taken to construct
// "Wall", and other classes with that same parent function then get "Wall" too. Where two
// witnesses share a parent function, `try_emplace` keeps the first.
ClassDirectory index_classes(std::span<const ClassRecord> records) {
    ClassDirectory classes;
    for (const ClassRecord& record : records) classes.with_record[record.construct_function] = engine_name(record);
    for (const auto& [witness, parent] : parent_witnesses) {
        for (const ClassRecord& record : records) {
            const auto function = parent_function(record);
            if (function && engine_name(record) == witness) classes.witnessed.try_emplace(*function, parent);
        }
    }
    return classes;
}

// A parent's own record comes first, then "Interface" for an interface class, then the name a
// witness gave. A class for which all of these fail is noted as having an unknown parent and stays
// in the schema without one. A class that has no parent function is not noted.
std::optional<std::string_view> parent_name(const ClassDirectory& classes, const ClassRecord& record,
                                            ReflectionScan& scan) {
    const auto function = parent_function(record);
    if (!function) return std::nullopt;
    if (classes.with_record.contains(*function)) return classes.with_record.at(*function);

    const bool is_interface = (record.flags & interface_class_flag) != 0;
    if (!is_interface && !classes.witnessed.contains(*function)) {
        scan.unknown_parents.emplace_back(engine_name(record));
        return std::nullopt;
    }
    ++scan.intrinsic_parents_named;
    return is_interface ? "Interface" : classes.witnessed.at(*function);
}

ClassNames add_classes(PropertyContext& context, std::span<const ClassRecord> records, ReflectionScan& scan) {
    // The index covers all the records before any class is added, since a parent may come later in
    // the list than its child.
    const ClassDirectory classes = index_classes(records);
    ClassNames added;
    for (const ClassRecord& record : records) {
        const std::string name{engine_name(record)};
        // The parent is looked up before the properties are converted, so a class that is then
        // discarded still counts in the notes about parents. The conversion to an optional string
        // must be written out, as a string is not made implicitly from a view.
        StructSchema type{.name = name, .super_name = std::optional<std::string>(parent_name(classes, record, scan))};
        if (!add_properties(context, record.properties, type, scan)) continue;
        ++scan.class_count;
        // `added` tells two classes of one name apart from a class and a struct of one name. In
        // the first case the earlier class stays; in the second the class takes the struct's
        // place.
        if (!added.insert(name).second) {
            scan.duplicates.push_back(format("{} (classe en double, la première gardée)", name));
        } else if (scan.schema.add_struct(std::move(type))) {
            scan.duplicates.push_back(format("{} (classe, remplace la structure)", name));
        }
    }
    return added;
}

void add_intrinsic_classes(const PeImage& image, const ClassNames& with_record, ReflectionScan& scan) {
    for (const auto& [name, parent] : find_intrinsic_classes(image)) {
        // A class read from its record has its properties, while an intrinsic entry brings only a
        // name and a parent and would overwrite them.
        if (with_record.contains(name)) continue;
        ++scan.intrinsic_added;
        if (scan.schema.add_struct({.name = std::string(name), .super_name = std::string(parent)})) {
            scan.duplicates.push_back(format("{} (classe intrinsèque, remplace la structure)", name));
        }
    }
}

bool is_vector_of_doubles(const StructSchema* type) {
    const auto is_axis = [](const uasset::PropSchema& prop, std::string_view axis) {
        return prop.name == axis && prop.prop_type.kind == uasset::PropKind::Double;
    };
    // `equal` compares length and order as well, so a fourth property or the order X, Z, Y fails.
    // A null type gives false.
    return type && std::ranges::equal(type->props, std::array{"X", "Y", "Z"}, is_axis);
}

/// What every game of this engine version has.
Result<> check_anchors(const ReflectionScan& scan) {
    // The failures are collected rather than returned one by one, so that a single error lists
    // them all.
    std::vector<std::string> missing;
    if (!is_vector_of_doubles(scan.schema.find_struct("Vector"))) {
        missing.emplace_back("structure Vector (X, Y, Z en double)");
    }
    const StructSchema* actor = scan.schema.find_struct("Actor");
    // An empty `super_name` differs from "Object", so an Actor whose parent was not found fails
    // too.
    if (!actor || actor->super_name != "Object") missing.emplace_back("classe Actor (parent Object)");
    if (scan.class_count < min_classes || scan.struct_count < min_structs || scan.enum_count < min_enums) {
        missing.push_back(format("tables de réflexion ({} classes, {} structures, {} énumérations)", scan.class_count,
                                 scan.struct_count, scan.enum_count));
    }
    if (missing.empty()) return {};
    return unsupported("exe d'une forme inattendue (autre version d'Unreal que 5.6 ?) : introuvable : {}",
                       join(missing, ", "));
}

std::string count_and_first(std::span<const std::string> items) {
    // The number is that of the whole list even when fewer are shown: 40 items give "40" and the
    // first 12. The minimum is needed because `first` may not ask for more than the span holds.
    return format("{} {}", items.size(), join(items.first(std::min(items.size(), max_summary_items)), ", "));
}

}  // namespace

Result<ReflectionScan> scan_game_exe(ByteView executable) {
    MARL_TRY(const PeImage image, parse_pe_image(executable));
    const RecordTables tables = find_reflection_records(image);
    PropertyContext context{image, tables};

    ReflectionScan scan{.schema = {.version = uasset::usmap_written_version}, .time_stamp = image.time_stamp};
    add_structs(context, tables.structs, scan);
    const ClassNames classes = add_classes(context, tables.classes, scan);
    add_intrinsic_classes(image, classes, scan);
    assemble_enums(tables.enums, scan.schema, scan.duplicates);
    // Taken from the finished schema, so enums of the same name count once, unlike classes.
    scan.enum_count = scan.schema.enums.size();
    // Must follow the structs and classes, whose conversion raises this count.
    scan.unnamed_refs = context.unnamed_refs();

    MARL_TRY(check_anchors(scan));
    return scan;
}

Result<ReflectionScan> scan_executable_file(const Path& executable) {
    MARL_TRY(const FileInfo info, file_info(executable));
    if (info.size > max_executable_bytes) return invalid("exe", "{} octets", info.size);
    // The limit is passed again because the file may grow after its size was read. The bytes are
    // freed on return, so the scan must hold copies of its texts, not views into the file.
    MARL_TRY(const Bytes bytes, read_file(executable, max_executable_bytes));
    return scan_game_exe(bytes);
}

std::vector<std::string> usmap_written_names(std::string_view name) {
    // Must use the same suffix as `write_usmap`, or the list would not match the files it touches.
    return file_alone_names(name, usmap_temporary_suffix);
}

Result<> write_usmap(const Folder& folder, std::string_view name, const uasset::Schema& schema) {
    MARL_TRY(const bool written, replace_file_alone(folder, name, uasset::write_usmap(schema), usmap_temporary_suffix));
    // An error of the replacement has already returned above. False means that another program is
    // writing there, which is reported as an error of its own.
    if (written) return {};
    return invalid("sortie", "un autre programme écrit déjà dans {} : attends qu'il finisse", path_text(folder.path()));
}

Result<ReflectionScan> write_usmap_file(const Path& executable, const Path& usmap) {
    // The scan comes first, so a refused executable creates no folder and leaves an earlier
    // `.usmap` untouched.
    MARL_TRY(auto scan, scan_executable_file(executable));

    // A bare "Game.usmap" has an empty parent path, so the current folder is named explicitly.
    const Path parent = usmap.has_parent_path() ? usmap.parent_path() : to_path(".");
    MARL_TRY(create_folders(parent));
    MARL_TRY(const Folder folder, naming(parent, Folder::open(parent)));
    MARL_TRY(write_usmap(folder, path_text(usmap.filename()), scan.schema));
    return scan;
}

std::string to_string(const ReflectionScan& scan) {
    // The time stamp is padded to eight hexadecimal digits: 0x5F prints as 0000005f.
    return format(
        "{} classes, {} structures, {} énumérations lues dans l'exe ({:08x})\n"
        "{} classes intrinsèques ajoutées, {} parents intrinsèques nommés\n"
        "parents inconnus : {}\n"
        "écartées : {}\n"
        "doublons : {}\n"
        "références sans nom : {}",
        scan.class_count, scan.struct_count, scan.enum_count, scan.time_stamp, scan.intrinsic_added,
        scan.intrinsic_parents_named, count_and_first(scan.unknown_parents), count_and_first(scan.discarded),
        count_and_first(scan.duplicates), scan.unnamed_refs);
}

}  // namespace marl::mappings
