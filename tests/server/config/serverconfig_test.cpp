/*
 * Tests ReadServerIni, which reads a CP1251 settings file into a ServerConfig the caller passes
 * in. It resets the two directory names to Work and Results, then applies lines in order with keys
 * in any case, so a later line overrides an earlier one. For keys with a fixed form, a malformed
 * value keeps the field's previous value, the rest of the file is still applied, and an AppError
 * naming the key comes after; a missing file throws FileNotFound. ChooseConsoleWorkspace, which
 * picks the console's folder and may copy the demo into it, is tested here too.
 */
#include "apperror.h"
#include "cp1251.h"
#include "serverconfig.h"
#include "storedpath.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds 128 bytes counting up from first, wrapping at 256, as 256 lowercase hex digits; KeyHex(7)
// starts "0708090a".
std::string KeyHex(uint8_t first) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 128; ++i) {
        const auto byte = static_cast<uint8_t>(first + i);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

class ServerIniTest : public ::testing::Test {
  protected:
    // The path is kept in stored form, the form both ReadServerIni and WriteFileBytes take.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = NativeToStored(dir.filePath("server.ini").toStdString());
    }

    // Reads the file into a fresh configuration that starts from other directory names.
    ServerConfig Read(const std::string& content) {
        // Both directories start as Old, so a result of Work or Results shows the reader reset
        // them.
        WriteFileBytes(path, content);
        ServerConfig config;
        config.WorkDir = "Old";
        config.PrintSpoolDir = "Old";
        ReadServerIni(path, config);
        return config;
    }

    // Reads the file into config and gives the text of the fault it reports, empty when none.
    std::string FaultOf(const std::string& content, ServerConfig& config) {
        // config holds whatever the reader had applied when it threw, so the caller can check what
        // still took effect.
        WriteFileBytes(path, content);
        try {
            ReadServerIni(path, config);
        } catch (const AppError& e) {
            return e.what();
        }
        return "";
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(ServerIniTest, LinesAreAppliedInOrder) {
    struct Case {
        const char* content;
        const char* workDir;
        const char* printSpoolDir;
        int32_t dialoguePort;
        int32_t picturePort;
    };
    // Keys ignore case and surrounding spaces, values are trimmed, and lines without "=", lines
    // starting with ";" and unknown keys are skipped. PORTS with one number is ignored; otherwise
    // each number is read as far as it parses, with a sign and $ or 0x hex accepted, an empty part
    // giving 0 and a third number dropped: "70x0" gives 70 and "$1B58" gives 7000.
    const Case cases[] = {
        {"", "Work", "Results", 6000, 6001},
        {"workdir = Tests\r\n", "Tests", "Results", 6000, 6001},
        {"WORKDIR=A\r\nWorkDir=B\r\nPRINTSPOOLDIR= Отчёты \r\n", "B", "Отчёты", 6000, 6001},
        {"PORTS=7000,7001", "Work", "Results", 7000, 7001},
        {"PORTS = 7000 , 7001\r\n", "Work", "Results", 7000, 7001},
        {"PORTS=7000\r\n", "Work", "Results", 6000, 6001},
        {"PORTS=70x0,7001\r\n", "Work", "Results", 70, 7001},
        {"PORTS=,7001\r\n", "Work", "Results", 0, 7001},
        {"PORTS=$1B58,0x1B59\r\n", "Work", "Results", 7000, 7001},
        {"PORTS=-5,+6,7\r\n", "Work", "Results", -5, 6},
        {";PORTS=1,2\r\n  ; WORKDIR=X\r\nPORTS 1,2\r\n", "Work", "Results", 6000, 6001},
        {"WORKDIR=\r\nPRINTSPOOLDIR=\r\n", "", "", 6000, 6001},
        {"\r\n  \t\r\nOTHER=1\r\n=7\r\n", "Work", "Results", 6000, 6001},
        {"WORKDIR=A\rPORTS=1,2\r", "A", "Results", 1, 2},                    // CR alone ends a line
        {"WORKDIR=A\nPORTS=1,2\r\n", "A\nPORTS=1,2", "Results", 6000, 6001}, // a bare LF does not
        {"WORKDIR=A\r\n\x1APORTS=1,2\r\n", "A", "Results", 6000, 6001},      // byte 26 ends the file
    };
    for (const Case& c : cases) {
        // Content is written in CP1251 and PrintSpoolDir compared in CP1251, as the reader keeps
        // bytes as found; no case sets a key, so the built-in one must remain.
        const ServerConfig config = Read(ToCp1251(c.content));
        EXPECT_EQ(config.WorkDir, c.workDir) << c.content;
        EXPECT_EQ(config.PrintSpoolDir, ToCp1251(c.printSpoolDir)) << c.content;
        EXPECT_EQ(config.DialoguePort, c.dialoguePort) << c.content;
        EXPECT_EQ(config.PicturePort, c.picturePort) << c.content;
        EXPECT_EQ(config.Key, CipherKey::BuiltIn()) << c.content;
    }
}

// A missing file still resets the two directory names before FileNotFound, while other fields such
// as the dialogue port keep the caller's values.
TEST_F(ServerIniTest, MissingFileLeavesTheDefaults) {
    ServerConfig config;
    config.WorkDir = "Old";
    config.DialoguePort = 1234;
    try {
        ReadServerIni(NativeToStored(dir.filePath("none.ini").toStdString()), config);
        FAIL() << "no error for a missing file";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), ErrorText::FileNotFound);
    }
    EXPECT_EQ(config.WorkDir, "Work");
    EXPECT_EQ(config.PrintSpoolDir, "Results");
    EXPECT_EQ(config.DialoguePort, 1234);
}

