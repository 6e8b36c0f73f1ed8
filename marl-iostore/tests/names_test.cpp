/*
 * Checks the bytes of a name batch, the hashes of names, and how a name map turns text into an
 * index and a number. The batch tests go through batch_of and read_batch, which hide the output
 * buffer and the cursor. Expected bytes and hashes are written out, since a round trip alone would
 * miss an error that reader and writer share.
 */
#include "marl-iostore/names.hpp"

#include <gmock/gmock.h>

#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl::iostore {
namespace {

using test::error_of;
using test::must;
using Names = std::vector<std::string>;

Bytes batch_of(const Names& names) {
    Bytes bytes;
    write_name_batch(bytes, names);
    return bytes;
}

Result<Names> read_batch(ByteView bytes) {
    Cursor cursor{bytes};
    return read_name_batch(cursor);
}

TEST(NameBatch, HoldsNarrowAndWideNames) {
    EXPECT_EQ(to_hex(batch_of({})), "00000000");
    Bytes bytes = batch_of({"None", "é"});
    EXPECT_EQ(to_hex(ByteView(bytes).first(16)),
              "02000000"
              "06000000"
              "000064c100000000");
    EXPECT_EQ(to_hex(ByteView(bytes).subspan(32)),
              "0004"
              "8001"
              "4e6f6e65"
              "e900");
    // The stored hash of None is now stale and the read still succeeds, so reading does not
    // compare hashes. The single byte C9 comes back as É: narrow text is Latin-1.
    bytes[36] = 0xC9;
    EXPECT_EQ(must(read_batch(bytes)), (Names{"Éone", "é"}));
    bytes[4] = 7;
    EXPECT_EQ(error_of(read_batch(bytes)), "name batch invalide : 6 octets de texte lus, 7 annoncés");
    bytes[0] = 200;
    EXPECT_EQ(error_of(read_batch(bytes)), "name batch invalide : 200 noms pour 38 octets");
}

TEST(NameHash, IgnoresAsciiCaseWherePackageIdsIgnoreAnyCase) {
    const auto hash = [](const std::string& name) { return load<uint64_t>(&batch_of({name})[16]); };
    EXPECT_EQ(hash("Tree"), hash("TREE"));
    EXPECT_NE(hash("é"), hash("É"));
    EXPECT_EQ(package_id_from_name("/Game/Levels/WalesS4HafrenSouth"), 0x41f92127978c26dcU);
    EXPECT_EQ(package_id_from_name("/Game/ÉTÉ/ŒЖŁİ/ΣΟΣ"), package_id_from_name("/game/été/œжłi̇/σος"));
}

TEST(NameMap, SplitsNumberSuffixesAsTheEngineDoes) {
    NameMap map = NameMap::from_names({"Tree", "Whole_7", "Tree"});
    // The cases run in order on one growing map. A number is stored plus one, so Tree_0 gives 1
    // and 0 means no suffix. Whole_7 is already a name and stays whole, while Light_2 adds Light
    // at index 3, after the duplicate Tree.
    const std::pair<std::string, MappedName> cases[] = {
        {"Tree", {0, 0}},    {"Tree_0", {0, 1}}, {"Whole_7", {1, 0}}, {"Light_2", {3, 3}},         {"Light", {3, 0}},
        {"Tree_01", {4, 0}}, {"_5", {5, 0}},     {"Tree_", {6, 0}},   {"Tree_1234567890", {7, 0}}, {"Tree_-1", {8, 0}},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(map.intern(text), name) << text;
        EXPECT_EQ(name_text(map.names(), name), text);
    }
    EXPECT_EQ(name_text(map.names(), 99, 0), "<nom ?>");
}

}  // namespace
}  // namespace marl::iostore
