// Whatever the edit list reader accepts can be fingerprinted and applied.
#include "marl-retouche/apply.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"

using namespace marl;
using namespace marl::retouche;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = parse_retouches({reinterpret_cast<const char*>(data), size});
    if (!list) return 0;
    (void)relief_fingerprint(*list);

    constexpr size_t side = 32;
    FloatGrid terrain{std::vector<float>(side * side, 430), 0, 0, 20, side, side};
    FloatGrid canopy = terrain;
    ByteGrid forest{std::vector<uint8_t>(side * side), 0, 0, 20, side, side};
    apply_retouches(list->retouches, {45, 4}, {view_of(terrain), view_of(canopy), view_of(forest)});
    return 0;
}
