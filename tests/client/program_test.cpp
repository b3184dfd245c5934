#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The station and the test editor answer both before they make their application object.
TEST(WindowedPrograms, HelpAndVersionNeedNoDisplay) {
    // A window could not open here: the platform is one that needs a display, and none is named.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const struct {
        const char* program;
        const char* option;
        QString expected;
    } cases[] = {
        {TS_CLIENT_BINARY, "--help", QString::fromUtf8("Использование: client")},
        {TS_CLIENT_BINARY, "-h", QString::fromUtf8("--version  версия программы")},
        {TS_CLIENT_BINARY, "--version", QStringLiteral("client " TS_VERSION "\n")},
        {TS_EDITOR_BINARY, "--help", QString::fromUtf8("Использование: editor [ТЕСТ]")},
        {TS_EDITOR_BINARY, "--version", QStringLiteral("editor " TS_VERSION "\n")},
    };
    for (const auto& [program, option, expected] : cases) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(program), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(30000)) << option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(process.exitCode(), 0) << option;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(expected)) << option;
    }
}

} // namespace
