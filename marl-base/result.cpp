#include "marl-base/result.hpp"

namespace marl {

namespace {

/// The user reads French: the system's own words, in its language, never reach a message.
constexpr std::pair<std::errc, std::string_view> io_words_table[] = {
    {std::errc::no_such_file_or_directory, "introuvable"},
    {std::errc::is_a_directory, "un dossier, pas un fichier"},
    {std::errc::not_a_directory, "un élément du chemin n'est pas un dossier"},
    {std::errc::directory_not_empty, "dossier non vide"},
    {std::errc::file_exists, "existe déjà"},
    {std::errc::permission_denied, "accès refusé"},
    {std::errc::operation_not_permitted, "opération interdite"},
    {std::errc::read_only_file_system, "disque en lecture seule"},
    {std::errc::no_space_on_device, "disque plein"},
    {std::errc::file_too_large, "fichier trop grand"},
    {std::errc::too_many_symbolic_link_levels, "un lien, qui n'est pas suivi"},
    {std::errc::too_many_links, "un fichier à plusieurs noms"},
    {std::errc::no_such_device_or_address, "pas un fichier ordinaire"},
    {std::errc::no_such_device, "pas un fichier ordinaire"},
    {std::errc::device_or_resource_busy, "occupé par un autre programme"},
    {std::errc::text_file_busy, "occupé par un autre programme"},
    {std::errc::filename_too_long, "nom trop long"},
    {std::errc::invalid_argument, "nom ou opération invalide"},
    {std::errc::cross_device_link, "pas sur le même disque"},
    {std::errc::io_error, "erreur du disque"},
    {std::errc::too_many_files_open, "trop de fichiers ouverts"},
    {std::errc::too_many_files_open_in_system, "trop de fichiers ouverts"},
    {std::errc::not_enough_memory, "mémoire insuffisante"},
    {std::errc::resource_unavailable_try_again, "momentanément indisponible"},
    {std::errc::interrupted, "interrompu"},
    {std::errc::timed_out, "délai dépassé"},
    {std::errc::broken_pipe, "tube fermé à l'autre bout"},
    {std::errc::bad_file_descriptor, "fichier mal ouvert"},
    {std::errc::executable_format_error, "pas un programme"},
    {std::errc::function_not_supported, "non pris en charge par le système"},
    {std::errc::not_supported, "non pris en charge par le système"},
    {std::errc::connection_refused, "connexion refusée"},
    {std::errc::connection_reset, "connexion coupée"},
    {std::errc::connection_aborted, "connexion abandonnée"},
    {std::errc::not_connected, "pas connecté"},
    {std::errc::address_in_use, "adresse déjà prise"},
    {std::errc::address_not_available, "adresse indisponible"},
    {std::errc::network_unreachable, "réseau injoignable"},
    {std::errc::host_unreachable, "hôte injoignable"},
};

}  // namespace

std::string io_words(std::error_code code) {
    for (const auto& [condition, words] : io_words_table) {
        if (code == condition) return std::string(words);
    }
    return format("erreur système {}", code.value());
}

IoError io_error(std::error_code code) { return {code, io_words(code)}; }

ReadError::ReadError(Io error) : kind(std::move(error)) {}
ReadError::ReadError(Truncated error) : kind(std::move(error)) {}
ReadError::ReadError(Invalid error) : kind(std::move(error)) {}
ReadError::ReadError(Unsupported error) : kind(std::move(error)) {}
ReadError::ReadError(Stated error) : kind(std::move(error)) {}
ReadError::ReadError(const ReadError&) = default;
ReadError::ReadError(ReadError&&) noexcept = default;
ReadError& ReadError::operator=(const ReadError&) = default;
ReadError& ReadError::operator=(ReadError&&) noexcept = default;
ReadError::~ReadError() = default;

std::string ReadError::text() const {
    return std::visit(
        Overloaded{
            [](const Io& e) { return format("{} impossible : {}", e.writing ? "écriture" : "lecture", e.message); },
            [](const Truncated& e) {
                return format("fichier tronqué ({} à l'octet {} : {} attendus, {} restants)", e.what, e.at, e.need,
                              e.have);
            },
            [](const Invalid& e) { return format("{} invalide : {}", e.what, e.message); },
            [](const Unsupported& e) { return format("non pris en charge : {}", e.message); },
            [](const Stated& e) { return e.message; },
        },
        kind);
}

Failure truncated(std::string_view what, size_t at, size_t need, size_t have) {
    return Failure(ReadError::Truncated{std::string(what), at, need, have});
}

Failure vinvalid(std::string_view what, fmt::string_view pattern, fmt::format_args args) {
    return Failure(ReadError::Invalid{std::string(what), fmt::vformat(pattern, args)});
}

}  // namespace marl
