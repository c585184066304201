// The program's command line, run as the real executable on sample
// environments, with no display: backups and their exit codes, a stop by
// SIGTERM, the catalogue as text and JSON, checking archives, restoring them,
// keeping the newest, one run at a time on a prefix or a backup folder, what
// killed runs left behind, and the systemd units.

#include "backup/staging_engine.h"
#include "catalog/archive_names.h"
#include "mailenv/identities.h"
#include "platform/run_lock.h"
#include "platform/user_interaction.h"
#include "platform/windows_environment.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_run.h"
#include "settings/options.h"
#include "support/incomplete_archive.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/whole_backup.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ReadTree;
using testsupport::RunCommand;
using testsupport::WriteFile;

// The outcome of one completed run. exitCode keeps its -1 when the process did not exit normally,
// so a crash can match none of the codes the tests expect, which are 0, 1, 2, 3, 4 and 64.
struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
    // Joins both streams, standard output first. The tests use it for failure messages, and for
    // searches where it does not matter on which stream a text came.
    std::string All() const { return out + err; }
};

// Without QVX_BUILD_DIR the current folder is taken, so the tests must then be started from the
// folder that holds the built program, the two unit files and the translation.
fs::path BuildFolder() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return build ? fs::path(build) : fs::path(".");
}

// Files directly in a folder, by name.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The overload with an error code makes a missing folder yield no entries instead of throwing.
    // An empty set therefore means either an empty folder or none at all, and a test that needs
    // the difference has to ask fs::exists as well. Subfolders are listed by name but not entered.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

void SetModified(const fs::path& file, int daysAfter2020) {
    // The days count from a point three times 365 days before now, so the resulting date itself
    // means nothing; what counts is the order between files. A file set with 9 is eight days newer
    // than one set with 1, and small day numbers stay well in the past.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3);
    fs::last_write_time(file, base + std::chrono::hours(24 * daysAfter2020));
}

// The tests of this suite share one work folder, one copy of the program, one options file and one
// sample prefix. A test that turns encryption on therefore turns it off again at its end, and a
// test that damages or changes a prefix makes one of its own under a name no other test uses.
class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This has to come first: Work() dereferences work_, and the paths of the program, the
        // options and the prefix are all built on Work().
        work_ = new testsupport::TemporaryFolder();
        // The options, the password's record and the log in the test's own
        // folders, for this process and the program alike.
        setenv("XDG_CONFIG_HOME", (Work() / "config").c_str(), 1);
        // Setting these in this process is enough for the program too, because Environment()
        // starts from a copy of this process's environment and leaves both variables as they are.
        setenv("XDG_STATE_HOME", (Work() / "state").c_str(), 1);
        fs::create_directories(OptionsFile().parent_path());
        // Replaces the whole mode with 0700, so the folder is closed to other accounts whatever
        // the umask gave it when it was created.
        fs::permissions(OptionsFile().parent_path(), fs::perms::owner_all);
        // A copy of the program, so that its options file is the test's own.
        fs::create_directories(Bin());
        // The copy takes over the permissions of the source, so it stays executable. A missing
        // program makes copy_file throw, which ends the set-up here instead of letting the tests
        // run into a program that is not there.
        fs::copy_file(BuildFolder() / "backup", Program());
        for (const char* shipped : {"quorvex-backup.service", "quorvex-backup.timer", "backup_en.qm"})
            fs::copy_file(BuildFolder() / shipped, Bin() / shipped);
        // This prefix is the default of Run() and the one BackUpInto() saves. Tests read it and
        // back it up but do not change its contents, so that its state is the same in whatever
        // order they run.
        MakeSamplePrefix(Prefix());
    }
    static void TearDownTestSuite() {
        delete work_;
        work_ = nullptr;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them work_ is null.
    static fs::path Work() { return work_->Path(); }
    static fs::path Bin() { return Work() / "bin"; }
    static fs::path Program() { return Bin() / "backup"; }
    // Must agree with the XDG_CONFIG_HOME set in SetUpTestSuite: SaveOptions() writes to this path
    // directly, while the program finds the file through the variable. If the two part, the tests
    // change options no run ever reads.
    static fs::path OptionsFile() { return Work() / "config" / "quorvex-backup" / "backup.opt"; }
    static fs::path Prefix() { return Work() / "prefix"; }
    static fs::path RuntimeFolder() { return Work() / "runtime"; }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves this helper only, not
    // the calling test, which goes on with whatever prefix was made.
    static void MakeSamplePrefix(const fs::path& prefix) {
        const auto made = testsupport::MakeSampleEnvironment(prefix);
        ASSERT_EQ(made.exitCode, 0) << made.text;
    }

    // The environment of a run: the prefix, a runtime folder of the test's
    // own for the single-instance lock, and no display at all.
    static QProcessEnvironment Environment(const fs::path& prefix) {
        // Taking the whole environment over keeps PATH and the XDG folders of SetUpTestSuite; the
        // lines below then replace or remove only what would tie a run to the machine or session
        // the tests are started in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WINEPREFIX", QString::fromStdString(prefix.string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeFolder().string()));
        // LC_ALL outranks LANG and the other LC_ variables. The tests compare English messages,
        // and the sample holds a user name outside ASCII, so the locale must be both neutral and
        // UTF-8.
        environment.insert("LC_ALL", "C.UTF-8");
        // systemd sets this variable for the processes of its units. Without the removal a run
        // could look like one started by a unit whenever the tests themselves run inside one.
        environment.remove("INVOCATION_ID");
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        return environment;
    }

    // Returns at once without waiting for the program, so that a caller can signal it in the
    // middle of its work. The arguments go over as a list, with no shell between, so folders with
    // spaces in their names need no quoting. An empty workingFolder leaves the program in the
    // test's own current folder.
    static void Start(QProcess& process, const std::vector<std::string>& arguments, const fs::path& prefix,
                      const fs::path& workingFolder = {}) {
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        // The environment and the working folder take effect when the process starts, so both have
        // to be set before start().
        process.setProcessEnvironment(Environment(prefix));
        if (!workingFolder.empty())
            process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        process.start(QString::fromStdString(Program().string()), list);
    }

    // Runs the program to its end and collects everything it wrote. The write channel is closed
    // even when input is empty, so a run that reads standard input meets its end instead of
    // waiting for ever.
    static Finished Run(const std::vector<std::string>& arguments, const std::string& input = {},
                        const fs::path& prefix = Prefix(), const fs::path& workingFolder = {}) {
        QProcess process;
        Start(process, arguments, prefix, workingFolder);
        // The bytes are only queued here. They go out while waitForFinished() works, and the
        // channel closes once they are written, so closing it right away loses nothing. QProcess
        // also buffers both output streams meanwhile, so a long output cannot block the program.
        process.write(input.data(), static_cast<qint64>(input.size()));
        process.closeWriteChannel();
        // With -1 there is no time limit; the default of 30 seconds could cut off a slow backup
        // and report a result too early.
        process.waitForFinished(-1);
        Finished finished;
        // After a death by signal exitCode() means nothing, so -1 stands in for it and such a run
        // cannot pass as a success.
        finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        finished.out = process.readAllStandardOutput().toStdString();
        finished.err = process.readAllStandardError().toStdString();
        return finished;
    }

    // A backup into a folder of its own; the archive made.
    static fs::path BackUpInto(const fs::path& folder, const std::vector<std::string>& more = {}) {
        fs::create_directories(folder);
        // Whatever the caller adds comes after the folder: with {"--keep", "2"} the program gets
        // --backup --folder, the folder, --keep 2. Encryption is not an argument; it follows from
        // the options saved last.
        std::vector<std::string> arguments{"--backup", "--folder", folder.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const Finished finished = Run(arguments);
        EXPECT_EQ(finished.exitCode, 0) << finished.All();
        // The first line of standard output is the archive's path. When nothing was printed the
        // result is an empty path, and the failed expectation above has already told why.
        return fs::path(finished.out.substr(0, finished.out.find('\n')));
    }

    // Changes the current prefix of this process as a side effect, as CabFolders(),
    // IdentitiesOf(), StoreOf() and ReadState() do. Every ToHostPath() after such a call answers
    // for the prefix named last, so a test working with two prefixes must set the right one again.
    // The program's runs are not affected; they get theirs through WINEPREFIX. The folder returned
    // need not exist.
    static fs::path StagingFolder(const fs::path& prefix) {
        platform::SetCurrentPrefix(prefix);
        return platform::ToHostPath(backup::StagingFolderPath());
    }

    // A sample prefix with a large document, so that a run lasts long enough
    // to be caught at any step.
    static void MakeLargePrefix(const fs::path& prefix) {
        MakeSamplePrefix(prefix);
        platform::SetCurrentPrefix(prefix);
        // 48u << 20 is 50,331,648 bytes, or 48 MiB. Random bytes hardly compress, so packing and
        // encrypting have as much to do as copying, and each of these steps lasts long enough for
        // a signal to arrive within it.
        WriteFile(platform::ToHostPath(mailenv::GetMyDocumentsFolder()) / "large.bin",
                  testsupport::RandomBytes(48u << 20, 7));
    }

    // Reads a run's standard error until it reports step, keeping what it
    // read in seen; false when the run ended first.
    static bool WaitForStep(QProcess& process, const std::string& step, std::string& seen) {
        // A program that could not be started counts like one that ended before the step: the
        // answer is false and seen stays as it was.
        if (!process.waitForStarted())
            return false;
        // canReadLine(), waitForReadyRead() and readAll() work on the current read channel, which
        // is standard output unless changed. Progress is reported on standard error, so without
        // this line the loop would wait for the wrong stream.
        process.setReadChannel(QProcess::StandardError);
        // The search covers all that was read so far, not just the latest piece, so a step whose
        // text arrives split over two reads is still found.
        while (seen.find(step) == std::string::npos && process.state() == QProcess::Running) {
            // Waiting when a full line is already buffered could sleep past the very step sought,
            // because no further output need come soon.
            if (!process.canReadLine())
                process.waitForReadyRead(-1);
            seen += process.readAll().toStdString();
        }
        // Searched once more because the loop also ends when the process does: a step found in the
        // last piece read still counts, though the process may be gone by then.
        return seen.find(step) != std::string::npos;
    }

    // For callers that need no record of the output. What was read up to the step is dropped, so a
    // test that later searches the messages must use the other overload.
    static bool WaitForStep(QProcess& process, const std::string& step) {
        std::string seen;
        return WaitForStep(process, step, seen);
    }

    // The private temporary folders of runs in the prefix's temporary folder.
    static std::vector<fs::path> CabFolders(const fs::path& prefix) {
        platform::SetCurrentPrefix(prefix);
        std::vector<fs::path> folders;
        // %TEMP% is expanded for the current prefix, which is why the prefix is set first. If the
        // temporary folder does not exist, Names() gives nothing and the result is empty rather
        // than an error.
        const fs::path temp = platform::ToHostPath(platform::ExpandEnvironmentStrings("%TEMP%"));
        for (const std::string& name : Names(temp))
            if (name.starts_with("CAB") && fs::is_directory(temp / name))
                folders.push_back(temp / name);
        return folders;
    }

    // What a restore puts back, as a prefix holds it now: each identity's
    // message store, My Documents and the address book.
    struct RestoredState {
        // One entry for each identity, in the order of IdentitiesOf(), so Stores[0] belongs to the
        // identity ids[0]. The tests that map one identity onto another rely on that match.
        std::vector<std::map<std::string, std::string>> Stores;
        std::map<std::string, std::string> Documents;
        std::string AddressBook;
        // Compares the stores, the documents and the address book member by member. In C++20 it
        // also provides the !=, which the tests use to make sure that a change really changed
        // something.
        bool operator==(const RestoredState&) const = default;
    };

    // The order of this list is what "first" and "second identity" mean in the tests, and what the
    // indices of RestoredState::Stores follow.
    static std::vector<std::string> IdentitiesOf(const fs::path& prefix) {
        platform::SetCurrentPrefix(prefix);
        std::vector<std::string> ids;
        mailenv::GetIdentityList(ids);
        return ids;
    }

    static fs::path StoreOf(const fs::path& prefix, const std::string& id) {
        platform::SetCurrentPrefix(prefix);
        return platform::ToHostPath(mailenv::GetIdentityStoreRoot(id));
    }

    static RestoredState ReadState(const fs::path& prefix) {
        RestoredState state;
        for (const std::string& id : IdentitiesOf(prefix))
            state.Stores.push_back(ReadTree(StoreOf(prefix, id)));
        // Set again so that the two reads below do not lean on what the helpers in the loop left
        // as the current prefix.
        platform::SetCurrentPrefix(prefix);
        state.Documents = ReadTree(platform::ToHostPath(mailenv::GetMyDocumentsFolder()));
        state.AddressBook = ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile()));
        return state;
    }

    // Work done since a backup: a new document, a changed message store of
    // the first identity, a changed address book.
    // Each call changes them anew, so one prefix serves several rounds.
    static void ChangeSinceBackup(const fs::path& prefix) {
        // Appends to what is there and starts from nothing when the file is missing. A second call
        // on the same prefix therefore writes "newnew" into the document, which differs from the
        // state after the first call as well as from the state of the backup.
        const auto change = [](const fs::path& file, const std::string& text) {
            WriteFile(file, (fs::exists(file) ? ReadFile(file) : std::string()) + text);
        };
        // The prefix must hold at least one identity, since front() of an empty list is undefined.
        // The sample prefixes hold two.
        const std::string first = IdentitiesOf(prefix).front();
        change(StoreOf(prefix, first) / "Inbox.dbx", "changed since");
        platform::SetCurrentPrefix(prefix);
        change(platform::ToHostPath(mailenv::GetMyDocumentsFolder()) / "written after the backup.txt", "new");
        change(platform::ToHostPath(mailenv::GetAddressBookFile()), "changed address book");
    }

    // Takes the archive's path from a run that is already over. It serves restores as well,
    // because a restore prints the path of its safety archive as the first line in the same way. A
    // failed run is recorded by the expectation, and the test goes on.
    static fs::path ArchiveMade(const Finished& made) {
        EXPECT_EQ(made.exitCode, 0) << made.All();
        return fs::path(made.out.substr(0, made.out.find('\n')));
    }

    // A plain archive and one encrypted with "secret" of prefix in folder; the
    // options are left plain.
    static std::pair<fs::path, fs::path> PlainAndEncryptedArchives(const fs::path& prefix, const fs::path& folder) {
        fs::create_directories(folder);
        // The first run is plain only because the options are plain when this helper is called; it
        // does not set them itself.
        const fs::path plain = ArchiveMade(Run({"--backup", "--folder", folder.string()}, {}, prefix));
        SaveOptions(true, "secret");
        const fs::path encrypted = ArchiveMade(Run({"--backup", "--folder", folder.string()}, {}, prefix));
        // Puts back plain options and an empty password. Later restores of the encrypted archive
        // must then get the password on standard input and cannot succeed by a stored one.
        SaveOptions(false, "");
        return {plain, encrypted};
    }

    // Starts from fresh options, so every field but these two falls back to its default, and the
    // file is written whole. That is also how a test repairs a file it damaged before. The
    // assertion leaves only this helper.
    static void SaveOptions(bool encrypt, const std::string& password) {
        settings::TOptions options;
        options.EncryptBackups = encrypt;
        options.Password = password;
        ASSERT_TRUE(settings::SaveOptionsTo(OptionsFile(), options));
    }

    // A pointer, so that the folder is made in SetUpTestSuite and goes in TearDownTestSuite rather
    // than living from static initialisation to the end of the process.
    static testsupport::TemporaryFolder* work_;
};

