// Any bytes as the game's executable: the scan ends, and reads nothing outside them.

#include <tuple>

#include "fuzz/seeding.hpp"
#include "marl-mappings/scan.hpp"
#include "standin/executable/reflection.hpp"

namespace {

constexpr size_t default_max_input_size = 4096;

/// One record of each kind, with a struct and a class that are their own parents.
marl::Bytes small_executable(unsigned) {
    constexpr std::string_view list[] = {R"(module /Script/Engine
        enum EMode { M_Off M_On }
        struct Node : Node { Next: Map<EMode, Array<Node>>  Mode: EMode[2] }
        class UserDefinedEnum : UserDefinedEnum { Root: Node })"};
    standin::ReflectionWriter writer;
    writer.add_types(standin::parse_types(list).value());
    writer.add_class({"Orphan", "Unknown"});
    writer.add_intrinsic_class("Field");
    const marl::Bytes file = writer.image.to_file();
    if (file.size() > default_max_input_size) marl::fatal("the seed would be cut");
    return file;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, small_executable);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ignore = marl::mappings::scan_game_exe({data, size});
    return 0;
}
