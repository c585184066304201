/*
 * Checks that one copy of the program holds the claim and that a later one passes it a message
 * instead. The SingleInstanceTest tests work on platform::SingleInstance objects inside this
 * process, while ProgramCopyTest extends that fixture and starts the built program, following it
 * by its output. SetUp points XDG_RUNTIME_DIR at a new folder before a claim is made, and main
 * creates the QCoreApplication that the event loop and the processes need. The program tests also
 * need QVX_BUILD_DIR to name the folder of the built files.
 */
#include "platform/single_instance.h"
#include "app/activation_message.h"
#include "settings/options.h"
#include "support/temporary_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <thread>

namespace {

// Every test gets a runtime folder of its own, so nothing here meets a
// running copy of the program or another test.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = temporary.Path();
        runtime = folder / "runtime";
        std::filesystem::create_directory(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // Sends from another thread while this one runs the receiver's events.
    bool SendWhileReceiving(const platform::SingleInstance& sender, const QByteArray& message) {
        // The receiver's events run on this thread, so a Send made here would hold them up. The
        // quit call is queued to this thread: if Send returns before exec starts, the request
        // waits for the loop and is not lost.
        QEventLoop receiving;
        bool delivered = false;
        std::thread sending([&] {
            delivered = sender.Send(message, 30000);
            QMetaObject::invokeMethod(&receiving, "quit", Qt::QueuedConnection);
        });
        receiving.exec();
        // The other thread writes delivered, a plain bool; joining comes first so that the read
        // cannot race with the write.
        sending.join();
        return delivered;
    }

    testsupport::TemporaryFolder temporary{"qvx-instance"};
    std::filesystem::path folder;
    std::filesystem::path runtime;
};

}  // namespace

TEST_F(SingleInstanceTest, SecondClaimFailsAndItsMessageReachesTheFirst) {
    platform::SingleInstance first("TestMutex");
    ASSERT_TRUE(first.Claim());
    QList<QByteArray> received;
    QObject::connect(&first, &platform::SingleInstance::MessageReceived,
                     [&received](const QByteArray& message) { received.append(message); });

    platform::SingleInstance second("TestMutex");
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(SendWhileReceiving(second, app::MakeActivationMessage()));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(app::IsActivationMessage(received[0]));

    platform::SingleInstance otherName("OtherMutex");
    EXPECT_TRUE(otherName.Claim());
}

TEST_F(SingleInstanceTest, LockAndSocketGoWithTheFirst) {
    const auto folderOfUser = platform::PrivateRuntimeFolder();
    ASSERT_TRUE(folderOfUser.has_value());
    {
        // The inner block ends the first object's life, which has to give up the claim and let
        // next both claim the name and receive messages.
        platform::SingleInstance first("TestMutex");
        ASSERT_TRUE(first.Claim());
    }
    platform::SingleInstance next("TestMutex");
    EXPECT_TRUE(next.Claim());
    platform::SingleInstance later("TestMutex");
    EXPECT_FALSE(later.Claim());
    EXPECT_TRUE(SendWhileReceiving(later, "hello"));
}

TEST_F(SingleInstanceTest, NothingToSendToWithoutAFirst) {
    platform::SingleInstance lonely("TestMutex");
    EXPECT_FALSE(lonely.Send("hello", 1000));
}

TEST_F(SingleInstanceTest, FolderOthersCanEnterIsRefused) {
    const auto shared = runtime / ("quorvex-" + std::to_string(getuid()));
    std::filesystem::create_directory(shared);
    // The mode create_directory gives depends on the umask, so it is set outright. 0755 lets
    // others enter and is refused; 0700 leaves the folder to its owner and is accepted.
    chmod(shared.c_str(), 0755);
    EXPECT_FALSE(platform::PrivateRuntimeFolder().has_value());
    chmod(shared.c_str(), 0700);
    EXPECT_EQ(platform::PrivateRuntimeFolder(), shared);

    std::filesystem::remove(shared);
    std::filesystem::create_directory_symlink(folder, shared);
    EXPECT_FALSE(platform::PrivateRuntimeFolder().has_value()) << "a link placed there is not our folder";
}

