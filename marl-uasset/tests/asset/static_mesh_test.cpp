/*
 * Checks the reader and writer of a cooked static mesh: the header, the levels of detail behind it
 * and the tail that follows them. The samples triangle() and sample_tail() are turned into bytes,
 * then either read back and compared field by field, or damaged at a known offset so that an exact
 * refusal can be expected. Those offsets follow from the sizes of the samples, so a vertex,
 * section or UV channel more in triangle() moves the ones behind it. The last test runs on real
 * game data and is skipped without it.
 */
#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"
#include "marl-uasset/tests/asset/garage.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::must;
using testing::ElementsAre;
using testing::EndsWith;

// Where the fields of `triangle()` lie once written.
constexpr size_t first_index_at = 10;
constexpr size_t inlined_at = 110;
// Four 32-bit words start here, the stride first and the element count last. Three positions of 12
// bytes and 2 more bytes follow, so 120 + 16 + 36 + 2 = 174 is where the channel count lies.
constexpr size_t stride_at = 120;
constexpr size_t channels_at = 174;
// The two words just before are the element size and the count. Three vertices take 8 bytes each,
// and two such words precede the UVs: 198 + 24 + 8 = 230.
constexpr size_t tangents_at = 198;
constexpr size_t uvs_at = 230;
constexpr size_t colours_at = 272;
constexpr size_t indices_at = 296;

// The values reach the edges of the packing: 0.5 must be rounded, -2 clamped, and -0.0f has a sign
// bit without being negative. The section flags, the ray tracing strip flag and the full-precision
// UVs are needed too, since the writer refuses a level without them.
MeshLod triangle() {
    return {.sections = {{2, 0, 1, 0, 2}},
            .positions = {{0, 0, 0}, {100, 0, 0}, {0, 50, -0.5f}},
            .normals = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
            .tangents = {{0.5f, -2, 0, -1}, {1, 0, 0, -0.0f}, {0, 1, 0, 1}},
            .uvs = {{{0, 0}, {1, 0}, {0.1f, 7}}},
            .colours = {0x40102030, 1, 2},
            .indices = {0, 2, 1},
            .section_flags = {{1, 2, 3}},
            .lod_strip = {5, 0},
            .buffer_strip = {5, StripFlags::ray_tracing},
            .full_precision_uvs = true};
}

// The bounds are computed afresh from the positions, so a test that changes them needs no other
// update.
Bytes written(const MeshLod& lod) {
    Bytes out;
    must(build_lod_buffers(lod, compute_mesh_bounds(lod.positions), out));
    return out;
}

// A level that is read but leaves bytes behind is also a failure, because the next level of a mesh
// starts right where this one ends.
Result<MeshLod> read_lod(ByteView bytes) {
    Cursor cursor{bytes};
    auto lod = read_static_mesh_lod(cursor);
    EXPECT_TRUE(!lod || cursor.remaining() == 0);
    return lod;
}

// Works on its own copy, so one good sample can serve many damaged cases. The range check of at()
// covers the first of the four bytes, hence a word must fit entirely at the given offset.
Bytes with_word(Bytes bytes, size_t at, uint32_t word) {
    store<uint32_t>(&bytes.at(at), word);
    return bytes;
}

// Describes a mesh of two levels, the second without cards, which is why the tests pass 2 as the
// level count when parsing it.
MeshTail sample_tail() {
    return {.nanite = {5},
            .cards = {CardRep{{-1, -2, -3}, {1, 2, 3}, true, {{{1, 2, 3}, 5}}}, std::nullopt},
            .bounds = {{1, 2, 3}, {4, 5, 6}, 7},
            .render_flags = 9,
            .screen_sizes = {2, 0.75f},
            .static_materials = {{-3, {4, 1}, true, false, {1, 2, 3, 4}, -1}}};
}

