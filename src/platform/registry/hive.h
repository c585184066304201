#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::registry {

// A value as Wine holds it: string types as UTF-16LE bytes, the rest raw.
struct RegistryValue {
    std::string name;  // UTF-8; "" is the default value
    uint32_t type = 0;
    std::string data;

    bool operator==(const RegistryValue&) const = default;
};

// Identity of a file's current contents, to notice when someone else saved it.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& file);
// The stamp of a file already examined, for one read through an open handle.
FileStamp StampOf(const struct stat& status);

struct KeyNode {
    std::string name;  // as the file spells it
    KeyNode* parent = nullptr;
    std::vector<KeyNode*> children;  // enumeration order

    // A key has a [section] in the file when it has values or no subkeys
    // (the root's is "[]"); other keys exist only as parts of longer paths.
    bool hasSection = false;
    std::list<KeyNode*>::iterator sectionPosition;
    std::string_view sectionText;  // original text, kept while unchanged
    std::size_t sectionLine = 0;

    bool changed = false;  // its section is written anew on save
    std::chrono::system_clock::time_point changedAt;

    bool contentLoaded = false;           // values are decoded on first use
    std::vector<std::string> extraLines;  // #class, #link and the like
    std::vector<RegistryValue> values;
    // The folded name of each value and its place in `values`: a file need
    // not hold the values in Wine's order, so a search by order could miss one.
    std::unordered_map<std::string, std::size_t> valuePlaces;
};

// One registry file in memory. Untouched sections keep their original text
// (views into `text`), so saving reproduces them byte for byte.
class Hive {
public:
    Hive(std::filesystem::path file, std::string defaultHeader);
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::filesystem::path& File() const { return file_; }
    std::filesystem::path PrefixRoot() const { return file_.parent_path(); }

    // Paths are relative to the hive root, components separated by backslashes;
    // leading and trailing backslashes are ignored; "" is the root itself.
    KeyNode* Root() { return &nodes_.front(); }
    KeyNode* Find(std::string_view path);
    // A path Create accepts: no empty component between backslashes.
    static bool IsCreatablePath(std::string_view path);
    // Creates what is missing; nullptr for a path with an empty component.
    KeyNode* Create(std::string_view path, std::chrono::system_clock::time_point now);
    std::string PathOf(const KeyNode* node) const;

    std::vector<RegistryValue>& Values(KeyNode* node);
    const RegistryValue* FindValue(KeyNode* node, std::string_view name);
    // Each answers whether the hive changed.
    bool SetValue(KeyNode* node, RegistryValue value, std::chrono::system_clock::time_point now);
    bool DeleteValue(KeyNode* node, std::string_view name, std::chrono::system_clock::time_point now);

    bool Dirty() const { return dirty_; }
    void MarkSaved(const FileStamp& stamp);
    const FileStamp& Stamp() const { return stamp_; }
    std::string Serialize();

    int writers = 0;  // live TRegistry objects with writes in this hive

private:
    friend class HiveParser;

    // Finds or makes the nodes of `path`; new ones carry no section yet.
    KeyNode* EnsurePath(std::string_view path, bool keepFileOrder, KeyNode** firstCreated);
    KeyNode* AddChild(KeyNode* parent, std::string_view name, std::string foldedPath, bool keepFileOrder);
    void GiveSection(KeyNode* node);
    void MarkChanged(KeyNode* node, std::chrono::system_clock::time_point now);

    std::filesystem::path file_;
    std::string text_;
    std::string_view header_;
    std::string defaultHeader_;
    std::deque<KeyNode> nodes_;
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, KeyNode*, PathHash, std::equal_to<>> index_;  // folded path -> key
    std::list<KeyNode*> sections_;
    FileStamp stamp_;
    bool dirty_ = false;
};

}  // namespace platform::registry
