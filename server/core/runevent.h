#pragma once

#include "conduct.h"
#include "examineeid.h"
#include "examineeprogress.h"
#include "utf8text.h"

#include <string>
#include <vector>

/// One thing that happened in the run of a testing, as the run tells the console, its live view and
/// the headless run, in the order it happened and at the moment it did. Each kind fills the fields
/// listed above it; the others keep their defaults (every field has one, so that an event is written
/// with the designated fields of its kind alone).
struct RunEvent {
    enum class Kind {
        // Text: the run's state ("Чтение теста", "Тестирование // Ожидание подключений ", ...;
        // panel 1 of the console's state bar).
        State,
        // Stage (0 tests read, 1 pictures loaded), Done of Total.
        LoadProgress,
        // Text: loading or opening the ports failed; the run is back where it was before the start.
        LoadFailed,
        // Paths: picture files that could not be read; the run goes on without them.
        MissingPictures,
        PortsOpened,
        Ended,
        // Examinee, Line: the examinee took the name and is listed last.
        Listed,
        // Examinee, Line: the host name of the examinee's station arrived.
        HostFound,
        // Examinee: its line left the list (finished, left or dropped).
        Unlisted,
        // Examinee, Line (the line it had): it left the list without finishing.
        Left,
        // Examinee, Line: the connection was lost; the examinee stays listed and may resume on a new
        // connection.
        Suspended,
        // Examinee, Line: back on a new connection, whose the line is already.
        Resumed,
        // Examinee, Line, Name, Host, Retake, NewStation, Progress: a station from another host gave
        // the name of the suspended examinee, or (Retake) a name that finished, left after a result or
        // is listed on a live connection gave it with RETAKE=ask and is listed as the examinee; the
        // examiner decides with AnswerResumeRequest (allowed: it goes on; refused: it starts anew, or
        // a retake is turned away). Host is that station's address; NewStation: it never held the
        // examinee; Progress: where the examinee's testing is (of a resume, what the station would take).
        ResumeRequested,
        // Examinee: the request needs no answer any more (answered, the station gone, the examinee
        // back or dropped); told before the line changes.
        ResumeRequestEnded,
        // Record, Conduct, Examinee: a test ended early, an examinee left after a result, or a retake
        // was turned away (also in the run journal). Conduct is what is noted of the record's name and
        // station with it; Examinee is None for a station turned away before it was listed.
        Conduct,
        // Examinee, Line (the line it had), FinishedCount: the examinee finished all tests; told once
        // the log entry is written.
        Finished,
        // Text: what the examiner must see in a message box ("Внутренняя ошибка сервера - не могу
        // отключить клиента", a results log that cannot be written, ...); told from the event loop
        // after the handler that met it.
        Error,
        // Host, Name, Text: another server answers the stations' search with this run's testing name
        // (Host is its address); Text says so for the examiner. Told once per server.
        OtherServer,
    };

    Kind What = Kind::State;
    ExamineeId Examinee = ExamineeId::None;
    std::string Line = {}; // the list line, name + " (" + host + " - " + address + ")", Windows-1251
    std::string Name = {}; // Windows-1251
    std::string Host = {}; // the asking station's address
    bool Retake = false;
    bool NewStation = false;
    ExamineeProgress Progress = {};
    Utf8Text Text = {};
    std::vector<Utf8Text> Paths = {};
    int Stage = 0;
    int Done = 0;
    int Total = 0;
    ConductRecord Record = {};
    ExamineeConduct Conduct = {};
    int FinishedCount = 0;
};
