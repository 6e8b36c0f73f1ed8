// Containers that the engine itself wrote: they show the misreadings that our own writers would share.

#include <gtest/gtest.h>

#include "marl-base/text.hpp"
#include "marl-iostore/check.hpp"
#include "marl-iostore/chunk_hash.hpp"
#include "marl-iostore/names.hpp"
#include "marl-iostore/repack.hpp"
#include "marl-iostore/tests/fixtures.hpp"

namespace marl::iostore {
namespace {

class RealContainers : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so no body has to look for the data folder
    // again.
    void SetUp() override {
        if (!test::real_data("meshes")) GTEST_SKIP() << "BRIX_REAL_DATA is not set";
    }

    static Container open(std::string_view name) { return must(Container::open(*test::real_data(name))); }
};

TEST_F(RealContainers, EveryChunkDecodesToItsHash) {
    const Container meshes = open("meshes/pakchunk1001-Windows.utoc");
    ASSERT_EQ(meshes.toc.meta_hashes.size(), 9U);
    // The hash is taken over the decoded chunk, so a match confirms its offset, its blocks and
    // their decoding together.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(chunk_hash(must(meshes.read_chunk(i))), meshes.toc.meta_hashes[i]);

    // The expected digest is written out instead of being taken from meta_hashes, because
    // parse_toc leaves those at no_hash for tables below the latest version.
    const Bytes old = must(open("old-toc/pakchunk1-Windows.utoc").read_file("dd.uasset"));
    EXPECT_EQ(to_hex(chunk_hash(old)), "5e8a58073840d8601f725f4b7f7237641b35fd6a");
}

/// Their tables too, as check reads them: an older container header, which is not read here, is no damage.
TEST_F(RealContainers, CheckFindsThemSound) {
    for (const std::string_view name :
         {"meshes/pakchunk1001-Windows.utoc", "meshes/global.utoc", "old-toc/pakchunk1-Windows.utoc"}) {
        // Compared with an empty list, not through empty(), so that a failure prints the errors
        // themselves.
        EXPECT_EQ(must(check_chunks(open(name))).errors, std::vector<std::string>()) << name;
    }
}

TEST_F(RealContainers, PackageIdsAreTheHashesOfTheirNames) {
    const Toc toc = open("big-toc/game.utoc").toc;
    EXPECT_EQ(toc.chunk_ids.size(), 5366U);
    EXPECT_EQ(toc.blocks.size(), 74'123U);
    size_t compared = 0;
    for (const auto& [path, entry] : toc.files()) {
        // A path that continues with A/B.uasset after the prefix loses its extension and is hashed
        // as /Game/A/B. Files outside the prefix and chunks of other types are passed over.
        const auto name = strip_prefix(path, "../../../WayOfTheNinja/Content/");
        if (!name || toc.chunk_ids.at(entry).type != ChunkType::ExportBundleData) continue;
        EXPECT_EQ(package_id_from_name(format("/Game/{}", name->substr(0, name->rfind('.')))), toc.chunk_ids[entry].id)
            << path;
        ++compared;
    }
    // Without this, a prefix that matched no file would let the test pass with nothing compared.
    EXPECT_GT(compared, 2000U);
}

TEST_F(RealContainers, ANameBatchIsWrittenBackWithTheSameHashes) {
    const Bytes chunk = must(open("meshes/global.utoc").read_chunk(0));
    Cursor cursor{chunk};
    Bytes rewritten;
    write_name_batch(rewritten, must(read_name_batch(cursor)));
    EXPECT_GT(rewritten.size(), 100'000U);
    // The reader hands back plain text, so the writer had to compute these hashes anew. The
    // comparison stops at the cursor, where the batch ends, because the chunk may hold more after
    // it.
    EXPECT_TRUE(rewritten == to_bytes(ByteView(chunk).first(cursor.pos)));
}

TEST_F(RealContainers, ARepackHoldsTheSameChunksAndImports) {
    const test::TempFolder folder;
    const Container source = open("meshes/pakchunk1001-Windows.utoc");
    EXPECT_EQ(must(repack_container(*test::real_data("meshes/pakchunk1001-Windows.utoc"), folder.path())), 9U);
    const Container copy = must(Container::open(folder / "pakchunk1001-Windows.utoc"));
    EXPECT_TRUE(must(check_chunks(copy)).errors.empty());
    EXPECT_EQ(copy.toc.container_id, source.toc.container_id);
    for (const IndexedFile& file : source.toc.files()) {
        // Compares decoded contents found by path, so the two containers may store and place their
        // blocks differently.
        EXPECT_TRUE(must(copy.read_file(file.path)) == must(source.read_file(file.path))) << file.path;
    }

    // The header chunk is looked up by type, so nothing rests on its index being the same in both
    // containers.
    const auto header_of = [](const Container& container) {
        return must(
            parse_container_header(must(container.read_chunk(*container.toc.find_first(ChunkType::ContainerHeader)))));
    };
    EXPECT_EQ(header_of(copy).packages.size(), 4U);
    EXPECT_EQ(header_of(copy).packages, header_of(source).packages);
}

}  // namespace
}  // namespace marl::iostore
