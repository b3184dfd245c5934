#include "analysisfixture.h"

#include "report.h"

#include <gtest/gtest.h>

namespace {

// Pixels of one colour.
int PixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    }
    return count;
}

// The grey the report's bars are filled with.
const QRgb BarGrey = qRgb(0xC0, 0xC0, 0xC0);

// The report as a browser draws it: the charts of the analysis appear, and the page without the option
// has next to none of their grey. Skipped where no Chromium is installed (test.sh installs it).
TEST(ReportChartsTest, HeadlessChromiumDrawsTheChartsOfTheAnalysis) {
    const QString program = ChromiumProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    TestingOnDisk disk;
    WriteClassTesting(disk);
    Protocol protocol(FixtureKey());
    ASSERT_EQ(protocol.LoadProtocol(disk.Base("exam")), ProtocolLoad::Loaded);

    int greyWithout = 0; // antialiased edges of the page's rules and letters
    for (const bool analysis : {false, true}) {
        SCOPED_TRACE(analysis ? "analysis" : "plain");
        const std::string html = disk.Path("report.html");
        WriteHtmlReport(html, protocol, SortOrder::LogOrder, false, analysis);
        const QString png = disk.dir.filePath(QStringLiteral("report.png"));
        QFile::remove(png);
        ASSERT_EQ(ScreenshotPage(program, DisplayPath(html), png, QSize(900, 2400)), "");
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(900, 2400));
        EXPECT_LT(PixelsOf(image, image.pixel(0, 0)), image.width() * image.height()) << "a single colour";
        if (analysis)
            EXPECT_GT(PixelsOf(image, BarGrey), greyWithout + 5000); // four charts of grey bars
        else
            greyWithout = PixelsOf(image, BarGrey);
    }
}

} // namespace
