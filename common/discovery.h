#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a station finds the servers of its classroom (docs/protocol.md): it sends a query over UDP,
// broadcast and to a multicast group, on the discovery port of the dialogue port it knows; each
// server whose run accepts examinees answers it with an offer. Both are one datagram of
// Windows-1251 text, fields joined by '|', without a line end.

namespace Discovery {
/// The organisation-local group every server joins besides taking broadcasts.
inline constexpr const char* MulticastGroup = "239.255.60.60";
/// The versions this build speaks; a query of a later one is answered in this one.
inline constexpr int32_t Version = 1;
/// A datagram longer than this is neither a query nor an offer.
inline constexpr std::size_t MaxDatagram = 512;
} // namespace Discovery

/// The UDP port of the queries and offers of a dialogue port: two above it (6002 for 6000, beside the
/// picture port's usual 6001), or two below it where that would be no port; 0 for no dialogue port.
uint16_t DiscoveryPort(int32_t dialoguePort);

/// A station's query.
std::string DiscoveryQuery();

/// The version of a query (from 1 up), or nothing when the datagram is no query.
std::optional<int32_t> ParseDiscoveryQuery(std::string_view datagram);

/// A server's answer: where its run is and what it is.
struct DiscoveryOffer {
    std::string Address; // the server's address as the station reaches it; empty: the sender's
    uint16_t DialoguePort = 0;
    uint16_t PicturePort = 0;
    int32_t Tests = 0;       // tests of the testing, 1..10
    std::string TestingName; // TestingName, Windows-1251 bytes; the rest of the datagram, '|' included

    bool operator==(const DiscoveryOffer&) const = default;
};

std::string EncodeDiscoveryOffer(const DiscoveryOffer& offer);

/// The offer of a datagram, or nothing when it is none: a version from 1 up, ports 1..65535, 1..10
/// tests, a name that is not empty; an address of digits and dots only (or none).
std::optional<DiscoveryOffer> ParseDiscoveryOffer(std::string_view datagram);
