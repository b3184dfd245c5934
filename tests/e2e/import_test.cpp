// A test imported from a Moodle bank, its picture converted to GIF, taken by the station's real window.

#include "e2efixture.h"

#include "bankimport.h"
#include "cp1251.h"
#include "testwriter.h"

namespace {

// A fixture whose first test is not written by hand but built at set-up by importing a Moodle XML
// bank, so the station takes what the import produces.
class ImportedTesting : public Testing {
  protected:
    // The bank's first question shows a PNG flag; the import writes it beside the test as GIF.
    std::vector<std::string> FirstTest() const override {
        // The category gives the theme Столицы; the multichoice embeds its PNG as base64; the
        // matching question's third subquestion has empty text, so Токио is a right item with no
        // country, which is why only two links are made below and three right rows are searched.
        const QByteArray bank =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
            "<question type=\"category\"><category><text>$course$/Столицы</text></category></question>\n"
            "<question type=\"multichoice\"><name><text>Флаг</text></name><questiontext format=\"html\">"
            "<text><![CDATA[<p>Столица страны<br>с этим флагом?</p><img src=\"@@PLUGINFILE@@/flag.png\">]]>"
            "</text><file name=\"flag.png\" path=\"/\" encoding=\"base64\">" +
            EncodeImage(FlagPicture(), "PNG").toBase64() +
            "</file></questiontext><single>true</single>"
            "<answer fraction=\"0\"><text>Казань</text></answer>"
            "<answer fraction=\"100\"><text>Москва</text></answer></question>\n"
            "<question type=\"matching\"><name><text>Пары</text></name><questiontext format=\"html\"><text>"
            "Соедините страны и столицы</text></questiontext>"
            "<subquestion><text>Россия</text><answer><text>Москва</text></answer></subquestion>"
            "<subquestion><text>Франция</text><answer><text>Париж</text></answer></subquestion>"
            "<subquestion><text></text><answer><text>Токио</text></answer></subquestion></question>\n"
            "</quiz>\n";
        ImportOptions options;
        options.pictureStem = "capitals";
        const ImportedTest imported = ImportBank(bank, BankFormat::Moodle, options);
        // EXPECT, not ASSERT: a reported problem fails the test, but the lines are still returned
        // and the run goes on.
        EXPECT_TRUE(imported.problems.empty());
        // Each converted GIF is written under its own name into the workspace's Tests folder,
        // beside the test that names it.
        for (const ImportedPicture& picture : imported.pictures)
            WriteFileBytes(NativeToStored(ws.filePath(QStringLiteral("Tests/")).toStdString()) + picture.name,
                           picture.gif.toStdString());
        std::vector<std::string> lines;
        // TestFileLines gives CP1251 lines, while the fixture takes its tests as UTF-8 text, so
        // each line is converted back.
        for (const std::string& line : TestFileLines(imported.test))
            lines.push_back(Cp1251ToUtf8(line).Utf8());
        return lines;
    }
    int32_t FirstTestBlock() const override { return 1; }
};

TEST_F(ImportedTesting, StationTakesTheImportedTestWithItsPictureAndDefaultGrades) {
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    // Столицы comes from the bank's category path; Слова is the fixture's other test.
    EXPECT_EQ(window->Label10->text(), U("Вас ожидают тесты по темам :\n * Столицы * \n * Слова * "));
    Type(window->ChoovakName, U("Ольга Петрова"));
    Click(window->Button1);

    TakeTest(
        [&] {
            // The paragraph's <br> and its end become line breaks, and the img tag leaves no text.
            EXPECT_EQ(window->QuestionText->text(), U("Столица страны\nс этим флагом?\n"));
            // The picture shown must match the original flag, so the PNG-to-GIF conversion and the
            // file written above are both checked.
            EXPECT_TRUE(SamePicture(window->Image1->Picture(), FlagPicture()));
            EXPECT_EQ(window->Pool->Rows.ChoiceRows[1].Text->text(), U("Казань"));
            EXPECT_EQ(window->Pool->Rows.ChoiceRows[2].Text->text(), U("Москва"));
            // Rows count from 1 in the bank's order, so row 2 is Москва, the answer with fraction
            // 100.
            ClickCheck(window->Pool->Rows.ChoiceRows[2].Check);
        },
        "Столица страны",
        [&] {
            EXPECT_EQ(window->GroupBox1->title(), U("Установите соответствие"));
            const std::pair<const char*, const char*> links[] = {{"Россия", "Москва"}, {"Франция", "Париж"}};
            for (const auto& [country, capital] : links) {
                const int l = RowOf(window->Pool->Matching->LeftRows, 2, country);
                const int r = RowOf(window->Pool->Matching->RightRows, 3, capital);
                ASSERT_TRUE(l > 0 && r > 0) << country << " " << capital;
                Link(l, r);
            }
        });

    // Every question one point; 100 % is the top of the five grades.
    ASSERT_TRUE(WaitResult());
    // The bank sets no grade bounds, yet 100 % still maps to the top grade of five.
    EXPECT_EQ(window->Label6->text(),
              U("Верных ответов - 2 из 2\nБаллы - 2 из 2\nПроцент - 100%\nОценка - 5 из 5"));
}

} // namespace
