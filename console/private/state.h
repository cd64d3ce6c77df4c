// The console state as the toolkit's own units write it.
#pragma once

#include "console/console.h"

namespace console::internal {

Console_State& Mutable_State();

}  // namespace console::internal
