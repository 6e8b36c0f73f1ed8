/*
 * Tests the editing of a DataTable from opening to saving, on the table of the garage game. Edits
 * change the rows held in the document, and saving turns these into a package that the tests read
 * back or compare with the installed one. The remaining tests check that a refused edit leaves the
 * rows as they were, and that missing or malformed data is named in the error.
 */
#include <gmock/gmock.h>

#include "marl-uasset/asset/table_document.hpp"
#include "marl-uasset/tests/asset/garage.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::json;
using test::must;

// Garage is a base class rather than a member so that the game and schema exist before document,
// whose initializer opens the table with them.
class CarTable : public testing::Test, protected Garage {
protected:
    /// The rows of the saved package, by name.
    Json saved_rows() {
        const Bytes bytes = must(save_data_table(document)).bytes;
        const ZenPackage package = must(parse_zen_package(bytes));
        const PackageTable saved = must(read_package_data_table(game, schema, package, bytes)).value();
        // The rows are decoded with the names and paths of the saved package, not those of the
        // document, because the stored indexes refer to the tables saved with them.
        const PropContext context{schema, package.names, saved.import_paths, saved.export_paths};
        Json rows = Json::object();
        for (const DataTableRow& row : saved.table.rows) rows.set(row.name, must(decode_row(context, "CarRow", row)));
        return rows;
    }

    DataTableDoc document = must(open_data_table(game, schema, cars));
};

TEST_F(CarTable, OpensThePatchedTableAndSavesItUnchanged) {
    ASSERT_EQ(document.game_rows.size(), 2);
    EXPECT_EQ(document.game_rows[0].fields, json(R"({"DisplayName": "Coupé", "Power": 210, "Drivetrain": "Rear",
        "Gears[0]": 3.1, "Gears[1]": 1.9, "Gears[2]": 1.2, "Body": "/Game/Garage/SM_Car.SM_Car"})"));
    EXPECT_EQ(document.game_rows[1].name, "Wreck_1");
    // A zero cell and an absent cell differ: Power of Wreck_1 is stored as a zero and reads 0,
    // while Body has no cell and reads as no value.
    EXPECT_TRUE(document.table.rows[1].cells[0].zero);
    EXPECT_EQ(must(get_row_field(document, schema, "Wreck_1", "Power")), Json(0));
    EXPECT_FALSE(must(get_row_field(document, schema, "Wreck_1", "Body")).has_value());

    const SavedTable saved = must(save_data_table(document));
    // Saving without an edit must give back the installed bytes exactly.
    EXPECT_EQ(saved.bytes, must(game.read_package(cars)));
    EXPECT_EQ(saved.package_id, iostore::package_id_from_name(cars));
    EXPECT_EQ(saved.package_path, "../../../marl/Content/Data/Garage/DT_Cars.uasset");
    EXPECT_THAT(saved.imported_package_ids, testing::ElementsAre(iostore::package_id_from_name(car_mesh)));
}

TEST_F(CarTable, SavesAddedReplacedAndChangedRows) {
    must(add_table_rows(document, schema, "Van", json(R"({"Sponsors": ["Oil"], "Power": 0})")));
    // Coupe already exists, so its row is replaced whole: Power, the gears and the body do not
    // survive beside the new DisplayName.
    must(add_table_rows(document, schema, "Coupe", Json::object({{"DisplayName", invariant_text_value("Neuf")}})));
    must(add_table_rows(document, schema, "Empty", Json::object()));
    must(set_row_field(document, schema, "Wreck_1", "Drivetrain", "Four"));
    must(set_row_field(document, schema, "Wreck_1", "Power", 12));

    // Comparing text makes order count. Coupe keeps its place and new rows follow the old ones;
    // Van's Power comes before Sponsors although it was given after.
    EXPECT_EQ(saved_rows().text(), json(R"({"Coupe": {"DisplayName": {"invariant": "Neuf", "flags": 2}},
        "Wreck_1": {"Power": 12, "Drivetrain": "Four", "Sponsors": ["Tyres_2"]},
        "Van": {"Power": 0, "Sponsors": ["Oil"]}, "Empty": {}})")
                                       .text());
    // Row 2 is Van, and its first cell is Power, held as four zero bytes.
    EXPECT_EQ(document.table.rows[2].cells[0].bytes, Bytes(4)) << "a written zero is stored in full";
    // Edits go to table.rows; game_rows keeps the values from the opening, so Coupe still shows
    // 210 here.
    EXPECT_EQ(document.game_rows[0].fields["Power"], 210);

    // A table without rows must still save to a package that reads back.
    document.table.rows.clear();
    EXPECT_EQ(saved_rows(), Json::object());
}

