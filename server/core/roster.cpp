/*
 * Tracks every connection's dialogue, keyed by connection id, with its engine and address. It also
 * tracks the listed examinees, where a position in m_list is the examinee's line; the examiner's
 * pending resume and retake requests; the rows of examinees who are gone; and conduct. A
 * connection is opened, then listed once it names the examinee. Suspend moves the engine from the
 * dialogue into the listing when the link is lost, and TakeOver moves it back onto another
 * connection. Finish or Leave removes the listing and keeps a row. BeginRun resets the per-run
 * lists, and Restore rebuilds suspended examinees and conduct from a replayed run.
 */
#include "roster.h"

#include "runjournal.h"

#include <algorithm>

// Open dialogues and pending requests are kept. The results kept for repeating are cleared only by
// EndRun.
void Roster::BeginRun(const std::string& log, int testCount) {
    m_list.clear();
    m_goneRows.clear();
    m_refusedResumes.clear();
    // Whoever the results log holds has taken this testing: starting it again is a retake.
    m_conduct.Clear();
    m_conduct.FinishedInLog(log, testCount);
}

void Roster::Open(ConnectionId connection, std::unique_ptr<DialogueEngine> engine, std::string address) {
    // Counts connections per address for AtConnectionBound. Close takes the count down and erases
    // an address at zero, so the map holds only addresses with live connections.
    ++m_connectionsFrom[address];
    m_dialogues[connection] = Dialogue{std::move(engine), std::move(address)};
}

void Roster::Close(ConnectionId connection) {
    const auto found = m_dialogues.find(connection);
    if (found == m_dialogues.end())
        return;
    if (const auto from = m_connectionsFrom.find(found->second.Address); --from->second == 0)
        m_connectionsFrom.erase(from);
    m_dialogues.erase(found);
}

bool Roster::AtConnectionBound(const std::string& address) const {
    const auto from = m_connectionsFrom.find(address);
    // True once the count reaches the bound. With a bound of 2, two open connections from the
    // address already give true.
    return from != m_connectionsFrom.end() && from->second >= m_bounds.ConnectionsPerAddress;
}

const Roster::Dialogue* Roster::DialogueOf(ConnectionId connection) const {
    const auto found = m_dialogues.find(connection);
    return found == m_dialogues.end() ? nullptr : &found->second;
}

const std::string& Roster::Address(ConnectionId connection) const {
    // A static empty string, so that the reference returned for an unknown connection stays valid.
    static const std::string none;
    const Dialogue* dialogue = DialogueOf(connection);
    return dialogue ? dialogue->Address : none;
}

std::vector<Roster::ConnectionId> Roster::Active() const {
    std::vector<ConnectionId> active;
    for (const auto& [id, dialogue] : m_dialogues) {
        // A dialogue whose engine has moved into a suspended listing has no engine and is skipped,
        // as is one awaiting the log.
        if (dialogue.Engine && !dialogue.AwaitingLog)
            active.push_back(id);
    }
    return active;
}

ExamineeId Roster::List(ConnectionId connection, const std::string& name) {
    Dialogue& dialogue = m_dialogues.at(connection);
    // The new examinee goes last, so its line is the highest. The host stays empty until
    // SetHostName, and the station list starts with this address.
    dialogue.Examinee = NewId();
    m_list.push_back(Listed{
        dialogue.Examinee, name, std::string(), dialogue.Address, connection, nullptr, {dialogue.Address}});
    return dialogue.Examinee;
}

int Roster::SetHostName(ConnectionId connection, const std::string& host) {
    for (int index = 0; index < Count(); ++index) {
        if (m_list[static_cast<std::size_t>(index)].Connection == connection) {
            m_list[static_cast<std::size_t>(index)].Host = host;
            return index;
        }
    }
    // -1 when no listed examinee holds this connection.
    return -1;
}

std::string Roster::Host(int index) const {
    const Listed& listed = m_list[static_cast<std::size_t>(index)];
    // An empty host gives " - " followed by the address.
    return listed.Host + " - " + listed.Address;
}

std::vector<std::string> Roster::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < Count(); ++i)
        lines.push_back(Line(i));
    return lines;
}

int Roster::IndexOfExaminee(ExamineeId examinee) const {
    const auto found = std::find_if(m_list.begin(), m_list.end(),
                                    [&](const Listed& listed) { return listed.Id == examinee; });
    // The index is the examinee's line, and the lines after it shift down whenever an earlier
    // examinee finishes or leaves.
    return found == m_list.end() ? -1 : static_cast<int>(found - m_list.begin());
}

