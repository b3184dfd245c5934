/*
 * Decides whether the station searches for its server and turns discovered offers into choice
 * lines. Offers are ordered by a name key that ignores case and runs of blanks, then by address
 * and port, and offers whose keys coincide are flagged.
 */
#include "serveroffers.h"

#include "cp1251.h"
#include "settingline.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace client {

bool LooksForServer(const std::string& serverHost) {
    // Blanks are trimmed and letters upcased, so " Auto " matches.
    const std::string host = UpCaseCyrText(TrimBlanks(serverHost));
    return host.empty() || host == "AUTO";
}

namespace {

// Names that differ only in letter case or blanks are one name to the examinee.
QString NameKey(const DiscoveryOffer& offer) {
    return Cp1251ToQString(offer.TestingName).simplified().toLower();
}

} // namespace

std::vector<DiscoveryOffer> OffersByName(std::vector<DiscoveryOffer> offers) {
    const auto key = [](const DiscoveryOffer& offer) {
        return std::make_tuple(NameKey(offer), offer.Address, offer.DialoguePort);
    };
    // stable_sort keeps offers with equal name key, address and port in their arrival order.
    std::stable_sort(offers.begin(), offers.end(),
                     [&](const DiscoveryOffer& a, const DiscoveryOffer& b) { return key(a) < key(b); });
    return offers;
}

std::vector<OfferLine> OfferLines(const std::vector<DiscoveryOffer>& offers) {
    std::map<QString, int> named;
    // Counts each name key over all offers first, so every offer sharing a name is marked, not
    // only the later ones.
    for (const DiscoveryOffer& offer : offers)
        ++named[NameKey(offer)];
    std::vector<OfferLine> lines;
    for (const DiscoveryOffer& offer : OffersByName(offers)) {
        // A testing has 1 to 10 tests.
        const int tests = offer.Tests;
        // Picks the noun form for 1 test, for 2 to 4 tests, and for 5 to 10 tests.
        const char* noun = tests == 1 ? "тест" : tests <= 4 ? "теста" : "тестов";
        const bool shared = named[NameKey(offer)] > 1;
        QString testing = QString::fromUtf8("%1 — %2 %3")
                              .arg(Cp1251ToQString(offer.TestingName))
                              .arg(tests)
                              .arg(QString::fromUtf8(noun));
        if (shared)
            testing = QString::fromUtf8("[то же имя у нескольких серверов: сверьте адрес] ") + testing;
        lines.push_back({QString::fromStdString(offer.Address), testing, shared});
    }
    return lines;
}

} // namespace client
