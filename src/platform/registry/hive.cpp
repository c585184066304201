/*
 * Keeps a registry file as a tree of keys, with index_ leading from a key's folded path straight
 * to its node. EnsurePath and AddChild grow the tree, and Values decodes a key's section when it
 * is first needed. Changes to values and newly created keys go through MarkChanged, which gives
 * the key a place in sections_ and sets dirty_. Serialize walks sections_ in order, copying the
 * text of untouched sections and writing the others from their values; MarkSaved then records the
 * file's new stamp.
 */
#include "platform/registry/hive.h"

#include "platform/registry/hive_parser.h"
#include "platform/registry/name_comparison.h"
#include "platform/registry/section_writer.h"

#include <sys/stat.h>

#include <algorithm>

namespace platform::registry {

namespace {

// "\Software\Wine\" becomes "Software\Wine"; doubled backslashes inside stay. The result points
// into the caller's text.
std::string_view TrimSeparators(std::string_view path) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return path;
}

}  // namespace

FileStamp StampOf(const std::filesystem::path& file) {
    struct stat status {};
    // Any failure of stat, not only a missing file, gives the default stamp.
    if (stat(file.c_str(), &status) != 0)
        return FileStamp{};
    return StampOf(status);
}

FileStamp StampOf(const struct stat& status) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = static_cast<uint64_t>(status.st_size);
    // Widened before multiplying so the product is formed in 64 bits; 2 seconds and 5 nanoseconds
    // give 2000000005.
    stamp.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return stamp;
}

Hive::Hive(std::filesystem::path file, std::string defaultHeader)
    : file_(std::move(file)), defaultHeader_(std::move(defaultHeader)) {
    // The root has no name and no parent and is indexed under the empty path. index_, parent and
    // children hold plain pointers into nodes_, so its elements must not move when it grows.
    nodes_.emplace_back();
    nodes_.front().contentLoaded = true;
    index_.emplace(std::string(), &nodes_.front());
}

KeyNode* Hive::Find(std::string_view path) {
    // Folds the whole path at once, while EnsurePath folds name by name and joins with
    // backslashes; both must give the same text or existing keys would not be found.
    auto found = index_.find(std::string_view(WineFoldedName(TrimSeparators(path))));
    return found == index_.end() ? nullptr : found->second;
}

// Returns the key at path, creating missing levels, or null for a path with an empty name inside.
// firstCreated, when given, must point to a null pointer; it receives the topmost new key and
// stays null if nothing was created.
KeyNode* Hive::EnsurePath(std::string_view path, bool keepFileOrder, KeyNode** firstCreated) {
    path = TrimSeparators(path);
    if (path.empty())
        return Root();
    std::vector<std::string_view> names;
    std::string folded;
    // foldedEnds[i] is the length of the folded path down to name i. For "A\BC\D", if folding
    // keeps the lengths, the ends are 1, 4 and 6, so the first 4 characters are the index key of
    // "A\BC".
    std::vector<std::size_t> foldedEnds;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find('\\', start), path.size());
        names.push_back(path.substr(start, end - start));
        // Two backslashes in a row end here, before any node has been created.
        if (names.back().empty())
            return nullptr;
        if (!folded.empty())
            folded += '\\';
        folded += WineFoldedName(names.back());
        foldedEnds.push_back(folded.size());
        start = end + 1;
    }
    if (auto found = index_.find(std::string_view(folded)); found != index_.end())
        return found->second;

    // Keys mostly arrive next to a sibling, so search for the nearest existing
    // ancestor from the bottom up and create only what lies below it.
    KeyNode* node = Root();
    // level is the first name to create. If "A\BC" exists and "A\BC\D" does not, the first probe
    // finds the parent and only "D" is added; if no ancestor is found, level reaches 0 and
    // creation starts below the root.
    std::size_t level = names.size() - 1;
    while (level > 0) {
        auto found = index_.find(std::string_view(folded).substr(0, foldedEnds[level - 1]));
        if (found != index_.end()) {
            node = found->second;
            break;
        }
        --level;
    }
    for (; level < names.size(); ++level) {
        node = AddChild(node, names[level], folded.substr(0, foldedEnds[level]), keepFileOrder);
        if (firstCreated && !*firstCreated)
            *firstCreated = node;
    }
    return node;
}

