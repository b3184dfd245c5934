// Stations that find the server themselves: the real run answers on loopback, the station's window
// asks there instead of the network and takes the testing it finds, or the one the examinee picks.

#include "e2efixture.h"

#include "discovery.h"
#include "serverchoice.h"
#include "serverfinder.h"

#include <QHeaderView>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUdpSocket>

#include <iostream>

namespace {

const char* const Themes = "Вас ожидают тесты по темам :\n * Флаги * \n * Слова * ";

class Discovering : public Testing {
  protected:
    bool Discovers() const override { return true; }

    // A station whose client.ini says SERVERHOST=auto, with the ports of the run.
    std::unique_ptr<client::TMainWindow> AutoStation(const char* host = "auto") {
        WriteFileBytes("auto.ini", std::string("SERVERHOST=") + host +
                                       "\r\nSERVERPORTS=" + std::to_string(controller->DialoguePort()) + "," +
                                       std::to_string(controller->PicturePort()) + "\r\n");
        autoSeam = new RecordingSeam;
        auto station =
            std::make_unique<client::TMainWindow>(std::unique_ptr<client::MessageSeam>(autoSeam), "auto.ini");
        station->StationFinder->SetTargets({QHostAddress(QHostAddress::LocalHost)});
        station->StationFinder->SetTimings(500, 150);
        station->show();
        return station;
    }

    // A finder of the test's own that asks the run on loopback.
    static std::unique_ptr<client::ServerFinder> LoopbackFinder() {
        auto finder = std::make_unique<client::ServerFinder>();
        finder->SetTargets({QHostAddress(QHostAddress::LocalHost)});
        finder->SetTimings(400, 100);
        return finder;
    }

    RecordingSeam* autoSeam = nullptr;
};

TEST_F(Discovering, RunAnswersWithItsPortsNameAndTests) {
    EXPECT_EQ(controller->DiscoveryPort(), DiscoveryPort(controller->DialoguePort()));
    const auto finder = LoopbackFinder();
    std::vector<std::vector<DiscoveryOffer>> rounds;
    QObject::connect(finder.get(), &client::ServerFinder::Found,
                     [&](const std::vector<DiscoveryOffer>& offers) { rounds.push_back(offers); });
    finder->Start(controller->DialoguePort());
    ASSERT_TRUE(Wait([&] { return !rounds.empty(); }));
    ASSERT_EQ(rounds.size(), 1u);
    const std::vector<DiscoveryOffer>& offers = rounds[0];
    ASSERT_EQ(offers.size(), 1u); // the answers to every query of the round count once
    EXPECT_EQ(offers[0], (DiscoveryOffer{"127.0.0.1", controller->DialoguePort(), controller->PicturePort(),
                                         2, ToCp1251("Итоговая")}));
    EXPECT_FALSE(finder->Searching());
}

TEST_F(Discovering, AFloodOfQueriesFromOneAddressIsAnsweredAFewTimes) {
    constexpr int Queries = 200;
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray query = QByteArray::fromStdString(DiscoveryQuery());
    for (int i = 0; i < Queries; ++i)
        sender.writeDatagram(query, QHostAddress(QHostAddress::LocalHost), controller->DiscoveryPort());
    qint64 answered = 0;
    int answers = 0;
    // The burst is answered at once; what follows within the wait gets one answer per interval.
    QTest::qWait(300);
    while (sender.hasPendingDatagrams()) {
        answered += sender.receiveDatagram().data().size();
        ++answers;
    }
    std::cout << "[ datagrams] " << Queries << " queries of " << query.size() << " B: " << answers
              << " answers, " << answered << " B" << std::endl;
    EXPECT_GE(answers, 1);
    EXPECT_LE(answers, 7);
}

TEST_F(Discovering, StationWithAutoFindsTheRunAndTakesIt) {
    const auto station = AutoStation();
    QStringList statuses;
    QObject::connect(station.get(), &client::TMainWindow::StatusChanged,
                     [&](const QString& text) { statuses << text; });
    Click(station->Connect2Server);
    ASSERT_TRUE(Wait([&] { return station->ChoovakName->isVisible(); }));
    EXPECT_EQ(station->Label10->text(), U(Themes));
    EXPECT_EQ(statuses.value(0), U("Поиск сервера в сети…"));
    EXPECT_TRUE(autoSeam->Informed.isEmpty()) << autoSeam->Informed.join('|').toStdString();
}

TEST_F(Discovering, FixedHostIsConnectedToWithoutASearch) {
    const auto station = AutoStation("127.0.0.1");
    Click(station->Connect2Server);
    EXPECT_FALSE(station->StationFinder->Searching());
    ASSERT_TRUE(Wait([&] { return station->ChoovakName->isVisible(); }));
    EXPECT_FALSE(station->StationFinder->Searching());
}

TEST_F(Discovering, RunThatStopsTakingExamineesFallsSilent) {
    // An examinee keeps the run going after the stop.
    Click(window->Connect2Server);
    ASSERT_TRUE(Wait([&] { return window->ChoovakName->isVisible(); }));
    Type(window->ChoovakName, U("Анна Иванова"));
    Click(window->Button1);
    ASSERT_TRUE(WaitQuestion(1));
    controller->Stop();
    ASSERT_EQ(controller->State(), RunController::RunState::Stopping);
    EXPECT_EQ(controller->DiscoveryPort(), 0);

    const auto finder = LoopbackFinder();
    int found = 0;
    QObject::connect(finder.get(), &client::ServerFinder::Found, [&] { ++found; });
    QSignalSpy none(finder.get(), &client::ServerFinder::NoneFound);
    finder->Start(controller->DialoguePort());
    ASSERT_TRUE(Wait([&] { return none.count() == 2; }));
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(finder->Searching()); // it keeps looking
}

// Servers that answer every query with their offers, all from one socket on loopback.
class OfferingServers {
  public:
    explicit OfferingServers(std::vector<DiscoveryOffer> offers) : m_offers(std::move(offers)) {
        EXPECT_TRUE(m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram query = m_socket.receiveDatagram();
                for (const DiscoveryOffer& offer : m_offers)
                    m_socket.writeDatagram(
                        query.makeReply(QByteArray::fromStdString(EncodeDiscoveryOffer(offer))));
            }
        });
    }
    quint16 Port() const { return m_socket.localPort(); }
    void SetOffers(std::vector<DiscoveryOffer> offers) { m_offers = std::move(offers); }

  private:
    std::vector<DiscoveryOffer> m_offers;
    QUdpSocket m_socket;
};

