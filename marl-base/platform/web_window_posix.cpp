/*
 * Shows a web page in a GTK window and blocks until the window closes. WebKitGTK is loaded at run
 * time and its functions are called by name, so the argument types at each call must match the C
 * signatures. The Shell lives on the stack of run_web_window, and the callbacks get its address
 * while gtk_main runs.
 */
#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/gtk.hpp"

namespace marl {
namespace {

struct Shell {
    const Gtk& gtk;
    const WebWindow& settings;
    void* view = nullptr;

    /// Always claims the request: the window goes only once the loop has ended.
    static int on_close_request(void* /*window*/, void* /*event*/, Shell* shell) {
        // The script's answer comes later, through on_answer; until then the window stays open.
        // Without a script the loop ends at once.
        if (const auto script = shell->settings.close_confirmation()) {
            constexpr ptrdiff_t up_to_nul = -1;
            shell->gtk.call("webkit_web_view_evaluate_javascript", shell->view, script->c_str(), up_to_nul, nullptr,
                            nullptr, nullptr, on_answer, shell);
        } else {
            shell->gtk.call("gtk_main_quit");
        }
        return 1;
    }

    static void on_answer(void* view, void* result, Shell* shell) {
        const Gtk& gtk = shell->gtk;
        void* value = gtk.call<void*>("webkit_web_view_evaluate_javascript_finish", view, result, nullptr);
        // No value: the page cannot run scripts, and must not keep the window open for ever.
        if (!value || gtk.call<int>("jsc_value_to_boolean", value)) gtk.call("gtk_main_quit");
        // The finish call hands over a reference, which is released here.
        if (value) gtk.call("g_object_unref", value);
    }
};

void* create_view(const Gtk& gtk, const Path& data_folder) {
    // Property names alternate with their values, and the null ends the list.
    void* data = gtk.call<void*>("webkit_website_data_manager_new", "base-data-directory", data_folder.c_str(),
                                 "base-cache-directory", (data_folder / "cache").c_str(), nullptr);
    void* context = gtk.call<void*>("webkit_web_context_new_with_website_data_manager", data);
    return gtk.call<void*>("webkit_web_view_new_with_context", context);
}

}  // namespace

Result<void, std::string> run_web_window(const WebWindow& window) {
    constexpr int top_level = 0;
    MARL_TRY(const Gtk gtk, Gtk::load("libwebkit2gtk-4.1.so.0"));
    Shell shell{gtk, window, create_view(gtk, window.data_folder)};

    void* frame = gtk.call<void*>("gtk_window_new", top_level);
    gtk.call("gtk_window_set_title", frame, window.title.c_str());
    gtk.call("gtk_window_set_default_size", frame, window.size.width, window.size.height);
    // The minimum is set on the view, so the window's own frame comes on top of it.
    gtk.call("gtk_widget_set_size_request", shell.view, window.minimum_size.width, window.minimum_size.height);
    gtk.call("gtk_container_add", frame, shell.view);
    gtk.call<unsigned long>("g_signal_connect_data", frame, "delete-event", Shell::on_close_request, &shell, nullptr,
                            0);
    gtk.call("webkit_web_view_load_uri", shell.view, window.address.c_str());
    gtk.call("gtk_widget_show_all", frame);
    gtk.call("gtk_widget_grab_focus", shell.view);
    // Runs until one of the callbacks calls gtk_main_quit; the frame is destroyed only after that,
    // and takes the view with it.
    gtk.call("gtk_main");
    gtk.call("gtk_widget_destroy", frame);
    return {};
}

}  // namespace marl
