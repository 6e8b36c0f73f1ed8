// Linked in place of the build's own update settings: each is a blank, long enough for a test to write a value over.

#include "brix-app/maj/build_settings.hpp"

namespace brix::app {

const update::BuildSettings build_settings{
    "<version>       ",
    "<address>                               ",
    "<keys>                                                          ",
};

}  // namespace brix::app
