// The edit list of a stage (`retouches.json`): what the user changed by hand, in the order it was done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "marl-base/vec.hpp"

namespace marl::retouche {

/// A point in WGS84 degrees.
struct Geo {
    double lat = 0;
    double lon = 0;
};

/// A brush stroke.
struct Trait {
    Geo o;
    std::vector<Vec2> pts;  ///< Metres east and north of `o`; at least one.
    double rayon = 0;       ///< Brush radius, metres.
    double force = 0;       ///< 0 to 1.
    double douceur = 0;     ///< Softness of the brush's edge, 0 to 1.
};

/// A polygon, closed implicitly, in either winding.
struct Zone {
    Geo o;
    std::vector<Vec2> poly;  ///< Metres east and north of `o`; at least three.
};

enum class ReliefTool { Monter, Creuser, Aplanir, Adoucir, Retablir };
enum class Essence { Feuillus, Bouleaux, Pins, Sapins, Melezes, Melangee };
enum class RepereKind { Controle, Depart, Arrivee, Stop };

/// The document's words, in the order of the enumerators.
inline constexpr std::array<std::string_view, 5> relief_tool_words{"monter", "creuser", "aplanir", "adoucir",
                                                                   "retablir"};
inline constexpr std::array<std::string_view, 6> essence_words{"feuillus", "bouleaux", "pins",
                                                               "sapins",   "melezes",  "melangee"};
inline constexpr std::array<std::string_view, 4> repere_words{"controle", "depart", "arrivee", "stop"};

// Heights are in metres, densities in trees per hectare, angles in degrees.

struct Relief {
    ReliefTool outil = ReliefTool::Monter;
    Trait t;
    std::optional<double> hauteur;  ///< Present exactly for `Aplanir`.
};

struct ZonePlane {
    Zone zone;
    double hauteur = 0;
    double bord = 0;  ///< Width of the soft border outside the polygon, metres.
};

/// An erasing stroke (`gomme`) has no density, height or species.
struct Foret {
    bool gomme = false;
    Trait t;
    double densite = 0;
    double hauteur = 0;
    std::optional<Essence> essence;
};

struct ForetZone {
    Zone zone;
    double densite = 0;
    double hauteur = 0;
    std::optional<Essence> essence;
};

struct Herbe {
    bool gomme = false;
    Trait t;
};

struct ArbreAjoute {
    Geo pos;
    double hauteur = 0;
    std::optional<Essence> essence;
};

struct ArbreRetire {
    Geo pos;
};

struct ArbreDeplace {
    Geo de;
    Geo vers;
};

/// A clearing: no tree, ground cover or object inside.
struct Vide {
    Zone zone;
};

struct Repere {
    RepereKind quoi = RepereKind::Controle;
    Geo pos;
};

struct ObjetAjoute {
    std::string modele;
    Geo pos;
    double angle = 0;
};

struct ObjetRetire {
    std::string modele;
    Geo pos;
};

struct ObjetDeplace {
    std::string modele;
    Geo de;
    Geo vers;
    double angle = 0;
};

using RetoucheKind = std::variant<Relief, ZonePlane, Foret, ForetZone, Herbe, ArbreAjoute, ArbreRetire, ArbreDeplace,
                                  Vide, Repere, ObjetAjoute, ObjetRetire, ObjetDeplace>;

struct Retouche {
    std::string id;
    bool cachee = false;  ///< A hidden edit stays in the document and has no effect.
    RetoucheKind kind;
};

struct RetouchesDocument {
    uint64_t version = 0;  ///< Lets a save detect that another one came first.
    std::vector<Retouche> retouches;
};

/// The edit as a `Kind`, or null when it is of another kind or hidden.
template <class Kind>
[[nodiscard]] const Kind* visible_as(const Retouche& edit) {
    return edit.cachee ? nullptr : std::get_if<Kind>(&edit.kind);
}

}  // namespace marl::retouche