TEST_F(CarTable, ARefusedEditChangesNoRow) {
    const auto rows = document.table.rows;
    // The first case begins with a valid Power, so it also shows that a row is taken whole or not
    // at all. The second shows that the indexed form seen in game_rows is not accepted as a field
    // name.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"Power": 1, "Gears": 2.0})", "non pris en charge : Gears est un tableau fixe"},
        {R"({"Gears[0]": 2.0})", "DataTable invalide : CarRow n'a pas de champ Gears[0]"},
        {R"({"Body": "/Game/X.X"})", "non pris en charge : objet /Game/X.X absent des imports et exports du paquet"},
    };
    for (const auto& [fields, error] : refused) {
        EXPECT_EQ(error_of(add_table_rows(document, schema, "Coupe", json(fields))), error);
    }
    EXPECT_FALSE(set_row_field(document, schema, "Coupe", "Power", "much"));
    EXPECT_EQ(error_of(set_row_field(document, schema, "Bus", "Power", 1)), "registre invalide : pas de ligne Bus");
    EXPECT_EQ(document.table.rows, rows);
}

TEST_F(CarTable, TellsWhatIsMissing) {
    EXPECT_EQ(error_of(read_table_row(document, schema, "Bus")),
              "registre invalide : /Game/Data/Garage/DT_Cars : pas de ligne Bus");
    EXPECT_EQ(error_of(get_row_field(document, schema, "Coupe", "Wings")),
              "registre invalide : CarRow n'a pas de champ Wings");
    EXPECT_EQ(error_of(open_data_table(game, schema, car_mesh)),
              "registre invalide : /Game/Garage/SM_Car n'a pas de DataTable");
    EXPECT_THAT(error_of(open_data_table(game, schema, "/Game/None")), testing::StartsWith("paquet invalide"));
    // Comes last because the fixture's schema cannot open the table after it.
    schema.structs.erase("CarRow");
    EXPECT_EQ(error_of(open_data_table(game, schema, cars)), "non pris en charge : structure CarRow absente du .usmap");
}

TEST_F(CarTable, RefusesMalformedRows) {
    const PropContext context{schema, document.package.names, document.import_paths, document.export_paths};
    // Puts the valid head of the table before the given bytes, so that an error can only come from
    // the row data. rows is taken by value and can be changed freely.
    const auto error_after_head = [&](Bytes rows) {
        rows.insert(rows.begin(), document.table.head.begin(), document.table.head.end());
        return error_of(read_data_table(context, "DataTable", rows));
    };
    // The first four bytes are the row count, little-endian. With a count of 0, the 9 is one byte
    // too many.
    EXPECT_EQ(error_after_head({0, 0, 0, 0, 9}), "DataTable invalide : 1 octets après la dernière ligne");
    // One row whose key has name index 99, beyond the name table.
    EXPECT_EQ(error_after_head({1, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
              "DataTable invalide : clé de ligne hors de la table des noms (99)");
    EXPECT_EQ(error_after_head({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 3}),
              "DataTable invalide : emplacement 8 hors de CarRow");
    EXPECT_EQ(error_of(read_data_table(context, "DataTable", Bytes{0, 1})), "DataTable invalide : RowStruct absent");
}

}  // namespace
}  // namespace marl::uasset
