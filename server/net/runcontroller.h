#pragma once

#include "conduct.h"
#include "examineeid.h"
#include "examineeprogress.h"
#include "roster.h"
#include "runevent.h"
#include "serverconfig.h"

#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class PictureLibrary;
struct TestStore;

/// The run of a testing: its tests and pictures loaded on a worker thread, then the dialogue and
/// picture ports, the examinee list, stopping and ending. The console window and the headless mode
/// both drive this one object; it touches no widget and reports through one stream of events
/// (Happened), which the caller turns into the state bar, the examinee list and message boxes, or
/// lines of text.
class RunController : public QObject {
    Q_OBJECT
  public:
    enum class RunState { Idle, Loading, Running, Stopping, Ended };

    /// The store's slots 1..n hold the tests of the testing (TestPath, ChosenSetting); a run loads
    /// their content over the slots. config.DialoguePort / PicturePort 0 let the system choose (tests).
    /// store, pictures and config must outlive the controller; config is read when a run starts.
    RunController(TestStore& store, PictureLibrary& pictures, const ServerConfig& config,
                  QObject* parent = nullptr);
    ~RunController() override;

    /// TestingName, Windows-1251 bytes; empty until the testing is named or opened.
    const std::string& TestingName() const;
    void SetTestingName(const std::string& name);

    /// Starts a run of tests 1..testCount. writeTestingFile: the name was just given, so the testing
    /// file is written first (an AppError then propagates and nothing starts).
    void Start(int testCount, bool writeTestingFile);
    /// Polls the loader; opens both ports once it has ended. Driven by Timer1 every 500 ms.
    void PollLoader();
    /// The ports open as soon as the loader ends, not at the next poll (`server run`, whose caller
    /// waits for them; the console keeps its poll).
    void OpenPortsOnceLoaded();
    /// Turns new examinees away; the run ends when the list is empty and every finished examinee's
    /// entry is in the results log (at once when that is so already).
    void Stop();
    /// Finished examinees whose entries still wait for the disk.
    int PendingLogEntries() const;
    /// Closes the connection of a listed examinee (None: nobody selected) or drops it while suspended,
    /// then ends a stopped run whose list is empty.
    void Disconnect(ExamineeId examinee);
    /// Ends the run at once: closes the dialogue port and every connection not waiting for its log entry.
    void End();
    /// The examiner's answer to the request on an examinee (RunEvent::Kind::ResumeRequested): allow lets the
    /// requesting station go on with that examinee's testing, deny starts it as a new examinee; for a retake,
    /// allow starts the testing anew and deny turns the station away.
    void AnswerResumeRequest(ExamineeId examinee, bool allow);
    /// What the run noted of a listed examinee's name and station (RunEvent::Kind::Conduct); nothing for one
    /// who is not listed.
    ExamineeConduct ConductOf(ExamineeId examinee) const;

    /// A listed examinee found by name: how a command typed by the examiner names one.
    struct NamedExaminee {
        ExamineeId Id = ExamineeId::None;
        std::string Line;    // the list line, Windows-1251
        bool Asking = false; // a request (RunEvent::Kind::ResumeRequested) on it waits for the examiner
    };
    /// Every listed examinee of a name (Windows-1251), in list order.
    std::vector<NamedExaminee> ExamineesNamed(const std::string& name) const;

    /// Every examinee of the run as the live view shows it: the connections before the name, the
    /// listed examinees (connected or suspended) in list order, then those who finished.
    std::vector<ExamineeRow> ProgressRows() const;

    // The examiner's actions, on a listed examinee or on the whole run (one no longer listed is left
    // alone). A station of the resume extension is told at once; one of the plain dialogue keeps its
    // own clock (the server's counts).
    /// More minutes for the examinee's current and every later test.
    void AddTime(ExamineeId examinee, int minutes);
    /// Ends the examinee's testing now: the answers given count, the rest are wrong, the entry is
    /// logged and the station shows its result (a station of the plain dialogue is closed).
    void FinishNow(ExamineeId examinee);
    /// Every examinee's clock stops until Continue; stations cover their question.
    void Pause();
    void Continue();
    bool Paused() const;

    RunState State() const;
    const Roster& Examinees() const;
    /// The finished count (panel 4 of the console): opening a testing sets it to its log's entries.
    void SetFinishedCount(int count);
    /// The ports actually listening (0 while closed).
    quint16 DialoguePort() const;
    quint16 PicturePort() const;
    /// Where the run asks for other servers that answer with its testing name (RunEvent OtherServer);
    /// by default the broadcast address and the discovery group.
    void SetRivalTargets(std::vector<std::pair<QHostAddress, quint16>> targets);
    /// The UDP port on which the run answers the stations that look for a server (0 while it does not:
    /// DISCOVERY=0, not accepting examinees, or the port could not be had).
    quint16 DiscoveryPort() const;
    /// Where the run answers stations that look for it: on every interface with the multicast group
    /// (the default), or only on the address given, without the group (a run kept to the loopback).
    void SetDiscoveryAddress(const QHostAddress& address);
    /// Picture connections that receive nothing for this time are closed (30 s unless set).
    void SetPictureSilenceTimeout(std::chrono::milliseconds timeout);

  Q_SIGNALS:
    /// Everything the run tells its front ends, one event at a time, in the order it happened
    /// (RunEvent says what each kind carries and when it comes).
    void Happened(const RunEvent& event);

  private:
    struct Private;
    std::unique_ptr<Private> d;
};
