#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalog {

// index.txt lies at the top of the staging folder and of every archive; it is
// the only description of what an archive holds.
inline constexpr const char* kIndexFileName = "index.txt";
inline constexpr char kIndexFieldSeparator = '\x03';

// One line of the index, its five fields by position.
struct IndexEntry {
    std::string StagedName;      // name in the staging folder; "#.doc"/"#.fav" for a folder
    std::string Origin;          // source file name, key path, full path or relative path
    std::string IdOrAttr;        // identity id, or decimal attributes of a folder item
    std::string IdentityNumber;  // identity number in decimal, identity items only
    std::string UserName;        // the identity's user name, identity items only
};

// The five fields joined by the separator, always four of them, no line end.
// A field cannot carry the separator or a line break (a user name or a host
// file name may hold them), so such bytes are written as '_' and the item
// keeps to its own line.
std::string FormatIndexLine(const IndexEntry& entry);

// Fields by position with empty ones kept in place. A line with fewer than
// four separators leaves the missing fields empty (an empty line gives five
// empty fields); the fifth field ends at a fifth separator and anything after
// it is dropped. Never fails.
IndexEntry ParseIndexLine(std::string_view line);

// The staged name of a file line as it may be opened in the staging folder:
// not empty, not "." or "..", no folder separators ('\\', '/'), no drive or
// stream colon and no control bytes. Folder entries ("#.doc") pass too.
bool IsFlatStagedName(std::string_view stagedName);

// Names in the relative paths of lines restored into a folder (folder items,
// message store files) are written escaped, so that every name a host folder
// can hold comes back as it was: the escape byte ':' followed by two
// upper-case hexadecimal digits stands for one byte. Escaped are ':' itself,
// the backslash (the path separator of the index), control bytes (line ends
// and the field separator among them) and bytes that are no part of a valid
// UTF-8 sequence. Windows allows none of ':', '\\' and control bytes in a name
// and the former reader refused ':', so every earlier line reads as before.
inline constexpr char kIndexNameEscape = ':';
std::string EscapeIndexName(std::string_view name);

// The names of a relative path, unescaped; empty for "" (the folder itself).
// nullopt when the path could lead out of the folder it is joined to or is no
// path this program writes: a name empty, "." or ".." (also once unescaped),
// holding '/' or a NUL byte (also once unescaped), or an escape byte not
// followed by two hexadecimal digits. A backslash from an escape is part of
// its name, never a separator. Raw control bytes other than NUL pass, as
// earlier indexes wrote them.
std::optional<std::vector<std::string>> SplitRelativePath(std::string_view relativePath);

// True when SplitRelativePath accepts the path.
bool IsContainedRelativePath(std::string_view relativePath);

// A symbolic link of a backed-up folder is staged as a file holding the
// link's target, under "<K>.link<ext>" instead of "<K><ext>": the staged
// name tells it from a copied file (a file of an earlier archive may carry
// the reparse-point attribute too), and its line's attributes carry
// FILE_ATTRIBUTE_REPARSE_POINT.
std::string LinkStagedName(long long number, std::string_view extension);
bool IsLinkStagedName(std::string_view stagedName);

// The extension of a staged name: the text from its last point on ("" when it
// has none), as the component of a line is told by it.
std::string StagedNameExtension(std::string_view stagedName);

// Writes every line followed by CR LF (an empty list gives an empty file) at a
// Windows path. Throws std::runtime_error naming the file when it cannot be
// written: an archive without its index could not be restored.
void SaveIndexFile(const std::string& windowsPath, const std::vector<std::string>& lines);

// The lines of an index file, split at CR LF, at a lone CR and at a lone LF as
// the class library's text lists do; a last line without line end counts, an
// empty file has no lines. A missing or unreadable file gives no lines.
std::vector<std::string> LoadIndexFile(const std::string& windowsPath);

// The same split of an index already read.
std::vector<std::string> SplitIndexLines(std::string_view text);

}  // namespace catalog
