#include "cp1251.h"
#include "serveroffers.h"

#include <gtest/gtest.h>

namespace {

using client::LooksForServer;
using client::OfferLabel;
using client::OffersByName;

TEST(ServerOffers, EmptyOrAutoHostIsLookedFor) {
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

TEST(ServerOffers, LabelNamesTheTestingItsTestsAndTheServer) {
    const std::pair<int, const char*> cases[] = {
        {1, "Итоговая 9Б — 1 тест (192.168.1.5)"},     {2, "Итоговая 9Б — 2 теста (192.168.1.5)"},
        {4, "Итоговая 9Б — 4 теста (192.168.1.5)"},    {5, "Итоговая 9Б — 5 тестов (192.168.1.5)"},
        {10, "Итоговая 9Б — 10 тестов (192.168.1.5)"},
    };
    for (const auto& [tests, label] : cases)
        EXPECT_EQ(OfferLabel({"192.168.1.5", 6000, 6001, tests, ToCp1251("Итоговая 9Б")}).toStdString(),
                  label);
}

} // namespace