testsupport::TemporaryFolder* CommandLine::work_ = nullptr;

// The backup comes from the program, while the restore is done by calling the library in this
// process: unpack into a staging folder, plan from the index, then restore. This ties what the
// program writes to what the restore code reads without going through --restore, which has tests
// of its own below.
TEST_F(CommandLine, ABackupFromTheCommandLineIsWholeAndRestores) {
    const Finished finished = Run({"--backup"});
    ASSERT_EQ(finished.exitCode, 0) << finished.All();
    EXPECT_NE(finished.err.find("Copying messages: 0%\n"), std::string::npos) << "plain lines off a terminal";
    EXPECT_NE(finished.err.find("Creating backup file: 100%\n"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("Backup completed successfully"), std::string::npos);
    const fs::path archive(finished.out.substr(0, finished.out.find('\n')));
    EXPECT_EQ(archive.extension(), ".qvx");
    // Into the backup folder of the options: the default one beside My Documents.
    platform::SetCurrentPrefix(Prefix());
    EXPECT_TRUE(fs::equivalent(archive.parent_path(), platform::ToHostPath(catalog::GetDefaultBackupFolder())));
    EXPECT_EQ(archive, fs::canonical(archive)) << "a path as the user names it, not through the prefix's drives";
    // Also proves that the lock file and temporary files are gone from the folder. It holds only
    // while no other test makes a successful backup of this shared prefix without --folder, since
    // such an archive would land here too.
    EXPECT_EQ(Names(archive.parent_path()), std::set<std::string>{archive.filename().string()});
    EXPECT_FALSE(fs::exists(StagingFolder(Prefix())));
    // cabextract is a reader independent of the program's own code, so a mistake shared by the
    // program's writer and reader would still show here.
    const auto tested = RunCommand({"cabextract", "-t", archive.string()});
    EXPECT_EQ(tested.exitCode, 0) << tested.text;

    // Restored into another machine that has moved on since.
    const fs::path target = Work() / "restored";
    MakeSamplePrefix(target);
    // The expected contents are read from the source prefix before the switch to the target,
    // because ToHostPath() translates for whichever prefix is current.
    platform::SetCurrentPrefix(Prefix());
    std::vector<std::string> ids;
    mailenv::GetIdentityList(ids);
    // The code below indexes ids[0] and walks savedStores by the same index, so an unexpected
    // count has to end the test here.
    ASSERT_EQ(ids.size(), 2u);
    std::vector<std::map<std::string, std::string>> savedStores;
    for (const std::string& id : ids)
        savedStores.push_back(ReadTree(platform::ToHostPath(mailenv::GetIdentityStoreRoot(id))));
    const auto savedDocuments = ReadTree(platform::ToHostPath(mailenv::GetMyDocumentsFolder()));
    const auto savedAddressBook = ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile()));

    // From here on every path is one in the target prefix. The identity ids of the source are used
    // there unchanged, which works because both prefixes come from the same sample.
    platform::SetCurrentPrefix(target);
    const fs::path documents = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    WriteFile(documents / "written after the backup.txt", "new");
    WriteFile(platform::ToHostPath(mailenv::GetIdentityStoreRoot(ids[0])) / "Inbox.dbx", "changed since");
    // PrepareStagingFolder() gives a path in Windows form. Unpacking needs the host's form of it,
    // while the plan and the restore take the Windows one, with a trailing backslash for
    // RestoreAll().
    const std::string staging = backup::PrepareStagingFolder();
    testsupport::UnpackCabinet(archive, platform::ToHostPath(staging));
    const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    const restore::RestoreRunResult result = restore::RestoreAll(plan.Roots, plan.Mappings, staging + "\\", {});
    ASSERT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    for (std::size_t identity = 0; identity < ids.size(); ++identity) {
        // Guards the comparison that follows: two empty trees would be equal too, and a restore
        // that brought back nothing could pass.
        EXPECT_GE(savedStores[identity].size(), 3u);
        EXPECT_EQ(ReadTree(platform::ToHostPath(mailenv::GetIdentityStoreRoot(ids[identity]))), savedStores[identity]);
    }
    EXPECT_EQ(ReadTree(documents), savedDocuments);
    EXPECT_EQ(ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile())), savedAddressBook);
}

// The identity is asked for in capitals and the components in lower case, so the test also shows
// that neither is matched by case. The extensions of the unpacked files then tell which components
// went in: .acc and .fav for the two asked for, and .txt for the index.
TEST_F(CommandLine, NarrowedBackupsHoldOnlyWhatWasAskedFor) {
    const fs::path archive =
        BackUpInto(Work() / "narrowed", {"--identity", "MAIN IDENTITY", "--only", "accounts,favorites"});
    const fs::path unpacked = Work() / "narrowed-unpacked";
    fs::create_directories(unpacked);
    testsupport::UnpackCabinet(archive, unpacked);
    std::set<std::string> extensions;
    for (const std::string& name : Names(unpacked))
        extensions.insert(fs::path(name).extension().string());
    EXPECT_EQ(extensions, (std::set<std::string>{".acc", ".fav", ".txt"}));
    EXPECT_TRUE(fs::exists(unpacked / "0.acc")) << "the first identity keeps its number";
    EXPECT_FALSE(fs::exists(unpacked / "1.acc"));
}