KeyNode* Hive::AddChild(KeyNode* parent, std::string_view name, std::string foldedPath, bool keepFileOrder) {
    KeyNode& node = nodes_.emplace_back();
    node.name = std::string(name);
    node.parent = parent;
    // A new key has no section text to decode, so Values must leave its list alone.
    node.contentLoaded = true;
    if (keepFileOrder) {
        parent->children.push_back(&node);
    } else {
        // Goes before the first sibling that sorts after it, which keeps an already sorted list
        // sorted.
        auto position = std::find_if(parent->children.begin(), parent->children.end(),
                                     [&](const KeyNode* sibling) { return CompareWineNames(sibling->name, name) > 0; });
        parent->children.insert(position, &node);
    }
    index_.emplace(std::move(foldedPath), &node);
    return &node;
}

bool Hive::IsCreatablePath(std::string_view path) {
    // After trimming, a doubled backslash is the only way to get an empty name, the case in which
    // EnsurePath returns null. An empty path passes and means the root.
    return TrimSeparators(path).find("\\\\") == std::string_view::npos;
}

KeyNode* Hive::Create(std::string_view path, std::chrono::system_clock::time_point now) {
    KeyNode* firstCreated = nullptr;
    KeyNode* node = EnsurePath(path, false, &firstCreated);
    // Marks only the key asked for; parents created on the way get no section of their own. A key
    // that already existed keeps its time.
    if (node && firstCreated)
        MarkChanged(node, now);
    return node;
}

std::string Hive::PathOf(const KeyNode* node) const {
    std::vector<const std::string*> names;
    // Collects names from the key upwards and stops before the nameless root, so the root and a
    // null node both give an empty path.
    for (; node && node->parent; node = node->parent)
        names.push_back(&node->name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty())
            path += '\\';
        path += **name;
    }
    return path;
}

std::vector<RegistryValue>& Hive::Values(KeyNode* node) {
    if (!node->contentLoaded) {
        HiveParser::DecodeSection(*this, *node);
        // Set after decoding, so an exception there leaves the key still to be decoded.
        node->contentLoaded = true;
    }
    return node->values;
}

const RegistryValue* Hive::FindValue(KeyNode* node, std::string_view name) {
    Values(node);
    auto found = node->valuePlaces.find(WineFoldedName(name));
    // valuePlaces maps a folded name to its index in values. The pointer returned goes stale once
    // a value is added to the key or removed from it.
    return found == node->valuePlaces.end() ? nullptr : &node->values[found->second];
}

bool Hive::SetValue(KeyNode* node, RegistryValue value, std::chrono::system_clock::time_point now) {
    std::vector<RegistryValue>& values = Values(node);
    std::string folded = WineFoldedName(value.name);
    if (auto found = node->valuePlaces.find(folded); found != node->valuePlaces.end()) {
        // Wine keeps the name as first written and changes the data in place.
        RegistryValue& existing = values[found->second];
        // Writing the same data again changes neither the key's time nor dirty_.
        if (existing.type == value.type && existing.data == value.data)
            return false;
        existing.type = value.type;
        existing.data = std::move(value.data);
        MarkChanged(node, now);
        return true;
    }
    // Where Wine would put it, so the values enumerate the same before and
    // after Wine rewrites the file.
    auto position = std::find_if(values.begin(), values.end(), [&](const RegistryValue& other) {
        return CompareWineNames(other.name, value.name) > 0;
    });
    std::size_t place = static_cast<std::size_t>(position - values.begin());
    // The comparison adds 0 or 1: inserting at place 1 turns places 0, 1, 2 into 0, 2, 3. The new
    // name joins the map only afterwards, or it would be shifted too.
    for (auto& [otherName, otherPlace] : node->valuePlaces)
        otherPlace += otherPlace >= place;
    values.insert(position, std::move(value));
    node->valuePlaces.emplace(std::move(folded), place);
    MarkChanged(node, now);
    return true;
}