// The station that asks them, and the choice it shows once the round is over.
client::ServerChoice* ChoiceOf(client::TMainWindow& station, const OfferingServers& servers) {
    station.StationFinder->SetTargets({QHostAddress(QHostAddress::LocalHost)}, servers.Port());
    QTest::mouseClick(station.Connect2Server, Qt::LeftButton);
    client::ServerChoice* choice = nullptr;
    Wait([&] { return (choice = station.findChild<client::ServerChoice*>()) && choice->isVisible(); });
    return choice;
}

// Two offers on the station's query: the run and another testing. The examinee picks the run's by
// its name; the station connects to the address and ports of that offer.
TEST_F(Discovering, ExamineePicksTheTestingByName) {
    const OfferingServers servers({
        {"127.0.0.2", 9, 9, 1, ToCp1251("Пробная")},
        {"127.0.0.1", controller->DialoguePort(), controller->PicturePort(), 2, ToCp1251("Итоговая")},
    });
    const auto station = AutoStation();
    client::ServerChoice* choice = ChoiceOf(*station, servers);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->Testings->topLevelItemCount(), 2);
    EXPECT_EQ(choice->Testings->topLevelItem(0)->text(0), U("127.0.0.1"));
    EXPECT_EQ(choice->Testings->topLevelItem(0)->text(1), U("Итоговая — 2 теста"));
    EXPECT_EQ(choice->Testings->topLevelItem(1)->text(0), U("127.0.0.2"));
    EXPECT_EQ(choice->Testings->topLevelItem(1)->text(1), U("Пробная — 1 тест"));
    EXPECT_FALSE(choice->Choose->isEnabled());
    choice->Testings->setCurrentItem(choice->Testings->topLevelItem(0));
    Click(choice->Choose);
    ASSERT_TRUE(Wait([&] { return station->ChoovakName->isVisible(); }));
    EXPECT_EQ(station->Label10->text(), U(Themes));
}

