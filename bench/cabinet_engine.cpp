// Cabinet engine against the real peers, in one run: packing against
// `gcab -cz` (time and size) and unpacking against `cabextract`. The data is
// a copy of system headers (text, like mail) and shared libraries (binary).
// Prints ratios; > 1 means the engine is faster.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cabinet/fci.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"

namespace fs = std::filesystem;
namespace hf = platform::cabinet::host_files;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::uintmax_t CopyTree(const fs::path& from, const fs::path& to, std::uintmax_t budget, const std::string& suffix)
{
    std::uintmax_t copied = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator() && copied < budget; it.increment(error)) {
        if (error || !it->is_regular_file() || it->is_symlink())
            continue;
        if (!suffix.empty() && it->path().string().find(suffix) == std::string::npos)
            continue;
        fs::path target = to / std::to_string(copied) += it->path().filename();
        if (fs::copy_file(it->path(), target, error))
            copied += fs::file_size(target);
    }
    return copied;
}

bool NextCabinet(PCCAB, std::uint32_t, void*) { return false; }
long Status(unsigned, std::uint32_t, std::uint32_t cb2, void*) { return static_cast<long>(cb2); }

bool Pack(const fs::path& source, const fs::path& cabinet)
{
    CCAB parameters;
    parameters.cb = CB_MAX_DISK;
    parameters.cbFolderThresh = 50'000'000;
    std::snprintf(parameters.szCab, sizeof parameters.szCab, "%s", cabinet.filename().c_str());
    std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", cabinet.parent_path().c_str());
    ERF error;
    HFCI context = FCICreate(&error, hf::FilePlaced, hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close,
                             hf::Seek, hf::Delete, hf::TemporaryFile, &parameters, nullptr);
    bool ok = context != nullptr;
    for (const auto& entry : fs::directory_iterator(source)) {
        std::string path = entry.path();
        std::string name = entry.path().filename();
        ok = ok && FCIAddFile(context, path.data(), name.data(), false, NextCabinet, Status, hf::OpenInfo,
                              tcompTYPE_MSZIP);
    }
    ok = ok && FCIFlushCabinet(context, false, NextCabinet, Status);
    FCIDestroy(context);
    return ok;
}

struct Target {
    fs::path folder;
};

std::intptr_t Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note)
{
    if (type == fdintCOPY_FILE) {
        std::string path = (static_cast<Target*>(note->pv)->folder / note->psz1).string();
        return hf::Open(path.data(), _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IWRITE);
    }
    if (type == fdintCLOSE_FILE_INFO) {
        hf::Close(note->hf);
        return 1;
    }
    return 0;
}

bool Unpack(const fs::path& cabinet, const fs::path& target)
{
    fs::create_directories(target);
    ERF error;
    HFDI context =
        FDICreate(hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek, cpuUNKNOWN, &error);
    Target state{target};
    std::string name = cabinet.filename();
    std::string folder = cabinet.parent_path().string() + "/";
    bool ok = FDICopy(context, name.data(), folder.data(), 0, Notify, nullptr, &state);
    FDIDestroy(context);
    return ok;
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "cabbench-XXXXXX").string();
    fs::path work = mkdtemp(pattern.data());
    fs::path source = work / "src";
    fs::create_directories(source);
    std::uintmax_t text = CopyTree("/usr/include", source, 48u << 20, ".h");
    std::uintmax_t binary = CopyTree("/usr/lib/x86_64-linux-gnu", source, 16u << 20, ".so");
    std::printf("data: %.1f MiB text, %.1f MiB binary\n", text / 1048576.0, binary / 1048576.0);

    const int rounds = 3;
    double ours = 1e9, gcab = 1e9, oursOut = 1e9, cabextract = 1e9;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
        auto start = Clock::now();
        if (!Pack(source, work / "out" / "ours.cab"))
            return 1;
        ours = std::min(ours, Seconds(start));
        start = Clock::now();
        if (Shell("cd '" + source.string() + "' && gcab -cz '" + (work / "out" / "gcab.cab").string() + "' *") != 0)
            return 1;
        gcab = std::min(gcab, Seconds(start));

        start = Clock::now();
        if (!Unpack(work / "out" / "ours.cab", work / "out" / "x-ours"))
            return 1;
        oursOut = std::min(oursOut, Seconds(start));
        start = Clock::now();
        if (Shell("cabextract -q -d '" + (work / "out" / "x-cabextract").string() + "' '" +
                  (work / "out" / "ours.cab").string() + "'") != 0)
            return 1;
        cabextract = std::min(cabextract, Seconds(start));
    }
    auto oursSize = fs::file_size(work / "out" / "ours.cab");
    auto gcabSize = fs::file_size(work / "out" / "gcab.cab");
    std::printf("pack:   engine %.3f s, gcab -cz %.3f s, speed ratio %.2f\n", ours, gcab, gcab / ours);
    std::printf("size:   engine %ju, gcab -cz %ju, size ratio %.4f\n", oursSize, gcabSize,
                static_cast<double>(oursSize) / gcabSize);
    std::printf("unpack: engine %.3f s, cabextract %.3f s, speed ratio %.2f\n", oursOut, cabextract,
                cabextract / oursOut);
    fs::remove_all(work);
    return 0;
}
