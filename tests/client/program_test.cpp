#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(ClientProgram, HelpAndVersionNeedNoDisplay) {
    // A window could not open here: the platform is one that needs a display, and none is named.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const std::pair<const char*, QString> cases[] = {
        {"--help", QString::fromUtf8("Использование: client")},
        {"-h", QString::fromUtf8("--version  версия программы")},
        {"--version", QStringLiteral("client " TS_VERSION "\n")},
    };
    for (const auto& [option, expected] : cases) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TS_CLIENT_BINARY), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(30000)) << option;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(process.exitCode(), 0) << option;
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(expected)) << option;
    }
}

} // namespace
