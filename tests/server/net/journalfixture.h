#pragma once

#include "netfixture.h"

#include "journalrecords.h"
#include "testfile.h"

#include <cstdint>
#include <string>

/// The first line of a journal of the workspace's testing "two" (algebra, geometry, the first block of
/// each) begun with a log of logSize bytes: its digest is of the tests as the server loads them.
inline std::string JournalHeaderOfTwo(const Workspace& ws, const ServerConfig& config, int64_t logSize) {
    TestStore loaded;
    loaded[1].TestPath = ws.AlgebraRunPath();
    loaded[2].TestPath = ws.GeometryRunPath();
    for (int slot = 1; slot <= 2; ++slot) {
        loaded[slot].ChosenSetting = 1;
        LoadTest(loaded, slot, loaded[slot].TestPath, TestReadContext{config.Key, nullptr, {}, nullptr});
    }
    return ComposeJournalHeader(2, logSize, TestsDigest(loaded, 2), "two");
}
