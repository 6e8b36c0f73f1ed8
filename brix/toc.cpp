/*
 * Reads a container's table of contents and prints its header fields, then the count and size of
 * its chunks by type, then the mount point and file count if it has a directory.
 */
#include "marl-iostore/toc.hpp"

#include <map>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "brix/size_text.hpp"
#include "marl-base/quote.hpp"

namespace brix {
namespace {

using namespace iostore;

// Each word brings its own leading space, so the text can follow the hexadecimal flags directly:
// compressed and indexed give " compressé indexé", and no known flag gives nothing.
std::string flag_words(uint8_t flags) {
    std::string words;
    if (flags & ContainerFlags::compressed) words += " compressé";
    if (flags & ContainerFlags::encrypted) words += " CHIFFRÉ";
    if (flags & ContainerFlags::is_signed) words += " signé";
    if (flags & ContainerFlags::indexed) words += " indexé";
    return words;
}

void print_chunk_types(const Toc& toc) {
    struct Tally {
        size_t count = 0;
        uint64_t bytes = 0;
    };
    // The map creates a zero tally at the first chunk of a type and keeps the lines in the order
    // of the types.
    std::map<ChunkType, Tally> tallies;
    for (size_t i = 0; i < toc.chunk_ids.size(); ++i) {
        Tally& tally = tallies[toc.chunk_ids[i].type];
        ++tally.count;
        // Entry i of both tables describes the same chunk.
        tally.bytes += toc.offsets_lengths[i].length;
    }
    for (const auto& [type, tally] : tallies)
        println("  {:<22} {:>7}  {}", to_string(type), tally.count, format_mo(tally.bytes));
}

}  // namespace

Result<> cmd_toc(Arguments arguments, std::string_view /*usage*/) {
    MARL_TRY(const Toc toc, read_toc_file(to_path(arguments[0])));
    println("fichier        {}", arguments[0]);
    println("version TOC    {}", toc.version);
    println("conteneur      {:016x}", toc.container_id);
    println("drapeaux       {:#04x}{}", toc.flags, flag_words(toc.flags));
    // The block size is held in bytes: 65536 is printed as 64.
    println("compression    {} (blocs de {} Kio)", quoted_list(toc.method_names), toc.compression_block_size / 1024);
    println("morceaux       {} ({} non compressés)", toc.chunk_ids.size(), format_mo(toc));
    print_chunk_types(toc);
    if (toc.directory) {
        println("montage        {}", toc.directory->mount_point);
        println("fichiers       {}", toc.files().size());
    }
    return {};
}

}  // namespace brix
