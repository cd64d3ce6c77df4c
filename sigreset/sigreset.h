// sigreset: removes every user's auto-signature. Deletes AUTOSIG.TXT and
// AUTOSIG.MAP in the auto-signature directory and marks each user record of
// USERS in the data directory as having none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/counted_string.h"

// A record of the board's user file, as far as sigreset reads it; everything
// but the two words belongs to the board and is never written.
struct UserRecord {
    String255 Name;                 // a length byte of 0: no user in this record
    std::uint8_t Board_Data[193];
    std::uint8_t AutoSigWord1[2];   // integer, little-endian: the user's reference
    std::uint8_t AutoSigWord2[2];   // into the auto-signature files; -1 for none
};
static_assert(sizeof(UserRecord) == 453);
static_assert(offsetof(UserRecord, Name) == 0);
static_assert(offsetof(UserRecord, AutoSigWord1) == 449);
static_assert(offsetof(UserRecord, AutoSigWord2) == 451);

constexpr std::size_t User_Record_Size = sizeof(UserRecord);

// Exit code when the work was not done in full: a user record cannot be read
// in full or its words written, the user file is cut short by another
// program during the pass, the user file's close fails after the writes, or
// an auto-signature file that is there cannot be deleted.
constexpr int Exit_Record_Error = 1;

// Exit code when USERS cannot be opened for writing: nothing was changed,
// the auto-signature files are kept (the users still point into them).
constexpr int Exit_No_User_File = 66;

// Exit code of --if-idle when another program has USERS open or locked (a
// node with a caller online): nothing was changed.
constexpr int Exit_Callers_Online = 75;

// --if-idle: a run that finds USERS open or locked in another program ends
// with Exit_Callers_Online instead of going on. Until the next call.
void Set_If_Idle(bool if_idle);

// Opens DataDir + USERS. for reading and writing. When it cannot be opened:
// "Error opening USERS." on standard output, one line on standard error
// with the reason, and the program ends with Exit_No_User_File. Other
// programs that have it open or locked (pc::Find_File_Holders) are named on
// standard error, one line each; with --if-idle the program then ends with
// Exit_Callers_Online.
void Open_User_File();

// Deletes AutoSigDir + AUTOSIG.TXT and AutoSigDir + AUTOSIG.MAP. A file that
// is not there is no failure; one that is there but cannot be deleted is
// named on standard error with the reason, and the run goes on (its exit
// code is then Exit_Record_Error).
void Delete_Signature_Files();

// Sets both words of every user record of the open user file, from record 1
// on, to -1 (words that hold -1 already are not written again), printing
// "Re-Setting: <name>" for each, and closes the file.
// A record that cannot be read in full or written is reported on standard
// error with its number and the program ends with Exit_Record_Error; a
// record not read in full is never written.
void Reset_User_Signatures();

// The whole program: configuration check, user file opened, signature
// files, user records.
void Sigreset_Main();