TEST_F(ServerIniTest, CipherKeyIsTakenFromTheFile) {
    const ServerConfig config = Read("CIPHERKEY = " + KeyHex(7) + "\r\n");
    EXPECT_EQ(config.Key, CipherKey::FromHex(KeyHex(7)));
    EXPECT_FALSE(config.Key == CipherKey::BuiltIn());
}

// A key two digits short, one with non-hex digits and an empty value are each refused: the
// built-in key stays, later lines still apply, and the error names CIPHERKEY.
TEST_F(ServerIniTest, MalformedCipherKeyIsReportedAfterTheWholeFile) {
    for (const std::string& value : {KeyHex(7).substr(2), "zz" + KeyHex(7).substr(2), std::string()}) {
        WriteFileBytes(path, "CIPHERKEY=" + value + "\r\nWORKDIR=Later\r\nPORTS=1,2\r\n");
        ServerConfig config;
        try {
            ReadServerIni(path, config);
            FAIL() << "no error for " << value;
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.what()).find("CIPHERKEY"), std::string::npos) << e.what();
        }
        EXPECT_EQ(config.Key, CipherKey::BuiltIn());
        EXPECT_EQ(config.WorkDir, "Later");
        EXPECT_EQ(config.DialoguePort, 1);
    }
}

// The default is Host; values match off, any or host in any case, and the last line wins.
TEST_F(ServerIniTest, ResumeNamesTheModeInAnyCase) {
    EXPECT_EQ(ServerConfig().Resume, ResumeMode::Host);
    const std::pair<const char*, ResumeMode> cases[] = {
        {"RESUME=off", ResumeMode::Off},
        {"resume = Any", ResumeMode::Any},
        {"RESUME=off\r\nRESUME=HOST", ResumeMode::Host},
    };
    for (const auto& [lines, mode] : cases)
        EXPECT_EQ(Read(std::string(lines) + "\r\n").Resume, mode) << lines;
}

TEST_F(ServerIniTest, FlagsAreOneOrZeroAndAnythingElseIsReported) {
    struct Flag {
        const char* key;
        // Points at the flag's member, so both flags share one set of cases.
        bool ServerConfig::*field;
        bool byDefault;
    };
    const Flag flags[] = {{"DISCOVERY", &ServerConfig::Discovery, true},
                          {"SHUFFLEANSWERS", &ServerConfig::ShuffleAnswers, false}};
    for (const Flag& flag : flags) {
        const std::string key = flag.key;
        std::string lowerKey = key;
        // The shift is right only for A to Z, which is all the keys hold.
        for (char& c : lowerKey)
            c = static_cast<char>(c - 'A' + 'a');
        EXPECT_EQ(ServerConfig().*flag.field, flag.byDefault) << key;
        const std::pair<std::string, bool> cases[] = {
            {key + "=0", false},
            {lowerKey + " = 1", true},
            {key + "=0\r\n" + key + "=1", true},
            {key + "=1\r\n" + key + "=0", false},
            {"WORKDIR=W", flag.byDefault},
        };
        for (const auto& [lines, on] : cases)
            EXPECT_EQ(Read(lines + "\r\n").*flag.field, on) << lines;
        for (const char* value : {"off", "2", "", "yes"}) {
            // The first line sets the flag to 0, so a refused second value must leave it false
            // whatever its default, and WORKDIR after it must still apply.
            WriteFileBytes(path, key + "=0\r\n" + key + "=" + value + "\r\nWORKDIR=Later\r\n");
            ServerConfig config;
            try {
                ReadServerIni(path, config);
                ADD_FAILURE() << "no error for " << key << "=" << value;
            } catch (const AppError& e) {
                EXPECT_EQ(std::string(e.what()), key + " must be 1 or 0 (found \"" + value + "\")");
            }
            EXPECT_FALSE(config.*flag.field) << key << "=" << value;
            EXPECT_EQ(config.WorkDir, "Later") << key << "=" << value;
        }
    }
}

