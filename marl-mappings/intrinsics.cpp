#include "marl-mappings/intrinsics.hpp"

#include "marl-iostore/names.hpp"

namespace marl::mappings {
namespace {

constexpr ClassAndParent intrinsic_classes[] = {
    {"Field", "Object"},
    {"Struct", "Field"},
    {"Class", "Struct"},
    {"ScriptStruct", "Struct"},
    {"Function", "Struct"},
    {"DelegateFunction", "Function"},
    {"SparseDelegateFunction", "DelegateFunction"},
    {"Enum", "Field"},
    {"Interface", "Object"},
    {"Package", "Object"},
    {"PackageMap", "Object"},
    {"ObjectRedirector", "Object"},
    {"Model", "Object"},
    {"TextBuffer", "Object"},
    {"GCObjectReferencer", "Object"},
    {"LinkerPlaceholderClass", "Class"},
    {"LinkerPlaceholderFunction", "Function"},
    {"LinkerPlaceholderExportObject", "Object"},
    {"ObjectReachabilityStressData", "Object"},
    {"PropertyWrapper", "Object"},
    {"MulticastDelegatePropertyWrapper", "PropertyWrapper"},
    {"MulticastInlineDelegatePropertyWrapper", "MulticastDelegatePropertyWrapper"},
    {"Property", "Field"},
    {"NumericProperty", "Property"},
    {"ByteProperty", "NumericProperty"},
    {"Int8Property", "NumericProperty"},
    {"Int16Property", "NumericProperty"},
    {"IntProperty", "NumericProperty"},
    {"Int64Property", "NumericProperty"},
    {"UInt16Property", "NumericProperty"},
    {"UInt32Property", "NumericProperty"},
    {"UInt64Property", "NumericProperty"},
    {"FloatProperty", "NumericProperty"},
    {"DoubleProperty", "NumericProperty"},
    {"BoolProperty", "Property"},
    {"ObjectPropertyBase", "Property"},
    {"ObjectProperty", "ObjectPropertyBase"},
    {"ClassProperty", "ObjectProperty"},
    {"WeakObjectProperty", "ObjectPropertyBase"},
    {"LazyObjectProperty", "ObjectPropertyBase"},
    {"SoftObjectProperty", "ObjectPropertyBase"},
    {"SoftClassProperty", "SoftObjectProperty"},
    {"InterfaceProperty", "Property"},
    {"NameProperty", "Property"},
    {"StrProperty", "Property"},
    {"TextProperty", "Property"},
    {"ArrayProperty", "Property"},
    {"MapProperty", "Property"},
    {"SetProperty", "Property"},
    {"StructProperty", "Property"},
    {"EnumProperty", "Property"},
    {"DelegateProperty", "Property"},
    {"MulticastDelegateProperty", "Property"},
    {"MulticastInlineDelegateProperty", "MulticastDelegateProperty"},
    {"MulticastSparseDelegateProperty", "MulticastDelegateProperty"},
};

constexpr std::string_view class_prefix{"U\0", 2};  // in UTF-16

struct Search {
    ClassAndParent intrinsic;
    Bytes utf16_name;
    bool found = false;
};

/// One pass serves every name, since all begin with the same letter.
void search_in(std::string_view data, std::vector<Search>& searches) {
    for (size_t at = data.find(class_prefix); at != data.npos; at = data.find(class_prefix, at + 1)) {
        const std::string_view name = data.substr(at + class_prefix.size());
        for (Search& search : searches) search.found = search.found || name.starts_with(as_text(search.utf16_name));
    }
}

}  // namespace

std::vector<ClassAndParent> find_intrinsic_classes(const PeImage& image) {
    std::vector<Search> searches;
    for (const ClassAndParent& intrinsic : intrinsic_classes) {
        searches.push_back({intrinsic, iostore::utf16le_bytes(intrinsic.name)});
    }
    for (const PeSection& section : image.sections) {
        if (section.is_data() && !section.is_writable()) search_in(as_text(section.raw), searches);
    }
    std::vector<ClassAndParent> found;
    for (const Search& search : searches) {
        if (search.found) found.push_back(search.intrinsic);
    }
    return found;
}

}  // namespace marl::mappings
