#pragma once

#include <chrono>
#include <functional>

#include "brix-app/rendu/cache_dir.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"
#include "brix-app/tests/test_app.hpp"
#include "standin/route/routes.hpp"

namespace brix::app {

/// An application whose stages get their route folders from the test.
struct RoutedApp : TestApp {
    [[nodiscard]] StageFolder stage(std::string_view id = "col") const {
        return must(named_stage(*app.stage_library, id));
    }

    /// The stage's vegetation, through the application's cache.
    [[nodiscard]] LibraryResult<SharedVegetation> read_vegetation(const StageFolder& stage) const {
        return app.vegetation_cache->current_vegetation(app.game, render_cache_dir(*app.stage_library), stage);
    }

    void lay(const stage::Route& route, std::string_view id = "col") const {
        must(standin::write_route(route, stage(id).route_dir()));
    }

    /// Rewrites route.json as a later version of itself.
    void alter(const std::function<void(Json&)>& change) const {
        const Path file = stage().route_file();
        const auto written = std::filesystem::last_write_time(file);
        Json document = json(must(read_text_file(file)));
        change(document);
        must(write_file(file, document.text()));
        std::filesystem::last_write_time(file, written + std::chrono::seconds(2));
    }

    /// The body of a binary answer under speciales/col/rendu/.
    [[nodiscard]] std::string fetch(std::string_view path) const {
        Response response = call("GET", format("speciales/col/rendu/{}", path));
        if (response.content_type != "application/octet-stream") throw std::runtime_error(response.body);
        return std::move(response.body);
    }

    /// "404 tuile: tuile hors de l'arbre".
    [[nodiscard]] std::string refusal(std::string_view api_path) const {
        const Answer answer = get(api_path);
        return format("{}: {}", answer.outcome(), answer.body["erreur"].as_string().value_or(""));
    }
};

template <class T>
[[nodiscard]] T value_at(std::string_view bytes, size_t offset) {
    return load<T>(as_bytes(bytes.substr(offset, sizeof(T))).data());
}

}  // namespace brix::app
