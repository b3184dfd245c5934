#pragma once

#include "utf8text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CipherKey;
struct TestSlot;
struct TestStore;

/// A testing being composed: its tests in the store's slots 1..Count() (where a run reads them), each
/// with the setting block chosen for it. The console and `server create` both compose through it, so
/// that adding a test, choosing its block and finding a block the test lacks follow one set of rules.
class TestingDraft {
  public:
    /// key deciphers the tests' files; store and key must outlive the draft.
    TestingDraft(TestStore& store, const CipherKey& key);

    int Count() const { return m_count; }
    /// Ten tests: another one is refused with TestLimitText.
    bool Full() const;
    const TestSlot& Test(int test) const;

    /// What adding a test read of its file.
    struct AddedTest {
        std::string Theme; // Windows-1251; "Ошибка в тесте!!!" when the file has no theme line
        bool HeaderFault = false; // the header's first keys are not as expected: the default block is 1
    };
    /// Adds the test at a stored path after the others, with the block given, else the test's default
    /// (SDEFAULT). The file is read before the draft changes, so one that cannot be read leaves it as
    /// it was. Throws AppError: TestLimitText when Full(), "File not found".
    AddedTest Add(const std::string& path, std::optional<int32_t> block = std::nullopt);
    /// Removes test `test` (1..Count()); the later ones move up a place.
    void Remove(int test);
    void ChooseBlock(int test, int32_t block);
    void Clear();
    /// The tests of a testing file in place of the draft's; afterAdding (may be empty) hears each test
    /// once its slot is set. A reading error leaves the tests read before it, and propagates.
    void Open(const std::string& testingPath, const std::function<void(int test)>& afterAdding);

    /// The name of the block chosen for a test; empty when the test's header cannot be read or lacks it.
    std::string ChosenBlockName(int test) const;
    /// Why the block chosen for a test cannot be used ("нет блока настроек 4 (блоков: 3)"); nothing
    /// when the test has it. Reads the test's header: throws its reading errors.
    std::optional<Utf8Text> MissingBlock(int test) const;

  private:
    TestStore& m_store;
    const CipherKey& m_key;
    int m_count = 0;
};
