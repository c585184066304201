#pragma once

#include <string>

namespace backup {

// The staging folder: QUORVX33 in %TEMP%, flat, one backup or restore at a time.
std::string StagingFolderPath();

// Creates the staging folder with every missing parent when needed and empties
// it of files left by an earlier run; the path, without a trailing backslash.
std::string PrepareStagingFolder();

// Empties the staging folder and removes it; one that still holds anything
// stays, silently.
void RemoveStagingFolder();

// Deletes the files directly in a folder, read-only ones too; sub-folders and
// what they hold stay. Never reports a failure.
void EmptyFolder(const std::string& folder);

// Deletes a folder with everything in it, depth-first, ignoring every failure.
// A symbolic link inside the tree is removed as a link: what it points to
// lies outside the tree and is left alone.
void DeleteFolderTree(const std::string& folder);

}  // namespace backup
