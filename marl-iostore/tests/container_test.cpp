/*
 * Writes containers into temporary folders or memory, reads them back and damages them, comparing
 * results and messages exactly. Many expected numbers follow from `add_samples`: its three chunks
 * and the header that the writer adds hold 10, 65,536, 200,000 and 128 bytes, in seven blocks of
 * at most 0x10000 bytes. The set tests watch the three files in the folder when a write fails; the
 * later ones change the table in memory, or the way threads start. File faults and the worker
 * count are set by global calls, so the tests that use them reset them afterwards.
 */
#include "standin/codec/container.hpp"

#include <gmock/gmock.h>

#include <cstdio>

#include "marl-base/parallel.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/sha1.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/check.hpp"
#include "marl-iostore/chunk_hash.hpp"
#include "marl-iostore/names.hpp"
#include "marl-iostore/pak.hpp"
#include "marl-iostore/tests/fixtures.hpp"

namespace marl::iostore {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The names keep the order that `list_folder` gives, and the `ElementsAre` checks depend on it.
std::vector<std::string> names_in(const test::TempFolder& folder) {
    std::vector<std::string> names;
    for (const Path& path : must(list_folder(folder.path()))) names.push_back(path_text(path.filename()));
    return names;
}

TEST(ContainerWriter, StartsEachChunkOnABlockAndEndsWithTheHeader) {
    const test::TempFolder folder;
    const Container container = sample_container(folder);
    const Toc& toc = container.toc;
    // Chunk offsets are rounded up to a whole block: 200,000 bytes take four blocks of 0x10000, so
    // the header starts at 0x20000 + 0x40000 = 0x60000.
    EXPECT_THAT(toc.offsets_lengths, ElementsAre(OffsetLength{0, 10}, OffsetLength{0x10000, 0x10000},
                                                 OffsetLength{0x20000, 200'000}, OffsetLength{0x60000, 128}));
    // In the data file the chunks follow one another without padding. Block 5 is the last of the
    // 200,000 bytes: it comes after 10 + 65,536 + 3 × 65,536 bytes and holds the remaining 200,000
    // - 196,608 = 3,392.
    EXPECT_EQ(toc.blocks[5], (CompressionBlock{10 + 4 * 0x10000, 3392, 3392, 0}));
    EXPECT_EQ(to_string(toc.chunk_ids[1]), "0000000000000009:2:BulkData");
    EXPECT_EQ(toc.chunk_ids[3], (ChunkId{.id = package_id_from_name("demo"), .type = ChunkType::ContainerHeader}));
    // The packages are sorted by id: 3 comes first although 9 was added before it.
    EXPECT_THAT(must(parse_container_header(must(container.read_chunk(3)))).packages,
                ElementsAre(StoredPackage{3, {}}, StoredPackage{9, {{3, 4}}}));
    // A path is matched by its ending. "/Stage.umap" fits only the second package, while
    // "Stage.umap" also ends "MyStage.umap", entry 0, which is found first.
    EXPECT_EQ(must(container.read_file("/Stage.umap")), sample_data(200'000, 2));
    EXPECT_EQ(must(container.find_file("Stage.umap")), 0U);
    EXPECT_EQ(error_of(container.find_file("x")),
              format("chemin invalide : x absent du conteneur {}", path_text(folder / "demo.utoc")));
}

TEST(ContainerWriter, RecordsNothingOfARefusedChunk) {
    Bytes ucas;
    ContainerWriter writer("demo", game_mount_point, sink_into(ucas));
    const Bytes bytes{1, 2, 3};
    must(writer.add_chunk({.id = 1, .type = ChunkType{20}}, std::nullopt, {}));
    EXPECT_EQ(error_of(writer.add_chunk({.id = 1, .type = ChunkType{20}}, "../../../A", bytes)),
              "morceau invalide : 0000000000000001:0:Unknown(20) ajouté deux fois");
    EXPECT_EQ(error_of(writer.add_package(2, "/Game/A", bytes, {})),
              "chemin invalide : /Game/A hors du point de montage ../../../");
    // The two slashes enclose an empty path component, which is refused.
    EXPECT_EQ(error_of(writer.add_package(2, "../../../a//b", bytes, {})), "chemin invalide : a//b");

    const Toc toc = must(parse_toc(must(std::move(writer).finish()).utoc));
    // The empty chunk and the header are all that is recorded. An empty chunk takes no block, so
    // the single block is the header's, and `ucas` holds the header alone and can be parsed as it
    // is. There is no directory, since no chunk with a path was accepted.
    EXPECT_EQ(toc.chunk_ids.size(), 2U);
    EXPECT_EQ(toc.blocks.size(), 1U);
    EXPECT_FALSE(toc.directory);
    EXPECT_TRUE(must(parse_container_header(ucas)).packages.empty());
}

TEST(Pak, IsAnEmptyIndexAndItsFooter) {
    const Bytes pak = write_empty_pak(game_mount_point);
    // The mount point takes 4 + 9 + 1 bytes, so the index is 114 long. The two empty sections (8 +
    // 4), the key id (16), the flag (1), the footer's numbers and digest (8 + 36) and the method
    // names (160) make up the rest.
    ASSERT_EQ(pak.size(), 347U);
    const auto hex = [&](size_t at, size_t size) { return to_hex(ByteView(pak).subspan(at, size)); };
    // The sections lie right behind the index: the first at 0x72 = 114 with 8 bytes, the second at
    // 0x7A = 122 with 4.
    EXPECT_EQ(hex(30, 36),
              "7200000000000000"
              "0800000000000000"
              "05fe405753166f125559e7c9ac558654f107c7e9");
    EXPECT_EQ(hex(70, 36),
              "7a00000000000000"
              "0400000000000000"
              "9069ca78e7450a285173431b3e52c5c25299e473");
    EXPECT_EQ(hex(143, 24),
              "e1126f5a"
              "0b000000"
              "0000000000000000"
              "7200000000000000");
    EXPECT_EQ(hex(167, 20), to_hex(sha1(ByteView(pak).first(114))));
}

TEST(ContainerSet, AFailureLeavesTheEarlierSetWhole) {
    const test::TempFolder folder;
    const Container earlier = sample_container(folder);
    const auto fail_midway = [](ContainerWriter& writer) -> Result<> {
        // The failure comes once the writer has taken 100 bytes, so that the new set is already
        // begun.
        MARL_TRY(writer.add_chunk({}, std::nullopt, Bytes(100)));
        return invalid("essai", "échec");
    };
    EXPECT_EQ(error_of(write_container_set(folder.path(), "demo", "", fail_midway)), "essai invalide : échec");
    EXPECT_EQ(error_of(write_container_set(folder.path(), "a \"b", "", add_samples)),
              "nom de conteneur invalide : \"a \\\"b\"");
    EXPECT_THAT(names_in(folder), ElementsAre("demo.pak", "demo.ucas", "demo.utoc"));
    EXPECT_TRUE(must(check_chunks(earlier)).errors.empty());
}

TEST(ContainerSet, AFolderAtANameOfTheSetStopsTheWriteBeforeItsSwitch) {
    const test::TempFolder folder;
    sample_container(folder);
    must(remove_file(folder / "demo.pak"));
    // Writing a file below demo.pak makes that name a folder, which a file cannot replace.
    folder.write("demo.pak/in the way", "");
    const Bytes earlier = must(read_file(folder / "demo.utoc"));
    const auto result = write_container_set(folder.path(), "demo", game_mount_point, add_samples);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().as<ReadError::Io>());
    EXPECT_THAT(result.error().text(), HasSubstr(path_text(folder / "demo.pak")));
    // Nothing was switched: the earlier table of contents stands, and no temporary file is left.
    EXPECT_THAT(names_in(folder), ElementsAre("demo.pak", "demo.ucas", "demo.utoc"));
    EXPECT_EQ(must(read_file(folder / "demo.utoc")), earlier);
    EXPECT_EQ(file_set_state(folder.path(), container_file_set("demo")), SetState::Whole);
    must(remove_tree(folder / "demo.pak"));
    // With the folder gone the same call goes through: the refused write left nothing in its way.
    must(write_container_set(folder.path(), "demo", game_mount_point, add_samples));
    EXPECT_THAT(names_in(folder), ElementsAre("demo.pak", "demo.ucas", "demo.utoc"));
}

/// A build's output cut at each file operation in turn, alone (a full disk) and with all that follows (a kill).
TEST(ContainerSet, CutShortAnywhereLeavesTheEarlierSetTheNewOneOrNone) {
    // This set differs from the samples, so that the two tables of contents can be told apart
    // below.
    const auto one_chunk = [](ContainerWriter& writer) {
        return writer.add_chunk({.id = 1, .type = ChunkType::BulkData}, std::nullopt, sample_data(300, 3));
    };
    const test::TempFolder reference;
    must(write_container_set(reference / "", "demo", game_mount_point, add_samples));
    // The table's bytes do not depend on the folder, so this one can be compared with those
    // written below.
    const Bytes newer = must(read_file(reference / "demo.utoc"));

    size_t tried = 0;
    for (const bool and_after : {false, true}) {
        // The loop has no bound of its own, as the number of operations is known only after a
        // write. The first point beyond that number meets no fault: the write must succeed, and
        // the loop ends.
        for (uint64_t point = 1;; ++point) {
            const test::TempFolder folder;
            must(write_container_set(folder.path(), "demo", game_mount_point, one_chunk));
            const Bytes earlier = must(read_file(folder / "demo.utoc"));
            // The faults are armed around the write alone, so that neither the setup nor the
            // checks meet them.
            arm_file_faults({.fail_at = point, .and_after = and_after});
            const auto written = write_container_set(folder.path(), "demo", game_mount_point, add_samples);
            const uint64_t counted = file_operations_counted();
            disarm_file_faults();
            if (point > counted) {
                EXPECT_TRUE(written);
                break;
            }
            ++tried;
            const std::string name = format("{}{}", point, and_after ? "+" : "");
            // A success despite the fault (in the removal of a name that was never made) is a whole new set.
            if (written) {
                EXPECT_EQ(must(read_file(folder / "demo.utoc")), newer) << name;
            }
            // A table that cannot be read is the permitted case of no set. One that is there must
            // be wholly old or wholly new, and its chunks must match the data file beside it,
            // which catches a new table next to old data.
            if (const auto toc = read_file(folder / "demo.utoc")) {
                EXPECT_TRUE(*toc == earlier || *toc == newer) << name;
                EXPECT_TRUE(must(check_chunks(must(Container::open(folder / "demo.utoc")))).errors.empty()) << name;
            }
            // A switch that had begun waits for the next writer; before it, a failure leaves no temporary file.
            const bool switching = file_set_state(folder.path(), container_file_set("demo")) == SetState::Interrupted;
            // When all later operations fail too, the clean-up fails with them, so temporary files
            // are accepted in that case.
            if (!and_after && !switching) {
                for (const std::string& file : names_in(folder)) EXPECT_FALSE(file.ends_with(".tmp")) << name;
            }
            must(write_container_set(folder.path(), "demo", game_mount_point, add_samples));
            EXPECT_EQ(must(read_file(folder / "demo.utoc")), newer) << name;
        }
    }
    // If no operation were counted, both loops would end at point 1 with nothing tried, and the
    // test would pass without this line.
    EXPECT_GT(tried, 10U);
    std::printf("%zu points tried\n", tried);
}

TEST(Container, ReadsCompressedBlocksAndChunksThatStartInsideOne) {
    const test::TempFolder folder;
    must(standin::codec::write_compressed_container_set(folder.path(), "demo", game_mount_point, add_samples));
    Container container = must(Container::open(folder / "demo.utoc"));
    // Uncompressed, the four chunks would take 265,674 bytes.
    EXPECT_LT(must(file_info(container.ucas_path)).size, 150'000U);
    const Bytes whole = sample_data(200'000, 2);
    EXPECT_EQ(must(container.read_chunk(2)), whole);

    // The part starts 100 bytes into block 2 and ends 140,100 bytes after that block's start,
    // which is 9,028 bytes into block 4: its first and last blocks are used only in part.
    const Bytes part = to_bytes(ByteView(whole).subspan(100, 140'000));
    container.toc.offsets_lengths[2] = {0x20000 + 100, part.size()};
    // The hash has to follow the new bounds, since `read_chunk` compares the bytes with it; a
    // SHA-1 digest is accepted there.
    container.toc.meta_hashes[2] = sha1(part);
    EXPECT_EQ(must(container.read_chunk(2)), part);
}

TEST(Container, SaysWhatIsWrongWithAChunk) {
    const test::TempFolder folder;
    const Container sound = sample_container(folder);
    // Chunk 0 is the one read, 10 bytes that make up block 0. Offset 0x70000 leads to block 7, the
    // first beyond the seven, and offset 1 leaves 9 bytes of the 10. Sizes larger than needed
    // pass: a block size of 0xFFFFFFFF, or 16 stored bytes for 10. A block moved by one byte keeps
    // valid sizes, so only the hash gives it away.
    const std::pair<void (*)(Toc&), std::string> cases[] = {
        {[](Toc& toc) { toc.offsets_lengths.clear(); }, "toc index invalide : 0"},
        {[](Toc& toc) { toc.offsets_lengths[0].length = 0x80000001; },
         "taille de morceau invalide : 2147483649 octets (limite 2147483648)"},
        {[](Toc& toc) { toc.offsets_lengths[0].offset = 0x70000; }, "block index invalide : 7 ≥ 7"},
        {[](Toc& toc) { toc.offsets_lengths[0].offset = 11; },
         "bloc de compression invalide : bloc 0 plus court que prévu"},
        {[](Toc& toc) { toc.offsets_lengths[0].offset = 1; }, "morceau invalide : 9 octets lus sur 10"},
        {[](Toc& toc) { toc.compression_block_size = 0; }, "bloc de compression invalide : taille de bloc nulle"},
        {[](Toc& toc) { toc.compression_block_size = 0xFFFFFFFF; }, "(no error)"},
        {[](Toc& toc) { toc.blocks[0].offset = 1 << 20; }, "bloc de compression invalide : bloc 0 hors limites"},
        {[](Toc& toc) { toc.blocks[0].uncompressed_size = 0x10001; },
         "bloc de compression invalide : bloc 0 hors limites"},
        {[](Toc& toc) { toc.blocks[0].compressed_size = 9; }, "bloc non compressé invalide : bloc 0 tronqué"},
        {[](Toc& toc) { toc.blocks[0].compressed_size = 16; }, "(no error)"},
        {[](Toc& toc) { toc.blocks[0].method = 1; }, "non pris en charge : compression ?"},
        {[](Toc& toc) { toc.blocks[0].method = 1, toc.method_names = {"Zlib"}; },
         "non pris en charge : compression Zlib"},
        {[](Toc& toc) {
             // One stored byte stands for 10 unpacked ones. Method 1 is the first of
             // `method_names`, as 0 means uncompressed.
             toc.blocks[0] = {0, 1, 10, 1}, toc.method_names = {"OODLE"};
         },
         "bloc Oodle invalide : bloc 0 : données compressées tronquées"},
        {[](Toc& toc) { toc.blocks[0].offset = 1; }, "empreinte du morceau invalide : entrée 0 : ni BLAKE3 ni SHA-1"},
        {[](Toc& toc) { toc.flags |= ContainerFlags::encrypted, toc.meta_hashes[0] = no_hash; },
         "non pris en charge : conteneur chiffré"},
    };
    // Each names the data file that the chunk was read from, once.
    const std::string named = format("conteneur invalide : {} : ", path_text(sound.ucas_path));
    for (const auto& [damage, message] : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        Container container = sound;
        damage(container.toc);
        EXPECT_EQ(error_of(container.read_chunk(0)), message == "(no error)" ? message : named + message);
    }
}

/// Every kind of the decoder's failure reaches the user in our words, block named, none of the decoder's own.
TEST(Container, TellsEachKindOfDecoderFailureInOurWords) {
    using Kind = oarfish::CodecError::Kind;
    const std::pair<Kind, std::string_view> cases[] = {
        {Kind::Truncated, "données compressées tronquées"},
        {Kind::Corrupt, "données compressées incohérentes"},
        {Kind::Unsupported, "variante de compression non prise en charge"},
    };
    for (const auto& [kind, words] : cases) {
        // The decoder's own text must not reach the message, which the exact comparison below
        // proves.
        const oarfish::CodecError error{kind, "leviathan: unused offsets"};
        EXPECT_EQ(oodle_block_error(25, error).error().text(), format("bloc Oodle invalide : bloc 25 : {}", words));
    }
}

TEST(Check, NeverSucceedsWhenAWorkerIsMissing) {
    const test::TempFolder folder;
    const Container container = sample_container(folder);
    set_worker_count(3);
    int started = 0;
    // Two threads start and work; the third start throws, as it does when the system has no thread
    // to give.
    const StartThread third_cannot_start = [&](std::function<void()> body) {
        if (++started == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return start_thread(std::move(body));
    };
    // This returns a thread that never runs its body, so no worker ever reports its end.
    const StartThread none_finishes = [](std::function<void()>) { return std::jthread(); };
    for (const StartThread& start : {third_cannot_start, none_finishes}) {
        EXPECT_EQ(error_of(check_chunks(container, start)), "conteneur invalide : vérification interrompue");
    }
    // With threads that do start, all four chunks are read, the header included.
    EXPECT_EQ(must(check_chunks(container)).bytes_read, 10 + 65'536 + 200'000 + 128U);
    set_worker_count(0);
}

}  // namespace
}  // namespace marl::iostore
