/*
 * Checks the discovery datagrams and their port. A query has the form "Testing System
 * where|<version>". An offer has the form "Testing System here|1|address|dialogue port|picture
 * port|tests|name". Both are parsed strictly into optional values, and the discovery port is
 * derived from the dialogue port.
 */
#include "cp1251.h"
#include "discovery.h"

#include <gtest/gtest.h>

namespace {

TEST(Discovery, PortIsTwoAboveTheDialoguePort) {
    // Two above the dialogue port when that fits in 16 bits; at 65534 and 65535 it is two below
    // instead, and a dialogue port outside 1..65535 gives 0.
    const struct {
        int32_t dialogue;
        uint16_t discovery;
    } cases[] = {{6000, 6002},   {1, 3}, {65533, 65535}, {65534, 65532},
                 {65535, 65533}, {0, 0}, {-1, 0},        {65536, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DiscoveryPort(c.dialogue), c.discovery) << c.dialogue;
}

TEST(Discovery, QueriesOfThisAndLaterVersionsAreKnown) {
    // A freshly composed query parses back as version 1.
    EXPECT_EQ(ParseDiscoveryQuery(DiscoveryQuery()), 1);
    const struct {
        const char* datagram;
        std::optional<int32_t> version;
    } cases[] = {
        {"Testing System where|1", 1},
        {"Testing System where|2|more fields of version 2", 2},
        {"Testing System where|0", std::nullopt},
        {"Testing System where|", std::nullopt},
        {"Testing System where", std::nullopt},
        {"Testing System where|1\r\n", std::nullopt},
        {"testing system where|1", std::nullopt},
        {"Testing System here|1|10.0.0.1|6000|6001|1|demo", std::nullopt},
        {"Testing System by Otter for KELVARIN", std::nullopt},
        {"", std::nullopt},
    };
    // A query is accepted only with the exact prefix and letter case and a version of 1 or more,
    // with nothing after it but further '|' fields. A trailing CR LF, an empty or zero version, or
    // an offer in its place are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(ParseDiscoveryQuery(c.datagram), c.version) << c.datagram;
    // A datagram longer than Discovery::MaxDatagram is refused whatever it holds.
    EXPECT_EQ(ParseDiscoveryQuery("Testing System where|1|" + std::string(Discovery::MaxDatagram, 'x')),
              std::nullopt);
}

TEST(Discovery, OfferGoesThroughWithItsNameAsBytes) {
    const DiscoveryOffer offers[] = {
        {"192.168.10.5", 6000, 6001, 3, ToCp1251("Контрольная 9Б")},
        {"", 7000, 7100, 10, "a|b|c"}, // the name is the rest of the datagram, bars and all
        {"10.0.0.1", 65535, 1, 1, "x"},
    };
    // The name is sent as raw bytes after the last fixed field, so bars in it come back unchanged,
    // and an empty address also round trips.
    for (const DiscoveryOffer& offer : offers) {
        const std::string datagram = EncodeDiscoveryOffer(offer);
        EXPECT_EQ(ParseDiscoveryOffer(datagram), offer) << datagram;
    }
    EXPECT_EQ(EncodeDiscoveryOffer(offers[0]),
              ToCp1251("Testing System here|1|192.168.10.5|6000|6001|3|Контрольная 9Б"));
}

TEST(Discovery, MalformedOffersAreNone) {
    const char* const datagrams[] = {
        "Testing System here|1|10.0.0.1|6000|6001|3",           // no name
        "Testing System here|1|10.0.0.1|6000|6001|3|",          // an empty name
        "Testing System here|0|10.0.0.1|6000|6001|3|demo",      // version 0
        "Testing System here|1|10.0.0.1|0|6001|3|demo",         // no dialogue port
        "Testing System here|1|10.0.0.1|6000|65536|3|demo",     // no picture port
        "Testing System here|1|10.0.0.1|6000|6001|0|demo",      // no tests
        "Testing System here|1|10.0.0.1|6000|6001|11|demo",     // more tests than a testing holds
        "Testing System here|1|10.0.0.1|+6000|6001|3|demo",     // a sign
        "Testing System here|1|10.0.0.1| 6000|6001|3|demo",     // a blank
        "Testing System here|1|10.0.0.1|$1770|6001|3|demo",     // hexadecimal
        "Testing System here|1|server.school|6000|6001|3|demo", // a name where the address goes
        "Testing System here|1|10.0.0.1.10.0.0.1|6000|6001|3|demo",
        "Testing System where|1|10.0.0.1|6000|6001|3|demo",
        "Testing System by Otter for KELVARIN",
        "",
    };
    // Each field is checked: ports in 1..65535, a test count in 1..10, and plain decimal digits
    // with no sign, blank or $ prefix. The address must be four dotted numbers, and the name at
    // least one byte.
    for (const char* datagram : datagrams)
        EXPECT_EQ(ParseDiscoveryOffer(datagram), std::nullopt) << datagram;
    // A name of MaxDatagram bytes makes the encoded offer too long, so it does not parse back.
    const DiscoveryOffer big{"10.0.0.1", 6000, 6001, 1, std::string(Discovery::MaxDatagram, 'x')};
    EXPECT_EQ(ParseDiscoveryOffer(EncodeDiscoveryOffer(big)), std::nullopt);
}

} // namespace
