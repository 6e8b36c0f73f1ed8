#pragma once

#include <dlfcn.h>

#include <string>

#include "marl-base/result.hpp"

namespace marl {

/// GTK 3, or a library on top of it, loaded at run time so that the program also starts where it is not installed.
/// Its objects are plain pointers here.
class Gtk {
public:
    /// Loads the library and connects to the display.
    [[nodiscard]] static Result<Gtk, std::string> load(const char* library_name) {
        const Gtk gtk(::dlopen(library_name, RTLD_NOW | RTLD_GLOBAL));
        if (!gtk.library_) return refuse("{}", ::dlerror());
        gtk.call("gtk_disable_setlocale");  // or the C library would read and write decimal commas
        if (!gtk.call<int>("gtk_init_check", nullptr, nullptr)) return refuse("no display");
        return gtk;
    }

    /// Calls a function of the library, or of one that it uses, by its name.
    template <class Return = void, class... Arguments>
    Return call(const char* name, Arguments... arguments) const {
        void* function = ::dlsym(library_, name);
        if (!function) fatal(name);
        return reinterpret_cast<Return (*)(Arguments..., ...)>(function)(arguments...);
    }

private:
    explicit Gtk(void* library) : library_(library) {}
    void* library_;
};

}  // namespace marl
