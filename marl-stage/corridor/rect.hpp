#pragma once

#include "marl-base/rect.hpp"
