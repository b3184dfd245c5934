#pragma once

#include "discovery.h"

#include <QString>

#include <string>
#include <vector>

namespace client {

/// SERVERHOST empty or "auto" (any letter case): the station looks for the server on the network.
bool LooksForServer(const std::string& serverHost);

/// The offers as the examinee chooses among them: by testing name, then by address and port.
std::vector<DiscoveryOffer> OffersByName(std::vector<DiscoveryOffer> offers);

/// One line of the choice. The address stands apart from the name, so that no name, however long or
/// however written, hides or imitates it: a responder that is not the examiner's server can only be
/// told by its address.
struct OfferLine {
    QString Address; // "192.168.10.5"
    QString Testing; // "Контрольная 9Б — 3 теста", marked when another offer has the same name
    bool NameShared = false;
};

/// The lines of the choice, in the order of OffersByName.
std::vector<OfferLine> OfferLines(const std::vector<DiscoveryOffer>& offers);

} // namespace client
