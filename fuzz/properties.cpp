// Any bytes as a struct that has a property of every kind: what is written back must read, and write the same again.

#include <tuple>

#include "marl-uasset/tests/property/sample_types.hpp"

namespace marl::uasset {
namespace {

SampleTypes with_every_kind() {
    const PropType side = PropType::enumeration(PropType::simple(PropKind::UInt64), "ESide");
    std::vector<PropType> types{side};
    // The kinds are taken by number, so a kind added below prop_kind_count is covered without a
    // change here.
    for (uint8_t kind = 0; kind < prop_kind_count; ++kind) types.push_back(PropType::simple(PropKind{kind}));
    for (const char* name : {"Every", "Car", "Vector", "Box3f", "Color", "Guid", "IntPoint", "FrameNumber", "DateTime",
                             "RichCurveKey", "TopLevelAssetPath", "GameplayTagContainer", "InstancedStruct"}) {
        types.push_back(PropType::structure(name));
    }
    // The struct names above include "Every" itself, so this struct also contains itself, both
    // directly and inside containers.
    StructSchema every{.name = "Every"};
    for (const PropType& type : types) {
        for (const PropType& used : {type, PropType::array(type), PropType::set(type), PropType::optional(type),
                                     PropType::map(side, type), PropType::map(type, side)}) {
            // The name is the count of properties so far, which keeps it unique. Every fifth
            // property gets 2 as its last argument. A type fills six places, so the 2 moves to
            // another form from type to type: P0 and P5 are the first type's plain form and second
            // map, P10 is the second type's first map.
            every.append(format("P{}", every.props.size()), used, every.props.size() % 5 == 0 ? 2 : 1);
        }
    }
    SampleTypes sample;
    sample.schema.add_struct(every);
    sample.imports.push_back("/Script/Game.Every");
    return sample;
}

struct Decoded {
    Json value;
    std::vector<Bytes> blobs;
};

Result<Decoded> decode(const PropContext& context, ByteView bytes) {
    Cursor cursor{bytes};
    PropReader reader{context, cursor, {.blob_threshold = 4, .track_unmasked = true}};
    MARL_TRY(Json value, reader.read_struct("Every"));
    // The reader gathers the blobs while it reads, so they are taken from it only once read_struct
    // is done.
    return Decoded{std::move(value), std::move(reader.blobs)};
}

Result<Bytes> rewrite(SampleTypes& sample, ByteView bytes) {
    MARL_TRY(const Decoded decoded, decode(sample.context(), bytes));
    Bytes out;
    MARL_TRY(sample.writer(decoded.blobs).write_struct(out, "Every", decoded.value));
    return out;
}

void exercise(ByteView bytes) {
    static SampleTypes sample = with_every_kind();
    // The sample outlives a run, so its names are set again each time. Otherwise a run could
    // depend on names left by an earlier one.
    sample.names = iostore::NameMap::from_names({"None", "Left", "/Game/A", "B"});
    std::ignore = decode(sample.context(1), bytes);
    // The first rewrite may still settle a value that has two encodings, such as a zero that is stored in full.
    const auto first = rewrite(sample, bytes);
    if (!first) return;
    const auto second = rewrite(sample, *first);
    // Refusing the raw input is fine, but from here on the bytes are the writer's own, so a
    // failure is fatal.
    if (!second) fatal(second.error().text());
    const auto third = rewrite(sample, *second);
    if (!third || *third != *second) fatal("a rewrite changed the properties");
}

}  // namespace
}  // namespace marl::uasset

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    marl::uasset::exercise({data, size});
    return 0;
}