// A responder that gives the run's name, and one that pads its name out: each address stays in sight
// in a column of its own, and the two offers of one name are marked.
TEST_F(Discovering, ARespondersAddressIsNeverHiddenAndItsCopiedNameIsMarked) {
    const OfferingServers servers({
        {"127.0.0.1", controller->DialoguePort(), controller->PicturePort(), 2, ToCp1251("Итоговая")},
        {"127.0.0.2", 9, 9, 2, ToCp1251("Итоговая")},
        {"127.0.0.3", 9, 9, 2, ToCp1251("Пробная") + std::string(400, ' ') + "(127.0.0.1)"},
    });
    const auto station = AutoStation();
    client::ServerChoice* choice = ChoiceOf(*station, servers);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->Testings->topLevelItemCount(), 3);
    const QFontMetrics metrics(choice->Testings->font());
    for (int row = 0; row < 3; ++row) {
        const QTreeWidgetItem* item = choice->Testings->topLevelItem(row);
        EXPECT_GE(choice->Testings->header()->sectionSize(0), metrics.horizontalAdvance(item->text(0)))
            << item->text(0).toStdString();
        EXPECT_EQ(item->text(1).startsWith(U("[то же имя у нескольких серверов")), row < 2)
            << item->text(1).toStdString();
    }
    EXPECT_EQ(choice->Testings->topLevelItem(2)->text(0), U("127.0.0.3"));
}

// The run asks as a station does: another server that gives its name is told to the examiner once,
// its own answer and other testings are not.
TEST_F(Discovering, AnotherServerAnsweringWithTheRunsNameIsToldToTheExaminer) {
    const OfferingServers servers(
        {{"127.0.0.1", 9, 9, 2, ToCp1251("Итоговая")}, {"127.0.0.1", 19, 19, 1, ToCp1251("Пробная")}});
    std::vector<RunEvent> told;
    QObject::connect(controller.get(), &RunController::Happened, [&](const RunEvent& event) {
        if (event.What == RunEvent::Kind::OtherServer)
            told.push_back(event);
    });
    const QHostAddress loopback(QHostAddress::LocalHost);
    controller->SetRivalTargets({{loopback, controller->DiscoveryPort()}, {loopback, servers.Port()}});
    ASSERT_TRUE(Wait([&] { return !told.empty(); }));
    controller->SetRivalTargets({{loopback, controller->DiscoveryPort()}, {loopback, servers.Port()}});
    QTest::qWait(200);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Host, "127.0.0.1");
    EXPECT_EQ(told[0].Name, ToCp1251("Итоговая"));
    EXPECT_EQ(told[0].Text.Utf8(), "Станциям отвечает другой сервер: 127.0.0.1, «Итоговая»");
}

TEST_F(Discovering, CancelledChoiceOffersTheStartAgain) {
    const OfferingServers servers({{"127.0.0.2", 9, 9, 1, "a"}, {"127.0.0.2", 19, 19, 1, "b"}});
    const auto station = AutoStation();
    client::ServerChoice* choice = ChoiceOf(*station, servers);
    ASSERT_NE(choice, nullptr);
    Click(choice->Cancel);
    ASSERT_TRUE(Wait([&] { return station->Connect2Server->isVisible(); }));
    EXPECT_EQ(station->StatusText(), U("Нет соединения"));
}

// Nobody answers for a while: the station says so and keeps asking until a server does.
TEST_F(Discovering, StationWithoutAnswerSaysSoAndKeepsLooking) {
    OfferingServers servers({});
    const auto station = AutoStation();
    station->StationFinder->SetTargets({QHostAddress(QHostAddress::LocalHost)}, servers.Port());
    Click(station->Connect2Server);
    ASSERT_TRUE(Wait([&] { return station->StatusText() == U("Сервер не найден. Продолжаем поиск…"); }));
    EXPECT_TRUE(station->StationFinder->Searching());
    EXPECT_FALSE(station->Connect2Server->isVisible());

    servers.SetOffers(
        {{"127.0.0.1", controller->DialoguePort(), controller->PicturePort(), 2, ToCp1251("Итоговая")}});
    ASSERT_TRUE(Wait([&] { return station->ChoovakName->isVisible(); }));
    EXPECT_EQ(station->Label10->text(), U(Themes));
}

} // namespace
