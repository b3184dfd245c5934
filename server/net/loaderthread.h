#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <string>
#include <vector>

class CipherKey;
class PictureLibrary;
struct TestStore;

/// What the loader reported, in order: a state text, or how far a loading stage has come.
struct LoaderEvent {
    QString StateText; // empty for progress
    int Stage = 0;     // 0 tests read, 1 pictures loaded
    int Done = 0;
    int Total = 0;
};

/// Loads the tests of a run into the store's slots 1..n (their TestPath set) and then every picture
/// they name, on a thread of its own. It touches nothing of Qt's GUI: what it reports waits in a queue
/// that the main thread takes (EventsPending tells it there is something). Its results are read only
/// once the thread has finished.
class LoaderThread : public QThread {
    Q_OBJECT
  public:
    LoaderThread(TestStore& store, PictureLibrary& pictures, const CipherKey& key, int testCount,
                 QObject* parent = nullptr);
    ~LoaderThread() override;

    /// The reports since the last call, in order; consecutive progress of one stage is merged.
    std::vector<LoaderEvent> TakeEvents();

    /// Empty when everything was loaded; otherwise names the test file and the error.
    const QString& Failure() const { return m_failure; }
    /// The picture files that could not be read, in display form.
    const std::vector<QString>& MissingPictures() const { return m_missing; }

  Q_SIGNALS:
    /// Emitted on the loader thread when the queue turns non-empty.
    void EventsPending();

  protected:
    void run() override;

  private:
    void Post(LoaderEvent event);

    TestStore& m_store;
    PictureLibrary& m_pictures;
    const CipherKey& m_key;
    int m_testCount;

    QMutex m_mutex;
    std::vector<LoaderEvent> m_events; // guarded by m_mutex
    bool m_wakeSent = false;           // guarded by m_mutex

    QString m_failure;
    std::vector<QString> m_missing;
};
