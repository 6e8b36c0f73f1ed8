#pragma once

// The records that the engine's code generator compiles into a game. It shares no code with the scan that reads them.

#include "standin/cook/types.hpp"
#include "standin/executable/image.hpp"

namespace standin {

/// The entries of a scoped enum are named "EShape::Circle".
enum class EnumForm : uint8_t { Plain = 0, Scoped = 2 };

/// Types refer to each other by name and come in any order. Each `add_` gives the address of the type's record.
class ReflectionWriter {
public:
    ImageWriter image;

    uint64_t add_struct(const uasset::StructSchema& type, Section section = Section::Constants);
    uint64_t add_class(const uasset::StructSchema& type, bool deprecated = false);
    /// Without the maximum that the engine adds when it starts.
    uint64_t add_enum(const std::string& name, std::span<const uasset::EnumEntry> entries,
                      EnumForm form = EnumForm::Scoped);
    /// A class that the engine declares by hand, of which there is only the name.
    void add_intrinsic_class(std::string_view name);

    /// The native ones.
    void add_types(const Types& types);
    /// Enough types, named "Padding…", to pass for a whole engine.
    void add_padding();
    /// Records named "Decoy…" that each break one rule, and that a scan must pass over.
    void add_decoys();

private:
    struct Properties {
        uint64_t array = 0;
        uint64_t count = 0;
    };
    struct Constructor {
        uint64_t function = 0;
        bool is_defined = false;
    };

    Constructor& constructor(TypeKind kind, const std::string& name);
    /// A second type of the same name gets a function of its own, which nothing refers to.
    uint64_t define_constructor(TypeKind kind, const std::string& name, uint64_t record);
    Properties add_properties(const uasset::StructSchema& owner);
    void add_property(const std::string& name, const uasset::PropType& type, uint8_t array_dim,
                      std::vector<uint64_t>& records);

    std::map<std::pair<TypeKind, std::string>, Constructor> constructors_;
    uint64_t package_function_ = image.declare_function();
};

}  // namespace standin