int Roster::IndexOf(ConnectionId connection) const {
    const Dialogue* dialogue = DialogueOf(connection);
    return dialogue && dialogue->Examinee != ExamineeId::None ? IndexOfExaminee(dialogue->Examinee) : -1;
}

Roster::Listed* Roster::Listing(ExamineeId examinee) {
    const int index = IndexOfExaminee(examinee);
    return index < 0 ? nullptr : &m_list[static_cast<std::size_t>(index)];
}

const DialogueEngine* Roster::EngineOf(const Listed& listed) const {
    // A suspended engine comes first. Otherwise the engine is the connection's, or null when the
    // connection is gone or no longer has its engine.
    if (listed.Waiting)
        return listed.Waiting.get();
    const Dialogue* dialogue = DialogueOf(listed.Connection);
    return dialogue ? dialogue->Engine.get() : nullptr;
}

int Roster::Suspend(ConnectionId connection) {
    const auto found = m_dialogues.find(connection);
    if (found == m_dialogues.end() || !found->second.Engine)
        return -1;
    Dialogue& dialogue = found->second;
    const int index = dialogue.Examinee == ExamineeId::None ? -1 : IndexOfExaminee(dialogue.Examinee);
    // Fails with -1 when the connection is unlisted or the engine declines to suspend. On success
    // the listing keeps its old connection id, but that dialogue no longer owns the examinee.
    if (index < 0 || !dialogue.Engine->Suspend())
        return -1;
    m_list[static_cast<std::size_t>(index)].Waiting = std::move(dialogue.Engine);
    dialogue.Examinee = ExamineeId::None;
    return index;
}

std::vector<DialogueEngine*> Roster::SuspendedEngines() {
    std::vector<DialogueEngine*> engines;
    for (Listed& listed : m_list) {
        if (listed.Waiting)
            engines.push_back(listed.Waiting.get());
    }
    return engines;
}

Roster::ConnectionId Roster::Carrying(const std::string& token, ConnectionId besides) const {
    ConnectionId carrying = 0;
    // The map is ordered by id, so the result is the matching connection with the greatest id
    // other than besides, or 0 when there is none.
    for (const auto& [id, dialogue] : m_dialogues) {
        if (id != besides && dialogue.Engine && dialogue.Engine->Token() == token)
            carrying = id;
    }
    return carrying;
}

Roster::ResumeAnswer Roster::AnswerResume(const std::string& token) const {
    // A suspended examinee with the token goes on. Otherwise a result kept for the token is sent
    // again. Otherwise the default answer is returned.
    for (const Listed& listed : m_list) {
        if (listed.Waiting && listed.Waiting->Token() == token)
            return {ResumeWay::GoOn, listed.Id, {}};
    }
    if (const auto finished = m_results.find(token); finished != m_results.end())
        return {ResumeWay::RepeatResult, ExamineeId::None, finished->second};
    return {};
}

Roster::NameAnswer Roster::AnswerName(ConnectionId connection, const std::string& name, ResumeMode resume,
                                      RetakeMode retake) const {
    const Dialogue& dialogue = m_dialogues.at(connection);
    // A station of the plain dialogue is asked about only to be turned away, never resumed by name. Of
    // several suspended under the name, the one that came last is meant.
    const Listed* match = nullptr;
    if (dialogue.Engine->SpeaksResume()) {
        for (const Listed& listed : m_list) {
            // Connection ids grow, so the greater id is the connection that held the examinee
            // last.
            if (listed.Waiting && listed.Name == name && (!match || listed.Connection > match->Connection))
                match = &listed;
        }
    }
    // ResumeMode::Any resumes from any address. Otherwise only the station's own last address
    // resumes without asking the examiner.
    if (match && (resume == ResumeMode::Any || match->Address == dialogue.Address))
        return {NameWay::GoOn, match->Id};
    // One station at a time asks for an examinee; another one of the same name starts anew.
    if (match && !RequestFor(match->Id))
        return {NameWay::AskExaminer, match->Id};
    // A name on a live connection is taken: a second station giving it meanwhile would be a second try.
    const bool taken = std::any_of(m_list.begin(), m_list.end(), [&](const Listed& listed) {
        return !listed.Waiting && listed.Name == name && listed.Connection != connection;
    });
    // Allow skips the retake check. Deny refuses, and any other mode asks the examiner. With Deny
    // and the name already logged as finished, the answer is RefuseRetake.
    if (retake != RetakeMode::Allow && (taken || m_conduct.Retaking(name)))
        return {retake == RetakeMode::Deny ? NameWay::RefuseRetake : NameWay::AskRetake};
    return {};
}

