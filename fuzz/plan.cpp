// Whatever the plan reader accepts is written in a form that reads back the same.
#include "fuzz/seeding.hpp"
#include "marl-geo/plan/document.hpp"

using namespace marl;
using namespace marl::geo;

constexpr std::string_view valid_plan = R"({"format":"brix-plan/1","nom":"Côte","points":[[45,4],[45.01,4],[45,4.1]],
"troncons":[{"mode":"dessin","largeur":6.5,"revetement":"dirt"}],"profil":[{"s":900,"dz":2,"portee":60}],
"monde":{"graine":7,"hauteur":80,"taille":1200,"relief":0.4,"foret":0.4}})";

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    // The turn number goes unused, so every restart gives the same plan.
    return mutate_or_seed(data, size, max_size, seed, [](unsigned) { return to_bytes(as_bytes(valid_plan)); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto document = parse_json(as_text({data, size}));
    if (!document) return 0;
    const auto plan = parse_plan(*document);
    if (!plan) return 0;

    const std::string stored = plan_to_json(*plan).text();
    // The input text is not compared, because the same plan can arrive with other spacing. Only
    // the stored text has to be a fixed point: reading it and storing it again must give the same
    // characters.
    if (plan_to_json(parse_plan(parse_json(stored).value()).value()).text() != stored) fatal("the stored plan differs");
    return 0;
}