TEST(StaticMesh, ALevelIsPackedAsTheGameExpectsAndReadsBack) {
    const MeshLod lod = triangle();
    const Bytes bytes = written(lod);
    // Each vertex is a tangent and then a normal, in signed bytes scaled by 127. 0.5 gives 63.5,
    // rounded to 64, and -2 is clamped to -127, which is 0x81. The tangent's own fourth byte stays
    // 127; its sign goes into the normal's fourth byte, where -0.0f counts as positive.
    EXPECT_THAT(to_bytes(ByteView(bytes).subspan(tangents_at, 16)),
                ElementsAre(64, 0x81, 0, 127, 0, 0, 127, 0x81, 127, 0, 0, 127, 0, 127, 0, 127));
    // The first and third bytes change places: 0x40102030 lies in memory as 30 20 10 40.
    EXPECT_THAT(to_bytes(ByteView(bytes).subspan(colours_at, 4)), ElementsAre(0x10, 0x20, 0x30, 0x40));

    const MeshLod read = must(read_lod(bytes));
    EXPECT_EQ(std::tie(read.sections, read.section_flags, read.positions, read.normals, read.uvs, read.colours),
              std::tie(lod.sections, lod.section_flags, lod.positions, lod.normals, lod.uvs, lod.colours));
    EXPECT_EQ(read.indices, lod.indices);
    // Packing loses precision, so the tangent comes back as 64 / 127 and not 0.5, and the clamped
    // -2 as -1. That is why tangents are left out of the comparison above.
    EXPECT_THAT(read.tangents[0], ElementsAre(64 / 127.0f, -1, 0, -1));
    EXPECT_EQ(read.source_bounds.origin, (Vec3{50, 25, -0.25}));
    // Three 16-bit indices take 6 bytes; each vertex takes 20 for position and tangents, 8 for its
    // UV and 4 for its colour.
    EXPECT_THAT(read.buffer_sizes, ElementsAre(6 + 3 * (20 + 8 + 4), 0, 0));
}

TEST(StaticMesh, IndicesWidenAt65536VerticesAndSectionsShareTheLastFlags) {
    // With 65535 vertices the highest index is 65534 and indices take 2 bytes; one vertex more
    // switches the buffer to 4.
    for (const auto& [vertices, index_size] : {std::pair{65535u, 2u}, {65536u, 4u}}) {
        MeshLod lod;
        lod.positions = lod.normals = std::vector<Vec3f>(vertices);
        lod.tangents.resize(vertices);
        copy_buffer_settings(triangle(), lod);
        lod.buffer_strip.by_class |= StripFlags::reversed_indices;
        lod.uvs = {std::vector<Vec2f>(vertices, {1, 2}), std::vector<Vec2f>(vertices, {3, 4})};
        lod.indices = {0, 1, 2, 3, 4, vertices - 1};
        lod.sections = write_mesh_sections(std::array{SectionExtent{7, 1, 0, 2}, SectionExtent{0, 1, 3, vertices - 1}});

        const MeshLod read = must(read_lod(written(lod)));
        EXPECT_EQ(read.indices, lod.indices);
        EXPECT_TRUE(read.uvs == lod.uvs);
        // Each vertex takes 36 bytes: 12 for the position, 8 for the tangents and 16 for two UV
        // channels. There are no colours here.
        EXPECT_EQ(read.buffer_sizes[0], 6 * index_size + vertices * 36);
        // The extents give no first index; write_mesh_sections derives it from the triangles that
        // came before, so one triangle puts the second section at index 3.
        EXPECT_EQ(read.sections[1], (MeshSection{0, 3, 1, 3, vertices - 1}));
        EXPECT_THAT(read.section_flags, ElementsAre(lod.section_flags[0], lod.section_flags[0]));
    }
}