// Expects the examinee to be listed with a waiting engine, and the connection to have an engine of
// its own.
std::string Roster::TakeOver(ConnectionId connection, ExamineeId examinee) {
    Listed& listed = *Listing(examinee);
    Dialogue& dialogue = m_dialogues.at(connection);
    // The examinee is this connection's before a byte goes, so a loss while sending suspends it again.
    std::string reply = listed.Waiting->TakeOver(*dialogue.Engine);
    dialogue.Engine = std::move(listed.Waiting);
    dialogue.Examinee = examinee;
    listed.Connection = connection;
    // Another address clears the host name until its lookup answers.
    if (listed.Address != dialogue.Address) {
        listed.Address = dialogue.Address;
        listed.Host.clear();
    }
    // Stations records each distinct address that has held the examinee, and RequestEvent uses it
    // to set NewStation.
    if (std::find(listed.Stations.begin(), listed.Stations.end(), dialogue.Address) == listed.Stations.end())
        listed.Stations.push_back(dialogue.Address);
    return reply;
}

int Roster::Ask(ConnectionId asking, ExamineeId examinee, bool retake) {
    m_requests.push_back(Request{examinee, asking, retake});
    // The asking dialogue is marked until EndRequest. Rows shows a listed examinee in that state
    // as AwaitingDecision.
    m_dialogues.at(asking).AwaitingDecision = true;
    return IndexOfExaminee(examinee);
}

RunEvent Roster::RequestEvent(int line, ConnectionId asking, bool retake) const {
    // line must be a valid index, since at throws otherwise. Without an engine the progress is
    // left empty.
    const Listed& listed = m_list.at(static_cast<std::size_t>(line));
    const std::string& address = m_dialogues.at(asking).Address;
    const DialogueEngine* engine = EngineOf(listed);
    return RunEvent{.What = RunEvent::Kind::ResumeRequested,
                    .Examinee = listed.Id,
                    .Line = Line(line),
                    .Name = listed.Name,
                    .Host = address,
                    .Retake = retake,
                    .NewStation = std::find(listed.Stations.begin(), listed.Stations.end(), address) ==
                                  listed.Stations.end(),
                    .Progress = engine ? engine->Progress() : ExamineeProgress{}};
}

std::optional<Roster::Request> Roster::FindRequest(ExamineeId examinee, ConnectionId asking) const {
    for (const Request& request : m_requests) {
        // Matches either on the examinee or on the asking connection, whichever request comes
        // first.
        if (request.For == examinee || request.Asking == asking)
            return request;
    }
    return std::nullopt;
}

std::optional<Roster::EndedRequest> Roster::EndRequest(ExamineeId examinee) {
    const auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                    [&](const Request& request) { return request.For == examinee; });
    if (found == m_requests.end())
        return std::nullopt;
    // Asking stays 0 when the asking connection has closed meanwhile. The index is -1 when the
    // examinee is no longer listed.
    EndedRequest ended{IndexOfExaminee(examinee), 0};
    const ConnectionId asking = found->Asking;
    m_requests.erase(found);
    if (const auto dialogue = m_dialogues.find(asking); dialogue != m_dialogues.end()) {
        dialogue->second.AwaitingDecision = false;
        ended.Asking = asking;
    }
    return ended;
}

std::optional<Roster::Left> Roster::Leave(ExamineeId examinee, bool noteConduct) {
    const int index = IndexOfExaminee(examinee);
    if (index < 0)
        return std::nullopt;
    Listed& listed = m_list[static_cast<std::size_t>(index)];
    // The line is taken before the listing is erased, because Line reads it.
    Left left{index, Line(index), std::nullopt};
    // Whoever saw a result and leaves unlogged may have learnt what was right: the name is done.
    const DialogueEngine* engine = EngineOf(listed);
    // Conduct is noted only for an examinee who has not finished and has taken at least one test.
    // Leaving after 2 tests records 2 as the test.
    if (noteConduct && engine && !engine->Finished() && engine->TestsTaken() > 0) {
        KeepRow(listed.Id, listed.Connection, listed.Name, Host(index), listed.Address, ExamineeState::Left,
                *engine);
        left.Conduct = Note(ConductKind::LeftAfterResult, listed.Name, listed.Address, engine->TestsTaken());
    }
    // The connection's examinee is cleared only while it still refers to this examinee.
    if (const auto dialogue = m_dialogues.find(listed.Connection);
        dialogue != m_dialogues.end() && dialogue->second.Examinee == examinee)
        dialogue->second.Examinee = ExamineeId::None;
    m_list.erase(m_list.begin() + index);
    return left;
}

