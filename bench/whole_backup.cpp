// A whole backup, from the first staged file to the finished archive, of a
// sample environment of about 1 GB (two mail stores of several files, an
// address book, a My Documents of text, pictures and thousands of small
// notes), against the plain pipeline doing the same work: `cp -r` of the same
// sources followed by `gcab -cz` of the copy. One run times both in each
// order (peer first, then ours; ours first, then the peer), each step
// starting with all earlier writes synced, and reports the ratios.
//
// Ours runs exactly as the program does: the backup run window (offscreen)
// on the wizard's tree with every item checked, so its 100 ms start delay and
// its progress display are counted too.
//
// Usage: bench_whole_backup [CORPUS-MB] (900 unless given; the notes and the
// address book add about 100 MB). Finds qvx-sample-env and cabcorpus in
// QVX_BUILD_DIR, else beside or above itself.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

#include "backup/forms/backup_form.h"
#include "backup/forms/backup_wiz.h"
#include "backup/staging_engine.h"
#include "mailenv/identities.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

using bench::Measure;
using bench::RunProgram;
using bench::Timing;

std::uintmax_t TreeBytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// Short notes of a few kilobytes each, as a My Documents gathers them.
void WriteNotes(const fs::path& folder, int count) {
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "Minutes of meeting " + std::to_string(line) + ": budget, schedule and review of the project.\r\n";
    for (int note = 0; note < count; ++note) {
        const fs::path dir = folder / ("Notes " + std::to_string(note / 200));
        fs::create_directories(dir);
        std::ofstream(dir / ("note " + std::to_string(note) + ".txt"), std::ios::binary)
            << text.substr(static_cast<std::size_t>(note % 97) * 131, 2048 + (note * 7919) % 20000);
    }
}

// The sample environment grown to size: the corpus's mail stores shared out
// to the identities' store folders, its documents and the notes into My
// Documents, and an address book of a few megabytes.
std::vector<fs::path> GrowSample(const fs::path& build, const fs::path& work, const std::string& megabytes) {
    RunProgram({(build / "cabcorpus").string(), (work / "corpus").string(), megabytes});
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    std::vector<fs::path> sources;
    for (const std::string& id : identities)
        sources.push_back(platform::ToHostPath(mailenv::GetIdentityStoreRoot(id)));
    std::size_t store = 0;
    for (const auto& entry : fs::directory_iterator(work / "corpus")) {
        if (entry.path().extension() != ".dbx")
            continue;
        fs::rename(entry.path(), sources[store % sources.size()] / ("Folder " + std::to_string(store) + ".dbx"));
        ++store;
    }
    const fs::path documents = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    fs::rename(work / "corpus" / "docs", documents / "Corpus");
    WriteNotes(documents / "Notes", 5000);
    const fs::path addressBook = platform::ToHostPath(mailenv::GetAddressBookFile());
    std::ofstream book(addressBook, std::ios::binary | std::ios::app);
    for (int card = 0; card < 60000; ++card)
        book << "Contact " << card << '\0' << "contact" << card << "@example.org" << '\0' << "+7 495 "
             << 1000000 + card * 37 << '\0';
    sources.push_back(addressBook);
    sources.push_back(documents);
    sources.push_back(platform::ToHostPath(mailenv::GetFavoritesFolder()));
    return sources;
}

int RunOurBackup(const std::string& archiveName) {
    backup::TBackupWiz wizard(nullptr);
    wizard.show();
    backup::TBackupForm form(nullptr);
    form.Tree = wizard.Tree;
    form.ArchiveName = archiveName;
    return form.exec();
}

void PrintRound(const char* title, const Timing& peer, const Timing& ours) {
    std::printf(
        "%s cp -r + gcab -cz %.2f s wall / %.2f s cpu, our backup %.2f s wall / %.2f s cpu; "
        "ours/peer: wall %.2f, cpu %.2f\n",
        title, peer.Wall, peer.Processor, ours.Wall, ours.Processor, ours.Wall / peer.Wall,
        ours.Processor / peer.Processor);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string megabytes = argc > 1 ? argv[1] : "900";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const fs::path build = bench::FindBuildFolder("qvx-sample-env");
    const testsupport::TemporaryFolder folder("qvx-bench-backup");
    const fs::path work = folder.Path();
    setenv("TMPDIR", work.c_str(), 1);
    int exitCode = 0;
    try {
        const fs::path prefix = work / "prefix";
        RunProgram({(build / "qvx-sample-env").string(), prefix.string()});
        platform::SetCurrentPrefix(prefix);
        const fs::path backups = platform::ToHostPath(catalog::SetBackupRoot(""));
        const std::vector<fs::path> sources = GrowSample(build, work, megabytes);
        std::uintmax_t bytes = 0;
        for (const fs::path& source : sources)
            bytes += fs::is_directory(source) ? TreeBytes(source) : fs::file_size(source);
        std::printf("sources: %.1f MB in %zu places\n", static_cast<double>(bytes) / (1 << 20), sources.size());

        const fs::path copy = work / "copy";
        const fs::path peerCabinet = work / "peer.cab";
        const auto peer = [&] {
            return Measure(RUSAGE_CHILDREN, [&] {
                fs::create_directories(copy);
                std::vector<std::string> command{"cp", "-r"};
                for (const fs::path& source : sources)
                    command.push_back(source.string());
                command.push_back(copy.string());
                RunProgram(command);
                std::vector<std::string> pack{"gcab", "-cz", peerCabinet.string()};
                for (const auto& entry : fs::recursive_directory_iterator(copy))
                    if (entry.is_regular_file())
                        pack.push_back(fs::relative(entry.path(), copy).string());
                RunProgram(pack, copy);
            });
        };
        const auto ours = [&](const std::string& name) {
            int result = 0;
            const Timing timing = Measure(RUSAGE_SELF, [&] { result = RunOurBackup(name); });
            if (result != platform::mrOk)
                throw std::runtime_error("our backup ended with " + std::to_string(result));
            return timing;
        };
        const auto clean = [&] {
            fs::remove_all(copy);
            fs::remove(peerCabinet);
            for (const auto& entry : fs::directory_iterator(backups))
                fs::remove(entry.path());
        };

        const Timing peerFirst = peer();
        const Timing oursSecond = ours("01-01-2020 00-00-01.qvx");
        std::printf("archives: ours %.1f MB, gcab -cz %.1f MB\n",
                    static_cast<double>(fs::file_size(backups / "01-01-2020 00-00-01.qvx")) / (1 << 20),
                    static_cast<double>(fs::file_size(peerCabinet)) / (1 << 20));
        clean();
        const Timing oursFirst = ours("01-01-2020 00-00-02.qvx");
        const Timing peerSecond = peer();
        clean();
        PrintRound("peer first:", peerFirst, oursSecond);
        PrintRound("ours first:", peerSecond, oursFirst);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_whole_backup: %s\n", error.what());
        exitCode = 1;
    }
    return exitCode;
}
