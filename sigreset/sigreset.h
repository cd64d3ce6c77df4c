// sigreset: removes every user's auto-signature. Deletes AUTOSIG.TXT and
// AUTOSIG.MAP in the auto-signature directory and marks each user record of
// USERS in the data directory as having none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/counted_string.h"

// A record of the board's user file, as far as sigreset reads it; everything
// else belongs to the board and is written back exactly as read.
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

// Exit code when a user record cannot be read in full or written back, or the
// user file's close fails after the writes.
constexpr int Exit_Record_Error = 1;

// Deletes AutoSigDir + AUTOSIG.TXT and AutoSigDir + AUTOSIG.MAP; a deletion
// that fails is ignored.
void Delete_Signature_Files();

// Sets both words of every user record from record 1 on to -1, printing
// "Re-Setting: <name>" for each. "Error opening USERS." when the file cannot
// be opened. A record that cannot be read in full or written is reported on
// standard error with its number and the program ends with Exit_Record_Error;
// a record not read in full is never written. Run as root, a user file (or
// auto-signature file) refused for a link also gets one line on standard
// error naming the link.
void Reset_User_Signatures();

// The whole program: configuration check, signature files, user records.
void Sigreset_Main();
