/*
 * Tracks how many of a TestStore's slots a testing being composed uses; the store is not owned,
 * and slots are filled through PutTest and RemoveTest. Slots above the count are never cleared, so
 * Clear and Remove only shrink the count. Test, ChosenBlockName and MissingBlock expect a test
 * number in 1..Count(); only Remove and ChooseBlock check theirs.
 */
#include "testingdraft.h"

#include "apperror.h"
#include "capacities.h"
#include "testfile.h"
#include "testing.h"
#include "teststore.h"

#include <memory>

TestingDraft::TestingDraft(TestStore& store, const CipherKey& key) : m_store(store), m_key(key) {}

bool TestingDraft::Full() const {
    return m_count >= Limits::MaxTests;
}

const TestSlot& TestingDraft::Test(int test) const {
    return m_store[test];
}

TestingDraft::AddedTest TestingDraft::Add(const std::string& path, std::optional<int32_t> block) {
    if (Full())
        throw AppError(TestLimitText());
    AddedTest added;
    // Both reads come before PutTest, so a file that throws leaves the store and the count
    // untouched.
    added.Theme = ReadTestTheme(path, m_key);
    const int32_t chosen = ReadDefaultSetting(path, m_key, added.HeaderFault);
    // A block given by the caller is kept even if the test lacks it; MissingBlock reports that
    // case later.
    PutTest(m_store, m_count + 1, path, block.value_or(chosen));
    ++m_count;
    return added;
}

void TestingDraft::Remove(int test) {
    if (test < 1 || test > m_count)
        return;
    RemoveTest(m_store, m_count, test);
    --m_count;
}

void TestingDraft::ChooseBlock(int test, int32_t block) {
    if (test >= 1 && test <= m_count)
        m_store[test].ChosenSetting = block;
}

void TestingDraft::Clear() {
    m_count = 0;
}

void TestingDraft::Open(const std::string& testingPath, const std::function<void(int test)>& afterAdding) {
    m_count = 0;
    // m_count follows the last test whose afterAdding returned. If afterAdding throws for test k,
    // the draft counts k-1 tests even though slot k is set.
    LoadTesting(m_store, testingPath, [&](int test) {
        // A test whose caller's handling failed is not the draft's.
        if (afterAdding)
            afterAdding(test);
        m_count = test;
    });
}

std::string TestingDraft::ChosenBlockName(int test) const {
    const int32_t chosen = m_store[test].ChosenSetting;
    // Only a note beside the theme: a header that cannot be read is reported where the test is used.
    try {
        const std::unique_ptr<TestSlot> header = ReadTestHeaderOf(m_store[test].TestPath, m_key);
        // Block numbers index Setts from 1. Any other number, like a header read error, yields an
        // empty name.
        if (chosen >= 1 && chosen <= header->Settings.SCount)
            return header->Settings.Setts[static_cast<std::size_t>(chosen)].Name;
    } catch (const AppError&) {
    }
    return {};
}

std::optional<Utf8Text> TestingDraft::MissingBlock(int test) const {
    // Unlike ChosenBlockName, this propagates header reading errors.
    return MissingSettingBlock(m_store[test].ChosenSetting,
                               ReadTestHeaderOf(m_store[test].TestPath, m_key)->Settings.SCount);
}
