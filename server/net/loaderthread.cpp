/*
 * Loads each test into its store slot and checks its chosen setting block, then loads the
 * pictures, all on its own thread and reporting progress through Post. Post and TakeEvents share a
 * queue guarded by a mutex. m_wakeSent makes Post emit EventsPending only once until the main
 * thread takes the queue, so a burst of progress costs one signal. Any exception ends the run with
 * m_failure set, worded for a test or for the pictures depending on whether slot is 0.
 */
#include "loaderthread.h"

#include "apperror.h"
#include "picturelibrary.h"
#include "storedpath.h"
#include "testfile.h"
#include "testing.h"
#include "teststore.h"

#include <QMutexLocker>

#include <utility>

LoaderThread::LoaderThread(TestStore& store, PictureLibrary& pictures, const CipherKey& key, int testCount,
                           QObject* parent)
    : QThread(parent), m_store(store), m_pictures(pictures), m_key(key), m_testCount(testCount) {}

LoaderThread::~LoaderThread() {
    // A test being read cannot be interrupted; the tables it writes must outlive it.
    wait();
}

std::vector<LoaderEvent> LoaderThread::TakeEvents() {
    QMutexLocker lock(&m_mutex);
    // Cleared under the same lock as the take, so the next Post signals again.
    m_wakeSent = false;
    return std::exchange(m_events, {});
}

void LoaderThread::Post(LoaderEvent event) {
    bool wake = false;
    {
        QMutexLocker lock(&m_mutex);
        // A progress report replaces the previous one of the same stage; state texts are never
        // merged. For example, tests 1/10, 2/10 and 3/10 posted before a take become just 3/10.
        const bool mergeable = event.StateText.isEmpty() && !m_events.empty() &&
                               m_events.back().StateText.isEmpty() && m_events.back().Stage == event.Stage;
        if (mergeable)
            m_events.back() = event;
        else
            m_events.push_back(std::move(event));
        wake = !m_wakeSent;
        m_wakeSent = true;
    }
    if (wake)
        Q_EMIT EventsPending();
}

void LoaderThread::run() {
    // Declared outside the try so that the handler can tell which test failed; 0 stands for the
    // picture stage.
    int slot = 0;
    TestReadFault fault;
    const TestReadContext context{
        m_key, &m_pictures,
        [this](const std::string& utf8State) { Post(LoaderEvent{QString::fromStdString(utf8State)}); },
        &fault};
    try {
        m_pictures.Reset();
        for (slot = 1; slot <= m_testCount; ++slot) {
            LoadTest(m_store, slot, m_store[slot].TestPath, context);
            // A block the test does not offer would run the test with no weights and no grades.
            if (const std::optional<Utf8Text> missing =
                    MissingSettingBlock(m_store[slot].ChosenSetting, m_store[slot].Settings.SCount))
                throw AppError(*missing);
            Post(LoaderEvent{QString(), 0, slot, m_testCount});
        }
        // Reset before the pictures, so that a picture failure is not blamed on the last test.
        slot = 0;
        Post(LoaderEvent{QString::fromUtf8("Загрузка данных")});
        // Pictures that cannot be read are collected for display and do not fail the load.
        for (const std::string& path : m_pictures.LoadPictures([this](int done, int total) {
                 Post(LoaderEvent{QString(), 1, done, total});
             }))
            m_missing.push_back(DisplayPath(path));
    } catch (const std::exception& error) {
        const QString what = QString::fromUtf8(error.what());
        if (slot == 0) {
            m_failure = QString::fromUtf8("Ошибка загрузки рисунков: %1").arg(what);
            return;
        }
        // A fault of the test's content is told as its author would mend it.
        const QString detail = fault.detail.empty() ? what : DescribeTestFault(fault).ToQString();
        // fault is filled by the test reader through the context.
        m_failure = QString::fromUtf8("Ошибка загрузки теста %1: %2")
                        .arg(DisplayPath(m_store[slot].TestPath), detail);
    }
}
