#pragma once

#include "brix/command.hpp"

// Each command is in the file of its name, and has a row in main.cpp.

namespace brix {}  // namespace brix