TEST(StaticMesh, ReadsHalfPrecisionUvsWithPaddingAndHighPrecisionTangents) {
    const Bytes plain = written(triangle());
    // Keeps everything up to the channel and vertex counts; what follows is rebuilt by hand in the
    // encodings that the writer does not produce.
    Bytes bytes(plain.begin(), plain.begin() + channels_at + 8);
    // Half-precision UVs, high-precision tangents, then 16 bytes per element and three elements.
    for (const uint32_t word : {0, 1, 16, 3}) put_u32(bytes, word);
    for (int i = 0; i < 3; ++i)
        put_bytes(bytes, raw_bytes(std::array<int16_t, 8>{-32767, 0, 0, 5, 0, 32767, 0, 32767}));
    // Three UVs are stored as four elements, the last being padding. Each word holds u in its low
    // half and v in its high half: 0x3C00 is 1, 0x0001 is 2^-24, 0xFC00 is minus infinity, 0xC100
    // is -2.5 and 0x7E00 is not a number.
    for (const uint32_t word : {4u, 4u, 0x0001'3C00u, 0xC100'FC00u, 0x7E00'0000u, 0u}) put_u32(bytes, word);
    put_bytes(bytes, ByteView(plain).subspan(uvs_at + 24));

    const MeshLod lod = must(read_lod(bytes));
    EXPECT_THAT(lod.tangents[2], ElementsAre(-1, 0, 0, 1));
    EXPECT_EQ(lod.normals[2], (Vec3f{0, 1, 0}));
    EXPECT_EQ(lod.uvs[0][0], (Vec2f{1, 0x1p-24f}));
    EXPECT_EQ(lod.uvs[0][1], (Vec2f{-INFINITY, -2.5f}));
    EXPECT_TRUE(std::isnan(lod.uvs[0][2].y));
}

TEST(StaticMesh, RefusesALevelThatContradictsItself) {
    const Bytes good = written(triangle());
    // Each case overwrites one word of a good level. In the last, the section's end is summed in
    // more than 32 bits: 4294967295 + 3 = 4294967298, where a 32-bit sum would wrap to 2 and pass.
    const std::tuple<size_t, uint32_t, const char*> cases[] = {
        {inlined_at, 0, "LOD hors de l'export (retiré false, en ligne false)"},
        {inlined_at, 2, "bInlined : booléen 2"},
        {stride_at, 16, "positions : pas 16, 3 sommets"},
        {stride_at + 12, 2, "positions : 2 pour 3"},
        {channels_at, 9, "sommets : 9 canaux d'UV, 3 sommets pour 3"},
        {channels_at, 2, "UV : 3 pour 3 × 2"},
        {tangents_at - 8, 16, "tangentes : taille d'élément 16"},
        {colours_at - 4, 2, "couleurs : 2 pour 3"},
        {indices_at - 8, 2, "indices : taille d'élément 2"},
        {indices_at, 3, "indice hors des sommets"},
        {first_index_at, UINT32_MAX, "section au-delà des indices (4294967298 > 3)"},
    };
    for (const auto& [at, word, error] : cases) {
        EXPECT_EQ(error_of(read_lod(with_word(good, at, word))), format("StaticMesh invalide : {}", error));
    }
    // No shorter prefix may pass for a whole level, wherever the cut falls.
    for (size_t size = 0; size < good.size(); ++size) EXPECT_FALSE(read_lod(ByteView(good).first(size))) << size;
}

TEST(StaticMesh, TheHeaderTellsWhereTheLevelsAre) {
    // The word at offset 6 marks the mesh as cooked. With a level count of zero at 38, the tail
    // starts right behind that count, at 42.
    Bytes header = with_word(Bytes(42), 6, 1);
    EXPECT_EQ(must(read_static_mesh(header)).tail_offset(), 42);
    EXPECT_EQ(error_of(read_first_lod(header)), "StaticMesh invalide : aucun LOD");
    EXPECT_EQ(error_of(read_static_mesh(Bytes(42))), "StaticMesh invalide : maillage non cuit");

    Bytes mesh = with_word(header, 38, 2);
    const Bytes lod = written(triangle());
    for (int i = 0; i < 2; ++i) put_bytes(mesh, lod);
    // Four bytes that belong to no level, so the tail offset must stop in front of them.
    put_u32(mesh, 0);
    const CookedMesh read = must(read_static_mesh(mesh));
    EXPECT_EQ(read.lod_count_offset, 38);
    EXPECT_EQ(read.lod_ranges.at(1).start, 42 + lod.size());
    EXPECT_EQ(read.tail_offset(), mesh.size() - 4);
}

TEST(StaticMesh, ALevelThatCannotBeWrittenAppendsNothing) {
    const char* unsupported = "cas non pris en charge (tangentes, UV, filaire, lancer de rayons)";
    const std::pair<void (*)(MeshLod&), const char*> cases[] = {
        {[](MeshLod& lod) { lod.uvs[0].pop_back(); }, "attributs de sommets de longueurs différentes"},
        {[](MeshLod& lod) { lod.colours.pop_back(); }, "attributs de sommets de longueurs différentes"},
        {[](MeshLod& lod) { lod.full_precision_uvs = false; }, unsupported},
        {[](MeshLod& lod) { lod.section_flags.clear(); }, unsupported},
        {[](MeshLod& lod) { lod.buffer_strip.by_class = 0; }, unsupported},
        {[](MeshLod& lod) { lod.indices[0] = 3; }, "indice hors des sommets"},
    };
    for (const auto& [spoil, error] : cases) {
        MeshLod lod = triangle();
        spoil(lod);
        Bytes out;
        EXPECT_EQ(error_of(build_lod_buffers(lod, {}, out)), format("StaticMesh (écriture) invalide : {}", error));
        // The checks come before the first write, so a caller that appends to a shared buffer is
        // not left with half a level.
        EXPECT_TRUE(out.empty());
    }
}

TEST(StaticMesh, BoundsIgnoreWhatIsNotANumber) {
    // Each axis skips its own NaN and keeps the vertex's other components: x spans -2 to 2, y 0 to
    // 6 and z 0 to 12. The radius is sqrt(4 + 9 + 36) = 7.
    const Vec3f positions[] = {{NAN, 0, 0}, {2, 6, NAN}, {-2, 0, 12}};
    EXPECT_EQ(compute_mesh_bounds(positions), (MeshBounds{{0, 3, 6}, {2, 3, 6}, 7}));
    // Without positions the extent is negative infinity and the origin stays zero.
    EXPECT_EQ(compute_mesh_bounds({}), (MeshBounds{{}, {-infinity, -infinity, -infinity}, infinity}));
}

TEST(MeshTail, ReadsBackWhatWasWritten) {
    const MeshTail tail = sample_tail();
    Bytes bytes(10);
    // The result counts from the start of the buffer, so with 10 bytes already there it points 7
    // bytes into the tail.
    EXPECT_EQ(write_mesh_render_data(tail, bytes), 17);
    EXPECT_EQ(bytes.size() - 10, 1 + 90 + 4 + 2 + (61 + 61) + 4 + 2 + 56 + 1 + 64 + 2 + 4 + 4 + 40);
    EXPECT_TRUE(must(parse_mesh_tail(ByteView(bytes).subspan(10), 2)) == tail);
}

TEST(MeshTail, RefusesWhatItCouldNotWriteAgain) {
    Bytes good;
    write_mesh_render_data(sample_tail(), good);
    // The offsets are running sums of the sizes in the previous test: 1 + 90 gives 91 for the ray
    // tracing proxy. At 352 lies the material count; zeroing it leaves the one 40-byte material
    // unread.
    const std::tuple<size_t, uint8_t, const char*> cases[] = {
        {0, 3, "3 LOD en ligne sur 2"},
        {34, 1, "Nanite non vide"},
        {91, 1, "mandataire de lancer de rayons"},
        {224, 0, "champ de distance gardé à la cuisson"},
        {282, 0, "ScreenSize non cuit"},
        {348, 1, "vent SpeedTree"},
        {352, 0, "40 octets après les matériaux"},
    };
    for (const auto& [at, byte, error] : cases) {
        Bytes bytes = good;
        bytes.at(at) = byte;
        EXPECT_EQ(error_of(parse_mesh_tail(bytes, 2)), format("StaticMesh (écriture) invalide : {}", error));
    }
}

TEST(RealMeshes, GeometryFitsTheBoundsOfTheProperties) {
    if (!test::real_data("meshes")) GTEST_SKIP();
    const GameIndex game = must(GameIndex::load(*test::real_data("meshes")));
    Schema schema = must(read_schema_file(*test::real_data("mappings/v0-plain.usmap")));
    const std::pair<const char*, size_t> meshes[] = {
        {"Cube", 12}, {"Ramp", 8}, {"Cylinder", 252}, {"QuarterCylinder", 252}};
    for (const auto& [name, triangles] : meshes) {
        const Bytes bytes = must(game.read_package(format("/Game/LevelPrototyping/Meshes/SM_{}", name)));
        const Asset asset = must(Asset::open(game, schema, bytes));
        const ExportProps props = must(asset.read_properties(schema, asset.exports_of_class("StaticMesh").at(0)));
        const CookedMesh mesh = must(read_static_mesh(props.trailing));
        const MeshLod& lod = mesh.lods.at(0);
        EXPECT_EQ(lod.indices.size(), 3 * triangles);
        const Vec3 extent = vector_from_json(props.properties["ExtendedBounds"]["BoxExtent"]).value();
        // Compares the size of the box with the mesh's own properties, within half a unit.
        EXPECT_LT(length(compute_mesh_bounds(lod.positions).box_extent - extent), 0.5) << name;
        // The tolerance leaves room for normals that were packed into a few bits.
        for (const Vec3f normal : lod.normals) EXPECT_NEAR(length(normal), 1, 0.02);
        // Found only if the levels were read to their very end.
        EXPECT_THAT(error_of(parse_mesh_tail(ByteView(props.trailing).subspan(mesh.tail_offset()), mesh.lods.size())),
                    EndsWith("Nanite non vide"));
    }
}

}  // namespace
}  // namespace marl::uasset
