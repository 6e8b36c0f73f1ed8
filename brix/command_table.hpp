#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brix/command.hpp"

// The commands of brix, one row each: how the dispatcher finds and runs it, and which files its line names for it to
// read and to write. From those the dispatcher keeps every run from writing over what it reads, before it starts.

namespace brix {

/// Where a command line names a path.
struct PathArgument {
    enum class Kind { positional, option, setting };
    Kind kind = Kind::positional;
    size_t index = 0;       ///< of a positional, from 0
    std::string_view name;  ///< of an option, or of the environment variable of a setting
};

/// A path that a command reads.
struct ReadPath {
    enum class Kind {
        file,
        container,   ///< a table of contents, with the .ucas beside it
        containers,  ///< a folder of containers, and its folders to `depth`
        folder,      ///< the files `members` names in it
    };
    PathArgument at;
    Kind kind = Kind::file;
    /// The files read in a folder, by name. A folder of containers has none: no run writes them, as the game's, which
    /// every writer keeps out of (`check_output_outside_game`), and the other mods', among which the registry never
    /// reads its own.
    std::vector<std::string> (*members)() = nullptr;
    /// How deep below a folder of containers the command looks for them.
    int depth = 0;
    /// For a container: the others of its folder are read with it, unless the line gives this option.
    std::optional<std::string_view> folder_read_unless = std::nullopt;
};

/// The files that a command writes or removes in one folder: its outputs, their temporary files, the journal of
/// their switch and the folder's lock.
struct WrittenPaths {
    PathArgument at;
    bool is_file = false;  ///< `at` names a file, which is written in its folder; else the folder
    /// Given the command's arguments and, for `is_file`, the name of the file named.
    std::vector<std::string> (*names)(Arguments arguments, std::string_view file_name) = nullptr;
    /// Whether the writer may also remove or move the file `name` that it finds there, given the command's arguments:
    /// a pattern for names that no list can hold, as those of the other sets that it settles before it writes its own.
    bool (*may_also_change)(Arguments arguments, std::string_view name) = nullptr;
};

/// How the command's line is walked to find its positionals and option values: each word of `with_value` takes the
/// next argument, a word of `switches` none, and every other word is positional unless `dashed_words` says otherwise.
struct LineShape {
    enum class Dashed {
        positional,   ///< a word that begins with "--" and is no option of the command is positional
        skipped,      ///< it is an unknown option, and no positional
        take_values,  ///< it is an option that takes the next argument
    };
    std::span<const std::string_view> with_value = {};
    std::span<const std::string_view> switches = {};
    Dashed dashed_words = Dashed::positional;
};

struct CommandRow {
    std::string_view word;
    Result<> (*run)(Arguments, std::string_view usage);
    std::string_view usage;  ///< what the command's usage errors say, for those that have any
    /// Whether the general usage line names the command, and in which words when not in those of `usage`.
    bool listed = false;
    std::string_view listed_as = {};
    size_t min_arguments = 0;
    size_t max_arguments = SIZE_MAX;
    bool (*accepts)(Arguments) = nullptr;  ///< A rule that the counts cannot tell.

    LineShape shape = {};
    std::span<const ReadPath> reads = {};
    std::span<const WrittenPaths> writes = {};
    /// The refusal of a written file that is also one of the inputs, in the command's words when it has its own.
    Failure (*over_input)(const Path& written) = nullptr;
    /// Whether the run still succeeds when the reader of its standard output closed it before the end.
    bool output_may_close = false;
};

/// Every command, in the order in which the general usage line names the listed ones.
[[nodiscard]] std::span<const CommandRow> command_table();

/// Each value that the line gives at `at`: a positional's, each of an option's, a setting's.
[[nodiscard]] std::vector<std::string> argument_values(const CommandRow& row, Arguments arguments,
                                                       const PathArgument& at);

/// The rule of every run, before it starts: none of the files that the row says it writes or removes is one of those
/// that it reads, by identity, so that a link to one or a second name of one is that file. A writer that replaced it
/// would lose what it read. A path that names nothing yet holds nothing to lose, but it is taken where it leads once
/// the writer has made the folders that it names, so that one still to be made and then ".." leads where it will.
[[nodiscard]] Result<> check_not_over_inputs(const CommandRow& row, Arguments arguments);

/// Before any command reads: each container that the row says it reads, alone or in a folder, whose switch a killed
/// writer cut short, is finished or refused by `finish_cut_container_switch`, so that no reader takes the earlier set,
/// or half of each, for a whole one.
[[nodiscard]] Result<> finish_cut_switches_read(const CommandRow& row, Arguments arguments);

}  // namespace brix
