#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace archive {

// Event types of the cabinet components. Those fed by notifications run on
// the owner's thread; the others are called where the work happens.
using TOnstatusChange = std::function<void(std::uint64_t bytesprocessed, std::uint64_t totalbytes)>;
using TOnOpenfile = std::function<void(const std::string& FileName, int filehandle, std::uint16_t mode)>;
using TOnreadfile = std::function<void(const std::string& FileName, int filehandle, int bytesread)>;
using TOnwritefile = std::function<void(const std::string& FileName, int filehandle, int byteswritten)>;
using TOnseekfile = std::function<void(const std::string& FileName, int filehandle, int distance, int seektype)>;
using TOnClosefile = std::function<void(const std::string& FileName, int fhandle)>;
using TOnGetTempfile = std::function<void(const std::string& FileName)>;
using TOnPlaceFile = std::function<void(const std::string& FileName)>;
using TAfterCopyFile = std::function<void(const std::string& Filename, bool execute)>;
using TOnBeginProcess = std::function<void()>;
using TOnEndProcess = std::function<void()>;
using TOnDeleteFile = std::function<void(const std::string& FileName)>;
using TOnGetNextCab = std::function<void(std::string& CabinetName, std::string& DiskName)>;
using TOnAddingFile = std::function<void(const std::string& FullPath, const std::string& FileName, bool& AllowAdd)>;
using TBeforeCopyFile = std::function<void(std::string& Filename, bool overwrite)>;
using TOnSetNextCab = std::function<void(std::string& CabinetName)>;

}  // namespace archive