TEST_F(ServerIniTest, OutageGraceIsSecondsFromZeroUp) {
    // Zero is allowed here, unlike the bounds below; a refused value keeps 12 from the line
    // before.
    EXPECT_EQ(ServerConfig().OutageGraceSeconds, 5);
    EXPECT_EQ(Read("OUTAGEGRACE=0\r\n").OutageGraceSeconds, 0);
    EXPECT_EQ(Read("outagegrace = 30\r\n").OutageGraceSeconds, 30);
    for (const char* value : {"-1", "x", "", "5s"}) {
        WriteFileBytes(path, std::string("OUTAGEGRACE=12\r\nOUTAGEGRACE=") + value + "\r\n");
        ServerConfig config;
        try {
            ReadServerIni(path, config);
            ADD_FAILURE() << "no error for " << value;
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("OUTAGEGRACE must be a whole number from 0 up (found \"") + value + "\")");
        }
        EXPECT_EQ(config.OutageGraceSeconds, 12) << value;
    }
}

TEST_F(ServerIniTest, RetakeNamesTheModeInAnyCaseAndAnUnknownOneIsReported) {
    EXPECT_EQ(ServerConfig().Retake, RetakeMode::Allow);
    const std::pair<const char*, RetakeMode> cases[] = {
        {"RETAKE=deny", RetakeMode::Deny},
        {"retake = Ask", RetakeMode::Ask},
        {"RETAKE=deny\r\nRETAKE=ALLOW", RetakeMode::Allow},
    };
    for (const auto& [lines, mode] : cases)
        EXPECT_EQ(Read(std::string(lines) + "\r\n").Retake, mode) << lines;

    // The unknown value leaves the Deny set beforehand, and the message quotes it in full.
    WriteFileBytes(path, "RETAKE=never\r\nWORKDIR=Later\r\n");
    ServerConfig config;
    config.Retake = RetakeMode::Deny;
    try {
        ReadServerIni(path, config);
        FAIL() << "no error for never";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("RETAKE must be allow, ask or deny (found \"never\")"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(config.Retake, RetakeMode::Deny);
    EXPECT_EQ(config.WorkDir, "Later");
}

TEST_F(ServerIniTest, PicturePortNamesTheSendPathInAnyCaseAndAnUnknownOneIsReported) {
    EXPECT_EQ(ServerConfig().PicturePortSend, PicturePortMode::System);
    const std::pair<const char*, PicturePortMode> cases[] = {
        {"PICTUREPORT=portable", PicturePortMode::Portable},
        {"pictureport = Portable", PicturePortMode::Portable},
        {"PICTUREPORT=portable\r\nPICTUREPORT=SYSTEM", PicturePortMode::System},
    };
    for (const auto& [lines, mode] : cases)
        EXPECT_EQ(Read(std::string(lines) + "\r\n").PicturePortSend, mode) << lines;

    ServerConfig config;
    config.PicturePortSend = PicturePortMode::Portable;
    // FaultOf returns the exact message, so it is compared whole.
    EXPECT_EQ(FaultOf("PICTUREPORT=epoll\r\nWORKDIR=Later\r\n", config),
              "PICTUREPORT must be system or portable (found \"epoll\")");
    EXPECT_EQ(config.PicturePortSend, PicturePortMode::Portable);
    EXPECT_EQ(config.WorkDir, "Later");
}

TEST_F(ServerIniTest, UnknownResumeValueKeepsTheModeAndIsReportedAfterTheWholeFile) {
    // Every refused value, empty included, leaves the Off set before reading.
    for (const char* value : {"yes", "", "hostname"}) {
        WriteFileBytes(path, std::string("RESUME=") + value + "\r\nWORKDIR=Later\r\n");
        ServerConfig config;
        config.Resume = ResumeMode::Off;
        try {
            ReadServerIni(path, config);
            FAIL() << "no error for " << value;
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.what()).find("RESUME"), std::string::npos) << e.what();
        }
        EXPECT_EQ(config.Resume, ResumeMode::Off) << value;
        EXPECT_EQ(config.WorkDir, "Later") << value;
    }
}

// The demo's settings are lines the reader takes (CR LF ends a line, a bare LF does not): each one
// replaces what the configuration held before.
TEST(DemoServerIni, EverySettingIsRead) {
    // Each field starts at a value the demo file does not hold, so every expected value shows its
    // line was read.
    ServerConfig config;
    config.DialoguePort = 1;
    config.PicturePort = 2;
    config.NamelessPerHost = 1;
    config.NamelessTimeoutSeconds = 1;
    config.PictureMemoryMiB = 1;
    config.OutageGraceSeconds = 1;
    // DEMO_DIR is a string literal joined to the file name by the preprocessor.
    ReadServerIni(NativeToStored(DEMO_DIR "/server.ini"), config);
    EXPECT_EQ(config.DialoguePort, 6000);
    EXPECT_EQ(config.PicturePort, 6001);
    EXPECT_EQ(config.NamelessPerHost, 256);
    EXPECT_EQ(config.NamelessTimeoutSeconds, 300);
    EXPECT_EQ(config.PictureMemoryMiB, 32);
    EXPECT_EQ(config.OutageGraceSeconds, 5);
    EXPECT_TRUE(config.ShuffleAnswers) << "the demo runs a fair exam";
}