// Tells the codes apart: 2 when there is nothing to save, 64 when the command line itself is
// wrong, and 1 when a correct request cannot be carried out.
TEST_F(CommandLine, ExitCodesForWhatEndsARunEarly) {
    // A prefix without identities: only the identities' components asked for.
    const fs::path empty = Work() / "empty prefix";
    MakeSamplePrefix(empty);
    std::string hive = ReadFile(empty / "user.reg");
    // Both texts are 11 characters long, so each replacement leaves the rest of the hive where it
    // was and the search can go on at the next character. Only the beginning of a section name is
    // matched, so the sections below [Identities are renamed with it and none is left to be found
    // as an identity.
    for (std::size_t at = hive.find("[Identities"); at != std::string::npos; at = hive.find("[Identities", at + 1))
        hive.replace(at, 11, "[Unrelated_");
    WriteFile(empty / "user.reg", hive);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        fs::path prefix;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"nothing to back up", {"--backup", "--only", "Messages,Settings"}, empty, 2, "Nothing to backup"},
        {"an unknown option", {"--backup", "--fast"}, Prefix(), 64, "unknown argument \"--fast\""},
        {"an unknown component", {"--backup", "--only", "Mail"}, Prefix(), 64, "\"Mail\" is not a component"},
        {"no identity of that name",
         {"--backup", "--identity", "Nobody"},
         Prefix(),
         1,
         "no identity has the user name \"Nobody\""},
        {"a prefix that is not there", {"--backup"}, Work() / "no prefix", 1, "does not exist"},
        {"a folder that cannot be written",
         {"--backup", "--folder", (Work() / "missing" / "folder").string()},
         Prefix(),
         1,
         "Cannot create files in the backup folder"},
    };
    for (const Case& c : cases) {
        const Finished finished = Run(c.arguments, {}, c.prefix);
        EXPECT_EQ(finished.exitCode, c.exitCode) << c.name << "\n" << finished.All();
        EXPECT_NE(finished.err.find(c.message), std::string::npos) << c.name << "\n" << finished.err;
        // Standard output is kept for the archive's path, so a script reading it gets nothing at
        // all from a run that made no archive.
        EXPECT_EQ(finished.out, "") << c.name;
    }
    // The program must refuse a folder that does not exist, not create it along the way.
    EXPECT_FALSE(fs::exists(Work() / "missing"));
}

