#pragma once

#include <string>

namespace catalog {

// Where archives are kept: "Quorvex Backups" beside My Documents, or, under a
// configured root, a folder per Windows user below it. Computed once and
// cached until the root changes.

// The folder beside My Documents; "C:\Quorvex Backups" when My Documents is
// unknown or shorter than four characters.
std::string GetDefaultBackupFolder();

// The backup folder as the configured root and the registry give it, neither
// cached nor created. Throws ERegistryError when the user's registry cannot be
// read (a damaged hive, a folder value of the wrong type) and std::out_of_range
// when there is no current user to name the folder under the root.
std::string WorkOutBackupFolder();

// The backup folder, created (one level) when missing. When working it out
// fails with an error the folder is "C:\Backups"; a creation that merely does
// not succeed keeps the path, and the caller's write test refuses it.
std::string GetBackupFolder();

// Forgets the cached folder, takes root (may be empty) as the configured root
// and answers the new backup folder.
std::string SetBackupRoot(const std::string& root);

// Takes folder itself (a Windows path) as the backup folder of this run, in
// place of the one the options give; it is not created.
void UseBackupFolder(const std::string& folder);

}  // namespace catalog
