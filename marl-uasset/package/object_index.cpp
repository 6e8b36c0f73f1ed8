/*
 * Spells out an object reference as text for people, printing the fields that its kind gives a
 * meaning to.
 */
#include "marl-uasset/package/object_index.hpp"

#include "marl-base/format.hpp"

namespace marl::uasset {

std::string to_string(ObjectIndex index) {
    switch (index.kind()) {
        // The kind is already known, so the optional holds a value.
        case ObjectIndex::Kind::Export: return marl::format("Export({})", *index.export_index());
        case ObjectIndex::Kind::Script: return marl::format("Script({})", index.script_id());
        case ObjectIndex::Kind::Package:
            return marl::format("Package {{ package: {}, hash: {} }}", index.package(), index.hash());
        case ObjectIndex::Kind::Null: break;
    }
    return "Null";
}

}  // namespace marl::uasset
