/*
 * Builds and reads the '|'-joined discovery datagrams. DiscoveryQuery and EncodeDiscoveryOffer
 * write them; ParseDiscoveryQuery and ParseDiscoveryOffer read them, with Cut splitting a datagram
 * into a fixed number of fields and Number checking each numeric field. DiscoveryPort derives the
 * UDP port from the dialogue port. The parsers never throw: any malformed datagram gives nothing.
 */
#include "discovery.h"

#include "capacities.h"

#include <charconv>
#include <vector>

namespace {

constexpr std::string_view QueryWord = "Testing System where";
constexpr std::string_view OfferWord = "Testing System here";

// The datagram cut at its first `count` separators; the last piece is the rest, separators and all.
// Nothing when it has fewer, or is too long to be one of ours.
std::optional<std::vector<std::string_view>> Cut(std::string_view datagram, std::size_t count) {
    // The size is checked before any splitting, so an oversized datagram is refused even when its
    // fields would be valid.
    if (datagram.size() > Discovery::MaxDatagram)
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bar = datagram.find('|');
        if (bar == std::string_view::npos)
            return std::nullopt;
        fields.push_back(datagram.substr(0, bar));
        datagram.remove_prefix(bar + 1);
    }
    // Example: Cut("a|b|c", 1) gives "a" and "b|c"; Cut("a", 1) gives nothing.
    fields.push_back(datagram);
    return fields;
}

// Decimal digits only, within [low, high].
std::optional<int32_t> Number(std::string_view text, int32_t low, int32_t high) {
    int32_t value = 0;
    // Nine digits at most keep the value within int32_t, so from_chars needs no overflow check. A
    // sign is refused here because it is not a digit.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

uint16_t DiscoveryPort(int32_t dialoguePort) {
    if (dialoguePort < 1 || dialoguePort > 65535)
        return 0;
    // Example: 6000 gives 6002, while 65534 gives 65532 because 65536 is no port.
    return static_cast<uint16_t>(dialoguePort <= 65533 ? dialoguePort + 2 : dialoguePort - 2);
}

std::string DiscoveryQuery() {
    return std::string(QueryWord) + '|' + std::to_string(Discovery::Version);
}

std::optional<int32_t> ParseDiscoveryQuery(std::string_view datagram) {
    // Later versions may add fields after the version.
    const auto fields = Cut(datagram, 1);
    if (!fields || (*fields)[0] != QueryWord)
        return std::nullopt;
    // The version field is cut at any further '|', so "Testing System where|2|x" yields 2.
    const std::string_view version = (*fields)[1].substr(0, (*fields)[1].find('|'));
    return Number(version, 1, 999999);
}

std::string EncodeDiscoveryOffer(const DiscoveryOffer& offer) {
    // The field order must match the indices ParseDiscoveryOffer reads. The name goes last so that
    // a '|' inside it survives as the rest of the datagram.
    return std::string(OfferWord) + '|' + std::to_string(Discovery::Version) + '|' + offer.Address + '|' +
           std::to_string(offer.DialoguePort) + '|' + std::to_string(offer.PicturePort) + '|' +
           std::to_string(offer.Tests) + '|' + offer.TestingName;
}

std::optional<DiscoveryOffer> ParseDiscoveryOffer(std::string_view datagram) {
    const auto fields = Cut(datagram, 6);
    // The version must be valid, but its value is not kept in the offer.
    if (!fields || (*fields)[0] != OfferWord || !Number((*fields)[1], 1, 999999))
        return std::nullopt;
    const std::string_view address = (*fields)[2];
    const auto dialogue = Number((*fields)[3], 1, 65535);
    const auto picture = Number((*fields)[4], 1, 65535);
    const auto tests = Number((*fields)[5], 1, Limits::MaxTests);
    const std::string_view name = (*fields)[6];
    // An empty address passes both address checks, since find_first_not_of finds nothing in it.
    if (address.size() > 15 || address.find_first_not_of("0123456789.") != std::string_view::npos ||
        !dialogue || !picture || !tests || name.empty())
        return std::nullopt;
    return DiscoveryOffer{std::string(address), static_cast<uint16_t>(*dialogue),
                          static_cast<uint16_t>(*picture), *tests, std::string(name)};
}
