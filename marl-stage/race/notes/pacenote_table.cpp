/*
 * Builds a stage's pacenote table from the host's own asset, so that everything but the rows is
 * inherited. The document is emptied, filled, serialised, renamed for the stage and handed to the
 * writer. The writer is touched only in the last step.
 */
#include "marl-stage/race/notes/pacenote_table.hpp"

#include "marl-stage/packages/content.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-uasset/asset/table_document.hpp"

namespace marl::stage {
namespace {

// The keys must match the property names of the table's row struct.
Json row_of(const Pacenote& note) {
    return Json::object({{"SplineDistanceM", note.position},
                         {"LengthM", note.length},
                         {"TokenList", Json::object({{"Tokens", Json::array_of(note.tokens)}})},
                         {"LinkToNext", note.link}});
}

}  // namespace

Result<> write_pacenote_table(const uasset::GameIndex& game, const uasset::Schema& schema, const CloneSpec& spec,
                              std::string_view path, std::span<const Pacenote> notes,
                              iostore::ContainerWriter& writer) {
    MARL_TRY(auto document, uasset::open_data_table(game, schema, HOST_LEVEL.pacenote_table));
    document.table.rows.clear();
    for (size_t i = 0; i < notes.size(); ++i) {
        // Padding to four digits, R0000 then R0001, keeps row names unique and in road order.
        MARL_TRY(uasset::add_table_rows(document, schema, format("R{:04}", i), row_of(notes[i])));
    }
    MARL_TRY(const auto saved, uasset::save_data_table(document));
    MARL_TRY(const Bytes renamed, copy_package_renamed(saved.bytes, RenameTable::for_stage(spec)));
    return add_content_package(writer, path, ".uasset", renamed);
}

}  // namespace marl::stage
