// Whatever the edit list reader accepts can be fingerprinted and applied.
#include "fuzz/seeding.hpp"
#include "marl-retouche/apply.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"

using namespace marl;
using namespace marl::retouche;

/// One edit with the keys of every kind.
Bytes valid_list(unsigned turn) {
    // Nine types and seven tools have no common factor, so 63 turns in a row go through all the
    // pairs. Turn 10 gives "zone-plane" with "retablir".
    constexpr std::array types{"relief", "zone-plane", "foret",  "foret-zone", "herbe",
                               "arbre",  "vide",       "repere", "objet"};
    constexpr std::array tools{"monter", "aplanir", "adoucir", "retablir", "peindre", "gommer", "creuser"};
    // Doubled braces stand for plain ones in a format string, so only the type and the tool are
    // filled in.
    return to_bytes(as_bytes(format(
        R"({{"format":"brix-retouches/1","retouches":[{{"id":"e","type":"{}","outil":"{}","action":"deplacer",
"o":[45,4],"pos":[45,4],"de":[45,4],"vers":[45,4],"pts":[0,0,30,12],"poly":[0,0,60,0,60,40],"rayon":40,"force":1,
"douceur":0,"hauteur":20,"bord":10,"densite":200,"essence":"pins","quoi":"stop","modele":"cone","angle":9}}]}})",
        types[turn % types.size()], tools[turn % tools.size()])));
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, valid_list);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = parse_retouches(as_text({data, size}));
    if (!list) return 0;
    (void)relief_fingerprint(*list);

    // The three grids share the same side and origin, and hold 32 × 32 = 1024 cells each, which
    // keeps a run short.
    constexpr size_t side = 32;
    FloatGrid terrain{std::vector<float>(side * side, 430), 0, 0, 20, side, side};
    FloatGrid canopy = terrain;
    ByteGrid forest{std::vector<uint8_t>(side * side), 0, 0, 20, side, side};
    // The edits work on views of the local grids. The seeds use the same 45, 4 for their
    // positions.
    apply_retouches(list->retouches, {45, 4}, {view_of(terrain), view_of(canopy), view_of(forest)});
    return 0;
}