// Covers copying, packing and encrypting, since each has different things to clean up: the staging
// folder, the unfinished cabinet and, when encrypting, the plain archive beside the new one.
TEST_F(CommandLine, AStopSignalEndsTheRunInAnyStepAndLeavesNothingBehind) {
    const fs::path prefix = Work() / "large prefix";
    MakeSamplePrefix(prefix);
    platform::SetCurrentPrefix(prefix);
    WriteFile(platform::ToHostPath(mailenv::GetMyDocumentsFolder()) / "large.bin",
              testsupport::RandomBytes(48u << 20, 7));
    struct Case {
        int signal;
        const char* step;  // the signal goes as soon as this step is reported
        bool encrypt;
    };
    const Case cases[] = {
        {SIGTERM, "Copying My Documents", false},
        {SIGINT, "Creating backup file", false},
        {SIGTERM, "Encrypting backup file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The encrypting step is reported only when the options ask for encryption, so the options
        // are set anew for each case before its run starts.
        SaveOptions(c.encrypt, c.encrypt ? "secret" : "");
        const fs::path folder = Work() / "stopped" / c.step;
        fs::create_directories(folder);

        QProcess process;
        Start(process, {"--backup", "--folder", folder.string()}, prefix);
        std::string seen;
        // The text read up to the step is kept in seen. Once read it is gone from the process's
        // buffer, and the checks below have to search the complete output.
        ASSERT_TRUE(WaitForStep(process, c.step, seen)) << seen;
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        process.waitForFinished(-1);
        seen += process.readAllStandardError().toStdString();
        // A normal exit shows that the program handled the signal and left by its own path; a
        // death by the signal would be reported as a crash. The code 3 then stands for an
        // interrupted run.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 3) << seen;
        EXPECT_NE(seen.find("Backup interrupted"), std::string::npos) << seen;
        EXPECT_EQ(process.readAllStandardOutput(), "") << "no archive named";
        // The folder must be entirely empty, so the run's lock file has to be gone as well as any
        // unfinished archive.
        EXPECT_TRUE(Names(folder).empty());
        EXPECT_FALSE(fs::exists(StagingFolder(prefix)));
    }
    SaveOptions(false, "");
}

// A first run is frozen while it holds its locks, and others then try to start beside it. A
// stopped process keeps its open files and locks, so the first run stays in the way for as long as
// the test needs, however fast the machine is.
TEST_F(CommandLine, OneRunAtATimeOnAPrefixOrABackupFolderWhateverTheEnvironment) {
    const fs::path prefix = Work() / "busy prefix";
    MakeLargePrefix(prefix);
    const fs::path otherPrefix = Work() / "other busy prefix";
    MakeSamplePrefix(otherPrefix);
    const fs::path folder = Work() / "busy folder";
    fs::create_directories(folder);

    // The first run is held still in the middle of its work.
    QProcess first;
    Start(first, {"--backup", "--folder", folder.string()}, prefix);
    // The step chosen matters: by the time messages are being copied the run has its locks and its
    // staging folder, and most of its work still lies ahead.
    ASSERT_TRUE(WaitForStep(first, "Copying messages"));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    const fs::path staging = StagingFolder(prefix);
    // Without this the later check that the folder still exists would say nothing about the runs
    // that were refused.
    ASSERT_TRUE(fs::exists(staging));

    struct Case {
        const char* name;
        fs::path prefix;
        fs::path folder;
        bool refused;
    };
    // The first two cases share one thing each with the frozen run, the prefix or the folder, and
    // either is enough to be refused. The third shares neither and must succeed, which shows that
    // the lock is not one for the whole account.
    const Case cases[] = {
        {"the same prefix from another session", prefix, Work() / "second folder", true},
        {"another prefix into the same folder", otherPrefix, folder, true},
        {"another prefix into another folder", otherPrefix, Work() / "third folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.folder);
        // Each case gets a runtime folder and a home of its own. A lock kept in either place would
        // not be seen from the other session, so a refusal proves that the lock is found through
        // the prefix or the backup folder itself.
        const fs::path session = Work() / "sessions" / c.name;
        fs::create_directories(session / "runtime");
        fs::create_directories(session / "home");
        QProcessEnvironment environment = Environment(c.prefix);
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((session / "runtime").string()));
        environment.insert("HOME", QString::fromStdString((session / "home").string()));
        QProcess second;
        second.setProcessEnvironment(environment);
        // Started by hand because Start() would put the plain Environment() in place of the one
        // changed above.
        second.start(QString::fromStdString(Program().string()),
                     {"--backup", "--folder", QString::fromStdString(c.folder.string())});
        ASSERT_TRUE(second.waitForFinished(-1));
        const std::string err = second.readAllStandardError().toStdString();
        const std::string out = second.readAllStandardOutput().toStdString();
        if (c.refused) {
            EXPECT_EQ(second.exitCode(), 1) << err;
            EXPECT_NE(err.find("Backup refused: Another backup or restore is running on"), std::string::npos) << err;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(second.exitCode(), 0) << err;
        }
    }
    EXPECT_TRUE(fs::exists(staging)) << "what a run that holds the lock made is left alone";

    // The window opens beside it and says why it cannot back up now.
    QProcessEnvironment windowEnvironment = Environment(prefix);
    // Environment() removed the platform setting to keep command-line runs free of a display. The
    // window needs some platform to open on, and offscreen gives it one without a display server.
    windowEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    // Switches on the informational messages of this logging category, so that what the window
    // does at start can be read from its output.
    windowEnvironment.insert("QT_LOGGING_RULES", "quorvex.startup.info=true");
    QProcess window;
    window.setProcessEnvironment(windowEnvironment);
    // The text sought may come on either stream; merged, one loop can watch both.
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QString::fromStdString(Program().string()), {});
    std::string windowOutput;
    // Ends when the text has been read or when waitForReadyRead() fails, which with no time limit
    // means that the process ended. The expectation after the loop tells the two apart.
    while (windowOutput.find("A backup or restore is running on") == std::string::npos && window.waitForReadyRead(-1))
        windowOutput += window.readAll().toStdString();
    EXPECT_NE(windowOutput.find("A backup or restore is running on"), std::string::npos) << windowOutput;
    EXPECT_EQ(window.state(), QProcess::Running) << "the window opens";
    // The window would stay open until someone closed it. Killing it is enough, since its exit
    // code is not looked at, and waiting afterwards collects the process before the QProcess
    // object goes.
    window.kill();
    window.waitForFinished(-1);

    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    // Let go again, the first run must still end with success: neither the refused runs nor the
    // window may have disturbed its files while it was frozen.
    ASSERT_TRUE(first.waitForFinished(-1));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

// Each case goes through four stages: freeze a run at a chosen step, note what it has on disk and
// who may read it, kill it so that it cannot clean up, then let a normal run find and remove it
// all.
TEST_F(CommandLine, WhatAKilledBackupLeftIsPrivateAndTheNextRunRemovesIt) {
    const fs::path prefix = Work() / "killed prefix";
    MakeLargePrefix(prefix);
    struct Case {
        const char* step;  // the kill comes as soon as this step is reported
        bool encrypt;
    };
    const Case cases[] = {
        {"Creating backup file", false},
        {"Encrypting backup file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SaveOptions(c.encrypt, c.encrypt ? "secret" : "");
        const fs::path folder = Work() / "killed" / c.step;
        fs::create_directories(folder);

        QProcess killed;
        Start(killed, {"--backup", "--folder", folder.string()}, prefix);
        ASSERT_TRUE(WaitForStep(killed, c.step));
        ::kill(static_cast<pid_t>(killed.processId()), SIGSTOP);
        // Collected while the process is stopped, so the set cannot change between listing the
        // files and checking their modes. It takes in what lies in the backup folder, the packing
        // folders in the prefix's temporary folder, and the staging folder.
        std::vector<fs::path> leftovers;
        for (const std::string& name : Names(folder))
            if (name != platform::kRunLockFileName)
                leftovers.push_back(folder / name);
        // The lock file is expected but kept out of the leftovers, because the next run takes it
        // over instead of reporting it as removed.
        ASSERT_TRUE(fs::exists(folder / platform::kRunLockFileName));
        for (const fs::path& cabFolder : CabFolders(prefix))
            leftovers.push_back(cabFolder);
        leftovers.push_back(StagingFolder(prefix));
        // The next run's messages are searched for these exact strings, so the paths must be
        // brought to the resolved form the program prints, without links or dots on the way.
        for (fs::path& leftover : leftovers)
            leftover = fs::weakly_canonical(leftover);
        if (c.encrypt)
            EXPECT_TRUE(std::any_of(leftovers.begin(), leftovers.end(), [](const fs::path& path) {
                // The encrypted run is caught when the plain cabinet is complete but still has its
                // temporary name. This is the file that would give the contents away, so its
                // presence is required before its mode is checked.
                return path.string().ends_with(".qvx.tmp");
            })) << "the plain archive being encrypted";
        else
            EXPECT_FALSE(CabFolders(prefix).empty()) << "the packing files";
        // Only this account may read any of it: a folder closed to others, a file of mode 0600.
        for (const fs::path& leftover : leftovers) {
            // symlink_status() looks at the entry itself, so a link would be judged as a link and
            // not by what it points to. A folder passes with any mode that gives group and others
            // nothing, such as 0700; a file must be exactly 0600.
            const fs::perms mode = fs::symlink_status(leftover).permissions();
            if (fs::is_directory(fs::symlink_status(leftover)))
                EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << leftover;
            else
                EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << leftover;
        }
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        // SIGKILL cannot be handled and also ends a stopped process, so no clean-up code gets to
        // run. Waiting makes sure that the process is gone, and its lock with it, before the next
        // run starts.
        killed.waitForFinished(-1);

        const Finished next = Run({"--backup", "--folder", folder.string()}, {}, prefix);
        ASSERT_EQ(next.exitCode, 0) << next.All();
        // Every single leftover has to be both named in the messages and gone from the disk;
        // removing one silently fails the test too.
        for (const fs::path& leftover : leftovers) {
            EXPECT_NE(next.err.find("Removed the leftover of an earlier run that was stopped: " + leftover.string()),
                      std::string::npos)
                << next.err;
            EXPECT_FALSE(fs::exists(leftover)) << leftover;
        }
        const fs::path archive(next.out.substr(0, next.out.find('\n')));
        EXPECT_EQ(Names(folder), std::set<std::string>{archive.filename().string()})
            << "the lock file the killed run left is taken over and goes with the next";
        EXPECT_TRUE(CabFolders(prefix).empty());
    }
    SaveOptions(false, "");
}

// A component that is missing as a whole does not stop the others, but the
// run never calls itself successful over it: the archive is kept, named, and
// the exit code says the backup is incomplete. A hive cut short ends in its
// reason, never in an abort.
TEST_F(CommandLine, AMissingComponentOrADamagedHiveIsNamedInTheOutcome) {
    struct Case {
        const char* name;
        // Spoils a freshly made sample prefix before the program runs. It gets the prefix as an
        // argument because each case works on its own.
        std::function<void(const fs::path& prefix)> damage;
        int exitCode;
        std::vector<std::string> told;
        // Ties three checks together: whether the folder holds one file or none, and whether
        // standard output names an archive.
        bool archiveMade;
    };
    const auto documentsOf = [](const fs::path& prefix) {
        platform::SetCurrentPrefix(prefix);
        return platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    };
    // Removes the real folder with its contents and puts a link in its place. A link may be made
    // to a target that does not exist, which is just what the first case needs.
    const auto replaceByLink = [](const fs::path& place, const fs::path& target) {
        fs::remove_all(place);
        fs::create_symlink(target, place);
    };
    const Case cases[] = {
        {"My Documents a link to an unmounted disk",
         [&](const fs::path& prefix) { replaceByLink(documentsOf(prefix), "/nonexistent/unmounted disk"); },
         4,
         {"Backup completed with problems: 1 item could not be saved", "My Documents", "is a link to nowhere"},
         true},
        {"My Documents a link loop",
         [&](const fs::path& prefix) {
             // The path is worked out once, before anything is replaced. The folder then becomes a
             // link to "loop", and "loop" a link back to the folder, so following either never
             // arrives anywhere.
             const fs::path documents = documentsOf(prefix);
             replaceByLink(documents, documents.parent_path() / "loop");
             fs::create_symlink(documents, documents.parent_path() / "loop");
         },
         4,
         {"Backup completed with problems", "My Documents", "is a link loop"},
         true},
        {"the address book not there",
         [&](const fs::path& prefix) {
             platform::SetCurrentPrefix(prefix);
             fs::remove(platform::ToHostPath(mailenv::GetAddressBookFile()));
         },
         4,
         {"Backup completed with problems", "Address Book", "does not exist"},
         true},
        {"user.reg cut short",
         [](const fs::path& prefix) {
             // Only the first 3000 bytes are kept, so the hive begins as before and breaks off
             // somewhere in its text. No archive may come of it, since what the registry would
             // have named cannot be known.
             const std::string hive = ReadFile(prefix / "user.reg");
             WriteFile(prefix / "user.reg", hive.substr(0, 3000));
         },
         1,
         {"Backup failed: ", "user.reg"},
         false},
    };
    // Numbers the prefix and the folder of a case alike: the first line uses the number and the
    // second uses it and then counts on, so the first case gets "gap prefix 0" and "gap backups 0"
    // and the next case gets 1 for both.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path prefix = Work() / ("gap prefix " + std::to_string(made));
        const fs::path folder = Work() / ("gap backups " + std::to_string(made++));
        MakeSamplePrefix(prefix);
        fs::create_directories(folder);
        c.damage(prefix);
        const Finished finished = Run({"--backup", "--folder", folder.string()}, {}, prefix);
        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.All();
        for (const std::string& text : c.told)
            EXPECT_NE(finished.err.find(text), std::string::npos) << text << "\n" << finished.err;
        // Checked for the incomplete archives as well as for the failure: the wording of success
        // must not turn up beside a list of problems.
        EXPECT_EQ(finished.err.find("completed successfully"), std::string::npos) << finished.err;
        EXPECT_EQ(Names(folder).size(), c.archiveMade ? 1u : 0u) << finished.All();
        EXPECT_EQ(finished.out.empty(), !c.archiveMade) << finished.out;
    }
}

// A document no one may read no longer fails the backup: it is named on
// standard error with why, the run answers 4 and the archive says so later.
// The run goes into a user namespace of its own, where root's override of
// permission bits does not reach the files of the real root.
TEST_F(CommandLine, AnUnreadableDocumentIsNamedAndTheBackupIsIncomplete) {
    const fs::path prefix = Work() / "locked prefix";
    const fs::path folder = Work() / "locked backups";
    MakeSamplePrefix(prefix);
    fs::create_directories(folder);
    platform::SetCurrentPrefix(prefix);
    // Kept in Windows form because that is how the program names the item in its messages and in
    // the archive; the host's form is used just to write the file and change its mode.
    const std::string locked = mailenv::GetMyDocumentsFolder() + "\\locked.doc";
    WriteFile(platform::ToHostPath(mailenv::GetMyDocumentsFolder()) / "locked.doc", "private");
    // Mode 0000 is set after writing, since the file could not be filled by an ordinary account
    // afterwards.
    fs::permissions(platform::ToHostPath(locked), fs::perms::none);

    QProcess process;
    process.setProcessEnvironment(Environment(prefix));
    // unshare runs the program it is given, so the program becomes an argument here and Start()
    // cannot be used. With -U and no mapping of users, the account keeps no special rights over
    // files outside the namespace, and mode 0000 holds even when the tests run as root.
    process.start("unshare", {"-U", QString::fromStdString(Program().string()), "--backup", "--folder",
                              QString::fromStdString(folder.string())});
    process.waitForFinished(-1);
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    // unshare puts its own name before its errors, which tells a refusal by the system apart from
    // a failure of the backup.
    if (process.exitStatus() != QProcess::NormalExit || err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no user namespace can be made here: " << err;
    EXPECT_EQ(process.exitCode(), 4) << err;
    // Seen as nobody, the identities' profile folders are not there either.
    EXPECT_NE(err.find("Backup completed with problems: "), std::string::npos) << err;
    // Matches a complete line with its two spaces of indent, so the item and its reason must stand
    // together and nothing may follow them.
    EXPECT_NE(err.find("\n  " + locked + ": cannot be read: Permission denied\n"), std::string::npos) << err;
    EXPECT_EQ(Names(folder).size(), 1u);

    // The check runs as an ordinary process outside the namespace. That it still knows the reason
    // shows that the problem was stored in the archive and is not found anew from the prefix.
    const Finished verified = Run({"--verify", out.substr(0, out.find('\n'))}, {}, prefix);
    EXPECT_EQ(verified.exitCode, 4) << verified.All();
    EXPECT_NE(verified.out.find(locked + ": cannot be read: Permission denied"), std::string::npos) << verified.out;
}

// A backup folder on a disk too small for the archive, or for the encrypted
// one beside the plain: the backup is refused before it copies anything, the
// message says how much is needed and how much is free and how to save less,
// and nothing is left there. The small disk is a tmpfs mounted in a mount
// namespace of the run's own.
TEST_F(CommandLine, ABackupThatDoesNotFitTheDiskIsRefusedWithTheSpaceNeededAndFree) {
    // Makes a plain archive of the same prefix on the ordinary disk first, so that the second case
    // can choose its disk by a real size instead of a fixed guess.
    const std::uintmax_t archiveSize = fs::file_size(BackUpInto(Work() / "measured"));
    const struct {
        const char* name;
        bool encrypt;
        // The first disk has 65,536 bytes, too few even for one archive. The second has one and a
        // half times the archive: if that were 1,000,000 bytes, the disk would have 1,500,000,
        // enough for the plain archive but not for an encrypted one of like size beside it.
        std::uintmax_t diskSize;
    } cases[] = {
        {"the plain archive does not fit", false, 64 * 1024},
        {"the encrypted archive does not fit beside the plain one", true, archiveSize * 3 / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disk = Work() / "small disk";
        fs::create_directories(disk);
        SaveOptions(c.encrypt, "secret");
        // The shell mounts the disk, runs the program on it and lists what is left. Code 99 marks
        // a failed mount, since the tests expect no such code from the program. The program's own
        // code is kept in "made" because ls would replace it. Both paths come in as $1 and $2, so
        // spaces in them do no harm.
        const std::string script = "mount -t tmpfs -o size=" + std::to_string(c.diskSize) +
                                   " tmpfs \"$1\" || exit 99; \"$2\" --backup --folder \"$1\"; made=$?; "
                                   "ls -A \"$1\"; exit $made";
        QProcess process;
        process.setProcessEnvironment(Environment(Prefix()));
        // The mount is private to the new namespace: the rest of the system does not see it, and
        // it goes when the last process in there ends. The "sh" after the script fills $0, so that
        // the disk becomes $1 and the program $2.
        process.start("unshare", {"-m", "--propagation", "private", "sh", "-c", QString::fromStdString(script), "sh",
                                  QString::fromStdString(disk.string()), QString::fromStdString(Program().string())});
        process.waitForFinished(-1);
        // Put back at once, before the skip below can leave the test with encryption still on for
        // the tests that follow.
        SaveOptions(false, "");
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 99 ||
            err.find("unshare:") != std::string::npos)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << err;
        EXPECT_EQ(process.exitCode(), 1) << err;
        EXPECT_NE(err.find("Backup failed: There is not enough free space for this backup: it needs about "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(" on the disk of the backup folder \""), std::string::npos) << err;
        EXPECT_NE(err.find(" are free. Nothing was saved."), std::string::npos) << err;
        EXPECT_NE(err.find("--only"), std::string::npos) << err;
        // The program's output and the listing by ls arrive on the same stream, so one empty
        // string proves both that no archive was named and that no file, hidden ones included,
        // stayed on the disk.
        EXPECT_EQ(out, "") << "nothing named and nothing left on the disk";
    }
}

TEST_F(CommandLine, ListShowsTheCatalogueNewestFirstAsTextAndJson) {
    const fs::path folder = Work() / "listed";
    // File times that disagree with the names: the list goes by the names.
    const struct {
        const char* name;
        int size;
        int modifiedDay;
    } files[] = {
        {"01-02-2020 10-00-00.qvx", 1000, 9},
        {"02-02-2020 10-00-00.pak", 2000, 1},
        {"03-02-2020 10-00-00.qvx", 3000, 3},
        {"03-02-2020 10-00-00.pak", 3000, 2},
        {"X.QVX", 4000, 4},
        {"notes.txt", 5000, 5},
    };
    for (const auto& file : files) {
        // Plain filler instead of cabinets: an archive is listed for its name, and its size comes
        // from the file. The sizes differ by date so that each line can be told from the others.
        WriteFile(folder / file.name, std::string(static_cast<std::size_t>(file.size), 'x'));
        // The oldest archive by name gets the newest file time, day 9, and the newest encrypted
        // one gets day 2. A list ordered by file time would come out in another order and fail.
        SetModified(folder / file.name, file.modifiedDay);
    }
    const std::set<std::string> before = Names(folder);

    const Finished text = Run({"--list", "--folder", folder.string()});
    ASSERT_EQ(text.exitCode, 0) << text.All();
    std::vector<std::string> lines;
    std::istringstream stream(text.out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    // Three of the six files are shown. The plain archive of 3 February is left out in favour of
    // its encrypted twin, while X.QVX and notes.txt do not have the name of a backup.
    ASSERT_EQ(lines.size(), 3u) << text.out;
    const std::pair<const char*, const char*> expected[] = {
        {"03-02-2020 10-00-00.pak", "3,000  encrypted"},
        {"02-02-2020 10-00-00.pak", "2,000  encrypted"},
        {"01-02-2020 10-00-00.qvx", "1,000  plain"},
    };
    for (std::size_t line = 0; line < 3; ++line) {
        // Only the beginning and the end of each line are compared, so what stands between the
        // name and the size may change its format without breaking the test.
        EXPECT_TRUE(lines[line].starts_with(expected[line].first)) << lines[line];
        EXPECT_TRUE(lines[line].ends_with(expected[line].second)) << lines[line];
    }
    EXPECT_EQ(Names(folder), before) << "listing deletes nothing, not even a plain twin of an encrypted archive";

    const Finished json = Run({"--list", "--json", "--folder", folder.string()});
    ASSERT_EQ(json.exitCode, 0) << json.All();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    const QJsonArray archives = document.array();
    ASSERT_EQ(archives.size(), 3);
    const QJsonObject newest = archives[0].toObject();
    EXPECT_EQ(newest["file"].toString(), "03-02-2020 10-00-00.pak");
    // In JSON the size is a bare number, 3000, where the text output groups the digits as 3,000.
    EXPECT_EQ(newest["size"].toInteger(), 3000);
    EXPECT_TRUE(newest["encrypted"].toBool());
    // File names put the day first: 03-02-2020 is 3 February, hence 2020-02-03. Had day and month
    // been swapped, the text would begin 2020-03-02. Whatever follows the seconds is left open.
    EXPECT_TRUE(newest["time"].toString().startsWith("2020-02-03T10:00:00")) << newest["time"].toString().toStdString();
    EXPECT_EQ(fs::path(newest["path"].toString().toStdString()), folder / "03-02-2020 10-00-00.pak");
    EXPECT_FALSE(archives[2].toObject()["encrypted"].toBool());

    // A folder without archives is a valid answer, an empty array and code 0, whereas a folder
    // that does not exist is an error with code 1.
    fs::create_directories(Work() / "no archives");
    const Finished none = Run({"--list", "--json", "--folder", (Work() / "no archives").string()});
    EXPECT_EQ(Names(folder), before);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(none.out)).array().size(), 0);
    const Finished missing = Run({"--list", "--folder", (Work() / "no such folder").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

TEST_F(CommandLine, AStopSignalDuringVerifyTakesTheDecryptedCopyWithIt) {
    const fs::path prefix = Work() / "large verified prefix";
    MakeLargePrefix(prefix);
    // Encryption is what makes verifying write a temporary decrypted copy at all. The password
    // stays stored through the whole test, because the check is started without --password-stdin.
    SaveOptions(true, "stored secret");
    const fs::path folder = Work() / "verified large";
    fs::create_directories(folder);
    const Finished made = Run({"--backup", "--folder", folder.string()}, {}, prefix);
    ASSERT_EQ(made.exitCode, 0) << made.All();
    const fs::path archive = made.out.substr(0, made.out.find('\n'));
    // Were the archive plain, there would be no decrypting step to wait for, so the test stops
    // here with a clear cause.
    ASSERT_EQ(archive.extension(), ".pak");

    QProcess process;
    Start(process, {"--verify", archive.string()}, prefix);
    std::string seen;
    ASSERT_TRUE(WaitForStep(process, "Decrypting backup file", seen)) << seen;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    process.waitForFinished(-1);
    seen += process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The same code 3 as an interrupted backup, with the message naming the verification instead.
    EXPECT_EQ(process.exitCode(), 3) << seen;
    EXPECT_NE(seen.find("verification interrupted"), std::string::npos) << seen;
    platform::SetCurrentPrefix(prefix);
    const fs::path temporary = platform::ToHostPath(platform::ExpandEnvironmentStrings("%TEMP%"));
    for (const auto& entry : fs::directory_iterator(temporary))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CAB")) << entry.path();
    // The archive being checked must survive the interruption, alone in its folder.
    EXPECT_EQ(Names(folder), std::set<std::string>{archive.filename().string()});
    SaveOptions(false, "");
}

TEST_F(CommandLine, VerifyFindsTheFirstFaultAndWritesNothing) {
    const fs::path plain = BackUpInto(Work() / "verified");
    SaveOptions(true, "stored secret");
    const fs::path encrypted = BackUpInto(Work() / "verified encrypted");
    // Turns encryption off but keeps the password stored. The cases that check an encrypted
    // archive without --password-stdin depend on this record.
    SaveOptions(false, "stored secret");
    ASSERT_EQ(encrypted.extension(), ".pak");

    const fs::path damaged = Work() / "damaged";
    fs::create_directories(damaged);
    const std::string bytes = ReadFile(plain);
    const std::string sealed = ReadFile(encrypted);
    WriteFile(damaged / "cut.qvx", bytes.substr(0, bytes.size() / 2));
    std::string flipped = bytes;
    // Flips a single bit in the middle and leaves the length alone, so no comparison of sizes can
    // notice it and only the checksum of the data block does.
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x10);
    WriteFile(damaged / "flipped.qvx", flipped);
    // The end is cut off after encryption, so the password is right and the early chunks are
    // intact; the fault lies in a chunk and must not be reported as a wrong password.
    WriteFile(damaged / "cut.pak", sealed.substr(0, sealed.size() - 100));
    WriteFile(damaged / "not a cabinet.qvx", "plainly not a cabinet, though long enough for a header");
    // The highest set bit of index.txt's size lost: its file entry's record
    // keeps the size 16 bytes before the name.
    std::string shrunk = bytes;
    // Cabinet entry names end in a NUL. Searching with it makes a match on the entry's name more
    // certain than on the same letters somewhere else in the file.
    const std::size_t indexName = shrunk.find(std::string("index.txt") + '\0');
    ASSERT_NE(indexName, std::string::npos);
    std::uint32_t indexSize = 0;
    // Copied byte by byte with memcpy because the field need not lie on a four-byte boundary. The
    // value is taken in the machine's own byte order, so the test expects a little-endian host, as
    // the cabinet format stores it that way.
    std::memcpy(&indexSize, shrunk.data() + indexName - 16, 4);
    // bit_floor gives the highest power of two within the number, and the mask clears that bit. A
    // size of 300 has the floor 256 and becomes 44: still a believable size, but one that no
    // longer fits the data and the entries after it.
    indexSize &= ~std::bit_floor(indexSize);
    std::memcpy(shrunk.data() + indexName - 16, &indexSize, 4);
    WriteFile(damaged / "shrunk.qvx", shrunk);
    // Cabinets whose index and entries disagree.
    WriteFile(damaged / "files" / "index.txt",
              "0_0.dbx\x03Inbox.dbx\x03{A}\x03"
              "0\x03Main\r\n");
    WriteFile(damaged / "files" / "0_0.dbx", "store");
    WriteFile(damaged / "files" / "stray.txt", "not in the index");
    // Packs the named files with gcab, where -n stores them without their folders, so that the
    // entries bear the bare names the index uses. A failed assertion leaves just the lambda, and
    // the missing cabinet then shows in its case below.
    const auto pack = [&](const char* cabinet, std::vector<std::string> names) {
        std::vector<std::string> command{"gcab", "-c", "-n", (damaged / cabinet).string()};
        for (const std::string& name : names)
            command.push_back((damaged / "files" / name).string());
        const auto packed = RunCommand(command);
        ASSERT_EQ(packed.exitCode, 0) << packed.text;
    };
    pack("extra entry.qvx", {"index.txt", "0_0.dbx", "stray.txt"});
    pack("missing entry.qvx", {"index.txt"});
    pack("no index.qvx", {"0_0.dbx"});
    // The loose files go before the snapshot of the folder is taken, so that it holds nothing but
    // the archives under test.
    fs::remove_all(damaged / "files");

    struct Case {
        const char* name;
        fs::path archive;
        std::vector<std::string> more;
        std::string input;
        int exitCode;
        const char* message;
    };
    // The messages hold the reason in brackets, not merely the word damaged: each kind of damage
    // has to be told from the others, and a wrong password from all of them.
    const Case cases[] = {
        {"whole", plain, {}, "", 0, "the archive is whole"},
        {"encrypted, stored password", encrypted, {}, "", 0, "every chunk authenticates"},
        {"encrypted, password on input", encrypted, {"--password-stdin"}, "stored secret\n", 0, "the archive is whole"},
        {"encrypted, wrong password", encrypted, {"--password-stdin"}, "guess\n", 1, "FAULT: wrong password\n"},
        {"encrypted and cut", damaged / "cut.pak", {}, "", 1, "FAULT: the archive is damaged (chunk "},
        {"cut", damaged / "cut.qvx", {}, "", 1, "FAULT: the archive is damaged (cabinet size"},
        {"a flipped byte", damaged / "flipped.qvx", {}, "", 1, "checksum mismatch)"},
        {"a size that lost a bit", damaged / "shrunk.qvx", {}, "", 1, "FAULT: the archive is damaged (file entry "},
        {"not a cabinet",
         damaged / "not a cabinet.qvx",
         {},
         "",
         1,
         "FAULT: the archive is damaged (no MSCF signature)"},
        {"an entry the index does not name",
         damaged / "extra entry.qvx",
         {},
         "",
         1,
         "FAULT: the archive is damaged (the cabinet holds \"stray.txt\", which index.txt does not name)"},
        {"a file the index names but the cabinet lacks",
         damaged / "missing entry.qvx",
         {},
         "",
         1,
         "FAULT: the archive is damaged (index.txt names \"0_0.dbx\", which the cabinet does not hold)"},
        {"no index",
         damaged / "no index.qvx",
         {},
         "",
         1,
         "FAULT: the archive is damaged (the cabinet holds no index.txt)"},
        {"no such file", damaged / "gone.qvx", {}, "", 1, "no such archive"},
    };
    platform::SetCurrentPrefix(Prefix());
    // The staging folder's parent is the prefix's temporary folder, where the decrypted copy is
    // written during a check.
    const fs::path temporary = StagingFolder(Prefix()).parent_path();
    const auto temporaryBefore = Names(temporary);
    // Taken before the first check and compared after the last, so one comparison covers all
    // cases: no check may add, repair or remove a file, not even on a damaged archive.
    const auto damagedBefore = ReadTree(damaged);
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--verify", c.archive.string()};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        const Finished finished = Run(arguments, c.input);
        EXPECT_EQ(finished.exitCode, c.exitCode) << c.name << "\n" << finished.All();
        // Both streams are searched, because the table mixes verdicts on an archive with errors
        // that keep the check from starting.
        EXPECT_NE(finished.All().find(c.message), std::string::npos) << c.name << "\n" << finished.All();
    }
    // Given by name alone, with the archive's folder as the working folder; Run() passes that
    // folder on, and the program must resolve the name against it.
    const Finished whole = Run({"--verify", plain.filename().string()}, {}, Prefix(), plain.parent_path());
    EXPECT_EQ(whole.exitCode, 0) << "a name relative to the current folder\n" << whole.All();
    EXPECT_NE(whole.out.find("ok: every data block's checksum and size"), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("ok: index.txt and the cabinet's entries agree"), std::string::npos) << whole.out;
    EXPECT_EQ(Names(temporary), temporaryBefore) << "the decrypted copy goes";
    EXPECT_EQ(ReadTree(damaged), damagedBefore);
    EXPECT_EQ(Names(plain.parent_path()), std::set<std::string>{plain.filename().string()});
    EXPECT_EQ(Names(encrypted.parent_path()), std::set<std::string>{encrypted.filename().string()});
}

// An archive whose backup could not save everything says so in the list and
// in its check, which answers 4: sound, but incomplete. An encrypted one
// keeps its list behind the password, so the list does not know.
TEST_F(CommandLine, AnIncompleteArchiveSaysSoInTheListAndInItsCheck) {
    const fs::path folder = Work() / "incomplete";
    fs::create_directories(folder);
    const fs::path incomplete = folder / "05-03-2007 14-07-09.qvx";
    testsupport::MakeIncompleteArchive(incomplete);
    // Any content will do for the encrypted archive, as the list does not open it. Its name is a
    // day older, which puts it on the second line.
    WriteFile(folder / "04-03-2007 14-07-09.pak", "sealed");

    const Finished text = Run({"--list", "--folder", folder.string()});
    ASSERT_EQ(text.exitCode, 0) << text.All();
    const std::string firstLine = text.out.substr(0, text.out.find('\n'));
    EXPECT_TRUE(firstLine.ends_with("plain  Incomplete: 2 items were not saved")) << text.out;
    // The search starts after the first line, so it looks at the encrypted archive's line alone:
    // the list must not claim anything about a state it cannot see.
    EXPECT_EQ(text.out.find("Incomplete", firstLine.size()), std::string::npos) << text.out;

    const Finished json = Run({"--list", "--json", "--folder", folder.string()});
    ASSERT_EQ(json.exitCode, 0) << json.All();
    const QJsonArray archives = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(archives.size(), 2) << json.out;
    const QJsonObject plain = archives[0].toObject();
    EXPECT_TRUE(plain["incomplete"].toBool());
    const QJsonArray problems = plain["problems"].toArray();
    ASSERT_EQ(problems.size(), 2) << json.out;
    EXPECT_EQ(problems[0].toObject()["item"].toString(), "C:\\users\\me\\Documents\\locked.doc");
    EXPECT_EQ(problems[0].toObject()["reason"].toString(), "Permission denied");
    // Null means not known, unlike false. A missing key would fail as well, since QJsonObject then
    // gives an undefined value, for which isNull() is false.
    EXPECT_TRUE(archives[1].toObject()["incomplete"].isNull()) << json.out;
    EXPECT_TRUE(archives[1].toObject()["problems"].isNull()) << json.out;

    const Finished verified = Run({"--verify", incomplete.string()});
    EXPECT_EQ(verified.exitCode, 4) << verified.All();
    EXPECT_NE(verified.out.find("Incomplete: 2 items were not saved:\n"
                                "  C:\\users\\me\\Documents\\locked.doc: Permission denied\n"
                                "  Favorites: the folder is a link to nowhere (/mnt/gone)\n"),
              std::string::npos)
        << verified.out;
    // Code 4 and this wording go together: the file is undamaged, yet a script must be able to
    // tell it from a complete backup.
    EXPECT_NE(verified.out.find("the archive is whole, but incomplete"), std::string::npos) << verified.out;
}

// Moving to a new machine: what changed since the backup comes back, from an
// archive named in the backup folder or given by its path, plain or
// encrypted with the password on standard input; the safety archive the
// restore prints undoes it.
TEST_F(CommandLine, ARestoreGivesBackWhatChangedSinceTheBackup) {
    const fs::path prefix = Work() / "restored prefix";
    MakeSamplePrefix(prefix);
    const struct {
        const char* name;
        bool encrypt;
        bool byName;
    } cases[] = {
        {"a plain archive named in the backup folder", false, true},
        {"an encrypted archive by its path, the password on input", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveOptions(c.encrypt, c.encrypt ? "secret" : "");
        // Made without --folder, so the archive lies in the prefix's default backup folder. That
        // is where the case that gives just a name must find it again.
        const fs::path archive = ArchiveMade(Run({"--backup"}, {}, prefix));
        const RestoredState saved = ReadState(prefix);
        ASSERT_EQ(saved.Stores.size(), 2u);
        ChangeSinceBackup(prefix);
        const RestoredState changed = ReadState(prefix);
        // If the changes did not show in the state, the comparison after the restore would pass
        // even if nothing had been restored.
        ASSERT_NE(changed, saved);
        // Leaves a different password stored. The encrypted case can then succeed only by the one
        // given on standard input.
        SaveOptions(false, "not the archive's password");

        std::vector<std::string> arguments{"--restore", c.byName ? archive.filename().string() : archive.string()};
        if (c.encrypt)
            arguments.push_back("--password-stdin");
        // Run from the work folder, which does not hold the archive. A bare name can therefore be
        // found only by looking in the backup folder.
        const Finished restored = Run(arguments, c.encrypt ? "secret\n" : "", prefix, Work());
        EXPECT_EQ(restored.exitCode, 0) << restored.All();
        for (const char* told : {"Unpacking backup file: 100%\n", "Restoring Email Messages: 100%\n",
                                 "Restoring My Documents: 100%\n", "Restore completed successfully"})
            EXPECT_NE(restored.err.find(told), std::string::npos) << told << "\n" << restored.err;
        // Compares two truths: the decrypting step must be reported for an encrypted archive and
        // must be absent for a plain one.
        EXPECT_EQ(restored.err.find("Decrypting backup file") != std::string::npos, c.encrypt) << restored.err;
        EXPECT_EQ(ReadState(prefix), saved);
        EXPECT_FALSE(fs::exists(StagingFolder(prefix)));
        EXPECT_TRUE(CabFolders(prefix).empty());

        // What the restore wrote over is kept, and restoring it undoes the restore.
        const fs::path safety = ArchiveMade(restored);
        // The safety archive goes beside the archive being restored, and its name carries that
        // archive's stem after the words "before restoring", so the two can be matched later.
        EXPECT_EQ(safety.parent_path(), archive.parent_path()) << restored.out;
        EXPECT_NE(safety.filename().string().find(" before restoring " + archive.stem().string()), std::string::npos)
            << safety;
        EXPECT_EQ(Names(archive.parent_path()),
                  (std::set<std::string>{archive.filename().string(), safety.filename().string()}));
        // Undoing is itself a restore and therefore makes a safety archive too. The state must be
        // the one after the changes, not the one of the backup.
        const fs::path safetyOfUndo = ArchiveMade(Run({"--restore", safety.string()}, {}, prefix, Work()));
        EXPECT_EQ(ReadState(prefix), changed);
        // All three archives go, because the next case uses the same folder and expects to find
        // exactly two files in it.
        for (const fs::path& made : {archive, safety, safetyOfUndo})
            fs::remove(made);
    }
    SaveOptions(false, "");
}

TEST_F(CommandLine, OnlyAndMapNarrowAndRepointARestore) {
    const fs::path prefix = Work() / "mapped prefix";
    MakeSamplePrefix(prefix);
    const fs::path folder = Work() / "mapped backups";
    fs::create_directories(folder);
    const fs::path whole = ArchiveMade(Run({"--backup", "--folder", folder.string()}, {}, prefix));
    // Holds a single identity's messages. Mapped elsewhere, it leaves no second saved identity
    // without a place, unlike the whole archive used in the last part.
    const fs::path mainOnly = ArchiveMade(Run(
        {"--backup", "--folder", folder.string(), "--identity", "Main Identity", "--only", "Messages"}, {}, prefix));
    const std::vector<std::string> ids = IdentitiesOf(prefix);
    // The second identity's user name as UTF-8 bytes, written as escapes so that the test does not
    // depend on the encoding the source is compiled in.
    const std::string other =
        "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0";
    const RestoredState saved = ReadState(prefix);

    // Only My Documents: the changed store and address book stay as they are now.
    ChangeSinceBackup(prefix);
    const RestoredState changed = ReadState(prefix);
    Finished finished = Run({"--restore", whole.string(), "--only", "my documents"}, {}, prefix);
    EXPECT_EQ(finished.exitCode, 0) << finished.All();
    // The expected state is the changed one with just the documents taken from the backup, so a
    // restore that touched the stores or the address book as well would fail the comparison.
    RestoredState expected = changed;
    expected.Documents = saved.Documents;
    EXPECT_EQ(ReadState(prefix), expected);
    EXPECT_EQ(finished.err.find("Restoring Email Messages"), std::string::npos) << finished.err;

    // The first identity's messages into the second identity; the first keeps its changed store.
    finished = Run({"--restore", mainOnly.string(), "--map", "main identity=" + other}, {}, prefix);
    EXPECT_EQ(finished.exitCode, 0) << finished.All();
    // Crosswise on purpose: the second identity now holds what the first one had at the backup,
    // while the first keeps the mail it gained since.
    EXPECT_EQ(ReadTree(StoreOf(prefix, ids[1])), saved.Stores[0]);
    EXPECT_EQ(ReadTree(StoreOf(prefix, ids[0])), changed.Stores[0]);

    // Mapped onto the other's namesake, the other saved identity has nowhere
    // to go: the run goes on without it and says so.
    finished = Run({"--restore", whole.string(), "--only", "Messages", "--map", "Main Identity=" + other}, {}, prefix);
    // The whole archive holds both identities. The first is sent to the second's place, so the
    // second finds its own namesake taken and is left over. What could be restored is restored,
    // and the code 4 reports the rest.
    EXPECT_EQ(finished.exitCode, 4) << finished.All();
    for (const std::string& told :
         {"The saved identity \"" + other + "\" has no identity of its user name here", std::string("--map \"") + other,
          std::string("Restore completed with problems: the components of \"") + other + "\" had no identity to go to"})
        EXPECT_NE(finished.err.find(told), std::string::npos) << told << "\n" << finished.err;
    EXPECT_EQ(ReadTree(StoreOf(prefix, ids[1])), saved.Stores[0]);
    EXPECT_EQ(ReadTree(StoreOf(prefix, ids[0])), changed.Stores[0]);
    EXPECT_FALSE(fs::exists(StagingFolder(prefix)));
}

// Whatever stops a restore before it starts leaves the prefix as it is, and
// the staging folder goes.
TEST_F(CommandLine, ARestoreThatCannotGoOnChangesNothing) {
    const fs::path prefix = Work() / "refusing prefix";
    MakeSamplePrefix(prefix);
    const fs::path folder = Work() / "refusing backups";
    const auto [plain, encrypted] = PlainAndEncryptedArchives(prefix, folder);
    const fs::path elsewhere = Work() / "refusing elsewhere";
    WriteFile(elsewhere / "not a cabinet.qvx", "plainly not a cabinet, though long enough for a header");
    // The encrypted archive is copied here, and the next line puts the plain one beside it under
    // the same stem: for a name N the folder holds N.pak and N.qvx. The program must refuse this
    // pair rather than write over or pick the plain file.
    fs::copy_file(encrypted, elsewhere / encrypted.filename());
    fs::copy_file(plain, elsewhere / catalog::SetFileExtension(encrypted.filename().string(), ".qvx"));
    // The changes come before the snapshot, so the prefix differs from what the archives hold.
    // Even a partly done restore would alter the state and be noticed.
    ChangeSinceBackup(prefix);
    const RestoredState before = ReadState(prefix);
    const auto elsewhereBefore = ReadTree(elsewhere);

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        std::string message;
    };
    // Faults in the command line answer 64, among them names in --map that match no identity;
    // archives that cannot be found, opened or unpacked answer 1.
    const Case cases[] = {
        {"a saved identity the archive lacks",
         {"--restore", plain.string(), "--map", "Nobody=Main Identity"},
         "",
         64,
         "Restore refused: --map \"Nobody=Main Identity\": the archive holds no identity \"Nobody\""},
        {"a present identity this machine lacks",
         {"--restore", plain.string(), "--map", "Main Identity=Nobody"},
         "",
         64,
         "no identity here has the user name \"Nobody\""},
        {"an option of another command",
         {"--restore", plain.string(), "--keep", "2"},
         "",
         64,
         "--keep does not go with"},
        {"no such archive", {"--restore", (folder / "gone.qvx").string()}, "", 1, "no such archive"},
        {"a wrong password",
         {"--restore", encrypted.string(), "--password-stdin"},
         "guess\n",
         1,
         "Unpacking failed: wrong password"},
        {"an empty password",
         {"--restore", encrypted.string(), "--password-stdin"},
         "\n",
         1,
         "an empty password was given on standard input"},
        {"not a cabinet", {"--restore", (elsewhere / "not a cabinet.qvx").string()}, "", 1, "Unpacking failed: "},
        {"a plain archive of the same name beside an encrypted one",
         {"--restore", (elsewhere / encrypted.filename()).string(), "--password-stdin"},
         "secret\n",
         1,
         "lies beside it"},
    };
    for (const Case& c : cases) {
        const Finished finished = Run(c.arguments, c.input, prefix);
        EXPECT_EQ(finished.exitCode, c.exitCode) << c.name << "\n" << finished.All();
        EXPECT_NE(finished.err.find(c.message), std::string::npos) << c.name << "\n" << finished.err;
        // No component may even have begun: the word starts each progress message of the restoring
        // steps.
        EXPECT_EQ(finished.err.find("Restoring"), std::string::npos) << c.name << "\n" << finished.err;
        EXPECT_EQ(ReadState(prefix), before) << c.name;
        EXPECT_FALSE(fs::exists(StagingFolder(prefix))) << c.name;
    }
    // The folder with the twin archives must be as it was, so neither unpacking nor decrypting may
    // have written beside the archive.
    EXPECT_EQ(ReadTree(elsewhere), elsewhereBefore);
}

TEST_F(CommandLine, ARestoreStopsAtASignalAndNeverStartsWhileWineRuns) {
    const fs::path prefix = Work() / "stopped restore prefix";
    MakeLargePrefix(prefix);
    const fs::path folder = Work() / "stopped restore backups";
    const auto [plain, encrypted] = PlainAndEncryptedArchives(prefix, folder);
    // Makes the prefix differ from the archives, so that a restore which wrote anything before it
    // stopped would show in the comparison.
    ChangeSinceBackup(prefix);
    const RestoredState before = ReadState(prefix);

    struct Case {
        int signal;
        const char* step;  // the signal goes as soon as this step is reported
        fs::path archive;
    };
    // Both signals come before the first file is put back, one while unpacking a plain archive and
    // one while decrypting. At this point a restore can still promise that nothing was changed.
    const Case cases[] = {
        {SIGTERM, "Unpacking backup file", plain},
        {SIGINT, "Decrypting backup file", encrypted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QProcess process;
        Start(process, {"--restore", c.archive.string(), "--password-stdin"}, prefix);
        process.write("secret\n");
        // The option to read a password is given in both cases; closing the channel lets a reader
        // see the end of its input, as Run() does.
        process.closeWriteChannel();
        std::string seen;
        ASSERT_TRUE(WaitForStep(process, c.step, seen)) << seen;
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        process.waitForFinished(-1);
        seen += process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 3) << seen;
        EXPECT_NE(seen.find("Restore interrupted: nothing was changed"), std::string::npos) << seen;
        EXPECT_EQ(ReadState(prefix), before);
        EXPECT_FALSE(fs::exists(StagingFolder(prefix)));
        EXPECT_TRUE(CabFolders(prefix).empty());
    }

    // Placed after the signal cases so that these run on machines without Wine too; just the rest
    // of the test is skipped.
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "Wine is not installed: the refusal while it runs is left untried";
    const std::vector<std::pair<std::string, std::string>> wine = {{"WINEPREFIX", prefix.string()},
                                                                   {"WINEDEBUG", "-all"}};
    // With -p the server stays up although no Windows program uses it, which keeps the prefix busy
    // for the whole run below.
    ASSERT_EQ(RunCommand({"wineserver", "-p"}, wine).exitCode, 0);
    const Finished refused = Run({"--restore", plain.string()}, {}, prefix);
    // The server is ended with -k and waited for with -w before anything is checked, so that a
    // failed expectation leaves no server behind and the prefix is read when nothing writes to it.
    RunCommand({"wineserver", "-k"}, wine);
    RunCommand({"wineserver", "-w"}, wine);
    EXPECT_EQ(refused.exitCode, 1) << refused.All();
    EXPECT_NE(refused.err.find("Restore refused: Wine is running in the prefix"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("Unpacking"), std::string::npos) << "refused before unpacking\n" << refused.err;
    EXPECT_EQ(ReadState(prefix), before);
}

// Options that cannot be trusted, or a password this account cannot read,
// refuse the backup with a reason instead of writing an archive nobody chose.
TEST_F(CommandLine, OptionsThatCannotBeTrustedRefuseTheBackup) {
    // spoil damages the options after they were saved correctly, and message lists the parts the
    // refusal must contain: which file or field is at fault and, for a damaged file, the advice to
    // delete it.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> message;
    };
    const Case cases[] = {
        {"one changed byte in the password field",
         [] {
             std::string bytes = ReadFile(OptionsFile());
             bytes[3] = 8;
             WriteFile(OptionsFile(), bytes);
         },
         {OptionsFile().string(), "password field", "delete"}},
        {"a NUL inside the folder field",
         [] {
             std::string bytes = ReadFile(OptionsFile());
             // Writes a length of 11 and then 11 bytes of text with a NUL as the sixth. The
             // explicit length given to std::string matters: without it the text would end at the
             // NUL, five characters in, and the rest would never reach the file.
             bytes[259] = 11;
             bytes.replace(260, 11, std::string("D:\\ab\0cd\\ef", 11));
             WriteFile(OptionsFile(), bytes);
         },
         {OptionsFile().string(), "backup folder field", "delete"}},
        {"a cut file",
         [] { WriteFile(OptionsFile(), ReadFile(OptionsFile()).substr(0, 100)); },
         {OptionsFile().string(), "100 bytes", "delete"}},
        {"no password stored for this account",
         [] { fs::remove(settings::PasswordStoreFor(OptionsFile()).RecordFile()); },
         {"no program password is stored for this account", "encrypted"}},
    };
    const fs::path folder = Work() / "refused";
    fs::create_directories(folder);
    for (const Case& c : cases) {
        // Writes the file and the password's record whole again before each case, which also
        // repairs what the case before it spoiled.
        SaveOptions(true, "real secret");
        c.spoil();
        const Finished finished = Run({"--backup", "--only", "Messages", "--folder", folder.string()});
        EXPECT_EQ(finished.exitCode, 1) << c.name << "\n" << finished.All();
        for (const std::string& part : c.message)
            EXPECT_NE(finished.err.find(part), std::string::npos) << c.name << ": " << part << "\n" << finished.err;
        // The text before the NUL looks like a folder of its own. It must not appear in the
        // message, as if the field had been read up to that point and accepted.
        EXPECT_EQ(finished.err.find("D:\\ab"), std::string::npos) << c.name;
        EXPECT_EQ(finished.out, "") << c.name;
        EXPECT_EQ(Names(folder), std::set<std::string>{}) << c.name;
    }

    SaveOptions(true, "real secret");
    const fs::path encrypted = BackUpInto(Work() / "empty line");
    SaveOptions(false, "");
    // The stored password was emptied just before. The refusal must speak of the empty line that
    // was given and not fall back on the stored record, which would produce the other message.
    const Finished emptyLine = Run({"--verify", encrypted.string(), "--password-stdin"}, "\n");
    EXPECT_EQ(emptyLine.exitCode, 1) << emptyLine.All();
    EXPECT_NE(emptyLine.err.find("an empty password was given"), std::string::npos) << emptyLine.err;
    EXPECT_EQ(emptyLine.err.find("no password is stored"), std::string::npos) << emptyLine.err;
}

// Works with three kinds of files: real archives, copies whose file times contradict their names,
// and files that are no archives. --keep 2 may count and remove only the first two kinds, and
// ranks them by name.
TEST_F(CommandLine, KeepLeavesTheNewestArchivesAndNothingElseIsTouched) {
    const fs::path folder = Work() / "kept";
    const char* older[] = {"01-01-2020 10-00-00.qvx", "02-01-2020 10-00-00.qvx", "03-01-2020 10-00-00.qvx"};
    for (int run = 0; run < 3; ++run) {
        const fs::path made = BackUpInto(folder);
        // Each archive is renamed to a fixed date after it is made, which gives real cabinets
        // whose age in the name is known.
        fs::rename(made, folder / older[run]);
        SetModified(folder / older[run], run + 1);
    }
    // Copies of older backups, written last: ranked by the time in their names.
    const char* copies[] = {"01-06-2019 10-00-00.qvx", "02-06-2019 10-00-00.qvx"};
    // These are the oldest by name but the newest by file time, day 10. Ranked by file time they
    // would be kept in place of the archives that should stay.
    for (const char* copy : copies) {
        fs::copy_file(folder / older[0], folder / copy);
        SetModified(folder / copy, 10);
    }
    // Not archives of ours, though old: never counted, never removed.
    const char* foreign[] = {"notes.qvx", "01-01-2019 10-00-00.qvx.tmp", "02-01-2019 10-00-00.qvx"};
    WriteFile(folder / foreign[0], "MSCF but not our name");
    WriteFile(folder / foreign[1], "unfinished");
    WriteFile(folder / foreign[2], "not a cabinet");
    for (const char* name : foreign)
        SetModified(folder / name, 0);

    // By name the order is the new archive, then 3, 2 and 1 January 2020, then the two copies of
    // June 2019. Keeping two leaves the new one and that of 3 January, and the other four go.
    const fs::path newest = BackUpInto(folder, {"--keep", "2"});
    // The unfinished one goes too, but as what a stopped run left, at the start.
    EXPECT_EQ(Names(folder),
              (std::set<std::string>{"03-01-2020 10-00-00.qvx", newest.filename().string(), foreign[0], foreign[2]}));
}

TEST_F(CommandLine, ABackupNeverTakesTheNameOfAnArchiveOfTheSameSecond) {
    // Every name of the coming minutes is taken already, as by a backup of
    // another prefix into the same folder, or one started in the same second.
    const struct {
        const char* name;
        bool encrypt;
        const char* taken;
    } cases[] = {
        {"plain beside plain", false, ".qvx"},
        {"plain beside encrypted", false, ".pak"},
        {"encrypted beside encrypted", true, ".pak"},
        {"encrypted beside plain", true, ".qvx"},
    };
    for (const auto& c : cases) {
        const fs::path folder = Work() / "same second" / c.name;
        fs::create_directories(folder);
        const QDateTime now = QDateTime::currentDateTime();
        // Takes 301 names, from one second ago to 299 seconds ahead, so the run finds its second
        // taken however long it needs to start.
        for (int second = -1; second < 300; ++second)
            WriteFile(folder / catalog::SetFileExtension(catalog::MakeBackupFileName(now.addSecs(second)), c.taken),
                      "theirs");
        const auto before = ReadTree(folder);
        SaveOptions(c.encrypt, c.encrypt ? "secret" : "");

        const fs::path made = BackUpInto(folder);
        const std::string name = made.filename().string();
        // Avoiding the clash must still give a name the catalogue knows as a backup; otherwise the
        // archive would be missing from the list and from --keep.
        EXPECT_TRUE(catalog::IsBackupFileName(name)) << c.name << ": " << name;
        EXPECT_EQ(catalog::HasEncryptedExtensionExactCase(name), c.encrypt) << c.name << ": " << name;
        // Looks for the new name with either extension. A plain and an encrypted archive of one
        // stem would count as twins, and the list shows just one of such a pair.
        EXPECT_EQ(before.count(catalog::SetFileExtension(name, ".qvx")) +
                      before.count(catalog::SetFileExtension(name, ".pak")),
                  0u)
            << c.name << ": " << name << " shares its name with an archive already there";
        auto after = ReadTree(folder);
        // Takes the new archive out and compares the rest with the contents from before, so an
        // archive already there that was overwritten shows as well as a stray file.
        after.erase(name);
        EXPECT_EQ(after, before) << c.name << ": the archive made is the only new file";
    }
    SaveOptions(false, "");
}

// The prefix named does not exist, and a backup on it would fail with code 1. That these options
// still answer with 0 shows that they are handled before the prefix is looked at.
TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutAPrefixOrDisplay) {
    for (const char* argument : {"--help", "-h"}) {
        const Finished help = Run({argument}, {}, Work() / "no prefix");
        EXPECT_EQ(help.exitCode, 0) << argument << help.All();
        EXPECT_TRUE(help.out.starts_with("Usage:\n")) << argument << help.out;
        EXPECT_NE(help.out.find("backup --version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "") << argument;
    }
    const Finished version = Run({"--version"}, {}, Work() / "no prefix");
    EXPECT_EQ(version.exitCode, 0) << version.All();
    // regex_match has to cover the whole output: one line with three numbers and its line end, and
    // nothing before or after.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("backup \\(Quorvex Backup\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

// First compares the installed files line by line with what a daily run on this prefix needs, then
// has systemd read them, which finds mistakes a search for single lines cannot.
TEST_F(CommandLine, InstalledUnitsRunThisProgramDailyOnThisPrefix) {
    const fs::path config = Work() / "config";
    QProcess process;
    QProcessEnvironment environment = Environment(Prefix());
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(Program().string()), {"--install-timer"});
    process.waitForFinished(-1);
    const std::string said = process.readAllStandardOutput().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << said << process.readAllStandardError().toStdString();
    EXPECT_NE(said.find("systemctl --user enable --now quorvex-backup.timer"), std::string::npos) << said;
    EXPECT_NE(said.find("journalctl --user -u quorvex-backup.service"), std::string::npos) << said;

    const fs::path units = config / "systemd" / "user";
    const std::string service = ReadFile(units / "quorvex-backup.service");
    const std::string timer = ReadFile(units / "quorvex-backup.timer");
    // Each line is searched for with a line end on both sides, so it must stand alone and
    // complete; a longer value or a commented-out setting does not match. The quotes around the
    // paths keep those with spaces in one piece.
    for (const std::string& line :
         {"ExecStart=\"" + Program().string() + "\" --backup", "Environment=\"WINEPREFIX=" + Prefix().string() + "\"",
          std::string("Type=oneshot"), std::string("IOSchedulingClass=idle"), std::string("Nice=19")})
        EXPECT_NE(service.find("\n" + line + "\n"), std::string::npos) << line << "\n" << service;
    for (const char* line : {"OnCalendar=daily", "Persistent=true", "WantedBy=timers.target"})
        EXPECT_NE(timer.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << timer;

    // systemd's own reading of them: no warning, and the program it names exists.
    const fs::path runtime = Work() / "systemd runtime";
    fs::create_directories(runtime);
    // A runtime folder is meant for its owner alone, so it gets mode 0700 before systemd-analyze
    // is pointed at it.
    fs::permissions(runtime, fs::perms::owner_all);
    const auto verified =
        RunCommand({"systemd-analyze", "--user", "verify", (units / "quorvex-backup.service").string(),
                    (units / "quorvex-backup.timer").string()},
                   {{"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_CONFIG_HOME", config.string()}});
    if (verified.exitCode == -1)
        GTEST_SKIP() << "systemd-analyze is not installed; the units were checked by reading them";
    EXPECT_EQ(verified.exitCode, 0) << verified.text;
    // Warnings can come with a code of 0, so the output must be empty too.
    EXPECT_EQ(verified.text, "");
}

}  // namespace

int main(int argc, char** argv) {
    // Made before the tests start because QProcess and Qt's other services expect an application
    // object. The core variant needs no display, in keeping with the runs being tested.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is the exit code of the test program: 0 when all tests that ran passed, 1
    // otherwise. Skipped tests do not count as failures.
    return RUN_ALL_TESTS();
}
