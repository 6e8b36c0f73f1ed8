// Reading and writing a mesh section of 20,000 vertices, the densest kind of property data that a stage holds.

#include <benchmark/benchmark.h>

#include "marl-uasset/property/reader.hpp"
#include "marl-uasset/property/writer.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::must;

struct MeshSection {
    Schema schema;
    iostore::NameMap names;
    Json value;

    MeshSection() {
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

        for (int i = 0; i < 20'000; ++i) {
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
            for (int corner = 0; corner < 6; ++corner) value.entry("Indices").push(i + corner);
        }
    }

    Bytes write() {
        Bytes bytes;
        must(PropWriter({schema, names}).write_struct(bytes, "Section", value));
        return bytes;
    }
};

void read_properties(benchmark::State& state) {
    MeshSection section;
    const Bytes bytes = section.write();
    for (auto _ : state) {
        Cursor cursor{bytes};
        PropReader reader{{section.schema, section.names.names()}, cursor, {.track_unmasked = true}};
        benchmark::DoNotOptimize(must(reader.read_struct("Section")));
    }
    state.SetBytesProcessed(state.iterations() * std::ssize(bytes));
}
BENCHMARK(read_properties)->Unit(benchmark::kMillisecond);

void write_properties(benchmark::State& state) {
    MeshSection section;
    int64_t written = 0;
    for (auto _ : state) written += std::ssize(section.write());
    state.SetBytesProcessed(written);
}
BENCHMARK(write_properties)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marl::uasset