// The console started outside a workspace: each situation of the current directory, the user's
// workspace and the installed demo, and where the console ends up.
TEST(ConsoleWorkspace, IsTheCurrentOneTheUsersOrOneMadeFromTheDemo) {
    struct Case {
        const char* what;
        bool serverIniHere;
        bool userWorkspaceThere;
        bool demoInstalled;
        // inUsers expects data/workspace as the folder; created expects the demo copied there.
        bool inUsers; // else stays in the current directory
        bool created;
    };
    // A server.ini in the current directory keeps the console there; else an existing user
    // workspace is chosen; else the demo is copied into a new one; with no demo the folder is
    // empty.
    const Case cases[] = {
        {"started in a workspace", true, true, true, false, false},
        {"a workspace made earlier", false, true, true, true, false},
        {"the first start from the menu", false, false, true, true, true},
        {"a build tree without the demo", false, false, false, false, false},
    };
    const QString previousDir = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("here")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("demo/Work")));
        const auto stored = [&](const char* name) {
            return NativeToStored(root.filePath(name).toStdString());
        };
        // Work/demo.tss is what shows whether the demo was copied.
        WriteFileBytes(stored("demo/server.ini"), "WORKDIR=Work\r\n");
        WriteFileBytes(stored("demo/Work/demo.tss"), "TESTS=1\r\n");
        if (c.serverIniHere)
            WriteFileBytes(stored("here/server.ini"), "");
        if (c.userWorkspaceThere) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data/workspace")));
        }
        ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("here"))));

        const ConsoleWorkspace workspace = ChooseConsoleWorkspace(
            stored("data/workspace"), c.demoInstalled ? stored("demo") : std::string());
        // Restored right after the call that depends on it, before the checks.
        QDir::setCurrent(previousDir);
        EXPECT_EQ(workspace.folder, c.inUsers ? stored("data/workspace") : std::string());
        EXPECT_EQ(workspace.created, c.created);
        // The demo is copied only on the first start; a workspace the examiner has is left as it is.
        EXPECT_EQ(FileExists(stored("data/workspace/Work/demo.tss")), c.created);
    }
}

// The bounds against stations that take much and give little: defaults for a classroom, each set by
// its key, and a value that is no whole number from 1 up kept out and reported with its key.
TEST_F(ServerIniTest, BoundsAreWholeNumbersFromOne) {
    // Kept to compare against: a refused value must leave all three bounds at their defaults.
    const ServerConfig defaults;
    EXPECT_EQ(defaults.PictureMemoryMiB, 32);
    EXPECT_EQ(defaults.NamelessPerHost, 256);
    EXPECT_EQ(defaults.NamelessTimeoutSeconds, 300);
    const ServerConfig set = Read("PICTUREMEMORY=8\r\nnamelessperhost = 200\r\nNAMELESSTIMEOUT=60\r\n");
    EXPECT_EQ(set.PictureMemoryMiB, 8);
    EXPECT_EQ(set.NamelessPerHost, 200);
    EXPECT_EQ(set.NamelessTimeoutSeconds, 60);

    for (const char* key : {"PICTUREMEMORY", "NAMELESSPERHOST", "NAMELESSTIMEOUT"}) {
        // Zero, a negative, a non-number, an empty value and trailing text are all refused with
        // the same message pattern.
        for (const char* value : {"0", "-5", "x", "", "12s"}) {
            WriteFileBytes(path, std::string(key) + "=" + value + "\r\nWORKDIR=Later\r\n");
            ServerConfig config;
            try {
                ReadServerIni(path, config);
                ADD_FAILURE() << "no error for " << key << "=" << value;
            } catch (const AppError& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string(key) + " must be a whole number from 1 up (found \"" + value + "\")");
            }
            EXPECT_EQ(config.PictureMemoryMiB, defaults.PictureMemoryMiB) << key << "=" << value;
            EXPECT_EQ(config.NamelessPerHost, defaults.NamelessPerHost) << key << "=" << value;
            EXPECT_EQ(config.NamelessTimeoutSeconds, defaults.NamelessTimeoutSeconds) << key << "=" << value;
            EXPECT_EQ(config.WorkDir, "Later") << key << "=" << value;
        }
    }
}

} // namespace
