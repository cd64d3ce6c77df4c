// The default prompt texts in code page 437, generated at build time from
// prompts.txt: text k - 1 is the default of prompt number k.
#pragma once

#include <string_view>

#include "mkstrings/mkstrings.h"

extern const std::string_view Default_Prompt_Texts[Prompt_Count];
