// mkstrings: creates the board's prompt file STRINGS.DAT in the current
// directory, or completes a shorter one, with the built-in default prompts.
// Records already in the file are never changed.
#pragma once

#include <cstddef>
#include <string_view>

#include "pc/counted_string.h"

constexpr std::size_t Prompt_Count = 181;

// The prompt file, in the current directory.
inline constexpr std::string_view Prompt_File_Name = "STRINGS.DAT";

// One record of STRINGS.DAT: a counted string of up to 80 characters.
using PromptRecord = CountedString<80>;
static_assert(sizeof(PromptRecord) == 81);

// The default prompts, entries 1..181 (entry 0 unused); entry k is the
// default of prompt number k, which lives in record k - 1 of the file.
extern PromptRecord PromptTable[Prompt_Count + 1];

// Exit code when STRINGS.DAT can be neither opened nor created, or a record
// cannot be written.
constexpr int Exit_Prompt_File_Error = 1;

// Fills PromptTable with the defaults; the bytes after each text are zero.
void Build_Prompt_Table();

// Names the model whose mode a STRINGS.DAT made here takes
// (pc::Set_New_File_Model): the board's files beside it, else its CONFIG.BBS,
// only their modes looked at.
void Name_New_Prompt_File_Model();

// Looks at STRINGS.DAT for reading and is done when it holds 181 records or
// more; otherwise opens it for writing (creating it when there is none) and
// appends the defaults for every record from the file's record count up to
// 181. A file that cannot be opened or created, or a write that fails, is
// reported on standard error with the reason and ends the program with
// Exit_Prompt_File_Error.
void Complete_Prompt_File();

// The whole program.
void Mkstrings_Main();
