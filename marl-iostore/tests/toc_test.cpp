/*
 * Checks the table of contents at byte level, in memory and from a file, and the directory index
 * inside it. Most table tests start from the 234 bytes that one_chunk gives through write_toc,
 * then patch or cut them at fixed offsets and expect either the parsed fields or an exact refusal.
 * The file tests hold read_toc_file to the same refusals as parse_toc. The directory tests build
 * trees by insertion, or by hand where the links have to be broken.
 */
#include <gmock/gmock.h>

#include "marl-base/file.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/tests/fixtures.hpp"

namespace marl::iostore {
namespace {

using testing::ElementsAre;

// Offsets into a written table. The version follows the 16-byte magic, and names_end adds to the
// 144-byte header one chunk id with its offset and length (22), one block (12) and one method name
// (32). The 24-byte meta comes after it.
constexpr size_t version_at = 16;
constexpr size_t flags_at = 80;
constexpr size_t names_end = 144 + 22 + 12 + 32;

Toc one_chunk() {
    Toc toc;
    toc.chunk_ids = {{.id = 1, .index = 2, .type = ChunkType::ScriptObjects}};
    toc.offsets_lengths = {{0x10000, 0x1234}};
    toc.blocks = {{0x100, 0x1234, 0x10000, 1}};
    toc.method_names = {"oodle"};
    toc.meta_hashes = {{7}};
    toc.meta_flags = {1};
    return toc;
}

// The expected bytes show the mix: in the first row the id 1 is little-endian but the index 2 is
// big-endian (0002). Offset and length in the second row are big-endian, and the block in the
// third is little-endian throughout, with 0x1234 stored as 341200.
TEST(Toc, StoresEachFieldInItsOwnByteOrder) {
    const Bytes bytes = write_toc(one_chunk());
    EXPECT_EQ(to_hex(ByteView(bytes).subspan(144, 34)),
              "010000000000000000020005"
              "00000100000000001234"
              "000100000034120000000101");
    EXPECT_EQ(write_toc(must(parse_toc(bytes))), bytes);
}

TEST(Toc, SkipsWhatEachVersionAndFlagAdds) {
    // The second number counts the 4-byte words between the offsets and the blocks: none for
    // version 3, the 2 seeds for version 4, and 2 seeds plus 3 overflow entries for version 7. The
    // header announces both counts each time, so the version alone must decide what is skipped.
    for (const auto& [version, hash_words] : {std::pair<uint8_t, size_t>{3, 0}, {4, 2}, {7, 5}}) {
        Bytes bytes = write_toc(one_chunk());
        bytes[version_at] = version;
        bytes[flags_at] = ContainerFlags::is_signed;
        bytes[84] = 2;
        bytes[96] = 3;
        bytes.resize(names_end);
        bytes.insert(bytes.begin() + 144 + 22, 4 * hash_words, 0xEE);
        // A negative signature size counts as zero, so version 3 gets no signature bytes; 6 stands
        // for two signatures of 6 bytes, hence the 12 below. Then come 20 bytes for the one
        // block's hash and an old meta of 33 bytes, whose last byte is the flags.
        put_u32(bytes, version == 3 ? -5 : 6);
        bytes.resize(bytes.size() + (version == 3 ? 0 : 12) + 20 + 33, 9);

        const Toc toc = must(parse_toc(bytes));
        EXPECT_EQ(toc.blocks, one_chunk().blocks);
        EXPECT_THAT(toc.meta_hashes, ElementsAre(no_hash));
        EXPECT_THAT(toc.meta_flags, ElementsAre(9));
    }
}

TEST(Toc, LeavesAnEncryptedIndexUnread) {
    Toc toc = one_chunk();
    toc.flags |= ContainerFlags::encrypted;
    must(toc.directory.emplace().insert("A", 0));
    // The parse must still succeed, which it does only if the unread index is stepped over and the
    // metas are found behind it.
    EXPECT_FALSE(must(parse_toc(write_toc(toc))).directory);
}

TEST(Toc, RefusesBadHeadersWithoutTrustingTheirCounts) {
    // Each value overwrites eight bytes, that is two neighbouring 32-bit fields with the low half
    // first. So 9 | 128 << 32 sets version 9 and header size 128, and the message shows that the
    // size is judged first. In the fifth case 68 bytes follow the offsets: five whole blocks fit,
    // and the sixth starts at 226 with 8 bytes left.
    const std::tuple<size_t, uint64_t, std::string> cases[] = {
        {0, 0, "toc magic invalide : ce n'est pas un .utoc"},
        {16, 9 | 128ULL << 32, "non pris en charge : en-tête de 128 octets"},
        {16, 9 | 144ULL << 32, "non pris en charge : version de TOC 9 (connue jusqu'à 8)"},
        {24, 0xFFFFFFFF, "entry_count invalide : 4294967295 morceaux pour 90 octets"},
        {24, 0xFFFFFFFF00000001, "fichier tronqué (compressed block à l'octet 226 : 12 attendus, 8 restants)"},
        {32, 16, "non pris en charge : bloc de compression de 16 octets"},
        {36, 0xFFFFFFFF, "compression method count invalide : compteur 4294967295 plus grand que les données"},
        {36, 0, "toc invalide : 32 octets en trop après les métadonnées"},
    };
    const Bytes sound = write_toc(one_chunk());
    for (const auto& [at, value, message] : cases) {
        Bytes bytes = sound;
        store<uint64_t>(&bytes[at], value);
        EXPECT_EQ(error_of(parse_toc(bytes)), message);
    }
    for (size_t size = 0; size < sound.size(); ++size) EXPECT_FALSE(parse_toc(ByteView(sound).first(size)));
}

/// Sparse files, which take no room on the disk and far more than the memory: read whole, each would fail or exhaust
/// it.
TEST(Toc, FileThatNoTableCanBeIsRefusedFromItsHeader) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows runtime makes no sparse file of these sizes";
#endif
    constexpr uint64_t tebibyte = uint64_t{1} << 40;
    constexpr uint64_t gibibytes_64 = uint64_t{64} << 30;
    const Bytes sound = write_toc(one_chunk());
    Bytes all_chunks = sound;
    store<uint32_t>(&all_chunks[24], 0xFFFFFFFF);
    // Start of the file, its full size, and the refusal. With the largest entry count, 22 bytes
    // per chunk already pass 64 GiB. In a tebibyte the whole table fits, at 46 bytes per chunk
    // with its meta, so only the excess is left to refuse.
    const std::tuple<Bytes, uint64_t, std::string> cases[] = {
        {{}, tebibyte, "toc magic invalide : ce n'est pas un .utoc"},
        {sound, tebibyte, format("toc invalide : {} octets en trop après les métadonnées", tebibyte - sound.size())},
        {all_chunks, gibibytes_64,
         format("entry_count invalide : 4294967295 morceaux pour {} octets", gibibytes_64 - 144)},
        {all_chunks, tebibyte,
         format("toc invalide : {} octets en trop après les métadonnées",
                tebibyte - (names_end + 46 * 0xFFFFFFFEULL + 24))},
        {Bytes(sound.begin(), sound.begin() + 170), 170,
         "fichier tronqué (compressed block à l'octet 166 : 12 attendus, 4 restants)"},
        {Bytes(sound.begin(), sound.end() - 1), sound.size() - 1,
         format("fichier tronqué (chunk meta à l'octet {} : 24 attendus, 23 restants)", sound.size() - 24)},
    };
    const test::TempFolder folder;
    const Path path = folder / "grand.utoc";
    for (const auto& [start, size, message] : cases) {
        must(write_file(path, start));
        // Stretches the file with zeros, or leaves it alone where the size is that of the bytes
        // written.
        std::filesystem::resize_file(path, size);
        // Each names the file, once.
        EXPECT_EQ(error_of(read_toc_file(path)), format("conteneur invalide : {} : {}", path_text(path), message))
            << size;
    }
    must(write_file(path, sound));
    EXPECT_EQ(write_toc(must(read_toc_file(path))), sound);

