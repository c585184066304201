#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/backup_crypt.h"
#include "catalog/item_problems.h"
#include "restore/archive_fault.h"

namespace restore {

// What a check of one archive found.
struct ArchiveCheck {
    std::vector<std::string> Checked;            // what was checked and held, in order, in words
    ArchiveFault Fault;                          // the first fault found, in the unpack's words; none when whole
    std::vector<catalog::ItemProblem> Problems;  // what the backup could not save, as its problems.txt says
    bool Whole() const { return !Fault.Found(); }
};

// Checks the archive at a host path without unpacking it anywhere, for the
// same faults that make an unpack fail, worded alike: an encrypted archive
// (".pak" in any case) is first decrypted with password, which authenticates
// every chunk, into a private temporary folder that goes when the check
// ends. Then the cabinet's header and entries are read, every data block is
// decoded with its checksum and size checked, the entries of each folder
// must cover its data exactly, and index.txt is compared with the entries:
// each file it names must be there, and every other entry must be named by it.
//
// progress hears the decryption's caption and percent; its false stops the
// check there, and the decrypted copy goes with it.
ArchiveCheck VerifyArchive(const std::filesystem::path& archivePath, const std::string& password,
                           const archive::ProgressCallback& progress = {});

}  // namespace restore
