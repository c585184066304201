#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace archive {

// Open-flag bits of the cabinet library (C run-time values).
inline constexpr int kOpenWriteOnly = 0x0001;
inline constexpr int kOpenReadWrite = 0x0002;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenExclusive = 0x0400;
inline constexpr int kOpenBinary = 0x8000;

// Seek origins as the library passes them.
inline constexpr int kSeekFromStart = 0;
inline constexpr int kSeekFromCurrent = 1;
inline constexpr int kSeekFromEnd = 2;

// A file opened for the cabinet library: the descriptor is the handle the
// library sees, and the name is kept exactly as it was passed in. Only
// regular files are opened: a FIFO or a device named by a cabinet would
// block the worker or never end.
class TCustomFileStream {
public:
    // Throws EFileStreamError when the file cannot be opened or created.
    TCustomFileStream(const std::string& fileName, int flags, std::uint16_t& mode);
    // Takes over a descriptor already open on fileName.
    TCustomFileStream(const std::string& fileName, int descriptor);
    // A new file beside hostPath, made 0600 with O_EXCL, that takes
    // hostPath's place only on Commit; hostPath is not touched before.
    // fileName names it in messages. Throws EFileStreamError.
    static std::unique_ptr<TCustomFileStream> Replacing(const std::string& fileName,
                                                        const std::filesystem::path& hostPath);
    // Opens hostPath to read, under the name fileName. Throws EFileStreamError.
    static std::unique_ptr<TCustomFileStream> ReadingAt(const std::string& fileName, const std::string& hostPath);
    // Removes a replacement that was never committed.
    ~TCustomFileStream();
    TCustomFileStream(const TCustomFileStream&) = delete;
    TCustomFileStream& operator=(const TCustomFileStream&) = delete;

    int Handle() const { return handle_; }
    const std::string& FileName() const { return fileName_; }

    // Each returns what the system did: bytes moved (short on end of file or
    // failure, -1 when nothing could be done) or the new position.
    std::int64_t Read(void* buffer, std::size_t count);
    std::int64_t Write(const void* buffer, std::size_t count);
    std::int64_t Seek(std::int64_t distance, int origin);

    // A replacement: closed and renamed over its target, synced first when
    // a file is there to be replaced. Throws
    // EFileStreamError; the replacement is then removed.
    void Commit();

private:
    std::string fileName_;
    int handle_ = -1;
    std::string replacement_;  // host path of an uncommitted replacement
    std::string target_;       // host path the replacement takes the place of
};

// Every file the library has open for one component, in opening order.
class TCabStream {
public:
    TCabStream() = default;
    ~TCabStream();
    TCabStream(const TCabStream&) = delete;
    TCabStream& operator=(const TCabStream&) = delete;

    int OpenFile(const std::string& fileName, int flags, std::uint16_t* mode = nullptr);
    // Opens a file to read by its host path, kept under fileName for the library.
    int OpenFileAt(const std::string& fileName, const std::string& hostPath, std::uint16_t* mode = nullptr);
    // Adds a descriptor of a file made elsewhere for the library, so it never
    // reopens the file by its name; mode is that of a created file.
    int AdoptFile(const std::string& fileName, int descriptor, std::uint16_t* mode = nullptr);
    // Opens a replacement for hostPath (TCustomFileStream::Replacing) and
    // makes its folder if missing. Closed any way but CommitFile, the
    // replacement is removed and hostPath stays as it was.
    int OpenReplacement(const std::string& fileName, const std::filesystem::path& hostPath);
    TCustomFileStream* FindStream(int handle) const;
    // Throws ECabError "File Handle not valid" for a handle not in the list.
    void CloseFile(int handle);
    // Commits a replacement and closes it. Throws ECabError "File Handle not
    // valid" or EFileStreamError; the handle is closed either way.
    void CommitFile(int handle);
    void CloseAll();
    std::size_t Count() const { return streams_.size(); }

private:
    int Add(std::unique_ptr<TCustomFileStream> stream);
    // Takes the stream out of the list. Throws ECabError "File Handle not valid".
    std::unique_ptr<TCustomFileStream> Remove(int handle);

    std::vector<std::unique_ptr<TCustomFileStream>> streams_;
};

// Makes the folder that will hold FileName, with every missing parent.
void EnsureFileFolder(const std::string& fileName);

}  // namespace archive
