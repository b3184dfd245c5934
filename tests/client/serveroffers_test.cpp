/*
 * Checks the helpers that turn discovery offers into the server list a station shows.
 * LooksForServer decides from the configured host whether to search at all. OffersByName orders
 * the offers. OfferLines builds one display line per offer, keeps the address apart from the
 * testing's name, and marks lines whose name another server also offers.
 */
#include "cp1251.h"
#include "serveroffers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using client::LooksForServer;
using client::OfferLine;
using client::OfferLines;
using client::OffersByName;

TEST(ServerOffers, EmptyOrAutoHostIsLookedFor) {
    // Letter case and surrounding spaces don't matter, but the word must stand alone: "autohost"
    // is taken as a host name and is not looked for.
    const std::pair<const char*, bool> cases[] = {
        {"", true},           {"auto", true},      {"AUTO", true},           {" Auto ", true},
        {"127.0.0.1", false}, {"autohost", false}, {"server.school", false},
    };
    for (const auto& [host, looked] : cases)
        EXPECT_EQ(LooksForServer(host), looked) << host;
}

TEST(ServerOffers, ChoiceIsByTestingNameInAnyLetterCase) {
    const std::vector<DiscoveryOffer> offers = {
        {"10.0.0.3", 6000, 6001, 1, ToCp1251("физика")},
        {"10.0.0.2", 7000, 7001, 1, ToCp1251("Алгебра")},
        {"10.0.0.1", 6000, 6001, 1, ToCp1251("Физика")},
        {"10.0.0.1", 5000, 5001, 1, ToCp1251("Физика")},
    };
    std::vector<std::string> order;
    for (const DiscoveryOffer& offer : OffersByName(offers))
        order.push_back(offer.Address + ":" + std::to_string(offer.DialoguePort));
    EXPECT_EQ(order,
              (std::vector<std::string>{"10.0.0.2:7000", "10.0.0.1:5000", "10.0.0.1:6000", "10.0.0.3:6000"}));
}

TEST(ServerOffers, LineNamesTheTestingAndItsTestsWithTheServerApart) {
    const std::pair<int, const char*> cases[] = {
        {1, "Итоговая 9Б — 1 тест"},   {2, "Итоговая 9Б — 2 теста"},    {4, "Итоговая 9Б — 4 теста"},
        {5, "Итоговая 9Б — 5 тестов"}, {10, "Итоговая 9Б — 10 тестов"},
    };
    // The fourth offer field is the count of tests. It goes into the line with the noun in the
    // form Russian uses for it: one form for 1, another for 2 to 4, and a third for 5 and up, 10
    // included.
    for (const auto& [tests, testing] : cases) {
        const std::vector<OfferLine> lines =
            OfferLines({{"192.168.1.5", 6000, 6001, tests, ToCp1251("Итоговая 9Б")}});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Address.toStdString(), "192.168.1.5");
        EXPECT_EQ(lines[0].Testing.toStdString(), testing);
        EXPECT_FALSE(lines[0].NameShared);
    }
}

// A responder that copies the examiner's testing name is marked on both lines, however it writes the
// name; a name that pads itself out never reaches the address.
TEST(ServerOffers, TwoOffersOfOneNameAreBothMarked) {
    const std::string padded = ToCp1251("Итоговая") + std::string(300, ' ') + "(192.168.1.5)";
    // The second offer repeats the first name with other letter case and surrounding spaces, yet
    // both are marked. The third name is unique.
    const std::vector<OfferLine> lines = OfferLines({
        {"192.168.1.5", 6000, 6001, 2, ToCp1251("Итоговая")},
        {"10.9.9.9", 6000, 6001, 2, ToCp1251(" итоговая ")},
        {"10.9.9.9", 7000, 7001, 1, ToCp1251("Пробная")},
        {"10.9.9.8", 7000, 7001, 1, padded},
    });
    ASSERT_EQ(lines.size(), 4u);
    std::map<std::string, int> shared;
    for (const OfferLine& line : lines) {
        EXPECT_EQ(line.NameShared,
                  line.Testing.contains(QString::fromUtf8("то же имя у нескольких серверов")))
            << line.Testing.toStdString();
        shared[line.Address.toStdString()] += line.NameShared ? 1 : 0;
    }
    EXPECT_EQ(shared, (std::map<std::string, int>{{"192.168.1.5", 1}, {"10.9.9.9", 1}, {"10.9.9.8", 0}}));
}

} // namespace
