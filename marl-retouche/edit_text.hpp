// The text form of an edit, and the fingerprint that tells whether a route follows a list's relief edits.
#pragma once

#include <string>

#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

/// A structural dump such as `ArbreRetire { pos: Geo { lat: 45.5, lon: 4.25 } }`.
/// Fingerprints stored in route folders depend on every byte of it.
[[nodiscard]] std::string edit_text(const RetoucheKind& kind);

/// FNV-1a 64, as 16 hexadecimal digits, over the text of the visible `Relief` and `ZonePlane` edits.
/// An empty document gives the fingerprint of "no relief edit".
[[nodiscard]] std::string relief_fingerprint(const RetouchesDocument& document);

}  // namespace marl::retouche