    // A table cut anywhere is refused in the parser's words, a signed one and an indexed one too.
    Toc indexed = one_chunk();
    must(indexed.directory.emplace().insert("A", 0));
    Bytes signed_table = write_toc(one_chunk());
    signed_table[flags_at] = ContainerFlags::is_signed;
    signed_table.resize(names_end);
    // Signatures of 3 bytes, twice, then one block hash and one meta in the 24-byte form, since
    // this table keeps the latest version.
    put_u32(signed_table, 3);
    signed_table.resize(signed_table.size() + 6 + 20 + 24, 9);
    for (const Bytes& table : {sound, signed_table, write_toc(indexed)}) {
        for (size_t size = 0; size < table.size(); ++size) {
            must(write_file(path, ByteView(table).first(size)));
            EXPECT_EQ(error_of(read_toc_file(path)), format("conteneur invalide : {} : {}", path_text(path),
                                                            error_of(parse_toc(ByteView(table).first(size)))))
                << size;
        }
        // The uncut table must be accepted, which shows that the prefixes above were refused for
        // being cut.
        must(write_file(path, table));
        EXPECT_EQ(must(read_toc_file(path)).chunk_ids, one_chunk().chunk_ids);
    }
}

TEST(DirectoryIndex, SharesNamesAndListsInPathOrder) {
    DirectoryIndex index{"../"};
    EXPECT_TRUE(write_directory_index(index).empty());
    // Entries count up from 0, so the second Game/Maps/B replaces entry 0 with 4. One string
    // serves folders and files alike: Maps and B each appear in both roles but are stored once.
    for (uint32_t entry = 0; const char* path : {"Game/Maps/B", "Game/Maps/A", "Game/B/Maps", "X", "Game/Maps/B"}) {
        must(index.insert(path, entry++));
    }
    // New must not turn up in the strings checked below: a refused path leaves nothing behind,
    // even when its first part is valid.
    for (const char* path : {"", "New//A", "./A", "New/../A", "New\\A", "New/"}) {
        EXPECT_EQ(error_of(index.insert(path, 0)), format("chemin invalide : {}", path));
    }
    EXPECT_THAT(index.strings, ElementsAre("Game", "Maps", "B", "A", "X"));
    EXPECT_EQ(
        must(read_directory_index(write_directory_index(index))).files(),
        (std::vector<IndexedFile>{{"../Game/B/Maps", 2}, {"../Game/Maps/A", 1}, {"../Game/Maps/B", 4}, {"../X", 3}}));
    // Entry 3 now has two paths, and the one that sorts before ../X is given. Entry 0 has none
    // since its file was given entry 4.
    must(index.insert("A/Twin", 3));
    EXPECT_EQ(index.path_of(3), "../A/Twin");
    EXPECT_EQ(index.path_of(0), std::nullopt);
}

TEST(DirectoryIndex, ListsEachFileOnceWhateverTheLinks) {
    // Links here loop back on themselves or point past the tables, as 77 does, yet the walk must
    // end and list both files once. A name index past the strings, such as 9, is shown as a
    // question mark.
    const DirectoryIndex index{"/", {{no_index, 1, 0, 77}, {0, 1, 2, 0}, {9, 0, 1, 1}}, {{0, 0, 5}, {9, 0, 6}}, {"a"}};
    const auto files = index.files();
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0], (IndexedFile{"/?/?", 6}));
}

TEST(DirectoryIndex, RefusesNestingThatUnfoldsIntoHugePaths) {
    // One stored name of 1000 bytes serves a chain of 1000 nested folders, so a small index would
    // unfold into paths of about a million bytes. Four names with their separators stay just above
    // 4000 bytes, and the fifth passes the limit.
    DirectoryIndex index{"/", {}, {{}}, {std::string(1000, 'a')}};
    for (uint32_t i = 0; i < 1000; ++i) index.directories.push_back({.name = 0, .first_child = i + 1});
    EXPECT_EQ(error_of(read_directory_index(write_directory_index(index))),
              "directory index invalide : chemin de plus de 4096 octets");
}

}  // namespace
}  // namespace marl::iostore
