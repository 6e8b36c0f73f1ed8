#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// What a desktop application asks of the user's session.

namespace marl {

enum class Language { English, French, German, Spanish, Italian, Portuguese };

/// The language of the user's interface; English for any other.
[[nodiscard]] Language ui_language();

/// Returns when the user closes the box; false at once when there is no display to show it on.
bool show_message_box(std::string_view caption, std::string_view text);

bool open_in_default_browser(std::string_view address);

/// The file names of the programs that run now, without their folders.
[[nodiscard]] std::vector<std::string> running_programs();

/// A text value under the current user's registry key; none where there is no registry.
[[nodiscard]] std::optional<std::string> user_registry_text(std::string_view key, std::string_view value);

struct WebWindow {
    /// The inner size, in logical units.
    struct Size {
        int width = 0;
        int height = 0;
    };

    std::string title;
    std::string address;
    Path data_folder;  ///< where the web view keeps its profile
    Size size;
    Size minimum_size;

    /// Asked at each close request. None closes the window at once. A script is run in the page, and the window
    /// closes when it gives true or cannot be started.
    std::function<std::optional<std::string>()> close_confirmation;
};

/// Shows the page in a window until that is closed. On the main thread only.
/// The error tells why the window or its web view could not be made.
[[nodiscard]] Result<void, std::string> run_web_window(const WebWindow& window);

}  // namespace marl
