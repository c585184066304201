#pragma once

#include <cstdint>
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
// library sees, and the name is kept exactly as it was passed in.
class TCustomFileStream {
public:
    // Throws EFileStreamError when the file cannot be opened or created.
    TCustomFileStream(const std::string& fileName, int flags, std::uint16_t& mode);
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

private:
    std::string fileName_;
    int handle_ = -1;
};

// Every file the library has open for one component, in opening order.
class TCabStream {
public:
    TCabStream() = default;
    ~TCabStream();
    TCabStream(const TCabStream&) = delete;
    TCabStream& operator=(const TCabStream&) = delete;

    int OpenFile(const std::string& fileName, int flags, std::uint16_t* mode = nullptr);
    TCustomFileStream* FindStream(int handle) const;
    // Throws ECabError "File Handle not valid" for a handle not in the list.
    void CloseFile(int handle);
    void CloseAll();
    std::size_t Count() const { return streams_.size(); }

private:
    std::vector<std::unique_ptr<TCustomFileStream>> streams_;
};

// Makes the folder that will hold FileName, with every missing parent.
void EnsureFileFolder(const std::string& fileName);

}  // namespace archive
