// What one address can make the run hold: suspended examinees and named connections are bounded per
// address, whoever sends them, and the bound of one address leaves the others served.

#include "resumefixture.h"
#include "stationload.h"

#include <iostream>
#include <map>

namespace {

class BoundsTest : public RunTest {
  protected:
    // An extension station named, given its token and then reset: suspended.
    void NameAndDrop(const std::string& utf8Name, const QHostAddress& from = QHostAddress()) {
        Station station(controller->DialoguePort(), from);
        Resuming::Begin(station, utf8Name);
        RunEventSpy suspended(controller.get(), RunEvent::Kind::Suspended);
        station.Socket().abort();
        ASSERT_TRUE(suspended.wait(WaitMs)) << utf8Name;
    }

    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < controller->Examinees().Count(); ++i)
            names.push_back(controller->Examinees().Name(i));
        return names;
    }
};

TEST_F(BoundsTest, ExamineesNamedAndDroppedFromOneAddressAreHeldToItsBoundAndTheNewestStay) {
    // The bound of suspended examinees per address follows the nameless one.
    config.NamelessPerHost = 4;
    constexpr int Dropped = 12;
    ASSERT_TRUE(StartRun());
    NameAndDrop("Другой", OtherHost());
    for (int i = 1; i <= Dropped; ++i)
        NameAndDrop("Сценарий " + std::to_string(i));
    std::cout << "[ entries  ] " << Dropped
              << " named and dropped from one address: " << controller->Examinees().Count() << " listed"
              << std::endl;

    // The other address's examinee stays; of the script's, the four last.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{W("Другой"), W("Сценарий 9"), W("Сценарий 10"),
                                                       W("Сценарий 11"), W("Сценарий 12")}));
    EXPECT_EQ(controller->ProgressRows().size(), 5u);
    // An examinee of the other address goes on by its name.
    Station back(controller->DialoguePort(), OtherHost());
    Resuming::SendName(back, "Другой");
    Resuming::TokenOf(back.NextLine());
    Resuming::ExpectAlgebraResumed(back.NextLine(), "4|1|1");
}

TEST_F(BoundsTest, NamedSilentConnectionsOfOneAddressAreHeldToTwiceTheNamelessBound) {
    config.NamelessPerHost = 2;
    ASSERT_TRUE(StartRun());
    std::vector<std::unique_ptr<Station>> silent;
    std::vector<std::unique_ptr<Examinee>> named;
    for (int i = 1; i <= 4; ++i) {
        silent.push_back(std::make_unique<Station>(controller->DialoguePort()));
        named.push_back(std::make_unique<Examinee>(ws, *silent.back(), "Молчун " + std::to_string(i)));
        named.back()->Begin();
        EXPECT_NE(silent.back()->NextLine(), "<none>"); // the first question
    }
    // The fifth of the address is closed before the greeting; another address is served.
    Station turnedAway(controller->DialoguePort());
    EXPECT_TRUE(turnedAway.ClosedByServer());
    EXPECT_EQ(turnedAway.Received(), "");
    Station other(controller->DialoguePort(), OtherHost());
    EXPECT_EQ(other.NextLine(), Wire::Greeting);

    // One of them gone, the address has room again.
    RunEventSpy gone(controller.get(), RunEvent::Kind::Left);
    silent.front()->Socket().disconnectFromHost();
    ASSERT_TRUE(gone.wait(WaitMs));
    Station again(controller->DialoguePort());
    EXPECT_EQ(again.NextLine(), Wire::Greeting);
}

TEST_F(BoundsTest, WrongTokensAreCountedPerAddressAndFlagTheStation) {
    ASSERT_TRUE(StartRun());
    std::vector<std::unique_ptr<Station>> guessing;
    for (int i = 0; i < RepeatedRefusedResumes; ++i) {
        guessing.push_back(std::make_unique<Station>(controller->DialoguePort(), OtherHost()));
        Resuming::Ask(*guessing.back(), std::string(31, '0') + std::to_string(i));
        EXPECT_EQ(guessing.back()->NextLine(), "Resume refused");
    }
    Station honest(controller->DialoguePort());
    Examinee(ws, honest, "Честный").Begin();
    EXPECT_NE(honest.NextLine(), "<none>");

    std::map<std::string, ExamineeConduct> byHost;
    for (const ExamineeRow& row : controller->ProgressRows())
        byHost[row.Host.substr(row.Host.rfind(' ') + 1)] = row.Conduct;
    std::cout << "[ entries  ] " << RepeatedRefusedResumes
              << " wrong tokens from 127.0.0.2: " << byHost["127.0.0.2"].RefusedResumes << " counted"
              << std::endl;
    EXPECT_EQ(byHost["127.0.0.2"].RefusedResumes, RepeatedRefusedResumes);
    EXPECT_TRUE(ConductFlagged(byHost["127.0.0.2"]));
    EXPECT_EQ(ConductText(byHost["127.0.0.2"]).Utf8(),
              "неверный токен со станции: " + std::to_string(RepeatedRefusedResumes));
    EXPECT_EQ(byHost["127.0.0.1"].RefusedResumes, 0);
    EXPECT_FALSE(ConductFlagged(byHost["127.0.0.1"]));
}

} // namespace
