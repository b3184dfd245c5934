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

/// One line of the choice: "Контрольная 9Б — 3 теста (192.168.10.5)".
QString OfferLabel(const DiscoveryOffer& offer);

} // namespace client