Roster::Finished Roster::Finish(ExamineeId examinee, ConnectionId connection, const std::string& name,
                                const std::string& result) {
    const int index = IndexOfExaminee(examinee);
    Listed* listed = index < 0 ? nullptr : &m_list[static_cast<std::size_t>(index)];
    // An examinee who finished while suspended is read from the waiting engine, otherwise from the
    // connection's engine. at throws when neither exists.
    const DialogueEngine& engine =
        listed && listed->Waiting ? *listed->Waiting : *m_dialogues.at(connection).Engine;
    const std::string& token = engine.Token();
    const Finished finished{index, FinishedEntry{listed ? examinee : ExamineeId::None, connection,
                                                 listed ? std::optional(Line(index)) : std::nullopt, result,
                                                 token, token.empty() ? "" : engine.ResumedReply()}};
    // The name is marked finished even when unlisted, so a later attempt under it counts as a
    // retake. Only a listed examinee gets a row, and only a listed one raises m_finished.
    m_conduct.Finished(name);
    if (!listed)
        return finished;
    KeepRow(listed->Id, listed->Connection, listed->Name, Host(index), listed->Address,
            ExamineeState::Finished, engine);
    if (const auto dialogue = m_dialogues.find(connection); dialogue != m_dialogues.end())
        dialogue->second.Examinee = ExamineeId::None;
    m_list.erase(m_list.begin() + index);
    ++m_finished;
    return finished;
}

ConductRecord Roster::RefuseRetake(ConnectionId connection, const std::string& name) {
    const Dialogue& dialogue = m_dialogues.at(connection);
    // The address stands in as the host in this row.
    KeepRow(dialogue.Examinee, connection, name, dialogue.Address, dialogue.Address, ExamineeState::Refused,
            *dialogue.Engine);
    return Note(ConductKind::RetakeRefused, name, dialogue.Address, 0);
}

std::vector<ExamineeId> Roster::EndRun() {
    std::vector<ExamineeId> suspended;
    for (const Listed& listed : m_list) {
        if (listed.Waiting)
            suspended.push_back(listed.Id);
    }
    // Suspended listings stay in place. Only their ids are returned, and the kept results are
    // cleared.
    m_results.clear();
    return suspended;
}

ConductRecord Roster::Note(ConductKind kind, const std::string& name, const std::string& address,
                           int32_t test) {
    // Stamped with the clock's current time and stored before it is returned.
    const ConductRecord record{kind, m_clock.NowMs(), test, address, name};
    m_conduct.Note(record);
    return record;
}

ExamineeConduct Roster::ConductOf(const std::string& name, const std::string& address) const {
    ExamineeConduct conduct = m_conduct.Of(name, address);
    // Refused resumes are counted per address, and they replace the count that came from
    // m_conduct.
    if (const auto refused = m_refusedResumes.find(address); refused != m_refusedResumes.end())
        conduct.RefusedResumes = refused->second;
    return conduct;
}

std::vector<ExamineeId> Roster::Restore(ReplayedRun& run, std::string& records) {
    // Conduct records go in first, then finished names, so that a retake of a finished examinee is
    // recognized after the restart.
    for (const ConductRecord& record : run.Conduct)
        m_conduct.Note(record);
    for (FinishedExaminee& finished : run.Finished) {
        m_conduct.Finished(finished.Results.Name);
        KeepResult(finished.Token, std::move(finished.ResumedReply));
    }
    // Raised so that NewId never hands out an id the replayed run already used.
    m_lastId = std::max(m_lastId, run.LastId);
    std::vector<ExamineeId> listed;
    for (ReplayedExaminee& examinee : run.Suspended) {
        const ExamineeId id = examinee.Id == ExamineeId::None ? NewId() : examinee.Id;
        records += examinee.Engine->TakeJournal();
        // An examinee of a journal that kept no id keeps the one given now across the next restart.
        if (examinee.Id == ExamineeId::None)
            records += ComposeJournalIdentified(examinee.Engine->Token(), m_clock.NowMs(), id);
        // Connection 0 because no connection carries a restored examinee until one takes it over.
        m_list.push_back(Listed{id,
                                examinee.Name,
                                std::string(),
                                examinee.Address,
                                0,
                                std::move(examinee.Engine),
                                {examinee.Address}});
        listed.push_back(id);
    }
    return listed;
}

