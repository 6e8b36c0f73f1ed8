#include "standin/executable/reflection.hpp"
#include "standin/game/contents.hpp"

namespace standin {

Bytes game_executable(size_t filler_size) {
    ReflectionWriter writer;
    writer.add_decoys();
    // A faulty list of types is reported when the game is written.
    if (game_types()) writer.add_types(*game_types());
    writer.image.add_filler(filler_size);
    writer.add_padding();
    for (const char* name : {"Field", "Struct", "Interface"}) writer.add_intrinsic_class(name);
    return writer.image.to_file();
}

void add_executable(Game& game) { game.files.push_back({std::string(executable_path), game_executable()}); }

}  // namespace standin
