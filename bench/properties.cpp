// Reading and writing a mesh section, the densest kind of property data that a stage holds. With 20 vertices (2 KB)
// it is the size of a usual export. With 20,000, reading is bound by the page faults of a value 16 times the data
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216 shows the reader without them).

#include <benchmark/benchmark.h>

#include "marl-uasset/property/reader.hpp"
#include "marl-uasset/property/writer.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::must;

// A schema, a value that fits it, and the names that writing the value needs. Reading needs the
// same schema and names, so they stay together for as long as the bytes are used.
struct MeshSection {
    Schema schema;
    iostore::NameMap names;
    Json value;

    explicit MeshSection(int64_t vertex_count) {
        // The structures refer to one another by name: Section holds an array of Vertex, and
        // Vertex holds a Tangent. The properties cover nested structures, a bool, a float, a name
        // and arrays of both structures and plain numbers.
        StructSchema tangent{.name = "Tangent"};
        tangent.append("TangentX", PropType::structure("Vector"));
        tangent.append("bFlipTangentY", PropType::simple(PropKind::Bool));
        StructSchema vertex{.name = "Vertex"};
        vertex.append("Position", PropType::structure("Vector"));
        vertex.append("Tangent", PropType::structure("Tangent"));
        vertex.append("Color", PropType::structure("Color"));
        vertex.append("UV0", PropType::structure("Vector2D"));
        vertex.append("Weight", PropType::simple(PropKind::Float));
        vertex.append("Tag", PropType::simple(PropKind::Name));
        StructSchema section{.name = "Section"};
        section.append("Vertices", PropType::array(PropType::structure("Vertex")));
        section.append("Indices", PropType::array(PropType::simple(PropKind::UInt32)));
        for (const StructSchema& added : {tangent, vertex, section}) schema.add_struct(added);

        // The values vary with the vertex but stay in range: green wraps at 256, so vertex 300 has
        // 44. The tags repeat every four vertices, so there are only four, Lane_0 to Lane_3,
        // however long the section is.
        for (int i = 0; i < vertex_count; ++i) {
            const double along = 0.37 * i;
            value.entry("Vertices")
                .push(Json::object({
                    {"Position", vector_to_json({along, -along, 12})},
                    {"Tangent", Json::object({{"TangentX", vector_to_json({1, 0, 0})}, {"bFlipTangentY", false}})},
                    {"Color", Json::object({{"R", 255}, {"G", i % 256}, {"B", 0}, {"A", 255}})},
                    {"UV0", Json::object({{"X", along}, {"Y", 0.5}})},
                    {"Weight", along},
                    {"Tag", format("Lane_{}", i % 4)},
                }));
            // Six indices a vertex, so vertex 10 adds 10 to 15. They are plain numbers here, and
            // neither writing nor reading looks a vertex up by them.
            for (int corner = 0; corner < 6; ++corner) value.entry("Indices").push(i + corner);
        }
    }

    // Starts from an empty buffer each time, so the time of writing includes its growth. The
    // writer works with this object's `names`, which is why the method is not const.
    Bytes write() {
        Bytes bytes;
        must(PropWriter({schema, names}).write_struct(bytes, "Section", value));
        return bytes;
    }
};

void read_properties(benchmark::State& state) {
    MeshSection section{state.range(0)};
    // Must come before the reader is made: `names` starts empty, and it is writing that fills in
    // the names the bytes refer to.
    const Bytes bytes = section.write();
    for (auto _ : state) {
        // Reading moves the cursor forward, so each pass needs a new one at the start of the
        // bytes.
        Cursor cursor{bytes};
        PropReader reader{{section.schema, section.names.names()}, cursor, {.track_unmasked = true}};
        benchmark::DoNotOptimize(must(reader.read_struct("Section")));
    }
    state.SetBytesProcessed(state.iterations() * std::ssize(bytes));
}
BENCHMARK(read_properties)->Arg(20)->Arg(20'000)->Unit(benchmark::kMicrosecond);

void write_properties(benchmark::State& state) {
    MeshSection section{state.range(0)};
    int64_t written = 0;
    // Adds up what was really written, so the rate needs no size worked out beforehand.
    for (auto _ : state) written += std::ssize(section.write());
    state.SetBytesProcessed(written);
}
BENCHMARK(write_properties)->Arg(20)->Arg(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marl::uasset