void Roster::KeepRow(ExamineeId examinee, ConnectionId connection, const std::string& name, std::string host,
                     const std::string& address, ExamineeState state, const DialogueEngine& engine) {
    // The connection is kept only for a row with no examinee id, since that id is what tells such
    // rows apart.
    m_goneRows.push_back(ExamineeRow{examinee, examinee == ExamineeId::None ? connection : 0, name,
                                     std::move(host), state, m_clock.NowMs(), engine.Progress(),
                                     engine.SpeaksResume(), ConductOf(name, address)});
}

// Rows come in three groups in this order: connections that have not named an examinee, listed
// examinees, then the kept rows of those gone.
std::vector<ExamineeRow> Roster::Rows(const std::function<int64_t(ConnectionId)>& lastHeard) const {
    std::vector<ExamineeRow> rows;
    rows.reserve(m_dialogues.size() + m_list.size() + m_goneRows.size());
    for (const auto& [id, dialogue] : m_dialogues) {
        const DialogueEngine* engine = dialogue.Engine.get();
        // Closed engines are skipped, and so is a dialogue with an examinee, which appears among
        // the listed instead.
        if (!engine || engine->Closed() || dialogue.Examinee != ExamineeId::None)
            continue;
        // Stage 1 shows as Connecting, and any later stage as EnteringName.
        const ExamineeState state =
            engine->Record().Stage == 1 ? ExamineeState::Connecting : ExamineeState::EnteringName;
        rows.push_back(ExamineeRow{ExamineeId::None,
                                   id,
                                   {},
                                   dialogue.Address,
                                   state,
                                   lastHeard(id),
                                   engine->Progress(),
                                   engine->SpeaksResume(),
                                   ConductOf({}, dialogue.Address)});
    }
    const int64_t now = m_clock.NowMs();
    for (int index = 0; index < Count(); ++index) {
        const Listed& listed = m_list[static_cast<std::size_t>(index)];
        // Starts as Answering at the current time. A suspended listing becomes AwaitingDecision
        // when a request for it is pending, and Lost otherwise.
        ExamineeRow row{listed.Id, 0, listed.Name, Host(index), ExamineeState::Answering, now, {}, false, {}};
        const DialogueEngine* engine = listed.Waiting.get();
        if (engine) {
            row.State = RequestFor(listed.Id) ? ExamineeState::AwaitingDecision : ExamineeState::Lost;
            row.SinceMs = engine->WaitingSinceMs();
        } else if (const Dialogue* dialogue = DialogueOf(listed.Connection); dialogue && dialogue->Engine) {
            engine = dialogue->Engine.get();
            row.SinceMs = lastHeard(listed.Connection);
            // A listed examinee waits for the examiner only as a retake.
            if (dialogue->AwaitingDecision)
                row.State = ExamineeState::AwaitingDecision;
        }
        // A listing with neither a waiting engine nor a live connection engine gives no row.
        if (!engine)
            continue;
        row.Progress = engine->Progress();
        row.SpeaksResume = engine->SpeaksResume();
        row.SaysAlive = engine->SaysAlive();
        row.Conduct = ConductOf(listed.Name, listed.Address);
        rows.push_back(std::move(row));
    }
    rows.insert(rows.end(), m_goneRows.begin(), m_goneRows.end());
    return rows;
}

Roster::Found Roster::Find(ExamineeId examinee) {
    Listed* listed = Listing(examinee);
    if (!listed)
        return {};
    // A suspended examinee is found with connection 0. A live one is found with its connection,
    // unless that connection has no engine or awaits the log, which gives an empty result.
    if (listed->Waiting)
        return {0, listed->Waiting.get()};
    const auto dialogue = m_dialogues.find(listed->Connection);
    if (dialogue == m_dialogues.end() || !dialogue->second.Engine || dialogue->second.AwaitingLog)
        return {};
    return {listed->Connection, dialogue->second.Engine.get()};
}
