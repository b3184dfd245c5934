#include "serveroffers.h"

#include "cp1251.h"
#include "settingline.h"

#include <algorithm>
#include <tuple>

namespace client {

bool LooksForServer(const std::string& serverHost) {
    const std::string host = UpCaseCyrText(TrimBlanks(serverHost));
    return host.empty() || host == "AUTO";
}

std::vector<DiscoveryOffer> OffersByName(std::vector<DiscoveryOffer> offers) {
    const auto key = [](const DiscoveryOffer& offer) {
        return std::make_tuple(Cp1251ToQString(offer.TestingName).toLower(), offer.Address,
                               offer.DialoguePort);
    };
    std::stable_sort(offers.begin(), offers.end(),
                     [&](const DiscoveryOffer& a, const DiscoveryOffer& b) { return key(a) < key(b); });
    return offers;
}

QString OfferLabel(const DiscoveryOffer& offer) {
    // A testing has 1 to 10 tests.
    const int tests = offer.Tests;
    const char* noun = tests == 1 ? "тест" : tests <= 4 ? "теста" : "тестов";
    return QString::fromUtf8("%1 — %2 %3 (%4)")
        .arg(Cp1251ToQString(offer.TestingName))
        .arg(tests)
        .arg(QString::fromUtf8(noun))
        .arg(QString::fromStdString(offer.Address));
}

} // namespace client