bool Hive::DeleteValue(KeyNode* node, std::string_view name, std::chrono::system_clock::time_point now) {
    Values(node);
    auto found = node->valuePlaces.find(WineFoldedName(name));
    if (found == node->valuePlaces.end())
        return false;
    std::size_t place = found->second;
    node->valuePlaces.erase(found);
    // Closes the gap the same way: after place 1 goes, 0, 2, 3 become 0, 1, 2.
    for (auto& [otherName, otherPlace] : node->valuePlaces)
        otherPlace -= otherPlace > place;
    node->values.erase(node->values.begin() + static_cast<std::ptrdiff_t>(place));
    MarkChanged(node, now);
    return true;
}

void Hive::GiveSection(KeyNode* node) {
    // The section goes right after the one that precedes the key in a
    // depth-first walk, which is where Wine itself would write it.
    auto lastSectionIn = [](auto& self, KeyNode* subtree) -> KeyNode* {
        // Searching the children from last to first, and the key itself only after them, finds the
        // section that a depth-first walk reaches last in this subtree.
        for (auto child = subtree->children.rbegin(); child != subtree->children.rend(); ++child)
            if (KeyNode* found = self(self, *child))
                return found;
        return subtree->hasSection ? subtree : nullptr;
    };
    KeyNode* predecessor = nullptr;
    // Looks through the earlier siblings, nearest first, then at the parent, then repeats one
    // level up. The parent comes after the siblings because the walk visits it before them.
    for (KeyNode* walk = node; walk->parent && !predecessor; walk = walk->parent) {
        auto& siblings = walk->parent->children;
        auto self = std::find(siblings.begin(), siblings.end(), walk);
        while (self != siblings.begin() && !predecessor) {
            --self;
            predecessor = lastSectionIn(lastSectionIn, *self);
        }
        if (!predecessor && walk->parent->hasSection)
            predecessor = walk->parent;
    }
    // With no predecessor the section goes to the front. Nodes store their own iterators, so
    // sections_ must keep these valid across insertions.
    auto insertAt = predecessor ? std::next(predecessor->sectionPosition) : sections_.begin();
    node->sectionPosition = sections_.insert(insertAt, node);
    node->hasSection = true;
}

void Hive::MarkChanged(KeyNode* node, std::chrono::system_clock::time_point now) {
    // Decoding must come before the changed flag: Serialize writes a changed key from its values,
    // and a key not yet decoded would lose the ones in its text.
    Values(node);
    if (!node->hasSection)
        GiveSection(node);
    node->changed = true;
    node->changedAt = now;
    dirty_ = true;
}

void Hive::MarkSaved(const FileStamp& stamp) {
    stamp_ = stamp;
    // The keys' own changed flags stay set, because their sectionText still holds the old text and
    // Serialize must go on writing them from their values.
    dirty_ = false;
}

std::string Hive::Serialize() {
    std::string out;
    // Room for the old text, an eighth more and 4096 bytes, so that modest growth needs no
    // reallocation: 80000 bytes reserve 94096.
    out.reserve(text_.size() + text_.size() / 8 + 4096);
    out += text_.empty() ? std::string_view(defaultHeader_) : header_;
    auto ensureBlankLine = [&out] {
        if (out.empty())
            return;
        if (out.back() != '\n')
            out += '\n';
        std::string_view text = out;
        // The second ending recognises a blank line in text with CR LF line ends.
        if (!text.ends_with("\n\n") && !text.ends_with("\n\r\n"))
            out += '\n';
    };
    bool previousWritten = false;
    for (KeyNode* node : sections_) {
        // A section without text of its own has nothing to copy and is written from its values.
        bool write = node->changed || node->sectionText.empty();
        // A copied section also needs the blank line when it follows a written one. Between two
        // copied sections nothing is added, so their original spacing is kept.
        if (write || previousWritten)
            ensureBlankLine();
        if (write)
            AppendSection(out, PathOf(node), *node);
        else
            out += node->sectionText;
        previousWritten = write;
    }
    return out;
}

}  // namespace platform::registry
