// Whatever the plan reader accepts is written in a form that reads back the same.
#include "marl-geo/plan/document.hpp"

using namespace marl;
using namespace marl::geo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto document = parse_json({reinterpret_cast<const char*>(data), size});
    if (!document) return 0;
    const auto plan = parse_plan(*document);
    if (!plan) return 0;

    const std::string stored = plan_to_json(*plan).text();
    if (plan_to_json(parse_plan(parse_json(stored).value()).value()).text() != stored) fatal("the stored plan differs");
    return 0;
}