namespace {

// A copy of the built program in a throw-away folder, with its own prefix,
// home, runtime folder and options file.
class ProgramCopyTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        // The base SetUp goes first, because it sets folder and runtime.
        SingleInstanceTest::SetUp();
        const char* buildFolder = std::getenv("QVX_BUILD_DIR");
        ASSERT_NE(buildFolder, nullptr);
        program = folder / "backup";
        std::filesystem::copy_file(std::filesystem::path(buildFolder) / "backup", program);
        std::filesystem::copy_file(std::filesystem::path(buildFolder) / "backup.sys", folder / "backup.sys");
        std::filesystem::create_directory(folder / "prefix");
        std::filesystem::create_directory(folder / "home");
        chmod(runtime.c_str(), 0700);

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WINEPREFIX", QString::fromStdString((folder / "prefix").string()));
        environment.insert("HOME", QString::fromStdString((folder / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder / "home" / ".config").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        // Qt's offscreen platform lets the program make its windows without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "quorvex.startup.info=true");
    }

    void TearDown() override {
        for (auto& process : processes) {
            // The programs are ended before the base class is torn down, also after a failed
            // assertion, so none outlives its test.
            process->kill();
            process->waitForFinished(30000);
        }
        SingleInstanceTest::TearDown();
    }

    QProcess& Start() {
        // Each process lives on the heap, so a reference handed out earlier stays valid when the
        // vector grows at the next Start.
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(environment);
        // Qt writes log messages to standard error by default; merging the channels lets
        // WaitForLine see them too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(program.string()), {});
        return process;
    }

    // Waits on the program's own output, never on the clock.
    static bool WaitForLine(QProcess& process, QByteArray& output, const QByteArray& line) {
        // output keeps all that was read so far, so text already seen counts at once on a later
        // call. The 30 seconds limit each wait for new data, not the whole search, and an ended
        // process makes the wait fail as well.
        while (!output.contains(line)) {
            if (!process.waitForReadyRead(30000))
                return false;
            output += process.readAll();
        }
        return true;
    }

    std::filesystem::path program;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace

TEST_F(ProgramCopyTest, SecondStartActivatesTheFirstAndEnds) {
    QProcess& first = Start();
    QByteArray firstOutput;
    ASSERT_TRUE(WaitForLine(first, firstOutput, "main window shown")) << firstOutput.toStdString();

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray secondOutput = second.readAll();
    EXPECT_FALSE(secondOutput.contains("main window shown")) << secondOutput.toStdString();

    ASSERT_TRUE(WaitForLine(first, firstOutput, "activated")) << firstOutput.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A copy that died without cleaning up leaves nothing that blocks the next.
    first.kill();
    // The kill gives the first copy no chance to tidy up, and waiting for its end keeps the next
    // start from meeting it still alive.
    ASSERT_TRUE(first.waitForFinished(30000));
    QProcess& next = Start();
    QByteArray nextOutput;
    EXPECT_TRUE(WaitForLine(next, nextOutput, "main window shown")) << nextOutput.toStdString();
}

TEST_F(ProgramCopyTest, FirstAtItsPasswordPromptKeepsWaiting) {
    settings::TOptions options;
    options.PasswordProtect = true;
    options.Password = "locked";
    setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
    std::filesystem::create_directories(folder / "home" / ".config" / "quorvex-backup");
    std::filesystem::permissions(folder / "home" / ".config" / "quorvex-backup", std::filesystem::perms::owner_all);
    // The options must be on the disk before Start, since the program is to find the password
    // there and ask for it.
    ASSERT_TRUE(settings::SaveOptionsTo(folder / "home" / ".config" / "quorvex-backup" / "backup.opt", options));

    QProcess& first = Start();
    QByteArray firstOutput;
    ASSERT_TRUE(WaitForLine(first, firstOutput, "asking for the program password")) << firstOutput.toStdString();

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAll().contains("asking for the program password"));

    // The message does arrive, but the prompt is still open, so it must not bring up the main
    // window.
    ASSERT_TRUE(WaitForLine(first, firstOutput, "activation ignored")) << firstOutput.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(firstOutput.contains("main window shown"));
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
