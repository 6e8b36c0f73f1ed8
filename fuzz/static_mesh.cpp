// An input is the native data of a StaticMesh. What the writers accept of it must read back the same.

#include "fuzz/seeding.hpp"
#include "marl-base/out.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"

using namespace marl;
using namespace marl::uasset;

namespace {

// The turn picks the shape: 3 to 5 vertices, one or two UV sets, and colours on every fifth turn.
// Turn 5 gives 5 vertices, two UV sets and colours.
Bytes sample_mesh(unsigned turn) {
    const size_t vertices = 3 + turn % 3;
    MeshLod lod{.sections = {{0, 0, 1, 0, 2}},
                .positions = std::vector<Vec3f>(vertices),
                .normals = std::vector<Vec3f>(vertices),
                .tangents = std::vector<Float4>(vertices),
                .uvs = std::vector(1 + turn % 2, std::vector<Vec2f>(vertices)),
                .colours = std::vector<uint32_t>(turn % 5 == 0 ? vertices : 0),
                .indices = {0, 1, 2},
                .section_flags = {{}},
                .buffer_strip = {StripFlags::editor_data, StripFlags::ray_tracing},
                .full_precision_uvs = true};
    // The steps from here on follow the order in which the data is read: a fixed start, the count
    // of levels, the buffers of that one level, then the render data.
    Bytes mesh(38);
    mesh[6] = 1;  // Cooked.
    put_count(mesh, 1);
    build_lod_buffers(lod, {}, mesh).value();
    write_mesh_render_data({.cards = {CardRep{.card_list = {{}}}}, .static_materials = {{}}}, mesh);
    return mesh;
}

// A level that the writer refuses is passed over. One that it accepts must read back to the last
// byte, and its indices and colours must be equal; the other arrays are not compared.
void check_rewrite(const MeshLod& lod) {
    Bytes written;
    if (!build_lod_buffers(lod, {}, written)) return;
    Cursor cursor{written};
    const MeshLod again = read_static_mesh_lod(cursor).value();
    if (cursor.remaining() != 0 || again.indices != lod.indices || again.colours != lod.colours) fatal("level changed");
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, sample_mesh);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView bytes{data, size};
    const auto mesh = read_static_mesh(bytes);
    if (!mesh) return 0;
    for (const MeshLod& lod : mesh->lods) check_rewrite(lod);
    // A mesh whose tail does not parse is no failure. A tail that does parse is written and read
    // again, this time with its own number of cards as the count.
    if (const auto tail = parse_mesh_tail(bytes.subspan(mesh->tail_offset()), mesh->lods.size())) {
        Bytes written;
        write_mesh_render_data(*tail, written);
        parse_mesh_tail(written, tail->cards.size()).value();
    }
    return 0;
}
