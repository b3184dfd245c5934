// The search datagrams on arbitrary bytes, as any computer of the network may send them: the query
// and offer readers throw nothing, and an offer they accept goes out again as the same offer.

#include "fuzzsupport.h"

#include "capacities.h"
#include "discovery.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    if (const std::optional<int32_t> version = ParseDiscoveryQuery(datagram))
        FUZZ_CHECK(*version >= 1);
    if (const std::optional<DiscoveryOffer> offer = ParseDiscoveryOffer(datagram)) {
        FUZZ_CHECK(offer->DialoguePort >= 1 && offer->PicturePort >= 1);
        FUZZ_CHECK(offer->Tests >= 1 && offer->Tests <= Limits::MaxTests);
        FUZZ_CHECK(!offer->TestingName.empty());
        FUZZ_CHECK(ParseDiscoveryOffer(EncodeDiscoveryOffer(*offer)) == offer);
    }
    return 0;
}
